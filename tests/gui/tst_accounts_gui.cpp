// What is on each account as a family reads it: the balances table with the
// ledger's records (收支净额, 账户余额), the table of payment mode + card →
// account, the balance history and 对账, reached from the balances table.
#include "GuiFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmAccountMap.h"
#include "dialogs/TfrmBalanceHistory.h"
#include "dialogs/TfrmReconcile.h"
#include "setup/TfrmSetup.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/AccountRule.h"
#include "store/Reconciliation.h"
#include "store/StoreGrid.h"
#include "views/TransView.h"
#include "widgets/DateBox.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QValueAxis>

class TestAccountsGui : public QObject {
    Q_OBJECT
private slots:
    // Each test starts at 2026-12-12 09:00, so the last row of a history is that day; cleanup puts
    // the real clock back.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void balancesWithTheLedger();
    void accountMapChangesTheBalances();
    void accountMapFromTheSettings();
    void historyFromTheBalancesTable();
    void historyReadsAsAmountsAndMonths();
    void reconcileFromTheBalancesTable();

public:
    static TransView *view(TfrmMain *w) { return static_cast<TransView *>(w->ViewFor(ViewTrans)); }
    static StoreGrid *grid(TfrmMain *w) { return view(w)->grid()->grid(); }
    // Skips column 0 and returns the texts of the remaining cells of row r.
    static QStringList row(StoreGrid *g, int r)
    {
        QStringList out;
        for (int c = 1; c < g->columnCount(); ++c) out << g->cellText(r, c);
        return out;
    }
    /// Two accounts with opening balances, a salary and expenses on the card,
    /// one cash expense and one paid through a card no account names.
    static void family(TfrmMain *w)
    {
        SaveList(w->User.ListIni, "trans", "fromkind", {"工资卡", "储蓄"});
        WriteIniFloat(w->User.MyIni, "trans_firstmoney", "工资卡", 1000);
        TMoney &l = w->ShouZhiStore;
        auto add = [&](const QString &date, const QString &kind, const QString &money, const QString &pay, const QString &card) {
            // The first six values are the date, kind, the fixed sub-kind, the amount, the payment
            // mode and the card; the rest stay empty or zero.
            l.InsertValues({date, kind, "其他", money, pay, card, "说明", {}, {}, "0", "0", {}, {}, {}, {}, {}, {}});
        };
        add("2026-10-05", "收入", "12500", "借记卡", "工资卡");
        add("2026-11-06", "支出", "1474.6", "借记卡", "工资卡");
        add("2026-11-07", "支出", "38", "现金", "");
        add("2026-11-08", "支出", "9.9", "消费卡", "超市卡");
        TMoney &t = w->TransStore;
        // The transfer store is opened only when it is not already connected.
        if (!t.IsConnected()) t.Open(w->User.UserFolder, "trans");
        t.InsertValues({"2026-12-01", "工资卡", "储蓄", "3000", "存钱", {}, {}, "0", "0", {}, {}, {}});
    }
    static void showBalances(TfrmMain *w)
    {
        w->Action("actFuncTrans")->trigger();
        // The transfers view must be current before the balances action is triggered.
        Find<QAction>(w, "actTransBal")->trigger();
        QCOMPARE(w->Main.CurrentView, 201);
    }
};

