/*
 * Qt Test GUI tests of the budget view and its entry dialog. Each test builds a logged-in main
 * window through GuiFixture and seeds the budget store and the ledger with the static helpers. It
 * then triggers actFuncBudget and checks the grid, the status panes, the month panel or
 * TfrmBudgetInput. Dialog checks sit in an OnModal callback, registered before the action that
 * opens the dialog, so they run while it is shown. The outer test checks the stores after that
 * action returns.
 */
#include "AccessibleNames.h"
#include "GuiFixture.h"
#include "StoreFixture.h"
#include "app/Clock.h"
#include "dialogs/TfrmBudgetInput.h"
#include "store/StoreGrid.h"
#include "views/BudgetView.h"
#include "views/ShouZhiView.h"
#include "widgets/FormHelpers.h"
#include "widgets/NumberBox.h"
#include "widgets/StoreGridView.h"

#include <QAccessible>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

// Monthly budgets against what was spent, used as a family would: the month
// panel, the entry dialog by keyboard, the colours of the rows.
class TestBudget : public QObject {
    Q_OBJECT
private slots:
    // Pins the clock before each test, so "the current month" is December 2026 everywhere. The
    // labels 2026年12月, the dialog's preselected year and its year list ending at 2027 depend on
    // this.
    void init() { Clock::set(QDateTime(QDate(2026, 12, 12), QTime(9, 0))); }
    // Restores the real clock after each test so the pinned time does not outlive it.
    void cleanup() { Clock::reset(); }
    void openingTheView();
    void figuresAndColours();
    void monthPanel();
    void addDialog();
    void refusals();
    void trimmedSubKindAndNegativeAmount_data();
    void trimmedSubKindAndNegativeAmount();
    void changeMode();
    void deleteRecomputes();
    void accessibleNames();

public:
    // Unchecked cast: it is only valid because ViewFor is asked for ViewBudget.
    static BudgetView *view(TfrmMain *w) { return static_cast<BudgetView *>(w->ViewFor(ViewBudget)); }
    // Two steps: the view's grid widget, then the StoreGrid behind it, which gives rowCount,
    // cellText, columnIndex and the column headings.
    static StoreGrid *grid(TfrmMain *w) { return view(w)->grid()->grid(); }
    // Reads a status label by object name, such as panZhichu or lblDateRange.
    static QString pane(TfrmMain *w, const char *name) { return Find<QLabel>(w, name)->text(); }
    // Writes one budget row straight into BudgetStore without the dialog, so the dialog's trimming
    // and checks do not apply. Tests use this to store sub-categories with blanks.
    static void budget(TfrmMain *w, const QString &year, const QString &month, const QString &sub, const QString &money,
                       const QString &source = {})
    {
        TMoney &b = w->BudgetStore;
        // The store is opened in the user's folder on first use; later calls append to the same
        // table.
        if (!b.IsConnected()) b.Open(w->User.UserFolder, "budget");
        // The fixed note 备注 is what changeMode expects in txtNote. The source argument lands in
        // the column that changeMode reads back by id after an edit.
        b.InsertValues({year, month, sub, money, "0", "0", "备注", "支出", QString(), source, {}, {}, {}});
    }
    // Adds one ledger record. The kind defaults to 支出, and figuresAndColours passes 收入 to show
    // that income under the same sub-category also counts.
    static void spend(TfrmMain *w, const QString &date, const QString &sub, const QString &money,
                      const QString &kind = QStringLiteral("支出"))
    {
        StoreFixture::addLedger(w->ShouZhiStore, date, kind, sub, money);
    }
    // Display text of one column, found by field name, for every row from top to bottom. The tests
    // compare it with formatted strings such as "1,000.00".
    static QStringList column(StoreGrid *g, const QString &field)
    {
        QStringList out;
        const int c = g->columnIndex(field);
        for (int r = 0; r < g->rowCount(); ++r) out << g->cellText(r, c);
        return out;
    }
    // Background colour of column 1 (年) at the given row, read through the Qt model's
    // BackgroundRole.
    static QColor colour(TfrmMain *w, int row)
    {
        return view(w)->grid()->model()->index(row, 1).data(Qt::BackgroundRole).value<QColor>();
    }
    // Name a screen reader would get. Combo boxes need their own rule because their accessible
    // text can come from the current item. For them, the buddy label's text, without its
    // full-width colon, must equal the widget's own accessibleName, or an empty string is returned
    // so the comparison fails.
    static QString accessibleName(QWidget *w)
    {
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
        if (!a) return {};
        QString label;
        // Only a label whose buddy is this very widget counts; if several match, the last one
        // wins.
        for (const auto &[other, relation] : a->relations(QAccessible::Label)) {
            auto *l = qobject_cast<QLabel *>(other->object());
            if (!l || l->buddy() != w) continue;
            label = other->text(QAccessible::Name);
            // Drops the full-width colon, so a label "年：" yields "年".
            label.remove(u'：');
        }
        if (qobject_cast<QComboBox *>(w)) return label == w->accessibleName() ? label : QString();
        // Other widgets report their accessible name as the interface gives it.
        return a->text(QAccessible::Name);
    }
};

