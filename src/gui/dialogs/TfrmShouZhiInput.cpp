/*
 * Drives the income and expense record dialog. Controls carry tags 1000 plus their one-based
 * column, through which the WidgetInputForm made after build serves the store. exec prepares an
 * add or, when store().EditMode is EditChange, fills the boxes from the current row. Save checks
 * the input, works out foreign amounts, writes the repeat rule into a hidden tagged box and calls
 * WriteRecord. An event filter runs the leave checks, routes Enter along a fixed chain and drives
 * the note suggestions. Tab and Enter pass over the budget and goods-price panels. Window flags
 * persist in the user's ini.
 */
#include "TfrmShouZhiInput.h"
#include "RecordSave.h"
#include "EntryDialogParts.h"

#include "GoodsPricePanel.h"
#include "QuickInputSlots.h"
#include "app/Clock.h"
#include "app/TMain.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "money/FenProduct.h"
#include "money/NumberFormat.h"
#include "money/SerialDate.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"
#include "store/TMoney.h"
#include "widgets/Hint.h"
#include "widgets/RepeatEditor.h"
#include "widgets/DateBox.h"
#include "widgets/FormHelpers.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"
#include "widgets/NumberBox.h"
#include "widgets/WidgetInputForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
const QString kExpense = QStringLiteral("支出");
const QString kIncome = QStringLiteral("收入");
const QString kCash = QStringLiteral("现金");
// The ini section used for every list lookup and window flag in this dialog.
const QString kShouzhi = QStringLiteral("shouzhi");
// Shown when leaveBox finds a single quote in a box.
const QString kRefused = QStringLiteral("输入的内容中有不合法字符，请重新输入。");
} // namespace

TfrmShouZhiInput::TfrmShouZhiInput(ViewHost &host, TMoney &store, QWidget *parent)
    : QDialog(parent), m_host(host), m_store(store)
{
    setObjectName(QStringLiteral("frmShouZhiInput"));
    setWindowTitle(QStringLiteral("Lumbrook-收支记录"));
    setModal(true);
    build();
    // Made after build, once every tagged control already exists.
    m_form = std::make_unique<WidgetInputForm>(this);
}

TfrmShouZhiInput::~TfrmShouZhiInput() = default;

TMoney &TfrmShouZhiInput::store() const { return m_store; }
QString TfrmShouZhiInput::MyIni() const { return m_host.user().MyIni; }
QString TfrmShouZhiInput::ListIni() const { return m_host.user().ListIni; }