void TestAccountsGui::balancesWithTheLedger()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    family(w.get());
    showBalances(w.get());
    StoreGrid *g = grid(w.get());
    QCOMPARE(g->rowCount(), 4);
    // 11,025.40 is 12500 − 1474.6 from the ledger, and 9,025.40 is the −2,000.00 from 1000 − 3000
    // plus 11,025.40.
    QCOMPARE(row(g, 0), (QStringList{"工资卡", "1,000.00", "3,000.00", "0.00", "-2,000.00", "11,025.40", "9,025.40"}));
    QCOMPARE(row(g, 1), (QStringList{"储蓄", "0.00", "0.00", "3,000.00", "3,000.00", "0.00", "3,000.00"}));
    QCOMPARE(row(g, 2), (QStringList{"现金", "0.00", "0.00", "0.00", "0.00", "-38.00", "-38.00"}));
    // The cash record has no card yet still gets its own row, while the card 超市卡, which no account
    // names, falls under 未指定账户.
    QCOMPARE(row(g, 3), (QStringList{"未指定账户", "0.00", "0.00", "0.00", "0.00", "-9.90", "-9.90"}));
    // History and 对账 are reached from the balances table, not from the transfers.
    QVERIFY(Find<QAction>(w.get(), "actTransHistory")->isEnabled());
    QVERIFY(Find<QAction>(w.get(), "actTransReconcile")->isEnabled());
    // Triggering the balances action again leaves the table and turns both commands off.
    Find<QAction>(w.get(), "actTransBal")->trigger();
    QVERIFY(!Find<QAction>(w.get(), "actTransHistory")->isEnabled());
    QVERIFY(!Find<QAction>(w.get(), "actTransReconcile")->isEnabled());
}

void TestAccountsGui::accountMapChangesTheBalances()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    family(w.get());
    showBalances(w.get());
    OnModal<TfrmAccountMap>([&](TfrmAccountMap *d) {
        QCOMPARE(d->grdAccountMap->rowCount(), 0);
        d->btnMapAdd->click();
        // Columns 0 and 2 hold combo boxes, and column 1 is a plain text cell.
        auto *pay = qobject_cast<QComboBox *>(d->grdAccountMap->cellWidget(0, 0));
        pay->setCurrentText("消费卡");
        d->grdAccountMap->item(0, 1)->setText("超市卡");
        qobject_cast<QComboBox *>(d->grdAccountMap->cellWidget(0, 2))->setCurrentText("储蓄");
        d->btnMapAdd->click(); // a line left without an account: asked, not saved
        // Answers yes to the question about the incomplete line, so Save goes ahead.
        Messages::setNextAnswer(true);
        QVERIFY(d->Save());
        d->btnClose->click();
    });
    Find<QAction>(w.get(), "actTransAccountMap")->trigger();
    // Only the complete line is stored; the blank one added second is dropped.
    const QList<AccountMapEntry> map = AccountRule::ReadMap(w->User.MyIni);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map[0].paymode + '/' + map[0].card + '/' + map[0].account, QStringLiteral("消费卡/超市卡/储蓄"));
    // The balances shown follow at once: the supermarket card's record is 储蓄's now.
    StoreGrid *g = grid(w.get());
    // With 超市卡 now mapped to 储蓄, the 未指定账户 row goes away and 储蓄 ends at 3000 − 9.9 = 2,990.10.
    QCOMPARE(g->rowCount(), 3);
    QCOMPARE(row(g, 1).last(), QStringLiteral("2,990.10"));
}

void TestAccountsGui::accountMapFromTheSettings()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The map is written before setup opens, so the dialog must read it from the file.
    AccountRule::WriteMap(w->User.MyIni, {{"借记卡", "工行卡", "工资卡"}});
    QStringList shown;
    OnModal<TfrmSetup>([&](TfrmSetup *setup) {
        // The inner handler is registered inside the outer one, before the button that opens the
        // map dialog is clicked.
        OnModal<TfrmAccountMap>([&](TfrmAccountMap *d) {
            for (const AccountMapEntry &e : d->Entries()) shown << e.paymode + '/' + e.card + '/' + e.account;
            d->btnClose->click();
        });
        setup->btnAccountMap->click();
        setup->close();
    });
    w->Action("actFuncSetup")->trigger();
    QCOMPARE(shown, QStringList{"借记卡/工行卡/工资卡"});
}

