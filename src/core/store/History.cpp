#include "History.h"

#include "HistoryState.h"
#include "SqlClause.h"
#include "SqliteDb.h"
#include "StoreError.h"
#include "TMoney.h"
#include "app/Clock.h"
#include "money/NumberFormat.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>
#include <limits>
#include <vector>

// The history lives in three tables of the user's database:
//   velora_history  one row per changed record, numbered in the order of the
//                   changes (seq): layout, operation, the row id before and
//                   after, and the row's values before (b1 …) and after
//                   (a1 …) in the columns of its layout;
//   velora_step     one row per step: number, time, view, description, the
//                   first and last seq of its changes, and whether it is undone;
//   velora_layout   the column names of a record table, by number.
// The value columns have no declared type, so every value keeps its exact
// storage class and bytes. A trigger writes only its change's row: the step
// row is written when the step ends, from the range of seq its changes took,
// so a step costs one row more than the changes themselves. Changes follow
// each other in seq, steps cover one run of seq after another, and the steps
// kept form one run of numbers: new steps are numbered after the newest,
// dropped redo steps are the newest and dropped old steps the oldest.

namespace {

constexpr int kImageColumns = 30;
void ensureTriggers(SqliteDb &db, const QString &table);
enum Op { OpInsert = 1, OpUpdate = 2, OpDelete = 3 };

struct RecordTable {
    const char *table;
    const char *view;
};
const RecordTable kRecordTables[] = {
    {"shouzhi", "收支"}, {"trans", "转账记录"}, {"budget", "预算"}, {"price", "物品单价"}, {"fund", "基金交易管理"},
    {"transrepeat", "转账记录"}, // the rules of transfers that repeat
};

[[noreturn]] void failOn(sqlite3 *db, const QString &sql)
{
    throw StoreError(QString::fromUtf8(sqlite3_errmsg(db)), sql);
}

// One use of a statement prepared once per connection; reset and unbound
// when the use ends.
class Stmt {
public:
    Stmt(SqliteDb &db, const char *sql) : m_db(db.handle())
    {
        HistoryState &h = db.history();
        const QByteArray key(sql);
        m_st = h.statements.value(key);
        if (!m_st) {
            if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(m_st);
                failOn(m_db, QString::fromUtf8(sql));
            }
            h.statements.insert(key, m_st);
        }
    }
    ~Stmt()
    {
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
    }
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt &bind(int i, long long v) { sqlite3_bind_int64(m_st, i, v); return *this; }
    Stmt &bind(int i, const QString &v)
    {
        const QByteArray utf8 = v.toUtf8();
        sqlite3_bind_text(m_st, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        return *this;
    }
    /// True on a row, false at the end.
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        failOn(m_db, QString::fromUtf8(sqlite3_sql(m_st)));
    }
    void run() { while (step()) {} }
    sqlite3_stmt *raw() const { return m_st; }
    long long integer(int c) const { return sqlite3_column_int64(m_st, c); }
    bool isNull(int c) const { return sqlite3_column_type(m_st, c) == SQLITE_NULL; }
    QString text(int c) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_st, c)),
                                 sqlite3_column_bytes(m_st, c));
    }
    /// The first column of the first row as a whole number; `otherwise` when there is none or it is null.
    long long scalar(long long otherwise = 0)
    {
        const long long v = step() && !isNull(0) ? integer(0) : otherwise;
        sqlite3_reset(m_st);
        return v;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_st = nullptr;
};

// A statement built at run time (identifiers of a record table), prepared for one use.
class OneShot {
public:
    OneShot(sqlite3 *db, const QString &sql) : m_db(db), m_sql(sql)
    {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v2(db, utf8.constData(), int(utf8.size()), &m_st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(m_st);
            failOn(db, sql);
        }
    }
    ~OneShot() { sqlite3_finalize(m_st); }
    OneShot(const OneShot &) = delete;
    OneShot &operator=(const OneShot &) = delete;
    sqlite3_stmt *get() const { return m_st; }
    bool step()
    {
        const int rc = sqlite3_step(m_st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        failOn(m_db, m_sql);
    }

private:
    sqlite3 *m_db;
    QString m_sql;
    sqlite3_stmt *m_st = nullptr;
};

void execDdl(sqlite3 *db, const QString &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString message = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw StoreError(message, sql);
    }
}

// A stored value with its exact type and bytes.
struct Value {
    int type = SQLITE_NULL;
    long long i = 0;
    double d = 0;
    QByteArray bytes;

    static Value column(sqlite3_stmt *st, int c)
    {
        Value v;
        v.type = sqlite3_column_type(st, c);
        switch (v.type) {
        case SQLITE_INTEGER: v.i = sqlite3_column_int64(st, c); break;
        case SQLITE_FLOAT: v.d = sqlite3_column_double(st, c); break;
        case SQLITE_TEXT:
            v.bytes = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c));
            break;
        case SQLITE_BLOB:
            v.bytes = QByteArray(static_cast<const char *>(sqlite3_column_blob(st, c)), sqlite3_column_bytes(st, c));
            break;
        default: break;
        }
        return v;
    }
    void bind(sqlite3_stmt *st, int at) const
    {
        switch (type) {
        case SQLITE_INTEGER: sqlite3_bind_int64(st, at, i); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, at, d); break;
        case SQLITE_TEXT: sqlite3_bind_text(st, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT); break;
        case SQLITE_BLOB: sqlite3_bind_blob(st, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_null(st, at); break;
        }
    }
    bool operator==(const Value &o) const
    {
        if (type != o.type) return false;
        switch (type) {
        case SQLITE_INTEGER: return i == o.i;
        case SQLITE_FLOAT: return d == o.d;
        case SQLITE_TEXT:
        case SQLITE_BLOB: return bytes == o.bytes;
        default: return true;
        }
    }
    QString text() const
    {
        switch (type) {
        case SQLITE_INTEGER: return QString::number(i);
        case SQLITE_FLOAT: return ValueText(d);
        case SQLITE_TEXT: return QString::fromUtf8(bytes);
        default: return {};
        }
    }
    std::optional<Amount> amount() const
    {
        if (type == SQLITE_INTEGER) return Amount::fromUnits(i * Amount::kScale);
        if (type == SQLITE_FLOAT) return Amount::fromDouble(d);
        if (type == SQLITE_TEXT) {
            Amount a;
            if (Amount::parse(QString::fromUtf8(bytes).trimmed(), a)) return a;
        }
        return std::nullopt;
    }
};
using Row = std::vector<Value>;

