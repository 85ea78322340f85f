#pragma once
#include <QString>
#include <QVariant>
#include <QVariantList>

/// A piece of SQL in two forms: `text`, the statement as the user and the
/// diagnostics see it (values written in double quotes), and `sql`, the form
/// that runs, where every value is a `?` bound from `binds`. No value ever
/// enters `sql`; identifiers come only from the table definitions and the
/// program's own constants.
struct SqlClause {
    QString text;
    QString sql;
    QVariantList binds;

    bool isEmpty() const { return text.isEmpty() && sql.isEmpty(); }
    void clear() { *this = SqlClause(); }

    /// Program text, the same in both forms.
    SqlClause &raw(const QString &s) { text += s; sql += s; return *this; }
    /// A column or table name: plain in the text, quoted as an identifier to run.
    SqlClause &ident(const QString &name);
    /// A value: "<value>" in the text, a bound parameter to run.
    SqlClause &value(const QVariant &v);
    /// A text the same way, shown as given.
    SqlClause &value(const QString &shown, const QVariant &bound);
    SqlClause &append(const SqlClause &other);

    /// `<column>="<value>"`.
    static SqlClause Equals(const QString &column, const QVariant &value);
    /// `<column> like "%<keyword>%"`: the keyword matches as typed, "%" and "_" included.
    static SqlClause Contains(const QString &column, const QString &keyword);
    /// `date>="<begin>" and date<="<end>"`, dates written YYYY-MM-DD.
    static SqlClause DateRange(const QString &begin, const QString &end);
    static SqlClause Raw(const QString &s) { SqlClause c; c.raw(s); return c; }
};

/// A name quoted as an SQL identifier ("a""b").
QString QuoteIdent(const QString &name);
/// A value as the statement texts show it: numbers in their shortest form
/// with up to 15 significant digits, dates as YYYY-MM-DD.
QString ValueText(const QVariant &v);
