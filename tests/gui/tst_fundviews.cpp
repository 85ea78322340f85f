#include "FundFixture.h"
#include "app/Clock.h"
#include "funds/FundData.h"
#include "funds/FundDownload.h"
#include "funds/FundTableModel.h"
#include "funds/TfrmLoading.h"
#include "settings/IniFile.h"
#include "store/StoreGrid.h"
#include "views/FundListView.h"
#include "views/FundView.h"
#include "widgets/StoreGridView.h"

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

// The fund records view and the fund list view in the main window, against
// the loopback fund server: the first opening's download, the csv2array
// cycle between the two views, the nine lists, the recent NAVs of a fund,
// a broken list file, the fund grid's columns and colours.
class TestFundViews : public QObject {
    Q_OBJECT

    static void save(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QTest::qWait(100);
        QVERIFY(w->grab().save(dir + "/" + name + ".png"));
    }
    static FundView *fundView(TfrmMain *w) { return static_cast<FundView *>(w->ViewFor(ViewFund)); }
    static FundListView *listView(TfrmMain *w) { return static_cast<FundListView *>(w->ViewFor(ViewFundList)); }
    static QString pane(TfrmMain *w) { return Find<QLabel>(w, "panMessage")->text(); }
    static void openFunds(TfrmMain *w) { w->Action("actFuncFund")->trigger(); }
    static void openList(TfrmMain *w) { w->Action("actFundList")->trigger(); }
    static QColor background(QAbstractItemModel *m, int row)
    {
        return m->data(m->index(row, 0), Qt::BackgroundRole).value<QColor>();
    }
    // Adds a fund record through the store (columns 2 … 27).
    static void addFund(TMoney &s, const QString &date, const QString &op, const QString &code, const QString &name,
                        const QString &nav, const QString &money, const QString &shares)
    {
        QStringList v{date, "开放式基金", op, code, name, nav, "1.5", "前端", "", money, shares, "备注", "12.5"};
        while (v.size() < 26) v << (v.size() < 21 ? "0" : "");
        s.InsertValues(v);
    }

private slots:
    void init() { Clock::set(QDateTime(QDate(2026, 12, 13), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void firstOpeningDownloadsAndTheCsv2ArrayCycle();
    void fundListPages();
    void recentNavsOfAFund();
    void brokenListFileIsTriedAgain();
    void automaticDownloadOncePerRun();
    void noFundServerSaysSoOnce();
    void fundRecordsGrid();
    void waitingWindow();
    void keyboardReachesTheFundViews();
    void runAfterOneThatDidNotClose();
};

void TestFundViews::firstOpeningDownloadsAndTheCsv2ArrayCycle()
{
    FundFixture fx;
    auto w = fx.loggedIn();
    const QString my = w->User.MyIni;
    QVERIFY(!ReadCsv2Array(my));
    openFunds(w.get());
    QCOMPARE(w->Main.CurrentView, int(ViewFund));
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-基金"));
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(fx.listRequests(), 9); // a first run: every list
    QCOMPARE(w->Main.FundListCount, 40);
    QVERIFY(ReadCsv2Array(my));
    QVERIFY(GuiFixture::texts().isEmpty());

    // Opened again in the same run: nothing downloaded.
    fx.web.clearRequests();
    openFunds(w.get());
    QCOMPARE(fx.web.requests().size(), 0);

    // The fund list view loads its own lists into the same array …
    openList(w.get());
    QCOMPARE(w->Main.CurrentView, int(ViewFundList));
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-基金列表"));
    QCOMPARE(fx.web.requests().size(), 0); // csv2array was true
    QCOMPARE(w->Main.FundListCount, 8);
    QVERIFY(!ReadCsv2Array(my));
    listView(w.get())->pageFundlist->setCurrentIndex(8);
    QCOMPARE(w->Main.FundListCount, 20);
    QVERIFY(!ReadCsv2Array(my));

    // … so the fund view loads the list of all funds again (the dates are
    // equal: no list is fetched).
    openFunds(w.get());
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(fx.listRequests(), 0);
    QCOMPARE(w->Main.FundListCount, 40);
    QCOMPARE(w->Main.FundList.last().FundCode, QStringLiteral("990040"));
    QVERIFY(ReadCsv2Array(my));

    // The fund list view opened twice in a row downloads the second time.
    openList(w.get());
    fx.web.clearRequests();
    openList(w.get());
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(listView(w.get())->pageFundlist->currentIndex(), 0);
    QCOMPARE(w->Main.FundListCount, 8);

    // Closing the window writes csv2array=0 for the next start.
    openFunds(w.get());
    QVERIFY(ReadCsv2Array(my));
    w->close();
    QCOMPARE(ReadIniString(my, "fund", "csv2array", ""), QStringLiteral("0"));
}

void TestFundViews::fundListPages()
{
    FundFixture fx;
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    openList(w.get());
    FundListView *v = listView(w.get());
    QTabWidget *pages = Find<QTabWidget>(w.get(), "pageFundlist");
    QCOMPARE(pages->count(), 9);
    QStringList captions;
    for (int i = 0; i < 9; ++i) captions << pages->tabText(i);
    QCOMPARE(captions, (QStringList{"股票型基金", "混合型基金", "债券型基金", "保本型基金", "货币型基金", "所有基金",
                                    "日涨幅前20名", "三个月回报率前20名", "六个月回报率前20名"}));
    auto *bar = static_cast<ColouredTabBar *>(pages->tabBar());
    for (int i = 0; i < 9; ++i) QCOMPARE(bar->tabColour(i), i >= 6 ? QColor(0xFF, 0x80, 0x80) : QColor());

    QTableView *grid = Find<QTableView>(w.get(), "grdFundList");
    QAbstractItemModel *m = grid->model();
    QStringList headings;
    for (int c = 0; c < m->columnCount(); ++c) headings << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, (QStringList{"序号", "基金代码", "基金名称", "净值", "收益率"}));
    QCOMPARE(m->rowCount(), 8);
    QStringList first;
    for (int c = 0; c < 5; ++c) first << m->index(0, c).data().toString();
    QCOMPARE(first, (QStringList{"1", "990001", "示例晨光成长股票", "1.3083", "1.21"}));
    // Rows by the sign of their return.
    int green = 0, peach = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        const bool negative = m->index(r, 4).data().toString().startsWith('-');
        QCOMPARE(background(m, r), negative ? QColor(0xC0, 0xDC, 0xC0) : QColor(0xFF, 0xE4, 0xD0));
        (negative ? green : peach)++;
    }
    QVERIFY(green > 0 && peach > 0);
    QCOMPARE(Find<QLabel>(w.get(), "lblFundListDate")->text(), QStringLiteral("基金数据日期：2026-12-11"));
    QCOMPARE(Find<QLabel>(w.get(), "lblFundNote")->text(), QStringLiteral("(基金净值数据供用户参考)"));
    QVERIFY(Find<QWidget>(w.get(), "grdFundDetail")->isHidden());
    QVERIFY(Find<QWidget>(w.get(), "lblFundName")->isHidden());

    pages->setCurrentIndex(5);
    QCOMPARE(m->rowCount(), 40);
    QCOMPARE(m->index(39, 0).data().toString(), QStringLiteral("40"));
    pages->setCurrentIndex(7);
    QCOMPARE(m->rowCount(), 20);
    QCOMPARE(v->lblFundListDate->text(), QStringLiteral("基金数据日期：2026-12-11"));
    save(w.get(), "fund-list");
}

void TestFundViews::recentNavsOfAFund()
{
    FundFixture fx;
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    openList(w.get());
    FundListView *v = listView(w.get());
    QTableView *grid = v->grdFundList;
    // Keyboard: down to the third fund, Enter.
    grid->setFocus();
    QVERIFY(ActivateWindow(w.get()));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    QCOMPARE(fx.web.requests().last().body, QByteArray("symbol=990003"));
    QVERIFY(v->grdFundDetail->isVisible());
    QVERIFY(v->lblFundName->isVisible());
    QCOMPARE(v->lblFundName->text(), QStringLiteral("示例松涛红利股票"));
    QAbstractItemModel *d = v->grdFundDetail->model();
    QCOMPARE(d->rowCount(), 4); // ten came, four are shown
    QStringList headings;
    for (int c = 0; c < 3; ++c) headings << d->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headings, (QStringList{"日期", "净值", "收益率"}));
    QCOMPARE(d->index(0, 0).data().toString(), QStringLiteral("2026-12-11"));
    QCOMPARE(d->index(0, 1).data().toString(), QStringLiteral("1.2046"));
    for (int r = 0; r < 4; ++r)
        QCOMPARE(background(d, r), d->index(r, 2).data().toString().startsWith('-') ? QColor(0xC0, 0xDC, 0xC0)
                                                                                      : QColor(0xFF, 0xE4, 0xD0));
    save(w.get(), "fund-list-details");

