/*
 * Records one open-end fund trade. Depending on m_store.EditMode when exec runs, it adds new
 * trades (repeatedly with 继续增加) or changes the store's current row. The controls are built once
 * and tagged with numbers for the WidgetInputForm; exec then resets the dialog and prepares it for
 * adding or for changing. The operation decides which boxes are enabled. Leaving the code box
 * looks up the name and queries the NAV through a modal loading window, and the calculate buttons
 * derive shares or money with FundArithmetic. A ' in any of five text boxes is refused, both when
 * the box loses focus and at save. Save checks the input, confirms a zero amount and writes
 * through WriteRecord, then either closes or clears the boxes for the next record.
 */
#include "TfrmFundInput.h"
#include "RecordSave.h"

#include "app/Clock.h"
#include "app/TMain.h"
#include "funds/FundArithmetic.h"
#include "funds/FundData.h"
#include "funds/FundNumberBox.h"
#include "funds/TfrmLoading.h"
#include "settings/NumberedList.h"
#include "store/TColumnDef.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "widgets/FormHelpers.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"
#include "widgets/WidgetInputForm.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QValidator>
#include <QVBoxLayout>

namespace {
// List section name used when loading and appending both the fund code list and the ratio list.
const QString kFund = QStringLiteral("fund");
const QString kOpenEnd = QStringLiteral("开放式基金");
const QString kBuy = QStringLiteral("认/申购");
const QString kRedeem = QStringLiteral("赎回");
const QString kFrontEnd = QStringLiteral("前端");
const QString kBackEnd = QStringLiteral("后端");
// The one message shown whenever a box is refused because its text holds a ', whether in leaveBox
// or in checkBeforeSave.
const QString kRefused = QStringLiteral("输入的内容中有不合法字符，请重新输入。");

// A fund code never holds a blank: one typed by mistake is dropped at once,
// so it neither takes one of the six places nor ends up in the code list.
class NoBlanksValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Walks from the end so that removing a character does not shift the ones still to check, and
    // moves the cursor back once for each blank before it. For example, "12 3" with the cursor at
    // 4 becomes "123" with the cursor at 3.
    State validate(QString &input, int &pos) const override
    {
        for (qsizetype i = input.size() - 1; i >= 0; --i) {
            if (!input[i].isSpace()) continue;
            input.remove(i, 1);
            if (i < pos) --pos;
        }
        return Acceptable;
    }
};

// Fills a box with its fixed entries; clear() also drops any extra entry that fillFromRow added
// for a stored text.
void setFixedItems(QComboBox *box, const QStringList &items)
{
    box->clear();
    box->addItems(items);
}
} // namespace

TfrmFundInput::TfrmFundInput(ViewHost &host, TMoney &store, QWidget *parent)
    : QDialog(parent), m_host(host), m_store(store)
{
    setObjectName(QStringLiteral("frmFundInput"));
    setWindowTitle(QStringLiteral("基金记录"));
    setModal(true);
    build();
    // Created after build(), once all the tagged controls exist.
    m_form = std::make_unique<WidgetInputForm>(this);
}

TfrmFundInput::~TfrmFundInput() = default;

// The user's list file, taken from the host's current user at every call, for the code and ratio
// lists.
QString TfrmFundInput::listIni() const { return m_host.user().ListIni; }

