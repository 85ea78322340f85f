/*
 * Applies the button's hint when it is built and again after every change to its command, since
 * such a change resets the tooltip.
 */
#include "HintToolButton.h"

#include "Hint.h"

#include <QAction>
#include <QActionEvent>

HintToolButton::HintToolButton(const QString &objectName, QAction *action, const QString &hint, QWidget *parent)
    : QToolButton(parent), m_hint(hint)
{
    setObjectName(objectName);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (action) setDefaultAction(action);
    applyHint();
}

void HintToolButton::actionEvent(QActionEvent *e)
{
    QToolButton::actionEvent(e);
    if (e->type() == QEvent::ActionChanged) applyHint();
}

void HintToolButton::applyHint()
{
    if (m_hint.isEmpty()) return;
    SetHint(this, m_hint);
    const QAction *a = defaultAction();
    // A command with a caption already names the button; the hint names it only when there is no
    // caption.
    setAccessibleName(a && !a->text().isEmpty() ? QString() : HintShort(m_hint));
}
