/*
 * Converts a stored column value to a number or a date, treating empty and null as 0, which as a
 * date is serial 0, 30 December 1899.
 */
#include "TColumnDef.h"

#include "money/SerialDate.h"

#include <QDate>

#include <cmath>

bool ValueAsNumber(const QVariant &v, double &out)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: out = 0; return true;
    case QMetaType::QDate: out = DateToSerial(v.toDate()); return true;
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) { out = 0; return true; }
        bool ok = false;
        out = t.toDouble(&ok);
        // Text that parses but gives an infinite or NaN value is refused.
        return ok && std::isfinite(out);
    }
    default: {
        bool ok = false;
        out = v.toDouble(&ok);
        return ok;
    }
    }
}

QDate ValueAsDate(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return QDate(1899, 12, 30);
    case QMetaType::QDate: return v.toDate();
    case QMetaType::QDateTime: return v.toDateTime().date();
    case QMetaType::QString: {
        const QDate d = DateFromText(v.toString());
        if (d.isValid()) return d;
        double serial = 0;
        // Text that is neither a date nor a number gives an invalid QDate; blank text counts as
        // number 0, so it gives serial day 0.
        return ValueAsNumber(v, serial) ? SerialToDate(serial) : QDate();
    }
    default: return SerialToDate(v.toDouble());
    }
}