void TfrmShouZhiInput::build()
{
    auto *outer = new QHBoxLayout(this);
    // Without a size constraint from the layout, the fixed sizes in applyWindowFlags can shrink
    // the window below the layout's minimum.
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    auto *left = new QVBoxLayout;
    outer->addLayout(left);

    // The record controls carry 1000 + their column's position, in creation order.
    auto *rmb = new QGroupBox(QStringLiteral("人民币收支记录"), this);
    rmb->setObjectName(QStringLiteral("groupRMB"));
    auto *g = new QGridLayout(rmb);
    // Each label is its box's buddy: the box is named by it ("金额").
    auto label = [&](const QString &text, int row, int col, QWidget *control) {
        QLabel *l = BuddyLabel(text, control, rmb);
        g->addWidget(l, row, col);
        return l;
    };
    // NoInsert means Enter never adds typed text as an item. New entries join a list only through
    // appendNewEntry, which writes them to the list file first. Editable boxes take at most 40
    // characters.
    auto combo = [&](const char *name, bool editable, QWidget *parent) {
        auto *c = new QComboBox(parent);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        if (editable) c->lineEdit()->setMaxLength(40);
        return c;
    };
    datDate = new DateBox(rmb);
    datDate->setObjectName(QStringLiteral("datDate"));
    // The position is one-based: 1002 is FieldDefs[1], and cboKind's 1003 is FieldDefs[2], the
    // index fillFromRow reads for it. prepareAdd relies on the same 1000 + n + 1 rule.
    SetTag(datDate, 1002);
    cboKind = combo("cboKind", false, rmb);
    SetTag(cboKind, 1003);
    cboSubKind = combo("cboSubKind", true, rmb);
    SetHint(cboSubKind, QStringLiteral("直接输入新项目，软件会自动记录。"));
    SetTag(cboSubKind, 1004);
    txtMoney = new NumberBox(rmb);
    txtMoney->setObjectName(QStringLiteral("txtMoney"));
    txtMoney->setTypingLimit(12);
    txtMoney->setShowAllDecimals(true);
    txtMoney->setDisplayFormat(QStringLiteral(",#.###"));
    SetTag(txtMoney, 1005);
    cboPaymode = combo("cboPaymode", false, rmb);
    SetTag(cboPaymode, 1006);
    cboCardType = combo("cboCardType", true, rmb);
    SetTag(cboCardType, 1007);
    txtNote = new QLineEdit(rmb);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setMaxLength(80);
    SetTag(txtNote, 1008);
    // The rule as stored (RepeatRule's text) travels in a hidden box that
    // carries the column's number; the boxes the family sees edit it.
    txtRepeatRule = new QLineEdit(rmb);
    txtRepeatRule->setObjectName(QStringLiteral("txtRepeatRule"));
    txtRepeatRule->setAccessibleName(QStringLiteral("重复规则"));
    txtRepeatRule->hide();
    // Tag 1009 ties the hidden box to FieldDefs[8], so the rule text is saved and read like any
    // other column.
    SetTag(txtRepeatRule, 1009);
    panRepeat = new RepeatEditor(rmb);
    // The editor's own combo is kept, so the 重复 label can be its buddy and Enter handling can see
    // it.
    cboRepeat = panRepeat->cboRepeat;

    label(QStringLiteral("日期："), 0, 0, datDate);
    g->addWidget(datDate, 0, 1);
    label(QStringLiteral("类别："), 0, 2, cboKind);
    g->addWidget(cboKind, 0, 3);
    label(QStringLiteral("子类："), 1, 0, cboSubKind);
    g->addWidget(cboSubKind, 1, 1);
    label(QStringLiteral("金额："), 1, 2, txtMoney);
    g->addWidget(txtMoney, 1, 3);
    label(QStringLiteral("支付方式："), 2, 0, cboPaymode);
    g->addWidget(cboPaymode, 2, 1);
    lblCardType = label(QStringLiteral("卡种："), 2, 2, cboCardType);
    lblCardType->setObjectName(QStringLiteral("lblCardType"));
    g->addWidget(cboCardType, 2, 3);
    label(QStringLiteral("说明："), 3, 0, txtNote);
    g->addWidget(txtNote, 3, 1, 1, 3);
    label(QStringLiteral("重复："), 4, 0, cboRepeat);
    g->addLayout(panRepeat->Row, 4, 1, 1, 2);
    btnBudget = new QPushButton(QStringLiteral("查看预算情况"), rmb);
    btnBudget->setObjectName(QStringLiteral("btnBudget"));
    g->addWidget(btnBudget, 4, 3);
    // buildPricePanel puts its button in row 1, column 4, beside the amount.
    buildPricePanel(rmb, g);
    left->addWidget(rmb);

    groupForeignCurrency = new QGroupBox(QStringLiteral("外币输入"), this);
    groupForeignCurrency->setObjectName(QStringLiteral("groupForeignCurrency"));
    auto *fg = new QGridLayout(groupForeignCurrency);
    // Tag 1010, FieldDefs[9], the same column fillFromRow restores the currency mark from.
    cboCurrencyMark = combo("cboCurrencyMark", true, groupForeignCurrency);
    SetTag(cboCurrencyMark, 1010);
    txtExchangeRate = new NumberBox(groupForeignCurrency);
    txtExchangeRate->setObjectName(QStringLiteral("txtExchangeRate"));
    txtExchangeRate->setTypingLimit(12);
    txtExchangeRate->setShowAllDecimals(true);
    txtExchangeRate->setDisplayFormat(QStringLiteral(",#.####"));
    SetTag(txtExchangeRate, 1011);
    txtForeignCurrency = new NumberBox(groupForeignCurrency);
    txtForeignCurrency->setObjectName(QStringLiteral("txtForeignCurrency"));
    txtForeignCurrency->setTypingLimit(12);
    txtForeignCurrency->setShowAllDecimals(true);
    txtForeignCurrency->setDisplayFormat(QStringLiteral(",#.###"));
    SetTag(txtForeignCurrency, 1012);
    fg->addWidget(BuddyLabel(QStringLiteral("货币单位："), cboCurrencyMark, groupForeignCurrency), 0, 0);
    fg->addWidget(cboCurrencyMark, 0, 1);
    fg->addWidget(BuddyLabel(QStringLiteral("汇率："), txtExchangeRate, groupForeignCurrency), 0, 2);
    fg->addWidget(txtExchangeRate, 0, 3);
    fg->addWidget(BuddyLabel(QStringLiteral("外币金额："), txtForeignCurrency, groupForeignCurrency), 1, 0);
    fg->addWidget(txtForeignCurrency, 1, 1);
    left->addWidget(groupForeignCurrency);

    groupAdvance = new QGroupBox(QStringLiteral("高级"), this);
    groupAdvance->setObjectName(QStringLiteral("groupAdvance"));
    auto *ag = new QGridLayout(groupAdvance);
    cboApplyTo = combo("cboApplyTo", true, groupAdvance);
    SetTag(cboApplyTo, 1013);
    txtSource = new QLineEdit(groupAdvance);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    txtSource->setMaxLength(80);
    // Never typed into; it only shows a stored record's source. exec refuses to change a record
    // whose source is not empty.
    txtSource->setEnabled(false);
    SetTag(txtSource, 1014);
    ag->addWidget(BuddyLabel(QStringLiteral("分配到："), cboApplyTo, groupAdvance), 0, 0);
    ag->addWidget(cboApplyTo, 0, 1);
    ag->addWidget(BuddyLabel(QStringLiteral("来源："), txtSource, groupAdvance), 0, 2);
    ag->addWidget(txtSource, 0, 3);
    left->addWidget(groupAdvance);

    auto *help = new QLabel(QStringLiteral("\"子类\",\"卡种\",\"分配到\",\"货币单位\"等都可以在\"设置\"功能中用户定义\r\n内容和设置显示顺序。在输入的时候，如果输入的是新的类别内容，会\r\n"
                                           "自动保存。\r\n如果有外币需要输入，\"人民币收支记录\"中的\"金额\"不用输入，会根据\r\n输入的\"汇率\"和\"外币金额\"自动计算。"),
                            this);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setStyleSheet(QStringLiteral("color: #555;"));
    left->addWidget(help);

    auto *buttons = new QHBoxLayout;
    btnExtendWin = new QToolButton(this);
    btnExtendWin->setObjectName(QStringLiteral("btnExtendWin"));
    SetHint(btnExtendWin, QStringLiteral("展开或者收缩窗口"));
    btnExtendWin->setAccessibleName(QStringLiteral("展开或者收缩窗口"));
    btnShowAdvancedInput = new QToolButton(this);
    btnShowAdvancedInput->setObjectName(QStringLiteral("btnShowAdvancedInput"));
    SetHint(btnShowAdvancedInput, QStringLiteral("展开或者收缩窗口"));
    btnShowAdvancedInput->setAccessibleName(QStringLiteral("展开或者收缩窗口"));
    btnSaveRecord = new QPushButton(QStringLiteral("继续增加"), this);
    btnSaveRecord->setObjectName(QStringLiteral("btnSaveRecord"));
    btnSaveQuit = new QPushButton(QStringLiteral("增加后关闭"), this);
    btnSaveQuit->setObjectName(QStringLiteral("btnSaveQuit"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnExtendWin);
    buttons->addWidget(btnShowAdvancedInput);
    buttons->addStretch();
    buttons->addWidget(btnSaveRecord);
    buttons->addWidget(btnSaveQuit);
    buttons->addWidget(btnClose);
    left->addLayout(buttons);
    left->addStretch();

    // The quick-input pages, seen only in the wide window.
    pageShouzhi = new QTabWidget(this);
    pageShouzhi->setObjectName(QStringLiteral("pageShouzhi"));
    pageShouzhi->setFixedWidth(200);
    auto *fast = new QWidget;
    fast->setObjectName(QStringLiteral("tabSZFastInput"));
    auto *slotGroup = new QGroupBox(QStringLiteral("选择快速输入编号"), fast);
    slotGroup->setObjectName(QStringLiteral("groupSZFastInput"));
    // The tab pages have no layouts, so every control on them is placed absolutely inside the
    // 200-pixel-wide tab widget.
    slotGroup->setGeometry(5, 5, 185, 20);
    auto *hotkey = new QLabel(QStringLiteral("可以通过组合键\r\nctrl+快速输入编号\r\n直接输入。"), fast);
    hotkey->setObjectName(QStringLiteral("lblSZFastInputHotkey"));
    hotkey->setGeometry(10, 35, 180, 60);
    auto *setup = new QWidget;
    setup->setObjectName(QStringLiteral("tabSZFastInputSetup"));
    auto *setupHelp = new QLabel(QStringLiteral("将当前类别、子类、支付\r\n方式、卡种和分配到内容\r\n设为快速输入方式"), setup);
    setupHelp->setGeometry(10, 5, 180, 54);
    auto *fastNote = new QLineEdit(setup);
    QLabel *noteLabel = BuddyLabel(QStringLiteral("说明："), fastNote, setup);
    noteLabel->setGeometry(10, 64, 40, 22);
    fastNote->setObjectName(QStringLiteral("txtSZFastInputNote"));
    fastNote->setMaxLength(20);
    SetHint(fastNote, QStringLiteral("输入该编号的说明内容"));
    fastNote->setGeometry(50, 64, 135, 22);
    auto *setupGroup = new QGroupBox(QStringLiteral("设置到哪一个编号？"), setup);
    setupGroup->setObjectName(QStringLiteral("groupSZFastInputSetup"));
    setupGroup->setGeometry(5, 92, 185, 140);
    auto *save = new QPushButton(QStringLiteral("保存到指定编号"), setup);
    save->setObjectName(QStringLiteral("btnSZFastInputSave"));
    save->setAutoDefault(false);
    save->setGeometry(10, 240, 170, 26);
    pageShouzhi->addTab(fast, QStringLiteral("快速输入"));
    pageShouzhi->addTab(setup, QStringLiteral("快速输入设定"));
    pageShouzhi->setCurrentWidget(setup);
    outer->addWidget(pageShouzhi);
    // The slot controls get their content from Slots->Build in exec, and done calls RemoveButtons.
    // Their buttons therefore follow each showing.
    Slots = new QuickInputSlots(*this, slotGroup, hotkey, setupGroup, fastNote, save);

    // The budget panel and the note suggestions float over the dialog.
    panBudget = new QFrame(this);
    panBudget->setObjectName(QStringLiteral("panBudget"));
    panBudget->setFrameShape(QFrame::Box);
    panBudget->setAutoFillBackground(true);
    auto *bg = new QGridLayout(panBudget);
    lblMoneyBudget = new QLabel(panBudget);
    lblMoneyBudget->setObjectName(QStringLiteral("lblMoneyBudget"));
    lblMoneyReal = new QLabel(panBudget);
    lblMoneyReal->setObjectName(QStringLiteral("lblMoneyReal"));
    lblBudgetPercent = new QLabel(panBudget);
    lblBudgetPercent->setObjectName(QStringLiteral("lblBudgetPercent"));
    bg->addWidget(new QLabel(QStringLiteral("预算金额："), panBudget), 0, 0);
    bg->addWidget(lblMoneyBudget, 0, 1);
    bg->addWidget(new QLabel(QStringLiteral("实际金额："), panBudget), 1, 0);
    bg->addWidget(lblMoneyReal, 1, 1);
    bg->addWidget(new QLabel(QStringLiteral("完成百分比："), panBudget), 2, 0);
    bg->addWidget(lblBudgetPercent, 2, 1);
    panBudget->hide();

    lstNoteMatch = new QListWidget(this);
    lstNoteMatch->setObjectName(QStringLiteral("lstNoteMatch"));
    lstNoteMatch->setAccessibleName(QStringLiteral("说明建议"));
    // Reached by the down arrow from the note, never a Tab stop of its own.
    lstNoteMatch->setFocusPolicy(Qt::ClickFocus);
    lstNoteMatch->setUniformItemSizes(true);
    lstNoteMatch->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lstNoteMatch->hide();

    // No button becomes default on focus, so Enter never falls to one of them. Enter is routed by
    // enterPressed instead.
    for (QPushButton *b : {btnSaveRecord, btnSaveQuit, btnClose, btnBudget}) b->setAutoDefault(false);
    connect(btnSaveRecord, &QPushButton::clicked, this, [this] { Save(false); });
    connect(btnSaveQuit, &QPushButton::clicked, this, [this] { Save(true); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBudget, &QPushButton::clicked, this, &TfrmShouZhiInput::ToggleBudget);
    connect(btnExtendWin, &QToolButton::clicked, this, &TfrmShouZhiInput::ToggleExtendWin);
    connect(btnShowAdvancedInput, &QToolButton::clicked, this, &TfrmShouZhiInput::ToggleAdvancedInput);
    // activated fires only when the user picks an entry, not on the programmatic choices in
    // prepareAdd and prepareChange. Those load the sub-kind list and call PaymodeRule themselves.
    connect(cboKind, &QComboBox::activated, this, [this] { KindRule(); });
    connect(cboPaymode, &QComboBox::activated, this, [this] { PaymodeRule(); });
    connect(lstNoteMatch, &QListWidget::itemDoubleClicked, this, [this] { takeSuggestion(); });

    // Ctrl+Enter from any box: "继续增加", the everyday record in one key.
    EntryDialogParts::ContinueWithCtrlEnter(this, btnSaveRecord);
    // Tab from the amount reaches the goods-price button beside it first.
    if (PricePanel) {
        setTabOrder(txtMoney, btnPrincMode);
        setTabOrder(btnPrincMode, cboPaymode);
    }
    // Ctrl+0 to Ctrl+4 apply quick-input slots 0 to 4.
    for (int n = 0; n <= 4; ++n) {
        auto *sc = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + n)), this);
        connect(sc, &QShortcut::activated, this, [this, n] { Slots->Apply(n); });
    }
    // Leaving these boxes runs the checks; Enter moves on in every entry box.
    for (QWidget *w : std::initializer_list<QWidget *>{txtNote, cboSubKind, cboCardType, cboCurrencyMark,
                                                        txtForeignCurrency, cboApplyTo, txtSource})
        w->installEventFilter(this);
    // These get only Enter routing, plus the key handling for the suggestion list.
    for (QWidget *w : std::initializer_list<QWidget *>{datDate, cboKind, txtMoney, cboPaymode, txtExchangeRate,
                                                        lstNoteMatch, fastNote})
        w->installEventFilter(this);
    // An editable combo passes its keys to its line edit, so the filter must sit there too.
    // enterPressed maps the line edit back to its combo through parentWidget.
    for (QComboBox *c : {cboSubKind, cboCardType, cboCurrencyMark, cboApplyTo}) c->lineEdit()->installEventFilter(this);
}

