#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "app/rSZKind.h"
#include "chart/TfrmChart.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "store/SqliteDb.h"
#include "store/StoreGrid.h"
#include "views/MakView.h"
#include "views/SZKindView.h"
#include "views/ShouZhiView.h"
#include "widgets/FrozenColumnsGridView.h"
#include "widgets/StoreGridView.h"
#include "widgets/ToolbarLayout.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTimer>
#include <QValueAxis>

#include <set>

// The category analysis with its chart window, and the annual analysis, as a
// family uses them: opened from the group bar over the ledger they keep.
class TestAnalysisViews : public QObject {
    Q_OBJECT
private slots:
    void init() { Clock::set(QDateTime(QDate(2011, 9, 15), QTime(9, 0))); }
    void cleanup() { Clock::reset(); }
    void szkToolbarAndMenus();
    void openingRunsDailyExpense();
    void everyCommand_data();
    void everyCommand();
    void rangeAndSearchOfTheLedger();
    void averagesAndEmptyResult();
    void rowColours();
    void largeExpenseColour_data();
    void largeExpenseColour();
    void wideAmountsOfManyDays();
    void assigneeSubmenus();
    void chartSeries_data();
    void chartSeries();
    void chartDefaultsAndAssigneeTitle();
    void chartLabels_data();
    void chartLabels();
    void pieRuns_data();
    void pieRuns();
    void pieOfManyDays();
    void barMarksFitAboveTheBars();
    void chartTools();
    void everyNameUnderTheBars_data();
    void everyNameUnderTheBars();
    void figuresInAmountFormat();
    void namesAreText_data();
    void namesAreText();
    void datesInTimeOrder();
    void pieSharesAndSmallSlices();
    void pieOfManyNamesKeepsEveryName();
    void chartWindowSizeRemembered();
    void shareOfTheSelectedRow();
    void annualSubtotalRowApart();
    void szkToolbarLayoutSavedAndRestored();
    void annualToolbarAndOpening();
    void annualEdgeCases();
    void annualOtherYearAndKind();
    void annualFixedColumns();
    void keyboardOnly();
    void toolbarFocusShownAndEnterPresses_data();
    void toolbarFocusShownAndEnterPresses();
    void screens();

private:
    static QString pane(TfrmMain *w, const char *name) { return Find<QLabel>(w, name)->text(); }
    static SZKindView *szk(TfrmMain *w) { return static_cast<SZKindView *>(w->ViewFor(ViewSZKind)); }
    static MakView *mak(TfrmMain *w) { return static_cast<MakView *>(w->ViewFor(ViewMak)); }
    static ShouZhiView *ledger(TfrmMain *w) { return static_cast<ShouZhiView *>(w->ViewFor(ViewShouZhi)); }
    static StoreGrid *szkGrid(TfrmMain *w) { return szk(w)->gridView()->grid(); }
    static void add(TfrmMain *w, const QString &date, const QString &kind, const QString &subkind, const QString &money,
                    const QString &paymode = QStringLiteral("现金"), const QString &applyto = QStringLiteral("全家"),
                    const QString &currency = {}, const QString &note = {})
    {
        w->ShouZhiStore.InsertValues({date, kind, subkind, money, paymode, QString(), note, QString(), currency,
                                      QStringLiteral("0"), QStringLiteral("0"), applyto, QString(), {}, {}, {}, {}});
    }
    /// A September with a little of everything, and one record in October and in 2010.
    static void september(TfrmMain *w)
    {
        add(w, "2011-09-01", "支出", "餐饮", "10.1");
        add(w, "2011-09-01", "支出", "餐饮", "20.2", "信用卡", "孩子", "美元", "生日蛋糕");
        add(w, "2011-09-02", "支出", "交通", "5");
        add(w, "2011-09-03", "收入", "工资", "8000", "借记卡");
        add(w, "2011-09-05", "收入", "奖金", "12.34", "现金", "爸爸");
        add(w, "2011-09-05", "收入", "奖金", "12.35", "现金", "爸爸");
        add(w, "2011-09-06", "支出", "通讯", "12.35");
        add(w, "2011-09-30", "支出", "通讯", "12.36");
        add(w, "2011-10-01", "支出", "餐饮", "1500", "现金", "孩子", "美元");
        add(w, "2010-12-31", "支出", "餐饮", "7");
    }
    /// Column texts of the grid as shown, one line per row, cells joined by "|".
    static QStringList shown(StoreGrid *g)
    {
        QStringList out;
        for (int r = 0; r < g->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g->columnCount(); ++c) cells << g->cellText(r, c);
            out << cells.join(u'|');
        }
        return out;
    }
    static QStringList controlNames(QToolBar *bar)
    {
        QStringList out;
        for (QAction *a : bar->actions()) out << bar->widgetForAction(a)->objectName();
        return out;
    }
    /// The texts the chart shows now, as a reader sees them (plain text of
    /// every visible text item of the chart's scene), once it is laid out.
    static QStringList chartTexts(TfrmChart *d)
    {
        QTest::qWait(50);
        QApplication::processEvents();
        QStringList out;
        for (QGraphicsItem *item : d->chart()->scene()->items()) {
            auto *t = qgraphicsitem_cast<QGraphicsTextItem *>(item);
            if (t && t->isVisible() && !t->toPlainText().isEmpty()) out << t->toPlainText();
        }
        return out;
    }
    /// Visible text items whose parent is of the chart's class `owner` (PieSliceItem …).
    static QList<QGraphicsTextItem *> textItemsOf(TfrmChart *d, const char *owner)
    {
        QList<QGraphicsTextItem *> out;
        for (QGraphicsItem *item : d->chart()->scene()->items()) {
            auto *t = qgraphicsitem_cast<QGraphicsTextItem *>(item);
            if (!t || !t->isVisible()) continue;
            // The nearest object among its parents is the chart's item that owns it.
            for (QGraphicsItem *p = t->parentItem(); p; p = p->parentItem()) {
                if (const QGraphicsObject *o = p->toGraphicsObject()) {
                    if (QByteArray(o->metaObject()->className()).endsWith(owner)) out << t;
                    break;
                }
            }
        }
        return out;
    }
    static void save(QWidget *w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("VELORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        QTest::qWait(100);
        QVERIFY(w->grab().save(dir + "/" + name + ".png"));
    }
};

void TestAnalysisViews::szkToolbarAndMenus()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(w->Action("actFuncSZKind")->isEnabled());
    QVERIFY(w->Action("actFuncMAK")->isEnabled());
    auto *bar = Find<QToolBar>(w.get(), "toolbarSZK");
    QCOMPARE(controlNames(bar), (QStringList{"btnSZKDay", "btnSZKSubKind", "btnSZKPaymode", "btnSZKApplyto", "btnSZKCurrency",
                                             "btnSZKChart", "RzToolButton1", "RzToolButton2", "spacerSZK", "RzToolButton17"}));
    const QStringList captions{"按照日期", "按照收支类别", "按照支付方式", "按照分配到", "按照外币", "图表"};
    const QStringList hints{"按照日期对支出或收入归类分析", "按照支出和收入的子类进行归类分析", "按照支付方式进行归类分析",
                            "按照分配到进行收支的归类分析", "按照收入和支出时的币种进行归类分析", "显示当前收支归类分析数据的图表"};
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = qobject_cast<QToolButton *>(bar->widgetForAction(bar->actions()[i]));
        QCOMPARE(b->text(), captions[i]);
        QCOMPARE(b->toolTip(), hints[i]);
        QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    }
    QCOMPARE(Find<QToolButton>(w.get(), "btnSZKCurrency")->defaultAction()->objectName(), QStringLiteral("actSZKCurrency"));
    QCOMPARE(Find<QToolButton>(w.get(), "btnSZKChart")->defaultAction()->objectName(), QStringLiteral("actSZKChart"));
    QCOMPARE(Find<QToolButton>(w.get(), "RzToolButton1")->defaultAction(), w->Action("actFuncPrintPreview"));
    QCOMPARE(Find<QToolButton>(w.get(), "RzToolButton2")->defaultAction(), w->Action("actFuncPrint"));
    QCOMPARE(Find<QToolButton>(w.get(), "RzToolButton17")->defaultAction(), w->Action("actFuncCustomToolbar"));

    // The menus in order; each command carries the number of its row of the analysis kinds.
    auto items = [&](const char *menu) {
        QStringList out;
        for (QAction *a : Find<QMenu>(w.get(), menu)->actions()) {
            if (a->isSeparator()) out << "-";
            else if (a->menu()) out << a->menu()->objectName() + ":" + a->text();
            else out << a->objectName() + ":" + a->text() + ":" + QString::number(a->property("tag").toInt());
        }
        return out;
    };
    QCOMPARE(items("mnuSZKDay"), (QStringList{"actSZKDayZhichu:按照日期-支出归类:1", "actSZKDayShouru:按照日期-收入归类:8"}));
    QCOMPARE(items("mnuSZKKind"), (QStringList{"actSZKZhiChu:按照收支类别-支出归类:3", "actSZKShouRu:按照收支类别-收入归类:2"}));
    QCOMPARE(items("mnuSZKPaymode"), (QStringList{"actSZKPaymodeZhichu:按照支付方式-支出归类:4", "actSZKPaymodeShouru:按照支付方式-收入归类:5"}));
    QCOMPARE(items("mnuSZKApplyto"),
             (QStringList{"actSZKApplytoZhihu0:按照分配到-支出归类:11", "actSZKApplytoShouru0:按照分配到-收入归类:12",
                          "actSZKApplytoZhichu:按照分配到-支出的子类归类:6", "actSZKApplytoShouru:按照分配到-收入的子类归类:7", "-",
                          "mnuApplytoZhichuSubkind:按照分配到-支出的子类到", "mnuApplytoShouruSubkind:按照分配到-收入的子类到"}));
    QCOMPARE(Find<QAction>(w.get(), "actSZKCurrency")->property("tag").toInt(), 9);
    for (const char *name : {"btnSZKDay", "btnSZKSubKind", "btnSZKPaymode", "btnSZKApplyto"})
        QVERIFY(Find<QToolButton>(w.get(), name)->menu());
    // Every control can be named by a screen reader.
    w->Action("actFuncSZKind")->trigger();
    const QStringList unnamed = UnnamedInputs(szk(w.get()));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
    // Ctrl+A, change and delete do nothing here.
    QVERIFY(!w->actInsertRecord->isEnabled());
    QVERIFY(!w->actEditRecord->isEnabled());
}