    // A fund the server has no NAVs of: count 0, the details are hidden.
    QFile::remove(fx.serverFile("fundnet/990004.xml"));
    v->ShowDetails(3);
    QCOMPARE(w->Main.FundDetailCount, 0);
    QVERIFY(v->grdFundDetail->isHidden());
    QVERIFY(v->lblFundName->isHidden());

    // A failed query: its messages; no fund's NAVs stay in view.
    v->ShowDetails(2);
    QVERIFY(v->grdFundDetail->isVisible());
    Messages::clear();
    fx.web.setFault(FundFixture::kDetails, LoopbackHttpServer::Fault::ServerError);
    v->ShowDetails(0);
    QCOMPARE(GuiFixture::texts(), QStringList{"网络连接故障，请稍后再试。"});
    QCOMPARE(fx.closedAfterFailure, 1);
    QVERIFY(v->grdFundDetail->isHidden());

    // Another page hides the details.
    fx.web.clearFaults();
    v->ShowDetails(2);
    QVERIFY(v->grdFundDetail->isVisible());
    v->pageFundlist->setCurrentIndex(1);
    QVERIFY(v->grdFundDetail->isHidden());
    QVERIFY(v->lblFundName->isHidden());
}

void TestFundViews::brokenListFileIsTriedAgain()
{
    FundFixture fx;
    auto w = fx.loggedIn();
    const QString my = w->User.MyIni;
    // The lists held are as new as the server's; list 5 has a broken line 3.
    WriteIniString(my, "fund", "fundlistdate", "2026-12-11");
    fx.writeFundFile("fundlist5.csv", "\"000001\";\"甲\";\"1.1\";\"1%\"\r\n\"000002\";\"乙\";\"1.2\";\"2%\"\r\n"
                                      "\"000003\";\"丙\";\"n/a\";\"3%\"\r\n\"000004\";\"丁\";\"1.4\";\"4%\"\r\n");
    openFunds(w.get());
    // Opening the view: the reason in the status bar, no box.
    QCOMPARE(GuiFixture::texts(), QStringList());
    QVERIFY(pane(w.get()).contains("第3行"));
    QVERIFY(pane(w.get()).contains("下载数据"));
    QCOMPARE(w->Main.FundListCount, 4);
    QCOMPARE(w->Main.FundList[2].FundName, QStringLiteral("丙")); // code and name kept
    QCOMPARE(w->Main.FundList[3].FundCode, QString());           // the rest empty
    QVERIFY(!ReadCsv2Array(my));

    // The next opening reads the file held again but asks the server nothing.
    fx.web.clearRequests();
    w->showStatus(QString());
    openFunds(w.get());
    QCOMPARE(fx.web.requests().size(), 0);
    QCOMPARE(GuiFixture::texts(), QStringList());
    QVERIFY(pane(w.get()).contains("第3行"));
    // The fund list view shows the funds read.
    openList(w.get());
    QCOMPARE(fx.web.requests().size(), 0);
    listView(w.get())->pageFundlist->setCurrentIndex(5);
    QCOMPARE(listView(w.get())->grdFundList->model()->rowCount(), 2);

    // "下载数据" tries again and answers in a box.
    openFunds(w.get());
    Messages::clear();
    w->Action("actFundDownloadData")->trigger();
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(GuiFixture::texts().size(), 1);
    QVERIFY(GuiFixture::texts().first().contains("第3行"));
    QCOMPARE(Messages::last().kind, Messages::Kind::Error);

    // A missing file: the view opens empty with a line, until a download brings it.
    QFile::remove(fx.app.path() + "fund/fundlist5.csv");
    Messages::clear();
    fx.web.clearRequests();
    openFunds(w.get());
    QCOMPARE(GuiFixture::texts(), QStringList());
    QCOMPARE(fx.web.requests().size(), 0);
    QVERIFY(pane(w.get()).startsWith("还没有下载基金列表。"));
    QVERIFY(!ReadCsv2Array(my));
    QCOMPARE(w->Main.FundListCount, 0);
    fx.setServerDate("2026-12-14");
    w->Action("actFundDownloadData")->trigger();
    QCOMPARE(GuiFixture::texts(), QStringList());
    QCOMPARE(w->Main.FundListCount, 40);
    QVERIFY(ReadCsv2Array(my));
}

