#pragma once
#include "BillLimits.h"
#include "BillText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Reading bills exported by Alipay, WeChat Pay and banks. The format is told
// from the content (the header row, the zip signature of a workbook), never
// from the file name. Every reader is a pure function over the file's bytes.

enum class BillFormat {
    Unknown,
    Alipay,     ///< Alipay CSV: GBK, preamble, dashed title line, padded fields
    WeChatCsv,  ///< WeChat Pay CSV: UTF-8 (BOM or not), preamble, "¥" amounts, "/" for empty
    WeChatXlsx, ///< WeChat Pay XLSX with the same columns
    Bank,       ///< any other table: the user maps its columns
};

/// The name a format is shown under ("支付宝账单 CSV" …).
QString BillFormatName(BillFormat f);

/// What a bank table's columns mean. Columns are counted from 0; -1 is none.
/// Either `amount` (signed; negative is an expense unless `expenseIsPositive`;
/// or its size only, when a `direction` column says which way the money went)
/// or `income` and/or `expense` (each holding positive amounts) must be set.
struct BankMapping {
    QString name = QStringLiteral("银行卡"); ///< shown as the bill's source; part of every line's mark
    billtext::Encoding encoding = billtext::Encoding::Detect;
    int date = -1;
    int amount = -1;
    bool expenseIsPositive = false;
    int income = -1;
    int expense = -1;
    int note = -1;
    int counterparty = -1;
    int number = -1;
    int card = -1;
    /// 收/支, 借/贷, 收入/支出, Dr/Cr …: which way the amount went.
    int direction = -1;
    /// The bank's state of the line: failed, reversed or cancelled lines are skipped.
    int status = -1;
    billtext::DateOrder dateOrder = billtext::DateOrder::YearFirst;
    /// The file has no header row: its columns are named by number.
    bool noHeader = false;

    /// Empty when the mapping can read lines; otherwise what is missing.
    QString problem() const;
    bool operator==(const BankMapping &) const = default;
};

/// One line of a bill, in the bill's own terms.
struct BillLine {
    int lineNo = 0;          ///< line of the file (row of the sheet), from 1
    QDateTime time;          ///< invalid when the text did not read
    QString timeText;
    QString category;        ///< 交易分类 (Alipay), 交易类型 (WeChat)
    QString counterparty;    ///< 交易对方
    QString counterAccount;  ///< 对方账号
    QString item;            ///< 商品说明 / 商品 / the bank's description
    QString direction;       ///< 收/支: "支出", "收入", "不计收支", or empty (WeChat "/")
    QString amountText;
    Amount amount;           ///< positive as written; bank lines carry their sign in `direction`
    bool amountOk = false;
    QString payMethod;       ///< 收/付款方式 / 支付方式 / the bank card
    QString state;           ///< 交易状态 / 当前状态
    QString number;          ///< 交易订单号 / 交易单号 / the bank's transaction number
    QString merchantNumber;  ///< 商家订单号 / 商户单号
    QString remark;          ///< 备注
    /// Why the line cannot be imported as it stands (bad date, missing
    /// columns); empty when it reads. A bad amount only clears amountOk.
    QString problem;
};

struct Bill {
    BillFormat format = BillFormat::Unknown;
    QString source;                ///< "支付宝", "微信支付", or the bank mapping's name
    billtext::Encoding encoding = billtext::Encoding::Detect;
    bool fromSheet = false;        ///< read from a workbook (dates may be serial numbers)
    QStringList preamble;          ///< lines before the header
    /// The number of records the bill says it holds ("共9笔记录" in its
    /// preamble or its closing notes); -1 when it says none.
    int statedCount = -1;
    QStringList header;            ///< the header's fields, cleaned
    int headerLine = 0;
    QList<BillLine> lines;
    /// Bank tables read without a mapping: the first data rows under the
    /// header (BillLimits::previewRows at most), to choose the mapping from.
    QList<billtext::CsvRow> table;
    /// True for a bank table read without a mapping: choose one, then read
    /// the bill again with it (MapBankTable maps the rows shown only).
    bool needsMapping = false;
    /// Bank tables: the table holds only the first rows of the file.
    bool tableIsPreview = false;
    /// Bank tables without a header row (columns named by number).
    bool noHeader = false;
    /// Bank statements: the latest full date written before the table (the
    /// statement's date, the end of its period); dates without a year are
    /// read against it. Invalid when there is none.
    QDate statementDate;
    /// The reading was cancelled through the progress callback.
    bool cancelled = false;
    /// Set when the file is refused as a whole (unknown layout, cut, wrong
    /// encoding, damaged workbook): no line of it may be imported.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

struct BillReadOptions {
    /// Bank tables: the encoding chosen by the user (Detect first).
    billtext::Encoding encoding = billtext::Encoding::Detect;
    /// Bank tables: read with this mapping instead of asking for one.
    const BankMapping *mapping = nullptr;
    /// What may be read and kept (see BillLimits).
    BillLimits limits;
    /// Called now and then while reading with the work done and the work in
    /// all (any unit); returning false cancels the reading (the bill is then
    /// `cancelled`, with no lines).
    std::function<bool(qint64 done, qint64 total)> progress;
};

/// Why a file of `size` bytes is refused before it is read ("账单太大：…"); empty when it is not.
QString FileSizeProblem(qint64 size, const BillLimits &limits);

/// Reads a bill from the bytes of its file. Only the cells the lines are
/// read from are kept: for a bank table with a mapping, its mapped columns.
Bill ReadBill(const QByteArray &bytes, const BillReadOptions &options = {});

/// The lines of a bank table under `mapping` (bill.table and header as
/// ReadBill left them: the first rows only, for a preview). Sets bill.lines
/// and clears needsMapping; sets bill.error when the mapping cannot be used.
void MapBankTable(Bill &bill, const BankMapping &mapping);

/// The key a bank header is remembered under: its cleaned fields joined by ",".
QString BankHeaderKey(const QStringList &header);

/// A first guess of a bank table's mapping from its header words, Chinese
/// or English (日期/Date, 金额/Amount, 收入/Credit, 支出/Debit, 借贷标志/Dr/Cr,
/// 摘要/Description, 对方户名/Payee, 流水号/Reference, 卡号/Card No, 状态/Status …).
BankMapping GuessBankMapping(const QStringList &header);
/// The same, with the date order told from the rows of `bill.table`, and
/// the columns of a table without a header guessed from what they hold.
BankMapping GuessBankMapping(const Bill &bill);