// Opening the view on an empty month: title, view index, toolbar order, grid headings, panes and
// which actions are enabled.
void TestBudget::openingTheView()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    QAction *open = w->Action("actFuncBudget");
    QVERIFY(open->isEnabled());
    open->trigger();
    QCOMPARE(w->windowTitle(), QStringLiteral("Velora-理财账本-预算"));
    QCOMPARE(w->Main.CurrentView, 4);
    auto *bar = Find<QToolBar>(w.get(), "RzToolbar5");
    QStringList names;
    // Only direct children are compared, in order, skipping Qt's internal buttons whose names
    // start with qt_.
    for (QToolButton *b : bar->findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (!b->objectName().startsWith("qt_")) names << b->objectName();
    QCOMPARE(names, (QStringList{"RzToolButton12", "RzToolButton13", "RzToolButton14", "btnBudgetDateRange",
                                 "RzToolButton10", "RzToolButton11"}));
    QCOMPARE(Find<QAction>(w.get(), "actBudgetDateRange")->text(), QStringLiteral("设定显示月份"));
    StoreGrid *g = grid(w.get());
    QStringList headings;
    for (int c = 0; c < g->columnCount(); ++c) headings << g->column(c).heading;
    QCOMPARE(headings, (QStringList{"序号", "年", "月", "子类", "预算金额", "实际发生金额", "完成百分比", "说明"}));
    // A month without budgets: an empty grid and 支出: 0.00.
    QCOMPARE(g->rowCount(), 0);
    // With no budgets, only the 支出 pane is filled; the income and balance panes stay empty.
    QCOMPARE(pane(w.get(), "panShouru"), QString());
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 0.00"));
    QCOMPARE(pane(w.get(), "panYuE"), QString());
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026年12月"));
    QVERIFY(w->actInsertRecord->isEnabled());
    // Editing is off because there is no row to edit; adding is on.
    QVERIFY(!w->actEditRecord->isEnabled());
    // The month panel stays hidden until actBudgetDateRange opens it.
    QVERIFY(Find<QFrame>(w.get(), "panBudgetDateRange")->isHidden());
}