void TestFundViews::automaticDownloadOncePerRun()
{
    FundFixture fx;
    auto w = fx.loggedIn();
    const QString my = w->User.MyIni;
    fx.web.setFault(FundFixture::kDate, LoopbackHttpServer::Fault::ServerError);
    openFunds(w.get());
    QCOMPARE(w->Main.CurrentView, int(ViewFund));
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(GuiFixture::texts(), QStringList()); // no box
    QCOMPARE(fx.closedAfterFailure, 0);             // the waiting window closed by itself
    QCOMPARE(pane(w.get()), QStringLiteral("没能取得基金数据：网络连接故障，请稍后再试。“基金交易管理”页的“下载数据”可以再试。"));
    QVERIFY(!ReadCsv2Array(my));

    // Further openings in this run: no waiting window, no request, no box.
    for (int round = 0; round < 2; ++round) {
        openList(w.get());
        QCOMPARE(w->Main.CurrentView, int(ViewFundList));
        openFunds(w.get());
    }
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(GuiFixture::texts(), QStringList());
    QVERIFY(!w->findChild<TfrmLoading *>());

    // The command tries again on demand, from the fund list page too, and
    // answers in boxes as it always did.
    openList(w.get());
    auto *button = Find<QToolButton>(w.get(), "btnFundListDownloadData");
    QVERIFY(button->isVisible());
    button->click();
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 2);
    QVERIFY(GuiFixture::texts().contains(QStringLiteral("网络连接故障，请稍后再试。")));
    QCOMPARE(fx.closedAfterFailure, 1);

    // Once the server answers, the download brings the lists and the views
    // fetch by themselves again.
    Messages::clear();
    fx.web.clearFaults();
    button->click();
    QCOMPARE(GuiFixture::texts(), QStringList());
    QCOMPARE(fx.listRequests(), 9);
    QCOMPARE(listView(w.get())->grdFundList->model()->rowCount(), 8); // the page shown again
    fx.web.clearRequests();
    openFunds(w.get());
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(w->Main.FundListCount, 40);
}