// --- Showing -------------------------------------------------------------

int TfrmShouZhiInput::exec()
{
    // Cleared, so done runs its cleanup once again at the end of this showing.
    m_closing = false;
    m_extendWin = ReadIniBool(MyIni(), kShouzhi, QStringLiteral("showextendwin"), false);
    Slots->Build();
    // A user who never chose learns once that the shorter window is a
    // shorter Enter path.
    if (!IniValueExists(MyIni(), kShouzhi, QStringLiteral("showadvancedinput")))
        m_host.showStatus(FirstTimeHint());
    // The advanced groups show by default; the extended window defaults to hidden.
    m_advanced = ReadIniBool(MyIni(), kShouzhi, QStringLiteral("showadvancedinput"), true);
    applyWindowFlags();
    bool budgetTable = false;
    // budgetTable stays false unless the check runs through, and the budget button then stays
    // hidden.
    m_host.guard([&] { budgetTable = store().TableExists(QStringLiteral("budget")); });
    btnBudget->setVisible(budgetTable);
    lstNoteMatch->hide();
    panBudget->hide();
    if (PricePanel) PricePanel->Hide();
    if (store().EditMode == EditChange) {
        prepareChange();
        // The record was written by another feature. The dialog is closed as rejected before it is
        // ever shown, and done still runs its cleanup, including clearing txtSource.
        if (!txtSource->text().isEmpty()) {
            Messages::information(this, QStringLiteral("您选中的收支记录是通过\"收支方案\"功能\r\n自动在收支中增加的，请到\"收支方案\"中\r\n进行修改。修改后会在收支中同步修改的\r\n结果。 "));
            done(QDialog::Rejected);
            return QDialog::Rejected;
        }
    } else {
        prepareAdd();
    }
    datDate->setFocus();
    return QDialog::exec();
}

