/*
 * Builds the side group bar from pages of flat command buttons and gives it keyboard travel. Each
 * button hands arrow, Home, End and Enter keys to the bar it sits in, and the bar works out which
 * buttons can take the focus, opening groups and wrapping around at either end. Buttons are found
 * among their page's children, so their order is the order in which addGroup created them.
 */
#include "GroupBar.h"

#include <QAction>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QVBoxLayout>

GroupBarButton::GroupBarButton(QWidget *parent) : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setAutoRaise(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus); // reached by Tab and the arrows, not taken by a click
}

void GroupBarButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!hasFocus()) return;
    // A flat button draws no focus of its own in most styles: a frame in the
    // selection colour the user can see from across the room.
    QPainter p(this);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void GroupBarButton::keyPressEvent(QKeyEvent *event)
{
    GroupBar *bar = nullptr;
    // The bar may be several parents up, so it is found by walking up the parents; outside a bar
    // the keys keep their usual meaning.
    for (QWidget *w = parentWidget(); w && !bar; w = w->parentWidget()) bar = qobject_cast<GroupBar *>(w);
    // The keypad flag is ignored, so the number pad's arrows and Enter count as plain keys.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (bar && plain) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (isEnabled()) click();
            return;
        case Qt::Key_Down: bar->moveFocus(this, 1); return;
        case Qt::Key_Up: bar->moveFocus(this, -1); return;
        case Qt::Key_Right:
            // Wraps around: with 3 groups, Right from group 2 opens group 0, and Left from group 0
            // opens group 2.
            bar->focusGroup((bar->currentIndex() + 1) % bar->count());
            return;
        case Qt::Key_Left:
            bar->focusGroup((bar->currentIndex() + bar->count() - 1) % bar->count());
            return;
        case Qt::Key_Home: bar->focusGroup(bar->currentIndex()); return;
        case Qt::Key_End: bar->focusGroup(bar->currentIndex(), true); return;
        default: break;
        }
    }
    QToolButton::keyPressEvent(event);
}

GroupBar::GroupBar(QWidget *parent) : QToolBox(parent)
{
    setAccessibleName(QStringLiteral("功能栏"));
}

QWidget *GroupBar::addGroup(const QString &caption, const QList<QAction *> &actions, const QString &pageName,
                            const QString &buttonPrefix)
{
    auto *page = new QWidget(this);
    page->setObjectName(pageName);
    page->setAccessibleName(caption);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    for (QAction *a : actions) {
        auto *button = new GroupBarButton(page);
        button->setObjectName(buttonPrefix + a->objectName());
        button->setDefaultAction(a);
        // The '&' of a mnemonic is dropped from the name that is read out.
        button->setAccessibleName(a->text().remove(u'&'));
        layout->addWidget(button);
    }
    layout->addStretch();
    addItem(page, caption);
    return page;
}

QList<GroupBarButton *> GroupBar::reachable(int index) const
{
    QList<GroupBarButton *> out;
    QWidget *page = widget(index);
    if (!page) return out;
    // In layout order (the order of creation).
    for (GroupBarButton *b : page->findChildren<GroupBarButton *>(Qt::FindDirectChildrenOnly))
        if (b->isEnabled() && !b->isHidden()) out << b;
    return out;
}

void GroupBar::focusGroup(int index, bool last)
{
    if (count() == 0) return;
    // A group with nothing to reach is passed over in the direction of travel.
    for (int tries = 0; tries < count(); ++tries) {
        const auto buttons = reachable(index);
        if (!buttons.isEmpty()) {
            setCurrentIndex(index);
            GroupBarButton *b = last ? buttons.last() : buttons.first();
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
        index = last ? (index + count() - 1) % count() : (index + 1) % count();
    }
}

void GroupBar::moveFocus(GroupBarButton *from, int step)
{
    const int group = currentIndex();
    const auto buttons = reachable(group);
    const qsizetype at = buttons.indexOf(from);
    const qsizetype to = at + step;
    // A button missing from the list (at −1) also falls through to the next or previous group.
    if (at >= 0 && to >= 0 && to < buttons.size()) {
        buttons[to]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Past the end of the group: on into the next (or back into the previous) one.
    if (step > 0) focusGroup((group + 1) % count());
    else focusGroup((group + count() - 1) % count(), true);
}
