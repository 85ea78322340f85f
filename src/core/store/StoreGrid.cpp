/*
 * Keeps a shared result set behind two index vectors: m_order maps display rows to source rows and
 * m_display lists data columns in display order, so sorting and moving columns never touch the
 * rows themselves. setRows resets both to identity and gives each column only its field name.
 * SetupGridColumns then applies headings, widths and formats from kRules, so it has to run again
 * after every setRows. sortBy permutes m_order while following the current record. The
 * AboutTo/changed signal pairs bracket each reset or reorder for the presenters.
 */
#include "StoreGrid.h"

#include "RepeatRule.h"
#include "money/SerialDate.h"

#include "money/NumberFormat.h"

#include <algorithm>
#include <numeric>

StoreGrid::StoreGrid(QObject *parent) : QObject(parent) {}

void StoreGrid::setRows(std::shared_ptr<const ResultSet> rows)
{
    // Sent before m_rows is replaced, so presenters can still read the old rows while they let go
    // of them.
    emit rowsAboutToReset();
    m_rows = std::move(rows);
    const int n = m_rows ? m_rows->rowCount() : 0;
    m_order.resize(size_t(n));
    // Identity order: display row i shows source row i until sortBy runs.
    std::iota(m_order.begin(), m_order.end(), 0u);
    m_columns.clear();
    m_display.clear();
    if (m_rows) {
        for (const QString &name : m_rows->columnNames()) {
            GridColumn c;
            c.field = name;
            c.heading = name;
            m_columns.push_back(c);
        }
    }
    // Columns also start in identity display order, parallel to the result set's columns.
    m_display.resize(m_columns.size());
    std::iota(m_display.begin(), m_display.end(), 0);
    // The new rows are in query order, so the old sort keys no longer describe them; the current
    // row becomes the first row, or -1 when there are no rows.
    m_sortKeys.clear();
    m_current = n > 0 ? 0 : -1;
    emit rowsReset();
    emit currentRowChanged(m_current);
}

int StoreGrid::columnIndex(const QString &field) const
{
    // Exact, case-sensitive match; the first column with that field wins.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].field == field) return int(i);
    return -1;
}

void StoreGrid::moveColumn(int col, int position)
{
    // Positions count from 1. Example: display order [0,1,2,3] and moveColumn(3, 2) erase 3 to
    // give [0,1,2], then insert at index 1 to give [0,3,1,2]. A column that is not in the display
    // list is ignored.
    if (position < 1 || position > int(m_display.size())) return;
    auto it = std::find(m_display.begin(), m_display.end(), col);
    if (it == m_display.end()) return;
    m_display.erase(it);
    m_display.insert(m_display.begin() + (position - 1), col);
}

// No bounds checks: displayRow must be below rowCount() and col below columnCount(). col indexes
// the result set directly, because the columns are parallel to it.
QString StoreGrid::cellText(int displayRow, int col) const
{
    const int row = sourceRow(displayRow);
    const GridColumn &c = m_columns[size_t(col)];
    // A formatted column shows null as empty. A text cell that parses as a number is formatted
    // ("12.5"), and any other text is shown as it is. Numeric cells pass through Amount first, so
    // the formatting works on the fixed-point value.
    if (!c.format.isEmpty()) {
        if (m_rows->isNull(row, col)) return {};
        if (m_rows->type(row, col) == ResultSet::Text) {
            bool ok = false;
            const double v = m_rows->text(row, col).toDouble(&ok);
            return ok ? FormatNumber(v, c.format) : m_rows->text(row, col);
        }
        return FormatAmount(Amount::fromDouble(m_rows->number(row, col)), c.format);
    }
    // A standing order shows how it repeats and when next ("每月 2027-01-31"), not its stored text.
    if (c.field.compare(QLatin1String("repeat"), Qt::CaseInsensitive) == 0) {
        // Text that parses to no rule is shown as stored.
        const RepeatRule r = RepeatRule::parse(m_rows->text(row, col));
        return r.isNone() ? m_rows->text(row, col) : RepeatRule::Caption(r.period) + u' ' + DateText(r.next);
    }
    return m_rows->text(row, col);
}

