/*
 * Runs the account reconciliation dialog: the user picks an account, a check date and the balance
 * the bank states. Compare passes these to Reconciliation::Compare together with the transaction
 * store, the ledger store and the account rule. It keeps the outcome in m_outcome, shows the
 * ledger balance, the difference and the movements, and then stores the check with
 * Reconciliation::Keep in the user's settings file. showLastCheck reads those stored checks back.
 * It runs at construction, whenever the chosen account changes, and after each successful compare.
 */
#include "TfrmReconcile.h"

#include "AccountChoiceBox.h"

#include "money/NumberFormat.h"
#include "money/SerialDate.h"
#include "settings/VeloraError.h"
#include "widgets/DateBox.h"
#include "widgets/FormHelpers.h"
#include "widgets/LabelBuddy.h"
#include "widgets/MessageService.h"
#include "widgets/NumberBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// One format for every amount the dialog shows, so the labels and the movements list agree:
// thousands separators and two decimals.
QString money(const Amount &a) { return FormatAmount(a, QStringLiteral(",#0.00")); }
} // namespace

TfrmReconcile::TfrmReconcile(TMoney &trans, TMoney &ledger, const AccountRule &rule, const QString &myIni,
                             const QStringList &accounts, const QString &account, const QDate &today, QWidget *parent)
    : QDialog(parent), m_trans(trans), m_ledger(ledger), m_rule(rule), m_myIni(myIni)
{
    setObjectName(QStringLiteral("frmReconcile"));
    setWindowTitle(Messages::caption() + QStringLiteral("-对账"));
    setModal(true);
    resize(680, 480);
    auto *outer = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    cboAccount = AccountChoiceBox(accounts, account, QString(), this);
    datCheck = new DateBox(this);
    datCheck->setObjectName(QStringLiteral("datCheck"));
    datCheck->setDate(today);
    txtStated = new NumberBox(this);
    txtStated->setObjectName(QStringLiteral("txtStated"));
    txtStated->setDisplayFormat(QStringLiteral(",#0.00"));
    txtStated->setTypingLimit(15);
    // The box starts blank instead of showing 0. Compare refuses empty text, so a balance of zero
    // has to be typed on purpose.
    txtStated->setKeepEmpty(true);
    txtStated->clear();
    g->addWidget(BuddyLabel(QStringLiteral("账户："), cboAccount, this), 0, 0);
    g->addWidget(cboAccount, 0, 1);
    g->addWidget(BuddyLabel(QStringLiteral("对账日期："), datCheck, this), 1, 0);
    g->addWidget(datCheck, 1, 1);
    g->addWidget(BuddyLabel(QStringLiteral("银行余额："), txtStated, this), 2, 0);
    g->addWidget(txtStated, 2, 1);
    btnCompare = new QPushButton(QStringLiteral("对账"), this);
    btnCompare->setObjectName(QStringLiteral("btnCompare"));
    // As the default button it receives Enter pressed in the boxes, so typing the balance and
    // pressing Enter runs a compare.
    btnCompare->setDefault(true);
    g->addWidget(btnCompare, 2, 2);
    lblLastCheck = new QLabel(this);
    lblLastCheck->setObjectName(QStringLiteral("lblLastCheck"));
    g->addWidget(lblLastCheck, 3, 0, 1, 3);
    lblOwn = new QLabel(this);
    lblOwn->setObjectName(QStringLiteral("lblOwn"));
    lblDifference = new QLabel(this);
    lblDifference->setObjectName(QStringLiteral("lblDifference"));
    g->addWidget(lblOwn, 4, 0, 1, 3);
    g->addWidget(lblDifference, 5, 0, 1, 3);
    outer->addLayout(g);

    lstMovements = new QTreeWidget(this);
    lstMovements->setObjectName(QStringLiteral("lstMovements"));
    lstMovements->setRootIsDecorated(false);
    lstMovements->setHeaderLabels({QStringLiteral("日期"), QStringLiteral("内容"), QStringLiteral("金额"), QStringLiteral("说明")});
    lstMovements->header()->setStretchLastSection(true);
    outer->addWidget(BuddyLabel(QStringLiteral("上次对账以后的记录："), lstMovements, this));
    outer->addWidget(lstMovements, 1);

    btnClose = NamedButton(QStringLiteral("关闭"), "btnClose", this);
    outer->addLayout(RightButtonRow({btnClose}));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCompare, &QPushButton::clicked, this, &TfrmReconcile::Compare);
    // Each account has its own history of checks, so the last-check line follows the account
    // choice.
    connect(cboAccount, &QComboBox::currentIndexChanged, this, &TfrmReconcile::showLastCheck);
    showLastCheck();
    txtStated->setFocus();
}