void TestAnalysisViews::openingRunsDailyExpense()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    w->Action("actFuncSZKind")->trigger();
    QCOMPARE(w->Main.CurrentView, 2);
    QCOMPARE(w->pageMain->currentWidget()->objectName(), QStringLiteral("tabSZKind"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-按照日期-支出归类"));
    QCOMPARE(w->AnalysisStore.TableName, QStringLiteral("szkday"));
    // The ledger shows all records: so does the analysis, ordered by amount.
    QCOMPARE(shown(szkGrid(w.get())), (QStringList{"2011-09-02|支出|5.00", "2010-12-31|支出|7.00", "2011-09-06|支出|12.35",
                                                   "2011-09-30|支出|12.36", "2011-09-01|支出|30.30", "2011-10-01|支出|1,500.00"}));
    QCOMPARE(szkGrid(w.get())->column(0).heading, QStringLiteral("日期"));
    QCOMPARE(szkGrid(w.get())->column(2).heading, QStringLiteral("金额"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1,567.01"));
    QCOMPARE(pane(w.get(), "panShouru"), QString());
    QCOMPARE(pane(w.get(), "panYuE"), QString());
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    QCOMPARE(w->findChild<QToolButton *>("btnSZKDay")->isVisible(), true);
}

void TestAnalysisViews::everyCommand_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("table");
    QTest::addColumn<bool>("income");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("rows");
    QTest::newRow("1") << "actSZKDayZhichu" << "按照日期-支出归类" << "szkday" << false << "1,567.01" << 6;
    QTest::newRow("8") << "actSZKDayShouru" << "按照日期-收入归类" << "szkday" << true << "8,024.69" << 2;
    QTest::newRow("2") << "actSZKShouRu" << "按照收支类别-收入归类" << "szkshouru" << true << "8,024.69" << 2;
    QTest::newRow("3") << "actSZKZhiChu" << "按照收支类别-支出归类" << "szkzhichu" << false << "1,567.01" << 3;
    QTest::newRow("4") << "actSZKPaymodeZhichu" << "按照支付方式-支出归类" << "szkpaymode" << false << "1,567.01" << 2;
    QTest::newRow("5") << "actSZKPaymodeShouru" << "按照支付方式-收入归类" << "szkpaymode" << true << "8,024.69" << 2;
    QTest::newRow("6") << "actSZKApplytoZhichu" << "按照分配到-支出的子类归类" << "szkapplyto" << false << "1,567.01" << 4;
    QTest::newRow("7") << "actSZKApplytoShouru" << "按照分配到-收入的子类归类" << "szkapplyto" << true << "8,024.69" << 2;
    QTest::newRow("9") << "actSZKCurrency" << "按照外币-支出归类" << "szkcurrency" << false << "1,520.20" << 1;
    QTest::newRow("11") << "actSZKApplytoZhihu0" << "按照分配到-支出归类" << "szkapplyto0" << false << "1,567.01" << 2;
    QTest::newRow("12") << "actSZKApplytoShouru0" << "按照分配到-收入归类" << "szkapplyto0" << true << "8,024.69" << 2;
}

void TestAnalysisViews::everyCommand()
{
    QFETCH(QString, command);
    QFETCH(QString, caption);
    QFETCH(QString, table);
    QFETCH(bool, income);
    QFETCH(QString, total);
    QFETCH(int, rows);
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), command)->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-") + caption);
    QCOMPARE(w->AnalysisStore.TableName, table);
    QCOMPARE(szkGrid(w.get())->rowCount(), rows);
    // The analysis's total in its pane; the other pane and the balance cleared.
    QCOMPARE(pane(w.get(), income ? "panShouru" : "panZhichu"), QString(income ? "收入: " : "支出: ") + total);
    QCOMPARE(pane(w.get(), income ? "panZhichu" : "panShouru"), QString());
    QCOMPARE(pane(w.get(), "panYuE"), QString());
    // Ordered by amount, smallest first.
    const int money = szkGrid(w.get())->columnIndex("money");
    for (int r = 1; r < rows; ++r)
        QVERIFY(szkGrid(w.get())->cellValue(r - 1, money).toDouble() <= szkGrid(w.get())->cellValue(r, money).toDouble());
    QCOMPARE(szkGrid(w.get())->column(money).heading, QStringLiteral("金额"));
}

void TestAnalysisViews::rangeAndSearchOfTheLedger()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    // The ledger shows this month (September): the analysis covers it alone.
    w->Action("actShouZhiQueryThisMonth")->trigger();
    w->Action("actFuncSZKind")->trigger();
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 60.01"));
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2011-09-01到2011-09-30"));
    QCOMPARE(w->AnalysisStore.AnalysisBegin, QStringLiteral("2011-09-01"));
    Find<QAction>(w.get(), "actSZKCurrency")->trigger();
    QCOMPARE(shown(szkGrid(w.get())), (QStringList{"美元|支出|餐饮|20.20"}));
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("从2011-09-01到2011-09-30"));

    // A note search in the ledger finds one record; the analyses still count the whole range.
    w->Action("actFuncShouZhi")->trigger();
    w->Action("actSearch")->trigger();
    Find<QLineEdit>(w.get(), "txtSZSearchNoteKeyword")->setText("生日");
    Find<QPushButton>(w.get(), "btnSZSearchNote")->click();
    QCOMPARE(ledger(w.get())->grid()->grid()->rowCount(), 1);
    w->Action("actFuncSZKind")->trigger();
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 60.01"));
    Find<QAction>(w.get(), "actSZKApplytoShouru0")->trigger();
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 8,024.69"));

    // The ledger back to all records (the search still on): every record counts.
    w->Action("actFuncShouZhi")->trigger();
    w->Action("actShouZhiQueryAll")->trigger();
    QCOMPARE(ledger(w.get())->grid()->grid()->rowCount(), 1);
    w->Action("actFuncSZKind")->trigger();
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1,567.01"));
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("日期：全部"));
    QVERIFY(!w->AnalysisStore.AnalysisRangeOn);

    // A single day of the daily strip: the analysis of that day.
    w->Action("actFuncShouZhi")->trigger();
    w->Action("actSearch")->trigger(); // closes the search
    w->Action("actShouZhiDay")->trigger();
    w->Action("actFuncSZKind")->trigger();
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2011-09-15"));
    QCOMPARE(szkGrid(w.get())->rowCount(), 0);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 0.00"));
}

void TestAnalysisViews::averagesAndEmptyResult()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Nothing recorded yet: an empty grid and 0.00.
    w->Action("actFuncSZKind")->trigger();
    QCOMPARE(szkGrid(w.get())->rowCount(), 0);
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 0.00"));
    Find<QAction>(w.get(), "actSZKShouRu")->trigger();
    QCOMPARE(szkGrid(w.get())->rowCount(), 0);
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 0.00"));
    QCOMPARE(pane(w.get(), "panZhichu"), QString());

    september(w.get());
    Find<QAction>(w.get(), "actSZKShouRu")->trigger();
    // 12.345 shows 12.34: halves go to the even neighbour.
    QCOMPARE(shown(szkGrid(w.get())), (QStringList{"收入|奖金|24.69|2|12.34", "收入|工资|8,000.00|1|8,000.00"}));
    QCOMPARE(szkGrid(w.get())->column(3).heading, QStringLiteral("笔数"));
    QCOMPARE(szkGrid(w.get())->column(4).heading, QStringLiteral("平均金额"));
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    // 12.355 shows 12.36.
    QCOMPARE(shown(szkGrid(w.get())),
             (QStringList{"支出|交通|5.00|1|5.00", "支出|通讯|24.71|2|12.36", "支出|餐饮|1,537.30|4|384.32"})); // 384.325: a half, to the even 2
}

void TestAnalysisViews::rowColours()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKApplytoZhihu0")->trigger();
    auto *view = szk(w.get());
    view->gridView()->repaint(); // reads the large-expense settings
    // 全家 39.81 peach; 孩子 1520.20 at or above 1000: pink.
    QCOMPARE(view->RowColour(0), QColor(0xFF, 0xE4, 0xD0));
    QCOMPARE(view->RowColour(1), QColor(0xFF, 0x98, 0xD0));
    WriteIniString(w->User.MyIni, "shouzhi", "showbigcolor", "0");
    view->gridView()->repaint();
    QCOMPARE(view->RowColour(1), QColor(0xFF, 0xE4, 0xD0));
    Find<QAction>(w.get(), "actSZKApplytoShouru0")->trigger();
    QCOMPARE(view->RowColour(0), QColor(0xC0, 0xDC, 0xC0));
    const QModelIndex i = view->gridView()->model()->index(0, 1);
    QCOMPARE(view->gridView()->model()->data(i, Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xDC, 0xC0));
}

