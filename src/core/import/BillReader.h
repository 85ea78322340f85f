#pragma once
#include "BillText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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
/// Either `amount` (signed; negative is an expense unless `expenseIsPositive`)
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
    /// Bank tables: the data rows under the header, for the column mapping.
    QList<billtext::CsvRow> table;
    /// True for a bank table read without a mapping: map it, then MapBankTable.
    bool needsMapping = false;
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
    /// More lines than this is no household bill: refused before it fills memory.
    int maxLines = 2000000;
    /// Larger files are refused before reading.
    qint64 maxBytes = 512LL * 1024 * 1024;
};

/// Reads a bill from the bytes of its file.
Bill ReadBill(const QByteArray &bytes, const BillReadOptions &options = {});

/// The lines of a bank table under `mapping` (bill.table and header as
/// ReadBill left them). Sets bill.lines and clears needsMapping; sets
/// bill.error when the mapping cannot be used.
void MapBankTable(Bill &bill, const BankMapping &mapping);

/// The key a bank header is remembered under: its cleaned fields joined by ",".
QString BankHeaderKey(const QStringList &header);

/// A first guess of a bank table's mapping from its header words (日期,
/// 金额, 收入, 支出, 摘要, 对方户名, 流水号, 卡号 …).
BankMapping GuessBankMapping(const QStringList &header);