// Real amounts, percentages and row colours for several budgets in one month, checked against
// ledger data that falls inside and outside that month.
void TestBudget::figuresAndColours()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    const QStringList subs{"餐饮", "交通", "水电", "通讯", "服装"};
    const QStringList spent{"794", "796", "1000", "1003", "1007"};
    for (int i = 0; i < subs.size(); ++i) {
        // Dates 2026-12-01 to 2026-12-05, one per sub-category, each with a budget of 1000.
        spend(w.get(), "2026-12-0" + QString::number(i + 1), subs[i], spent[i]);
        budget(w.get(), "2026", "12", subs[i], "1000");
    }
    // A negative spend of -20 against a budget of 100 gives -20.00% in the grid.
    spend(w.get(), "2026-12-05", "退货", "-20");
    budget(w.get(), "2026", "12", "退货", "100");
    spend(w.get(), "2026-12-31", "医疗", "60");
    spend(w.get(), "2026-12-20", "医疗", "15.5", "收入"); // an income of the same name counts
    // January 2027 falls outside the month, so 医疗's real amount is 60 + 15.5 = 75.50.
    spend(w.get(), "2027-01-01", "医疗", "999");
    budget(w.get(), "2026", "12", "医疗", "100");
    // A zero budget with 3000 spent shows 0.00%, not a division by zero.
    budget(w.get(), "2026", "12", "旅游", "0");
    spend(w.get(), "2026-12-06", "旅游", "3000");
    // A November budget must not appear in the December grid or its total.
    budget(w.get(), "2026", "11", "餐饮", "5000");
    w->Action("actFuncBudget")->trigger();
    StoreGrid *g = grid(w.get());
    // Rows come in the order the budgets were written: 餐饮, 交通, 水电, 通讯, 服装, 退货, 医疗, 旅游.
    QCOMPARE(column(g, "money_real"),
             (QStringList{"794.00", "796.00", "1,000.00", "1,003.00", "1,007.00", "-20.00", "75.50", "3,000.00"}));
    QCOMPARE(column(g, "percent"),
             (QStringList{"79.40%", "79.60%", "100.00%", "100.30%", "100.70%", "-20.00%", "75.50%", "0.00%"}));
    // Three background colours: green, peach and pink.
    const QColor green(0xC0, 0xDC, 0xC0), peach(0xFF, 0xE4, 0xD0), pink(0xFF, 0x98, 0xD0);
    QList<QColor> colours;
    for (int r = 0; r < g->rowCount(); ++r) colours << colour(w.get(), r);
    // 79.40% is green and 79.60% is peach, so the first boundary lies between them. 100.30% is
    // peach and 100.70% is pink. 退货 at -20% is pink. 医疗 at 75.5% and 旅游 at 0% are green.
    QCOMPARE(colours, (QList<QColor>{green, peach, peach, peach, pink, pink, green, green}));
    // The pane shows the budgets' sum, not what was spent.
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 5,200.00"));
    // A record added in the ledger shows after the next query of the budgets.
    spend(w.get(), "2026-12-10", "餐饮", "10");
    // A ledger change appears only after requery. 794 + 10 = 804 gives 80.4%, which turns the row
    // from green to peach.
    view(w.get())->requery();
    QCOMPARE(column(g, "money_real").first(), QStringLiteral("804.00"));
    QCOMPARE(colour(w.get(), 0), peach);
}

