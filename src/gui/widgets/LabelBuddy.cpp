#include "LabelBuddy.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

QString LabelName(const QString &text)
{
    QString name = text;
    // A mnemonic written after the words ("名称(&N)：") is no part of the name.
    static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)"));
    name.remove(mnemonic).remove(u'&');
    name = name.trimmed();
    while (name.endsWith(u'：') || name.endsWith(u':')) name.chop(1);
    return name.trimmed();
}

QLabel *BuddyLabel(const QString &text, QWidget *control, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(control);
    control->setAccessibleName(LabelName(text));
    return label;
}

namespace {

class EnterFilter : public QObject {
public:
    explicit EnterFilter(QDialog *dialog) : QObject(dialog), m_dialog(dialog) {}
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress) return false;
        auto *key = static_cast<QKeyEvent *>(e);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        // An open popup (a choice box's list, a calendar) takes its own Enter.
        if (auto *combo = qobject_cast<QComboBox *>(watched); combo && combo->view()->isVisible()) return false;
        QWidget *w = qobject_cast<QWidget *>(watched);
        if (!w || !w->isEnabled()) return false;
        // The next control of the dialog, as Tab from the dialog gives it (a
        // date box would take its own Tab to the next part of the date).
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(m_dialog, &tab);
        return true;
    }

private:
    QDialog *m_dialog;
};

} // namespace

void EnterMovesFocus(QDialog *dialog)
{
    auto *filter = new EnterFilter(dialog);
    for (QWidget *w : dialog->findChildren<QWidget *>()) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w) ||
            qobject_cast<QListWidget *>(w))
            w->installEventFilter(filter);
        if (auto *b = qobject_cast<QPushButton *>(w)) {
            // Enter on a focused button presses it; Enter elsewhere presses no button.
            b->setAutoDefault(true);
            b->setDefault(false);
        }
    }
}