void TestAccountsGui::historyFromTheBalancesTable()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    family(w.get());
    showBalances(w.get());
    // Row 0 is the account the history dialog opens on.
    grid(w.get())->setCurrentRow(0); // 工资卡
    QStringList one, all;
    int points = 0;
    OnModal<TfrmBalanceHistory>([&](TfrmBalanceHistory *d) {
        QCOMPARE(d->cboAccount->currentText(), QStringLiteral("工资卡"));
        for (int r = 0; r < d->grdBalance->rowCount(); ++r)
            one << d->grdBalance->item(r, 0)->text() + ' ' + d->grdBalance->item(r, 1)->text();
        const auto series = d->chtBalance->chart()->series();
        QCOMPARE(series.size(), 1);
        points = int(static_cast<QLineSeries *>(series.first())->count());
        d->cboAccount->setCurrentIndex(0); // all accounts: net worth
        for (int r = 0; r < d->grdBalance->rowCount(); ++r) all << d->grdBalance->item(r, 1)->text();
        d->btnClose->click();
    });
    Find<QAction>(w.get(), "actTransHistory")->trigger();
    // 13,500.00 is 1000 + 12500 at the end of October; 13,500 − 1474.6 gives 12,025.40 at the end
    // of November; the 3000 transfer on 2026-12-01 leaves 9,025.40 on today's date.
    QCOMPARE(one, (QStringList{"2026-10-31 13,500.00", "2026-11-30 12,025.40", "2026-12-12 9,025.40"}));
    QCOMPARE(points, 3);
    // For all accounts, November's line also subtracts 38 and 9.9, giving 11,977.50; December's
    // transfer moves money between own accounts, so the total stays the same.
    QCOMPARE(all, (QStringList{"13,500.00", "11,977.50", "11,977.50"}));
}

void TestAccountsGui::historyReadsAsAmountsAndMonths()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    family(w.get());
    // An account with nothing on it yet, and two years on: 27 month ends to show.
    SaveList(w->User.ListIni, "trans", "fromkind", {"工资卡", "储蓄", "零钱罐"});
    Clock::set(QDateTime(QDate(2028, 12, 12), QTime(9, 0)));
    showBalances(w.get());
    grid(w.get())->setCurrentRow(0); // 工资卡
    struct Seen {
        int rows = 0;
        QString yFormat;
        bool localized = false;
        int ticks = 0, tickRoom = 0, plotWidth = 0;
        int valueWidth = 0, valueColumn = 0;
        int emptyFirstYear = 0;
    } seen;
    OnModal<TfrmBalanceHistory>([&](TfrmBalanceHistory *d) {
        // Resized and shown so the chart lays out a real plot area before it is measured.
        d->resize(860, 520);
        d->show();
        QApplication::processEvents();
        QChart *c = d->chtBalance->chart();
        seen.rows = d->grdBalance->rowCount();
        auto *y = qobject_cast<QValueAxis *>(c->axes(Qt::Vertical).value(0));
        auto *x = qobject_cast<QDateTimeAxis *>(c->axes(Qt::Horizontal).value(0));
        QVERIFY(x && y);
        seen.yFormat = y->labelFormat();
        seen.localized = c->localizeNumbers();
        seen.ticks = x->tickCount();
        // The room each month label needs is the width of a sample label plus 8 px.
        seen.tickRoom = QFontMetrics(x->labelsFont()).horizontalAdvance(QStringLiteral("2028-12")) + 8;
        seen.plotWidth = int(c->plotArea().width());
        // The balance column shows its widest figure whole.
        seen.valueWidth = d->grdBalance->fontMetrics().horizontalAdvance(d->grdBalance->item(0, 1)->text());
        seen.valueColumn = d->grdBalance->columnWidth(1);
        // An account without records: an empty chart around today, not 1970.
        const int empty = d->cboAccount->findText(QStringLiteral("零钱罐"));
        QVERIFY(empty > 0);
        d->cboAccount->setCurrentIndex(empty);
        QApplication::processEvents();
        auto *x2 = qobject_cast<QDateTimeAxis *>(d->chtBalance->chart()->axes(Qt::Horizontal).value(0));
        // Gives 0 when there is no date axis, so the year check below fails.
        seen.emptyFirstYear = x2 ? x2->min().date().year() : 0;
        d->btnClose->click();
    });
    Find<QAction>(w.get(), "actTransHistory")->trigger();
    QCOMPARE(seen.rows, 27);
    // Axis figures as amounts (the chart's locale adds the separators).
    QCOMPARE(seen.yFormat, QStringLiteral("%.2f"));
    QVERIFY(seen.localized);
    // The month labels fit side by side: none is cut to "202…".
    QVERIFY2(seen.ticks * seen.tickRoom <= seen.plotWidth,
             qPrintable(QStringLiteral("%1 ticks of %2 px in %3 px").arg(seen.ticks).arg(seen.tickRoom).arg(seen.plotWidth)));
    QVERIFY2(seen.valueColumn >= seen.valueWidth + 8,
             qPrintable(QStringLiteral("column %1 px for %2 px").arg(seen.valueColumn).arg(seen.valueWidth)));
    QVERIFY2(seen.emptyFirstYear >= 2028, qPrintable(QString::number(seen.emptyFirstYear)));
}

