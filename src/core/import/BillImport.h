#pragma once
#include "BillReader.h"
#include "ImportRules.h"
#include "money/Amount.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class SqliteDb;
class TMoney;

// From bill lines to ledger records: the proposal for every line (rules, the
// user's lists), its status against the ledger (new, duplicate …), and the
// import itself as one transaction that can be undone as a whole.
//
// Every imported record carries in `mark1` the bill's source and the line's
// transaction number ("支付宝:2024010122001…"), the key that finds it again on
// a second import, and in `mark2` the import it came with ("导入 <time>"),
// the key that undoes that import. `source` stays for mirrored records.

/// The status of a bill line in the import window.
enum class LineStatus {
    New,       ///< not in the ledger yet: imported
    Duplicate, ///< imported before (same source and number), or possibly so
    Skipped,   ///< a closed, failed or cancelled trade; or a rule says so
    Neutral,   ///< a move between the user's own accounts: a transfer or nothing
    Refund,    ///< money back for a purchase: a negative expense
    Error,     ///< the line does not read (date, amount, columns)
};
QString LineStatusText(LineStatus s); ///< "新记录", "重复", "跳过", "中性", "退款", "错误"

/// The columns of the import grid that the user edits.
enum ImportColumn {
    ColInclude, ColStatus, ColDate, ColKind, ColSubkind, ColMoney, ColPaymode, ColCartype, ColNote, ColApplyto,
    ColFrom, ColTo, ColCount
};

/// The user's choice lists the records are proposed from (list.ini).
struct ImportLists {
    QStringList kinds, zhichu, shouru, paymodes, crcard, decard, prepaycard, applyto, accounts;
    static ImportLists Read(const QString &listIni);
    /// The card list of a payment mode (empty for cash and other modes).
    QStringList cardsFor(const QString &paymode) const;
    QStringList subkindsFor(const QString &kind) const;
};

/// One bill line as the record it would become.
struct ImportRow {
    BillLine line;
    LineStatus status = LineStatus::New;
    QString reason;             ///< what the status rests on, shown beside it
    /// The status the line has by itself and by the rules, before it was
    /// found in the ledger: a duplicate of a neutral line is still a
    /// transfer, and a line that is no longer a duplicate gets it back.
    LineStatus own = LineStatus::New;
    QString ownReason;
    /// The status the line was proposed with, before refunds were tied to
    /// their purchases (which may skip both) and duplicates looked for.
    LineStatus proposed = LineStatus::New;
    QString proposedReason;
    bool include = true;        ///< imported when the user presses "导入"
    bool possibleDuplicate = false;
    /// Imported only when the user ticks it: the bill cannot tell whether
    /// the money moved (a closed order without its refund in the bill).
    bool doubtful = false;
    bool closedOrder = false;   ///< 交易关闭 (or the like) with 支出: paid and refunded, or never paid
    bool refund = false;        ///< the line is money back for a purchase
    int refundOf = -1;          ///< the refunded purchase in the same bill
    /// A refund's purchase imported earlier (from another bill): its date,
    /// sub-category, assignee and kind as the ledger holds them.
    struct Purchase {
        QString mark, date, kind, subkind, applyto;
    } refundOfLedger;
    QString mark;               ///< source and number (mark1)
    QString duplicateOf;        ///< why it is a duplicate; empty when it is not
    // The record. Neutral lines imported as transfers use date, money, note,
    // from and to; the others the ledger columns.
    QDate date;
    QString kind, subkind, paymode, cartype, note, applyto;
    Amount money;               ///< signed: a refund is a negative expense
    QString from, to;
    /// Columns the user changed (bits of ImportColumn): rules never overwrite them.
    quint32 edited = 0;
    bool isEdited(int col) const { return edited & (1u << col); }
    bool asTransfer() const { return own == LineStatus::Neutral; }
};

/// The number of records the bill states against the lines the file holds,
/// for the window's status line ("账单注明共 66 笔记录，文件中有 5 笔…");
/// empty when the bill states none.
QString LineCountStatus(const Bill &bill);

/// The question asked before showing a bill that holds fewer lines than it
/// states (rows deleted, or a file cut at a line end); empty when it does not.
QString FewerLinesQuestion(const Bill &bill);

/// The bill's lines as records, proposed by the rules and the lists. Refunds
/// find the purchase they refund in the same bill by number only: the same
/// merchant order number, a trade number that begins with the purchase's, or
/// one that names it; never by the counterparty. No database is read.
QList<ImportRow> MapBill(const Bill &bill, const ImportRules &rules, const ImportLists &lists);