void TfrmShouZhiInput::prepareAdd()
{
    // Columns without a control (mark1 … mark4) are written from the values
    // the store read last: a new record starts them empty, so it never
    // inherits an imported record's bill number.
    for (int n = 0; n < store().FieldCount; ++n) {
        TColumnDef &d = store().FieldDefs[size_t(n)];
        // Column n is bound to tag 1000 + n + 1. Only unbound, non-key columns are emptied; bound
        // ones are set by the code below.
        if (!d.IsAutoKey() && m_form->controlKind(1000 + n + 1) == ControlKind::None) d.Value = QString();
    }
    datDate->setDate(Clock::today());
    LoadListToComboBox(cboKind, kShouzhi, true, ListIni(), QStringLiteral("kind"));
    LoadListToComboBox(cboPaymode, kShouzhi, true, ListIni(), QStringLiteral("paymode"));
    LoadListToComboBox(cboApplyTo, kShouzhi, true, ListIni(), QStringLiteral("applyto"));
    LoadListToComboBox(cboCurrencyMark, kShouzhi, false, ListIni(), QStringLiteral("currencymark"));
    // A new record starts without a currency, so Save skips the foreign-currency checks unless one
    // is chosen.
    cboCurrencyMark->setCurrentIndex(-1);
    cboCurrencyMark->setEditText(QString());
    // Expense is chosen in code, which does not fire activated. The zhichu list is therefore
    // loaded here directly instead of through KindRule.
    SelectComboText(cboKind, kExpense);
    LoadListToComboBox(cboSubKind, kShouzhi, true, ListIni(), QStringLiteral("zhichu"));
    btnBudget->setEnabled(true);
    // Run after the paymode list is loaded, so the card box is shown or hidden for the paymode now
    // selected.
    PaymodeRule();
    txtMoney->setValue(0);
    txtExchangeRate->setValue(0);
    txtForeignCurrency->setValue(0);
    txtNote->clear();
    txtSource->clear();
    panRepeat->clear();
    // With no old rule and no old date, StoredText treats the rule as belonging to a new record.
    m_oldRule = RepeatRule();
    m_oldDate = QDate();
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-收支-增加记录"));
    btnSaveQuit->setText(QStringLiteral("增加后确认"));
    btnSaveRecord->setText(QStringLiteral("继续增加"));
    btnSaveRecord->show();
    // Save raises this for each record added with 继续增加 and shows it in the title.
    m_counter = 1;
}

void TfrmShouZhiInput::prepareChange()
{
    LoadListToComboBox(cboKind, kShouzhi, false, ListIni(), QStringLiteral("kind"));
    LoadListToComboBox(cboPaymode, kShouzhi, false, ListIni(), QStringLiteral("paymode"));
    LoadListToComboBox(cboCurrencyMark, kShouzhi, false, ListIni(), QStringLiteral("currencymark"));
    LoadListToComboBox(cboApplyTo, kShouzhi, false, ListIni(), QStringLiteral("applyto"));
    // The store must hold the current row before FillForm can copy it into the boxes.
    store().ReadCurrentRow();
    // First fill: reads the stored kind, which decides the sub-kind list.
    fillFromRow();
    const bool income = cboKind->currentText() == kIncome;
    LoadListToComboBox(cboSubKind, kShouzhi, true, ListIni(), income ? QStringLiteral("shouru") : QStringLiteral("zhichu"));
    btnBudget->setEnabled(!income);
    PaymodeRule();
    // Second fill: loading the sub-kind list and PaymodeRule's reload of the card list reset those
    // boxes. This puts the stored sub-kind and card type back.
    fillFromRow();
    // The record's rule: changing the record changes it, a new date starts it again.
    m_oldRule = RepeatRule::parse(txtRepeatRule->text());
    // The old date and rule go to StoredText in Save, which compares them with the edited ones.
    m_oldDate = datDate->date();
    panRepeat->setRule(m_oldRule);
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-收支-修改记录"));
    btnSaveQuit->setText(QStringLiteral("修改后确认"));
    btnSaveRecord->hide();
}

