/*
 * Finds the standing orders of the ledger and of the transfers, lists the copies due, writes the
 * ones chosen and moves each rule on. A ledger rule sits in the repeat column of its own shouzhi
 * row; a transfer rule sits in the transrepeat table, pointing at its transfer through transid.
 * Orders reads both kinds into StandingOrder values, Due expands them into dated copies, and Write
 * re-reads the orders, copies the rows with the statement from copyStatement and passes every
 * offered rule through After and setRule within one HistoryStep. End, TransferRule and
 * SetTransferRule stop, read or replace a single rule.
 */
#include "RepeatSchedule.h"

#include "History.h"
#include "SqliteDb.h"
#include "TMoney.h"
#include "money/SerialDate.h"

#include <sqlite3.h>

#include <QHash>

#include <algorithm>

namespace {

QString columnText(sqlite3_stmt *s, int c) { return SqliteDb::columnValue(s, c).toString(); }

// The statement that copies a row of `store`'s table (bound: ?1 the copy's
// date, ?2 the row's id): every column but the key, with `date` and `repeat`
// replaced by what a copy takes and the marks left empty. `keyed` adds the key as ?3, for a ledger
// that numbers its new rows itself (a shared one, in this computer's range).
QString copyStatement(const TMoney &store, bool keyed)
{
    // Column names go to n and their values to v in parallel; for columns id, date, money, repeat,
    // mark1 without a key this gives INSERT INTO t (date,money,repeat,mark1) SELECT
    // ?1,money,'',NULL FROM t WHERE id=?2.
    QStringList n, v;
    for (int i = 0; i < store.FieldCount; ++i) {
        const TColumnDef &d = store.FieldDefs[size_t(i)];
        // Without keyed the key column is left out so the table assigns the copy's id.
        if (d.IsAutoKey()) {
            if (keyed) n << QuoteIdent(d.Name), v << QStringLiteral("?3");
            continue;
        }
        n << QuoteIdent(d.Name);
        // The copy's repeat is emptied so that the copy does not become a standing order of its
        // own and produce copies too.
        if (d.Name.compare(QLatin1String("date"), Qt::CaseInsensitive) == 0) v << QStringLiteral("?1");
        else if (d.Name.compare(QLatin1String("repeat"), Qt::CaseInsensitive) == 0) v << QStringLiteral("''");
        // mark1 … mark4 tie a record to where it came from (a bill's trade
        // number, its import batch): a copy is the family's own new record.
        else if (d.Name.startsWith(QLatin1String("mark"), Qt::CaseInsensitive)) v << QStringLiteral("NULL");
        else v << QuoteIdent(d.Name);
    }
    // The table is both target and source: the row is copied within the same table.
    return QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE id=?2")
        .arg(QuoteIdent(store.TableName), n.join(u','), v.join(u','));
}

} // namespace

RepeatSchedule::RepeatSchedule(const QString &dataFolder)
    : m_ledger(std::make_unique<TMoney>()), m_trans(std::make_unique<TMoney>()), m_rules(std::make_unique<TMoney>())
{
    m_ledger->Open(dataFolder, QStringLiteral("shouzhi"));
    m_trans->Open(dataFolder, QStringLiteral("trans"));
    m_rules->Open(dataFolder, TransRepeatTable());
}

RepeatSchedule::~RepeatSchedule() = default;

