/*
 * Runs one table of a SQLite ledger through a connection shared by every store on the file. Column
 * definitions are read from the "table_<name>" section of db.ini into FieldDefs. Each column's
 * Value carries data from the current grid row or the input form into the INSERT or UPDATE built
 * here. Statements are SqlClause pairs: text is shown through SqlText, sql runs with bound values.
 * Changes to record tables go through RunChange inside a HistoryStep. Loaded rows are kept in
 * m_rows, and m_rowsCurrent tells whether they still match the database, so ledger totals can be
 * summed from them. Open must run before any query or change.
 */
#include "TMoney.h"

#include "BudgetFigures.h"
#include "History.h"
#include "ResultSet.h"
#include "SqliteDb.h"
#include "StoreError.h"
#include "StoreGrid.h"
#include "money/NumberFormat.h"
#include "money/SerialDate.h"
#include "settings/FileHelpers.h"
#include "settings/IniFile.h"
#include "settings/TextHelpers.h"

#include <sqlite3.h>

#include <QDir>
#include <QHash>

#include <cmath>
#include <optional>

namespace {

// These are compared with the kind column, as bound values and as UTF-8 text in statFromRows.
const QString kIncome = QStringLiteral("收入");
const QString kExpense = QStringLiteral("支出");

// A prefix test, so "varchar(40)" also counts as varchar.
bool isVarchar(const QString &type) { return type.left(7) == QLatin1String("varchar"); }

// Restores the column values when an operation fails half-way, so a refused
// statement leaves the store as it was.
class ValueGuard {
public:
    // Copies the Value of every one of the kMaxColumns slots, not only the first FieldCount.
    // Unless keep() was called, the destructor writes them all back, so an exception from the
    // form, from building the statement or from the engine leaves FieldDefs as it was.
    explicit ValueGuard(std::array<TColumnDef, TMoney::kMaxColumns> &defs) : m_defs(defs)
    {
        for (size_t i = 0; i < defs.size(); ++i) m_saved[i] = defs[i].Value;
    }
    ~ValueGuard()
    {
        if (m_keep) return;
        for (size_t i = 0; i < m_defs.size(); ++i) m_defs[i].Value = m_saved[i];
    }
    void keep() { m_keep = true; }

private:
    std::array<TColumnDef, TMoney::kMaxColumns> &m_defs;
    std::array<QVariant, TMoney::kMaxColumns> m_saved;
    bool m_keep = false;
};

} // namespace

TMoney::TMoney() = default;
TMoney::~TMoney() = default;

// --- Definitions and the database file -------------------------------------

void TMoney::Connect()
{
    // The same folder-plus-file path is built again in SuggestValues, so both connections always
    // point at the same file.
    const QString path = WithTrailingSeparator(DataFolder) + DatabaseFile;
    // Reopening a view on the same file keeps its connection: a new one would
    // start with a cold page cache and read a large ledger again.
    if (m_db && m_db->path() == path) return;
    // Rows read from another file no longer match the database, so totals must not be taken from
    // them.
    m_rowsCurrent = false;
    // Every store on the file shares one connection, so one user action may
    // change records through several stores in one transaction.
    auto db = SqliteDb::Shared(path);
    m_db = std::move(db);
    // The separate suggestion connection belonged to the old file; SuggestValues opens a new one
    // when it is next needed.
    m_suggestDb.reset();
}

SqliteDb &TMoney::Connection() const
{
    // Every query and change goes through here, so any use before Connect throws instead of
    // dereferencing null.
    if (!m_db) throw StoreError(QStringLiteral("没有打开数据库连接。"));
    return *m_db;
}

int TMoney::ReadFieldCount() const
{
    // A missing section or key gives 0 columns.
    return ReadIniInteger(DefinitionFile, QStringLiteral("table_") + TableName,
                          QStringLiteral("FieldCount"), 0);
}

void TMoney::LoadFieldDefs()
{
    // The count is checked before any slot is written, so the fixed array FieldDefs can never
    // overflow. A negative count becomes 0 and loads nothing.
    if (FieldCount > kMaxColumns)
        throw StoreError(QStringLiteral("表 %1 的定义有 %2 列，一张表最多 %3 列：定义文件 %4 有误。")
                             .arg(TableName).arg(FieldCount).arg(kMaxColumns).arg(DefinitionFile));
    if (FieldCount < 0) FieldCount = 0;
    // One read of the section instead of one per column.
    QHash<QString, QString> lines;
    for (const QString &line : IniSectionLines(DefinitionFile, QStringLiteral("table_") + TableName)) {
        // Keys are lowercased so "Field1" and "field1" match alike; when a key appears twice, the
        // first line wins.
        const int eq = line.indexOf(u'=');
        const QString key = line.left(eq).toLower();
        if (!lines.contains(key)) lines.insert(key, line.mid(eq + 1));
    }
    const QString sep = QStringLiteral(",");
    for (int n = 1; n <= FieldCount; ++n) {
        QString line = TrimBoth(lines.value(QStringLiteral("field%1").arg(n)));
        // One matching pair of surrounding quotes is dropped, so "\"money,float\"" becomes
        // money,float.
        if (line.size() >= 2 && (line.front() == u'"' || line.front() == u'\'') && line.back() == line.front())
            line = line.mid(1, line.size() - 2);
        TColumnDef &d = FieldDefs[size_t(n - 1)];
        // The comma-separated words are name, SQL type and four options, cut to the stated
        // lengths. A non-empty fourth word (Option2) marks the automatic key. A missing fieldN
        // line leaves every part empty.
        d.Name = GetWord(1, line, sep).left(30);
        d.SqlType = GetWord(2, line, sep).left(20);
        d.Option1 = GetWord(3, line, sep).left(20);
        d.Option2 = GetWord(4, line, sep).left(20);
        d.Option3 = GetWord(5, line, sep).left(20);
        d.Option4 = GetWord(6, line, sep);
        // Reset on each load, so columns hidden by HideColumns show again after a reload.
        d.InSelect = true;
    }
}

bool TMoney::TableExists(const QString &name)
{
    SqlClause s;
    // The name is bound rather than spliced in. sqlite_master lists indexes as well as tables, so
    // any entry with that name counts.
    s.raw(QStringLiteral("SELECT count(name) as count FROM sqlite_master where name=")).value(name);
    return Connection().scalar(s).toLongLong() != 0;
}

void TMoney::CreateTable()
{
    SqlClause s;
    // text quotes names plainly for display, while sql uses QuoteIdent; both get the same tail.
    // Example: "money,float" gives "money" float .
    s.text = QStringLiteral("CREATE TABLE \"%1\" (").arg(TableName);
    s.sql = QStringLiteral("CREATE TABLE %1 (").arg(QuoteIdent(TableName));
    for (int n = 0; n < FieldCount; ++n) {
        const TColumnDef &d = FieldDefs[size_t(n)];
        QString tail = u' ' + d.SqlType + u' ';
        for (const QString &o : {d.Option1, d.Option2, d.Option3, d.Option4})
            if (!o.isEmpty()) tail += o + u' ';
        s.text += u'"' + d.Name + u'"' + tail;
        s.sql += QuoteIdent(d.Name) + tail;
        if (n + 1 < FieldCount) s.raw(QStringLiteral(","));
    }
    s.raw(QStringLiteral(")"));
    // The DDL runs without a record table, so it makes no history entry; EnsureRecordHistory then
    // prepares the history for the new table.
    RunChange(s);
    EnsureRecordHistory(Connection(), TableName);
}