void TestAnalysisViews::largeExpenseColour_data()
{
    // One assignee's expense against the large-expense amount: pink from the
    // amount on, the amount itself included, exact to the fen whatever the
    // binary sum of the records.
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("showbig");
    QTest::addColumn<bool>("pink");
    QTest::newRow("a fen below") << QStringList{"999.99"} << "1000" << false;
    QTest::newRow("exactly the amount") << QStringList{"1000"} << "1000" << true;
    QTest::newRow("a fen above") << QStringList{"1000.01"} << "1000" << true;
    // 835.77 + 71.07 + 93.16 is 999.9999999999999 in binary: shown 1,000.00, pink.
    QTest::newRow("three records summing to the amount") << QStringList{"835.77", "71.07", "93.16"} << "1000" << true;
    QTest::newRow("three records a fen below") << QStringList{"835.77", "71.07", "93.15"} << "1000" << false;
    QTest::newRow("another amount, exactly") << QStringList{"200.3", "50.2"} << "250.5" << true;
    QTest::newRow("another amount, a fen below") << QStringList{"250.49"} << "250.5" << false;
}

void TestAnalysisViews::largeExpenseColour()
{
    QFETCH(QStringList, amounts);
    QFETCH(QString, showbig);
    QFETCH(bool, pink);
    GuiFixture fx;
    auto w = fx.loggedIn();
    for (const QString &a : amounts) add(w.get(), "2011-09-01", "支出", "餐饮", a);
    WriteIniString(w->User.MyIni, "shouzhi", "showbig", showbig);
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKApplytoZhihu0")->trigger();
    auto *view = szk(w.get());
    QCOMPARE(szkGrid(w.get())->rowCount(), 1);
    view->gridView()->repaint(); // reads the large-expense settings
    QCOMPARE(view->RowColour(0), pink ? QColor(0xFF, 0x98, 0xD0) : QColor(0xFF, 0xE4, 0xD0));
    // The daily analysis of the same day colours it the same way.
    Find<QAction>(w.get(), "actSZKDayZhichu")->trigger();
    view->gridView()->repaint();
    QCOMPARE(view->RowColour(0), pink ? QColor(0xFF, 0x98, 0xD0) : QColor(0xFF, 0xE4, 0xD0));
}

void TestAnalysisViews::wideAmountsOfManyDays()
{
    // A daily analysis of thousands of days: the largest amount, last in the
    // amount order and a negative one first, show whole.
    GuiFixture fx;
    auto w = fx.loggedIn();
    {
        SqliteTransaction tx(w->ShouZhiStore.Connection());
        for (int d = 0; d < 1500; ++d)
            add(w.get(), QDate(2005, 1, 1).addDays(d).toString("yyyy-MM-dd"), "支出", "餐饮", QString::number(1 + d % 50));
        add(w.get(), "2011-09-01", "支出", "旅游", "9999999.99");
        add(w.get(), "2011-09-02", "支出", "退款", "-8888888.88");
        tx.commit();
    }
    w->Action("actFuncSZKind")->trigger();
    StoreGridView *grid = szk(w.get())->gridView();
    StoreGrid *g = grid->grid();
    QCOMPARE(g->rowCount(), 1502);
    const int money = g->columnIndex("money");
    QCOMPARE(g->cellText(1501, money), QStringLiteral("9,999,999.99"));
    QCOMPARE(g->cellText(0, money), QStringLiteral("-8,888,888.88"));
    for (int r : {0, 1501})
        QVERIFY(grid->columnWidth(money) >= grid->fontMetrics().horizontalAdvance(g->cellText(r, money)) + 4);
}

void TestAnalysisViews::assigneeSubmenus()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    SaveList(w->User.ListIni, "shouzhi", "applyto", {"全家", "爸爸", "孩子", "R&D"});
    w->Action("actFuncSZKind")->trigger();
    auto *zhichu = Find<QMenu>(w.get(), "mnuApplytoZhichuSubkind");
    auto *shouru = Find<QMenu>(w.get(), "mnuApplytoShouruSubkind");
    auto entries = [](QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions()) out << a->data().toString() + ":" + QString::number(a->property("tag").toInt());
        return out;
    };
    QCOMPARE(entries(zhichu), (QStringList{"全家:301", "爸爸:302", "孩子:303", "R&D:304"}));
    QCOMPARE(entries(shouru), (QStringList{"全家:401", "爸爸:402", "孩子:403", "R&D:404"}));
    // Captions as they are: no accelerator letter; "&" shows as itself.
    QCOMPARE(zhichu->actions()[1]->text(), QStringLiteral("爸爸"));
    QCOMPARE(zhichu->actions()[3]->text(), QStringLiteral("R&&D"));
    QCOMPARE(zhichu->actions()[3]->iconText(), QStringLiteral("R&D"));

    zhichu->actions()[2]->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-按照分配到-支出归类1"));
    QCOMPARE(w->AnalysisStore.QueryKind, 2112);
    QCOMPARE(w->AnalysisStore.ApplyToFilter, QStringLiteral("孩子"));
    QCOMPARE(shown(szkGrid(w.get())), (QStringList{"孩子|支出|餐饮|1,520.20"}));
    // The four columns of szkapplyto keep applyto first: position 9 is past them.
    QCOMPARE(szkGrid(w.get())->displayOrder(), (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1,520.20"));
    shouru->actions()[1]->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-按照分配到-收入归类1"));
    QCOMPARE(shown(szkGrid(w.get())), (QStringList{"爸爸|收入|奖金|24.69"}));
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 24.69"));
    QCOMPARE(pane(w.get(), "panZhichu"), QString());
    // An assignee without records: an empty grid and 0.00.
    shouru->actions()[2]->trigger();
    QCOMPARE(szkGrid(w.get())->rowCount(), 0);
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 0.00"));

    // 爸爸 taken off the list: gone from both menus at the next opening.
    SaveList(w->User.ListIni, "shouzhi", "applyto", {"全家", "孩子"});
    QCOMPARE(zhichu->actions().size(), 4);
    w->Action("actFuncShouZhi")->trigger();
    w->Action("actFuncSZKind")->trigger();
    QCOMPARE(entries(zhichu), (QStringList{"全家:301", "孩子:302"}));
    QCOMPARE(entries(shouru), (QStringList{"全家:401", "孩子:402"}));
    // The items go when the main window closes.
    QPointer<QAction> item = zhichu->actions()[0];
    w->close();
    QVERIFY(zhichu->actions().isEmpty() && shouru->actions().isEmpty());
    QVERIFY(!item);
}

void TestAnalysisViews::chartSeries_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("bar") << 4000;
    QTest::newRow("pie") << 4001;
    QTest::newRow("line") << 4002;
}

