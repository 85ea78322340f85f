#pragma once
#include <QFrame>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class NumberBox;
class TMoney;
class ViewHost;

/// The goods price panel (panelPrice) of the income and expense dialog: the
/// user picks a goods, a unit, a unit price (typed or taken from the goods'
/// earlier prices) and a quantity; the dialog's amount becomes price ×
/// quantity, and closing the panel writes a note such as (鸡蛋 2斤) and keeps
/// the unit price as a new price record unless that price is stored already.
class GoodsPricePanel : public QFrame {
    Q_OBJECT
public:
    /// The dialog's controls the panel fills in.
    struct Targets {
        QDateEdit *date = nullptr;   ///< the record's date, the date of a new price
        NumberBox *amount = nullptr; ///< the record's amount
        QLineEdit *note = nullptr;   ///< the record's note
        QWidget *afterPriced = nullptr; ///< focus after closing with an amount (payment mode)
    };

    /// `prices` is the store of the price table (its definitions loaded).
    GoodsPricePanel(ViewHost &host, TMoney &prices, const Targets &targets, QWidget *parent);

    bool IsOpen() const { return m_open; }
    /// The dialog's tool button btnPrincMode: opens the panel, or just hides it when open.
    void Toggle();
    /// Shows the panel with the lists, empty price and quantity, the history
    /// of the goods shown, and the focus on the price.
    void Open();
    /// btnPriceClosePanel: with goods, unit, price and quantity filled in, the
    /// note and a new price record; then hides the panel.
    void ClosePanel();
    /// Hides the panel without writing anything (the toggle, Esc, the dialog closing).
    void Hide();
    /// Replaces the history with the goods' stored prices, newest first ("date,price").
    void FillHistory();
    /// Choosing a goods from its list: the history and the unit last used.
    void GoodsChosen();
    /// A history line's price into the unit price box.
    void TakeHistoryLine(QListWidgetItem *item);
    /// The dialog's amount as unit price × quantity (0 for an empty quantity).
    void Recompute();

    QComboBox *cboGoodsName, *cboUnitName;
    NumberBox *txtGoodsPrice, *txtGoodsCount;
    QListWidget *lstGoodsPrice;
    QPushButton *btnPriceClosePanel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    /// Leaving a goods or unit box: a new entry joins its list.
    void leaveNameBox(QComboBox *box, const QString &list);
    QString listIni() const;

    ViewHost &m_host;
    TMoney &m_prices;
    Targets m_targets;
    bool m_open = false;
    bool m_filling = false;
};