void TMoney::DropTable()
{
    SqlClause s;
    s.text = QStringLiteral("DROP TABLE \"%1\" ").arg(TableName);
    s.sql = QStringLiteral("DROP TABLE %1 ").arg(QuoteIdent(TableName));
    RunChange(s);
}

void TMoney::Open(const QString &dataFolder, const QString &table, bool rebuild)
{
    // Order matters: DefinitionFile comes from the folder, and Connect has to run before
    // TableExists or CreateTable can reach the database.
    DataFolder = WithTrailingSeparator(dataFolder);
    DefinitionFile = DataFolder + QStringLiteral("db.ini");
    Connect();
    TableName = table;
    const int count = ReadFieldCount();
    const int previous = FieldCount;
    FieldCount = count;
    try {
        LoadFieldDefs();
    } catch (...) {
        // LoadFieldDefs throws only from its count check, before any slot is written, so restoring
        // the count pairs it again with the unchanged definitions.
        FieldCount = previous;
        throw;
    }
    // A rebuild always leaves an empty table; without a rebuild an existing table keeps its rows.
    if (rebuild) {
        if (TableExists(TableName)) DropTable();
        CreateTable();
    } else if (!TableExists(TableName)) {
        CreateTable();
    }
    if (!rebuild) {
        EnsureIndexes();
        if (IsRecordTable(TableName)) {
            // The history limit comes from my.ini, section history, key limit, with kDefaultLimit
            // when it is absent.
            History::SetLimit(Connection(), ReadIniInteger(DataFolder + QStringLiteral("my.ini"), QStringLiteral("history"),
                                                           QStringLiteral("limit"), History::kDefaultLimit));
            EnsureRecordHistory(Connection(), TableName);
        }
    }
}

void TMoney::EnsureIndexes()
{
    // Only a table that has a date column gets indexes; the other two indexes also need their
    // leading column.
    bool hasDate = false, hasSubkind = false, hasKind = false;
    for (int n = 0; n < FieldCount; ++n) {
        hasDate = hasDate || FieldDefs[size_t(n)].Name == QLatin1String("date");
        hasSubkind = hasSubkind || FieldDefs[size_t(n)].Name == QLatin1String("subkind");
        hasKind = hasKind || FieldDefs[size_t(n)].Name == QLatin1String("kind");
    }
    if (!hasDate) return;
    auto index = [this](const QString &suffix, const QString &columns) {
        // IF NOT EXISTS makes each Open cheap after the first. Names are the table name plus the
        // suffix, such as shouzhi_kind_date, and exec runs them outside the history.
        SqlClause s = SqlClause::Raw(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                         .arg(QuoteIdent(TableName + u'_' + suffix),
                                              QuoteIdent(TableName), columns));
        Connection().exec(s);
    };
    index(QStringLiteral("date"), QStringLiteral("\"date\""));
    // Per-category sums over a month (budgets, the annual table).
    if (hasSubkind) index(QStringLiteral("subkind_date"), QStringLiteral("\"subkind\",\"date\""));
    // Income and expense totals over a range.
    if (hasKind) index(QStringLiteral("kind_date"), QStringLiteral("\"kind\",\"date\""));
}

// --- Queries ----------------------------------------------------------------

void TMoney::BuildSelect()
{
    // SqlText gets the shown form; m_query keeps the form OpenQuery runs.
    const SqlClause s = makeSelect();
    SqlText = s.text;
    m_query = s;
}

SqlClause TMoney::makeSelect() const
{
    // Only columns still InSelect are listed, in definition order.
    SqlClause s;
    QStringList shown, quoted;
    for (int n = 0; n < FieldCount; ++n) {
        if (!FieldDefs[size_t(n)].InSelect) continue;
        shown << FieldDefs[size_t(n)].Name;
        quoted << QuoteIdent(FieldDefs[size_t(n)].Name);
    }
    s.text = QStringLiteral("select %1 from %2").arg(shown.join(u','), TableName);
    s.sql = QStringLiteral("select %1 from %2").arg(quoted.join(u','), QuoteIdent(TableName));
    // Kinds 2001–2111 are range queries that carry WhereClause. The cases: with FilterOn off there
    // is no where. With SearchOn and QueryAll the search clause is used alone. A range kind gets
    // WhereClause, joined with the search clause when searching. Any other kind gets no where even
    // with FilterOn.
    const bool rangeKind = QueryKind >= 2001 && QueryKind <= 2111;
    if (FilterOn) {
        if (SearchOn) {
            if (QueryKind == QueryAll) s.raw(QStringLiteral(" where ")).append(SearchClause);
            else if (rangeKind)
                s.raw(QStringLiteral(" where ")).append(WhereClause).raw(QStringLiteral(" and ")).append(SearchClause);
        } else if (rangeKind) {
            s.raw(QStringLiteral(" where ")).append(WhereClause);
        }
    }
    // Ordering by money replaces the query order; otherwise rows come in the engine's own order.
    if (OrderByMoney) s.raw(QStringLiteral(" order by ")).ident(QStringLiteral("money"));
    return s;
}

void TMoney::OpenQuery()
{
    SqliteDb &db = Connection();
    // ResultSet::load steps through every row. The statement is finalized before the result code
    // is checked, so fail(), which throws, never leaves it open; anything but SQLITE_DONE is an
    // error.
    sqlite3_stmt *stmt = db.prepare(m_query);
    auto rows = std::make_shared<ResultSet>();
    const int rc = rows->load(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) db.fail(m_query);
    // m_loadedQuery records exactly what produced these rows, which statFromRows compares against
    // the current conditions.
    m_rows = rows;
    m_rowsCurrent = true;
    m_loadedQuery = m_query;
    if (Grid) {
        // Every reopening gives the grid its headings, widths, formats and
        // display positions again, whichever path reopened the query.
        Grid->setRows(m_rows);
        SetupGridColumns(*Grid);
    }
}

void TMoney::RoundColumnHalfEven(const QString &column, int decimals)
{
    if (!m_rows) return;
    const int col = m_rows->columnIndex(column);
    if (col < 0) return;
    // Example: decimals 2 gives the pattern "0.00", and 0.125 rounds to 0.12. The magnitude is
    // rounded and the sign put back, so -0.125 gives -0.12. Text and null cells are left alone.
    const QString pattern = decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        const ResultSet::CellType t = m_rows->type(r, col);
        if (t != ResultSet::Float && t != ResultSet::Integer) continue;
        const double v = m_rows->number(r, col);
        // FormatNumber is given the absolute value, so rounding is the same on either side of
        // zero.
        const double rounded = FormatNumber(std::fabs(v), pattern, Rounding::HalfToEven).toDouble();
        m_rows->setNumber(r, col, v < 0 ? -rounded : rounded);
    }
    // The rows no longer are what the SELECT gives.
    m_rowsCurrent = false;
    if (Grid) {
        // setRows resets the grid's sort and current row to query order and the first row.
        Grid->setRows(m_rows);
        SetupGridColumns(*Grid);
    }
}