void TfrmShouZhiInput::fillFromRow()
{
    store().FillForm();
    // A stored value that is no longer in its list still shows, and so is
    // saved unchanged.
    const std::pair<QComboBox *, int> boxes[] = {{cboKind, 2}, {cboSubKind, 3}, {cboPaymode, 5}, {cboCardType, 6},
                                                {cboCurrencyMark, 9}, {cboApplyTo, 12}};
    for (const auto &[box, column] : boxes) {
        const QString stored = ValueText(store().FieldDefs[size_t(column)].Value);
        // Nothing to do when the stored value is empty or the box already found it in its list.
        if (stored.isEmpty() || box->currentIndex() >= 0) continue;
        // An editable box just shows the text. A fixed box gets it appended as its last item; a
        // stored paymode that left the list thus stays selected and is saved unchanged.
        if (box->isEditable()) {
            box->setEditText(stored);
        } else {
            box->addItem(stored);
            box->setCurrentIndex(box->count() - 1);
        }
    }
}

// --- Rules ---------------------------------------------------------------

void TfrmShouZhiInput::KindRule()
{
    const QString kind = cboKind->currentText();
    // Any other kind leaves the sub-kind list and the budget button as they were.
    if (kind == kIncome) {
        LoadListToComboBox(cboSubKind, kShouzhi, true, ListIni(), QStringLiteral("shouru"));
        btnBudget->setEnabled(false);
    } else if (kind == kExpense) {
        LoadListToComboBox(cboSubKind, kShouzhi, true, ListIni(), QStringLiteral("zhichu"));
        btnBudget->setEnabled(true);
    }
}

// Maps a choice box to its list name in ListIni. An empty result, as for a sub-kind under another
// kind or a card under another paymode, stops appendNewEntry and PaymodeRule from touching a list.
QString TfrmShouZhiInput::listOf(QComboBox *box) const
{
    if (box == cboSubKind) {
        if (cboKind->currentText() == kIncome) return QStringLiteral("shouru");
        if (cboKind->currentText() == kExpense) return QStringLiteral("zhichu");
        return {};
    }
    if (box == cboCardType) {
        const QString mode = cboPaymode->currentText();
        if (mode == QStringLiteral("信用卡")) return QStringLiteral("crcard");
        if (mode == QStringLiteral("借记卡")) return QStringLiteral("decard");
        if (mode == QStringLiteral("消费卡")) return QStringLiteral("prepaycard");
        return {};
    }
    if (box == cboCurrencyMark) return QStringLiteral("currencymark");
    if (box == cboApplyTo) return QStringLiteral("applyto");
    return {};
}

void TfrmShouZhiInput::PaymodeRule()
{
    const QString mode = cboPaymode->currentText();
    // Cash has no card: the box is hidden and emptied, so no card type is saved with a cash
    // record.
    if (mode == kCash) {
        lblCardType->hide();
        cboCardType->hide();
        cboCardType->setCurrentIndex(-1);
        cboCardType->setEditText(QString());
        return;
    }
    const QString list = listOf(cboCardType);
    // A paymode with no card list leaves the card box exactly as it was, visible or not.
    if (list.isEmpty()) return;
    lblCardType->show();
    cboCardType->show();
    cboCardType->clear();
    LoadListToComboBox(cboCardType, kShouzhi, true, ListIni(), list);
}

void TfrmShouZhiInput::trimChoiceBoxes()
{
    // A blank typed by mistake before or after a sub-category, card, currency
    // or assignee would make a second entry that looks like the first one
    // and splits its records in the analyses; blanks alone are no entry.
    for (QComboBox *c : {cboSubKind, cboCardType, cboCurrencyMark, cboApplyTo}) {
        const QString t = c->currentText();
        const QString trimmed = t.trimmed();
        // Boxes whose text has no outer blanks are left alone.
        if (trimmed == t) continue;
        const int at = c->findText(trimmed);
        // If the trimmed text already has an entry, that entry is selected. " 早餐" becomes "早餐" and
        // picks the existing item instead of leading to a second one. Text of blanks only becomes
        // empty.
        if (at >= 0 && !trimmed.isEmpty()) c->setCurrentIndex(at);
        c->setEditText(trimmed);
    }
}

bool TfrmShouZhiInput::leaveBox(QWidget *box)
{
    // All four choice boxes are trimmed, not only the one being left.
    if (qobject_cast<QComboBox *>(box)) trimChoiceBoxes();
    QString text;
    if (auto *c = qobject_cast<QComboBox *>(box)) text = c->currentText();
    else if (auto *l = qobject_cast<QLineEdit *>(box)) text = l->text();
    // A single quote is refused. The box keeps its text, and no new list entry or amount change
    // happens.
    if (text.contains(u'\'')) {
        // Refused after the focus change has finished, so the selection and
        // the focus given back are not undone by the box losing the focus.
        QPointer<QWidget> guard(box);
        QMetaObject::invokeMethod(this, [this, guard] {
            if (!guard) return;
            // m_inLeave stops eventFilter from running leaveBox again while the message box and
            // the refocus move the focus.
            m_inLeave = true;
            Messages::information(this, kRefused);
            guard->setFocus();
            if (auto *c = qobject_cast<QComboBox *>(guard.data())) c->lineEdit()->selectAll();
            else if (auto *l = qobject_cast<QLineEdit *>(guard.data())) l->selectAll();
            m_inLeave = false;
        }, Qt::QueuedConnection);
        return false;
    }
    // Leaving the foreign amount with a currency chosen puts FenProduct of the foreign amount and
    // the rate, for example 100 and 6.5, into txtMoney.
    if (box == txtForeignCurrency && !cboCurrencyMark->currentText().isEmpty())
        txtMoney->setValue(FenProduct(txtForeignCurrency->value(), txtExchangeRate->value()));
    // Only choice boxes can add a new list entry.
    if (auto *c = qobject_cast<QComboBox *>(box)) appendNewEntry(c);
    return true;
}

