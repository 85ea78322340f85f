#include "KeyboardToolbar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace {

// Keys of a focused toolbar button: Enter presses it as Space does, the
// arrow Down opens its menu.
class ToolbarKeys : public QObject {
public:
    explicit ToolbarKeys(QToolBar *bar) : QObject(bar), m_bar(bar) {}

    void cover(QToolButton *button)
    {
        if (button->property("keyboardReachable").toBool()) return;
        button->setProperty("keyboardReachable", true);
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == m_bar) {
            if (e->type() == QEvent::ChildAdded || e->type() == QEvent::ChildPolished)
                if (auto *b = qobject_cast<QToolButton *>(static_cast<QChildEvent *>(e)->child())) cover(b);
            return false;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto *button = qobject_cast<QToolButton *>(watched);
        if (!button || !button->isEnabled()) return false;
        const auto *key = static_cast<QKeyEvent *>(e);
        const bool menuKey = key->key() == Qt::Key_F4 ||
                             (key->key() == Qt::Key_Down && !(key->modifiers() & ~(Qt::AltModifier | Qt::KeypadModifier)));
        if (menuKey && button->menu()) {
            button->showMenu();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            // A button that only holds a menu opens it, as Space does.
            if (button->menu() && button->popupMode() == QToolButton::InstantPopup && !button->defaultAction())
                button->showMenu();
            else
                button->click();
            return true;
        }
        return false;
    }

private:
    QToolBar *m_bar;
};

} // namespace

void MakeToolbarKeyboardReachable(QToolBar *bar)
{
    if (!bar || bar->property("keyboardReachable").toBool()) return;
    bar->setProperty("keyboardReachable", true);
    auto *keys = new ToolbarKeys(bar);
    // The buttons of the bar, and its extension button (the commands that do
    // not fit a small window are reached through it).
    for (QToolButton *b : bar->findChildren<QToolButton *>()) keys->cover(b);
    bar->installEventFilter(keys);
    // Flat buttons draw no focus mark of their own.
    bar->setStyleSheet(bar->styleSheet() + QStringLiteral("QToolButton:focus { border: 1px dotted palette(text); }"));
}