void TMoney::HideColumns(const QString &names)
{
    const QString sep = QStringLiteral(",");
    // At most kMaxColumns names are read. Names match exactly, and unknown ones are ignored. Only
    // the SELECT is rebuilt; the rows shown change at the next OpenQuery.
    const int count = std::min(CountWords(names, sep), kMaxColumns);
    for (int i = 1; i <= count; ++i) {
        const QString name = GetWord(i, names, sep);
        for (int n = 0; n < FieldCount; ++n)
            if (FieldDefs[size_t(n)].Name == name) FieldDefs[size_t(n)].InSelect = false;
    }
    BuildSelect();
}

void TMoney::SetDateClause()
{
    // makeSelect uses WhereClause only for range kinds, even though FilterOn is set here.
    WhereClause = SqlClause::DateRange(DateText(BeginDate), DateText(EndDate));
    FilterOn = true;
}

void TMoney::SetYearMonthClause(int year, int month)
{
    // For example, year 2024 and month 3 give a year condition and a month condition joined by
    // and.
    SqlClause c = SqlClause::Equals(QStringLiteral("year"), QString::number(year));
    c.raw(QStringLiteral(" and ")).append(SqlClause::Equals(QStringLiteral("month"), QString::number(month)));
    WhereClause = c;
    FilterOn = true;
}

void TMoney::DefaultSort()
{
    // Rows are sorted by date, then id, both ascending; a grid that lacks one of them sorts by the
    // other alone.
    if (Grid) Grid->sortByFields({QStringLiteral("date"), QStringLiteral("id")});
}

void TMoney::ReadCurrentRow()
{
    // Without a grid, rows or current row, nothing is read and FieldDefs keep their previous
    // values.
    if (!Grid || !Grid->rows() || Grid->currentRow() < 0) return;
    const int row = Grid->sourceRow(Grid->currentRow());
    const ResultSet &rs = *Grid->rows();
    for (int c = 0; c < rs.columnCount(); ++c) {
        const QString field = rs.columnNames()[c];
        const QVariant v = rs.value(row, c);
        // Matched by name: a result column that no definition names is ignored.
        for (int n = 0; n < FieldCount; ++n)
            if (FieldDefs[size_t(n)].Name == field) FieldDefs[size_t(n)].Value = v;
    }
    // Columns the grid leaves out (a view's hidden columns) would otherwise
    // keep the values of whatever record was read before, and a change would
    // write those into this one: read them from the record itself.
    const int idCol = rs.columnIndex(QStringLiteral("id"));
    // Without an id the hidden columns cannot be read back, so they keep whatever values they had.
    if (idCol < 0 || rs.isNull(row, idCol)) return;
    QList<int> missing;
    // Definitions with empty names are skipped; every other column absent from the rows is read
    // back.
    for (int n = 0; n < FieldCount; ++n)
        if (!FieldDefs[size_t(n)].Name.isEmpty() && rs.columnIndex(FieldDefs[size_t(n)].Name) < 0) missing << n;
    if (missing.isEmpty()) return;
    SqlClause s;
    s.raw(QStringLiteral("SELECT "));
    for (int i = 0; i < missing.size(); ++i) {
        if (i) s.raw(QStringLiteral(","));
        s.ident(FieldDefs[size_t(missing[i])].Name);
    }
    s.raw(QStringLiteral(" FROM ")).ident(TableName).raw(QStringLiteral(" where "));
    s.append(SqlClause::Equals(QStringLiteral("id"), rs.value(row, idCol)));
    // At most one row is expected; its columns come in the order of `missing`.
    Connection().query(s, [&](sqlite3_stmt *st) {
        for (int i = 0; i < missing.size(); ++i) FieldDefs[size_t(missing[i])].Value = SqliteDb::columnValue(st, i);
    });
}

void TMoney::ClearValues()
{
    // Every slot, not only the first FieldCount, becomes empty; empty counts as 0 and as empty
    // text.
    for (TColumnDef &d : FieldDefs) d.Value = QVariant();
}

void TMoney::SetRowNumber(int row, const QString &column, double value)
{
    // A row or column outside the rows is ignored. The grid is not reset, but the rows are marked
    // as no longer matching the database, so totals go back to SQL.
    if (!m_rows) return;
    const int col = m_rows->columnIndex(column);
    if (col < 0 || row < 0 || row >= m_rows->rowCount()) return;
    m_rows->setNumber(row, col, value);
    m_rowsCurrent = false;
}

void TMoney::FillForm()
{
    if (!InputForm) return;
    double key = 0;
    // The id of the record being filled: the first column rounded, or -1 when it is not a number
    // or there are no columns. keepChangesMadeSinceFill acts only for this id.
    m_filledId = FieldCount > 0 && ValueAsNumber(FieldDefs[0].Value, key) ? std::llround(key) : -1;
    for (int n = 0; n < FieldCount; ++n) {
        const TColumnDef &d = FieldDefs[size_t(n)];
        // The snapshot covers every column, including the key and columns without a control, so
        // every column can be compared later.
        m_filled[size_t(n)] = d.Value;
        // Controls are tagged 1000 plus the column number counted from 1, so column 0 has tag
        // 1001.
        const int tag = 1000 + n + 1;
        if (d.IsAutoKey() || InputForm->controlKind(tag) == ControlKind::None) continue;
        InputForm->putValue(tag, d.Value);
    }
}

namespace {

/// True when a value taken from the form stands for the same stored value:
/// numbers as numbers ("121.00" is 121), dates as dates, text as text.
bool SameStoredValue(const TColumnDef &d, const QVariant &fromForm, const QVariant &stored)
{
    // Blank text counts as no number, although ValueAsNumber reads it as 0. So "" and "0" differ,
    // and two values that are both not numbers count as the same.
    if (d.SqlType == QLatin1String("float") || d.SqlType == QLatin1String("integer") || d.SqlType == QLatin1String("int")) {
        double a = 0, b = 0;
        const bool na = ValueAsNumber(fromForm, a) && !ValueText(fromForm).trimmed().isEmpty();
        const bool nb = ValueAsNumber(stored, b) && !ValueText(stored).trimmed().isEmpty();
        if (na != nb) return false;
        return !na || a == b;
    }
    // Dates are compared by day only, so a date text and a QDate of the same day are equal.
    if (d.SqlType == QLatin1String("datetime")) return ValueAsDate(fromForm) == ValueAsDate(stored);
    return ValueText(fromForm) == ValueText(stored);
}

} // namespace