void TfrmShouZhiInput::appendNewEntry(QComboBox *box)
{
    const QString text = box->currentText();
    // Empty text and text with a quote never join a list. An exact match with an existing item
    // ends here too.
    if (text.isEmpty() || text.contains(u'\'')) return;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == text) return;
    const QString list = listOf(box);
    if (list.isEmpty()) return;
    // The entry is written to the list file and the list is reloaded, so the new entry takes its
    // place in list order. The edit text is restored because reloading replaces it.
    m_host.guard([&] {
        AppendToList(text, kShouzhi, ListIni(), list);
        LoadListToComboBox(box, kShouzhi, false, ListIni(), list);
        box->setEditText(text);
    });
}

// --- Saving --------------------------------------------------------------

void TfrmShouZhiInput::Save(bool quit)
{
    // "清除" in the calendar leaves the box without a date: a record needs one.
    if (datDate->isEmpty()) {
        Messages::information(this, QStringLiteral("请输入日期。"));
        datDate->setFocus();
        return;
    }
    // Trimmed before any check, so the checks and the save see the same text.
    trimChoiceBoxes();
    // A chosen currency needs a non-zero rate and a non-zero foreign amount. The amount is worked
    // out here again because the user may never have left the foreign-amount box.
    if (!cboCurrencyMark->currentText().isEmpty()) {
        if (txtExchangeRate->value() == 0) {
            Messages::information(this, QStringLiteral("您选择了外币种类，但是没有输入汇率，\r\n请输入汇率或者删除选择的外币种类。"));
            txtExchangeRate->setFocus();
            return;
        }
        if (txtForeignCurrency->value() == 0) {
            Messages::information(this, QStringLiteral("您选择了外币种类，但是没有输入外币金额，\r\n请输入外币金额，\r\n或者设置外币种类为空，取消外币输入。"));
            txtForeignCurrency->setFocus();
            return;
        }
        txtMoney->setValue(FenProduct(txtForeignCurrency->value(), txtExchangeRate->value()));
    }
    QString problem;
    // StoredText gets the old and new date and the old rule. Any problem text means the rule
    // cannot be stored, and the focus goes to the end-date box.
    const QString rule = panRepeat->StoredText(m_oldDate, datDate->date(), m_oldRule, &problem);
    if (!problem.isEmpty()) {
        Messages::information(this, problem);
        panRepeat->datRepeatUntil->setFocus();
        return;
    }
    // A zero amount goes through ConfirmZeroAmount; a false answer stops the save with everything
    // kept.
    if (!ConfirmZeroAmount(this, txtMoney, txtMoney->value() == 0)) return;
    // The rule is put into the hidden tagged box only after every check has passed, just before
    // the write reads the form.
    txtRepeatRule->setText(rule);
    // If the write fails, the dialog stays open with the input untouched.
    if (!WriteRecord(m_host, store(), AfterSave)) return;
    if (quit) {
        accept();
        return;
    }
    // The next record starts without a rule: one standing order is seldom followed by another.
    panRepeat->clear();
    // Date, kind, sub-kind, paymode, card and assignee stay for the next record. Amounts, note,
    // suggestions and currency start empty.
    datDate->setFocus();
    txtMoney->setValue(0);
    txtExchangeRate->setValue(0);
    txtForeignCurrency->setValue(0);
    txtNote->clear();
    lstNoteMatch->hide();
    cboCurrencyMark->setCurrentIndex(-1);
    cboCurrencyMark->setEditText(QString());
    ++m_counter;
    // After the first 继续增加 the counter is 2, and the title reads "输入第2记录".
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-收支-增加记录-输入第%1记录").arg(m_counter));
}

void TfrmShouZhiInput::ToggleBudget()
{
    // A second click on the button hides the panel again.
    if (panBudget->isVisible()) {
        panBudget->hide();
        return;
    }
    const QString year = QString::number(datDate->date().year());
    const QString month = QString::number(datDate->date().month());
    const QString sub = cboSubKind->currentText();
    m_host.guard([&] {
        // The budget for the date's year and month and the chosen sub-kind, built from
        // SqlClause::Equals pieces.
        SqlClause q;
        q.raw(QStringLiteral("SELECT money_budget as count from budget where "))
            .append(SqlClause::Equals(QStringLiteral("year"), year))
            .raw(QStringLiteral(" and "))
            .append(SqlClause::Equals(QStringLiteral("month"), month))
            .raw(QStringLiteral(" and "))
            .append(SqlClause::Equals(QStringLiteral("subkind"), sub));
        const int budget = store().QueryCount(q);
        // The month runs from its first day to one month later less a day. For any date in
        // February, that is February 1 to the last day of February.
        const QDate first(datDate->date().year(), datDate->date().month(), 1);
        const Amount actual = store().SumWhere(QStringLiteral("shouzhi"), QStringLiteral("money"),
                                               SqlClause::DateRange(DateText(first), DateText(first.addMonths(1).addDays(-1))),
                                               sub, QStringLiteral("subkind"));
        // A zero budget gives 0 instead of dividing by zero. An actual 150 against a budget of 600
        // shows 25.00%.
        const double percent = budget != 0 ? actual.toDouble() / budget * 100.0 : 0.0;
        lblMoneyBudget->setText(FormatNumber(budget, QStringLiteral("#,#0.00")));
        lblMoneyReal->setText(FormatAmount(actual, QStringLiteral("#,#0.00")));
        lblBudgetPercent->setText(FormatNumber(percent, QStringLiteral("#,#0.00")) + u'%');
    });
    panBudget->adjustSize();
    // Placed just under the budget button and raised above the boxes it covers.
    panBudget->move(btnBudget->mapTo(this, QPoint(0, btnBudget->height())));
    panBudget->raise();
    panBudget->show();
}

// --- Goods price panel ---------------------------------------------------