struct Layout {
    QString table;
    QStringList columns;
};

struct Entry {
    long long seq = 0;
    long long layout = 0;
    int op = 0;
    long long rb = 0, ra = 0;
    Row before, after;
};

// --- The history's tables and the triggers -----------------------------------

long long schemaVersion(SqliteDb &db)
{
    Stmt s(db, "PRAGMA schema_version");
    return s.scalar(-1);
}

// A schema change made on any connection (a table dropped and created again,
// triggers removed by another program) makes every check of this connection
// stale.
void refreshChecks(SqliteDb &db)
{
    HistoryState &h = db.history();
    const long long v = schemaVersion(db);
    if (v == h.schemaVersion) return;
    h.schemaReady = false;
    h.checkedTables.clear();
    h.schemaVersion = v;
}

bool historyTablesExist(SqliteDb &db)
{
    Stmt s(db, "SELECT count(*) FROM sqlite_master WHERE name IN "
               "('velora_step','velora_history','velora_layout','velora_step_undone')");
    return s.scalar() == 4;
}

void ensureSchema(SqliteDb &db)
{
    HistoryState &h = db.history();
    if (h.schemaReady) return;
    if (!historyTablesExist(db)) {
        QStringList images;
        for (int n = 1; n <= kImageColumns; ++n) images << QStringLiteral("b%1").arg(n);
        for (int n = 1; n <= kImageColumns; ++n) images << QStringLiteral("a%1").arg(n);
        SqliteTransaction tx(db);
        execDdl(db.handle(),
                QStringLiteral("CREATE TABLE IF NOT EXISTS velora_step (step INTEGER PRIMARY KEY, time TEXT, view TEXT, "
                               "what TEXT, first_seq INTEGER NOT NULL, last_seq INTEGER NOT NULL, "
                               "undone INTEGER NOT NULL DEFAULT 0)"));
        execDdl(db.handle(), QStringLiteral("CREATE INDEX IF NOT EXISTS velora_step_undone ON velora_step (step) WHERE undone=1"));
        execDdl(db.handle(), QStringLiteral("CREATE TABLE IF NOT EXISTS velora_layout (id INTEGER PRIMARY KEY, "
                                            "tbl TEXT NOT NULL, columns TEXT NOT NULL, UNIQUE (tbl, columns))"));
        execDdl(db.handle(), QStringLiteral("CREATE TABLE IF NOT EXISTS velora_history (seq INTEGER PRIMARY KEY, "
                                            "layout INTEGER NOT NULL, op INTEGER NOT NULL, rb INTEGER, ra INTEGER, %1)")
                                 .arg(images.join(u',')));
        tx.commit();
    }
    h.schemaReady = true;
    h.schemaVersion = schemaVersion(db);
}

QStringList tableColumns(SqliteDb &db, const QString &table)
{
    QStringList out;
    OneShot s(db.handle(), QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(table)));
    while (s.step())
        out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1)));
    return out;
}

QString triggerName(const QString &table, const char *event)
{
    return QStringLiteral("velora_hist_%1_%2").arg(table.toLower(), QString::fromLatin1(event));
}

// The three triggers that log the changes of `table` in layout `layout`.
QStringList triggerSqls(const QString &table, const QStringList &columns, long long layout)
{
    QStringList bNames, aNames, oldValues, newValues, differs;
    for (int n = 0; n < columns.size(); ++n) {
        const QString c = QuoteIdent(columns[n]);
        bNames << QStringLiteral("b%1").arg(n + 1);
        aNames << QStringLiteral("a%1").arg(n + 1);
        oldValues << QStringLiteral("old.") + c;
        newValues << QStringLiteral("new.") + c;
        differs << QStringLiteral("old.%1 IS NOT new.%1").arg(c);
    }
    const QString t = QuoteIdent(table), l = QString::number(layout);
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN INSERT INTO velora_history (layout,op,ra,%3) "
                       "VALUES (%4,1,new.rowid,%5); END")
            .arg(QuoteIdent(triggerName(table, "insert")), t, aNames.join(u','), l, newValues.join(u',')),
        // A statement that writes the values a row already has changes nothing and is not logged.
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 WHEN old.rowid IS NOT new.rowid OR %3 BEGIN "
                       "INSERT INTO velora_history (layout,op,rb,ra,%4,%5) VALUES (%6,2,old.rowid,new.rowid,%7,%8); END")
            .arg(QuoteIdent(triggerName(table, "update")), t, differs.join(QStringLiteral(" OR ")), bNames.join(u','),
                 aNames.join(u','), l, oldValues.join(u','), newValues.join(u',')),
        QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN INSERT INTO velora_history (layout,op,rb,%3) "
                       "VALUES (%4,3,old.rowid,%5); END")
            .arg(QuoteIdent(triggerName(table, "delete")), t, bNames.join(u','), l, oldValues.join(u',')),
    };
}

std::optional<long long> findLayout(SqliteDb &db, const QString &table, const QString &columns)
{
    Stmt s(db, "SELECT id FROM velora_layout WHERE tbl=? AND columns=?");
    s.bind(1, table).bind(2, columns);
    if (!s.step()) return std::nullopt;
    return s.integer(0);
}

QString storedTrigger(SqliteDb &db, const QString &name)
{
    Stmt s(db, "SELECT sql FROM sqlite_master WHERE type='trigger' AND name=?");
    s.bind(1, name);
    return s.step() ? s.text(0) : QString();
}

Layout loadLayout(SqliteDb &db, long long id, QHash<long long, Layout> &cache)
{
    auto it = cache.find(id);
    if (it != cache.end()) return *it;
    Stmt s(db, "SELECT tbl, columns FROM velora_layout WHERE id=?");
    s.bind(1, id);
    Layout l;
    if (s.step()) {
        l.table = s.text(0);
        l.columns = s.text(1).split(u',');
    }
    cache.insert(id, l);
    return l;
}