void TMoney::keepChangesMadeSinceFill(qlonglong id)
{
    // Acts only for the record FillForm loaded, and only when its id is positive; a deleted record
    // (no row found) changes nothing.
    if (id != m_filledId || id <= 0) return;
    SqlClause s;
    s.raw(QStringLiteral("SELECT "));
    for (int n = 0; n < FieldCount; ++n) {
        if (n) s.raw(QStringLiteral(","));
        s.ident(FieldDefs[size_t(n)].Name);
    }
    s.raw(QStringLiteral(" FROM ")).ident(TableName).raw(QStringLiteral(" where "));
    s.append(SqlClause::Equals(QStringLiteral("id"), id));
    std::array<QVariant, kMaxColumns> now;
    bool found = false;
    Connection().query(s, [&](sqlite3_stmt *st) {
        found = true;
        // The columns are selected in definition order, so index n lines up with FieldDefs[n].
        for (int n = 0; n < FieldCount; ++n) now[size_t(n)] = SqliteDb::columnValue(st, n);
    });
    if (!found) return;
    for (int n = 0; n < FieldCount; ++n) {
        TColumnDef &d = FieldDefs[size_t(n)];
        if (d.IsAutoKey()) continue;
        // Example: note was filled as "a", the form still says "a", and the record now says "b",
        // so Value becomes "b". Had the form changed note to "c", "c" would be kept.
        const QVariant &filled = m_filled[size_t(n)];
        // Left as filled, while the record moved on: the record's value stays.
        if (SameStoredValue(d, d.Value, filled) && !SameStoredValue(d, now[size_t(n)], filled)) d.Value = now[size_t(n)];
    }
}

void TMoney::TakeValuesFromForm()
{
    if (!InputForm) return;
    for (int n = 0; n < FieldCount; ++n) {
        TColumnDef &d = FieldDefs[size_t(n)];
        const int tag = 1000 + n + 1;
        if (d.IsAutoKey() || InputForm->controlKind(tag) == ControlKind::None) continue;
        // takeValue replaces Value. Key columns and columns without a control keep what
        // ReadCurrentRow or FillForm left.
        d.Value = InputForm->takeValue(tag);
    }
}

SqlClause TMoney::ColumnsAndValues(bool floatsAlwaysNumber)
{
    // columns and values are built side by side and joined into one INSERT at the end.
    SqlClause columns, values;
    for (int n = 0; n < FieldCount; ++n) {
        const TColumnDef &d = FieldDefs[size_t(n)];
        if (d.IsAutoKey()) {
            // A ledger shared by several computers numbers its new rows in
            // this computer's own range; otherwise the engine numbers them.
            const long long id = Connection().newRecordId(TableName);
            // With a positive id from the hook, the key column and its id go in first, each
            // followed by a comma. With 0 the key is left out and the engine chooses it.
            if (id > 0) {
                columns.ident(d.Name).raw(QStringLiteral(","));
                values.value(QString::number(id), qlonglong(id)).raw(QStringLiteral(","));
            }
            continue;
        }
        // Commas are placed only between columns, so the last column gets none.
        const bool last = n + 1 == FieldCount;
        columns.ident(d.Name);
        if (!last) columns.raw(QStringLiteral(","));
        bool wrote = true;
        if (d.SqlType == QLatin1String("datetime")) {
            // Written at midnight in the form yyyy/M/d H:mm:ss, so 5 March 2024 gives "2024/3/5
            // 0:00:00". An empty value counts as serial 0.
            const QDateTime dt(ValueAsDate(d.Value), QTime(0, 0));
            values.value(dt.toString(QStringLiteral("yyyy/M/d H:mm:ss")));
        } else if (isVarchar(d.SqlType)) {
            // A varchar value is shown and bound as its text.
            values.value(ValueText(d.Value), ValueText(d.Value));
        } else if (d.SqlType == QLatin1String("float")) {
            if (IsNullValue(d.Value) && !floatsAlwaysNumber) {
                values.value(QStringLiteral("0"), 0.0);
            } else {
                double x = 0;
                // Text that is not a number throws with the text. The callers' ValueGuard then
                // restores the values.
                if (!ValueAsNumber(d.Value, x))
                    throw StoreError(QStringLiteral("'%1' is not a valid floating point value").arg(ValueText(d.Value)));
                values.value(ValueText(x), x);
            }
        } else if (d.SqlType == QLatin1String("integer")) {
            double x = 0;
            // Null, empty or empty text is written as 0; anything else is rounded to the nearest
            // whole number, so "2.6" becomes 3.
            if (IsNullValue(d.Value) || IsEmptyValue(d.Value) ||
                (d.Value.typeId() == QMetaType::QString && d.Value.toString().isEmpty())) {
                values.value(QStringLiteral("0"), qlonglong(0));
            } else {
                if (!ValueAsNumber(d.Value, x))
                    throw StoreError(QStringLiteral("'%1' is not a valid integer value").arg(ValueText(d.Value)));
                const qlonglong whole = std::llround(x);
                values.value(QString::number(whole), whole);
            }
        } else {
            wrote = false; // any other type contributes no value
        }
        if (wrote && !last) values.raw(QStringLiteral(","));
    }
    SqlClause s;
    s.raw(QStringLiteral("INSERT INTO ")).ident(TableName).raw(QStringLiteral(" ("));
    s.append(columns).raw(QStringLiteral(") Values(")).append(values).raw(QStringLiteral(")"));
    return s;
}

void TMoney::InsertFromForm()
{
    // The guard is released only after the INSERT succeeded; a throw from the form, the statement
    // or the engine restores the values as they were before the form was read.
    ValueGuard guard(FieldDefs);
    TakeValuesFromForm();
    RunChange(ColumnsAndValues(false), TableName);
    guard.keep();
}

void TMoney::UpdateFromForm()
{
    ValueGuard guard(FieldDefs);
    TakeValuesFromForm();
    {
        double key = 0;
        // The merge happens before the SET list is built, so values changed elsewhere since the
        // fill go into this UPDATE unchanged.
        ValueAsNumber(FieldDefs[0].Value, key);
        keepChangesMadeSinceFill(std::llround(key));
    }
    SqlClause s;
    s.raw(QStringLiteral("UPDATE ")).ident(TableName).raw(QStringLiteral(" SET "));
    for (int n = 0; n < FieldCount; ++n) {
        const TColumnDef &d = FieldDefs[size_t(n)];
        if (d.IsAutoKey()) continue;
        s.text += u'"' + d.Name + u'"';
        s.sql += QuoteIdent(d.Name);
        s.raw(QStringLiteral("="));
        // Shown as text for every type; numbers are bound as numbers so a
        // float column receives exactly the value the dialog holds.
        double x = 0;
        // A float is bound as a double only when it has a numeric value; blank, null and
        // non-numeric values are bound as their text.
        if (d.SqlType == QLatin1String("float") && !IsEmptyValue(d.Value) && !IsNullValue(d.Value) &&
            ValueAsNumber(d.Value, x) && !(d.Value.typeId() == QMetaType::QString && d.Value.toString().trimmed().isEmpty()))
            s.value(ValueText(d.Value), x);
        else
            s.value(ValueText(d.Value), ValueText(d.Value));
        if (n + 1 < FieldCount) s.raw(QStringLiteral(","));
    }
    double key = 0;
    ValueAsNumber(FieldDefs[0].Value, key);
    const qlonglong id = std::llround(key);
    // The shown text carries the id itself, while the run statement binds it.
    s.text += QStringLiteral(" where id=") + QString::number(id);
    s.sql += QStringLiteral(" where \"id\"=?");
    s.binds << id;
    RunChange(s, TableName);
    guard.keep();
}

