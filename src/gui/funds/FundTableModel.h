#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>

/// Rows of texts for the fund list and the recent-NAV grid, coloured by the
/// sign of their return column: a return beginning with "-" green
/// (#C0DCC0), any other peach (#FFE4D0).
class FundTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    FundTableModel(const QStringList &headings, int returnColumn, const QList<int> &numberColumns,
                   QObject *parent = nullptr);
    void setRows(const QList<QStringList> &rows);
    void clear() { setRows({}); }
    QString text(int row, int column) const { return m_rows.value(row).value(column); }
    /// The background of a row whose return text is `returnText`.
    static QColor RowColour(const QString &returnText);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headings;
    int m_returnColumn;
    QList<int> m_numberColumns;
    QList<QStringList> m_rows;
};

/// A tab bar that draws some tabs on a colour of their own.
class ColouredTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit ColouredTabBar(QWidget *parent = nullptr) : QTabBar(parent) {}
    void setTabColour(int index, const QColor &colour);
    QColor tabColour(int index) const;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QList<QPair<int, QColor>> m_colours;
};

/// A tab widget whose tabs can carry colours of their own.
class ColouredTabWidget : public QTabWidget {
    Q_OBJECT
public:
    explicit ColouredTabWidget(QWidget *parent = nullptr) : QTabWidget(parent)
    {
        m_bar = new ColouredTabBar(this);
        setTabBar(m_bar);
    }
    ColouredTabBar *colouredTabBar() const { return m_bar; }

private:
    ColouredTabBar *m_bar;
};
