/*
 * Shows the standing orders: copies that fell due by m_today, each with a check box, and every
 * order with its next date and rule. Reload fills both lists from RepeatSchedule::Due and Orders
 * and keeps them in m_due and m_orders in row order. Confirm and EndSelectedRule depend on that
 * order to turn rows back into copies and orders. Confirm passes the tick of each row to Write.
 * EndSelectedRule ends one order and reloads. Both call AfterWrite after they change the schedule.
 */
#include "TfrmRepeatDue.h"

#include "money/NumberFormat.h"
#include "money/SerialDate.h"
#include "settings/VeloraError.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Same money format as the rest of the dialogs: thousands separators, two decimals.
QString amountText(const Amount &a) { return FormatAmount(a, QStringLiteral(",#0.00")); }

// How a rule repeats and ends, as the family chose it: "每月，共 12 次".
QString ruleText(const RepeatRule &r)
{
    // An end date takes precedence over a count, so a rule carrying both shows only "到 date". A
    // count of 0 or less adds nothing, so an open-ended rule shows only its period caption.
    QString t = RepeatRule::Caption(r.period);
    if (r.until.isValid()) t += QStringLiteral("，到 %1").arg(DateText(r.until));
    else if (r.count > 0) t += QStringLiteral("，共 %1 次").arg(r.count);
    return t;
}

// Shared setup for both lists: flat rows without a tree decoration, focus drawn across the whole
// row, and the last column stretching to the dialog edge.
QTreeWidget *makeList(const char *name, const QStringList &headings, QWidget *parent)
{
    auto *l = new QTreeWidget(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->setAllColumnsShowFocus(true);
    l->setHeaderLabels(headings);
    l->header()->setStretchLastSection(true);
    return l;
}

} // namespace

TfrmRepeatDue::TfrmRepeatDue(RepeatSchedule &schedule, const QDate &today, QWidget *parent)
    : QDialog(parent), m_schedule(schedule), m_today(today)
{
    setObjectName(QStringLiteral("frmRepeatDue"));
    setWindowTitle(Messages::caption() + QStringLiteral("-重复记录"));
    setModal(true);
    resize(720, 520);
    auto *outer = new QVBoxLayout(this);

    // The heading order must match the item texts built in Reload. Column 3 is the amount that
    // Reload right-aligns.
    lstDue = makeList("lstDue", {QStringLiteral("日期"), QStringLiteral("类别"), QStringLiteral("子类"),
                                 QStringLiteral("金额"), QStringLiteral("说明")}, this);
    lblDue = BuddyLabel(QStringLiteral("到期的重复记录："), lstDue, this);
    lblDue->setObjectName(QStringLiteral("lblDue"));
    outer->addWidget(lblDue);
    auto *hint = new QLabel(QStringLiteral("勾选的记录按\"确定\"后记入账本（可以撤销）；没有勾选的以后不再提醒。"), this);
    hint->setObjectName(QStringLiteral("lblDueHint"));
    hint->setWordWrap(true);
    outer->addWidget(hint);
    outer->addWidget(lstDue, 3);
    auto *tickRow = new QHBoxLayout;
    btnTickAll = new QPushButton(QStringLiteral("全部勾选"), this);
    btnTickAll->setObjectName(QStringLiteral("btnTickAll"));
    btnTickNone = new QPushButton(QStringLiteral("全部不选"), this);
    btnTickNone->setObjectName(QStringLiteral("btnTickNone"));
    tickRow->addWidget(btnTickAll);
    tickRow->addWidget(btnTickNone);
    tickRow->addStretch();
    outer->addLayout(tickRow);

    // The amount sits at index 5 here, which is the column Reload right-aligns for this list.
    lstOrders = makeList("lstOrders", {QStringLiteral("下次日期"), QStringLiteral("状态"), QStringLiteral("重复"),
                                       QStringLiteral("类别"), QStringLiteral("子类"), QStringLiteral("金额"),
                                       QStringLiteral("说明")}, this);
    lblOrders = BuddyLabel(QStringLiteral("所有重复规则："), lstOrders, this);
    lblOrders->setObjectName(QStringLiteral("lblOrders"));
    outer->addWidget(lblOrders);
    outer->addWidget(lstOrders, 2);

    auto *buttons = new QHBoxLayout;
    btnEndRule = new QPushButton(QStringLiteral("结束重复"), this);
    btnEndRule->setObjectName(QStringLiteral("btnEndRule"));
    btnEndRule->setToolTip(QStringLiteral("选中的规则不再重复；已经记入的记录不变"));
    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnLater = new QPushButton(QStringLiteral("以后再说"), this);
    btnLater->setObjectName(QStringLiteral("btnLater"));
    btnLater->setToolTip(QStringLiteral("现在不记入，下次再提醒"));
    buttons->addWidget(btnEndRule);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnLater);
    outer->addLayout(buttons);

    connect(btnTickAll, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(btnTickNone, &QPushButton::clicked, this, [this] { tickAll(false); });
    // Confirm returns -1 when Write threw. The dialog then stays open with the ticks as they were;
    // any count of 0 or more closes it with accept.
    connect(btnOk, &QPushButton::clicked, this, [this] {
        if (Confirm() >= 0) accept();
    });
    // Rejecting calls nothing on the schedule, so the same copies are offered again next time.
    connect(btnLater, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnEndRule, &QPushButton::clicked, this, &TfrmRepeatDue::EndSelectedRule);
    // Filled once here; after that, only EndSelectedRule reloads while the dialog is open.
    Reload();
}

