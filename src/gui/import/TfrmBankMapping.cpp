/*
 * Shows a dialog in which the user says which columns of a bank statement hold the date, amount,
 * direction and other fields, with a live preview of the first rows read that way. The constructor
 * builds the form and fills each column box from the bill's header. It then selects the
 * GuessBankMapping guess and only after that connects every control to refreshPreview. Mapping()
 * reads the controls back into a BankMapping. refreshPreview and accept both run MapBankTable on a
 * copy, so the held bill keeps its raw table. encodingChanged re-reads the kept bytes so the
 * header and table follow the chosen encoding. accept closes the dialog only when the mapping
 * reports no problem and every row reads.
 */
#include "TfrmBankMapping.h"

#include "widgets/MessageService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <iterator>

using namespace billtext;

namespace {

// A label for `control`: its buddy, so the control is named by the label's
// text without the colon.
QLabel *labelFor(const QString &text, QWidget *control, QWidget *parent)
{
    // As the buddy, the control takes focus through the label's shortcut.
    auto *l = new QLabel(text, parent);
    l->setBuddy(control);
    QString name = text;
    while (name.endsWith(u'：') || name.endsWith(u':')) name.chop(1);
    control->setAccessibleName(name.remove(u'&'));
    return l;
}

} // namespace

// The raw bytes are kept so the bill can be read again in another encoding.
TfrmBankMapping::TfrmBankMapping(const QByteArray &bytes, const Bill &bill, const QString &appTitle, QWidget *parent)
    : QDialog(parent), m_bytes(bytes), m_bill(bill)
{
    setObjectName(QStringLiteral("frmBankMapping"));
    setWindowTitle(appTitle + QStringLiteral("-银行账单的列"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    auto *help = new QLabel(QStringLiteral("这份账单不是支付宝或微信支付的格式。请指出各列的含义（只需一次：\n"
                                           "以后导入表头相同的账单时会自动使用这里的设置）。金额可以是一列带正负号的金额，\n"
                                           "也可以是一列金额加一列“收/支”（借/贷），或者分开的“收入”、“支出”两列。%1")
                                .arg(bill.noHeader ? QStringLiteral("\n这份账单没有表头行，各列按顺序称为第1列、第2列……")
                                                   : QString()),
                            this);
    help->setObjectName(QStringLiteral("lblMapHelp"));
    outer->addWidget(help);

    auto *grid = new QGridLayout;
    auto combo = [&](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    cboMapEncoding = combo("cboMapEncoding");
    // The item data holds the Encoding as an int; Mapping and encodingChanged read it back.
    cboMapEncoding->addItem(QStringLiteral("GBK"), int(Encoding::Gbk));
    cboMapEncoding->addItem(QStringLiteral("UTF-8"), int(Encoding::Utf8));
    // A bill read as UTF-8 selects the second item, and any other encoding the first.
    cboMapEncoding->setCurrentIndex(bill.encoding == Encoding::Utf8 ? 1 : 0);
    // For a bill read from a spreadsheet the box is disabled, and Mapping sets Encoding::Detect
    // instead.
    if (bill.fromSheet) cboMapEncoding->setEnabled(false);
    txtMapName = new QLineEdit(this);
    txtMapName->setObjectName(QStringLiteral("txtMapName"));
    txtMapName->setMaxLength(40);
    cboMapDate = combo("cboMapDate");
    cboMapDateOrder = combo("cboMapDateOrder");
    // The item data holds the DateOrder as an int, matched by setMapping and read by Mapping.
    cboMapDateOrder->addItem(QStringLiteral("年月日（2024-03-05、20240305、03-05）"), int(DateOrder::YearFirst));
    cboMapDateOrder->addItem(QStringLiteral("日/月/年（05/03/2024）"), int(DateOrder::DayFirst));
    cboMapDateOrder->addItem(QStringLiteral("月/日/年（03/05/2024）"), int(DateOrder::MonthFirst));
    cboMapAmount = combo("cboMapAmount");
    cboMapDirection = combo("cboMapDirection");
    cboMapStatus = combo("cboMapStatus");
    chkMapExpensePositive = new QCheckBox(QStringLiteral("金额为正数的是支出"), this);
    chkMapExpensePositive->setObjectName(QStringLiteral("chkMapExpensePositive"));
    cboMapIncome = combo("cboMapIncome");
    cboMapExpense = combo("cboMapExpense");
    cboMapNote = combo("cboMapNote");
    cboMapCounterparty = combo("cboMapCounterparty");
    cboMapNumber = combo("cboMapNumber");
    cboMapCard = combo("cboMapCard");
    // place() puts a label at `col` and its control at `col + 1` on the current row, so each row
    // holds two pairs and row is advanced between them.
    int row = 0;
    auto place = [&](const QString &text, QWidget *w, int col) {
        grid->addWidget(labelFor(text, w, this), row, col);
        grid->addWidget(w, row, col + 1);
    };
    place(QStringLiteral("账单名称："), txtMapName, 0);
    place(QStringLiteral("文件编码："), cboMapEncoding, 2);
    ++row;
    place(QStringLiteral("日期："), cboMapDate, 0);
    place(QStringLiteral("日期顺序："), cboMapDateOrder, 2);
    ++row;
    place(QStringLiteral("金额（带正负号）："), cboMapAmount, 0);
    // The checkbox has no label and spans the right-hand pair of columns.
    grid->addWidget(chkMapExpensePositive, row, 2, 1, 2);
    ++row;
    place(QStringLiteral("收/支（借/贷）："), cboMapDirection, 0);
    place(QStringLiteral("说明："), cboMapNote, 2);
    ++row;
    place(QStringLiteral("收入金额："), cboMapIncome, 0);
    place(QStringLiteral("支出金额："), cboMapExpense, 2);
    ++row;
    place(QStringLiteral("交易对方："), cboMapCounterparty, 0);
    place(QStringLiteral("交易号："), cboMapNumber, 2);
    ++row;
    place(QStringLiteral("卡号或账户："), cboMapCard, 0);
    place(QStringLiteral("交易状态（失败的跳过）："), cboMapStatus, 2);
    outer->addLayout(grid);

    grdMapPreview = new QTableWidget(this);
    grdMapPreview->setObjectName(QStringLiteral("grdMapPreview"));
    grdMapPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMapPreview->setTabKeyNavigation(false); // Tab goes on to the buttons
    grdMapPreview->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(labelFor(QStringLiteral("按这样的设置读出的前几行："), grdMapPreview, this));
    outer->addWidget(grdMapPreview, 1);
    lblMapProblem = new QLabel(this);
    lblMapProblem->setObjectName(QStringLiteral("lblMapProblem"));
    lblMapProblem->setStyleSheet(QStringLiteral("color: #B00000;"));
    outer->addWidget(lblMapProblem);

    auto *buttons = new QHBoxLayout;
    btnMapOk = new QPushButton(QStringLiteral("确定"), this);
    btnMapOk->setObjectName(QStringLiteral("btnMapOk"));
    btnMapOk->setDefault(true);
    btnMapCancel = new QPushButton(QStringLiteral("取消"), this);
    btnMapCancel->setObjectName(QStringLiteral("btnMapCancel"));
    buttons->addStretch();
    buttons->addWidget(btnMapOk);
    buttons->addWidget(btnMapCancel);
    outer->addLayout(buttons);
    // Tab goes through the boxes as they read, row by row, left to right.
    QWidget *order[] = {txtMapName,         cboMapEncoding, cboMapDate,   cboMapDateOrder, cboMapAmount,
                        chkMapExpensePositive, cboMapDirection, cboMapNote, cboMapIncome, cboMapExpense,
                        cboMapCounterparty, cboMapNumber,   cboMapCard,   cboMapStatus,    grdMapPreview,
                        btnMapOk,           btnMapCancel};
    // Each control is chained to the next, following the array's order.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
    connect(btnMapOk, &QPushButton::clicked, this, &TfrmBankMapping::accept);
    connect(btnMapCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The boxes must hold their column items before setMapping looks up column numbers. A guessed
    // column absent from the header falls back to "（无）".
    fillColumns();
    BankMapping guess = GuessBankMapping(m_bill);
    // The guessed name is replaced by a fixed default, which the user can edit.
    guess.name = QStringLiteral("银行卡");
    setMapping(guess);
    QList<QComboBox *> boxes = columnBoxes();
    boxes << cboMapDateOrder;
    // The connections are made after setMapping, so filling in the guess does not redraw the
    // preview for each box; a single refreshPreview follows. The date-order box is added because
    // it is not a column box.
    for (QComboBox *c : boxes) connect(c, &QComboBox::currentIndexChanged, this, &TfrmBankMapping::refreshPreview);
    connect(chkMapExpensePositive, &QCheckBox::toggled, this, &TfrmBankMapping::refreshPreview);
    connect(txtMapName, &QLineEdit::textChanged, this, &TfrmBankMapping::refreshPreview);
    // The encoding has its own handler, since changing it changes the columns themselves.
    connect(cboMapEncoding, &QComboBox::currentIndexChanged, this, &TfrmBankMapping::encodingChanged);
    refreshPreview();
    resize(760, 520);
}

void TfrmBankMapping::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The name is focused and selected so that typing replaces the default.
    txtMapName->setFocus();
    txtMapName->selectAll();
}

QList<QComboBox *> TfrmBankMapping::columnBoxes() const
{
    // These are the ten boxes whose items are columns; the encoding and date-order boxes are not.
    return {cboMapDate,         cboMapAmount, cboMapDirection, cboMapIncome, cboMapExpense, cboMapNote,
            cboMapCounterparty, cboMapNumber, cboMapCard,      cboMapStatus};
}

void TfrmBankMapping::fillColumns()
{
    for (QComboBox *c : columnBoxes()) {
        // Blocking signals keeps clear() and addItem() from running refreshPreview part-way
        // through the fill.
        const QSignalBlocker block(c);
        // The chosen column number is kept so it can be selected again after refilling; -1 stands
        // for none.
        const int keep = c->currentData().isValid() ? c->currentData().toInt() : -1;
        c->clear();
        // The data -1 means "no column"; Mapping passes it on unchanged.
        c->addItem(QStringLiteral("（无）"), -1);
        for (int i = 0; i < m_bill.header.size(); ++i)
            c->addItem(QStringLiteral("第%1列 %2").arg(i + 1).arg(m_bill.header[i]), i);
        // findData gives -1 when the kept column no longer exists, for example after a re-read
        // with fewer columns, and max() then falls back to "（无）".
        c->setCurrentIndex(std::max(0, c->findData(keep)));
    }
}

void TfrmBankMapping::setMapping(const BankMapping &m)
{
    // The same fallback applies: a column number missing from the box selects "（无）".
    auto set = [](QComboBox *c, int col) { c->setCurrentIndex(std::max(0, c->findData(col))); };
    set(cboMapDate, m.date);
    set(cboMapAmount, m.amount);
    set(cboMapIncome, m.income);
    set(cboMapExpense, m.expense);
    set(cboMapNote, m.note);
    set(cboMapCounterparty, m.counterparty);
    set(cboMapNumber, m.number);
    set(cboMapCard, m.card);
    set(cboMapDirection, m.direction);
    set(cboMapStatus, m.status);
    cboMapDateOrder->setCurrentIndex(std::max(0, cboMapDateOrder->findData(int(m.dateOrder))));
    chkMapExpensePositive->setChecked(m.expenseIsPositive);
    txtMapName->setText(m.name);
}

BankMapping TfrmBankMapping::Mapping() const
{
    BankMapping m;
    m.name = txtMapName->text().trimmed();
    // A bill from a spreadsheet always maps with Detect, whatever the disabled box shows.
    m.encoding = m_bill.fromSheet ? Encoding::Detect : Encoding(cboMapEncoding->currentData().toInt());
    m.date = cboMapDate->currentData().toInt();
    m.amount = cboMapAmount->currentData().toInt();
    m.expenseIsPositive = chkMapExpensePositive->isChecked();
    m.income = cboMapIncome->currentData().toInt();
    m.expense = cboMapExpense->currentData().toInt();
    m.note = cboMapNote->currentData().toInt();
    m.counterparty = cboMapCounterparty->currentData().toInt();
    m.number = cboMapNumber->currentData().toInt();
    m.card = cboMapCard->currentData().toInt();
    m.direction = cboMapDirection->currentData().toInt();
    m.status = cboMapStatus->currentData().toInt();
    m.dateOrder = DateOrder(cboMapDateOrder->currentData().toInt());
    // noHeader comes from the bill, not from any control.
    m.noHeader = m_bill.noHeader;
    return m;
}

void TfrmBankMapping::encodingChanged()
{
    BillReadOptions o;
    o.encoding = Encoding(cboMapEncoding->currentData().toInt());
    // Only the encoding is set, and the other read options keep their defaults. The whole bill is
    // replaced, and the boxes keep their choices by column number.
    const Bill again = ReadBill(m_bytes, o);
    m_bill = again;
    fillColumns();
    refreshPreview();
}

void TfrmBankMapping::refreshPreview()
{
    grdMapPreview->clear();
    // A bill that failed to read and has no table has nothing to preview; its error is shown and
    // OK stays disabled.
    if (!m_bill.ok() && m_bill.table.isEmpty()) {
        lblMapProblem->setText(m_bill.error);
        grdMapPreview->setRowCount(0);
        btnMapOk->setEnabled(false);
        return;
    }
    const BankMapping m = Mapping();
    // The preview maps a copy cut to the first 8 rows, so m_bill keeps its full unmapped table.
    Bill preview = m_bill;
    preview.table = m_bill.table.mid(0, 8);
    MapBankTable(preview, m);
    lblMapProblem->setText(preview.error);
    // OK follows the preview, which checks only the first 8 rows; accept() checks every row.
    btnMapOk->setEnabled(preview.ok());
    const QStringList heads{QStringLiteral("日期"), QStringLiteral("收/支"), QStringLiteral("金额"), QStringLiteral("交易对方"),
                            QStringLiteral("说明"), QStringLiteral("交易号")};
    grdMapPreview->setColumnCount(int(heads.size()));
    grdMapPreview->setHorizontalHeaderLabels(heads);
    grdMapPreview->setRowCount(int(preview.lines.size()));
    for (int r = 0; r < preview.lines.size(); ++r) {
        const BillLine &l = preview.lines[r];
        // A date that did not read shows its raw text, and an amount that did not read shows its
        // raw text after "？".
        const QStringList cells{l.time.isValid() ? l.time.toString(QStringLiteral("yyyy-MM-dd")) : l.timeText, l.direction,
                                l.amountOk ? l.amount.toPlainText() : QStringLiteral("？") + l.amountText, l.counterparty,
                                l.item, l.number};
        for (int c = 0; c < cells.size(); ++c) grdMapPreview->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
}

void TfrmBankMapping::accept()
{
    const BankMapping m = Mapping();
    // The mapping's own problem is checked first, before any row is read.
    const QString problem = m.problem();
    if (!problem.isEmpty()) {
        Messages::warning(this, problem);
        return;
    }
    // The rows shown must read; the caller reads the whole bill with the mapping.
    Bill shown = m_bill;
    MapBankTable(shown, m);
    if (!shown.ok()) {
        Messages::warning(this, shown.error);
        return;
    }
    QDialog::accept();
}