QList<StandingOrder> RepeatSchedule::Orders()
{
    QList<StandingOrder> out;
    SqliteDb &db = m_ledger->Connection();
    // Rows whose repeat text is unreadable parse to None and, like rows with an unreadable date,
    // are left out below.
    db.query(SqlClause::Raw(QStringLiteral("SELECT id, date, kind, subkind, money, note, repeat FROM shouzhi "
                                           "WHERE repeat IS NOT NULL AND repeat <> '' ORDER BY id")),
             [&](sqlite3_stmt *s) {
                 StandingOrder o;
                 o.table = QStringLiteral("shouzhi");
                 o.holderId = sqlite3_column_int64(s, 0);
                 o.anchor = DateFromText(columnText(s, 1));
                 o.kind = columnText(s, 2);
                 o.subkind = columnText(s, 3);
                 o.amount = Amount::fromDouble(sqlite3_column_double(s, 4));
                 o.note = columnText(s, 5);
                 o.rule = RepeatRule::parse(columnText(s, 6));
                 if (!o.rule.isNone() && o.anchor.isValid()) out << o;
             });
    // The inner join leaves out any rule whose transfer row is gone.
    db.query(SqlClause::Raw(QStringLiteral("SELECT r.id, r.transid, r.repeat, t.date, t.fromkind, t.tokind, t.money, t.note "
                                           "FROM transrepeat r JOIN trans t ON t.id = r.transid ORDER BY r.id")),
             [&](sqlite3_stmt *s) {
                 StandingOrder o;
                 o.table = QStringLiteral("trans");
                 o.ruleId = sqlite3_column_int64(s, 0);
                 o.holderId = sqlite3_column_int64(s, 1);
                 o.rule = RepeatRule::parse(columnText(s, 2));
                 o.anchor = DateFromText(columnText(s, 3));
                 o.kind = QStringLiteral("转账");
                 // The kind is fixed and the subkind shows the source and target accounts.
                 o.subkind = columnText(s, 4) + QStringLiteral(" → ") + columnText(s, 5);
                 o.amount = Amount::fromDouble(sqlite3_column_double(s, 6));
                 o.note = columnText(s, 7);
                 if (!o.rule.isNone() && o.anchor.isValid()) out << o;
             });
    // Stable, so orders with the same next keep ledger rules ahead of transfer rules, each by id.
    std::stable_sort(out.begin(), out.end(),
                     [](const StandingOrder &a, const StandingOrder &b) { return a.rule.next < b.rule.next; });
    return out;
}

QList<DueCopy> RepeatSchedule::Due(const QDate &today)
{
    QList<DueCopy> out;
    for (const StandingOrder &o : Orders())
        for (const QDate &d : o.rule.DueDates(o.anchor, today)) out << DueCopy{o, d};
    std::stable_sort(out.begin(), out.end(), [](const DueCopy &a, const DueCopy &b) { return a.date < b.date; });
    return out;
}

void RepeatSchedule::setRule(const StandingOrder &order, const RepeatRule &rule)
{
    SqliteDb &db = m_ledger->Connection();
    // A rule that can produce no more copies is removed: its transrepeat row is deleted, or the
    // ledger row's repeat text is emptied.
    const bool over = rule.Finished(order.anchor);
    SqlClause s;
    if (order.table == QLatin1String("trans")) {
        if (over) {
            s.raw(QStringLiteral("DELETE FROM transrepeat WHERE id=")).value(order.ruleId);
        } else {
            s.raw(QStringLiteral("UPDATE transrepeat SET repeat=")).value(rule.text());
            s.raw(QStringLiteral(" WHERE id=")).value(order.ruleId);
        }
    } else {
        s.raw(QStringLiteral("UPDATE shouzhi SET repeat=")).value(over ? QString() : rule.text());
        s.raw(QStringLiteral(" WHERE id=")).value(order.holderId);
    }
    db.exec(s);
}

