/*
 * Builds the controls the entry dialogs share and wires their keyboard handling. Each box maker
 * creates one widget under the given parent and gives it a fixed or given object name, a length
 * limit and a tag through SetTag. AddSaveButtons appends the help label and the button row, chains
 * Tab from the caller's boxes through the three buttons, makes the close button reject the dialog,
 * and installs Enter-moves-focus and the Ctrl+Enter shortcuts. Those shortcuts move the focus
 * first and click later, so the leave checks of the box just left run before anything is saved.
 */
#include "EntryDialogParts.h"

#include "widgets/FormHelpers.h"
#include "widgets/LabelBuddy.h"
#include "widgets/NumberBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace EntryDialogParts {

QDateEdit *DateBox(QWidget *parent, int tag)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QStringLiteral("datDate"));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    SetTag(d, tag);
    return d;
}

QComboBox *NameBox(QWidget *parent, const char *name, int tag)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->lineEdit()->setMaxLength(40);
    SetTag(c, tag);
    return c;
}

NumberBox *AmountBox(QWidget *parent, const char *name, int tag, const QString &pattern)
{
    auto *n = new NumberBox(parent);
    n->setObjectName(QString::fromLatin1(name));
    n->setMaxLength(12);
    n->setDisplayFormat(pattern);
    SetTag(n, tag);
    return n;
}

QLineEdit *NoteBox(QWidget *parent, int tag)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("txtNote"));
    e->setMaxLength(80);
    SetTag(e, tag);
    return e;
}

void ChainTabOrder(const QList<QWidget *> &chain)
{
    QWidget *before = nullptr;
    for (QWidget *w : chain) {
        // The first widget only starts the chain; each later one follows the one before, so a
        // chain of one widget or none sets no order.
        if (before) QWidget::setTabOrder(before, w);
        before = w;
    }
}

SaveButtons AddSaveButtons(QDialog *dialog, QVBoxLayout *outer, const QString &help, const QString &saveQuitText,
                           const QString &closeText, std::initializer_list<QWidget *> boxes)
{
    auto *label = new QLabel(help, dialog);
    label->setObjectName(QStringLiteral("lblHelp"));
    outer->addWidget(label);
    SaveButtons b;
    b.saveQuit = NamedButton(saveQuitText, "btnSaveQuit", dialog);
    b.saveRecord = NamedButton(QStringLiteral("继续增加"), "btnSaveRecord", dialog);
    b.close = NamedButton(closeText, "btnClose", dialog);
    outer->addLayout(RightButtonRow({b.saveQuit, b.saveRecord, b.close}));
    QList<QWidget *> chain(boxes);
    chain << b.saveQuit << b.saveRecord << b.close;
    ChainTabOrder(chain);
    QObject::connect(b.close, &QPushButton::clicked, dialog, &QDialog::reject);
    EnterMovesFocus(dialog);
    ContinueWithCtrlEnter(dialog, b.saveRecord);
    return b;
}

void ContinueWithCtrlEnter(QDialog *dialog, QPushButton *saveRecord)
{
    // Four shortcuts in all: Ctrl with Return and with keypad Enter, each also with
    // KeypadModifier, since keypad keys report that modifier.
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        for (const int mods : {int(Qt::ControlModifier), int(Qt::ControlModifier | Qt::KeypadModifier)}) {
            auto *sc = new QShortcut(QKeySequence(mods | key), dialog);
            sc->setContext(Qt::WindowShortcut);
            QObject::connect(sc, &QShortcut::activated, saveRecord, [saveRecord] {
                if (!saveRecord->isVisible() || !saveRecord->isEnabled()) return;
                // Leaving the box runs its checks; a refusal gives the focus
                // back (queued), and then nothing is saved.
                saveRecord->setFocus(Qt::TabFocusReason);
                // QPointer lets the queued call find out whether the button was destroyed before
                // it runs.
                QPointer<QPushButton> button(saveRecord);
                QMetaObject::invokeMethod(
                    saveRecord,
                    [button] {
                        // A refusal's refocus was queued during setFocus, before this call, so it
                        // runs first; focus still on the button means no check refused.
                        if (button && button->hasFocus()) button->click();
                    },
                    Qt::QueuedConnection);
            });
        }
    }
}

} // namespace EntryDialogParts