void TestAccountsGui::reconcileFromTheBalancesTable()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    family(w.get());
    showBalances(w.get());
    grid(w.get())->setCurrentRow(0);
    QString own, difference;
    int listed = -1;
    OnModal<TfrmReconcile>([&](TfrmReconcile *d) {
        QCOMPARE(d->cboAccount->currentText(), QStringLiteral("工资卡"));
        QCOMPARE(d->lblLastCheck->text(), QStringLiteral("这个账户还没有对过账。"));
        // Only the prompt asked for here is checked later, through GuiFixture::texts.
        d->btnCompare->click(); // no balance typed: asked for, nothing kept
        d->datCheck->setDate(QDate(2026, 11, 30));
        d->txtStated->setFocus();
        QTest::keyClicks(d->txtStated, "12000");
        // Against 12,025.40 in the ledger on 2026-11-30, the stated 12000 gives −25.40; the two
        // listed movements are the salary and the 1474.6 expense.
        d->btnCompare->click();
        own = d->lblOwn->text();
        difference = d->lblDifference->text();
        listed = d->lstMovements->topLevelItemCount();
        d->btnClose->click();
    });
    Find<QAction>(w.get(), "actTransReconcile")->trigger();
    QVERIFY(GuiFixture::texts().contains(QStringLiteral("请输入银行显示的余额。")));
    QCOMPARE(own, QStringLiteral("账本中的账户余额：12,025.40"));
    QVERIFY2(difference.startsWith(QStringLiteral("差额：-25.40")), qPrintable(difference));
    QCOMPARE(listed, 2);
    const QList<ReconcileCheck> kept = Reconciliation::Checks(w->User.MyIni, "工资卡");
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept[0].stated.toPlainText(), QStringLiteral("12000"));
    // The next check lists only what came after this one.
    OnModal<TfrmReconcile>([&](TfrmReconcile *d) {
        QCOMPARE(d->lblLastCheck->text(), QStringLiteral("上次对账：2026-11-30，银行余额 12,000.00"));
        d->txtStated->setFocus();
        QTest::keyClicks(d->txtStated, "9025.4");
        // 9025.4 matches the ledger's 9,025.40, so the difference is 0.00, and only the 3000
        // transfer after the last check is listed.
        d->btnCompare->click();
        difference = d->lblDifference->text();
        listed = d->lstMovements->topLevelItemCount();
        d->btnClose->click();
    });
    Find<QAction>(w.get(), "actTransReconcile")->trigger();
    QCOMPARE(difference, QStringLiteral("差额：0.00，账目相符。"));
    QCOMPARE(listed, 1);
}

QTEST_MAIN(TestAccountsGui)
#include "tst_accounts_gui.moc"