void TestAnalysisViews::chartSeries()
{
    QFETCH(int, type);
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    WriteIniInteger(w->User.ChartIni, "chart_3502", "SeriesType", type);
    const QByteArray before = [&] { QFile f(w->User.ChartIni); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    // The grid sorted by its sub-category heading, descending: the chart follows the grid.
    szkGrid(w.get())->sortBy({{1, false}});
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        QCOMPARE(d->windowTitle(), QStringLiteral("Lumbrook-图表"));
        QCOMPARE(d->size(), QSize(734, 481));
        QCOMPARE(w->Chart.ChartId, 3502);
        QCOMPARE(d->chart()->title(), QStringLiteral("支出子类"));
        QCOMPARE(d->PointLabels(), (QStringList{"餐饮", "通讯", "交通"}));
        QCOMPARE(d->PointValues(), (QList<double>{1537.3, 24.71, 5}));
        auto check = [&](int t) {
            QCOMPARE(w->Chart.SeriesType, t);
            QCOMPARE(d->barseries1->isVisible(), t == 4000);
            QCOMPARE(d->pieSeries1->isVisible(), t == 4001);
            QCOMPARE(d->lineSeries1->isVisible(), t == 4002);
            QCOMPARE(d->axisX->isVisible(), t != 4001);
            if (t == 4000) {
                QCOMPARE(d->barseries1->count(), 1);
                const QBarSet *set = d->barseries1->barSets()[0];
                QCOMPARE(set->count(), 3);
                QCOMPARE(set->at(0), 1537.3);
                QCOMPARE(set->at(1), 24.71);
                // Value marks above the bars, as amounts.
                QTRY_COMPARE(d->ValueMarks().size(), 3);
                QCOMPARE(d->ValueMarks()[0]->toPlainText(), QStringLiteral("1,537.30"));
                QCOMPARE(d->barseries1->barSets()[0]->pen().style(), Qt::SolidLine);
                QCOMPARE(d->axisX->categoriesLabels(), (QStringList{"餐饮", "通讯", "交通"}));
                // Each bar its own colour, once the chart is laid out and drawn.
                auto distinct = [&] {
                    const QList<QColor> c = d->BarFillColours();
                    return c.size() == 3 && c[0] != c[1] && c[1] != c[2] && c[0] != c[2];
                };
                QTRY_VERIFY(distinct());
                QCOMPARE(d->focusWidget(), d->btnBar);
            } else if (t == 4001) {
                QCOMPARE(d->pieSeries1->count(), 3);
                QCOMPARE(d->pieSeries1->slices()[0]->value(), 1537.3);
                QCOMPARE(d->pieSeries1->slices()[0]->label(), QStringLiteral("餐饮 1,537.30 (98.1%)"));
                QVERIFY(d->pieSeries1->slices()[0]->isLabelVisible());
                // 1.6 per cent: named in the legend alone.
                QVERIFY(!d->pieSeries1->slices()[1]->isLabelVisible());
                QVERIFY(d->pieSeries1->slices()[0]->brush().gradient()->type() == QGradient::RadialGradient);
                QVERIFY(d->pieSeries1->slices()[0]->brush() != d->pieSeries1->slices()[1]->brush());
                QVERIFY(d->chart()->legend()->isVisible());
                QCOMPARE(d->chart()->legend()->markers(d->pieSeries1)[2]->label(), QStringLiteral("交通 5.00 (0.3%)"));
                QCOMPARE(d->focusWidget(), d->btnPie);
            } else {
                QCOMPARE(d->lineSeries1->points(), (QList<QPointF>{{0, 1537.3}, {1, 24.71}, {2, 5}}));
                QVERIFY(!d->lineSeries1->pointsVisible());
                QVERIFY(!d->lineSeries1->pointLabelsVisible());
                const QGradient *g = d->lineSeries1->pen().brush().gradient();
                QVERIFY(g);
                std::set<QRgb> colours;
                for (const QGradientStop &s : g->stops()) colours.insert(s.second.rgb());
                QCOMPARE(int(colours.size()), 2); // the stretches to points 2 and 3
                QCOMPARE(d->focusWidget(), d->btnLine);
            }
            // Hidden series hold nothing.
            if (t != 4000) QCOMPARE(d->barseries1->count(), 0);
            if (t != 4001) QCOMPARE(d->pieSeries1->count(), 0);
            if (t != 4002) QCOMPARE(d->lineSeries1->count(), 0);
        };
        check(type);
        QTest::keyClick(d->btnPie, Qt::Key_Space);
        check(4001);
        d->btnLine->click();
        check(4002);
        d->btnBar->click();
        check(4000);
        d->btnClose->click();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
    // The choice stays with that showing: chart.ini is as it was.
    QFile f(w->User.ChartIni);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestAnalysisViews::chartDefaultsAndAssigneeTitle()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    w->Action("actFuncSZKind")->trigger();
    // A section with no keys: no title, the bar chart, no column to plot.
    EraseIniSection(w->User.ChartIni, "chart_3500");
    WriteIniString(w->User.ChartIni, "chart_3500", "other", "1");
    OnModal<TfrmChart>([&](TfrmChart *d) {
        QCOMPARE(w->Chart.Title, QString());
        QCOMPARE(w->Chart.SeriesType, 4000);
        QCOMPARE(w->Chart.XLabel, QString());
        QCOMPARE(w->Chart.YValues, QString());
        QVERIFY(d->barseries1->isVisible());
        QCOMPARE(d->PointValues().size(), 0);
        d->close();
    });
    szk(w.get())->ShowChart();
    // Values named but no label column: the points are numbered.
    WriteIniString(w->User.ChartIni, "chart_3500", "YValues", "money");
    OnModal<TfrmChart>([&](TfrmChart *d) {
        QCOMPARE(d->PointLabels(), (QStringList{"1", "2", "3", "4", "5", "6"}));
        // The days in time order: 2010-12-31 first.
        QCOMPARE(d->PointValues().front(), 7.0);
        d->close();
    });
    szk(w.get())->ShowChart();

    // An assignee's analysis: the assignee behind the title.
    Find<QMenu>(w.get(), "mnuApplytoZhichuSubkind")->actions()[3]->trigger(); // 孩子
    OnModal<TfrmChart>([&](TfrmChart *d) {
        QCOMPARE(w->Chart.ChartId, 3505);
        QCOMPARE(d->chart()->title(), QStringLiteral("按分配到的支出子类-孩子"));
        QCOMPARE(d->PointLabels(), (QStringList{"餐饮"}));
        d->close();
    });
    szk(w.get())->ShowChart();
    Find<QMenu>(w.get(), "mnuApplytoShouruSubkind")->actions()[1]->trigger(); // 爸爸
    OnModal<TfrmChart>([&](TfrmChart *d) {
        QCOMPARE(w->Chart.ChartId, 3506);
        QCOMPARE(d->chart()->title(), QStringLiteral("按分配到的收入子类-爸爸"));
        d->close();
    });
    w->findChild<QAction *>("actSZKChart")->trigger();
}

void TestAnalysisViews::pieRuns_data()
{
    // The slices of a pie: a point each while there are few, neighbours
    // joined into slices of at least half a degree when there are thousands.
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<int>("slices");
    QTest::addColumn<int>("firstCount"); // points in the first slice
    auto same = [](int n, double v) { return QList<double>(n, v); };
    QTest::newRow("few") << QList<double>{5, -3, 0, 7} << 4 << 1;
    QTest::newRow("500 points, one each") << same(500, 0.01) << 500 << 1;
    QTest::newRow("720 equal points, one each") << same(720, 2) << 720 << 1;
    QTest::newRow("1440 equal points, pairs") << same(1440, 2) << 720 << 2;
    QTest::newRow("7305 equal days") << same(7305, 1.5) << 665 << 11;
    QList<double> rising;
    for (int i = 0; i < 7305; ++i) rising << 1 + i % 50;
    std::sort(rising.begin(), rising.end()); // the amount order of the grid
    QTest::newRow("7305 days in amount order") << rising << 676 << 203; // the 147 days of 1 and 56 of 2
    QList<double> refunds = same(3000, 1);
    refunds.front() = -3000; // a refund as large as all the rest: half the pie, one slice
    QTest::newRow("a large refund first") << refunds << 335 << 1;
    QTest::newRow("all zero") << same(600, 0) << 1 << 600;
}

void TestAnalysisViews::pieRuns()
{
    QFETCH(QList<double>, values);
    QFETCH(int, slices);
    QFETCH(int, firstCount);
    const QList<TfrmChart::PieRun> runs = TfrmChart::PieRuns(values);
    QCOMPARE(int(runs.size()), slices);
    QVERIFY(runs.size() <= TfrmChart::kMaxPieSlices + 1);
    QCOMPARE(runs.front().count, firstCount);
    // Every point in exactly one slice, in order; sums and sizes kept, so
    // the angles of the pie are those of the points.
    int next = 0;
    double whole = 0, size = 0, sum = 0, value = 0;
    for (double v : values) {
        whole += std::fabs(v);
        sum += v;
    }
    for (const TfrmChart::PieRun &r : runs) {
        QCOMPARE(r.first, next);
        QVERIFY(r.count >= 1);
        double s = 0, a = 0;
        for (int i = r.first; i < r.first + r.count; ++i) {
            s += values[i];
            a += std::fabs(values[i]);
        }
        QCOMPARE(r.value, s);
        QCOMPARE(r.size, a);
        next += r.count;
        size += r.size;
        value += r.value;
    }
    QCOMPARE(next, int(values.size()));
    QVERIFY(std::fabs(size - whole) < 1e-6 && std::fabs(value - sum) < 1e-6);
}

void TestAnalysisViews::pieOfManyDays()
{
    // Years of days as a pie: the slices come as joined runs of days, the
    // points stay every day of the grid.
    GuiFixture fx;
    auto w = fx.loggedIn();
    {
        SqliteTransaction tx(w->ShouZhiStore.Connection());
        for (int d = 0; d < 2000; ++d)
            add(w.get(), QDate(2005, 1, 1).addDays(d).toString("yyyy-MM-dd"), "支出", "餐饮", QString::number(1 + d % 50));
        tx.commit();
    }
    WriteIniInteger(w->User.ChartIni, "chart_3500", "SeriesType", 4001);
    w->Action("actFuncSZKind")->trigger();
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        QCOMPARE(int(d->PointValues().size()), 2000);
        QVERIFY(d->pieSeries1->isVisible());
        const QList<TfrmChart::PieRun> runs = TfrmChart::PieRuns(d->PointValues());
        QCOMPARE(d->pieSeries1->count(), int(runs.size()));
        QVERIFY(d->pieSeries1->count() > 300 && d->pieSeries1->count() <= TfrmChart::kMaxPieSlices + 1);
        // 40 days of each amount from 1 to 50: the whole is 51,000.
        QCOMPARE(d->pieSeries1->sum(), 51000.0);
        QCOMPARE(d->pieSeries1->slices().front()->color(), TfrmChart::PointColour(0));
        QCOMPARE(d->pieSeries1->slices()[1]->color(), TfrmChart::PointColour(runs[1].first));
        QVERIFY(!d->pieSeries1->slices().back()->isLabelVisible());
        QVERIFY(!d->chart()->legend()->isVisible());
        // The picture is drawn.
        const QImage img = d->ChartImage();
        std::set<QRgb> colours;
        for (int x = img.width() / 4; x < img.width() * 3 / 4; x += 3) colours.insert(img.pixel(x, img.height() / 2));
        QVERIFY(colours.size() > 5);
        // Over to the bars and back: every day a bar, then the pie again.
        d->btnBar->click();
        QCOMPARE(d->barseries1->barSets()[0]->count(), 2000);
        // Bars narrower than a pixel or two show their colour, not an outline.
        QCOMPARE(d->barseries1->barSets()[0]->pen().style(), Qt::NoPen);
        QCOMPARE(d->pieSeries1->count(), 0);
        d->btnPie->click();
        QCOMPARE(d->pieSeries1->count(), int(runs.size()));
        d->close();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
}

void TestAnalysisViews::chartLabels_data()
{
    // The charts of the shipped chart.ini name their points by something that tells them apart.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("payment modes, expense") << "actSZKPaymodeZhichu" << QStringList{"信用卡", "现金"};
    QTest::newRow("payment modes, income") << "actSZKPaymodeShouru" << QStringList{"现金", "借记卡"};
    QTest::newRow("currency") << "actSZKCurrency" << QStringList{"餐饮"};
    QTest::newRow("assignees") << "actSZKApplytoZhihu0" << QStringList{"全家", "孩子"};
    QTest::newRow("income sub-categories") << "actSZKShouRu" << QStringList{"奖金", "工资"};
}

void TestAnalysisViews::chartLabels()
{
    QFETCH(QString, command);
    QFETCH(QStringList, labels);
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), command)->trigger();
    OnModal<TfrmChart>([&](TfrmChart *d) {
        QCOMPARE(d->PointLabels(), labels);
        d->close();
    });
    szk(w.get())->ShowChart();
}

