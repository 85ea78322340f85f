#include "LeaveWatcher.h"

#include "MessageService.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QWidget>

LeaveWatcher::LeaveWatcher(QWidget *dialog) : QObject(dialog), m_dialog(dialog) {}

QString LeaveWatcher::quoteRefused() { return QStringLiteral("输入的内容中有不合法字符，请重新输入。"); }

QString LeaveWatcher::textOf(const QWidget *box)
{
    if (auto *c = qobject_cast<const QComboBox *>(box)) return c->currentText();
    if (auto *l = qobject_cast<const QLineEdit *>(box)) return l->text();
    return {};
}

void LeaveWatcher::watch(QWidget *box, std::function<void()> onLeave)
{
    m_boxes.append({box, std::move(onLeave)});
    // An editable choice box is the focus proxy of its line edit: the box
    // itself receives the focus events.
    box->installEventFilter(this);
}

bool LeaveWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut || m_suspended) return false;
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    // The box's own popup or a message box taking the focus is no leaving.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w) return false;
    QWidget *now = m_dialog->focusWidget();
    // The focus moving inside the box (to its own line edit) stays in the box.
    if (now && now != w && w->isAncestorOf(now)) return false;
    if (!m_dialog->isVisible()) return false;
    for (const auto &[watchedBox, onLeave] : m_boxes) {
        if (watchedBox != w) continue;
        onLeave();
        break;
    }
    return false;
}

bool LeaveWatcher::refuseQuote(QWidget *box)
{
    if (!textOf(box).contains(u'\'')) return false;
    refuse(box, quoteRefused());
    return true;
}

void LeaveWatcher::refuse(QWidget *box, const QString &message)
{
    // After the focus change has finished, so the focus given back and the
    // selection are not undone by the box losing the focus.
    QPointer<QWidget> guard(box);
    QMetaObject::invokeMethod(this, [this, guard, message] {
        if (!guard) return;
        m_suspended = true;
        Messages::information(m_dialog, message);
        guard->setFocus();
        if (auto *c = qobject_cast<QComboBox *>(guard.data()); c && c->lineEdit()) c->lineEdit()->selectAll();
        else if (auto *l = qobject_cast<QLineEdit *>(guard.data())) l->selectAll();
        m_suspended = false;
    }, Qt::QueuedConnection);
}
