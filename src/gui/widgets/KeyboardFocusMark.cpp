/*
 * On the first key pressed in any window, turns on that window's keyboard focus marks and repaints
 * its focused widget so the frame shows at once.
 */
#include "KeyboardFocusMark.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

void KeyboardFocusMark::install()
{
    // A filter already parented to the application means install has run, so a second call adds
    // none.
    if (!qApp || qApp->findChild<KeyboardFocusMark *>(QString(), Qt::FindDirectChildrenOnly)) return;
    qApp->installEventFilter(new KeyboardFocusMark(qApp));
}

bool KeyboardFocusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        QWidget *window = static_cast<QWidget *>(watched)->window();
        if (!window->testAttribute(Qt::WA_KeyboardFocusChange)) {
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            if (QWidget *f = window->focusWidget()) f->update();
        }
    }
    return QObject::eventFilter(watched, event);
}