void TestFundViews::noFundServerSaysSoOnce()
{
    FundFixture fx;
    fx.pointServer(1, "");
    auto w = fx.loggedIn();
    openList(w.get());
    QCOMPARE(GuiFixture::texts(), QStringList());
    QCOMPARE(pane(w.get()), FundDownload::NoServerText());
    QVERIFY(pane(w.get()).contains("config/server.ini"));
    QVERIFY(pane(w.get()).contains("README"));
    QVERIFY(!w->findChild<TfrmLoading *>());
    // Said once: the next openings say what the page lacks, nothing more.
    openFunds(w.get());
    QVERIFY(pane(w.get()) != FundDownload::NoServerText());
    openList(w.get());
    QVERIFY(pane(w.get()) != FundDownload::NoServerText());
    QCOMPARE(GuiFixture::texts(), QStringList());
    QVERIFY(fx.web.requests().isEmpty());
    // Asked for, the download says it in a box.
    w->Action("actFundDownloadData")->trigger();
    QCOMPARE(GuiFixture::texts(), QStringList{FundDownload::NoServerText()});
    QVERIFY(fx.web.requests().isEmpty());
}

void TestFundViews::fundRecordsGrid()
{
    FundFixture fx;
    auto w = fx.loggedIn();
    w->resize(1049, 692);
    openFunds(w.get());
    FundView *v = fundView(w.get());
    StoreGrid *g = v->grid()->grid();
    QCOMPARE(g->rowCount(), 0);
    QVERIFY(w->actInsertRecord->isEnabled());
    QVERIFY(!w->actEditRecord->isEnabled());
    QVERIFY(!w->actDeleteRecord->isEnabled());

    // Toolbar, left to right.
    QStringList buttons;
    for (QAction *a : v->toolbarFund->actions())
        if (auto *b = qobject_cast<QToolButton *>(v->toolbarFund->widgetForAction(a))) buttons << b->text();
    QCOMPARE(buttons, (QStringList{"增加", "修改", "删除", "打印预览", "打印", "默认排序", "下载数据"}));

    TMoney &s = w->FundStore;
    addFund(s, "2026-12-03", "赎回", "990002", "示例远山价值精选股票", "1.5", "6467.5", "5000");
    addFund(s, "2026-12-01", "认/申购", "990001", "示例晨光成长股票", "1.2345", "10000", "7980.73");
    addFund(s, "2026-12-05", "分红", "990001", "示例晨光成长股票", "1.3", "120", "0");
    addFund(s, "2026-12-07", "拆分", "990003", "示例松涛红利股票", "1", "0", "300");
    addFund(s, "2026-12-08", "转换", "990004", "示例启明消费股票", "0.9", "0", "0");
    openFunds(w.get());
    QCOMPARE(g->rowCount(), 5);
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    QCOMPARE(headings, (QStringList{"序号", "日期", "基金种类", "基金操作", "基金代码", "基金名称", "净值", "费率",
                                    "前端后端", "分红方式", "投入金额", "份额", "备注"}));
    QCOMPARE(g->column(5).width, 160);
    // Ordered by date: the purchase first.
    QCOMPARE(g->cellText(0, 3), QStringLiteral("认/申购"));
    QCOMPARE(g->cellText(0, 6), QStringLiteral("1.2345"));
    QCOMPARE(g->cellText(0, 10), QStringLiteral("10,000.00"));
    QCOMPARE(g->cellText(0, 11), QStringLiteral("7,980.73"));
    QCOMPARE(g->cellText(1, 10), QStringLiteral("6,467.50"));
    const QColor expected[] = {QColor(0xFF, 0xE4, 0xD0), QColor(0xC0, 0xDC, 0xC0), QColor(0xFF, 0x98, 0xD0),
                               QColor(0x90, 0xC8, 0xFF), QColor()};
    for (int r = 0; r < 5; ++r) QCOMPARE(background(v->grid()->model(), r), expected[r]);
    QVERIFY(w->actEditRecord->isEnabled());
    QVERIFY(w->actDeleteRecord->isEnabled());
    g->setCurrentRow(4); // the row without a colour of its own, so all four show
    save(w.get(), "fund-records");

    // "下载数据" asks the server again.
    fx.web.clearRequests();
    w->Action("actFundDownloadData")->trigger();
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);

    // Delete asks and removes the selected row.
    g->setCurrentRow(0);
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(g->rowCount(), 4);
    QCOMPARE(g->cellText(0, 3), QStringLiteral("赎回"));
    // After the delete: the same columns and formats, the colours by operation.
    QStringList after;
    for (int c = 0; c < g->columnCount(); ++c) after << g->column(c).heading;
    QCOMPARE(after, headings);
    QCOMPARE(g->cellText(0, 10), QStringLiteral("6,467.50"));
    QCOMPARE(background(v->grid()->model(), 0), QColor(0xC0, 0xDC, 0xC0));
    // Every toolbar button keeps its own hint.
    for (QToolButton *b : v->toolbarFund->findChildren<QToolButton *>())
        if (b->defaultAction()) QVERIFY2(!b->toolTip().isEmpty() && b->toolTip() != b->text(), qPrintable(b->text()));
}

