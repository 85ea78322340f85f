/*
 * Checks through the shared UnnamedInputs and AccessibleName helpers that input controls carry a
 * name an assistive tool can read. The first test pins down the helper's own verdicts on a window
 * built by hand. The second opens each built window in turn and gathers every unnamed control,
 * prefixed by its window's object name, so one failure lists them all. The third reads the names
 * of chosen boxes in the entry dialog, the main window and the login dialog. The fake clock is set
 * before the fixture is made and reset before the final comparisons.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "app/Clock.h"
#include "chart/TfrmChart.h"
#include "widgets/DateBox.h"
#include "widgets/NumberBox.h"
#include "backup/TfrmBackup.h"
#include "dialogs/TfrmFundInput.h"
#include "dialogs/TfrmNewUser.h"
#include "mainwindow/TfrmMain.h"
#include "setup/TfrmSetup.h"
#include "dialogs/TfrmShouZhiInput.h"
#include "dialogs/TfrmTransInputFirstMoney.h"
#include "dialogs/TfrmUserLogin.h"
#include "import/BillReader.h"
#include "import/TfrmBankMapping.h"
#include "import/TfrmImport.h"
#include "settings/IniFile.h"

#include <QAccessible>
#include <QAction>
#include <QFile>
#include <QTabWidget>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// Every input control can be named by assistive technology and GUI
// automation: the label's text without its colon, or a button's hint.
class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void unnamedInputsFindsWhatAToolCannotName();
    void everyWindowNamesItsInputs();
    void labelledBoxesCarryTheLabelText();
};

void TestAccessibility::unnamedInputsFindsWhatAToolCannotName()
{
    QWidget w;
    w.setObjectName("frmProbe");
    auto *layout = new QVBoxLayout(&w);
    // Adds a label whose buddy is the control, and sets an explicit name only when one is given;
    // an empty name leaves the buddy as the only source of the name.
    auto labelled = [&](const QString &caption, QWidget *control, const QString &name) {
        auto *l = new QLabel(caption, &w);
        l->setBuddy(control);
        if (!name.isEmpty()) control->setAccessibleName(name);
        layout->addWidget(l);
        layout->addWidget(control);
    };
    auto *money = new QLineEdit(&w);
    money->setObjectName("txtMoney");
    labelled("金额：", money, "金额");
    auto *note = new QLineEdit(&w);
    note->setObjectName("txtNote");
    labelled("说明：", note, {}); // buddy only: the name keeps the colon
    // No label and no name at all: expected in the report with an empty name.
    auto *bare = new QLineEdit(&w);
    bare->setObjectName("txtBare");
    layout->addWidget(bare);
    auto *hidden = new QSpinBox(&w);
    hidden->setObjectName("spinHidden");
    // Hidden controls are still checked; spinHidden appears in the expected list.
    hidden->hide();
    auto *group = new QGroupBox("高级", &w);
    // A box with no label takes the group's title as its name, and the helper still reports it.
    auto *inGroup = new QComboBox(group);
    inGroup->setObjectName("cboInGroup");
    auto *namedInGroup = new QComboBox(group);
    namedInGroup->setObjectName("cboNamed");
    // An editable combo with an explicit name is not reported.
    namedInGroup->setEditable(true);
    namedInGroup->setAccessibleName("分配到");
    layout->addWidget(group);
    // A check box names itself by its text, so it needs nothing else.
    layout->addWidget(new QCheckBox("下次跳过用户登录", &w));
    auto *iconOnly = new QToolButton(&w);
    iconOnly->setObjectName("btnIconOnly");
    // A tooltip alone does not count: btnIconOnly is reported with an empty name.
    iconOnly->setToolTip("only a tooltip");
    auto *hinted = new QToolButton(&w);
    hinted->setObjectName("btnHinted");
    hinted->setAccessibleName("展开或者收缩窗口");
    layout->addWidget(new QPushButton("确认", &w));
    // Another window is not part of this one.
    auto *other = new QDialog(&w);
    // This field belongs to the child dialog, so it is absent from the parent's list.
    new QLineEdit(other);
    w.show();

    QStringList found = UnnamedInputs(&w);
    // Sorted so the comparison does not depend on the order in which widgets are walked; each
    // entry reads objectName (role): "name".
    found.sort();
    QCOMPARE(found, (QStringList{"btnIconOnly (Button): \"\"", "cboInGroup (ComboBox): \"高级\"",
                                 "spinHidden (SpinBox): \"\"", "txtBare (EditableText): \"\"",
                                 "txtNote (EditableText): \"说明：\""}));
    QVERIFY(UnnamedInputs(other).size() == 1);
}

// Every window built so far, as assistive technology walks it: the main
// window with all its pages, strips and floating panels, the entry dialog of
// every view, the account dialogs and the import windows.
void TestAccessibility::everyWindowNamesItsInputs()
{
    // Set before the fixture, so windows that read the date see the same day on every run.
    Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The entry dialog in its wide window, with a quick-input slot.
    WriteIniBool(w->User.MyIni, "shouzhi", "showextendwin", true);
    WriteIniInteger(w->User.MyIni, "szfastinput", "count", 1);
    WriteIniString(w->User.MyIni, "szfastinput", "slot0", "支出,餐饮,现金, ,全家,午饭");
    QStringList unnamed, walked;
    // Records each visited window and prefixes its unnamed inputs with the window's object name.
    auto walk = [&](QWidget *window) {
        walked << window->objectName();
        for (const QString &u : UnnamedInputs(window)) unnamed << window->objectName() + ": " + u;
    };
    walk(w.get());
    for (const char *command : {"actFuncShouZhi", "actFuncTrans", "actFuncBudget", "actFuncPrice"}) {
        w->Action(command)->trigger();
        // The handler is registered before the trigger that opens the dialog; it walks the dialog
        // and closes it so the modal run ends.
        OnModal<QDialog>([&](QDialog *d) {
            walk(d);
            d->close();
        });
        w->actInsertRecord->trigger();
    }
    TfrmTransInputFirstMoney firstMoney(*w, w.get());
    walk(&firstMoney);
    TMain main = fx.app.main();
    TfrmNewUser newUser(main);
    walk(&newUser);
    TUser user;
    TfrmUserLogin login(main, user);
    walk(&login);
    TfrmImport import(*w, w->ShouZhiStore, w->TransStore, w.get());
    walk(&import);
    // The mapping window needs both the raw bytes of a test statement and the bill parsed from
    // them.
    QFile bank(QStringLiteral(VELORA_TEST_DATA) + "/import/bank.csv");
    QVERIFY(bank.open(QIODevice::ReadOnly));
    const QByteArray bytes = bank.readAll();
    TfrmBankMapping mapping(bytes, ReadBill(bytes), w->Main.AppTitle, w.get());
    walk(&mapping);
    TfrmChart chart(w->Chart, w->AnalysisStore, w->User.ChartIni, w.get());
    walk(&chart);
    TfrmFundInput fund(*w, w->FundStore, w.get());
    walk(&fund);
    // The setup page already exists on the main window; its object name is TfrmSetup, unlike the
    // frm prefix of the others.
    walk(w->frmSetup);
    TfrmBackup backup(w->User, w.get());
    walk(&backup);
    Clock::reset();
    // Comparing the visited windows catches a dialog that never opened, which would otherwise
    // leave the unnamed list empty and pass.
    QCOMPARE(walked, (QStringList{"frmMain", "frmShouZhiInput", "frmTransInput", "frmBudgetInput", "frmPriceInput",
                                  "frmTransInputFirstMoney", "frmNewUser", "frmUserLogin", "frmImport",
                                  "frmBankMapping", "frmChart", "frmFundInput", "TfrmSetup", "frmBackup"}));
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

// The name is the label's text without its colon, after every path that
// builds the window.
void TestAccessibility::labelledBoxesCarryTheLabelText()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    auto name = [](QWidget *widget) { return AccessibleName(widget); };
    QMap<QString, QString> seen;
    // The names are copied into seen inside the handler and compared only after the trigger
    // returns.
    OnModal<TfrmShouZhiInput>([&](TfrmShouZhiInput *d) {
        for (QWidget *box : std::initializer_list<QWidget *>{d->datDate, d->cboKind, d->cboSubKind, d->txtMoney,
                                                             d->cboPaymode, d->cboCardType, d->txtNote,
                                                             d->cboCurrencyMark, d->txtExchangeRate,
                                                             d->txtForeignCurrency, d->cboApplyTo})
            seen[box->objectName()] = name(box);
        d->close();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(seen.value("txtMoney"), QStringLiteral("金额"));
    // Unlike the probe's buddy-only txtNote, the colon is gone here, so the dialog sets the name
    // itself.
    QCOMPARE(seen.value("txtNote"), QStringLiteral("说明"));
    QCOMPARE(seen.value("datDate"), QStringLiteral("日期"));
    QCOMPARE(seen.value("cboPaymode"), QStringLiteral("支付方式"));
    QCOMPARE(seen.value("cboApplyTo"), QStringLiteral("分配到"));
    QCOMPARE(seen.value("txtForeignCurrency"), QStringLiteral("外币金额"));
    // These main-window controls are read straight from the window, with nothing opened.
    QCOMPARE(name(Find<QWidget>(w.get(), "txtSZSearchNoteKeyword")), QStringLiteral("关键字"));
    QCOMPARE(name(Find<QWidget>(w.get(), "spinShouzhiYear")), QStringLiteral("指定年份"));
    QCOMPARE(name(Find<QWidget>(w.get(), "btnCustomToolbar")), QStringLiteral("定义工具栏按钮"));
    TMain main = fx.app.main();
    TUser user;
    TfrmUserLogin login(main, user);
    QCOMPARE(name(Find<QWidget>(&login, "txtPassword")), QStringLiteral("密码"));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