void TfrmReconcile::showLastCheck()
{
    // If reading the checks throws, the error is shown and the list stays empty. The label then
    // falls back to the "never reconciled" text instead of keeping a stale line.
    QList<ReconcileCheck> checks;
    try {
        checks = Reconciliation::Checks(m_myIni, cboAccount->currentText());
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
    }
    // The last entry of the list is the one reported as the latest check.
    lblLastCheck->setText(checks.isEmpty() ? QStringLiteral("这个账户还没有对过账。")
                                           : QStringLiteral("上次对账：%1，银行余额 %2").arg(DateText(checks.last().date), money(checks.last().stated)));
}

bool TfrmReconcile::Compare()
{
    // The checks run in order: account, then date, then stated balance. The first one missing gets
    // the focus, and false is returned before anything is computed or stored.
    if (cboAccount->currentText().isEmpty()) {
        Messages::information(this, QStringLiteral("请先选择账户。"));
        cboAccount->setFocus();
        return false;
    }
    if (datCheck->isEmpty()) {
        Messages::information(this, QStringLiteral("请输入对账日期。"));
        datCheck->setFocus();
        return false;
    }
    if (txtStated->text().trimmed().isEmpty()) {
        Messages::information(this, QStringLiteral("请输入银行显示的余额。"));
        txtStated->setFocus();
        return false;
    }
    const ReconcileCheck check{cboAccount->currentText(), datCheck->date(), Amount::fromDouble(txtStated->value())};
    try {
        // Keep runs only after Compare has returned. A comparison that throws is therefore never
        // stored as a check, and m_outcome keeps its previous value.
        m_outcome = Reconciliation::Compare(m_trans, m_ledger, m_rule, m_myIni, check);
        Reconciliation::Keep(m_myIni, check);
    } catch (const VeloraError &e) {
        Messages::error(this, e.message());
        return false;
    }
    lblOwn->setText(QStringLiteral("账本中的账户余额：%1").arg(money(m_outcome.own)));
    // Even only on exact equality with a default-constructed Amount; any other difference is shown
    // in red with the hint to look through the records.
    const bool even = m_outcome.difference == Amount();
    lblDifference->setText(even ? QStringLiteral("差额：0.00，账目相符。")
                                : QStringLiteral("差额：%1（银行余额减账本余额），请在下面的记录中查找漏记或者记错的一笔。")
                                      .arg(money(m_outcome.difference)));
    // An empty style sheet restores the normal colour after an earlier uneven compare turned the
    // label red.
    lblDifference->setStyleSheet(even ? QString() : QStringLiteral("color: #b00000;"));
    lstMovements->clear();
    for (const AccountMovement &m : m_outcome.movements) {
        auto *item = new QTreeWidgetItem(lstMovements, {DateText(m.date), m.what, money(m.amount), m.note});
        // Column 2 holds the amount; right alignment lines up the decimals.
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
    // Only the first three columns are sized to their content. The note column stretches to the
    // edge, as set in the constructor.
    for (int c = 0; c < 3; ++c) lstMovements->resizeColumnToContents(c);
    // Called after Keep, so the label already names the check that was just made.
    showLastCheck();
    return true;
}