void TestFundViews::waitingWindow()
{
    FundFixture fx;
    fx.pointServer(30);
    fx.web.setFault(FundFixture::kDetails, LoopbackHttpServer::Fault::StallBeforeHeaders);
    TMain main = fx.app.main();
    main.QueryMode = FundDetailQuery;
    main.QueryFundCode = "990001";
    main.FundDetailCount = 0;
    TfrmLoading loading(main, nullptr);
    bool checked = false;
    QTimer::singleShot(300, &loading, [&] {
        QVERIFY(loading.isVisible());
        QVERIFY(loading.isModal());
        QCOMPARE(loading.lblLoading->text(), QStringLiteral("正在下载数据，请稍候..."));
        // The way out is said from the start.
        QCOMPARE(loading.lblCancelHint->text(), QStringLiteral("按 Esc 键取消"));
        QVERIFY(loading.lblCancelHint->isVisible());
        QVERIFY(loading.findChildren<QAbstractButton *>().isEmpty()); // no buttons
        save(&loading, "waiting-window");
        // Esc closes it and stops the request: nothing is changed.
        QVERIFY(ActivateWindow(&loading));
        QTest::keyClick(&loading, Qt::Key_Escape);
        checked = true;
    });
    QElapsedTimer t;
    t.start();
    QCOMPARE(loading.exec(), int(QDialog::Rejected));
    QVERIFY(checked);
    QVERIFY(t.elapsed() < 20000);
    QCOMPARE(main.FundDetailCount, 0);
    QVERIFY(GuiFixture::texts().isEmpty());
}