// --- Steps --------------------------------------------------------------------

long long maxSeq(SqliteDb &db)
{
    Stmt s(db, "SELECT max(seq) FROM velora_history");
    return s.scalar(0);
}

// Where the history stands: the newest step and the end of its changes.
struct Newest {
    long long step = 0, lastSeq = 0;
    bool undone = false;
};

Newest newestStep(SqliteDb &db)
{
    Stmt s(db, "SELECT step, last_seq, undone FROM velora_step ORDER BY step DESC LIMIT 1");
    Newest n;
    if (s.step()) {
        n.step = s.integer(0);
        n.lastSeq = s.integer(1);
        n.undone = s.integer(2) != 0;
    }
    return n;
}

// Records the changes seq first … last as one step. Steps waiting for redo
// give way to it (their changes are dropped, it takes the first number);
// when the steps kept pass the bound by a tenth, the oldest beyond it go.
void addStep(SqliteDb &db, const Newest &newest, long long first, long long last, const QString &view,
             const QString &what)
{
    HistoryState &h = db.history();
    long long number = newest.step + 1;
    // Drops the steps before `cut` and their changes.
    auto dropBefore = [&db](long long cut) {
        Stmt upTo(db, "SELECT first_seq FROM velora_step WHERE step=?");
        upTo.bind(1, cut);
        const long long keepFrom = upTo.scalar(0);
        if (keepFrom == 0) return;
        Stmt entries(db, "DELETE FROM velora_history WHERE seq<?");
        entries.bind(1, keepFrom).run();
        Stmt steps(db, "DELETE FROM velora_step WHERE step<?");
        steps.bind(1, cut).run();
    };
    if (newest.undone) {
        // Steps already beyond the bound stay gone, though the newest number goes down.
        if (newest.step - h.limit + 1 > 1) dropBefore(newest.step - h.limit + 1);
        // A new change after an undo: the undone steps can no longer be redone.
        Stmt from(db, "SELECT step, first_seq FROM velora_step WHERE step=(SELECT min(step) FROM velora_step WHERE undone=1)");
        if (from.step()) {
            number = from.integer(0);
            const long long firstUndone = from.integer(1);
            Stmt entries(db, "DELETE FROM velora_history WHERE seq>=? AND seq<?");
            entries.bind(1, firstUndone).bind(2, first).run();
            Stmt steps(db, "DELETE FROM velora_step WHERE step>=?");
            steps.bind(1, number).run();
        }
    }
    Stmt add(db, "INSERT INTO velora_step (step, time, view, what, first_seq, last_seq, undone) VALUES (?, ?, ?, ?, ?, ?, 0)");
    add.bind(1, number)
        .bind(2, Clock::now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
        .bind(3, view)
        .bind(4, what)
        .bind(5, first)
        .bind(6, last)
        .run();
    // The bound: dropped in batches, so that not every step rewrites the
    // oldest pages as well; the steps beyond it are out of sight meanwhile.
    long long oldest = 0;
    {
        Stmt s(db, "SELECT min(step) FROM velora_step");
        oldest = s.scalar(number);
    }
    const long long slack = std::max<long long>(1, h.limit / 10);
    if (number - oldest + 1 > h.limit + slack) dropBefore(number - h.limit + 1);
}

// Changes logged while no step was open (another program on the file)
// become a step of their own. Returns where the history then stands and the
// last seq.
Newest adoptOrphans(SqliteDb &db, long long *lastSeq = nullptr)
{
    Newest newest = newestStep(db);
    const long long last = maxSeq(db);
    if (lastSeq) *lastSeq = last;
    if (last <= newest.lastSeq) return newest;
    long long first = newest.lastSeq + 1;
    if (newest.step == 0) {
        Stmt s(db, "SELECT min(seq) FROM velora_history");
        first = s.scalar(1);
    }
    addStep(db, newest, first, last, QStringLiteral("其他程序"), QString());
    return newestStep(db);
}

// The oldest step in sight: older ones wait to be dropped with the next batch.
long long firstInSight(SqliteDb &db)
{
    const Newest newest = newestStep(db);
    return std::max<long long>(1, newest.step - db.history().limit + 1);
}

// --- Reading entries and describing steps ----------------------------------

struct StepRow {
    long long step = 0, first = 0, last = -1;
    bool undone = false;
    QString time, view, what;
};

StepRow readStep(SqliteDb &db, long long step)
{
    Stmt s(db, "SELECT time, view, what, first_seq, last_seq, undone FROM velora_step WHERE step=?");
    s.bind(1, step);
    StepRow r;
    r.step = step;
    if (s.step()) {
        r.time = s.text(0);
        r.view = s.text(1);
        r.what = s.text(2);
        r.first = s.integer(3);
        r.last = s.integer(4);
        r.undone = s.integer(5) != 0;
    }
    return r;
}

std::vector<Entry> loadEntries(SqliteDb &db, const StepRow &step, QHash<long long, Layout> &layouts)
{
    static const QByteArray sql = [] {
        QStringList images;
        for (int n = 1; n <= kImageColumns; ++n) images << QStringLiteral("b%1").arg(n);
        for (int n = 1; n <= kImageColumns; ++n) images << QStringLiteral("a%1").arg(n);
        return QStringLiteral("SELECT seq,layout,op,rb,ra,%1 FROM velora_history WHERE seq>=? AND seq<=? ORDER BY seq")
            .arg(images.join(u','))
            .toUtf8();
    }();
    std::vector<Entry> out;
    Stmt s(db, sql.constData());
    s.bind(1, step.first).bind(2, step.last);
    while (s.step()) {
        Entry e;
        e.seq = s.integer(0);
        e.layout = s.integer(1);
        e.op = int(s.integer(2));
        e.rb = s.integer(3);
        e.ra = s.integer(4);
        const int n = std::min(int(loadLayout(db, e.layout, layouts).columns.size()), kImageColumns);
        for (int c = 0; c < n; ++c) {
            if (e.op != OpInsert) e.before.push_back(Value::column(s.raw(), 5 + c));
            if (e.op != OpDelete) e.after.push_back(Value::column(s.raw(), 5 + kImageColumns + c));
        }
        out.push_back(std::move(e));
    }
    return out;
}

QString columnText(const Layout &l, const Row &row, const char *name)
{
    const int c = int(l.columns.indexOf(QString::fromLatin1(name)));
    return c >= 0 && c < int(row.size()) ? row[size_t(c)].text() : QString();
}

const char *amountColumn(const QString &table)
{
    const QString t = table.toLower();
    if (t == QLatin1String("budget")) return "money_budget";
    if (t == QLatin1String("price")) return "price";
    if (t == QLatin1String("fund")) return "fundmoney";
    return "money";
}

std::optional<Amount> rowAmount(const Layout &l, const Row &row)
{
    const int c = int(l.columns.indexOf(QString::fromLatin1(amountColumn(l.table))));
    if (c < 0 || c >= int(row.size())) return std::nullopt;
    return row[size_t(c)].amount();
}

// The words that name a record: its date and what it is about.
QString rowText(const Layout &l, const Row &row)
{
    const QString t = l.table.toLower();
    QStringList parts;
    auto add = [&parts](const QString &s) {
        if (!s.trimmed().isEmpty()) parts << s.trimmed();
    };
    if (t == QLatin1String("budget")) {
        add(columnText(l, row, "year") + QStringLiteral("年") + columnText(l, row, "month") + QStringLiteral("月"));
        add(columnText(l, row, "subkind"));
    } else {
        add(columnText(l, row, "date"));
        if (t == QLatin1String("shouzhi")) {
            add(columnText(l, row, "subkind"));
        } else if (t == QLatin1String("trans")) {
            add(columnText(l, row, "fromkind") + QStringLiteral("→") + columnText(l, row, "tokind"));
        } else if (t == QLatin1String("price")) {
            add(columnText(l, row, "goodsname"));
        } else if (t == QLatin1String("fund")) {
            add(columnText(l, row, "fundname"));
            add(columnText(l, row, "fundop"));
        }
    }
    return parts.join(u' ');
}

QString money(Amount a) { return FormatAmount(a, QStringLiteral(",#0.00;-,#0.00;0.00")); }

QString opWord(int op)
{
    switch (op) {
    case OpInsert: return QStringLiteral("增加");
    case OpUpdate: return QStringLiteral("修改");
    default: return QStringLiteral("删除");
    }
}

void describe(SqliteDb &db, HistoryItem &item, const StepRow &step, QHash<long long, Layout> &layouts)
{
    const QString &givenWhat = step.what;
    const std::vector<Entry> entries = loadEntries(db, step, layouts);
    item.rows = int(entries.size());
    if (entries.empty()) {
        item.what = givenWhat;
        return;
    }
    const Entry &first = entries.front();
    const Layout l0 = loadLayout(db, first.layout, layouts);
    item.table = l0.table;
    if (item.view.isEmpty()) item.view = RecordTableView(l0.table);
    if (entries.size() == 1) {
        const Row &shown = first.op == OpDelete ? first.before : first.after;
        item.what = givenWhat.isEmpty() ? opWord(first.op) + u' ' + rowText(l0, shown) : givenWhat;
        const std::optional<Amount> now = rowAmount(l0, shown);
        if (now) item.amount = money(*now);
        if (first.op == OpUpdate) {
            const std::optional<Amount> was = rowAmount(l0, first.before);
            if (was && now && *was != *now) item.amount = money(*was) + QStringLiteral("→") + money(*now);
        }
        return;
    }
    // Many records: the sum of the added (or deleted) amounts when all were added (deleted).
    bool sameOp = true;
    Amount sum;
    bool summed = true;
    for (const Entry &e : entries) {
        sameOp = sameOp && e.op == first.op;
        const Layout l = loadLayout(db, e.layout, layouts);
        const std::optional<Amount> a = rowAmount(l, e.op == OpDelete ? e.before : e.after);
        if (a) sum += *a;
        else summed = false;
    }
    if (givenWhat.isEmpty())
        item.what = sameOp ? QStringLiteral("%1 %2 条记录").arg(opWord(first.op)).arg(entries.size())
                           : QStringLiteral("修改 %1 条记录").arg(entries.size());
    else
        item.what = givenWhat;
    if (sameOp && first.op != OpUpdate && summed) item.amount = money(sum);
}

HistoryItem readItem(SqliteDb &db, long long step, QHash<long long, Layout> &layouts)
{
    const StepRow row = readStep(db, step);
    HistoryItem item;
    item.step = step;
    item.time = row.time;
    item.view = row.view;
    item.undone = row.undone;
    describe(db, item, row, layouts);
    return item;
}

// --- Replaying -------------------------------------------------------------

struct Refused {
    QString reason;
};

std::optional<Row> readRow(SqliteDb &db, const Layout &l, long long rowid)
{
    QStringList cols;
    for (const QString &c : l.columns) cols << QuoteIdent(c);
    OneShot s(db.handle(), QStringLiteral("SELECT %1 FROM %2 WHERE rowid=?").arg(cols.join(u','), QuoteIdent(l.table)));
    sqlite3_bind_int64(s.get(), 1, rowid);
    if (!s.step()) return std::nullopt;
    Row r;
    for (int c = 0; c < int(l.columns.size()); ++c) r.push_back(Value::column(s.get(), c));
    return r;
}

QString recordName(const Layout &l, long long id)
{
    return QStringLiteral("%1中第 %2 号记录").arg(RecordTableView(l.table)).arg(id);
}

void requireRow(SqliteDb &db, const Layout &l, long long rowid, const Row &expected)
{
    const std::optional<Row> now = readRow(db, l, rowid);
    if (!now) throw Refused{recordName(l, rowid) + QStringLiteral("在这次操作之后已被删除")};
    if (*now != expected) throw Refused{recordName(l, rowid) + QStringLiteral("在这次操作之后又被修改过")};
}

void requireNoRow(SqliteDb &db, const Layout &l, long long rowid)
{
    if (readRow(db, l, rowid)) throw Refused{recordName(l, rowid) + QStringLiteral("已经存在")};
}

void insertRow(SqliteDb &db, const Layout &l, const Row &values, long long rowid)
{
    QStringList cols, marks;
    for (const QString &c : l.columns) {
        cols << QuoteIdent(c);
        marks << QStringLiteral("?");
    }
    OneShot s(db.handle(), QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QuoteIdent(l.table), cols.join(u','), marks.join(u',')));
    for (int c = 0; c < int(values.size()); ++c) values[size_t(c)].bind(s.get(), c + 1);
    s.step();
    // The row must come back under its own number (the id is the row number).
    if (sqlite3_last_insert_rowid(db.handle()) != rowid)
        throw Refused{recordName(l, rowid) + QStringLiteral("无法按原来的编号恢复")};
}