void TfrmRepeatDue::Reload()
{
    // If either call throws, both lists are emptied rather than left half-updated. No row can then
    // point at a copy or order from an earlier load.
    try {
        m_due = m_schedule.Due(m_today);
        m_orders = m_schedule.Orders();
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        m_due.clear();
        m_orders.clear();
    }
    lstDue->clear();
    for (const DueCopy &c : m_due) {
        auto *item = new QTreeWidgetItem(lstDue, {DateText(c.date), c.order.kind, c.order.subkind,
                                                  amountText(c.order.amount), c.order.note});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Every copy starts ticked, so pressing 确定 without touching anything writes them all.
        item->setCheckState(0, Qt::Checked);
        item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    lstOrders->clear();
    for (const StandingOrder &o : m_orders) {
        // The 即将到期 state comes from StandingOrder::soon for today's date; the list itself applies
        // no threshold.
        auto *item = new QTreeWidgetItem(lstOrders, {DateText(o.rule.next), o.soon(m_today) ? QStringLiteral("即将到期") : QString(),
                                                     ruleText(o.rule), o.kind, o.subkind, amountText(o.amount), o.note});
        item->setTextAlignment(5, Qt::AlignRight | Qt::AlignVCenter);
    }
    for (QTreeWidget *l : {lstDue, lstOrders}) {
        // Every column except the last is sized to its content; the last one stretches.
        for (int c = 0; c + 1 < l->columnCount(); ++c) l->resizeColumnToContents(c);
        // The first row is made current, so 结束重复 has a target without a click.
        if (l->topLevelItemCount() > 0) l->setCurrentItem(l->topLevelItem(0));
    }
    lblDue->setText(m_due.isEmpty() ? QStringLiteral("没有到期的重复记录。")
                                    : QStringLiteral("到期的重复记录（%1 条）：").arg(m_due.size()));
    // With nothing due, 确定 and both tick buttons are disabled, and 确定 stops being the default
    // button. 结束重复 needs at least one order.
    btnOk->setEnabled(!m_due.isEmpty());
    btnTickAll->setEnabled(!m_due.isEmpty());
    btnTickNone->setEnabled(!m_due.isEmpty());
    btnEndRule->setEnabled(!m_orders.isEmpty());
    btnOk->setDefault(!m_due.isEmpty());
}

void TfrmRepeatDue::tickAll(bool on)
{
    for (int i = 0; i < lstDue->topLevelItemCount(); ++i)
        lstDue->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

int TfrmRepeatDue::Confirm()
{
    QList<bool> take;
    // take is built in row order, and Reload created the rows from m_due in that same order. So
    // take[i] decides m_due[i]; for three rows with the middle one unticked, take is true, false,
    // true.
    for (int i = 0; i < lstDue->topLevelItemCount(); ++i) take << (lstDue->topLevelItem(i)->checkState(0) == Qt::Checked);
    int written = -1;
    try {
        written = m_schedule.Write(m_due, take);
    } catch (const VeloraError &e) {
        // Nothing was written: the step rolled back whole.
        Messages::error(this, e.message());
        return -1;
    }
    // Runs after every successful Write, even when no row was ticked and nothing was written.
    if (AfterWrite) AfterWrite();
    return written;
}

void TfrmRepeatDue::EndSelectedRule()
{
    // With no current item the index is -1, so this returns early. The size check keeps the row
    // inside m_orders.
    const int row = lstOrders->indexOfTopLevelItem(lstOrders->currentItem());
    if (row < 0 || row >= m_orders.size()) return;
    // Copied, because Reload below replaces m_orders while the order is still needed for the
    // message.
    const StandingOrder o = m_orders[row];
    // Answering no leaves the rule running and the lists unchanged.
    if (!Messages::question(this, QStringLiteral("结束\"%1 %2\"的重复（%3）吗？\r\n已经记入账本的记录不变。")
                                      .arg(o.subkind, amountText(o.amount), ruleText(o.rule))))
        return;
    try {
        m_schedule.End(o);
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return;
    }
    // The owner refreshes first, then the lists are rebuilt so the ended rule's row reflects the
    // change.
    if (AfterWrite) AfterWrite();
    Reload();
}
