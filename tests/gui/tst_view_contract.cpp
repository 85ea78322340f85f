#include "GuiFixture.h"
#include "mainwindow/TfrmMain.h"
#include "views/View.h"
#include "widgets/StoreGridView.h"
#include "store/StoreGrid.h"

#include <QAction>
#include <QLabel>
#include <QStackedWidget>

// A view the frame has never heard of, registered with one line: the frame
// opens it, shows its panes, runs its entry dialog, deletes through it and
// closes its panels through the view interface alone.
class FakeView : public View {
public:
    FakeView(ViewHost &host, TMoney &store, QWidget *parent) : View(host, parent), m_store(store)
    {
        setObjectName(QStringLiteral("tabFake"));
        grid = new StoreGridView(this);
        grid->setObjectName(QStringLiteral("grdFake"));
    }
    QList<int> codes() const override { return {9100, 9101}; }
    QString openCommand() const override { return QStringLiteral("actFuncFake"); }
    TMoney *store() const override { return &m_store; }
    StoreGridView *gridView() const override { return grid; }
    QString captionSuffix(int code) const override { return code == 9100 ? "-假视图" : "-假视图二"; }
    void open(int code) override
    {
        calls << QStringLiteral("open %1").arg(code);
        activateAs(code);
        requery();
    }
    void requery() override
    {
        calls << "requery";
        m_store.Open(m_host.user().UserFolder, QStringLiteral("price"));
        m_store.Grid = grid->grid();
        m_store.BuildSelect();
        m_store.OpenQuery();
        m_host.refreshPanes();
    }
    ViewPanes panes() override
    {
        calls << "panes";
        return nextPanes;
    }
    bool hasEntryDialog() const override { return currentCode() == 9100; }
    void runEntryDialog(int mode) override { calls << QStringLiteral("dialog %1").arg(mode); }
    void afterEntryDialog() override { calls << "after dialog"; }
    void deleteSelected() override { calls << "delete"; }
    void hideFloatingPanels() override { calls << "hide panels"; }
    void loggedIn() override { calls << "logged in"; }

    StoreGridView *grid;
    ViewPanes nextPanes;
    QStringList calls;

private:
    TMoney &m_store;
};

class TestViewContract : public QObject {
    Q_OBJECT
private slots:
    void frameDispatchesThroughTheViewInterface();
};

void TestViewContract::frameDispatchesThroughTheViewInterface()
{
    GuiFixture fx;
    fx.registerUser("liming", "secret1");
    fx.skipLoginAs("liming");
    TfrmMain w(fx.app.path());
    // A group-bar command of its own, disabled until a view names it.
    auto *open = new QAction(QStringLiteral("假视图"), &w);
    open->setObjectName(QStringLiteral("actFuncFake"));
    open->setEnabled(false);
    auto *fake = new FakeView(w, w.PriceStore, w.pageMain);
    w.registerView(fake);
    QVERIFY(open->isEnabled());
    QCOMPARE(w.ViewFor(9100), fake);
    QCOMPARE(w.ViewFor(9101), fake);
    w.show();
    QTRY_COMPARE(w.User.LoginState, int(LoginOk));
    QCOMPARE(fake->calls, QStringList{"logged in"});
    auto pane = [&](const char *name) { return Find<QLabel>(&w, name)->text(); };

    // Opening: caption, page, panes from the view; the frame computes the balance.
    fake->calls.clear();
    fake->nextPanes.income = ViewPanes::Total::show(Amount::fromFen(123450));
    fake->nextPanes.expense = ViewPanes::Total::show(Amount::fromFen(200000));
    fake->nextPanes.dateLabel = QStringLiteral("假标签");
    open->trigger();
    QCOMPARE(w.windowTitle(), QStringLiteral("Velora-理财账本-假视图"));
    QCOMPARE(w.Main.CurrentView, 9100);
    QCOMPARE(w.CurrentViewPage(), fake);
    QCOMPARE(w.pageMain->currentWidget(), fake);
    QCOMPARE(fake->calls, (QStringList{"hide panels", "open 9100", "requery", "panes"}));
    QCOMPARE(pane("panShouru"), QStringLiteral("收入: 1,234.50"));
    QCOMPARE(pane("panZhichu"), QStringLiteral("支出: 2,000.00"));
    QCOMPARE(pane("panYuE"), QStringLiteral("余额: -765.50"));
    QCOMPARE(pane("lblDateRange"), QStringLiteral("假标签"));
    // No rows: add only.
    QVERIFY(w.actInsertRecord->isEnabled());
    QVERIFY(!w.actEditRecord->isEnabled());
    QVERIFY(!w.actDeleteRecord->isEnabled());

    // Add: panels closed, the view's dialog in add mode, its after-step, the panes.
    fake->calls.clear();
    fake->nextPanes.income = ViewPanes::Total::keep();
    fake->nextPanes.expense = ViewPanes::Total::clear();
    fake->nextPanes.dateLabel.reset();
    w.actInsertRecord->trigger();
    QCOMPARE(fake->calls, (QStringList{"hide panels", "dialog 1000", "after dialog", "panes"}));
    QCOMPARE(pane("panShouru"), QStringLiteral("收入: 1,234.50")); // kept
    QCOMPARE(pane("panZhichu"), QString());                       // cleared
    QCOMPARE(pane("panYuE"), QString());                          // one pane empty: no balance
    QCOMPARE(pane("lblDateRange"), QStringLiteral("假标签"));     // kept

    // A row shown: change and delete through the view.
    w.PriceStore.InsertValues({"2026-12-01", "米", "斤", "2.5", ""});
    fake->requery();
    QVERIFY(w.actEditRecord->isEnabled());
    fake->grid->grid()->setCurrentRow(0);
    fake->calls.clear();
    w.actEditRecord->trigger();
    QCOMPARE(fake->calls, (QStringList{"hide panels", "dialog 1001", "after dialog", "panes"}));
    fake->calls.clear();
    w.actDeleteRecord->trigger();
    QCOMPARE(fake->calls, (QStringList{"hide panels", "delete"}));
    fake->calls.clear();
    w.CloseRangePanels();
    QCOMPARE(fake->calls, QStringList{"hide panels"});

    // Under its second code the view has no entry dialog: add does nothing.
    fake->open(9101);
    QCOMPARE(w.windowTitle(), QStringLiteral("Velora-理财账本-假视图二"));
    QVERIFY(!w.actInsertRecord->isEnabled());
    QVERIFY(!w.actEditRecord->isEnabled());
    fake->calls.clear();
    w.InsertRecord();
    QCOMPARE(fake->calls, QStringList{"hide panels"});
}

QTEST_MAIN(TestViewContract)
#include "tst_view_contract.moc"