void TMoney::DeleteById(int id)
{
    SqlClause s;
    s.raw(QStringLiteral("DELETE FROM ")).ident(TableName).raw(QStringLiteral(" where "));
    s.text += QStringLiteral("id=") + QString::number(id);
    s.sql += QStringLiteral("\"id\"=?");
    s.binds << id;
    RunChange(s, TableName);
    // LastDeletedId is set only after RunChange succeeds; a refused delete leaves it unchanged.
    LastDeletedId = id;
}

void TMoney::InsertValues(const QStringList &values)
{
    // values[0] fills column 1, and column 0 gets no value. Example: FieldCount 5 needs at least 4
    // values, and extra ones are ignored.
    if (values.size() < FieldCount - 1)
        throw StoreError(QStringLiteral("插入表 %1 需要 %2 个值，只给了 %3 个。")
                             .arg(TableName).arg(FieldCount - 1).arg(values.size()));
    ValueGuard guard(FieldDefs);
    // An automatic key after the first column skips its value, but the index still moves on, so
    // the values stay aligned with their columns.
    for (int n = 1; n < FieldCount; ++n)
        if (!FieldDefs[size_t(n)].IsAutoKey()) FieldDefs[size_t(n)].Value = values[n - 1];
    // With floatsAlwaysNumber, every float goes through ValueAsNumber, so text that is not a
    // number throws here.
    RunChange(ColumnsAndValues(true), TableName);
    guard.keep();
}

void TMoney::UpdateValues(const QStringList &values, const QString &keyColumn, const QString &keyValue)
{
    SqlClause s;
    s.raw(QStringLiteral("UPDATE ")).ident(TableName).raw(QStringLiteral(" SET "));
    for (int n = 0; n < FieldCount; ++n) {
        const TColumnDef &d = FieldDefs[size_t(n)];
        if (d.IsAutoKey()) continue;
        // Unlike InsertValues, values[n] belongs to column n, column 0 included. Missing values
        // become empty text, and FieldDefs are not touched, so no guard is needed.
        const QString v = n < values.size() ? values[n] : QString();
        s.text += u'"' + d.Name + u'"';
        s.sql += QuoteIdent(d.Name);
        s.raw(QStringLiteral("="));
        double x = 0;
        bool ok = false;
        // Trimmed text that parses is bound to a float column as a number; anything else is bound
        // as text.
        if (d.SqlType == QLatin1String("float")) x = v.trimmed().toDouble(&ok);
        if (ok) s.value(v, x);
        else s.value(v, v);
        if (n + 1 < FieldCount) s.raw(QStringLiteral(","));
    }
    // Every row whose key column equals keyValue is updated, not only one.
    s.raw(QStringLiteral(" where ")).append(SqlClause::Equals(keyColumn, keyValue));
    RunChange(s, TableName);
}

int TMoney::CountRows(const QString &table)
{
    SqlClause s;
    s.text = QStringLiteral("SELECT count(*) as count FROM \"%1\"").arg(table);
    s.sql = QStringLiteral("SELECT count(*) as count FROM %1").arg(QuoteIdent(table));
    // An empty result gives an invalid QVariant, which converts to 0.
    return int(Connection().scalar(s).toLongLong());
}

int TMoney::CountWhere(const QString &table, const QString &column, const QString &value)
{
    SqlClause s;
    s.raw(QStringLiteral("SELECT count(")).ident(column).raw(QStringLiteral(") as count FROM ")).ident(table);
    // The value is bound as text.
    s.raw(QStringLiteral(" where ")).ident(column).raw(QStringLiteral(" = ")).value(value);
    return int(Connection().scalar(s).toLongLong());
}

Amount TMoney::SumWhere(const QString &table, const QString &column, const SqlClause &extra,
                        const QString &keyValue, const QString &keyColumn)
{
    SqlClause s;
    s.text = QStringLiteral("SELECT total(%1) as sum FROM %2").arg(column, table);
    // The run statement sums with amount_total, and its result is read as Amount units through
    // fromUnits; the shown text uses total().
    s.sql = QStringLiteral("SELECT amount_total(%1) as sum FROM %2").arg(QuoteIdent(column), QuoteIdent(table));
    s.raw(QStringLiteral(" where ")).ident(keyColumn).raw(QStringLiteral(" = ")).value(keyValue);
    // extra always follows " and ", so it has to hold a condition.
    s.raw(QStringLiteral(" and ")).append(extra);
    return Amount::fromUnits(Connection().scalar(s).toLongLong());
}

QHash<QString, Amount> TMoney::SumsBy(const QString &table, const QString &column, const QString &keyColumn,
                                      const SqlClause &extra)
{
    SqlClause s;
    s.text = QStringLiteral("SELECT %1,total(%2) as sum FROM %3").arg(keyColumn, column, table);
    s.sql = QStringLiteral("SELECT %1,amount_total(%2) as sum FROM %3")
                .arg(QuoteIdent(keyColumn), QuoteIdent(column), QuoteIdent(table));
    // where is added only when there is a condition.
    if (!extra.isEmpty()) s.raw(QStringLiteral(" where ")).append(extra);
    s.raw(QStringLiteral(" group by ")).ident(keyColumn);
    QHash<QString, Amount> sums;
    Connection().query(s, [&](sqlite3_stmt *st) {
        // A row without a key matches no value (as `key = value` would not).
        if (sqlite3_column_type(st, 0) == SQLITE_NULL) return;
        // Keys are grouped by their text, so stored values that give the same text add into one
        // sum.
        sums[ValueText(SqliteDb::columnValue(st, 0))] += Amount::fromUnits(sqlite3_column_int64(st, 1));
    });
    return sums;
}

int TMoney::QueryCount(const SqlClause &statement)
{
    // Only the first row's column named exactly "count" counts. No rows, no such column or a null
    // value gives 0.
    int count = 0;
    bool first = true;
    Connection().query(statement, [&](sqlite3_stmt *st) {
        if (!first) return;
        first = false;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (qstrcmp(sqlite3_column_name(st, c), "count") != 0) continue;
            // The nearest whole number, a half to the even one (800.5 is 800).
            if (sqlite3_column_type(st, c) != SQLITE_NULL) {
                const double v = sqlite3_column_double(st, c);
                double whole = std::floor(v);
                const double rest = v - whole;
                // Examples: 801.5 rounds up to 802, 2.4 to 2 and 2.7 to 3.
                if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
                count = int(whole);
            }
        }
    });
    return count;
}

QStringList TMoney::SuggestValues(const QString &table, const QString &text, const QString &column)
{
    // A connection of its own, so suggestions never disturb the view's query.
    const QString path = WithTrailingSeparator(DataFolder) + DatabaseFile;
    // Opened lazily and again whenever the data path changes; it is separate from the shared
    // connection.
    if (!m_suggestDb || m_suggestDb->path() != path) m_suggestDb = std::make_unique<SqliteDb>(path);
    SqlClause s;
    s.raw(QStringLiteral("SELECT DISTINCT ")).ident(column).raw(QStringLiteral(" FROM ")).ident(table);
    s.raw(QStringLiteral(" where ")).append(SqlClause::Contains(column, text));
    // Newest records first, at most 12 values.
    s.raw(QStringLiteral(" order by ")).ident(QStringLiteral("date")).raw(QStringLiteral(" DESC limit 0,12"));
    QStringList out;
    m_suggestDb->query(s, [&](sqlite3_stmt *st) {
        out << ValueText(SqliteDb::columnValue(st, 0));
    });
    return out;
}

