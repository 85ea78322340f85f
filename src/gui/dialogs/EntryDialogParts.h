#pragma once
#include <QList>
#include <QString>

#include <initializer_list>

class QComboBox;
class QDateEdit;
class QDialog;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class NumberBox;

/// The pieces the record entry dialogs (transfers, goods prices, budgets) are
/// built from, so that each dialog names only what is its own.
namespace EntryDialogParts {

/// The record's date box `datDate` with its calendar, written YYYY-MM-DD.
QDateEdit *DateBox(QWidget *parent, int tag);
/// An editable choice box of names (accounts, goods, units): new text is
/// never inserted into the list by the box itself; at most 40 characters.
QComboBox *NameBox(QWidget *parent, const char *name, int tag);
/// A number box of at most 12 characters shown with `pattern`.
NumberBox *AmountBox(QWidget *parent, const char *name, int tag, const QString &pattern);
/// The record's note `txtNote`, at most 80 characters.
QLineEdit *NoteBox(QWidget *parent, int tag);

/// The three buttons below every entry dialog.
struct SaveButtons {
    QPushButton *saveQuit = nullptr;   ///< btnSaveQuit
    QPushButton *saveRecord = nullptr; ///< btnSaveRecord "继续增加"
    QPushButton *close = nullptr;      ///< btnClose
};
/// Adds the help label and the button row at the end of `outer`, puts the
/// focus chain `boxes` → the three buttons, and makes Enter move between
/// the boxes. The close button rejects the dialog.
SaveButtons AddSaveButtons(QDialog *dialog, QVBoxLayout *outer, const QString &help, const QString &saveQuitText,
                           const QString &closeText, std::initializer_list<QWidget *> boxes);

/// Tab goes through `chain` in this order.
void ChainTabOrder(const QList<QWidget *> &chain);

/// Ctrl+Enter (either Enter key) anywhere in `dialog` is "继续增加": the focus
/// goes to `saveRecord` as if the user had moved there, so the checks of
/// the box left run first; when none of them refused it, the button is
/// pressed. Nothing happens while the button is hidden (change mode).
void ContinueWithCtrlEnter(QDialog *dialog, QPushButton *saveRecord);

} // namespace EntryDialogParts