void TestFundViews::keyboardReachesTheFundViews()
{
    FundFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(ActivateWindow(w.get()));
    // The group headings take the focus; Space on "基金管理" opens the group.
    auto *bar = Find<QToolBox>(w.get(), "barMain");
    QAbstractButton *heading = nullptr;
    for (QAbstractButton *b : bar->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly))
        if (b->text() == QStringLiteral("基金管理")) heading = b;
    QVERIFY(heading);
    QVERIFY(heading->focusPolicy() & Qt::TabFocus);
    heading->setFocus();
    QTest::keyClick(heading, Qt::Key_Space);
    QCOMPARE(bar->itemText(bar->currentIndex()), QStringLiteral("基金管理"));
    // Tab goes on from the heading to the group's first item.
    QTest::keyClick(heading, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnBar_actFuncFund"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("btnBar_actFundList"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(w->Main.CurrentView, int(ViewFundList));

    // Tab leaves the fund list for the next control instead of walking its cells.
    QVERIFY(ActivateWindow(w.get()));
    QTableView *grid = Find<QTableView>(w.get(), "grdFundList");
    grid->setFocus();
    grid->setCurrentIndex(grid->model()->index(2, 0));
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != grid);
    QCOMPARE(grid->currentIndex().row(), 2);
    QCOMPARE(grid->currentIndex().column(), 0);
    // Enter on a row shows its recent NAVs.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Return);
    QVERIFY(!Find<QWidget>(w.get(), "grdFundDetail")->isHidden());
    QCOMPARE(Find<QLabel>(w.get(), "lblFundName")->text(), grid->model()->index(2, 2).data().toString());
}

void TestFundViews::runAfterOneThatDidNotClose()
{
    FundFixture fx;
    QString my;
    {
        auto w = fx.loggedIn();
        my = w->User.MyIni;
        openFunds(w.get());
        QVERIFY(ReadCsv2Array(my));
        // Gone without its window being closed (a crash, a power cut): csv2array stays 1.
    }
    QVERIFY(ReadCsv2Array(my));
    fx.web.clearRequests();
    auto w = fx.loggedIn();
    QVERIFY(!ReadCsv2Array(my));
    openFunds(w.get());
    // The list of all funds is loaded in this run, so the entry dialog finds names.
    QCOMPARE(fx.web.requestCount(FundFixture::kDate), 1);
    QCOMPARE(w->Main.FundListCount, 40);
    QCOMPARE(FundNameOf(w->Main.FundList, "990005"), QStringLiteral("示例云帆科技创新股票"));
    QVERIFY(ReadCsv2Array(my));
}

QTEST_MAIN(TestFundViews)
#include "tst_fundviews.moc"