TMoney::BudgetFigures TMoney::BudgetActual(const QString &year, const QString &month,
                                           const QString &category, Amount budget)
{
    // The texts are parsed with toInt. A non-number gives 0, and month "13" is out of range;
    // either way the date is invalid and the figures stay empty.
    const QDate first(year.toInt(), month.toInt(), 1);
    BudgetFigures f;
    // Without a year and a month there is no month to sum over.
    if (!first.isValid()) return f;
    // The first of the next month minus one day, so February 2024 ends on the 29th.
    const QDate last = first.addMonths(1).addDays(-1);
    // The money of shouzhi records whose subkind equals the category, within the month.
    f.actual = SumWhere(QStringLiteral("shouzhi"), QStringLiteral("money"),
                        SqlClause::DateRange(DateText(first), DateText(last)), category,
                        QStringLiteral("subkind"));
    f.percent = BudgetPercent(f.actual, budget);
    return f;
}

QString TMoney::QueryText(const SqlClause &statement, const QString &column)
{
    // Only the first row is read; no row or no column of that exact name gives empty text.
    QString out;
    bool first = true;
    Connection().query(statement, [&](sqlite3_stmt *st) {
        if (!first) return;
        first = false;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            if (QString::fromUtf8(sqlite3_column_name(st, c)) == column) {
                out = ValueText(SqliteDb::columnValue(st, c));
                break;
            }
    });
    return out;
}

void TMoney::QueryRows(const SqlClause &statement, const QString &columns, QStringList &list)
{
    // Example: columns "date,money" turn each row into one line such as its date, a comma and its
    // money. Names missing from the result give empty parts, and lines are appended to list
    // without clearing it.
    const QStringList names = columns.split(u',');
    Connection().query(statement, [&](sqlite3_stmt *st) {
        QStringList parts;
        for (const QString &name : names) {
            QString v;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (QString::fromUtf8(sqlite3_column_name(st, c)) == name) {
                    v = ValueText(SqliteDb::columnValue(st, c));
                    break;
                }
            parts << v;
        }
        // The parts are joined with commas as they are, so a value that contains a comma blurs the
        // split.
        list << parts.join(u',');
    });
}

void TMoney::ReplaceValue(const QString &table, const QString &column, const QString &newValue,
                          const QString &oldValue)
{
    SqlClause s;
    s.raw(QStringLiteral("update ")).ident(table).raw(QStringLiteral(" SET "));
    // Every row of the table holding oldValue in that column gets newValue, inside one history
    // step through RunChange.
    s.append(SqlClause::Equals(column, newValue)).raw(QStringLiteral(" where ")).append(SqlClause::Equals(column, oldValue));
    RunChange(s, table);
}

int TMoney::ReplaceValues(const QString &table, const QStringList &columns, const QString &newValue,
                          const QString &oldValue, const QString &view, const QString &what)
{
    SqliteDb &db = Connection();
    QStringList texts;
    int changed = 0;
    // The rows are marked stale before any statement runs, so even a half-done rename never lets
    // totals come from old rows.
    m_rowsCurrent = false;
    // One step of the history: every column changes or none, and one undo
    // takes the whole rename back.
    HistoryStep step(db, view, what);
    for (const QString &column : columns) {
        SqlClause s;
        s.raw(QStringLiteral("update ")).ident(table).raw(QStringLiteral(" SET "));
        s.append(SqlClause::Equals(column, newValue)).raw(QStringLiteral(" where ")).append(SqlClause::Equals(column, oldValue));
        texts << s.text;
        // The rows changed in every column are added together, so a record changed in two columns
        // counts twice.
        changed += db.exec(s);
    }
    step.commit();
    // SqlText is set only after the commit; a failed rename leaves it as it was.
    SqlText = texts.join(QStringLiteral("; "));
    return changed;
}

void TMoney::RunChange(const SqlClause &statement, const QString &recordTable)
{
    // SqlText is set first, so a refused statement is still the one shown.
    SqlText = statement.text;
    m_rowsCurrent = false;
    SqliteDb &db = Connection();
    // DDL, analysis tables and any other table without a record history run directly, with no
    // history entry.
    if (recordTable.isEmpty() || !IsRecordTable(recordTable)) {
        db.exec(statement);
        return;
    }
    // The change and its history entry in one transaction. A refusal before
    // the statement ran (a locked file) is reported with the statement.
    std::optional<HistoryStep> step;
    try {
        step.emplace(db);
    } catch (const StoreError &e) {
        throw StoreError(e.message(), statement.text);
    }
    db.exec(statement);
    // If exec throws, commit is skipped and the step is dropped without being committed.
    step->commit();
}

// --- Analyses and totals ---------------------------------------------------

namespace {

// text is the statement as shown; table and select build the statement that runs; income picks the
// kind value; groupBy is a comma list that quoteList quotes.
struct AnalysisKind {
    int kind;
    const char *text;      // as shown
    const char *table;
    const char *select;    // the column list as run
    bool income;
    const char *groupBy;
    bool currency;         // also currencymark<>""
    bool applyTo;          // also applyto="<ApplyToFilter>"
};

// Looked up by QueryKind. Pairs such as 2100 and 2101 share table and columns and differ only in
// income; 2112 and 2113 add the applyto condition.
const AnalysisKind kAnalyses[] = {
    {2100, "insert into szkday SELECT date,kind,sum(money) as money FROM shouzhi ", "szkday",
     "\"date\",\"kind\",amount_sum(\"money\") as money", false, "date,kind", false, false},
    {2101, "insert into szkday SELECT date,kind,sum(money) as money FROM shouzhi ", "szkday",
     "\"date\",\"kind\",amount_sum(\"money\") as money", true, "date,kind", false, false},
    {2102, "insert into szkshouru SELECT kind,subkind,sum(money) as money,count(money) as count, avg(money) as avg FROM shouzhi ",
     "szkshouru", "\"kind\",\"subkind\",amount_sum(\"money\") as money,count(\"money\") as count, avg(\"money\") as avg",
     true, "subkind", false, false},
    {2103, "insert into szkzhichu SELECT kind, subkind, sum(money) as money,count(money) as count, avg(money) as avg FROM shouzhi ",
     "szkzhichu", "\"kind\", \"subkind\", amount_sum(\"money\") as money,count(\"money\") as count, avg(\"money\") as avg",
     false, "subkind", false, false},
    {2104, "insert into szkpaymode SELECT kind,paymode,cartype,sum(money) as money FROM shouzhi", "szkpaymode",
     "\"kind\",\"paymode\",\"cartype\",amount_sum(\"money\") as money", false, "paymode,cartype", false, false},
    {2105, "insert into szkpaymode SELECT kind,paymode,cartype,sum(money) as money FROM shouzhi", "szkpaymode",
     "\"kind\",\"paymode\",\"cartype\",amount_sum(\"money\") as money", true, "paymode,cartype", false, false},
    {2106, "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi", "szkapplyto",
     "\"applyto\",\"kind\",\"subkind\",amount_sum(\"money\") as money", false, "applyto,kind,subkind", false, false},
    {2107, "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi", "szkapplyto",
     "\"applyto\",\"kind\",\"subkind\",amount_sum(\"money\") as money", true, "applyto,kind,subkind", false, false},
    {2108, "insert into szkcurrency SELECT currencymark,kind,subkind,sum(money) as money FROM shouzhi", "szkcurrency",
     "\"currencymark\",\"kind\",\"subkind\",amount_sum(\"money\") as money", false, "currencymark,subkind", true, false},
    {2110, "insert into szkapplyto0 SELECT applyto,kind,sum(money) as money FROM shouzhi", "szkapplyto0",
     "\"applyto\",\"kind\",amount_sum(\"money\") as money", false, "applyto,kind", false, false},
    {2111, "insert into szkapplyto0 SELECT applyto,kind,sum(money) as money FROM shouzhi", "szkapplyto0",
     "\"applyto\",\"kind\",amount_sum(\"money\") as money", true, "applyto,kind", false, false},
    {2112, "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi", "szkapplyto",
     "\"applyto\",\"kind\",\"subkind\",amount_sum(\"money\") as money", false, "subkind", false, true},
    {2113, "insert into szkapplyto SELECT applyto,kind,subkind,sum(money) as money FROM shouzhi", "szkapplyto",
     "\"applyto\",\"kind\",\"subkind\",amount_sum(\"money\") as money", true, "subkind", false, true},
};

// Example: "date, kind" becomes the two quoted names "date" and "kind", joined by a comma; each
// name is trimmed first.
QString quoteList(const QString &columns)
{
    QStringList out;
    for (const QString &c : columns.split(u',')) out << QuoteIdent(c.trimmed());
    return out.join(u',');
}

} // namespace