void TestAnalysisViews::barMarksFitAboveTheBars()
{
    // Two dozen sub-categories: the marks stand on their side above the bars,
    // and the highest one still fits below the top of the chart.
    GuiFixture fx;
    auto w = fx.loggedIn();
    for (int i = 0; i < 24; ++i) add(w.get(), "2011-09-01", "支出", QStringLiteral("子类%1").arg(i), QString::number(26.61 + i * 29.7));
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        QVERIFY(d->barseries1->isVisible());
        QTRY_VERIFY(d->chart()->plotArea().height() > 0);
        QTRY_COMPARE(d->barseries1->labelsAngle(), -90.0);
        QTRY_COMPARE(d->MarkAngle(), -90);
        QTRY_COMPARE(d->ValueMarks().size(), 24);
        const QFontMetrics fm(d->barseries1->barSets()[0]->labelFont());
        const double hi = d->PointValues().back();
        const double mark = fm.horizontalAdvance(QString::number(hi, 'g', 15));
        auto room = [&] {
            const double h = d->chart()->plotArea().height();
            return (1 - (hi - d->axisY->min()) / (d->axisY->max() - d->axisY->min())) * h;
        };
        QTRY_VERIFY2(room() >= mark, qPrintable(QStringLiteral("%1 px above the bar, %2 needed").arg(room()).arg(mark)));
        d->close();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
}

void TestAnalysisViews::chartTools()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    add(w.get(), "2011-09-01", "支出", "餐饮", "100");
    add(w.get(), "2011-09-02", "支出", "交通", "80");
    add(w.get(), "2011-09-03", "支出", "通讯", "120");
    add(w.get(), "2011-09-04", "支出", "服装", "90");
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    QTemporaryDir out;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        QVERIFY(UnnamedInputs(d).isEmpty());
        QCOMPARE(controlNames(d->toolbarChart), (QStringList{"btnChartSave", "btnChartPrint", "btnChartCopy"}));
        // Saved as a PNG picture: the name gets its extension.
        FileDialogs::setNextFileName(out.filePath("支出子类"));
        Find<QAction>(d, "actChartSave")->trigger();
        QImage saved(out.filePath("支出子类.png"));
        QVERIFY(!saved.isNull());
        QCOMPARE(Messages::last().text, QStringLiteral("图表已经保存。"));
        // Several bar colours in the picture, each bar its own.
        std::set<QRgb> colours;
        for (QColor c : d->BarFillColours()) colours.insert(c.rgb());
        QCOMPARE(int(colours.size()), 4);
        int found = 0;
        for (QRgb c : colours) {
            bool seen = false;
            for (int y = 0; y < saved.height() && !seen; ++y)
                for (int x = 0; x < saved.width() && !seen; ++x) {
                    const QRgb p = saved.pixel(x, y);
                    seen = std::abs(qRed(p) - qRed(c)) + std::abs(qGreen(p) - qGreen(c)) + std::abs(qBlue(p) - qBlue(c)) < 24;
                }
            found += seen;
        }
        QCOMPARE(found, 4);
        // A folder that cannot be written: a warning, nothing else.
        FileDialogs::setNextFileName(out.filePath("no/such/folder/x.png"));
        Find<QAction>(d, "actChartSave")->trigger();
        QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
        // Cancelled: nothing.
        Messages::clear();
        Find<QAction>(d, "actChartSave")->trigger();
        QVERIFY(Messages::shown().isEmpty());
        // Printed on one page.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.filePath("chart.pdf"));
        d->PrintChart(&printer);
        QVERIFY(QFileInfo(out.filePath("chart.pdf")).size() > 1000);
        // Copied as a picture.
        QApplication::clipboard()->clear();
        QVERIFY(ActivateWindow(d)); // the shortcut belongs to the active window
        QTest::keyClick(d, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->image().size(), d->ChartImage().size());
        QTest::keyClick(d, Qt::Key_Escape);
    });
    szk(w.get())->ShowChart();
    QVERIFY(!QApplication::activeModalWidget());
}

void TestAnalysisViews::everyNameUnderTheBars_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("count");
    QTest::newRow("12 names, bars") << 4000 << 12;
    QTest::newRow("12 names, line") << 4002 << 12;
    QTest::newRow("60 names, bars") << 4000 << 60;
}

void TestAnalysisViews::everyNameUnderTheBars()
{
    // Every sub-category is named under its bar in the window as it opens,
    // the tallest one too: on their side, or the chart widens and scrolls.
    QFETCH(int, type);
    QFETCH(int, count);
    GuiFixture fx;
    auto w = fx.loggedIn();
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names << QStringLiteral("日常开销第%1类").arg(i + 1);
        add(w.get(), "2011-09-01", "支出", names.back(), QString::number(100 + i * 37.5));
    }
    WriteIniInteger(w->User.ChartIni, "chart_3502", "SeriesType", type);
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        QTRY_VERIFY(d->chart()->plotArea().width() > 0);
        QCOMPARE(d->axisX->categoriesLabels().size(), count);
        const QStringList texts = chartTexts(d);
        save(d, QStringLiteral("chart-%1-names-%2").arg(count).arg(type));
        for (const QString &n : names) QVERIFY2(texts.contains(n), qPrintable(n + " is not shown: " + texts.join(" | ")));
        // No two names drawn over each other.
        QList<QRectF> rects;
        for (QGraphicsItem *item : d->chart()->scene()->items()) {
            auto *t = qgraphicsitem_cast<QGraphicsTextItem *>(item);
            if (t && t->isVisible() && names.contains(t->toPlainText())) rects << t->sceneBoundingRect();
        }
        QCOMPARE(rects.size(), count);
        std::sort(rects.begin(), rects.end(), [](const QRectF &a, const QRectF &b) { return a.left() < b.left(); });
        for (int i = 1; i < rects.size(); ++i) QVERIFY(!rects[i].intersects(rects[i - 1]));
        d->close();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
}

void TestAnalysisViews::figuresInAmountFormat()
{
    // The value marks and the axis figures read as amounts: 43,689.81.
    GuiFixture fx;
    auto w = fx.loggedIn();
    add(w.get(), "2011-09-01", "支出", "装修", "43689.81");
    add(w.get(), "2011-09-01", "支出", "餐饮", "113.8488");
    add(w.get(), "2011-09-01", "支出", "交通", "2500");
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        QTRY_VERIFY(d->chart()->plotArea().width() > 0);
        for (int type : {4000, 4002}) {
            d->SetSeriesType(type);
            const QStringList texts = chartTexts(d);
            if (type == 4000) {
                QVERIFY2(texts.contains("43,689.81"), qPrintable(texts.join(" | ")));
                QVERIFY(texts.contains("113.85"));
                QVERIFY(texts.contains("2,500.00"));
            }
            // Every figure drawn, marks and axis alike: amounts with separators, two decimals.
            static const QRegularExpression figure(QStringLiteral("^[-+0-9.,Ee]+$"));
            static const QRegularExpression amount(QStringLiteral("^-?\\d{1,3}(,\\d{3})*\\.\\d\\d$"));
            int figures = 0;
            bool thousands = false;
            for (const QString &t : texts) {
                if (!figure.match(t).hasMatch()) continue;
                ++figures;
                QVERIFY2(amount.match(t).hasMatch(), qPrintable(t));
                thousands |= t.contains(u',');
            }
            QVERIFY(figures >= 3);
            QVERIFY(thousands);
        }
        d->close();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
}

void TestAnalysisViews::namesAreText_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("bar") << 4000;
    QTest::newRow("pie") << 4001;
    QTest::newRow("line") << 4002;
}

void TestAnalysisViews::namesAreText()
{
    // A sub-category 衣服<童装> and an assignee R&D<宝宝> show as typed, in
    // the title, the axis, the marks and the legend.
    QFETCH(int, type);
    GuiFixture fx;
    auto w = fx.loggedIn();
    AppendToList("R&D<宝宝>", "shouzhi", w->User.ListIni, "applyto");
    add(w.get(), "2011-09-01", "支出", "衣服<童装>", "300", "现金", "R&D<宝宝>");
    add(w.get(), "2011-09-02", "支出", "A&B", "200", "现金", "R&D<宝宝>");
    add(w.get(), "2011-09-03", "支出", "<b>粗</b>", "100", "现金", "R&D<宝宝>");
    WriteIniInteger(w->User.ChartIni, "chart_3505", "SeriesType", type);
    w->Action("actFuncSZKind")->trigger();
    QMenu *menu = Find<QMenu>(w.get(), "mnuApplytoZhichuSubkind");
    QAction *item = nullptr;
    for (QAction *a : menu->actions())
        if (a->data().toString() == "R&D<宝宝>") item = a;
    QVERIFY(item);
    item->trigger();
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        QTRY_VERIFY(d->chart()->plotArea().width() > 0);
        const QStringList texts = chartTexts(d);
        QVERIFY2(texts.contains(QStringLiteral("按分配到的支出子类-R&D<宝宝>")), qPrintable(texts.join(" | ")));
        if (type == 4001) {
            QVERIFY(texts.contains(QStringLiteral("衣服<童装> 300.00 (50.0%)")));
            QVERIFY(texts.contains(QStringLiteral("<b>粗</b> 100.00 (16.7%)")));
            QVERIFY(texts.contains(QStringLiteral("A&B 200.00 (33.3%)")));
        } else {
            for (const QString &n : {QStringLiteral("衣服<童装>"), QStringLiteral("A&B"), QStringLiteral("<b>粗</b>")})
                QVERIFY2(texts.contains(n), qPrintable(n + " missing in " + texts.join(" | ")));
        }
        d->close();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
}