int RepeatSchedule::Write(const QList<DueCopy> &offered, const QList<bool> &take)
{
    // The rules as they stand now: a window left open while another wrote
    // the same copies must not write them twice.
    QHash<QString, StandingOrder> now;
    // Keyed by table and holding row id, matching an offered copy to its order as read now.
    auto key = [](const StandingOrder &o) { return o.table + u':' + QString::number(o.holderId); };
    for (const StandingOrder &o : Orders()) now.insert(key(o), o);


    SqliteDb &db = m_ledger->Connection();
    int written = 0;
    QHash<QString, QDate> lastOffered;
    QList<QString> order; // rules in the order first offered
    {
        int ticked = 0;
        // The tick count only words the history step; written can be lower because stale offers
        // are skipped below.
        for (int i = 0; i < offered.size(); ++i) ticked += (i < take.size() && take[i]) ? 1 : 0;
        HistoryStep step(db, QStringLiteral("收支"), QStringLiteral("重复记录 %1 条").arg(ticked));
        for (int i = 0; i < offered.size(); ++i) {
            const DueCopy &c = offered[i];
            const QString k = key(c.order);
            const auto it = now.constFind(k);
            // The rule ended or moved past this date since the list was made.
            if (it == now.cend() || c.date < it->rule.next || !it->rule.allows(it->anchor, c.date)) continue;
            if (!lastOffered.contains(k)) order << k;
            // Unticked copies still count here, so the rule moves past them as well and they are
            // not offered again.
            lastOffered[k] = std::max(lastOffered.value(k), c.date);
            if (i >= take.size() || !take[i]) continue;
            TMoney &store = c.order.table == QLatin1String("trans") ? *m_trans : *m_ledger;
            // A positive id is the key this ledger assigns itself, bound as ?3; otherwise the
            // table numbers the row.
            const long long id = db.newRecordId(store.TableName);
            SqlClause ins;
            ins.text = ins.sql = copyStatement(store, id > 0);
            // ?1 is the copy's date and ?2 the holding row, the transfer itself for a transfer
            // rule, whose columns are copied.
            ins.binds << DateText(c.date) << c.order.holderId;
            if (id > 0) ins.binds << qlonglong(id);
            db.exec(ins);
            ++written;
        }
        // Rules move on only after all their copies are written, in the order first offered; one
        // offered at plus 7 and plus 14 days on a weekly schedule gets next at plus 21 days.
        for (const QString &k : order) {
            const StandingOrder &o = now[k];
            setRule(o, o.rule.After(o.anchor, lastOffered[k]));
        }
        // Committed last, so every copy and every rule change form a single history step.
        step.commit();
    }
    m_ledger->RowsChanged();
    m_trans->RowsChanged();
    return written;
}

void RepeatSchedule::End(const StandingOrder &order)
{
    HistoryStep step(m_ledger->Connection(), order.table == QLatin1String("trans") ? QStringLiteral("转账记录") : QStringLiteral("收支"),
                     QStringLiteral("结束重复 %1").arg(order.subkind));
    // A None rule always counts as finished, so setRule deletes the transfer rule or empties the
    // ledger row's repeat text.
    setRule(order, RepeatRule());
    step.commit();
    m_ledger->RowsChanged();
}

namespace {
// The rules' table beside the transfers, created from its definition when missing.
std::unique_ptr<TMoney> rulesBeside(TMoney &trans)
{
    // Each call opens its own TMoney on the transfers' data folder, released when the caller's
    // pointer goes.
    auto rules = std::make_unique<TMoney>();
    rules->Open(trans.DataFolder, TransRepeatTable());
    return rules;
}
} // namespace

RepeatRule RepeatSchedule::TransferRule(TMoney &trans, qint64 transId)
{
    const auto rules = rulesBeside(trans);
    SqlClause s;
    s.raw(QStringLiteral("SELECT repeat FROM transrepeat WHERE transid=")).value(transId);
    s.raw(QStringLiteral(" ORDER BY id DESC LIMIT 1"));
    // The newest rule row of the transfer is read; with no row the empty text gives a None rule.
    return RepeatRule::parse(rules->Connection().scalar(s).toString());
}

void RepeatSchedule::SetTransferRule(TMoney &trans, qint64 transId, const RepeatRule &rule)
{
    const auto rules = rulesBeside(trans);
    SqliteDb &db = rules->Connection();
    HistoryStep step(db, QStringLiteral("转账记录"));
    SqlClause del;
    // Every rule of the transfer is deleted first, so at most one remains, and a None rule simply
    // removes them.
    del.raw(QStringLiteral("DELETE FROM transrepeat WHERE transid=")).value(transId);
    db.exec(del);
    if (!rule.isNone()) {
        // A shared ledger numbers the rule's row in this computer's range.
        const long long id = db.newRecordId(TransRepeatTable());
        SqlClause ins;
        // The id column is listed only when the ledger assigns the key itself, keeping the column
        // and value lists in step.
        ins.raw(QStringLiteral("INSERT INTO transrepeat (")).raw(id > 0 ? QStringLiteral("id, ") : QString());
        ins.raw(QStringLiteral("transid, repeat) VALUES ("));
        if (id > 0) ins.value(qlonglong(id)).raw(QStringLiteral(","));
        ins.value(transId).raw(QStringLiteral(",")).value(rule.text()).raw(QStringLiteral(")"));
        db.exec(ins);
    }
    step.commit();
}