void TfrmFundInput::build()
{
    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left, 1);

    auto *record = new QGroupBox(QStringLiteral("基金交易记录"), this);
    record->setObjectName(QStringLiteral("groupFundRecord"));
    auto *g = new QGridLayout(record);
    // NoInsert keeps typed text out of a box's own list, so new entries reach it only through
    // appendNewEntry. maxChars limits only the edit text of editable boxes.
    auto combo = [&](const char *name, bool editable, int maxChars) {
        auto *c = new QComboBox(record);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        c->setInsertPolicy(QComboBox::NoInsert);
        if (editable) c->lineEdit()->setMaxLength(maxChars);
        return c;
    };
    auto button = [&](const char *name, const QString &caption, QWidget *parent) {
        auto *b = new QPushButton(caption, parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };

    // The record controls carry 1000 + their column's position, in creation order.
    datDate = new QDateEdit(record);
    datDate->setObjectName(QStringLiteral("datDate"));
    datDate->setCalendarPopup(true);
    datDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    SetTag(datDate, 1002);
    cboFundKind = combo("cboFundKind", false, 0);
    SetTag(cboFundKind, 1003);
    cboOpKind = combo("cboOpKind", false, 0);
    SetTag(cboOpKind, 1004);
    cboFundCode = combo("cboFundCode", true, 6);
    cboFundCode->lineEdit()->setValidator(new NoBlanksValidator(cboFundCode));
    SetTag(cboFundCode, 1005);
    txtFundName = new QLineEdit(record);
    txtFundName->setObjectName(QStringLiteral("txtFundName"));
    txtFundName->setReadOnly(true);
    txtFundName->setFocusPolicy(Qt::ClickFocus); // skipped by Tab
    SetTag(txtFundName, 1006);
    txtFundNet = new FundNumberBox(QStringLiteral(",0.0000;(0.0000)"), 12, 999.0001, record);
    txtFundNet->setObjectName(QStringLiteral("txtFundNet"));
    SetTag(txtFundNet, 1007);
    cboFundRatio = combo("cboFundRatio", true, 12);
    // Starts at 0 so that readRatio finds a number before anything has been typed.
    cboFundRatio->setEditText(QStringLiteral("0"));
    SetTag(cboFundRatio, 1008);
    cboQianHouDuan = combo("cboQianHouDuan", false, 0);
    SetTag(cboQianHouDuan, 1009);
    cboBonusKind = combo("cboBonusKind", false, 0);
    // OperationRules disables this box and never enables it again, so no code in this dialog makes
    // the bonus method editable.
    cboBonusKind->setEnabled(false);
    SetTag(cboBonusKind, 1010);
    txtFundMoney = new FundNumberBox(QStringLiteral(",#.##"), 12, 999999999999.0001, record);
    txtFundMoney->setObjectName(QStringLiteral("txtFundMoney"));
    SetTag(txtFundMoney, 1011);
    txtFundShare = new FundNumberBox(QStringLiteral(",#.##"), 12, 999999999999.0001, record);
    txtFundShare->setObjectName(QStringLiteral("txtFundShare"));
    SetTag(txtFundShare, 1012);
    txtNote = new QLineEdit(record);
    txtNote->setObjectName(QStringLiteral("txtNote"));
    txtNote->setMaxLength(80);
    SetTag(txtNote, 1013);
    // The Velora saving is kept, not shown.
    txtVLR = new FundNumberBox(QStringLiteral(",#.##"), 12, 999999999999.0001, record);
    txtVLR->setObjectName(QStringLiteral("txtVLR"));
    SetTag(txtVLR, 1014);
    lblVLR = BuddyLabel(QStringLiteral("如果使用Velora可以节约手续费："), txtVLR, record);
    lblVLR->setObjectName(QStringLiteral("lblVLR"));
    txtVLR->hide();
    lblVLR->hide();

    btnSearchFundCode = button("btnSearchFundCode", QStringLiteral("搜索基金名称"), record);
    btnSearchFundNet = button("btnSearchFundNet", QStringLiteral("净值查询"), record);
    btnCalFundShare = button("btnCalFundShare", QStringLiteral("自动计算认购份额"), record);
    btnCalFundMoney = button("btnCalFundMoney", QStringLiteral("自动计算赎回金额"), record);
    // Both calculate buttons start hidden; OperationRules shows the one that fits the operation.
    btnCalFundShare->hide();
    btnCalFundMoney->hide();

    int row = 0;
    g->addWidget(BuddyLabel(QStringLiteral("交易日期："), datDate, record), row, 0);
    g->addWidget(datDate, row, 1);
    g->addWidget(BuddyLabel(QStringLiteral("基金种类："), cboFundKind, record), row, 2);
    g->addWidget(cboFundKind, row, 3, 1, 2);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("操作："), cboOpKind, record), row, 0);
    g->addWidget(cboOpKind, row, 1);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("基金代码："), cboFundCode, record), row, 0);
    g->addWidget(cboFundCode, row, 1);
    g->addWidget(btnSearchFundCode, row, 2, 1, 2);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("基金名称："), txtFundName, record), row, 0);
    g->addWidget(txtFundName, row, 1, 1, 4);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("净值："), txtFundNet, record), row, 0);
    g->addWidget(txtFundNet, row, 1);
    g->addWidget(btnSearchFundNet, row, 2, 1, 2);
    lblFundNetDate = new QLabel(record);
    lblFundNetDate->setObjectName(QStringLiteral("lblFundNetDate"));
    // Hidden until showNetDate finds that the NAV belongs to a day other than the trade date.
    lblFundNetDate->setStyleSheet(QStringLiteral("color: #B00000;"));
    lblFundNetDate->hide();
    g->addWidget(lblFundNetDate, row, 4);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("费率："), cboFundRatio, record), row, 0);
    auto *ratioRow = new QHBoxLayout;
    ratioRow->addWidget(cboFundRatio, 1);
    ratioRow->addWidget(new QLabel(QStringLiteral("%"), record));
    g->addLayout(ratioRow, row, 1);
    g->addWidget(BuddyLabel(QStringLiteral("前端后端："), cboQianHouDuan, record), row, 2);
    g->addWidget(cboQianHouDuan, row, 3, 1, 2);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("分红方式："), cboBonusKind, record), row, 0);
    g->addWidget(cboBonusKind, row, 1);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("金额："), txtFundMoney, record), row, 0);
    g->addWidget(txtFundMoney, row, 1);
    g->addWidget(btnCalFundMoney, row, 2, 1, 3);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("份额："), txtFundShare, record), row, 0);
    g->addWidget(txtFundShare, row, 1);
    g->addWidget(btnCalFundShare, row, 2, 1, 3);
    ++row;
    g->addWidget(BuddyLabel(QStringLiteral("备注："), txtNote, record), row, 0);
    g->addWidget(txtNote, row, 1, 1, 4);
    ++row;
    g->addWidget(lblVLR, row, 0, 1, 2);
    g->addWidget(txtVLR, row, 2);
    g->setColumnStretch(1, 1);
    left->addWidget(record);

    pageFundHelp = new QTabWidget(this);
    pageFundHelp->setObjectName(QStringLiteral("pageFundHelp"));
    auto helpPage = [&](const char *name, const QString &caption, const QString &text) {
        auto *l = new QLabel(text);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setMargin(6);
        pageFundHelp->addTab(l, caption);
    };
    helpPage("lblHelpBuy", QStringLiteral("开放式基金-认/申购"),
             QStringLiteral("用户输入“基金代码”，点击按钮“按代码搜索”会自动显示“基金名称”\r\n\r\n净值可以自动查询计算，"
                            "如果没有显示净值，可以点击按钮“净值查询”查询。\r\n\r\n申购份额可以点击按钮“自动计算认购份额”获得。\r\n"));
    helpPage("lblHelpRedeem", QStringLiteral("开放式基金-赎回"),
             QStringLiteral("申购份额可以在输入“份额”后，点击按钮“自动计算赎回金额”获得。\r\n"));
    // The help tabs take no focus, so they stay out of the Tab path that order[] sets.
    pageFundHelp->setFocusPolicy(Qt::NoFocus);
    pageFundHelp->tabBar()->setFocusPolicy(Qt::NoFocus);
    pageFundHelp->setMaximumHeight(130);
    left->addWidget(pageFundHelp);

    auto *buttons = new QHBoxLayout;
    btnSaveRecord = button("btnSaveRecord", QStringLiteral("继续增加"), this);
    btnSaveQuit = button("btnSaveQuit", QStringLiteral("增加后关闭"), this);
    btnClose = button("btnClose", QStringLiteral("关闭"), this);
    buttons->addStretch();
    buttons->addWidget(btnSaveRecord);
    buttons->addWidget(btnSaveQuit);
    buttons->addWidget(btnClose);
    left->addLayout(buttons);

    // The code search panel.
    panFundNameShort = new QGroupBox(QStringLiteral("基金代码名称搜索"), this);
    panFundNameShort->setObjectName(QStringLiteral("panFundNameShort"));
    auto *sg = new QGridLayout(panFundNameShort);
    txtSearchFund = new QLineEdit(panFundNameShort);
    txtSearchFund->setObjectName(QStringLiteral("txtSearchFund"));
    txtSearchFund->setMaxLength(80);
    btnSearchFund = button("btnSearchFund", QStringLiteral("搜索"), panFundNameShort);
    lstFundCodeName = new QListWidget(panFundNameShort);
    lstFundCodeName->setObjectName(QStringLiteral("lstFundCodeName"));
    auto *searchHelp = new QLabel(QStringLiteral("输入基金代码或者基金名称，点击“搜索”\r\n按钮即可。\r\n\r\n鼠标双击选中的基金代码和基金简称，自\r\n"
                                                 "动填入到“基金代码”和“基金名称”输入框。"),
                                  panFundNameShort);
    searchHelp->setObjectName(QStringLiteral("lblSearchFundHelp"));
    sg->addWidget(BuddyLabel(QStringLiteral("输入："), txtSearchFund, panFundNameShort), 0, 0);
    sg->addWidget(txtSearchFund, 0, 1);
    sg->addWidget(btnSearchFund, 0, 2);
    sg->addWidget(BuddyLabel(QStringLiteral("搜索结果："), lstFundCodeName, panFundNameShort), 1, 0, 1, 3);
    sg->addWidget(lstFundCodeName, 2, 0, 1, 3);
    sg->addWidget(searchHelp, 3, 0, 1, 3);
    panFundNameShort->setFixedWidth(270);
    outer->addWidget(panFundNameShort);

    // The Tab order follows the record; the search panel comes after the buttons.
    QWidget *order[] = {datDate,        cboFundKind,       cboOpKind,    cboFundCode,     btnSearchFundCode,
                        txtFundNet,     btnSearchFundNet,  cboFundRatio, cboQianHouDuan,  cboBonusKind,
                        txtFundMoney,   btnCalFundMoney,   txtFundShare, btnCalFundShare, txtNote,
                        btnSaveRecord,  btnSaveQuit,       btnClose,     txtSearchFund,   btnSearchFund,
                        lstFundCodeName};
    // Chains each widget to the next in order; the chain ends at lstFundCodeName with no link back
    // to datDate.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    // A NAV typed, or another trade date, is no longer the day the label names.
    connect(txtFundNet, &QLineEdit::textEdited, lblFundNetDate, &QWidget::hide);
    connect(datDate, &QDateEdit::dateChanged, lblFundNetDate, &QWidget::hide);
    // KindRule refills the operations (addItems into the emptied box makes the first one current),
    // and OperationRules then follows the operation it leaves current.
    connect(cboFundKind, &QComboBox::activated, this, [this] { KindRule(); OperationRules(); });
    connect(cboOpKind, &QComboBox::activated, this, [this] { OperationRules(); });
    connect(btnSearchFundCode, &QPushButton::clicked, this, &TfrmFundInput::LookupName);
    connect(btnSearchFundNet, &QPushButton::clicked, this, &TfrmFundInput::QueryNav);
    connect(btnCalFundShare, &QPushButton::clicked, this, &TfrmFundInput::CalculateShares);
    connect(btnCalFundMoney, &QPushButton::clicked, this, &TfrmFundInput::CalculateMoney);
    connect(btnSearchFund, &QPushButton::clicked, this, &TfrmFundInput::SearchFund);
    connect(lstFundCodeName, &QListWidget::itemDoubleClicked, this, &TfrmFundInput::TakeSearchLine);
    connect(btnSaveRecord, &QPushButton::clicked, this, [this] { Save(false); });
    connect(btnSaveQuit, &QPushButton::clicked, this, [this] { Save(true); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // The calendar offers today at a keystroke's reach.
    if (auto *calendarLayout = qobject_cast<QVBoxLayout *>(datDate->calendarWidget()->layout())) {
        auto *today = new QPushButton(QStringLiteral("今天"), datDate->calendarWidget());
        today->setObjectName(QStringLiteral("btnCalendarToday"));
        today->setAutoDefault(false);
        calendarLayout->addWidget(today);
        connect(today, &QPushButton::clicked, this, [this] {
            datDate->setDate(Clock::today());
            datDate->calendarWidget()->setSelectedDate(Clock::today());
            // Hides the popup window that holds the calendar. The focus moves through a queued
            // call, so it lands after the popup has closed.
            datDate->calendarWidget()->window()->hide();
            QMetaObject::invokeMethod(cboFundKind, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        });
    }
    // Picking a day in the calendar moves on to the fund kind.
    connect(datDate->calendarWidget(), &QCalendarWidget::clicked, this,
            [this] { QMetaObject::invokeMethod(cboFundKind, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection); });
    connect(datDate->calendarWidget(), &QCalendarWidget::activated, this,
            [this] { QMetaObject::invokeMethod(cboFundKind, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection); });

    // These widgets report focus loss and key presses to eventFilter. The focus-out check acts
    // only on the five boxes it tests, while the Enter handling applies to all of them.
    for (QWidget *w : std::initializer_list<QWidget *>{datDate, cboFundKind, cboOpKind, cboFundCode, txtFundName,
                                                       txtFundNet, cboFundRatio, cboQianHouDuan, txtFundMoney,
                                                       txtFundShare, txtNote, txtSearchFund, lstFundCodeName})
        w->installEventFilter(this);
    // An editable box's line edit has the focus while the user types, so Enter there reaches the
    // filter only through the line edit itself.
    cboFundCode->lineEdit()->installEventFilter(this);
    cboFundRatio->lineEdit()->installEventFilter(this);
    // Filtered so that Enter on a focused button clicks it; see eventFilter.
    for (QPushButton *b : {btnSearchFundCode, btnSearchFundNet, btnCalFundShare, btnCalFundMoney, btnSaveRecord,
                           btnSaveQuit, btnClose, btnSearchFund})
        b->installEventFilter(this);
    resize(760, 520);
}

// --- Showing -------------------------------------------------------------

int TfrmFundInput::exec()
{
    // Reset on every opening. done() sets m_closing, and a refusal flag left over from an earlier
    // opening would otherwise make checkBeforeSave refuse every save.
    m_closing = false;
    m_refusalPending = false;
    lblFundNetDate->hide();
    txtSearchFund->clear();
    lstFundCodeName->clear();
    // The preparation runs inside the host's guard. When guard returns false the dialog is not
    // shown and exec returns Rejected.
    const bool ok = m_host.guard([this] {
        if (m_store.EditMode == EditChange) prepareChange();
        else prepareAdd();
    });
    if (!ok) return QDialog::Rejected;
    datDate->setFocus();
    return QDialog::exec();
}

void TfrmFundInput::prepareAdd()
{
    // Sets every box up for a new record: today's date, empty amounts, front-end charging, no
    // bonus method, and the open-end kind with its operations.
    datDate->setDate(Clock::today());
    txtFundNet->setAmount({});
    txtFundMoney->setAmount({});
    txtFundShare->setAmount({});
    txtVLR->setAmount({});
    setFixedItems(cboQianHouDuan, {kFrontEnd, kBackEnd});
    cboQianHouDuan->setCurrentIndex(0);
    setFixedItems(cboBonusKind, {QStringLiteral("现金分红"), QStringLiteral("红利再投资")});
    // -1 leaves the bonus method blank.
    cboBonusKind->setCurrentIndex(-1);
    txtNote->clear();
    cboFundKind->setEnabled(true);
    setFixedItems(cboFundKind, {kOpenEnd});
    cboFundKind->setCurrentIndex(0);
    // KindRule fills the operations for the chosen kind before SelectComboText picks 认/申购 among
    // them.
    KindRule();
    cboFundCode->setCurrentIndex(-1);
    cboFundCode->setEditText(QString());
    txtFundName->clear();
    cboOpKind->setEnabled(true);
    SelectComboText(cboOpKind, kBuy);
    // Runs after the operation is set, so the enabled boxes and the visible calculate button match
    // 认/申购.
    OperationRules();
    // The code and ratio lists are reloaded from the user's list file at each opening, so they
    // include the entries appendNewEntry added since.
    LoadListToComboBox(cboFundCode, kFund, false, listIni(), QStringLiteral("fundcode"));
    LoadListToComboBox(cboFundRatio, kFund, false, listIni(), QStringLiteral("fundratio"));
    // Every opening starts from the ratio 0, also after "继续增加" emptied the box.
    cboFundRatio->setEditText(QStringLiteral("0"));
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-基金-增加记录"));
    btnSaveQuit->setText(QStringLiteral("增加后确认"));
    btnSaveRecord->setText(QStringLiteral("继续增加"));
    btnSaveRecord->show();
    // Counts the records of this opening; Save raises it after each 继续增加 and shows it in the
    // title.
    m_counter = 1;
}

void TfrmFundInput::prepareChange()
{
    // Every box gets its entries before FillForm sets the values; fillFromRow then handles any
    // stored text that matches none of them.
    LoadListToComboBox(cboFundCode, kFund, false, listIni(), QStringLiteral("fundcode"));
    LoadListToComboBox(cboFundRatio, kFund, false, listIni(), QStringLiteral("fundratio"));
    setFixedItems(cboFundKind, {kOpenEnd});
    setFixedItems(cboOpKind, {kBuy, kRedeem});
    setFixedItems(cboQianHouDuan, {kFrontEnd, kBackEnd});
    setFixedItems(cboBonusKind, {QStringLiteral("现金分红"), QStringLiteral("红利再投资")});
    m_store.ReadCurrentRow();
    fillFromRow();
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-基金-修改记录"));
    btnSaveQuit->setText(QStringLiteral("修改后确认"));
    // Only the one row is changed, so 继续增加 is hidden.
    btnSaveRecord->hide();
    // The rules follow the stored operation, and the kind and operation are then locked.
    OperationRules();
    cboFundKind->setEnabled(false);
    cboOpKind->setEnabled(false);
}

void TfrmFundInput::fillFromRow()
{
    // Sets the controls from the row that ReadCurrentRow read just before.
    m_store.FillForm();
    // A stored text that is not among a box's entries (a code picked from the
    // search, a ratio typed once, an operation such as 分红 written elsewhere)
    // still shows, and so is saved unchanged.
    const std::pair<QComboBox *, int> boxes[] = {{cboFundKind, 2},    {cboOpKind, 3},      {cboFundCode, 4},
                                                {cboFundRatio, 7},   {cboQianHouDuan, 8}, {cboBonusKind, 9}};
    // Handles each box whose stored text matched no entry, so its current index is still -1. An
    // editable box takes the text as its edit text; a fixed box gets it as an extra entry and
    // selects it. For example, a stored 分红 becomes a third entry of cboOpKind.
    for (const auto &[box, column] : boxes) {
        const QString stored = ValueText(m_store.FieldDefs[size_t(column)].Value);
        if (stored.isEmpty() || box->currentIndex() >= 0) continue;
        if (box->isEditable()) {
            box->setEditText(stored);
        } else {
            box->addItem(stored);
            box->setCurrentIndex(box->count() - 1);
        }
    }
}

// --- Rules ---------------------------------------------------------------

void TfrmFundInput::KindRule()
{
    // Only the open-end kind fills the operations; any other kind leaves cboOpKind as it was.
    if (cboFundKind->currentText() == kOpenEnd) setFixedItems(cboOpKind, {kBuy, kRedeem});
}

// First disables the ratio, charging, bonus, money and shares boxes and hides both calculate
// buttons. Only 认/申购 or 赎回 then enable four of those boxes again (not the bonus method) and show
// 自动计算认购份额 or 自动计算赎回金额 respectively. Any other operation, such as a stored 分红, leaves all five
// boxes disabled.
void TfrmFundInput::OperationRules()
{
    for (QWidget *w : std::initializer_list<QWidget *>{cboFundRatio, cboQianHouDuan, cboBonusKind, txtFundMoney,
                                                       txtFundShare})
        w->setEnabled(false);
    btnCalFundShare->hide();
    btnCalFundMoney->hide();
    const QString op = cboOpKind->currentText();
    if (op != kBuy && op != kRedeem) return;
    for (QWidget *w : std::initializer_list<QWidget *>{cboFundRatio, cboQianHouDuan, txtFundMoney, txtFundShare})
        w->setEnabled(true);
    (op == kBuy ? btnCalFundShare : btnCalFundMoney)->show();
}

void TfrmFundInput::LookupName()
{
    // Whatever FundNameOf returns for the code text, empty or not, replaces the name shown.
    txtFundName->setText(FundNameOf(m_host.app().FundList, cboFundCode->currentText()));
}

void TfrmFundInput::QueryNav()
{
    // The code, date and mode are left on TMain, which is handed to the loading window;
    // FundNetQuery selects the NAV query.
    TMain &main = m_host.app();
    main.QueryDate = datDate->date();
    main.QueryFundCode = cboFundCode->currentText();
    main.QueryMode = FundNetQuery;
    bool got = false;
    {
        // The loading window is modal and is destroyed at the end of this block, before its result
        // is used.
        TfrmLoading loading(main, this);
        got = loading.exec() == QDialog::Accepted;
    }
    // Only a NAV that arrived for this code and date goes into the box; after
    // a failure it keeps what it held (never the NAV of an earlier query).
    if (got) {
        txtFundNet->setAmount(Amount::fromUnits(main.LatestNet));
        showNetDate(main.LatestNetDate);
    }
    // The dialog may have closed while the loading window ran, so the focus is moved only if it is
    // still shown.
    if (isVisible()) {
        // As Tab would: the ratio is chosen whole, so typing replaces it.
        cboFundRatio->setFocus();
        cboFundRatio->lineEdit()->selectAll();
    }
}

void TfrmFundInput::showNetDate(const QString &netDate)
{
    // The server sends the NAV of the last day it has up to the trade date;
    // another day's NAV is said, not silently taken for the trade date's.
    const QString trade = datDate->date().toString(QStringLiteral("yyyy-MM-dd"));
    // An empty date, or one equal to the trade date in yyyy-MM-dd form, hides the label. Any other
    // date, such as the previous working day's, shows it.
    if (netDate.isEmpty() || netDate == trade) {
        lblFundNetDate->hide();
        return;
    }
    // Repeats the NAV box's formatted text together with the day that NAV belongs to.
    lblFundNetDate->setText(QStringLiteral("%1（%2 的净值）").arg(txtFundNet->text(), netDate));
    lblFundNetDate->show();
}

// Parses the ratio text exactly and then checks FeeRatioInRange. On failure it says why, focuses
// the ratio box, selects its text for retyping and returns false.
bool TfrmFundInput::readRatio(ExactDecimal &ratio)
{
    const QString text = cboFundRatio->currentText();
    QString why;
    if (!ParseExactDecimal(text, ratio)) why = QStringLiteral("费率“%1”不是有效的数字，请重新输入。").arg(text);
    else if (!FundArithmetic::FeeRatioInRange(ratio))
        why = QStringLiteral("费率“%1”不在 0 到 100 之间，请重新输入。").arg(text.trimmed());
    if (why.isEmpty()) return true;
    Messages::information(this, why);
    cboFundRatio->setFocus();
    if (cboFundRatio->lineEdit()) cboFundRatio->lineEdit()->selectAll();
    return false;
}

void TfrmFundInput::CalculateShares()
{
    // Does nothing unless the operation is 认/申购. The checks then run in order (charging method,
    // money not zero, NAV not zero, NAV not negative, ratio), and each one stops at the first
    // problem and puts the focus on its box.
    if (cboOpKind->currentText() != kBuy) return;
    if (cboQianHouDuan->currentText().isEmpty()) {
        Messages::information(this, QStringLiteral("请选择前端后端方式。"));
        cboQianHouDuan->setFocus();
        return;
    }
    const Amount money = txtFundMoney->amount();
    if (money.units() == 0) {
        Messages::information(this, QStringLiteral("没有输入金额，请重新输入。"));
        txtFundMoney->setFocus();
        return;
    }
    const Amount nav = txtFundNet->amount();
    if (nav.units() == 0) {
        Messages::information(this, QStringLiteral("没有输入净值，请重新输入。"));
        txtFundNet->setFocus();
        return;
    }
    if (nav.units() < 0) {
        Messages::information(this, QStringLiteral("净值不能是负数，请重新输入。"));
        txtFundNet->setFocus();
        return;
    }
    ExactDecimal ratio;
    if (!readRatio(ratio)) return;
    // Any charging text other than 前端 counts as back-end.
    const bool front = cboQianHouDuan->currentText() == kFrontEnd;
    Amount shares, saving;
    FundArithmetic::Refusal why = FundArithmetic::PurchaseShares(money, nav, ratio, front, shares);
    // The saving is computed only for front-end charging, and only after the shares succeed. A
    // refusal from either call is reported by kind: RatioOutOfRange points to the ratio box, and
    // any other refusal points to the money box.
    if (why == FundArithmetic::Refusal::None && front) why = FundArithmetic::VeloraSaving(money, ratio, saving);
    if (why != FundArithmetic::Refusal::None) {
        if (why == FundArithmetic::Refusal::RatioOutOfRange) {
            Messages::information(this, QStringLiteral("费率超出可以计算的范围，请重新输入。"));
            cboFundRatio->setFocus();
        } else {
            Messages::information(this, QStringLiteral("金额太大，无法计算份额，请重新输入。"));
            txtFundMoney->setFocus();
        }
        return;
    }
    // Shares are written only when every step succeeded; with back-end charging, txtVLR keeps
    // whatever it held before.
    txtFundShare->setAmount(shares);
    if (front) txtVLR->setAmount(saving);
}

void TfrmFundInput::CalculateMoney()
{
    // Follows CalculateShares for 赎回, but the charging method is checked after the NAV, and any
    // refusal from RedemptionMoney is reported as shares too large.
    if (cboOpKind->currentText() != kRedeem) return;
    const Amount shares = txtFundShare->amount();
    if (shares.units() == 0) {
        Messages::information(this, QStringLiteral("没有输入份额，请重新输入。"));
        txtFundShare->setFocus();
        return;
    }
    const Amount nav = txtFundNet->amount();
    if (nav.units() == 0) {
        Messages::information(this, QStringLiteral("没有输入净值，请重新输入。"));
        txtFundNet->setFocus();
        return;
    }
    if (nav.units() < 0) {
        Messages::information(this, QStringLiteral("净值不能是负数，请重新输入。"));
        txtFundNet->setFocus();
        return;
    }
    if (cboQianHouDuan->currentText().isEmpty()) {
        Messages::information(this, QStringLiteral("没有选择前后端方式，请重新输入。"));
        cboQianHouDuan->setFocus();
        return;
    }
    ExactDecimal ratio;
    if (!readRatio(ratio)) return;
    Amount money;
    if (FundArithmetic::RedemptionMoney(shares, nav, ratio, money) != FundArithmetic::Refusal::None) {
        Messages::information(this, QStringLiteral("份额太大，无法计算金额，请重新输入。"));
        txtFundShare->setFocus();
        return;
    }
    txtFundMoney->setAmount(money);
}

// --- The code search panel --------------------------------------------------

void TfrmFundInput::SearchFund()
{
    const QString text = txtSearchFund->text();
    // Only an entirely empty text is refused here; text made only of blanks goes on to
    // SearchFundList.
    if (text.isEmpty()) {
        Messages::information(this, QStringLiteral("请输入基金代码或者基金名称，再点击“搜索”按钮进行搜索。"));
        txtSearchFund->setFocus();
        return;
    }
    const QStringList lines = SearchFundList(m_host.app().FundList, text);
    if (lines.isEmpty()) return; // the list keeps its old lines
    lstFundCodeName->clear();
    lstFundCodeName->addItems(lines);
    // The first hit is made current, so Enter or a double click can take it at once.
    lstFundCodeName->setCurrentRow(0);
}

void TfrmFundInput::TakeSearchLine()
{
    QListWidgetItem *item = lstFundCodeName->currentItem();
    if (!item) return;
    const QString line = item->text();
    cboFundCode->setCurrentIndex(-1);
    // The code is the line's first six characters and the name is its second comma-separated
    // field. For example, "123456,示例基金" gives code 123456 and name 示例基金.
    cboFundCode->setEditText(line.left(6));
    txtFundName->setText(line.section(u',', 1, 1));
}

// --- Leaving boxes ---------------------------------------------------------

void TfrmFundInput::refuse(QWidget *box, const QString &)
{
    // Refused after the focus change has finished, so the selection and the
    // focus given back are not undone by the box losing the focus.
    QPointer<QWidget> guard(box);
    // The flag stays set until the queued call runs, and meanwhile checkBeforeSave holds back any
    // save.
    m_refusalPending = true;
    QMetaObject::invokeMethod(this, [this, guard] {
        m_refusalPending = false;
        // The QPointer is null if the box has been destroyed, and a closed dialog shows no
        // message.
        if (!guard || !isVisible()) return;
        refuseNow(guard);
    }, Qt::QueuedConnection);
}

void TfrmFundInput::refuseNow(QWidget *box)
{
    // While m_inLeave is set, eventFilter ignores focus-outs, so giving the focus back to this box
    // does not start a leaving check on the widget that loses it.
    m_inLeave = true;
    Messages::information(this, kRefused);
    box->setFocus();
    if (auto *c = qobject_cast<QComboBox *>(box)) {
        if (c->lineEdit()) c->lineEdit()->selectAll();
    } else if (auto *l = qobject_cast<QLineEdit *>(box)) {
        l->selectAll();
    }
    m_inLeave = false;
}

// Returns the first of the five checked boxes, in this order, whose text holds a '. Combo boxes
// are read by currentText and the others as QLineEdit; it returns nullptr when none does.
QWidget *TfrmFundInput::boxWithQuote() const
{
    for (QWidget *box : std::initializer_list<QWidget *>{cboFundKind, cboFundCode, cboFundRatio, txtFundName, txtNote}) {
        const QString text = qobject_cast<QComboBox *>(box) ? static_cast<QComboBox *>(box)->currentText()
                                                            : static_cast<QLineEdit *>(box)->text();
        if (text.contains(u'\'')) return box;
    }
    return nullptr;
}

// Runs when one of the five checked boxes loses the focus. A ' refuses the box; otherwise, leaving
// the code box starts the lookup, and leaving the ratio box adds a new ratio to the list.
void TfrmFundInput::leaveBox(QWidget *box)
{
    QString text;
    if (auto *c = qobject_cast<QComboBox *>(box)) text = c->currentText();
    else if (auto *l = qobject_cast<QLineEdit *>(box)) text = l->text();
    if (text.contains(u'\'')) {
        refuse(box, text);
        return;
    }
    if (box == cboFundCode) {
        // The name lookup and the NAV query run once the focus has moved,
        // outside the focus change (the query shows a modal window).
        QMetaObject::invokeMethod(this, &TfrmFundInput::codeLeft, Qt::QueuedConnection);
    } else if (box == cboFundRatio) {
        appendNewEntry(cboFundRatio, QStringLiteral("fundratio"));
    }
}

void TfrmFundInput::codeLeft()
{
    // m_closing stops the lookup when the focus left the code box because the dialog was closing.
    if (!isVisible() || m_closing) return;
    LookupName();
    // No code, nothing to ask the server for.
    if (!cboFundCode->currentText().trimmed().isEmpty()) QueryNav();
    // QueryNav may have let the dialog close, so the code is added to the list only while the
    // dialog is still shown.
    if (isVisible()) appendNewEntry(cboFundCode, QStringLiteral("fundcode"));
}

// Adds the box's text to the named list and reloads the box, but only for a non-empty text without
// a ' that exactly matches no entry yet (case and blanks count). The edit text is set again after
// the reload so the box still shows what was typed.
void TfrmFundInput::appendNewEntry(QComboBox *box, const QString &list)
{
    const QString text = box->currentText();
    if (text.isEmpty() || text.contains(u'\'')) return;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemText(i) == text) return;
    m_host.guard([&] {
        AppendToList(text, kFund, listIni(), list);
        LoadListToComboBox(box, kFund, false, listIni(), list);
        box->setEditText(text);
    });
}

// --- Saving --------------------------------------------------------------

bool TfrmFundInput::checkBeforeSave()
{
    // A box left with a "'" has its refusal on the way: that one speaks.
    if (m_refusalPending) return false;
    // Saved without leaving the box (a click, a key): refused here, before
    // anything is written or cleared.
    if (QWidget *box = boxWithQuote()) {
        refuseNow(box);
        return false;
    }
    ExactDecimal ratio;
    // An empty ratio passes; any other text must parse and be in range.
    if (!cboFundRatio->currentText().trimmed().isEmpty() && !readRatio(ratio)) return false;
    // A negative NAV is refused at save too, even when no calculation was run.
    if (txtFundNet->amount().units() < 0) {
        Messages::information(this, QStringLiteral("净值不能是负数，请重新输入。"));
        txtFundNet->setFocus();
        txtFundNet->selectAll();
        return false;
    }
    return true;
}

void TfrmFundInput::Save(bool quit)
{
    if (!checkBeforeSave()) return;
    // ConfirmZeroAmount is told whether the money is zero, and a false answer stops the save.
    if (!ConfirmZeroAmount(this, txtFundMoney, txtFundMoney->amount().units() == 0)) return;
    // WriteRecord is given AfterSave. When it returns false, the dialog stays open and keeps every
    // box as it was.
    if (!WriteRecord(m_host, m_store, AfterSave)) return;
    if (quit) {
        accept();
        return;
    }
    // For 继续增加 the focus returns to the date and the boxes are emptied for the next record. The
    // date, the kind and the operation are kept, and the charging goes back to 前端.
    datDate->setFocus();
    cboFundCode->setCurrentIndex(-1);
    cboFundCode->setEditText(QString());
    txtFundName->clear();
    txtFundNet->setAmount({});
    lblFundNetDate->hide();
    cboFundRatio->setCurrentIndex(-1);
    cboFundRatio->setEditText(QString());
    txtFundMoney->setAmount({});
    txtFundShare->setAmount({});
    txtVLR->setAmount({});
    txtNote->clear();
    SelectComboText(cboQianHouDuan, kFrontEnd);
    cboBonusKind->setCurrentIndex(-1);
    ++m_counter;
    // The title shows the number of the record being entered; after the first save it reads
    // 输入第2条记录.
    setWindowTitle(m_host.app().AppTitle + QStringLiteral("-基金-增加记录-输入第%1条记录").arg(m_counter));
}

void TfrmFundInput::done(int result)
{
    // Set before the base done() hides the dialog, so the focus-outs and the queued code lookup
    // that closing causes are ignored.
    m_closing = true;
    QDialog::done(result);
}

// --- Keys ------------------------------------------------------------------

bool TfrmFundInput::eventFilter(QObject *watched, QEvent *event)
{
    // Focus-outs are skipped while refuseNow moves the focus, and once the dialog is closing.
    if (event->type() == QEvent::FocusOut && !m_inLeave && !m_closing) {
        auto *w = qobject_cast<QWidget *>(watched);
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        const bool checked = w == cboFundKind || w == cboFundCode || w == cboFundRatio || w == txtFundName ||
                             w == txtNote;
        // The focus moving into the box's own popup or to another window
        // (a message, the waiting window) is no leaving.
        if (checked && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) leaveBox(w);
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only a plain Enter is handled; with any modifier the key goes on to the widget.
        const bool enter = (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                           key->modifiers() == Qt::NoModifier;
        if (enter) {
            // On a button Enter presses it, as the keyboard user expects.
            if (auto *b = qobject_cast<QPushButton *>(watched)) {
                // A disabled button swallows Enter without doing anything.
                if (b->isEnabled()) b->click();
                return true;
            }
            // Enter in the search box searches and in the result list takes the current line; in
            // every other filtered box it moves the focus on.
            if (watched == txtSearchFund) SearchFund();
            else if (watched == lstFundCodeName) TakeSearchLine();
            else focusNextChild(); // Enter moves on, as Tab does
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