void TestAnalysisViews::datesInTimeOrder()
{
    // The grid of a date analysis runs by amount; its chart runs by date.
    GuiFixture fx;
    auto w = fx.loggedIn();
    add(w.get(), "2011-09-03", "支出", "餐饮", "5");
    add(w.get(), "2011-09-01", "支出", "餐饮", "30");
    add(w.get(), "2011-09-04", "支出", "餐饮", "1");
    add(w.get(), "2011-09-02", "支出", "餐饮", "12");
    w->Action("actFuncSZKind")->trigger();
    const int dateCol = szkGrid(w.get())->columnIndex("date");
    QCOMPARE(szkGrid(w.get())->cellText(0, dateCol), QStringLiteral("2011-09-04")); // the smallest amount first
    for (int type : {4002, 4000}) {
        WriteIniInteger(w->User.ChartIni, "chart_3500", "SeriesType", type);
        bool ran = false;
        OnModal<TfrmChart>([&](TfrmChart *d) {
            ran = true;
            const QStringList days{"2011-09-01", "2011-09-02", "2011-09-03", "2011-09-04"};
            QCOMPARE(d->PointLabels(), days);
            QCOMPARE(d->PointValues(), (QList<double>{30, 12, 5, 1}));
            QCOMPARE(d->axisX->categoriesLabels(), days);
            if (type == 4002)
                QCOMPARE(d->lineSeries1->points(), (QList<QPointF>{{0, 30}, {1, 12}, {2, 5}, {3, 1}}));
            else QCOMPARE(d->barseries1->barSets()[0]->at(0), 30.0);
            d->close();
        });
        szk(w.get())->ShowChart();
        QVERIFY(ran);
    }
}

void TestAnalysisViews::pieSharesAndSmallSlices()
{
    // Each slice with its amount and share; slices below 2 % named in the
    // legend alone, and no two labels over each other.
    GuiFixture fx;
    auto w = fx.loggedIn();
    add(w.get(), "2011-09-01", "支出", "餐饮", "1234");
    add(w.get(), "2011-09-01", "支出", "房租", "3000");
    add(w.get(), "2011-09-01", "支出", "交通", "1000");
    for (int i = 0; i < 6; ++i) add(w.get(), "2011-09-01", "支出", QStringLiteral("零碎%1").arg(i + 1), "3.5");
    for (int i = 0; i < 4; ++i) add(w.get(), "2011-09-01", "支出", QStringLiteral("小项%1").arg(i + 1), "130");
    WriteIniInteger(w->User.ChartIni, "chart_3502", "SeriesType", 4001);
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        // The whole: 1234 + 3000 + 1000 + 21 + 520 = 5775.
        QCOMPARE(TfrmChart::SliceText("餐饮", 1234, 1234 / 5775.0), QStringLiteral("餐饮 1,234.00 (21.4%)"));
        QTRY_VERIFY(d->chart()->plotArea().width() > 0);
        QPieSlice *food = nullptr;
        int labelled = 0;
        for (QPieSlice *s : d->pieSeries1->slices()) {
            if (s->label().startsWith(QStringLiteral("餐饮"))) food = s;
            if (s->label().startsWith(QStringLiteral("零碎"))) QVERIFY(!s->isLabelVisible());
            labelled += s->isLabelVisible();
        }
        QVERIFY(food);
        QCOMPARE(food->label(), QStringLiteral("餐饮 1,234.00 (21.4%)"));
        QVERIFY(food->isLabelVisible());
        QVERIFY(labelled >= 3);
        // Every slice in the legend, with its share.
        QVERIFY(d->chart()->legend()->isVisible());
        QStringList legend;
        for (QLegendMarker *m : d->chart()->legend()->markers(d->pieSeries1)) legend << m->label();
        QCOMPARE(legend.size(), 13);
        QVERIFY(legend.contains(QStringLiteral("零碎1 3.50 (0.1%)")));
        QVERIFY(legend.contains(QStringLiteral("房租 3,000.00 (51.9%)")));
        // The labels drawn do not overlap.
        QTest::qWait(100);
        const QList<QGraphicsTextItem *> labels = textItemsOf(d, "PieSliceItem");
        QVERIFY(labels.size() >= 3);
        for (int i = 0; i < labels.size(); ++i)
            for (int j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!labels[i]->sceneBoundingRect().intersects(labels[j]->sceneBoundingRect()),
                         qPrintable(labels[i]->toPlainText() + " over " + labels[j]->toPlainText()));
        d->close();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
}

void TestAnalysisViews::pieOfManyNamesKeepsEveryName()
{
    // A year of a family's expenses: sixteen sub-categories of about 2 per
    // cent each and two large ones, in the window's first size. Every slice
    // keeps its name, amount and share in the legend, the large ones too, and
    // no two labels of the pie lie over each other (also where the chart had
    // to shorten them).
    GuiFixture fx;
    auto w = fx.loggedIn();
    const QStringList small{"服装", "水电燃气", "衣服<童装>", "人情往来", "其他支出", "通讯", "医疗", "保险",
                            "日用品", "餐饮", "交通", "娱乐", "买菜", "孩子", "孝敬长辈", "教育"};
    for (int i = 0; i < small.size(); ++i)
        add(w.get(), "2011-09-01", "支出", small[i], QString::number(45242.39 + 750.5 * i, 'f', 2));
    add(w.get(), "2011-09-02", "支出", "旅游", "673248.93");
    add(w.get(), "2011-09-02", "支出", "房租物业", "803138.96");
    WriteIniInteger(w->User.ChartIni, "chart_3502", "SeriesType", 4001);
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        const auto closed = qScopeGuard([d] { d->close(); }); // also when a check fails
        QCOMPARE(d->size(), QSize(734, 481));
        QTRY_VERIFY(d->chart()->plotArea().width() > 0);
        QTest::qWait(100);
        const QRectF chart = d->chart()->sceneBoundingRect();
        const QRectF legend = d->chart()->legend()->sceneBoundingRect();
        QVERIFY(d->chart()->legend()->isVisible());
        const QList<QGraphicsTextItem *> entries = textItemsOf(d, "LegendMarkerItem");
        for (const QString &name : small + QStringList{"旅游", "房租物业"}) {
            const QGraphicsTextItem *entry = nullptr;
            for (const QGraphicsTextItem *e : entries)
                if (e->toPlainText().startsWith(name + u' ')) entry = e;
            QVERIFY2(entry, qPrintable(name + " has no legend entry"));
            QVERIFY2(entry->toPlainText().endsWith(u')'), qPrintable(entry->toPlainText() + " is cut short"));
            const QRectF r = entry->sceneBoundingRect();
            QVERIFY2(legend.contains(r) && chart.contains(r),
                     qPrintable(name + QStringLiteral(" lies outside the legend drawn")));
        }
        const QList<QGraphicsTextItem *> labels = textItemsOf(d, "PieSliceItem");
        QVERIFY(labels.size() >= 2);
        for (int i = 0; i < labels.size(); ++i)
            for (int j = i + 1; j < labels.size(); ++j)
                QVERIFY2(!labels[i]->sceneBoundingRect().intersects(labels[j]->sceneBoundingRect()),
                         qPrintable(labels[i]->toPlainText() + " over " + labels[j]->toPlainText()));
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
}

void TestAnalysisViews::chartWindowSizeRemembered()
{
    // The chart window opens at the size it was left at, kept in my.ini;
    // chart.ini stays as it is.
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    const QByteArray before = [&] { QFile f(w->User.ChartIni); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    w->Action("actFuncSZKind")->trigger();
    OnModal<TfrmChart>([&](TfrmChart *d) {
        QCOMPARE(d->size(), QSize(734, 481));
        d->resize(780, 560);
        d->close();
    });
    szk(w.get())->ShowChart();
    QCOMPARE(ReadIniInteger(w->User.MyIni, "chart", "Width", 0), 780);
    QCOMPARE(ReadIniInteger(w->User.MyIni, "chart", "Height", 0), 560);
    bool ran = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        ran = true;
        QCOMPARE(d->size(), QSize(780, 560));
        d->close();
    });
    szk(w.get())->ShowChart();
    QVERIFY(ran);
    QFile f(w->User.ChartIni);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
}

void TestAnalysisViews::shareOfTheSelectedRow()
{
    // The category analysis names the selected row's share of the total in the status bar.
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    // 交通 5, 通讯 24.71, 餐饮 1537.30: the whole 1567.01.
    StoreGridView *view = szk(w.get())->gridView();
    view->setCurrentIndex(view->model()->index(1, 1));
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("占比：1.6%（24.71 / 合计 1,567.01）"));
    view->setCurrentIndex(view->model()->index(2, 1));
    QCOMPARE(pane(w.get(), "panMessage"), QStringLiteral("占比：98.1%（1,537.30 / 合计 1,567.01）"));
}

void TestAnalysisViews::annualSubtotalRowApart()
{
    // The "小计" row stands apart from the alternating colours of the rows above it.
    GuiFixture fx;
    auto w = fx.loggedIn();
    september(w.get());
    w->Action("actFuncMAK")->trigger();
    QAbstractItemModel *m = mak(w.get())->gridView()->model();
    const int sub = mak(w.get())->gridView()->grid()->columnIndex("subkind");
    const int last = m->rowCount() - 1;
    QVERIFY(last >= 2);
    QCOMPARE(m->data(m->index(last, sub), Qt::DisplayRole).toString(), QStringLiteral("小计"));
    const QColor subtotal = m->data(m->index(last, sub), Qt::BackgroundRole).value<QColor>();
    QVERIFY(subtotal.isValid());
    for (int r = 0; r < last; ++r) {
        const QVariant c = m->data(m->index(r, sub), Qt::BackgroundRole);
        QVERIFY(!c.isValid() || c.value<QColor>() != subtotal);
        QCOMPARE(c.isValid(), r % 2 == 0);
    }
    // Whether it falls on an odd or an even row.
    AppendToList("新的子类", "shouzhi", w->User.ListIni, "zhichu");
    Find<QAction>(w.get(), "actMakZhichu")->trigger();
    QCOMPARE(m->data(m->index(m->rowCount() - 1, sub), Qt::BackgroundRole).value<QColor>(), subtotal);
}

