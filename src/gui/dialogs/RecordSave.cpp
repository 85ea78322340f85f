#include "RecordSave.h"

#include "store/History.h"

#include <optional>

#include "widgets/MessageService.h"
#include "store/TMoney.h"
#include "views/ViewHost.h"

#include <QWidget>

bool ConfirmZeroAmount(QWidget *dialog, QWidget *moneyBox, bool amountIsZero)
{
    if (!amountIsZero || Messages::question(dialog, QStringLiteral("请确认是否要输入一条金额为零的记录？"))) return true;
    moneyBox->setFocus();
    return false;
}

bool WriteRecord(ViewHost &host, TMoney &store, const std::function<void()> &afterSave,
                 const std::function<void()> &alongside)
{
    return host.guard([&] {
        std::optional<HistoryStep> step;
        if (alongside) step.emplace(store);
        if (store.EditMode == EditChange) store.UpdateFromForm();
        else store.InsertFromForm();
        if (alongside) {
            alongside();
            step->commit();
        }
        // The view behind the dialog shows the saved record at once, with
        // its grid set up, ordered and totalled as after any query.
        if (afterSave) afterSave();
        else {
            store.BuildSelect();
            store.OpenQuery();
        }
    });
}