void updateRow(SqliteDb &db, const Layout &l, long long rowid, const Row &values)
{
    QStringList sets;
    for (const QString &c : l.columns) sets << QuoteIdent(c) + QStringLiteral("=?");
    OneShot s(db.handle(), QStringLiteral("UPDATE %1 SET %2 WHERE rowid=?").arg(QuoteIdent(l.table), sets.join(u',')));
    for (int c = 0; c < int(values.size()); ++c) values[size_t(c)].bind(s.get(), c + 1);
    sqlite3_bind_int64(s.get(), int(values.size()) + 1, rowid);
    s.step();
}

void deleteRow(SqliteDb &db, const Layout &l, long long rowid)
{
    OneShot s(db.handle(), QStringLiteral("DELETE FROM %1 WHERE rowid=?").arg(QuoteIdent(l.table)));
    sqlite3_bind_int64(s.get(), 1, rowid);
    s.step();
}

void checkLayout(SqliteDb &db, const Layout &l, QHash<QString, bool> &checked)
{
    if (l.table.isEmpty()) throw Refused{QStringLiteral("历史记录不完整")};
    auto it = checked.find(l.table);
    if (it == checked.end()) it = checked.insert(l.table, tableColumns(db, l.table) == l.columns);
    if (!*it) throw Refused{QStringLiteral("%1的表结构已经改变").arg(RecordTableView(l.table))};
}

