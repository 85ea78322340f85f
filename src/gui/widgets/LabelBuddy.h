#pragma once
#include <QString>

class QDialog;
class QLabel;
class QWidget;

/// A label for an input control: the control's buddy, so the control is named
/// by the label's text (without the closing colon) for screen readers and
/// automation, and the label's mnemonic reaches it.
QLabel *BuddyLabel(const QString &text, QWidget *control, QWidget *parent);

/// The accessible name a label gives its control: the text without "&" and
/// and a mnemonic in brackets, without a closing colon ("金额：" → "金额",
/// "名称(&N)：" → "名称").
QString LabelName(const QString &text);

/// In `dialog`, Enter (or the keypad's Enter) in a line edit, choice box, date
/// box, spin box or list moves the focus to the next control, as Tab does;
/// on a focused button Enter presses it. Controls created later are not
/// covered: call it once the dialog is built.
void EnterMovesFocus(QDialog *dialog);
