/*
 * Builds SQL pieces in two parallel forms: a readable text with the values written in, and a
 * runnable statement with a `?` for each value plus its list of bindings. The builders chain, and
 * `append` joins whole pieces.
 */
#include "SqlClause.h"

#include "money/SerialDate.h"

#include <QDate>

QString QuoteIdent(const QString &name)
{
    QString q = name;
    // Embedded quotes are doubled: a"b becomes "a""b".
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

QString ValueText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr: return {};
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (d == 0) return QStringLiteral("0");
        // Up to 15 significant digits hide binary noise: 0.1+0.2 is shown as "0.3".
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate: return DateText(v.toDate());
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy/M/d H:mm:ss"));
    default: return v.toString();
    }
}

SqlClause &SqlClause::ident(const QString &name)
{
    text += name;
    sql += QuoteIdent(name);
    return *this;
}

SqlClause &SqlClause::value(const QVariant &v) { return value(ValueText(v), v); }

SqlClause &SqlClause::value(const QString &shown, const QVariant &bound)
{
    // Only the shown form carries the value; the statement that runs gets a placeholder.
    text += u'"' + shown + u'"';
    sql += u'?';
    binds << bound;
    return *this;
}

SqlClause &SqlClause::append(const SqlClause &other)
{
    text += other.text;
    sql += other.sql;
    binds += other.binds;
    return *this;
}

SqlClause SqlClause::Equals(const QString &column, const QVariant &value)
{
    SqlClause c;
    c.ident(column).raw(QStringLiteral("=")).value(value);
    return c;
}

SqlClause SqlClause::Contains(const QString &column, const QString &keyword)
{
    QString escaped;
    for (QChar ch : keyword) {
        // The keyword's wildcards are escaped with a backslash so they match literally: 50%_
        // becomes 50\%\_, bound as %50\%\_%.
        if (ch == u'\\' || ch == u'%' || ch == u'_') escaped += u'\\';
        escaped += ch;
    }
    SqlClause c;
    // The readable form shows the keyword as typed, without escapes.
    c.text = column + QStringLiteral(" like \"%") + keyword + QStringLiteral("%\"");
    c.sql = QuoteIdent(column) + QStringLiteral(" like ? escape '\\'");
    c.binds << (u'%' + escaped + u'%');
    return c;
}

SqlClause SqlClause::DateRange(const QString &begin, const QString &end)
{
    SqlClause c;
    // Both bounds are inclusive and are bound as text.
    c.ident(QStringLiteral("date")).raw(QStringLiteral(">=")).value(begin);
    c.raw(QStringLiteral(" and ")).ident(QStringLiteral("date")).raw(QStringLiteral("<=")).value(end);
    return c;
}
