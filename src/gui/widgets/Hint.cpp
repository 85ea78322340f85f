#include "Hint.h"

#include <QRegularExpression>
#include <QWidget>

QString HintShort(const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.left(bar);
}

QString HintLong(const QString &hint)
{
    const qsizetype bar = hint.indexOf(u'|');
    return bar < 0 ? hint : hint.mid(bar + 1);
}

void SetHint(QWidget *control, const QString &hint)
{
    control->setToolTip(HintShort(hint));
    // The status bar has one line: line breaks of a long help text become blanks.
    QString status = HintLong(hint);
    status.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    // Colour marks of a help text ("[MAROON]", "[BLACK]") have no place in a
    // status line: the words stay, the marks go.
    static const QRegularExpression marks(QStringLiteral("\\[[A-Z]+\\]"));
    status.remove(marks);
    control->setStatusTip(status);
}
