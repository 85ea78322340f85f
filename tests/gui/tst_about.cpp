#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "about/TfrmAbout.h"
#include "platform/Calculator.h"
#include "platform/SystemFacts.h"
#include "settings/IniFile.h"
#include "views/View.h"
#include "widgets/StoreGridView.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>

namespace {
class FixedFacts : public ISystemFactsSource {
public:
    SystemFacts read() const override
    {
        SystemFacts f;
        f.osName = "Debian GNU/Linux";
        f.osVersion = "12";
        f.cpuId = "Intel(R) Core(TM)2 Duo CPU E6600";
        f.cpuFrequency = "2400";
        f.cpuCount = 2;
        f.memoryBytes = qint64(2) << 30;
        return f;
    }
};

// Reads whether anything listens to an action. QObject keeps the question
// protected; a class derived from it may name the member, and the pointer to
// it is QObject's own, called on the action as it is (no cast to a type the
// action is not).
struct ActionProbe : QObject {
    static bool connected(QAction *a)
    {
        bool (QObject::*listened)(const QMetaMethod &) const = &ActionProbe::isSignalConnected;
        return (a->*listened)(QMetaMethod::fromSignal(&QAction::triggered));
    }
};

// A launcher whose calculator the test starts and ends.
class ScriptedCalculator : public ICalculatorLauncher {
public:
    bool canStart = true;
    int starts = 0;
    bool start() override
    {
        ++starts;
        return canStart;
    }
    void end() { emit ended(); }
};
} // namespace

// The about box and the calculator, and every command of the group bar alive.
class TestAbout : public QObject {
    Q_OBJECT
private slots:
    void aboutBoxWithInjectedFacts();
    void calculatorDisabledUntilItEnds();
    void noCalculator();
    void desktopCalculatorFromThePath();
    void groupBarCommandsWork();
    void groupBarReachedFromTheKeyboard();
};

void TestAbout::aboutBoxWithInjectedFacts()
{
    GuiFixture fx;
    // The installer sets the contact page.
    const QString about = fx.app.config() + "about.ini";
    WriteIniString(about, "contact", "website", "https://www.example.org/velora");
    WriteIniString(about, "contact", "email", "help@example.org");
    WriteIniString(about, "contact", "phone", "010-12345678");
    auto w = fx.loggedIn();
    w->SetSystemFacts(std::make_unique<FixedFacts>());
    bool shown = false;
    OnModal<TfrmAbout>([&](TfrmAbout *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-关于"));
        QVERIFY(d->isModal());
        QCOMPARE(d->pageAbout->tabText(0), QStringLiteral("版本"));
        QCOMPARE(d->pageAbout->tabText(1), QStringLiteral("联系方式"));
        QCOMPARE(d->lblVersion->text(), QStringLiteral("Velora-理财账本 版本：1.0.0.17"));
        QCOMPARE(d->lblOS->text(), QStringLiteral("操作系统：Debian GNU/Linux 12"));
        QCOMPARE(d->lblCpuType->text(), QStringLiteral("CPU型号：Intel(R) Core(TM)2 Duo CPU E6600"));
        QCOMPARE(d->lblCPUHz->text(), QStringLiteral("CPU主频：2400*2"));
        QCOMPARE(d->lblMem->text(), QStringLiteral("物理内存：2,097,152 K"));
        QVERIFY(!d->lblLogo->pixmap().isNull());
        QCOMPARE(d->lblWebsite->text(),
                 QStringLiteral("<a href=\"https://www.example.org/velora\">https://www.example.org/velora</a>"));
        QCOMPARE(d->lblEmail->text(), QStringLiteral("<a href=\"mailto:help@example.org\">help@example.org</a>"));
        QVERIFY(d->lblWeibo->text().contains("weibo.com")); // the installation's own value
        QCOMPARE(d->lblPhone->text(), QStringLiteral("010-12345678"));
        QVERIFY(d->lblWebsite->openExternalLinks());
        const QStringList unnamed = UnnamedInputs(d);
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join("\n")));
        shown = true;
        d->btnClose->click();
    });
    w->Action("actFuncAbout")->trigger();
    QVERIFY(shown);
    QVERIFY(!w->findChild<TfrmAbout *>()); // freed when it closed
}