// Undoes one entry: the row must be exactly as the change left it.
void reverse(SqliteDb &db, const Entry &e, const Layout &l)
{
    switch (e.op) {
    case OpInsert:
        requireRow(db, l, e.ra, e.after);
        deleteRow(db, l, e.ra);
        break;
    case OpUpdate:
        requireRow(db, l, e.ra, e.after);
        if (e.rb != e.ra) requireNoRow(db, l, e.rb);
        updateRow(db, l, e.ra, e.before);
        break;
    default:
        requireNoRow(db, l, e.rb);
        insertRow(db, l, e.before, e.rb);
        break;
    }
}

// Redoes one entry: the row must be exactly as the change found it.
void replay(SqliteDb &db, const Entry &e, const Layout &l)
{
    switch (e.op) {
    case OpInsert:
        requireNoRow(db, l, e.ra);
        insertRow(db, l, e.after, e.ra);
        break;
    case OpUpdate:
        requireRow(db, l, e.rb, e.before);
        if (e.rb != e.ra) requireNoRow(db, l, e.ra);
        updateRow(db, l, e.rb, e.after);
        break;
    default:
        requireRow(db, l, e.rb, e.before);
        deleteRow(db, l, e.rb);
        break;
    }
}

} // namespace

// --- Public -------------------------------------------------------------------

HistoryState::~HistoryState()
{
    for (sqlite3_stmt *st : std::as_const(statements)) sqlite3_finalize(st);
}

const QStringList &RecordTables()
{
    static const QStringList tables = [] {
        QStringList t;
        for (const RecordTable &r : kRecordTables) t << QString::fromLatin1(r.table);
        return t;
    }();
    return tables;
}

bool IsRecordTable(const QString &table) { return RecordTables().contains(table.toLower()); }

QString RecordTableView(const QString &table)
{
    for (const RecordTable &r : kRecordTables)
        if (table.toLower() == QLatin1String(r.table)) return QString::fromUtf8(r.view);
    return table;
}

void EnsureRecordHistory(SqliteDb &db, const QString &table)
{
    if (!IsRecordTable(table)) return;
    refreshChecks(db);
    ensureTriggers(db, table);
}

namespace {

void ensureTriggers(SqliteDb &db, const QString &table)
{
    HistoryState &h = db.history();
    const QString key = table.toLower();
    if (h.checkedTables.contains(key)) return;
    const QStringList columns = tableColumns(db, table);
    if (columns.isEmpty()) {
        // No such table yet; creating it changes the schema and brings the check back.
        h.checkedTables.insert(key);
        return;
    }
    if (columns.size() > kImageColumns)
        throw StoreError(QStringLiteral("表 %1 有 %2 列，操作历史最多记录 %3 列。").arg(table).arg(columns.size()).arg(kImageColumns));
    for (const QString &c : columns)
        if (c.contains(u',')) throw StoreError(QStringLiteral("表 %1 的列名 %2 含有逗号。").arg(table, c));
    ensureSchema(db);
    const QString joined = columns.join(u',');
    std::optional<long long> layout = findLayout(db, key, joined);
    const char *events[] = {"insert", "update", "delete"};
    auto upToDate = [&] {
        if (!layout) return false;
        const QStringList want = triggerSqls(table, columns, *layout);
        for (int i = 0; i < 3; ++i)
            if (storedTrigger(db, triggerName(table, events[i])) != want[i]) return false;
        return true;
    };
    if (!upToDate()) {
        SqliteTransaction tx(db);
        if (!layout) {
            Stmt add(db, "INSERT INTO velora_layout (tbl, columns) VALUES (?, ?)");
            add.bind(1, key).bind(2, joined).run();
            layout = sqlite3_last_insert_rowid(db.handle());
        }
        const QStringList want = triggerSqls(table, columns, *layout);
        for (int i = 0; i < 3; ++i) {
            const QString name = triggerName(table, events[i]);
            if (storedTrigger(db, name) == want[i]) continue;
            execDdl(db.handle(), QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QuoteIdent(name)));
            execDdl(db.handle(), want[i]);
        }
        tx.commit();
    }
    h.schemaVersion = schemaVersion(db);
    h.checkedTables.insert(key);
}

} // namespace