void TMoney::PrepareAnalysis()
{
    // Everything is cleared first, so a QueryKind with no entry leaves the analysis, SqlText,
    // WhereClause and GroupBy empty.
    m_analysis.clear();
    SqlText.clear();
    WhereClause.clear();
    GroupBy.clear();
    for (const AnalysisKind &k : kAnalyses) {
        if (k.kind != QueryKind) continue;
        const QString text = QString::fromUtf8(k.text);
        m_analysis.text = text;
        // A trailing space in the shown text is kept in sql as well, so both forms end alike
        // before " where " is added.
        m_analysis.sql = QStringLiteral("insert into %1 SELECT %2 FROM \"shouzhi\"%3")
                             .arg(QuoteIdent(QString::fromLatin1(k.table)), QString::fromUtf8(k.select),
                                  text.endsWith(u' ') ? QStringLiteral(" ") : QString());
        SqlClause cond;
        // The kind value is bound, so the condition holds no quoted text of its own.
        cond.ident(QStringLiteral("kind")).raw(QStringLiteral("=")).value(k.income ? kIncome : kExpense);
        if (k.currency) {
            cond.raw(QStringLiteral(" and "));
            cond.text += QStringLiteral("currencymark<>\"\"");
            cond.sql += QStringLiteral("\"currencymark\"<>''");
        }
        if (k.applyTo)
            cond.raw(QStringLiteral(" and ")).append(SqlClause::Equals(QStringLiteral("applyto"), ApplyToFilter));
        // The date range is added only when AnalysisRangeOn is set.
        if (AnalysisRangeOn)
            cond.raw(QStringLiteral(" and ")).append(SqlClause::DateRange(AnalysisBegin, AnalysisEnd));
        WhereClause = cond;
        GroupBy = QString::fromLatin1(k.groupBy);
        SqlText = text;
        return;
    }
}

void TMoney::RunAnalysis()
{
    // PrepareAnalysis must run first. When it left no statement, SqlText is used as both the shown
    // and the run form.
    SqlClause s = m_analysis;
    if (s.isEmpty()) s.text = s.sql = SqlText;
    // WhereClause always begins the where, and GroupBy is appended quoted to sql and plain to
    // text; RunChange runs it without history.
    s.raw(QStringLiteral(" where ")).append(WhereClause);
    s.text += QStringLiteral(" group by ") + GroupBy;
    s.sql += QStringLiteral(" group by ") + quoteList(GroupBy);
    RunChange(s);
}

SqlClause TMoney::ConditionSuffix() const
{
    // Any non-empty result starts with " and ", so the statement it is appended to must already
    // have a where.
    SqlClause c;
    if (!FilterOn) return c;
    // A kind other than QueryAll adds WhereClause, followed by the search clause when searching;
    // QueryAll adds only the search clause.
    if (QueryKind != QueryAll) {
        c.raw(QStringLiteral(" and ")).append(WhereClause);
        if (SearchOn) c.raw(QStringLiteral(" and ")).append(SearchClause);
    } else if (SearchOn) {
        c.raw(QStringLiteral(" and ")).append(SearchClause);
    }
    return c;
}

void TMoney::ComputeStat()
{
    // kindFilter: 0 no condition of its own, 1 income, 2 expense, 3 "1=1 ".
    struct Stat { int kind; const char *table; const char *column; const char *fn; int kindFilter; };
    static const Stat stats[] = {
        {5000, "shouzhi", "money", "sum", 1},     {5001, "shouzhi", "money", "sum", 2},
        {6000, "szkshouru", "money", "total", 0}, {6001, "szkzhichu", "money", "total", 0},
        {6002, "szkday", "money", "total", 2},    {6003, "szkday", "money", "total", 1},
        {6004, "szkpaymode", "money", "total", 2}, {6005, "szkpaymode", "money", "total", 1},
        {6006, "szkapplyto", "money", "total", 2}, {6007, "szkapplyto", "money", "total", 1},
        {6008, "szkapplyto0", "money", "total", 2}, {6009, "szkapplyto0", "money", "total", 1},
        {6010, "szkCurrency", "money", "total", 2}, {6012, "shouzhi", "money", "total", 2},
        {6013, "shouzhi", "money", "total", 1},   {6014, "budget", "money_budget", "total", 3},
    };
    const Stat *stat = nullptr;
    // Every entry is checked, and a later entry for the same kind would win.
    for (const Stat &s : stats)
        if (s.kind == StatKind) stat = &s;
    // The suffix is built before the statement, so kinds that use no condition of their own can
    // still decide whether a where is needed.
    const SqlClause suffix = ConditionSuffix();
    SqlClause s;
    if (stat) {
        const QString table = QString::fromLatin1(stat->table), column = QString::fromLatin1(stat->column);
        s.text = QStringLiteral("select %1(%2) as stat from %3").arg(QString::fromLatin1(stat->fn), column, table);
        // The run statement always sums with amount_total, whether the shown text says sum or
        // total.
        s.sql = QStringLiteral("select amount_total(%1) as stat from %2").arg(QuoteIdent(column), QuoteIdent(table));
        switch (stat->kindFilter) {
        case 0:
            // The result tables' totals have no condition; should the store
            // carry one, it still needs a where to follow.
            if (!suffix.isEmpty()) s.raw(QStringLiteral(" where 1=1"));
            break;
        case 3: s.raw(QStringLiteral(" where 1=1 ")); break;
        default:
            s.raw(QStringLiteral(" where "));
            s.ident(QStringLiteral("kind")).raw(QStringLiteral(" = ")).value(stat->kindFilter == 1 ? kIncome : kExpense);
        }
    }
    s.append(suffix);
    StatSql = s.text;
    // StatSql is set before the shortcut, so the shown statement is the same whichever way the
    // total was found.
    if (statFromRows()) return;
    const QVariant v = Connection().scalar(s);
    // An empty result converts to 0 units.
    StatAmount = Amount::fromUnits(v.toLongLong());
    StatValue = StatAmount.toDouble();
}

