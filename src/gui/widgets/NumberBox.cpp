#include "NumberBox.h"

#include "money/NumberFormat.h"

#include <QRegularExpressionValidator>

NumberBox::NumberBox(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9,]*\\.?[0-9]*")), this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0"));
}

double NumberBox::value() const
{
    QString t = text();
    t.remove(u',');
    return t.toDouble();
}

void NumberBox::setValue(double v)
{
    if (v == 0) {
        setText(QStringLiteral("0"));
        return;
    }
    QString shown = FormatNumber(v, m_pattern);
    if (shown.startsWith(u'.')) shown.prepend(u'0');
    if (shown.startsWith(QLatin1String("-."))) shown.insert(1, u'0');
    setText(shown);
}

void NumberBox::focusInEvent(QFocusEvent *e)
{
    // While editing, the plain number is easier to change than the grouped one.
    QString t = text();
    t.remove(u',');
    setText(t);
    QLineEdit::focusInEvent(e);
}

void NumberBox::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    setValue(value());
    emit valueEdited();
}