/// Proposes the record of one row again from the rules (after a rule was
/// kept or removed), leaving the columns the user changed.
void ProposeRow(ImportRow &row, const QString &source, const ImportRules &rules, const ImportLists &lists);

/// Ties refunds and their purchases, after the rows were proposed or changed.
/// A refund takes the sub-category of the purchase it refunds (unless the
/// user set theirs): the purchase in this bill, or one imported earlier
/// (MarkDuplicates finds it by its trade number). The refund of a purchase
/// that took no money (a failed trade, or a closed order not imported
/// before) is skipped with it: the money never left. A refund without a
/// purchase is a negative expense in the bill's own category, and says so.
void FollowRefunds(QList<ImportRow> &rows);

/// The rules a user's corrections of `row` become: the sub-category, assignee
/// and accounts on the counterparty (or the item when there is none), the
/// payment mode and card on the payment text. Empty when nothing was corrected.
QList<ImportRule> RulesFromCorrection(const ImportRow &row);

/// The rule that gives lines like `row` `action` from now on ("以后都作为转账",
/// "以后都跳过此交易对方"): on the line's counterparty (its item when it has
/// none) for `RuleField::Counterparty`, on the bill's own category for
/// `RuleField::Category`. False when the line has no such text.
bool RuleForAction(const ImportRow &row, RuleAction action, RuleField field, ImportRule &out);

/// Marks the rows that are already in the ledger (or the transfers): the same
/// mark; or, for lines without a number, the same date and amount with the
/// counterparty in the note (flagged for the user, left out by default). A
/// number seen twice in the same bill is a duplicate the second time.
/// Refunds without their purchase in the bill look for it among the records
/// imported earlier from the same source, by trade number.
/// `ledger` must be open on shouzhi; `transTable` is checked when it exists.
void MarkDuplicates(QList<ImportRow> &rows, TMoney &ledger, const QString &transTable = QStringLiteral("trans"));

/// Whether a row is imported unless the user says otherwise.
bool IncludedByDefault(const ImportRow &row);

/// Rechecks one row after the user edited it (an amount that now reads).
void RefreshRowStatus(ImportRow &row);

struct ImportBatch {
    QString id;        ///< "导入 yyyy-MM-dd HH:mm:ss", the mark2 of its records
    QString file;      ///< the bill's file name
    QString source;
    int records = 0, transfers = 0;
};

struct ImportOutcome {
    ImportBatch batch;
    /// The progress callback cancelled: everything was rolled back.
    bool cancelled = false;
    int written() const { return batch.records + batch.transfers; }
};

/// Writes the rows the user kept (include, status not Error/Duplicate unless
/// included on purpose) into `ledger` (shouzhi) and, for neutral rows, into
/// `trans` (a store opened on the transfer table of the same file, for its
/// column definitions), in ONE transaction on the ledger's connection with
/// one prepared statement per table. `progress` is called with the rows done
/// so far; returning false cancels (everything is rolled back, the outcome
/// says `cancelled`, and the import is not listed). Throws
/// StoreError when the database refuses; nothing is then written. The batch
/// is recorded in import.ini of `userFolder` for the list of imports.
ImportOutcome WriteImport(TMoney &ledger, TMoney &trans, const QList<ImportRow> &rows, const QString &fileName,
                          const QString &source, const QString &userFolder,
                          const std::function<bool(int done, int total)> &progress = {});

/// After an import: the family's own accounts it used join the user's lists
/// in `listIni` (and `lists`): the card a record was paid with (a wallet such
/// as 微信零钱, a bank card, 花呗) joins its payment mode's card list and the
/// transfer account list, and the wallets and bank cards a transfer moved
/// money between join the account list. So the entry dialogs offer them, a
/// card that names an account is that account, and the balances count both
/// sides of every move. Returns the names added.
QStringList AddAccountsToLists(const QList<ImportRow> &rows, const QString &listIni, ImportLists &lists);

/// The rows WriteImport would write.
int CountToImport(const QList<ImportRow> &rows);

/// The imports recorded in import.ini, newest first, with the records each still has.
QList<ImportBatch> ListImports(TMoney &ledger, const QString &userFolder, const QString &transTable = QStringLiteral("trans"));

/// Deletes every record and transfer of import `batchId` in one transaction
/// and forgets the batch; the number of rows deleted.
int UndoImport(TMoney &ledger, const QString &batchId, const QString &userFolder,
               const QString &transTable = QStringLiteral("trans"));

/// Column mappings of bank tables, remembered in import.ini by their header.
BankMapping *FindBankMapping(const QString &userFolder, const QStringList &header, BankMapping &into);
void RememberBankMapping(const QString &userFolder, const QStringList &header, const BankMapping &mapping);