void TfrmShouZhiInput::buildPricePanel(QWidget *recordGroup, QGridLayout *grid)
{
    btnPrincMode = new QToolButton(recordGroup);
    btnPrincMode->setObjectName(QStringLiteral("btnPrincMode"));
    SetHint(btnPrincMode, QStringLiteral("物品单价输入模式"));
    btnPrincMode->setAccessibleName(QStringLiteral("物品单价输入模式"));
    btnPrincMode->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    grid->addWidget(btnPrincMode, 1, 4);
    // The panel writes price records through the price store of the main window.
    TMoney *prices = m_host.sharedStore(QStringLiteral("price"));
    // Without a price store the button is hidden and PricePanel stays null. The connect below runs
    // only when the panel exists, so togglePricePanel can use it unchecked.
    if (!prices) {
        btnPrincMode->hide();
        return;
    }
    GoodsPricePanel::Targets targets;
    targets.date = datDate;
    targets.amount = txtMoney;
    targets.note = txtNote;
    targets.afterPriced = cboPaymode;
    PricePanel = new GoodsPricePanel(m_host, *prices, targets, this);
    connect(btnPrincMode, &QToolButton::clicked, this, &TfrmShouZhiInput::togglePricePanel);
}

void TfrmShouZhiInput::togglePricePanel()
{
    // Position and size are set only when opening; closing just toggles.
    if (!PricePanel->IsOpen()) {
        // Over the rows below the amount, as wide as the record group.
        const QWidget *group = btnPrincMode->parentWidget();
        // Two pixels below the amount box. The left edge and width leave 8 pixels on each side of
        // the group, but the panel is never narrower than its size hint.
        const QPoint at = txtMoney->mapTo(this, QPoint(0, txtMoney->height() + 2));
        const int left = group->mapTo(this, QPoint(8, 0)).x();
        PricePanel->move(left, at.y());
        PricePanel->resize(std::max(group->width() - 16, PricePanel->sizeHint().width()), PricePanel->sizeHint().height());
    }
    PricePanel->Toggle();
}

// --- Window size ---------------------------------------------------------

