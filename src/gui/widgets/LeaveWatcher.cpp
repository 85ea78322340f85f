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
    box->installEventFilter(this);
    if (auto *c = qobject_cast<QComboBox *>(box); c && c->lineEdit()) c->lineEdit()->installEventFilter(this);
}

bool LeaveWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::FocusOut || m_suspended) return false;
    const auto reason = static_cast<QFocusEvent *>(event)->reason();
    // The box's own popup or a message box taking the focus is no leaving.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w) return false;
    QWidget *box = w;
    if (auto *c = qobject_cast<QComboBox *>(w->parentWidget()); c && c->lineEdit() == w) box = c;
    // The focus moving between a choice box and its own line edit stays in the box.
    QWidget *now = m_dialog->focusWidget();
    if (now && now != box && (box->isAncestorOf(now) || now->isAncestorOf(box))) return false;
    if (!m_dialog->isVisible()) return false;
    for (const auto &[watchedBox, onLeave] : m_boxes) {
        if (watchedBox != box) continue;
        // A box watched through its line edit as well is checked once per leaving.
        if (box->property("velora_leaving").toBool()) return false;
        box->setProperty("velora_leaving", true);
        QPointer<QWidget> guard(box);
        QMetaObject::invokeMethod(this, [guard] { if (guard) guard->setProperty("velora_leaving", false); },
                                  Qt::QueuedConnection);
        onLeave();
        break;
    }
    return false;
}

bool LeaveWatcher::refuseQuote(QWidget *box)
{
    if (!textOf(box).contains(u'\'')) return false;
    // After the focus change has finished, so the focus given back and the
    // selection are not undone by the box losing the focus.
    QPointer<QWidget> guard(box);
    QMetaObject::invokeMethod(this, [this, guard] {
        if (!guard) return;
        m_suspended = true;
        Messages::information(m_dialog, quoteRefused());
        guard->setFocus();
        if (auto *c = qobject_cast<QComboBox *>(guard.data()); c && c->lineEdit()) c->lineEdit()->selectAll();
        else if (auto *l = qobject_cast<QLineEdit *>(guard.data())) l->selectAll();
        m_suspended = false;
    }, Qt::QueuedConnection);
    return true;
}