HistoryStep::HistoryStep(TMoney &store, const QString &view, const QString &what)
    : HistoryStep(store.Connection(), view, what)
{
}

HistoryStep::HistoryStep(SqliteDb &db, const QString &view, const QString &what) : m_db(db)
{
    HistoryState &h = db.history();
    m_tx = std::make_unique<SqliteTransaction>(db);
    if (h.depth == 0) {
        ensureSchema(db);
        // Every record table logs its changes, whichever way the step writes them.
        refreshChecks(db);
        for (const QString &table : RecordTables()) ensureTriggers(db, table);
        // Changes another program logged since the last step are a step of their own.
        long long last = 0;
        const Newest newest = adoptOrphans(db, &last);
        h.firstSeq = last + 1;
        h.newestStep = newest.step;
        h.newestLastSeq = newest.lastSeq;
        h.newestUndone = newest.undone;
        h.view = view;
        h.what = what;
    }
    ++h.depth;
}

HistoryStep::~HistoryStep()
{
    if (m_done) return;
    --m_db.history().depth;
    m_tx.reset(); // rolls the step back
}

void HistoryStep::commit()
{
    if (m_done) return;
    HistoryState &h = m_db.history();
    if (h.depth == 1) {
        const long long last = maxSeq(m_db);
        // A step that changed no record leaves nothing behind.
        if (last >= h.firstSeq) {
            Newest newest;
            newest.step = h.newestStep;
            newest.lastSeq = h.newestLastSeq;
            newest.undone = h.newestUndone;
            addStep(m_db, newest, h.firstSeq, last, h.view, h.what);
        }
    }
    m_tx->commit();
    m_done = true;
    if (--h.depth == 0) emit HistoryNotifier::instance().changed();
}

History::History(std::shared_ptr<SqliteDb> db) : m_db(std::move(db)) {}

History::History(TMoney &store) : m_db(store.SharedConnection())
{
    if (!m_db) throw StoreError(QStringLiteral("没有打开数据库连接。"));
}

void History::SetLimit(SqliteDb &db, int steps) { db.history().limit = steps < 1 ? 1 : steps; }

int History::Limit() const { return m_db->history().limit; }

bool History::schemaExists()
{
    if (m_db->history().schemaReady) return true;
    return historyTablesExist(*m_db);
}

namespace {

// Steps a shared ledger took from the family's other computers.
const char *const kSyncView = "同步";

// What a plain undo (Ctrl+Z) acts on. It is the newest step, unless that came
// from another computer: Ctrl+Z undoes what this computer's user did, never
// another person's change behind their back. Then it is the newest step of
// this computer (`local`, 0 when there is none), undone as a new step.
struct UndoTarget {
    long long newest = 0;
    bool remoteOnTop = false;
    long long local = 0;
};

UndoTarget plainUndoTarget(SqliteDb &db)
{
    UndoTarget t;
    const long long sight = firstInSight(db);
    {
        Stmt s(db, "SELECT step, view FROM velora_step WHERE undone=0 AND step>=? ORDER BY step DESC LIMIT 1");
        s.bind(1, sight);
        if (!s.step()) return t;
        t.newest = s.integer(0);
        t.remoteOnTop = s.text(1) == QString::fromUtf8(kSyncView);
    }
    if (!t.remoteOnTop) return t;
    Stmt s(db, "SELECT step FROM velora_step WHERE undone=0 AND step>=? AND view IS NOT ? ORDER BY step DESC LIMIT 1");
    s.bind(1, sight).bind(2, QString::fromUtf8(kSyncView));
    t.local = s.scalar(0);
    return t;
}

} // namespace

bool History::CanUndo()
{
    if (!schemaExists()) return false;
    SqliteDb &db = *m_db;
    if (maxSeq(db) > newestStep(db).lastSeq) return true; // changes of another program
    Stmt s(db, "SELECT EXISTS (SELECT 1 FROM velora_step WHERE undone=0 AND step>=?)");
    s.bind(1, firstInSight(db));
    return s.scalar() != 0;
}

bool History::CanRedo()
{
    if (!schemaExists()) return false;
    Stmt s(*m_db, "SELECT EXISTS (SELECT 1 FROM velora_step WHERE undone=1)");
    return s.scalar() != 0;
}

std::optional<HistoryItem> History::NextUndo()
{
    if (!schemaExists()) return std::nullopt;
    SqliteDb &db = *m_db;
    if (maxSeq(db) > newestStep(db).lastSeq) {
        SqliteTransaction tx(db);
        adoptOrphans(db);
        tx.commit();
    }
    const UndoTarget t = plainUndoTarget(db);
    const long long step = t.remoteOnTop ? t.local : t.newest;
    if (step == 0) return std::nullopt;
    QHash<long long, Layout> layouts;
    return readItem(db, step, layouts);
}

std::optional<HistoryItem> History::NextRedo()
{
    if (!schemaExists()) return std::nullopt;
    long long step = 0;
    {
        Stmt s(*m_db, "SELECT min(step) FROM velora_step WHERE undone=1");
        step = s.scalar(0);
    }
    if (step == 0) return std::nullopt;
    QHash<long long, Layout> layouts;
    return readItem(*m_db, step, layouts);
}

QList<HistoryItem> History::Items(int max)
{
    QList<HistoryItem> out;
    if (!schemaExists()) return out;
    SqliteDb &db = *m_db;
    if (maxSeq(db) > newestStep(db).lastSeq) {
        SqliteTransaction tx(db);
        adoptOrphans(db);
        tx.commit();
    }
    std::vector<long long> steps;
    {
        Stmt s(db, "SELECT step FROM velora_step WHERE step>=? ORDER BY step DESC LIMIT ?");
        s.bind(1, firstInSight(db)).bind(2, max > 0 ? max : -1);
        while (s.step()) steps.push_back(s.integer(0));
    }
    QHash<long long, Layout> layouts;
    for (long long step : steps) out << readItem(db, step, layouts);
    return out;
}