// The month panel: where it opens, what only its OK button applies, keyboard use, the ways it
// closes, and that it leaves the ledger's range alone.
void TestBudget::monthPanel()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    budget(w.get(), "2026", "12", "餐饮", "300");
    budget(w.get(), "2025", "12", "餐饮", "100");
    budget(w.get(), "2025", "12", "交通", "50");
    // The ledger is put on this month first, so its label and range can be compared after the
    // budget month changes.
    w->Action("actShouZhiQueryThisMonth")->trigger();
    const QString ledgerLabel = pane(w.get(), "lblDateRange");
    const QDate ledgerBegin = w->ShouZhiStore.BeginDate;
    w->Action("actFuncBudget")->trigger();
    auto *panel = Find<QFrame>(w.get(), "panBudgetDateRange");
    auto *button = Find<QToolButton>(w.get(), "btnBudgetDateRange");
    Find<QAction>(w.get(), "actBudgetDateRange")->trigger();
    QVERIFY(panel->isVisible());
    // The panel sits one pixel below the button's bottom edge, in window coordinates.
    QCOMPARE(panel->pos(), button->mapTo(w.get(), QPoint(0, button->height() + 1)));
    auto *year = Find<QSpinBox>(w.get(), "spinBudgetYear");
    auto *month = Find<QSpinBox>(w.get(), "spinBudgetMonth");
    QCOMPARE(year->value(), 2026);
    QCOMPARE(month->value(), 12);
    QCOMPARE(year->minimum(), 1900);
    QCOMPARE(year->maximum(), 3000);
    // Changing the spin boxes does nothing by itself.
    year->setValue(2025);
    // Still one row, the December 2026 餐饮 budget, because changing the spin box applies nothing.
    QCOMPARE(grid(w.get())->rowCount(), 1);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026年12月"));
    Find<QPushButton>(w.get(), "btnBudgetDateRangeOK")->click();
    QVERIFY(panel->isHidden());
    QCOMPARE(grid(w.get())->rowCount(), 2);
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2025年12月"));
    // December 2025 has budgets of 100 + 50, giving 150.00 in the pane.
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 150.00"));
    // The ledger's range is not touched.
    QCOMPARE(w->ShouZhiStore.BeginDate, ledgerBegin);
    QCOMPARE(w->ShouZhiStore.QueryKind, int(QueryRange));
    // By keyboard: year, Enter, month, Enter shows the month; Esc closes.
    QVERIFY(ActivateWindow(w.get()));
    Find<QAction>(w.get(), "actBudgetDateRange")->trigger();
    QVERIFY(panel->isVisible());
    QCOMPARE(year->value(), 2025); // the last values stay while the view is open
    // QTRY waits, because the focus may only arrive once the event loop runs.
    QTRY_VERIFY(year->hasFocus());
    year->selectAll();
    QTest::keyClicks(year, "2026");
    QTest::keyClick(year, Qt::Key_Return);
    QVERIFY(month->hasFocus());
    month->selectAll();
    QTest::keyClicks(month, "11");
    QTest::keyClick(month, Qt::Key_Return);
    QVERIFY(panel->isHidden());
    // After Enter in the month box, focus returns to the budget grid.
    QVERIFY(view(w.get())->grid()->hasFocus()); // the keyboard back on the budgets
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026年11月"));
    // No budgets exist for November 2026.
    QCOMPARE(grid(w.get())->rowCount(), 0);
    Find<QAction>(w.get(), "actBudgetDateRange")->trigger();
    // Esc in the year box closes the panel without applying anything.
    QTest::keyClick(year, Qt::Key_Escape);
    QVERIFY(panel->isHidden());
    // The broadcast closes it (add, change, delete and the ledger's ranges send it).
    Find<QAction>(w.get(), "actBudgetDateRange")->trigger();
    // The shared close call hides the panel, just as add, change, delete and the ledger's ranges
    // do.
    w->CloseRangePanels();
    QVERIFY(panel->isHidden());
    Find<QAction>(w.get(), "actBudgetDateRange")->trigger();
    // A second trigger while the panel is open closes it again.
    Find<QAction>(w.get(), "actBudgetDateRange")->trigger();
    QVERIFY(panel->isHidden());
    // Opening the view again shows the current month.
    w->Action("actFuncShouZhi")->trigger();
    // Switching to the ledger shows the ledger's own label again.
    QCOMPARE(pane(w.get(), "lblDateRange"), ledgerLabel);
    w->Action("actFuncBudget")->trigger();
    // Opening the budget view again resets the label and the year box to the clock's month, even
    // after November was shown.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026年12月"));
    QCOMPARE(year->value(), 2026);
}

