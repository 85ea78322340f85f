#pragma once
#include <functional>

class QWidget;
class TMoney;
class ViewHost;

/// The steps every record entry dialog takes on 保存 and 继续增加.

/// Asks before a record of amount zero is saved. True when the amount is not
/// zero or the user confirms; otherwise the focus goes back to the amount box.
bool ConfirmZeroAmount(QWidget *dialog, QWidget *moneyBox, bool amountIsZero);

/// Writes the dialog's record (a change in change mode, else a new record)
/// and shows it in the view behind the dialog: through `afterSave` where the
/// view gives one, else by requerying the store. False when the write failed
/// (the host has said why) and the dialog stays as it is.
/// `alongside`, when given, runs after the record is written and before the
/// view shows it, in the same step of the history: both land or neither does,
/// and one undo takes both back.
bool WriteRecord(ViewHost &host, TMoney &store, const std::function<void()> &afterSave,
                 const std::function<void()> &alongside = {});