HistoryOutcome History::Undo()
{
    if (schemaExists() && db().history().depth == 0) {
        UndoTarget t;
        {
            SqliteTransaction tx(db());
            adoptOrphans(db());
            t = plainUndoTarget(db());
            tx.commit();
        }
        if (t.remoteOnTop) {
            if (t.local) return undoBehindRemote(t.local);
            HistoryOutcome out;
            out.message = QStringLiteral("最近的修改来自其他电脑（同步），撤销键只撤销本机的操作。"
                                         "要撤销其他电脑的修改，请在操作历史中选择它。");
            return out;
        }
    }
    return run(true, 0, false);
}
HistoryOutcome History::Redo() { return run(false, 0, false); }
HistoryOutcome History::UndoTo(long long step) { return run(true, step, true); }
HistoryOutcome History::RedoTo(long long step) { return run(false, step, true); }

HistoryOutcome History::run(bool undo, long long target, bool toPoint)
{
    HistoryOutcome out;
    SqliteDb &db = *m_db;
    HistoryState &h = db.history();
    const QString nothing = undo ? QStringLiteral("没有可以撤销的操作。") : QStringLiteral("没有可以重做的操作。");
    if (h.depth > 0) throw StoreError(QStringLiteral("一项修改还没有完成，现在不能撤销或重做。"));
    if (!schemaExists()) {
        out.message = nothing;
        return out;
    }
    SqliteTransaction tx(db);
    adoptOrphans(db);
    std::vector<long long> steps;
    {
        // Undo from the newest step back (to `target`); redo from the oldest undone step on.
        Stmt s(db, undo ? "SELECT step FROM velora_step WHERE undone=0 AND step>=? ORDER BY step DESC"
                        : "SELECT step FROM velora_step WHERE undone=1 AND step<=? ORDER BY step");
        const long long sight = firstInSight(db);
        s.bind(1, undo ? std::max(sight, toPoint ? target : 0) : (toPoint ? target : std::numeric_limits<long long>::max()));
        while (s.step()) {
            steps.push_back(s.integer(0));
            if (!toPoint) break;
        }
    }
    if (steps.empty() || (toPoint && steps.back() != target)) {
        out.message = nothing;
        tx.commit(); // keeps an adopted step
        return out;
    }
    QHash<long long, Layout> layouts;
    // The item shown: the step itself, or the chosen point of several (the
    // oldest undone, the newest redone).
    out.item = readItem(db, steps.back(), layouts);
    out.steps = int(steps.size());

    // The rows written back are logged by the triggers like any change; those
    // entries are dropped at the end, the step's own entries stay for redo.
    const long long scratchFrom = maxSeq(db) + 1;
    QHash<QString, bool> tablesChecked;
    try {
        for (long long step : steps) {
            const std::vector<Entry> entries = loadEntries(db, readStep(db, step), layouts);
            if (undo) {
                for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
                    const Layout l = loadLayout(db, e->layout, layouts);
                    checkLayout(db, l, tablesChecked);
                    reverse(db, *e, l);
                }
            } else {
                for (const Entry &e : entries) {
                    const Layout l = loadLayout(db, e.layout, layouts);
                    checkLayout(db, l, tablesChecked);
                    replay(db, e, l);
                }
            }
            Stmt mark(db, "UPDATE velora_step SET undone=? WHERE step=?");
            mark.bind(1, undo ? 1 : 0).bind(2, step).run();
        }
    } catch (const Refused &r) {
        const QString verb = undo ? QStringLiteral("撤销") : QStringLiteral("重做");
        out.message = QStringLiteral("无法%1“%2”：%3。\r\n为了不覆盖后来的修改，没有%1任何内容。")
                          .arg(verb, out.item.text(), r.reason);
        out.item = HistoryItem();
        out.steps = 0;
        out.refused = true;
        return out; // the transaction rolls back: nothing is half done
    }
    {
        Stmt scratch(db, "DELETE FROM velora_history WHERE seq>=?");
        scratch.bind(1, scratchFrom).run();
    }
    tx.commit();
    out.done = true;
    out.item.undone = undo;

    // The record to show: the first change of the step shown.
    const std::vector<Entry> entries = loadEntries(db, readStep(db, out.item.step), layouts);
    if (!entries.empty()) {
        const Entry &e = entries.front();
        out.table = loadLayout(db, e.layout, layouts).table;
        if (undo) out.rowId = e.op == OpInsert ? 0 : e.rb;
        else out.rowId = e.op == OpDelete ? 0 : e.ra;
    }
    emit HistoryNotifier::instance().changed();
    return out;
}

HistoryOutcome History::undoBehindRemote(long long step)
{
    // The step's rows are put back as they were before it, as a new step of
    // this computer; every row must still be exactly as the step left it (a
    // change from another computer since refuses the undo, as any inexact
    // undo). Undoing that new step brings the step's changes back.
    HistoryOutcome out;
    SqliteDb &db = *m_db;
    QHash<long long, Layout> layouts;
    out.item = readItem(db, step, layouts);
    const std::vector<Entry> entries = loadEntries(db, readStep(db, step), layouts);
    try {
        HistoryStep undoStep(db, out.item.view, QStringLiteral("撤销：%1").arg(out.item.text()));
        QHash<QString, bool> tablesChecked;
        for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
            const Layout l = loadLayout(db, e->layout, layouts);
            checkLayout(db, l, tablesChecked);
            reverse(db, *e, l);
        }
        undoStep.commit();
    } catch (const Refused &r) {
        out.message = QStringLiteral("无法撤销“%1”：%2。\r\n为了不覆盖后来的修改，没有撤销任何内容。").arg(out.item.text(), r.reason);
        out.item = HistoryItem();
        out.refused = true;
        return out;
    }
    out.done = true;
    out.steps = 1;
    out.item.undone = true;
    if (!entries.empty()) {
        const Entry &e = entries.front();
        out.table = loadLayout(db, e.layout, layouts).table;
        out.rowId = e.op == OpInsert ? 0 : e.rb;
    }
    return out;
}