// Adding by keyboard in TfrmBudgetInput: the defaults, the Enter path, the live real amount and
// percentage, 继续增加, duplicate refusal and trimming.
void TestBudget::addDialog()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    spend(w.get(), "2026-12-03", "餐饮", "250");
    w->Action("actFuncBudget")->trigger();
    QStringList captions;
    // Registered before actInsertRecord opens the dialog further down.
    OnModal<TfrmBudgetInput>([&](TfrmBudgetInput *d) {
        QVERIFY(ActivateWindow(d));
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-预算-增加记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("增加后确认"));
        QCOMPARE(d->btnClose->text(), QStringLiteral("取消"));
        QVERIFY(d->cboYear->isEnabled() && d->cboMonth->isEnabled() && d->cboSubKind->isEnabled());
        // The years up to the next one, the current year and month chosen.
        QCOMPARE(d->cboYear->itemText(0), QStringLiteral("2004"));
        // The year list ends one year after the clock's year.
        QCOMPARE(d->cboYear->itemText(d->cboYear->count() - 1), QStringLiteral("2027"));
        QCOMPARE(d->cboYear->currentText(), QStringLiteral("2026"));
        QCOMPARE(d->cboMonth->currentText(), QStringLiteral("12"));
        QCOMPARE(d->cboMonth->count(), 12);
        QCOMPARE(d->cboSubKind->currentText(), QStringLiteral("餐饮"));
        QCOMPARE(d->txtMoneyBudget->text(), QString());
        QCOMPARE(d->txtPercent->text(), QString());
        QCOMPARE(d->focusWidget(), d->cboYear);
        // Enter walks year, month, sub-category, budget, note, 增加后确认.
        QTest::keyClick(d->cboYear, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->cboMonth);
        QTest::keyClick(d->cboMonth, Qt::Key_Return);
        // The sub-category combo is editable, so the focus may be on its line edit instead.
        QVERIFY(d->cboSubKind->hasFocus() || d->cboSubKind->lineEdit()->hasFocus());
        QTest::keyClick(d->focusWidget(), Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->txtMoneyBudget);
        QTest::keyClicks(d->txtMoneyBudget, "1000");
        QTest::keyClick(d->txtMoneyBudget, Qt::Key_Return);
        // Leaving the budget box shows what was spent and its share.
        QCOMPARE(d->txtMoneyReal->text(), QStringLiteral("250.00"));
        // 250 spent out of a budget of 1000 gives 25.00. The dialog shows no percent sign.
        QCOMPARE(d->txtPercent->text(), QStringLiteral("25.00"));
        QCOMPARE(d->focusWidget(), d->txtNote);
        QTest::keyClicks(d->txtNote, "food");
        QTest::keyClick(d->txtNote, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->btnSaveQuit);
        // Tab moves from 增加后确认 to the next button; Enter on it saves and keeps the dialog open.
        QTest::keyClick(d->btnSaveQuit, Qt::Key_Tab);
        QTest::keyClick(d->focusWidget(), Qt::Key_Return); // 继续增加
        // The caption now names the next record, 输入第2记录.
        captions << d->windowTitle();
        QCOMPARE(grid(w.get())->rowCount(), 1);
        QCOMPARE(d->focusWidget(), d->cboYear);
        QCOMPARE(d->txtMoneyBudget->text(), QString());
        QCOMPARE(d->txtPercent->text(), QString());
        // After 继续增加, the real amount goes back to 0.00 while the percentage box is empty.
        QCOMPARE(d->txtMoneyReal->text(), QStringLiteral("0.00"));
        QCOMPARE(d->txtNote->text(), QString());
        QCOMPARE(d->cboYear->currentText(), QStringLiteral("2026"));
        QCOMPARE(d->cboSubKind->currentText(), QStringLiteral("餐饮"));
        // The same month again is refused; another month succeeds.
        d->txtMoneyBudget->setValue(500);
        Messages::clear();
        d->btnSaveRecord->click();
        QCOMPARE(Messages::last().text, QStringLiteral("已经有同年同月的该项目预算设置，不能重复输入。\r\n请修改后重新输入。"));
        QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
        QCOMPARE(d->focusWidget(), d->cboYear);
        // The refused save wrote nothing, and the focus went back to the year box.
        QCOMPARE(w->BudgetStore.CountRows("budget"), 1);
        SelectComboText(d->cboMonth, "11");
        d->btnSaveRecord->click();
        // November is a different month, so this save succeeds and the caption moves on to the
        // third record.
        captions << d->windowTitle();
        QCOMPARE(w->BudgetStore.CountRows("budget"), 2);
        // A sub-category typed that is in no list is stored as typed, without
        // the blanks around it (the ledger's sub-categories have none).
        SelectComboText(d->cboYear, "2027");
        SelectComboText(d->cboMonth, "1");
        d->cboSubKind->setEditText(" 压岁钱 ");
        d->txtMoneyBudget->setValue(1234567.5);
        // 增加后确认 closes the dialog, which ends the callback.
        d->btnSaveQuit->click();
    });
    w->actInsertRecord->trigger();
    QCOMPARE(captions, (QStringList{"Velora-理财账本-预算-增加记录-输入第2记录", "Velora-理财账本-预算-增加记录-输入第3记录"}));
    QCOMPARE(w->BudgetStore.QueryText(SqlClause::Raw("select subkind from budget where year='2027'"), "subkind"),
             QStringLiteral("压岁钱"));
    QCOMPARE(w->BudgetStore.QueryText(SqlClause::Raw("select money_budget from budget where year='2027'"), "money_budget"),
             QStringLiteral("1234567.5"));
    QCOMPARE(w->BudgetStore.QueryText(SqlClause::Raw("select note from budget where month='12'"), "note"),
             QStringLiteral("food"));
    // Only the December row shows. The November and January 2027 budgets are outside the month, so
    // the pane shows just 1000.
    QCOMPARE(grid(w.get())->rowCount(), 1);
    QCOMPARE(column(grid(w.get()), "money_real"), QStringList{"250.00"});
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 1,000.00"));
    // Editing is enabled now that the grid has a row.
    QVERIFY(w->actEditRecord->isEnabled());
}