bool TMoney::statFromRows()
{
    // The income and expense totals of the ledger cover exactly the rows its
    // SELECT shows (same conditions), so while those rows are in hand they are
    // summed here, in the same fixed point, instead of scanning the table twice more.
    if ((StatKind != 5000 && StatKind != 5001) || !m_rowsCurrent || !m_rows) return false;
    // Only the shouzhi ledger's own rows stand for its totals.
    if (TableName != QLatin1String("shouzhi")) return false;
    const bool sameRows = !FilterOn || QueryKind == QueryAll || (QueryKind >= 2001 && QueryKind <= 2111);
    if (!sameRows) return false;
    // The rows must come from the SELECT the store's conditions give now.
    const SqlClause now = makeSelect();
    // Both the statement and its bound values must match; otherwise a filter changed since loading
    // would give the wrong rows.
    if (now.sql != m_loadedQuery.sql || now.binds != m_loadedQuery.binds) return false;
    const int kindCol = m_rows->columnIndex(QStringLiteral("kind"));
    const int moneyCol = m_rows->columnIndex(QStringLiteral("money"));
    if (kindCol < 0 || moneyCol < 0) return false;
    // kind is compared as UTF-8 bytes, without building a QString for each row.
    const std::string wanted = (StatKind == 5000 ? kIncome : kExpense).toStdString();
    Amount sum;
    const int n = m_rows->rowCount();
    for (int r = 0; r < n; ++r) {
        if (!m_rows->textEquals(r, kindCol, wanted)) continue;
        switch (m_rows->type(r, moneyCol)) {
        case ResultSet::Float: sum += Amount::fromDouble(m_rows->number(r, moneyCol)); break;
        // Whole numbers are scaled into units, so 12 becomes 12 × kScale. Text that parses is
        // added, while other text and nulls add nothing.
        case ResultSet::Integer: sum += Amount::fromUnits(m_rows->integer(r, moneyCol) * Amount::kScale); break;
        case ResultSet::Text: {
            double x = 0;
            bool ok = false;
            x = m_rows->text(r, moneyCol).trimmed().toDouble(&ok);
            if (ok) sum += Amount::fromDouble(x);
            break;
        }
        default: break;
        }
    }
    StatAmount = sum;
    StatValue = sum.toDouble();
    return true;
}

// --- The annual table ------------------------------------------------------

void TMAK::BuildAnnualTable(const QString &kind, const QStringList &subkinds, int year)
{
    // The table is rebuilt from scratch each time: sums are gathered first, then the table is
    // dropped, created and filled in one transaction.
    SqliteDb &db = Connection();
    AnalysisYear = year;
    const QString begin = DateText(QDate(year, 1, 1)), end = DateText(QDate(year, 12, 31));
    // Every sum of the year in one grouped pass instead of twelve sums per
    // sub-category: per sub-category and date text all records, and beside it
    // the records of the analysed kind, which add up to the "小计" row. Each
    // date text then goes to the month whose first and last day enclose it,
    // compared as text exactly as a month's own range would.
    std::array<QByteArray, 12> firstDay, lastDay;
    // The first- and last-day texts of each month of the year, such as February of a leap year
    // ending on the 29th.
    for (int m = 1; m <= 12; ++m) {
        const QDate first(year, m, 1);
        firstDay[size_t(m - 1)] = DateText(first).toUtf8();
        lastDay[size_t(m - 1)] = DateText(first.addMonths(1).addDays(-1)).toUtf8();
    }
    // Byte-wise text comparison against each month's bounds; a date inside no month of the year
    // gives -1 and is skipped.
    auto monthOf = [&](const QByteArray &date) {
        for (int m = 0; m < 12; ++m)
            if (date >= firstDay[size_t(m)] && date <= lastDay[size_t(m)]) return m;
        return -1;
    };
    QHash<QString, std::array<Amount, 12>> bySubkind;
    std::array<Amount, 12> totals{};
    SqlClause grouped;
    grouped.sql = QStringLiteral("SELECT \"subkind\", \"date\", amount_total(\"money\"), "
                                 "amount_total(CASE WHEN \"kind\"=? THEN \"money\" END) "
                                 "FROM \"shouzhi\" WHERE \"date\">=? AND \"date\"<=? GROUP BY \"subkind\", \"date\"");
    grouped.text = grouped.sql;
    // The first bind fills the CASE kind, the other two the year's range.
    grouped.binds << kind << begin << end;
    QByteArray lastDate;
    int lastMonth = -1;
    db.query(grouped, [&](sqlite3_stmt *st) {
        // Dates stored as anything but text are skipped.
        if (sqlite3_column_type(st, 1) != SQLITE_TEXT) return;
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        const QByteArray date(p, sqlite3_column_bytes(st, 1));
        // The month of the last date seen is kept, so rows with the same date skip the search
        // through the months.
        if (date != lastDate) {
            lastDate = date;
            lastMonth = monthOf(date);
        }
        if (lastMonth < 0) return;
        const size_t m = size_t(lastMonth);
        // Column 3 sums only the analysed kind, and it is added before the null test, so records
        // without a sub-category still count in the "小计" row.
        totals[m] += Amount::fromUnits(sqlite3_column_int64(st, 3));
        // A record without a sub-category belongs to no row of the list.
        if (sqlite3_column_type(st, 0) == SQLITE_NULL) return;
        const QString sub = ValueText(SqliteDb::columnValue(st, 0));
        // Column 2 sums records of every kind for this sub-category and month.
        bySubkind[sub][m] += Amount::fromUnits(sqlite3_column_int64(st, 2));
    });

    // Each row holds the sub-category, twelve months and the year's total, which is 14 values;
    // InsertValues throws when the table defines more than 15 columns.
    auto rowValues = [](const QString &sub, const std::array<Amount, 12> &months) {
        QStringList values{sub};
        Amount total;
        for (const Amount &a : months) {
            values << a.toPlainText();
            total += a;
        }
        values << total.toPlainText();
        return values;
    };
    // The drop, the create and every insert land together or not at all; inside an already open
    // transaction this becomes a savepoint.
    SqliteTransaction tx(db);
    if (TableExists(TableName)) DropTable();
    CreateTable();
    // A sub-category with no records gets a default (empty) array of twelve months.
    for (const QString &sub : subkinds) InsertValues(rowValues(sub, bySubkind.value(sub)));
    InsertValues(rowValues(QStringLiteral("小计"), totals));
    tx.commit();

    // Afterwards the store is marked as annual, with the year's range as its condition.
    QueryKind = QueryAnnual;
    FilterOn = true;
    WhereClause = SqlClause::DateRange(begin, end);
}