HistoryNotifier &HistoryNotifier::instance()
{
    static HistoryNotifier notifier;
    return notifier;
}

void RenumberRecords(SqliteDb &db, const QHash<QString, QHash<qint64, qint64>> &ids, const QList<RecordIdColumn> &links)
{
    if (ids.isEmpty()) return;
    SqliteTransaction tx(db);
    const bool logged = historyTablesExist(db);
    // The rows moved below are logged by the triggers like any change; those
    // entries are dropped at the end: the records had these ids all along.
    const long long scratchFrom = logged ? maxSeq(db) + 1 : 0;
    execDdl(db.handle(), QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS velora_renumber (tbl TEXT NOT NULL, old INTEGER NOT NULL, "
                                        "new INTEGER NOT NULL, PRIMARY KEY (tbl, old)) WITHOUT ROWID"));
    execDdl(db.handle(), QStringLiteral("DELETE FROM temp.velora_renumber"));
    {
        OneShot add(db.handle(), QStringLiteral("INSERT INTO temp.velora_renumber (tbl, old, new) VALUES (?, ?, ?)"));
        for (auto t = ids.cbegin(); t != ids.cend(); ++t) {
            const QByteArray table = t.key().toLower().toUtf8();
            for (auto i = t.value().cbegin(); i != t.value().cend(); ++i) {
                sqlite3_bind_text(add.get(), 1, table.constData(), int(table.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(add.get(), 2, i.key());
                sqlite3_bind_int64(add.get(), 3, i.value());
                add.step();
                sqlite3_reset(add.get());
            }
        }
    }
    // The value of a column after renumbering, for a statement: `expr` names
    // the column, `tableParam` the parameter holding the linked table.
    auto mapped = [](const QString &expr, int tableParam) {
        return QStringLiteral("coalesce((SELECT new FROM temp.velora_renumber WHERE tbl=?%1 AND old=%2), %2)").arg(tableParam).arg(expr);
    };
    auto run = [&](const QString &sql, const QStringList &tables) {
        OneShot s(db.handle(), sql);
        QList<QByteArray> keep;
        for (int i = 0; i < tables.size(); ++i) {
            keep << tables[i].toLower().toUtf8();
            sqlite3_bind_text(s.get(), i + 1, keep.last().constData(), int(keep.last().size()), SQLITE_TRANSIENT);
        }
        s.step();
    };
    // The records themselves (new ids are free: no row is in the way).
    for (auto t = ids.cbegin(); t != ids.cend(); ++t) {
        const QString q = QuoteIdent(t.key());
        run(QStringLiteral("UPDATE %1 SET rowid=%2 WHERE rowid IN (SELECT old FROM temp.velora_renumber WHERE tbl=?2)")
                .arg(q, mapped(q + QStringLiteral(".rowid"), 1)),
            {t.key(), t.key()});
    }
    // The records that hold their ids.
    for (const RecordIdColumn &l : links) {
        if (!ids.contains(l.target) || tableColumns(db, l.table).isEmpty()) continue;
        const QString q = QuoteIdent(l.table), c = QuoteIdent(l.column);
        run(QStringLiteral("UPDATE %1 SET %2=%3 WHERE %2 IN (SELECT old FROM temp.velora_renumber WHERE tbl=?1)").arg(q, c, mapped(q + u'.' + c, 1)),
            {l.target});
    }
    if (logged) {
        execDdl(db.handle(), QStringLiteral("DELETE FROM velora_history WHERE seq>=%1").arg(scratchFrom));
        // The history's entries: the row ids before and after, the record's
        // own id column and the columns that link to renumbered records, in
        // every layout the table had.
        QList<std::pair<long long, QStringList>> layouts;
        {
            OneShot s(db.handle(), QStringLiteral("SELECT id, tbl, columns FROM velora_layout"));
            while (s.step())
                layouts.push_back({sqlite3_column_int64(s.get(), 0),
                                   {QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1))),
                                    QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 2)))}});
        }
        auto idColumn = [&](const QString &table) {
            OneShot s(db.handle(), QStringLiteral("PRAGMA table_info(%1)").arg(QuoteIdent(table)));
            QString name;
            int keys = 0;
            while (s.step())
                if (sqlite3_column_int(s.get(), 5) > 0) {
                    ++keys;
                    const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 2)));
                    if (type.compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0)
                        name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1)));
                }
            return keys == 1 ? name : QString();
        };
        for (const auto &[layout, info] : layouts) {
            const QString table = info.at(0);
            const QStringList columns = info.at(1).split(u',');
            QStringList sets;
            QStringList tables;
            auto remap = [&](const QString &column, const QString &target) {
                tables << target;
                sets << QStringLiteral("%1=%2").arg(column, mapped(column, int(tables.size())));
            };
            if (ids.contains(table)) {
                remap(QStringLiteral("rb"), table);
                remap(QStringLiteral("ra"), table);
                // The column that is the row id (its INTEGER PRIMARY KEY), when the table has one.
                const qsizetype at = columns.indexOf(idColumn(table));
                if (at >= 0) {
                    remap(QStringLiteral("b%1").arg(at + 1), table);
                    remap(QStringLiteral("a%1").arg(at + 1), table);
                }
            }
            for (const RecordIdColumn &l : links) {
                const qsizetype at = columns.indexOf(l.column);
                if (l.table.toLower() != table || at < 0 || !ids.contains(l.target)) continue;
                remap(QStringLiteral("b%1").arg(at + 1), l.target);
                remap(QStringLiteral("a%1").arg(at + 1), l.target);
            }
            if (sets.isEmpty()) continue;
            run(QStringLiteral("UPDATE velora_history SET %1 WHERE layout=%2").arg(sets.join(u','), QString::number(layout)), tables);
        }
    }
    execDdl(db.handle(), QStringLiteral("DELETE FROM temp.velora_renumber"));
    tx.commit();
}