// Input the dialog refuses, and how each refusal moves the focus, with nothing written at any
// point.
void TestBudget::refusals()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncBudget")->trigger();
    OnModal<TfrmBudgetInput>([&](TfrmBudgetInput *d) {
        QVERIFY(ActivateWindow(d));
        // A zero budget is refused outright, not confirmed.
        d->btnSaveQuit->click();
        QCOMPARE(Messages::last().text, QStringLiteral("预算中金额输入不允许为0，请重新输入。"));
        QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
        QCOMPARE(d->focusWidget(), d->txtMoneyBudget);
        // Without a year (or a month) nothing is written: it would never show.
        d->txtMoneyBudget->setValue(100);
        // Index -1 clears the year choice.
        d->cboYear->setCurrentIndex(-1);
        d->txtMoneyBudget->setFocus();
        // Moving the focus out of the budget box runs its leave handler. Without a year, it fills
        // in no real amount.
        d->txtNote->setFocus(); // leaving the budget box without a year shows nothing
        QCOMPARE(d->txtMoneyReal->text(), QString());
        d->btnSaveQuit->click();
        QCOMPARE(Messages::last().text, QStringLiteral("请选择预算的年份和月份。"));
        QCOMPARE(d->focusWidget(), d->cboYear);
        SelectComboText(d->cboYear, "2026");
        d->cboMonth->setCurrentIndex(-1);
        d->btnSaveQuit->click();
        // With the year set but the month cleared, the focus goes to the month box.
        QCOMPARE(d->focusWidget(), d->cboMonth);
        QCOMPARE(w->BudgetStore.CountRows("budget"), 0);
        SelectComboText(d->cboMonth, "12");
        // A quote in the note is refused on leaving it, and when saving.
        d->txtNote->setFocus();
        d->txtNote->setText("Tom's");
        d->txtMoneyBudget->setFocus();
        // The check runs when the focus leaves the note. QTRY allows for the message and the
        // refocus arriving later.
        QTRY_COMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        QTRY_COMPARE(d->focusWidget(), d->txtNote);
        // The whole note is selected, so the next typing replaces it.
        QCOMPARE(d->txtNote->selectedText(), QStringLiteral("Tom's"));
        Messages::clear();
        d->btnSaveQuit->click();
        QCOMPARE(Messages::last().text, QStringLiteral("输入的内容中有不合法字符，请重新输入。"));
        QCOMPARE(w->BudgetStore.CountRows("budget"), 0);
        // Esc closes the dialog unsaved, so the store still has zero rows afterwards.
        QTest::keyClick(d->txtNote, Qt::Key_Escape);
    });
    w->actInsertRecord->trigger();
    QCOMPARE(w->BudgetStore.CountRows("budget"), 0);
}

void TestBudget::trimmedSubKindAndNegativeAmount_data()
{
    // Each row pairs a stored sub-category with a typed one. The duplicate check compares them
    // with blanks trimmed on both sides.
    QTest::addColumn<QString>("stored");  // the sub-category of the budget already there
    QTest::addColumn<QString>("typed");   // the sub-category typed for the same month
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("refusal"); // empty: saved
    const QString dup = "已经有同年同月的该项目预算设置，不能重复输入。\r\n请修改后重新输入。";
    QTest::newRow("blank after") << "餐饮" << "餐饮 " << 500.0 << dup;
    QTest::newRow("blanks around") << "餐饮" << " 餐饮 " << 500.0 << dup;
    QTest::newRow("stored with a blank") << " 交通" << "交通" << 500.0 << dup;
    // A different sub-category is saved. Trimmed, "交通 " matches the 40 spent on 交通.
    QTest::newRow("another sub-category") << "餐饮" << "交通 " << 500.0 << "";
    // A negative amount has its own refusal, which is checked before any duplicate.
    QTest::newRow("negative") << "餐饮" << "交通" << -100.0 << "预算中金额输入不允许为负数，请重新输入。";
}

