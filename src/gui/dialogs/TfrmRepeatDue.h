#pragma once
#include "store/RepeatSchedule.h"

#include <QDate>
#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

/// The window of the standing orders ("重复记录"). Above, the copies that
/// fell due (date, kind, sub-category, amount, note), each ticked: "确定"
/// writes the ticked ones in one step that one undo takes back, and the
/// unticked ones are not offered again; "以后再说" leaves everything for the
/// next time. Below, every standing order with its next date (即将到期 within
/// 30 days), where "结束重复" ends the chosen rule.
class TfrmRepeatDue : public QDialog {
    Q_OBJECT
public:
    TfrmRepeatDue(RepeatSchedule &schedule, const QDate &today, QWidget *parent);

    /// Lists what is due and the standing orders anew.
    void Reload();
    /// "确定": writes the ticked copies; the number written (-1 when it failed).
    int Confirm();
    /// "结束重复" on the chosen standing order, after asking.
    void EndSelectedRule();
    int DueCount() const { return int(m_due.size()); }

    /// Run after copies were written or a rule ended: the main window shows the records again.
    std::function<void()> AfterWrite;

    QLabel *lblDue, *lblOrders;
    QTreeWidget *lstDue, *lstOrders;
    QPushButton *btnTickAll, *btnTickNone, *btnOk, *btnLater, *btnEndRule;

private:
    void tickAll(bool on);
    RepeatSchedule &m_schedule;
    QDate m_today;
    QList<DueCopy> m_due;
    QList<StandingOrder> m_orders;
};
