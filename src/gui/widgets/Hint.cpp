#include "Hint.h"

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
    control->setStatusTip(status);
}