void TestBudget::trimmedSubKindAndNegativeAmount()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(double, amount);
    QFETCH(QString, refusal);
    GuiFixture fx;
    auto w = fx.loggedIn();
    // The stored value may carry a blank because budget() bypasses the dialog.
    budget(w.get(), "2026", "12", stored, "800");
    spend(w.get(), "2026-12-03", "交通", "40");
    w->Action("actFuncBudget")->trigger();
    OnModal<TfrmBudgetInput>([&](TfrmBudgetInput *d) {
        QVERIFY(ActivateWindow(d));
        d->cboSubKind->setEditText(typed);
        d->txtMoneyBudget->setValue(amount);
        Messages::clear();
        d->btnSaveQuit->click();
        // On a successful save the dialog has closed, and there is nothing more to check inside.
        if (refusal.isEmpty()) return;
        QCOMPARE(Messages::last().text, refusal);
        QCOMPARE(Messages::last().kind, Messages::Kind::Warning);
        QVERIFY(d->isVisible());
        // A refused save leaves the dialog open, so it is closed here to let the trigger return.
        d->close();
    });
    w->actInsertRecord->trigger();
    // One row was already there; a successful save makes two.
    QCOMPARE(w->BudgetStore.CountRows("budget"), refusal.isEmpty() ? 2 : 1);
    if (refusal.isEmpty()) {
        // Stored trimmed: it matches the month's spending of that sub-category.
        QCOMPARE(w->BudgetStore.CountWhere("budget", "subkind", typed.trimmed()), 1);
        QVERIFY(column(grid(w.get()), "money_real").contains("40.00"));
    }
}

// Change mode: locked key fields, editing the amount by keyboard, keeping the source and a
// sub-category that is in no list, and opening by double-click.
void TestBudget::changeMode()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    spend(w.get(), "2026-12-03", "交通", "45");
    budget(w.get(), "2026", "12", "交通", "90", "方案");
    budget(w.get(), "2026", "12", "已删的子类", "10");
    w->Action("actFuncBudget")->trigger();
    StoreGrid *g = grid(w.get());
    // The selected row decides which budget actEditRecord opens.
    g->setCurrentRow(0);
    OnModal<TfrmBudgetInput>([&](TfrmBudgetInput *d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Velora-理财账本-预算-修改记录"));
        QCOMPARE(d->btnSaveQuit->text(), QStringLiteral("修改后确认"));
        QVERIFY(d->btnSaveRecord->isHidden());
        QVERIFY(!d->cboYear->isEnabled());
        QVERIFY(!d->cboMonth->isEnabled());
        QVERIFY(!d->cboSubKind->isEnabled());
        QCOMPARE(d->cboSubKind->currentText(), QStringLiteral("交通"));
        QCOMPARE(d->txtMoneyBudget->value(), 90.0);
        QCOMPARE(d->txtMoneyReal->text(), QStringLiteral("45.00"));
        // 45 spent against a budget of 90 gives 50.00.
        QCOMPARE(d->txtPercent->text(), QStringLiteral("50.00"));
        QCOMPARE(d->txtNote->text(), QStringLiteral("备注"));
        // By keyboard: the amount is where a change starts, typed over.
        QVERIFY(ActivateWindow(d));
        QCOMPARE(d->focusWidget(), d->txtMoneyBudget);
        QTest::keyClicks(d->txtMoneyBudget, "60");
        QTest::keyClick(d->txtMoneyBudget, Qt::Key_Return);
        // With the budget typed over to 60, 45 spent gives 75.00.
        QCOMPARE(d->txtPercent->text(), QStringLiteral("75.00"));
        QCOMPARE(d->focusWidget(), d->txtNote);
        QTest::keyClick(d->txtNote, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), d->btnSaveQuit);
        QTest::keyClick(d->btnSaveQuit, Qt::Key_Return);
    });
    w->actEditRecord->trigger();
    // A change rewrites the row in place, so there are still two rows.
    QCOMPARE(w->BudgetStore.CountRows("budget"), 2);
    QCOMPARE(column(g, "money_budget").first(), QStringLiteral("60.00"));
    QCOMPARE(column(g, "percent").first(), QStringLiteral("75.00%"));
    QCOMPARE(w->BudgetStore.QueryText(SqlClause::Raw("select source from budget where id=1"), "source"), QStringLiteral("方案"));
    // The pane total is 60 + 10 = 70.
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 70.00"));
    // A sub-category no longer in the list still shows, and is kept.
    g->setCurrentRow(1);
    OnModal<TfrmBudgetInput>([&](TfrmBudgetInput *d) {
        QCOMPARE(d->cboSubKind->currentText(), QStringLiteral("已删的子类"));
        d->txtMoneyBudget->setValue(20);
        d->btnSaveQuit->click();
    });
    // Emitting the double-click on row 1 opens the change dialog for 已删的子类.
    emit view(w.get())->grid()->cellDoubleClicked(1, 1); // double-click changes
    QCOMPARE(w->BudgetStore.QueryText(SqlClause::Raw("select subkind from budget where id=2"), "subkind"),
             QStringLiteral("已删的子类"));
    QCOMPARE(column(g, "money_budget").last(), QStringLiteral("20.00"));
}

