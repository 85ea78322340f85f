#include "GoodsPricePanel.h"

#include "money/Amount.h"
#include "money/FenProduct.h"
#include "money/SerialDate.h"
#include "settings/NumberedList.h"
#include "store/SqlClause.h"
#include "store/TMoney.h"
#include "users/TUser.h"
#include "views/ViewHost.h"
#include "widgets/FormHelpers.h"
#include "widgets/LabelBuddy.h"
#include "widgets/LeaveWatcher.h"
#include "widgets/NumberBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
const QString kGoods = QStringLiteral("goods");
const QString kGoodsName = QStringLiteral("goodsname");
const QString kUnitName = QStringLiteral("unitname");

// The number a box shows, read exactly (thousands separators allowed);
// false for an empty box or a text that is no number.
bool boxAmount(const NumberBox *box, Amount &out)
{
    QString t = box->text();
    t.remove(u',');
    return Amount::parse(t, out);
}

} // namespace

GoodsPricePanel::GoodsPricePanel(ViewHost &host, TMoney &prices, const Targets &targets, QWidget *parent)
    : QFrame(parent), m_host(host), m_prices(prices), m_targets(targets)
{
    setObjectName(QStringLiteral("panelPrice"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    build();
    hide();
}

QString GoodsPricePanel::listIni() const { return m_host.user().ListIni; }

void GoodsPricePanel::build()
{
    auto *g = new QGridLayout(this);
    g->setContentsMargins(6, 6, 6, 6);
    auto combo = [&](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->lineEdit()->setMaxLength(40);
        return c;
    };
    cboGoodsName = combo("cboGoodsName");
    cboUnitName = combo("cboUnitName");
    auto number = [&](const char *name) {
        auto *n = new NumberBox(this);
        n->setObjectName(QString::fromLatin1(name));
        n->setMaxLength(12);
        n->setDisplayFormat(QStringLiteral(",#.##"));
        // Empty is "not given": a box passed through stays empty rather than
        // turning into a price or quantity of 0 that closing would store.
        n->setKeepEmpty(true);
        return n;
    };
    txtGoodsPrice = number("txtGoodsPrice");
    txtGoodsCount = number("txtGoodsCount");
    lstGoodsPrice = new QListWidget(this);
    lstGoodsPrice->setObjectName(QStringLiteral("lstGoodsPrice"));
    lstGoodsPrice->setMinimumHeight(60);
    btnPriceClosePanel = new QPushButton(QStringLiteral("关闭"), this);
    btnPriceClosePanel->setObjectName(QStringLiteral("btnPriceClosePanel"));
    btnPriceClosePanel->setAutoDefault(false);

    g->addWidget(BuddyLabel(QStringLiteral("物品名称："), cboGoodsName, this), 0, 0);
    g->addWidget(cboGoodsName, 0, 1, 1, 2);
    g->addWidget(BuddyLabel(QStringLiteral("每："), cboUnitName, this), 1, 0);
    g->addWidget(cboUnitName, 1, 1, 1, 2);
    g->addWidget(BuddyLabel(QStringLiteral("单价："), txtGoodsPrice, this), 2, 0);
    g->addWidget(txtGoodsPrice, 2, 1);
    auto *yuan = new QLabel(QStringLiteral("元"), this);
    yuan->setObjectName(QStringLiteral("lblGoodsYuan"));
    g->addWidget(yuan, 2, 2);
    g->addWidget(BuddyLabel(QStringLiteral("数量："), txtGoodsCount, this), 3, 0);
    g->addWidget(txtGoodsCount, 3, 1);
    auto *help = new QLabel(QStringLiteral("输入单价\r\n或者从列\r\n表框选择"), this);
    help->setObjectName(QStringLiteral("lblGoodsHelp"));
    g->addWidget(help, 0, 3, 2, 1, Qt::AlignTop);
    // The history has no label of its own; the help above it names it.
    lstGoodsPrice->setAccessibleName(QStringLiteral("以前的单价"));
    g->addWidget(lstGoodsPrice, 2, 3, 3, 1);
    g->addWidget(btnPriceClosePanel, 5, 3);
    g->setColumnStretch(3, 1);
    g->setRowStretch(4, 1);

    // Opening puts the focus on the price. Tab and Enter go name → unit →
    // price → quantity → 关闭; the history is no Tab stop: the down arrow in
    // the price box reaches it, Enter there takes a line.
    lstGoodsPrice->setFocusPolicy(Qt::ClickFocus);
    setTabOrder(cboGoodsName, cboUnitName);
    setTabOrder(cboUnitName, txtGoodsPrice);
    setTabOrder(txtGoodsPrice, txtGoodsCount);
    setTabOrder(txtGoodsCount, btnPriceClosePanel);

    connect(btnPriceClosePanel, &QPushButton::clicked, this, &GoodsPricePanel::ClosePanel);
    connect(cboGoodsName, &QComboBox::activated, this, [this] { GoodsChosen(); });
    connect(lstGoodsPrice, &QListWidget::itemDoubleClicked, this, &GoodsPricePanel::TakeHistoryLine);
    // The amount follows the price and the quantity, whichever changes last.
    connect(txtGoodsPrice, &QLineEdit::textEdited, this, &GoodsPricePanel::Recompute);
    connect(txtGoodsCount, &QLineEdit::textEdited, this, &GoodsPricePanel::Recompute);

    auto *leave = new LeaveWatcher(this);
    leave->setObjectName(QStringLiteral("leaveWatcherPrice"));
    leave->watch(cboGoodsName, [this] { leaveNameBox(cboGoodsName, kGoodsName); });
    leave->watch(cboUnitName, [this] { leaveNameBox(cboUnitName, kUnitName); });
    for (QWidget *w : {static_cast<QWidget *>(cboGoodsName), static_cast<QWidget *>(cboUnitName),
                       static_cast<QWidget *>(txtGoodsPrice), static_cast<QWidget *>(txtGoodsCount),
                       static_cast<QWidget *>(lstGoodsPrice), static_cast<QWidget *>(btnPriceClosePanel)})
        w->installEventFilter(this);
}

// --- Opening and closing -------------------------------------------------

void GoodsPricePanel::Toggle()
{
    if (m_open) Hide();
    else Open();
}

void GoodsPricePanel::Open()
{
    m_filling = true;
    m_host.guard([this] {
        for (auto [box, name] : {std::pair{cboGoodsName, kGoodsName}, std::pair{cboUnitName, kUnitName}}) {
            box->clear();
            LoadListToComboBox(box, kGoods, true, listIni(), name);
        }
    });
    txtGoodsPrice->clear();
    txtGoodsCount->clear();
    FillHistory();
    m_open = true;
    adjustSize();
    raise();
    show();
    m_filling = false;
    txtGoodsPrice->setFocus();
}

void GoodsPricePanel::Hide()
{
    m_open = false;
    m_filling = true;
    hide();
    m_filling = false;
}

void GoodsPricePanel::ClosePanel()
{
    // A quote is refused here too (the panel stays open for the correction);
    // a goods or unit typed and closed at once joins its list.
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcherPrice"));
    for (QComboBox *box : {cboGoodsName, cboUnitName})
        if (leave->refuseQuote(box)) return;
    leaveNameBox(cboGoodsName, kGoodsName);
    leaveNameBox(cboUnitName, kUnitName);
    const QString goods = cboGoodsName->currentText(), unit = cboUnitName->currentText();
    Amount price, quantity;
    const bool filled = !goods.isEmpty() && !unit.isEmpty() && boxAmount(txtGoodsPrice, price) &&
                        boxAmount(txtGoodsCount, quantity);
    if (filled) {
        const bool ok = m_host.guard([&] {
            if (quantity.units() != 0 && m_targets.note)
                m_targets.note->setText(u'(' + goods + u' ' + quantity.toPlainText() + unit + u')');
            // The same goods at the same price per unit is kept once, whatever
            // its date; the price compares as a number ("1,234.5" is 1234.5).
            SqlClause q;
            q.raw(QStringLiteral("SELECT count(*) as count FROM price where "))
                .append(SqlClause::Equals(kGoodsName, goods))
                .raw(QStringLiteral(" and "))
                .ident(QStringLiteral("price"))
                .raw(QStringLiteral("="))
                .value(price.toPlainText(), price.toDouble())
                .raw(QStringLiteral(" and "))
                .append(SqlClause::Equals(kUnitName, unit));
            if (m_prices.QueryCount(q) == 0) {
                const QString date = m_targets.date ? DateText(m_targets.date->date()) : QString();
                m_prices.InsertValues({date, goods, unit, price.toPlainText(), QString()});
            }
        });
        if (!ok) return; // the panel stays open with what was typed
    }
    Hide();
    if (m_targets.amount && m_targets.amount->value() > 0 && m_targets.afterPriced) m_targets.afterPriced->setFocus();
    else if (m_targets.amount) m_targets.amount->setFocus();
}

// --- Goods, units and the history ----------------------------------------

void GoodsPricePanel::FillHistory()
{
    lstGoodsPrice->clear();
    const QString goods = cboGoodsName->currentText();
    if (goods.isEmpty()) return;
    QStringList lines;
    m_host.guard([&] {
        SqlClause q;
        q.raw(QStringLiteral("select * from price where ")).append(SqlClause::Equals(kGoodsName, goods));
        // Newest first; of one day the price noted last first.
        q.raw(QStringLiteral(" order by ")).ident(QStringLiteral("date")).raw(QStringLiteral(" desc,"));
        q.ident(QStringLiteral("id")).raw(QStringLiteral(" desc"));
        m_prices.QueryRows(q, QStringLiteral("date,price"), lines);
    });
    lstGoodsPrice->addItems(lines);
}

void GoodsPricePanel::GoodsChosen()
{
    FillHistory();
    const QString goods = cboGoodsName->currentText();
    if (goods.isEmpty()) return;
    m_host.guard([&] {
        SqlClause q;
        q.raw(QStringLiteral("SELECT unitname FROM price where ")).append(SqlClause::Equals(kGoodsName, goods));
        const QString unit = m_prices.QueryText(q, kUnitName);
        if (unit.isEmpty()) return; // a goods never priced leaves the unit alone
        if (!SelectComboText(cboUnitName, unit)) cboUnitName->setEditText(unit);
    });
}

void GoodsPricePanel::TakeHistoryLine(QListWidgetItem *item)
{
    if (!item) return;
    const QStringList parts = item->text().split(u',');
    if (parts.size() < 2) return;
    txtGoodsPrice->setText(parts[1]);
    Recompute();
}

void GoodsPricePanel::leaveNameBox(QComboBox *box, const QString &list)
{
    if (m_filling || !m_open) return;
    auto *leave = findChild<LeaveWatcher *>(QStringLiteral("leaveWatcherPrice"));
    if (leave->refuseQuote(box)) return;
    const QString text = box->currentText().trimmed();
    if (text != box->currentText()) box->setEditText(text);
    if (text.isEmpty()) return;
    m_host.guard([&] {
        if (ReadList(listIni(), kGoods, list).contains(text)) return;
        AppendToList(text, kGoods, listIni(), list);
        LoadListToComboBox(box, kGoods, false, listIni(), list);
        box->setEditText(text);
        // A new name has no prices yet: a unit chosen from the list goes, a
        // typed one stays, and the history is emptied.
        if (cboUnitName->currentIndex() >= 0) {
            cboUnitName->setCurrentIndex(-1);
            cboUnitName->setEditText(QString());
        }
        lstGoodsPrice->clear();
    });
}

void GoodsPricePanel::Recompute()
{
    if (!m_targets.amount) return;
    if (txtGoodsCount->text().trimmed().isEmpty()) {
        m_targets.amount->setValue(0);
        return;
    }
    Amount quantity, price;
    if (!boxAmount(txtGoodsCount, quantity) || quantity.units() <= 0) return;
    if (!boxAmount(txtGoodsPrice, price)) price = Amount();
    // Rounded to the fen here, so the amount shown is the amount stored.
    m_targets.amount->setValue(FenProduct(price.toDouble(), quantity.toDouble()));
}

// --- Keys ----------------------------------------------------------------

bool GoodsPricePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (auto *c = qobject_cast<QComboBox *>(watched); c && c->view()->isVisible()) return false;
    if (key->key() == Qt::Key_Escape) {
        // Esc leaves the panel, not the dialog; nothing is written.
        Hide();
        if (m_targets.amount) m_targets.amount->setFocus();
        return true;
    }
    // The arrows lead from the price into the history and back out of its top.
    if (key->key() == Qt::Key_Down && watched == txtGoodsPrice && lstGoodsPrice->count() > 0) {
        lstGoodsPrice->setFocus(Qt::OtherFocusReason);
        lstGoodsPrice->setCurrentRow(0);
        return true;
    }
    if (key->key() == Qt::Key_Up && watched == lstGoodsPrice && lstGoodsPrice->currentRow() <= 0) {
        txtGoodsPrice->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (watched == btnPriceClosePanel) {
        btnPriceClosePanel->click();
    } else if (watched == lstGoodsPrice) {
        TakeHistoryLine(lstGoodsPrice->currentItem());
        txtGoodsCount->setFocus();
    } else if (watched == cboGoodsName) {
        cboUnitName->setFocus();
    } else if (watched == cboUnitName) {
        txtGoodsPrice->setFocus();
    } else if (watched == txtGoodsPrice) {
        txtGoodsCount->setFocus();
    } else if (watched == txtGoodsCount) {
        btnPriceClosePanel->setFocus();
    }
    return true;
}