QVariant StoreGrid::cellValue(int displayRow, int col) const
{
    return m_rows->value(sourceRow(displayRow), col);
}

// Sums every source row whatever the display order, and skips nulls. Each cell is converted to
// Amount before it is added, so the total is built in fixed point rather than by adding doubles.
Amount StoreGrid::columnSum(int col) const
{
    Amount sum;
    if (!m_rows) return sum;
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (!m_rows->isNull(r, col)) sum += Amount::fromDouble(m_rows->number(r, col));
    return sum;
}

void StoreGrid::sortBy(const std::vector<SortKey> &keys)
{
    // The current display row is translated to its source row before m_order is reset to identity,
    // because afterwards the old position means nothing.
    emit orderAboutToChange();
    // Keep the current record current across the new order.
    const int currentSource = m_current >= 0 ? sourceRow(m_current) : -1;
    std::iota(m_order.begin(), m_order.end(), 0u);
    m_sortKeys = keys;
    if (m_rows && !keys.empty()) {
        const ResultSet &rs = *m_rows;
        // Keys are tried in priority order, and the first key that tells the rows apart decides;
        // descending keys flip the result. Rows equal on every key return false, so stable_sort
        // keeps them in query order.
        auto less = [&](uint32_t a, uint32_t b) {
            for (const SortKey &k : keys) {
                const int r = rs.compare(int(a), int(b), k.column);
                if (r != 0) return k.ascending ? r < 0 : r > 0;
            }
            return false;
        };
        // A ledger entered day by day is mostly in order already: one pass
        // tells, and saves sorting a million rows.
        if (!std::is_sorted(m_order.begin(), m_order.end(), less))
            std::stable_sort(m_order.begin(), m_order.end(), less);
    }
    if (currentSource >= 0) {
        // m_order is a permutation of every source row, so the saved record is always found, and
        // its new display row becomes current.
        const auto it = std::find(m_order.begin(), m_order.end(), uint32_t(currentSource));
        m_current = int(it - m_order.begin());
    }
    emit orderChanged();
    emit currentRowChanged(m_current);
}

void StoreGrid::sortByFields(const QStringList &fields)
{
    std::vector<SortKey> keys;
    for (const QString &f : fields) {
        const int c = columnIndex(f);
        // Every key is ascending. Names the grid lacks are dropped; if none match, sortBy gets no
        // keys and restores query order.
        if (c >= 0) keys.push_back({c, true});
    }
    sortBy(keys);
}

// Sorting with no keys leaves the identity order, which is the query order.
void StoreGrid::clearSort() { sortBy({}); }

void StoreGrid::setCurrentRow(int displayRow)
{
    // -1 (no current row) is accepted, a row out of range is ignored, and no signal is sent when
    // the row does not change.
    if (displayRow < -1 || displayRow >= rowCount()) return;
    if (m_current == displayRow) return;
    m_current = displayRow;
    emit currentRowChanged(m_current);
}