void TestBudget::deleteRecomputes()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    spend(w.get(), "2026-12-03", "交通", "45");
    budget(w.get(), "2026", "12", "餐饮", "90");
    budget(w.get(), "2026", "12", "交通", "90");
    w->Action("actFuncBudget")->trigger();
    StoreGrid *g = grid(w.get());
    g->setCurrentRow(0);
    // Answers yes to the confirmation before the delete runs.
    Messages::setNextAnswer(true);
    w->actDeleteRecord->trigger();
    QCOMPARE(Messages::last().text, QStringLiteral("记录已经删除"));
    QCOMPARE(g->rowCount(), 1);
    QCOMPARE(column(g, "money_real"), QStringList{"45.00"});
    // The remaining 交通 row is recomputed: 45 / 90 = 50.00%.
    QCOMPARE(column(g, "percent"), QStringList{"50.00%"});
    QCOMPARE(g->column(g->columnIndex("percent")).heading, QStringLiteral("完成百分比"));
    // The pane total drops to the remaining 90.
    QCOMPARE(pane(w.get(), "panZhichu"), QStringLiteral("支出: 90.00"));
    // The month shown stays the same after a delete.
    QCOMPARE(pane(w.get(), "lblDateRange"), QStringLiteral("2026年12月"));
}

// Every input in the dialog, the month panel and the view must carry an accessible name. The
// dialog's names come from their labels.
void TestBudget::accessibleNames()
{
    GuiFixture fx;
    auto w = fx.loggedIn();
    w->Action("actFuncBudget")->trigger();
    OnModal<TfrmBudgetInput>([&](TfrmBudgetInput *d) {
        const QList<QPair<QWidget *, QString>> expected{
            {d->cboYear, "年"}, {d->cboMonth, "月"}, {d->cboSubKind, "类别"}, {d->txtMoneyBudget, "预算金额"},
            {d->txtMoneyReal, "实际发生金额"}, {d->txtPercent, "完成百分比"}, {d->txtNote, "说明"}};
        for (const auto &[widget, name] : expected) QCOMPARE(accessibleName(widget), name);
        // UnnamedInputs must return an empty list; its contents are printed on failure.
        QVERIFY2(UnnamedInputs(d).isEmpty(), qPrintable(UnnamedInputs(d).join("\n")));
        d->close();
    });
    w->actInsertRecord->trigger();
    // The panel's spin boxes have names of their own, 指定年份 and 指定月份.
    QCOMPARE(accessibleName(Find<QSpinBox>(w.get(), "spinBudgetYear")), QStringLiteral("指定年份"));
    QCOMPARE(accessibleName(Find<QSpinBox>(w.get(), "spinBudgetMonth")), QStringLiteral("指定月份"));
    auto *panel = Find<QFrame>(w.get(), "panBudgetDateRange");
    QVERIFY2(UnnamedInputs(panel).isEmpty(), qPrintable(UnnamedInputs(panel).join("\n")));
    QVERIFY2(UnnamedInputs(view(w.get())).isEmpty(), qPrintable(UnnamedInputs(view(w.get())).join("\n")));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestBudget)
#include "tst_budget.moc"
