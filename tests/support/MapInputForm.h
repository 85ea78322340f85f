/*
 * Acts as an entry form without widgets for tests. Controls are kept by tag, each with a kind, a
 * value and, for choices, its items. putValue converts values the way the real controls do, and
 * takeValue hands back a date as text, a number as a double and anything else as text.
 */
#pragma once
#include "store/InputForm.h"
#include "store/TColumnDef.h"
#include "store/SqlClause.h"

#include <QDate>
#include <QMap>
#include <QStringList>

/// An entry dialog without widgets: numbered controls of a kind holding a
/// value, with the conversions the real controls make.
class MapInputForm : public IInputForm {
public:
    struct Control {
        ControlKind kind = ControlKind::None;
        QVariant value;
        QStringList items; // choice boxes
    };
    QMap<int, Control> controls;

    void add(int tag, ControlKind kind, const QVariant &value, const QStringList &items = {})
    {
        controls[tag] = Control{kind, value, items};
    }
    ControlKind controlKind(int tag) const override
    {
        // An unknown tag gives None without adding a control.
        return controls.contains(tag) ? controls[tag].kind : ControlKind::None;
    }
    QVariant takeValue(int tag) const override
    {
        // A const lookup of a missing tag yields a default Control, whose value comes back as
        // empty text.
        const Control &c = controls[tag];
        switch (c.kind) {
        case ControlKind::Date: return c.value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case ControlKind::Number: return c.value.toDouble();
        default: return c.value.toString();
        }
    }
    void putValue(int tag, const QVariant &v) override
    {
        Control &c = controls[tag];
        switch (c.kind) {
        case ControlKind::Date: c.value = ValueAsDate(v); break;
        case ControlKind::Number: {
            // x starts at 0, so the control holds 0 unless ValueAsNumber sets it.
            double x = 0;
            ValueAsNumber(ValueText(v), x);
            c.value = x;
            break;
        }
        case ControlKind::Choice: {
            c.value = QString();
            for (const QString &item : c.items)
                if (item.compare(ValueText(v), Qt::CaseInsensitive) == 0) { c.value = item; break; }
            break;
        }
        default: c.value = ValueText(v);
        }
    }
};