void TfrmShouZhiInput::applyWindowFlags()
{
    lstNoteMatch->hide();
    pageShouzhi->setVisible(m_extendWin);
    groupForeignCurrency->setVisible(m_advanced);
    groupAdvance->setVisible(m_advanced);
    btnExtendWin->setIcon(style()->standardIcon(m_extendWin ? QStyle::SP_ArrowLeft : QStyle::SP_ArrowRight));
    btnShowAdvancedInput->setIcon(style()->standardIcon(m_advanced ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    // For example, the extended window with the advanced groups hidden is 725 by 374.
    resize(m_extendWin ? 725 : 511, m_advanced ? 511 : 374);
}

void TfrmShouZhiInput::ToggleExtendWin()
{
    // Kept only when the dialog closes, unlike the advanced flag.
    m_extendWin = !m_extendWin;
    applyWindowFlags();
}

void TfrmShouZhiInput::ToggleAdvancedInput()
{
    m_advanced = !m_advanced;
    applyWindowFlags();
    // Kept for this user at once, not only when the dialog closes.
    m_host.guard([this] { WriteIniBool(MyIni(), kShouzhi, QStringLiteral("showadvancedinput"), m_advanced); });
}

QString TfrmShouZhiInput::FirstTimeHint()
{
    return QStringLiteral("提示：收支输入窗口左下方的“展开或者收缩窗口”按钮可以收起“外币输入”和“高级”，"
                          "按回车键输入一条收支记录时少按4次键；Ctrl+回车 保存并继续增加。");
}

void TfrmShouZhiInput::done(int result)
{
    // done can be reached more than once in a showing, through exec's early reject, Save's accept
    // or closing. m_closing limits the cleanup to one run.
    if (!m_closing) {
        m_closing = true;
        // Cleared so the next showing's add does not carry a source from a changed record.
        txtSource->clear();
        m_host.guard([this] {
            WriteIniBool(MyIni(), kShouzhi, QStringLiteral("showextendwin"), m_extendWin);
            WriteIniBool(MyIni(), kShouzhi, QStringLiteral("showadvancedinput"), m_advanced);
        });
        // Pairs with Slots->Build in exec.
        Slots->RemoveButtons();
        panBudget->hide();
        lstNoteMatch->hide();
        if (PricePanel) PricePanel->Hide();
    }
    QDialog::done(result);
}

// --- Keys, leaving boxes, note suggestions ----------------------------------

void TfrmShouZhiInput::noteTyped()
{
    const QString text = txtNote->text();
    if (text.isEmpty()) {
        lstNoteMatch->hide();
        return;
    }
    QStringList notes;
    // The note column of shouzhi is searched for the typed text. If the lookup fails, notes stays
    // empty and the list hides.
    m_host.guard([&] { notes = store().SuggestValues(QStringLiteral("shouzhi"), text, QStringLiteral("note")); });
    lstNoteMatch->clear();
    lstNoteMatch->addItems(notes);
    // Nothing found: no list, so the down arrow never leads into an empty one.
    if (notes.isEmpty()) {
        lstNoteMatch->hide();
        return;
    }
    placeSuggestions();
    lstNoteMatch->raise();
    lstNoteMatch->show();
}

void TfrmShouZhiInput::placeSuggestions()
{
    // Fewer than seven entries: all of them, no scroll bar. More: 130 pixels
    // or seven rows, whichever is taller, and the rest by scrolling.
    const int n = lstNoteMatch->count();
    // A zero row height is raised to 1. With 18-pixel rows and a 2-pixel frame, 5 entries give 92
    // pixels and 10 give max(130, 128) = 130.
    const int row = n > 0 ? std::max(lstNoteMatch->sizeHintForRow(0), 1) : 0;
    const int frame = 2 * lstNoteMatch->frameWidth();
    int h = n < 7 ? n * row + frame : std::max(130, 7 * row + frame);
    lstNoteMatch->setVerticalScrollBarPolicy(n < 7 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    const QRect note(txtNote->mapTo(this, QPoint(0, 0)), txtNote->size());
    // Below the note box, or above it when the window ends first; never over it.
    int y = note.bottom() + 1;
    // The list goes above the note box when it would pass the window's bottom and fits above.
    // Otherwise it is cut to the room below, but never under one row.
    if (y + h > height() && note.top() - h >= 0) y = note.top() - h;
    else h = std::min(h, std::max(height() - y, row + frame));
    lstNoteMatch->setGeometry(note.x(), y, note.width(), h);
}

void TfrmShouZhiInput::enterPressed(QWidget *from)
{
    // A button holding the focus is clicked; a disabled one ignores Enter.
    if (auto *b = qobject_cast<QAbstractButton *>(from)) {
        if (b->isEnabled()) b->click();
        return;
    }
    QWidget *box = from;
    // A combo's line edit stands for its combo in the chain.
    if (from && qobject_cast<QComboBox *>(from->parentWidget())) box = from->parentWidget();
    const QList<QWidget *> chain{datDate,  cboKind,         cboSubKind,      txtMoney,
                                 cboPaymode, cboCardType,   txtNote,         cboCurrencyMark,
                                 txtExchangeRate, txtForeignCurrency, cboApplyTo};
    const qsizetype at = chain.indexOf(box);
    // Controls outside the chain get Qt's next child instead.
    if (at < 0) {
        focusNextChild();
        return;
    }
    for (qsizetype i = at + 1; i < chain.size(); ++i) {
        // Hidden or disabled boxes are skipped, such as the card box under cash or the advanced
        // groups when collapsed.
        if (!chain[i]->isVisible() || !chain[i]->isEnabled()) continue;
        if (underPanel(chain[i])) {
            // The goods price panel lies over the next boxes: Enter goes on into it.
            if (PricePanel && PricePanel->isVisible()) {
                PricePanel->txtGoodsPrice->setFocus(Qt::TabFocusReason);
                return;
            }
            continue;
        }
        chain[i]->setFocus(Qt::TabFocusReason);
        return;
    }
    // Past the last box, the focus goes to the save button, so one more Enter saves and closes.
    btnSaveQuit->setFocus(Qt::TabFocusReason);
}

bool TfrmShouZhiInput::underPanel(const QWidget *w) const
{
    if (!w) return false;
    // A panel does not count as covering itself or its own children. Only a shown panel that
    // covers a widget's centre does.
    for (const QWidget *panel : {static_cast<const QWidget *>(PricePanel), static_cast<const QWidget *>(panBudget)}) {
        if (!panel || !panel->isVisible() || panel == w || panel->isAncestorOf(w)) continue;
        const QPoint centre = w->mapTo(this, w->rect().center());
        if (panel->geometry().contains(centre)) return true;
    }
    return false;
}

bool TfrmShouZhiInput::focusNextPrevChild(bool next)
{
    // Qt's own walk, but a control under a shown panel is passed over without
    // ever taking the focus (taking it would run its leave checks).
    QWidget *start = focusWidget();
    // Qt's walk is used unchanged when no panel is shown and the focus is not under one.
    if (!start || (!underPanel(start) && !(PricePanel && PricePanel->isVisible()) && !panBudget->isVisible()))
        return QDialog::focusNextPrevChild(next);
    QWidget *w = start;
    // The loop is bounded, so a broken focus chain cannot spin forever.
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) break;
        // These conditions mirror what Qt's own Tab walk asks of a widget, plus the panel check.
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || w->focusProxy() || !isAncestorOf(w) ||
            !w->isVisibleTo(this) || !w->isEnabled() || underPanel(w))
            continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return QDialog::focusNextPrevChild(next);
}

void TfrmShouZhiInput::keyPressEvent(QKeyEvent *event)
{
    // Enter that no control took (a button, a tab bar): never the dialog's
    // default button behind the user's back.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        enterPressed(focusWidget());
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmShouZhiInput::takeSuggestion()
{
    if (QListWidgetItem *item = lstNoteMatch->currentItem()) txtNote->setText(item->text());
    lstNoteMatch->hide();
    // With the advanced groups shown, the currency box comes next after the note in the Enter
    // chain. Otherwise the focus returns to the note, and the next Enter moves on from there.
    if (m_advanced) cboCurrencyMark->setFocus();
    else txtNote->setFocus();
}

bool TfrmShouZhiInput::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == txtNote || watched == lstNoteMatch)) {
        // The suggestions go as soon as the focus is neither in the note nor
        // in the list (Enter, Tab, a click, a quick-input key).
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        QWidget *to = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && to != txtNote &&
            to != lstNoteMatch)
            lstNoteMatch->hide();
    }
    // Leave checks are held back while a refusal is being shown, and while the dialog closes.
    if (event->type() == QEvent::FocusOut && !m_inLeave && !m_closing) {
        auto *w = qobject_cast<QWidget *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const bool checked = w == txtNote || w == cboSubKind || w == cboCardType || w == cboCurrencyMark ||
                             w == txtForeignCurrency || w == cboApplyTo || w == txtSource;
        // The focus moving into the box's own popup or to a message box is no leaving.
        if (checked && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) leaveBox(w);
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == lstNoteMatch) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                takeSuggestion();
                return true;
            }
            // Backspace returns to the note without its text selected, so the next key edits
            // instead of replacing it.
            if (key->key() == Qt::Key_Backspace) {
                lstNoteMatch->hide();
                txtNote->setFocus();
                txtNote->deselect();
                return true;
            }
            // Other keys, such as arrows, are left to the list's own navigation.
            return false;
        }
        if (watched == txtNote && key->key() == Qt::Key_Down && lstNoteMatch->isVisible()) {
            lstNoteMatch->setFocus();
            // The down arrow enters the list at its first row.
            lstNoteMatch->setCurrentRow(0);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // A choice box's open list takes its own Enter.
            if (auto *c = qobject_cast<QComboBox *>(watched); c && c->view()->isVisible()) return false;
            enterPressed(qobject_cast<QWidget *>(watched));
            return true;
        }
    }
    // Only while the note holds the focus: the release of the key that moved
    // the focus away (Tab, a quick-input key) is no typing.
    if (event->type() == QEvent::KeyRelease && watched == txtNote && txtNote->hasFocus()) {
        const int k = static_cast<QKeyEvent *>(event)->key();
        // Arrow keys and Enter do not query again; every other released key refreshes the
        // suggestions.
        if (k != Qt::Key_Down && k != Qt::Key_Up && k != Qt::Key_Return && k != Qt::Key_Enter) noteTyped();
    }
    return QDialog::eventFilter(watched, event);
}