void TestAnalysisViews::szkToolbarLayoutSavedAndRestored()
{
    GuiFixture fx;
    {
        auto w = fx.loggedIn();
        auto *bar = Find<QToolBar>(w.get(), "toolbarSZK");
        for (QAction *a : bar->actions())
            if (bar->widgetForAction(a)->objectName() == "btnSZKCurrency") a->setVisible(false);
        ToolbarLayout::Save(bar, w->User.MyIni);
        const QString s = "toolbarSZK";
        QCOMPARE(ReadIniInteger(w->User.MyIni, s, "TextOptions", -1), 2);
        QCOMPARE(ReadIniInteger(w->User.MyIni, s, "Count", 0), 10);
        QStringList lines;
        for (int i = 0; i < 10; ++i) lines << ReadIniString(w->User.MyIni, s, QString("Control%1").arg(i), "");
        QCOMPARE(lines, (QStringList{"btnSZKDay", "btnSZKSubKind", "btnSZKPaymode", "btnSZKApplyto", "##btnSZKCurrency",
                                     "btnSZKChart", "RzToolButton1", "RzToolButton2", "spacerSZK", "RzToolButton17"}));
        // The chart button first, captions off, at the next login.
        WriteIniString(w->User.MyIni, s, "Control0", "btnSZKChart");
        WriteIniString(w->User.MyIni, s, "Control5", "btnSZKDay");
        WriteIniInteger(w->User.MyIni, s, "TextOptions", 0);
        w->close();
    }
    {
        auto w = fx.loggedIn();
        auto *bar = Find<QToolBar>(w.get(), "toolbarSZK");
        QCOMPARE(controlNames(bar).first(), QStringLiteral("btnSZKChart"));
        QCOMPARE(controlNames(bar)[5], QStringLiteral("btnSZKDay"));
        w->Action("actFuncSZKind")->trigger();
        QVERIFY(Find<QToolButton>(w.get(), "btnSZKCurrency")->isHidden());
        QVERIFY(Find<QToolButton>(w.get(), "btnSZKDay")->isVisible());
        QCOMPARE(Find<QToolButton>(w.get(), "btnSZKDay")->toolButtonStyle(), Qt::ToolButtonIconOnly);
        // A layout of another number of controls is ignored.
        WriteIniInteger(w->User.MyIni, "toolbarSZK", "Count", 9);
        WriteIniInteger(w->User.MyIni, "toolbarSZK", "TextOptions", -1);
        w->close();
    }
    auto w = fx.loggedIn();
    QCOMPARE(controlNames(Find<QToolBar>(w.get(), "toolbarSZK")).first(), QStringLiteral("btnSZKDay"));
    w->Action("actFuncSZKind")->trigger();
    QVERIFY(Find<QToolButton>(w.get(), "btnSZKCurrency")->isVisible());
}

void TestAnalysisViews::annualToolbarAndOpening()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    auto *bar = Find<QToolBar>(w.get(), "RzToolbar3");
    QCOMPARE(controlNames(bar), (QStringList{"btnMakZhichu", "btnMakShouru", "RzToolButton7", "RzToolButton8",
                                             "btnMakExportPDF", "spacerMak", "lblMAKYear", "spinMAKYear"}));
    QCOMPARE(Find<QToolButton>(w.get(), "btnMakExportPDF")->defaultAction(), w->Action("actFuncExportPDF"));
    QCOMPARE(Find<QToolButton>(w.get(), "btnMakZhichu")->defaultAction()->text(), QStringLiteral("支出年度分析"));
    QCOMPARE(Find<QToolButton>(w.get(), "btnMakShouru")->defaultAction()->objectName(), QStringLiteral("actMakShouru"));
    QCOMPARE(Find<QToolButton>(w.get(), "RzToolButton7")->defaultAction(), w->Action("actFuncPrintPreview"));
    QCOMPARE(Find<QToolButton>(w.get(), "RzToolButton8")->defaultAction(), w->Action("actFuncPrint"));
    auto *spin = Find<QSpinBox>(w.get(), "spinMAKYear");
    QCOMPARE(spin->minimum(), 1900);
    QCOMPARE(spin->maximum(), 3000);
    // Short part as the tool tip, the long help in the status bar without its colour marks.
    QCOMPARE(spin->toolTip(), QStringLiteral("选择需要进行收支年度分析的年份"));
    QCOMPARE(spin->statusTip(), QStringLiteral("选择需要进行收支年度分析的年份， 选择后请点击\"支出年度分析\"或者 "
                                               "\"收入年度分析\"按钮重新进行计算。"));

    add(w.get(), "2011-03-08", "支出", "服装", "299");
    add(w.get(), "2011-03-09", "收入", "工资", "5000");
    spin->setValue(2005);
    w->Action("actFuncMAK")->trigger();
    QCOMPARE(w->Main.CurrentView, 200);
    QCOMPARE(w->pageMain->currentWidget()->objectName(), QStringLiteral("tabMAK"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-支出年度分析"));
    // The spin starts at the current year at every opening.
    QCOMPARE(spin->value(), 2011);
    StoreGrid *g = mak(w.get())->gridView()->grid();
    const QStringList list = ReadList(w->User.ListIni, "shouzhi", "zhichu");
    QCOMPARE(g->rowCount(), list.size() + 1);
    QCOMPARE(g->cellText(list.size(), 1), QStringLiteral("小计"));
    QCOMPARE(g->cellText(list.indexOf("服装"), 4), QStringLiteral("299.00"));
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    QCOMPARE(headings, (QStringList{"序号", "子类", "1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月",
                                    "10月", "11月", "12月", "合计"}));
    QCOMPARE(g->cellText(0, 2), QStringLiteral("0.00"));
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 5,000.00"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 299.00"));
    QCOMPARE(pane(w.get(), "panYuE"), QStringLiteral("余额: 4,701.00"));
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2011年"));
    // Alternate rows light green.
    QAbstractItemModel *m = mak(w.get())->gridView()->model();
    QCOMPARE(m->data(m->index(0, 3), Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xDC, 0xC0));
    QVERIFY(!m->data(m->index(1, 3), Qt::BackgroundRole).isValid());
    QCOMPARE(m->data(m->index(2, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xC0, 0xDC, 0xC0));
    // The year box is named by its label for screen readers.
    const QStringList unnamed = UnnamedInputs(mak(w.get()));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
    QVERIFY(!w->actInsertRecord->isEnabled());
}

void TestAnalysisViews::annualEdgeCases()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // 其他 is in both lists, 餐饮 twice, 旅游 in neither.
    SaveList(w->User.ListIni, "shouzhi", "zhichu", {"餐饮", "其他", "交通", "餐饮"});
    SaveList(w->User.ListIni, "shouzhi", "shouru", {"工资", "其他"});
    add(w.get(), "2011-01-01", "支出", "餐饮", "10.1");
    add(w.get(), "2011-01-31", "支出", "餐饮", "0.2");
    add(w.get(), "2011-02-14", "支出", "其他", "100");
    add(w.get(), "2011-02-15", "收入", "其他", "50.5");
    add(w.get(), "2011-07-20", "支出", "旅游", "3000");
    add(w.get(), "2011-12-31", "支出", "交通", "2.5");
    add(w.get(), "2012-01-01", "支出", "交通", "99");
    add(w.get(), "2010-12-31", "支出", "交通", "88");
    w->Action("actFuncMAK")->trigger();
    StoreGrid *g = mak(w.get())->gridView()->grid();
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 1; c < g->columnCount(); ++c) cells << g->cellText(r, c);
        return cells.join(u'|');
    };
    const QString zeros = "0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00";
    QCOMPARE(g->rowCount(), 5);
    QCOMPARE(row(0), "餐饮|10.30|0.00|" + zeros + "|10.30");
    // The name in both lists sums the records of both kinds.
    QCOMPARE(row(1), "其他|0.00|150.50|" + zeros + "|150.50");
    // 31 December in December; 1 January of the next year and 31 December before not at all.
    QCOMPARE(row(2), "交通|0.00|0.00|" + zeros.left(zeros.size() - 5) + "|2.50|2.50");
    // The repeated name: a second row with the same sums.
    QCOMPARE(row(3), row(0));
    // "小计": only expenses, 旅游 outside the list included.
    QCOMPARE(row(4), "小计|10.30|100.00|0.00|0.00|0.00|0.00|3,000.00|0.00|0.00|0.00|0.00|2.50|3,112.80");
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 3,112.80"));
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 50.50"));

    // An empty list: only "小计".
    SaveList(w->User.ListIni, "shouzhi", "shouru", {});
    Find<QToolButton>(w.get(), "btnMakShouru")->click();
    QCOMPARE(g->rowCount(), 1);
    QCOMPARE(row(0), "小计|0.00|50.50|" + zeros + "|50.50");
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-收入年度分析"));
}