namespace {

// width -1 keeps the grid's default width; an empty format leaves the column unformatted.
struct ColumnRule {
    const char *field;
    const char *heading;
    int width;
    const char *format;
};

// The one table of field names that serves every grid.
const ColumnRule kRules[] = {
    {"id", "序号", 45, ""},
    {"kind", "类别", 50, ""},
    {"date", "日期", 80, ""},
    {"money", "金额", 80, ",#0.00"},
    {"subkind", "子类", 80, ""},
    {"paymode", "支付方式", 60, ""},
    {"note", "说明", 140, ""},
    {"cartype", "卡种", 120, ""},
    {"applyto", "分配到", 80, ""},
    {"currencymark", "外币", 60, ""},
    {"exchangerate", "汇率", 50, ""},
    {"foreigncurrency", "外币金额", 80, ",#0.00"},
    {"source", "来源", 80, ""},
    {"repeat", "重复", 80, ""},
    {"total", "合计", 80, ",#0.00"},
    {"fromkind", "转出", 120, ""},
    {"tokind", "转入", 120, ""},
    {"year", "年", 50, ""},
    {"month", "月", 30, ""},
    {"money_budget", "预算金额", 80, ",#0.00"},
    {"money_real", "实际发生金额", 80, ",#0.00"},
    {"percent", "完成百分比", 80, ",#0.00%"},
    {"count", "笔数", 80, ",#"},
    {"avg", "平均金额", 80, ",#0.00"},
    {"transkind", "转账类别", 120, ""},
    {"firstmoney", "期初金额", 80, ",#0.00"},
    {"frommoney", "转出金额", 80, ",#0.00"},
    {"tomoney", "转入金额", 80, ",#0.00"},
    {"yue", "余额", 80, ",#0.00"},
    {"szmoney", "收支净额", 80, ",#0.00"},
    {"zhyue", "账户余额", 90, ",#0.00"},
    {"detailkind", "细类", 120, ""},
    {"goodsname", "物品名称", 160, ""},
    {"unitname", "单位", 80, ""},
    {"price", "物品单价", 80, ",#0.00"},
    {"fundvalue", "净值", 60, ",#0.0000"},
    {"fundmoney", "投入金额", 80, ",#0.00"},
    {"fundshare", "份额", 80, ",#0.00"},
    {"fundkind", "基金种类", 80, ""},
    {"fundcode", "基金代码", 60, ""},
    {"fundname", "基金名称", 160, ""},
    {"fundop", "基金操作", 80, ""},
    {"fundbonuskind", "分红方式", 80, ""},
    {"fundqianhou", "前端后端", 60, ""},
    {"fundratio", "费率", 40, ""},
    {"fundnote", "备注", 160, ""},
    // Filled by the bill import: the bill's source and trade number that
    // find a line again, and the import a record came with.
    {"mark1", "交易号", -1, ""},
    {"mark2", "导入批次", -1, ""},
};

} // namespace

// Exact, case-sensitive lookup in kRules; an unknown field gives back its own name.
QString FieldHeading(const QString &field)
{
    for (const ColumnRule &rule : kRules)
        if (field == QLatin1String(rule.field)) return QString::fromUtf8(rule.heading);
    return field;
}

QString FieldFormat(const QString &field)
{
    for (const ColumnRule &rule : kRules)
        if (field == QLatin1String(rule.field)) return QString::fromLatin1(rule.format);
    return {};
}

// Columns are matched to kRules by exact field name. A field that appears in no rule keeps its
// name as heading and keeps its default width.
void SetupGridColumns(StoreGrid &grid)
{
    for (int col = 0; col < grid.columnCount(); ++col) {
        GridColumn &c = grid.column(col);
        const QString name = c.field;
        for (const ColumnRule &rule : kRules) {
            if (name != QLatin1String(rule.field)) continue;
            c.heading = QString::fromUtf8(rule.heading);
            c.width = rule.width;
            // A rule with an empty format leaves any format the column already has.
            if (*rule.format) c.format = QString::fromLatin1(rule.format);
            if (name == QLatin1String("money")) c.sumInGroups = true;
            // moveColumn works on display positions, so on a grid with fewer than 9 (or 10)
            // columns the move is ignored.
            if (name == QLatin1String("applyto")) grid.moveColumn(col, 9);
            if (name == QLatin1String("source")) grid.moveColumn(col, 10);
        }
        // Month columns m1 … m12 (any name of at most 3 characters starting with m).
        if (!name.isEmpty() && name.size() <= 3 && name[0] == u'm') {
            // This runs after the kRules lookup and so overrides it: "m1" gets heading "1月", width
            // 70 and the amount format. A bare "m" gets the width and format but keeps its
            // heading. "mark1" is too long to match.
            c.width = 70;
            c.format = QStringLiteral(",#0.00");
            if (name.size() >= 2) c.heading = name.mid(1) + QStringLiteral("月");
        }
    }
    // One columnsChanged after all columns are set, rather than one per column.
    grid.notifyColumnsChanged();
}