void TestAbout::calculatorDisabledUntilItEnds()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    auto *calc = new ScriptedCalculator;
    w->SetCalculator(calc);
    QAction *a = w->Action("actFuncCalc");
    QVERIFY(a->isEnabled());
    a->trigger();
    QCOMPARE(calc->starts, 1);
    QVERIFY(!a->isEnabled());
    a->trigger(); // a disabled command does nothing
    QCOMPARE(calc->starts, 1);
    calc->end();
    QVERIFY(a->isEnabled());
    QVERIFY(fx.texts().isEmpty());
}

void TestAbout::noCalculator()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    auto *calc = new ScriptedCalculator;
    calc->canStart = false;
    w->SetCalculator(calc);
    w->Action("actFuncCalc")->trigger();
    QCOMPARE(fx.texts(), QStringList{"在调用系统自带计算器程序时发生错误。"});
    QCOMPARE(Messages::last().kind, Messages::Kind::Information);
    QVERIFY(Messages::last().onTop);
    QVERIFY(!w->Action("actFuncCalc")->isEnabled()); // for the rest of the run
}

void TestAbout::desktopCalculatorFromThePath()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QTemporaryDir bin;
    QFile script(bin.filePath("galculator"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nsleep 0.3\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    auto *calc = new LinuxCalculatorLauncher(LinuxCalculatorLauncher::DefaultCandidates(), {bin.path()});
    calc->setPollInterval(50);
    w->SetCalculator(calc);
    w->Action("actFuncCalc")->trigger();
    QVERIFY(!w->Action("actFuncCalc")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w->Action("actFuncCalc")->isEnabled(), 5000);
    QVERIFY(fx.texts().isEmpty());
}

void TestAbout::groupBarCommandsWork()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    // Every item of the group bar whose part of the program is built runs a
    // command: enabled and connected. The views not yet registered are the
    // only ones left off.
    QStringList registered;
    for (View *v : w->Views()) registered << v->openCommand();
    const QStringList viewCommands{"actFuncShouZhi", "actFuncSZKind", "actFuncMAK", "actFuncTrend", "actFuncTrans",
                                   "actFuncBudget", "actFuncPrice", "actFuncFund", "actFundList"};
    auto *bar = Find<QToolBox>(w.get(), "barMain");
    QStringList items;
    for (QToolButton *b : bar->findChildren<QToolButton *>()) {
        QAction *a = b->defaultAction();
        if (!a) continue;
        items << a->objectName();
        if (viewCommands.contains(a->objectName()) && !registered.contains(a->objectName())) continue;
        // Undo and redo are available exactly while there is a step to take.
        const bool stepCommand = a->objectName() == "actUndoRecord" || a->objectName() == "actRedoRecord";
        if (!stepCommand) QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY2(ActionProbe::connected(a), qPrintable(a->objectName()));
    }
    items.sort();
    QStringList expected = viewCommands;
    expected << "actFuncSetup" << "actFuncNewUser" << "actFuncImportBill" << "actFuncBackup" << "actFuncSync" << "actFuncCalc"
             << "actFuncCheckUpdate" << "actUndoRecord" << "actRedoRecord" << "actFuncHistory" << "actFuncRepeat" << "actFuncExit"
             << "actFuncAbout";
    expected.sort();
    QCOMPARE(items, expected);
    for (const char *name : {"actFuncSetup", "actFuncCalc", "actFuncCheckUpdate", "actFuncAbout", "actFuncExportCSV",
                             "actFuncPrint", "actFuncPrintPreview", "actFuncCustomToolbar"})
        QVERIFY2(w->Action(name)->isEnabled(), name);
}

void TestAbout::groupBarReachedFromTheKeyboard()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    auto *bar = Find<QToolBox>(w.get(), "barMain");
    QAbstractButton *header = nullptr;
    for (QAbstractButton *b : bar->findChildren<QAbstractButton *>())
        if (b->inherits("QToolBoxButton") && b->text() == QStringLiteral("设置")) header = b;
    QVERIFY(header);
    // Tab from the ledger's grid reaches the header of a closed group …
    w->ViewFor(ViewShouZhi)->gridView()->setFocus();
    for (int i = 0; i < 60 && QApplication::focusWidget() != header; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), header);
    // … Space opens the group, and the next Tab is on its first command.
    QTest::keyClick(header, Qt::Key_Space);
    QCOMPARE(bar->currentIndex(), 2);
    QTest::keyClick(header, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Find<QToolButton>(w.get(), "btnBar_actFuncSetup"));
}

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