void TestAnalysisViews::annualOtherYearAndKind()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    add(w.get(), "2011-05-01", "支出", "餐饮", "12.5");
    add(w.get(), "2009-05-01", "支出", "餐饮", "7.25");
    add(w.get(), "2009-06-01", "收入", "工资", "300");
    w->Action("actFuncMAK")->trigger();
    StoreGrid *g = mak(w.get())->gridView()->grid();
    auto *spin = Find<QSpinBox>(w.get(), "spinMAKYear");
    // Changing the year computes nothing by itself.
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, "2009");
    QTest::keyClick(spin, Qt::Key_Tab);
    QCOMPARE(spin->value(), 2009);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2011年"));
    QCOMPARE(g->cellText(0, 6), QStringLiteral("12.50"));
    // A button recomputes for the year shown.
    Find<QToolButton>(w.get(), "btnMakZhichu")->click();
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2009年"));
    QCOMPARE(g->cellText(0, 6), QStringLiteral("7.25"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 7.25"));
    QCOMPARE(pane(w.get(), "panShouru"), QStringLiteral("收入: 300.00"));
    // The income table: same year, panes the year's whatever the kind.
    Find<QToolButton>(w.get(), "btnMakShouru")->click();
    QCOMPARE(g->cellText(0, 1), QStringLiteral("工资"));
    QCOMPARE(g->cellText(0, 7), QStringLiteral("300.00"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 7.25"));
    // Opening again: the current year and the expense table.
    w->Action("actFuncShouZhi")->trigger();
    w->Action("actFuncMAK")->trigger();
    QCOMPARE(spin->value(), 2011);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2011年"));
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-支出年度分析"));
}

void TestAnalysisViews::annualFixedColumns()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->resize(700, 500);
    w->showNormal();
    add(w.get(), "2011-12-31", "支出", "旅游", "9999999.99");
    w->Action("actFuncMAK")->trigger();
    auto *grid = Find<FrozenColumnsGridView>(w.get(), "grdMak");
    // The largest amounts show whole: their columns widen past 70 and 80.
    StoreGrid *g = grid->grid();
    const int dec = g->columnIndex("m12"), total = g->columnIndex("total");
    const int last = g->rowCount() - 1;
    QCOMPARE(g->cellText(last, dec), QStringLiteral("9,999,999.99"));
    QVERIFY(grid->columnWidth(dec) >= grid->fontMetrics().horizontalAdvance(g->cellText(last, dec)) + 4);
    QVERIFY(grid->columnWidth(total) >= grid->fontMetrics().horizontalAdvance(g->cellText(last, total)) + 4);
    QCOMPARE(grid->columnWidth(g->columnIndex("m1")), 70);
    QTableView *fixed = grid->frozenView();
    QTRY_VERIFY(fixed->isVisible());
    // The fixed part shows 序号 and 子类 only, as wide as the grid's own two columns.
    QCOMPARE(fixed->isColumnHidden(0), false);
    QCOMPARE(fixed->isColumnHidden(1), false);
    QCOMPARE(fixed->isColumnHidden(2), true);
    QCOMPARE(fixed->width(), grid->columnWidth(0) + grid->columnWidth(1));
    // Scrolled sideways to the end: the months move, the fixed part stays.
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QVERIFY(grid->horizontalScrollBar()->value() > 0);
    QCOMPARE(fixed->horizontalScrollBar()->value(), 0);
    QCOMPARE(fixed->x(), grid->frameWidth());
    // Scrolled down: both parts together.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCOMPARE(fixed->verticalScrollBar()->value(), grid->verticalScrollBar()->value());
    // Keyboard: the current row is shared.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(fixed->currentIndex().row(), 1);
    // Tab leaves the grid instead of walking its cells.
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(!grid->hasFocus());
}

void TestAnalysisViews::keyboardOnly()
{
    // A family without a mouse: from the grid back to the toolbar, a menu
    // opened with the arrow key, an analysis chosen with Enter; the chart
    // opened and closed with Esc; the year typed and the table recomputed.
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->show();
    QVERIFY(ActivateWindow(w.get()));
    september(w.get());
    w->Action("actFuncSZKind")->trigger();
    QWidget *grid = szk(w.get())->gridView();
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    QStringList chain;
    for (int i = 0; i < 12 && QApplication::focusWidget()->objectName() != "btnSZKSubKind"; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        chain << QApplication::focusWidget()->objectName();
    }
    QVERIFY2(QApplication::focusWidget()->objectName() == "btnSZKSubKind", qPrintable(chain.join(",")));
    auto *menu = Find<QMenu>(w.get(), "mnuSZKKind");
    bool ran = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down); // the second item: income
        QTest::keyClick(menu, Qt::Key_Return);
        ran = true;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTRY_VERIFY(ran);
    QTRY_COMPARE(w->AnalysisStore.QueryKind, 2102);
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-按照收支类别-收入归类"));

    // On along the toolbar to the chart button; the chart of that analysis
    // opens with Space, its focus on the series shown, and Esc closes it.
    auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    auto focusOn = [&](const QString &name, Qt::Key key) {
        QStringList path;
        for (int i = 0; i < 20 && QApplication::focusWidget() && focused() != name; ++i) {
            QTest::keyClick(QApplication::focusWidget(), key);
            path << focused();
        }
        return focused() == name ? QString() : path.join(u',') + QStringLiteral(" (no focus)");
    };
    // Back from the grid, as a family starts again after the menu closed.
    QVERIFY(ActivateWindow(w.get()));
    grid->setFocus();
    QTRY_VERIFY(grid->hasFocus());
    QString path = focusOn("btnSZKChart", Qt::Key_Backtab);
    QVERIFY2(path.isEmpty(), qPrintable(path));
    bool charted = false;
    OnModal<TfrmChart>([&](TfrmChart *d) {
        charted = true;
        QCOMPARE(w->Chart.ChartId, 3501);
        QCOMPARE(d->PointLabels(), (QStringList{"奖金", "工资"}));
        QCOMPARE(d->focusWidget(), d->btnBar);
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
        QTest::keyClick(d->focusWidget(), Qt::Key_Space); // 饼状图
        QVERIFY(d->pieSeries1->isVisible());
        QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(charted);
    QTRY_VERIFY(!QApplication::activeModalWidget());

    // The annual table: a year typed into the box recomputes nothing until
    // the expense button is pressed.
    w->Action("actFuncMAK")->trigger();
    auto *year = Find<QSpinBox>(w.get(), "spinMAKYear");
    QVERIFY(ActivateWindow(w.get()));
    year->setFocus();
    QTRY_VERIFY(year->hasFocus());
    QTest::keyClick(year, Qt::Key_End);
    for (int i = 0; i < 4; ++i) QTest::keyClick(year, Qt::Key_Backspace);
    QTest::keyClicks(year, "2010");
    QCOMPARE(year->value(), 2010);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2011年"));
    path = focusOn("btnMakZhichu", Qt::Key_Backtab);
    QVERIFY2(path.isEmpty(), qPrintable(path));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2010年"));
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 7.00"));
}

void TestAnalysisViews::toolbarFocusShownAndEnterPresses_data()
{
    // The toolbar buttons a family reaches with Tab: each shows it has the
    // focus, and Enter (or the arrow Down on a menu) does what a click does.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("opens"); // a menu's object name, or "chart"
    QTest::newRow("chart with Enter") << "actFuncSZKind" << "btnSZKChart" << int(Qt::Key_Return) << "chart";
    QTest::newRow("menu with Enter") << "actFuncSZKind" << "btnSZKSubKind" << int(Qt::Key_Return) << "mnuSZKKind";
    QTest::newRow("menu with the arrow") << "actFuncSZKind" << "btnSZKDay" << int(Qt::Key_Down) << "mnuSZKDay";
    QTest::newRow("annual table with Enter") << "actFuncMAK" << "btnMakShouru" << int(Qt::Key_Enter) << "";
}

void TestAnalysisViews::toolbarFocusShownAndEnterPresses()
{
    QFETCH(QString, command);
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, opens);
    GuiFixture fx;
    auto w = fx.loggedIn();
    QVERIFY(ActivateWindow(w.get()));
    september(w.get());
    w->Action(command)->trigger();
    auto *b = Find<QToolButton>(w.get(), button);
    QVERIFY(b->focusPolicy() & Qt::TabFocus);
    // The button looks different with the focus: a keyboard user sees where it is.
    const QImage plain = b->grab().toImage();
    b->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(b->hasFocus());
    QVERIFY2(b->grab().toImage() != plain, "no focus mark on the button");
    bool done = false;
    if (opens == "chart") {
        OnModal<TfrmChart>([&](TfrmChart *d) {
            done = true;
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
        });
    } else if (!opens.isEmpty()) {
        auto *menu = Find<QMenu>(w.get(), opens);
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(menu->isVisible());
            done = true;
            QTest::keyClick(menu, Qt::Key_Escape);
        });
    }
    const QString before = w->windowTitle();
    QTest::keyClick(b, Qt::Key(key));
    if (opens.isEmpty()) QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-收入年度分析"));
    else QTRY_VERIFY(done);
    if (!opens.isEmpty()) QCOMPARE(w->windowTitle(), before);
}

void TestAnalysisViews::screens()
{
    // With VELORA_SCREENSHOT_DIR set, the views and the chart window are saved to be looked at.
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->showNormal();
    w->resize(1049, 692);
    september(w.get());
    for (int d = 1; d <= 30; ++d)
        add(w.get(), QString("2011-08-%1").arg(d, 2, 10, QChar('0')), "支出", d % 3 ? "餐饮" : "买菜",
            QString::number(20 + (d * 37) % 150 + 0.5));
    w->Action("actFuncSZKind")->trigger();
    Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
    save(w.get(), "analysis-categories");
    for (int type : {4000, 4001, 4002}) {
        WriteIniInteger(w->User.ChartIni, "chart_3500", "SeriesType", type);
        Find<QAction>(w.get(), "actSZKDayZhichu")->trigger();
        OnModal<TfrmChart>([&](TfrmChart *d) {
            save(d, QString("chart-%1").arg(type));
            d->close();
        });
        szk(w.get())->ShowChart();
    }
    // A dozen sub-categories with a name like 衣服<童装>, each kind of chart.
    for (int i = 0; i < 12; ++i)
        add(w.get(), "2011-09-10", "支出", i == 3 ? QStringLiteral("衣服<童装>") : QStringLiteral("日常开销%1").arg(i + 1),
            QString::number(30 + i * i * 41.25));
    for (int type : {4000, 4001, 4002}) {
        WriteIniInteger(w->User.ChartIni, "chart_3502", "SeriesType", type);
        Find<QAction>(w.get(), "actSZKZhiChu")->trigger();
        OnModal<TfrmChart>([&](TfrmChart *d) {
            QTest::qWait(200);
            save(d, QString("chart-categories-%1").arg(type));
            d->close();
        });
        szk(w.get())->ShowChart();
    }
    w->Action("actFuncMAK")->trigger();
    auto *grid = Find<FrozenColumnsGridView>(w.get(), "grdMak");
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    save(w.get(), "annual-scrolled");
}

QTEST_MAIN(TestAnalysisViews)
#include "tst_analysis_views.moc"
