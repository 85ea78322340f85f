#include "BillReader.h"

#include "XlsxSheet.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

using namespace billtext;

QString BillFormatName(BillFormat f)
{
    switch (f) {
    case BillFormat::Alipay: return QStringLiteral("支付宝账单 CSV");
    case BillFormat::WeChatCsv: return QStringLiteral("微信支付账单 CSV");
    case BillFormat::WeChatXlsx: return QStringLiteral("微信支付账单 XLSX");
    case BillFormat::Bank: return QStringLiteral("银行账单");
    case BillFormat::Unknown: break;
    }
    return QStringLiteral("未知格式");
}

QString BankMapping::problem() const
{
    if (date < 0) return QStringLiteral("请指定“日期”所在的列。");
    if (amount < 0 && income < 0 && expense < 0) return QStringLiteral("请指定“金额”列，或者“收入”、“支出”列。");
    if (name.trimmed().isEmpty()) return QStringLiteral("请给这种账单起一个名称（例如银行卡名）。");
    return {};
}

namespace {

// The roles of the payment services' columns, with the names they go by.
enum Role { RTime, RCategory, RCounterparty, RCounterAccount, RItem, RDirection, RAmount, RPay, RState, RNumber,
            RMerchant, RRemark, RoleCount };

const QHash<QString, int> &roleNames()
{
    static const QHash<QString, int> names = {
        {QStringLiteral("交易时间"), RTime},           {QStringLiteral("交易创建时间"), RTime},
        {QStringLiteral("交易分类"), RCategory},       {QStringLiteral("交易类型"), RCategory},
        {QStringLiteral("交易对方"), RCounterparty},   {QStringLiteral("对方账号"), RCounterAccount},
        {QStringLiteral("商品说明"), RItem},           {QStringLiteral("商品"), RItem},
        {QStringLiteral("商品名称"), RItem},           {QStringLiteral("收/支"), RDirection},
        {QStringLiteral("金额"), RAmount},             {QStringLiteral("金额(元)"), RAmount},
        {QStringLiteral("金额（元）"), RAmount},       {QStringLiteral("收/付款方式"), RPay},
        {QStringLiteral("支付方式"), RPay},            {QStringLiteral("交易状态"), RState},
        {QStringLiteral("当前状态"), RState},          {QStringLiteral("交易订单号"), RNumber},
        {QStringLiteral("交易单号"), RNumber},         {QStringLiteral("交易号"), RNumber},
        {QStringLiteral("商家订单号"), RMerchant},     {QStringLiteral("商户单号"), RMerchant},
        {QStringLiteral("商户订单号"), RMerchant},     {QStringLiteral("备注"), RRemark},
    };
    return names;
}

struct Columns {
    std::array<int, RoleCount> at;
    Columns() { at.fill(-1); }
    int need() const
    {
        int m = 0;
        for (int r : {RTime, RCounterparty, RDirection, RAmount, RState, RNumber}) m = std::max(m, at[size_t(r)]);
        return m + 1;
    }
};

// The format a header row belongs to, with its columns; Unknown when it is
// no header of a payment service.
BillFormat headerFormat(const QStringList &fields, Columns &cols)
{
    Columns c;
    for (int i = 0; i < fields.size(); ++i) {
        const auto it = roleNames().constFind(Clean(fields[i]));
        if (it != roleNames().constEnd() && c.at[size_t(*it)] < 0) c.at[size_t(*it)] = i;
    }
    for (int r : {RTime, RCounterparty, RDirection, RAmount, RState, RNumber})
        if (c.at[size_t(r)] < 0) return BillFormat::Unknown;
    QStringList cleaned;
    for (const QString &f : fields) cleaned << Clean(f);
    cols = c;
    if (cleaned.contains(QStringLiteral("交易单号")) || cleaned.contains(QStringLiteral("当前状态")))
        return BillFormat::WeChatCsv;
    return BillFormat::Alipay;
}

QString field(const QStringList &fields, int at, bool slashEmpty)
{
    return at >= 0 && at < fields.size() ? Clean(fields[at], slashEmpty) : QString();
}

// A line of a payment service's bill.
BillLine serviceLine(const CsvRow &row, const Columns &c, bool wechat, bool serialDates)
{
    BillLine l;
    l.lineNo = row.line;
    const QStringList &f = row.fields;
    auto get = [&](int role) { return field(f, c.at[size_t(role)], wechat); };
    l.timeText = get(RTime);
    l.time = ParseDateTime(l.timeText, serialDates);
    l.category = get(RCategory);
    l.counterparty = get(RCounterparty);
    l.counterAccount = get(RCounterAccount);
    l.item = get(RItem);
    l.direction = get(RDirection);
    l.amountText = field(f, c.at[RAmount], false);
    l.amountOk = ParseAmount(l.amountText, l.amount);
    if (l.amountOk && l.amount < Amount()) l.amount = -l.amount;
    l.payMethod = get(RPay);
    l.state = get(RState);
    l.number = get(RNumber);
    l.merchantNumber = get(RMerchant);
    l.remark = get(RRemark);
    if (f.size() < c.need()) l.problem = QStringLiteral("本行只有 %1 列，缺少账单的列。").arg(f.size());
    else if (!l.time.isValid()) l.problem = QStringLiteral("交易时间“%1”无法识别。").arg(l.timeText);
    return l;
}

// Width of a row: up to its last field that holds anything.
int width(const QStringList &fields)
{
    int w = int(fields.size());
    while (w > 0 && Clean(fields[w - 1]).isEmpty()) --w;
    return w;
}

bool looksLikeValue(const QString &f)
{
    const QString t = Clean(f);
    if (t.isEmpty()) return false;
    Amount a;
    if (ParseAmount(t, a) || ParseDateTime(t).isValid()) return true;
    // Card and account numbers.
    int digits = 0;
    for (QChar ch : t) digits += ch.isDigit();
    return digits * 2 > t.size();
}

// "共9笔记录", as both services state the size of the bill.
int countStated(const QString &line)
{
    static const QRegularExpression re(QStringLiteral("共\\s*(\\d{1,9})\\s*笔记录"));
    const QRegularExpressionMatch m = re.match(line);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

const QString kCut = QStringLiteral("账单文件不完整：第 %1 行在中途结束，文件可能被截断。请重新导出账单后再导入。");

// Reads the rows of a payment service's bill under its header.
void readServiceRows(Bill &bill, const QList<CsvRow> &rows, int headerIndex, const Columns &cols, bool lastRowCut,
                     bool serialDates, int maxLines)
{
    const bool wechat = bill.format != BillFormat::Alipay;
    for (int i = headerIndex + 1; i < rows.size(); ++i) {
        const CsvRow &row = rows[i];
        const QString first = row.fields.isEmpty() ? QString() : Clean(row.fields.first());
        // The dashed line that closes the table, and the notes after it
        // (older exports state the number of records there).
        if (first.startsWith(QLatin1String("----"))) {
            for (int k = i + 1; k < rows.size() && bill.statedCount < 0; ++k)
                bill.statedCount = countStated(Clean(rows[k].fields.join(u',')));
            break;
        }
        if (width(row.fields) == 0) continue;
        // A last line without its line break and with fewer fields than the
        // header is where the file was cut off.
        if (i == rows.size() - 1 && lastRowCut &&
            (row.fields.size() < cols.need() || row.fields.size() < rows[headerIndex].fields.size())) {
            bill.error = kCut.arg(row.line);
            bill.lines.clear();
            return;
        }
        if (bill.lines.size() >= maxLines) {
            bill.error = QStringLiteral("账单超过 %1 行，无法导入。").arg(maxLines);
            bill.lines.clear();
            return;
        }
        bill.lines << serviceLine(row, cols, wechat, serialDates);
    }
    // A bill holding fewer lines than it states is read as it is: families
    // delete private rows before importing. The window shows both numbers
    // and asks before anything is imported (a file cut inside a line or a
    // character is refused above).
}

// Finds the header of a bank table: the first row as wide as most rows of the
// file, of words rather than values.
int bankHeader(const QList<CsvRow> &rows)
{
    QHash<int, int> widths;
    const int scan = std::min<int>(int(rows.size()), 2000);
    for (int i = 0; i < scan; ++i) {
        const int w = width(rows[i].fields);
        if (w >= 3) ++widths[w];
    }
    int mode = 0, best = 0;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        if (it.value() > best || (it.value() == best && it.key() > mode)) {
            best = it.value();
            mode = it.key();
        }
    if (mode < 3 || best < 2) return -1;
    for (int i = 0; i < scan; ++i) {
        const QStringList &f = rows[i].fields;
        if (width(f) < mode) continue;
        int words = 0, values = 0;
        for (const QString &x : f) {
            if (Clean(x).isEmpty()) continue;
            if (looksLikeValue(x)) ++values;
            else ++words;
        }
        if (words >= 2 && values == 0 && i + 1 < rows.size()) return i;
    }
    return -1;
}

void readBankTable(Bill &bill, const QList<CsvRow> &rows, bool lastRowCut, const BillReadOptions &options)
{
    const int h = bankHeader(rows);
    if (h < 0) {
        bill.error = QStringLiteral("无法识别的账单格式：文件中没有找到带表头的表格。\n"
                                    "可以导入支付宝、微信支付的账单，或者有表头行的银行账单（CSV 或 XLSX）。");
        return;
    }
    bill.format = BillFormat::Bank;
    bill.headerLine = rows[h].line;
    for (const QString &f : rows[h].fields) bill.header << Clean(f);
    while (!bill.header.isEmpty() && bill.header.last().isEmpty()) bill.header.removeLast();
    for (int i = 0; i < h; ++i) bill.preamble << rows[i].fields.join(u',');
    const int need = int(bill.header.size());
    for (int i = h + 1; i < rows.size(); ++i) {
        if (width(rows[i].fields) == 0) continue;
        if (i == rows.size() - 1 && lastRowCut && rows[i].fields.size() < std::max<qsizetype>(need, rows[h].fields.size())) {
            bill.error = kCut.arg(rows[i].line);
            bill.table.clear();
            return;
        }
        if (bill.table.size() >= options.maxLines) {
            bill.error = QStringLiteral("账单超过 %1 行，无法导入。").arg(options.maxLines);
            bill.table.clear();
            return;
        }
        bill.table << rows[i];
    }
    if (options.mapping) MapBankTable(bill, *options.mapping);
    else bill.needsMapping = true;
}

// The rows of a bill read from a workbook, numbered by their sheet row.
QList<CsvRow> sheetRows(const QList<QStringList> &rows)
{
    QList<CsvRow> out;
    out.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].isEmpty()) continue;
        out << CsvRow{i + 1, rows[i]};
    }
    return out;
}

void readRows(Bill &bill, const QList<CsvRow> &rows, bool lastRowCut, bool serialDates, const BillReadOptions &options)
{
    // A payment service's header lies within the first lines, after its preamble.
    const int scan = std::min<int>(int(rows.size()), 100);
    for (int i = 0; i < scan; ++i) {
        Columns cols;
        const BillFormat f = headerFormat(rows[i].fields, cols);
        if (f == BillFormat::Unknown) continue;
        bill.format = f;
        if (serialDates && f == BillFormat::WeChatCsv) bill.format = BillFormat::WeChatXlsx;
        bill.source = f == BillFormat::Alipay ? QStringLiteral("支付宝") : QStringLiteral("微信支付");
        bill.headerLine = rows[i].line;
        for (const QString &x : rows[i].fields) bill.header << Clean(x);
        while (!bill.header.isEmpty() && bill.header.last().isEmpty()) bill.header.removeLast();
        for (int k = 0; k < i; ++k) {
            const QString line = Clean(rows[k].fields.join(u','));
            if (!line.isEmpty()) bill.preamble << line;
            if (bill.statedCount < 0) bill.statedCount = countStated(line);
        }
        readServiceRows(bill, rows, i, cols, lastRowCut, serialDates, options.maxLines);
        return;
    }
    readBankTable(bill, rows, lastRowCut, options);
}

} // namespace

Bill ReadBill(const QByteArray &bytes, const BillReadOptions &options)
{
    Bill bill;
    if (bytes.size() > options.maxBytes) {
        bill.error = QStringLiteral("文件过大（超过 %1 MB），不是可以导入的账单。").arg(options.maxBytes / (1024 * 1024));
        return bill;
    }
    if (bytes.trimmed().isEmpty()) {
        bill.error = QStringLiteral("文件是空的，没有可以导入的账单。");
        return bill;
    }
    if (LooksLikeZip(bytes)) {
        XlsxLimits limits;
        limits.maxRows = options.maxLines + 200;
        const XlsxSheet sheet = ReadXlsxFirstSheet(bytes, limits);
        if (!sheet.error.isEmpty()) {
            bill.error = sheet.error;
            return bill;
        }
        bill.encoding = Encoding::Utf8;
        bill.fromSheet = true;
        readRows(bill, sheetRows(sheet.rows), false, true, options);
        return bill;
    }
    Encoding wanted = options.encoding;
    if (options.mapping && options.mapping->encoding != Encoding::Detect) wanted = options.mapping->encoding;
    const Decoded text = Decode(bytes, wanted);
    bill.encoding = text.encoding;
    if (!text.ok()) {
        bill.error = text.cut ? text.error
                              : text.error + QStringLiteral("\n请确认文件是导出的账单，必要时选择另一种编码。");
        return bill;
    }
    const CsvTable table = SplitCsv(text.text, GuessSeparator(text.text));
    const bool lastRowCut = !table.endsWithBreak || table.openQuote;
    readRows(bill, table.rows, lastRowCut, false, options);
    return bill;
}

QString BankHeaderKey(const QStringList &header)
{
    QStringList cleaned;
    for (const QString &h : header) cleaned << Clean(h);
    while (!cleaned.isEmpty() && cleaned.last().isEmpty()) cleaned.removeLast();
    return cleaned.join(u',');
}

void MapBankTable(Bill &bill, const BankMapping &m)
{
    bill.lines.clear();
    const QString problem = m.problem();
    if (!problem.isEmpty()) {
        bill.error = problem;
        return;
    }
    bill.error.clear();
    bill.source = m.name.trimmed();
    const bool serial = bill.fromSheet;
    for (const CsvRow &row : bill.table) {
        const QStringList &f = row.fields;
        const QString dateText = field(f, m.date, false);
        // Rows without a date (totals, notes: no digit in the date column)
        // are not transactions.
        if (!std::any_of(dateText.cbegin(), dateText.cend(), [](QChar c) { return c.isDigit(); })) continue;
        BillLine l;
        l.lineNo = row.line;
        l.timeText = dateText;
        l.time = ParseDateTime(dateText, serial);
        l.item = field(f, m.note, false);
        l.counterparty = field(f, m.counterparty, false);
        l.number = field(f, m.number, false);
        // A statement is of one card: without a card column, its name is
        // how every line was paid (a rule on it sets mode and card at once).
        l.payMethod = m.card >= 0 ? field(f, m.card, false) : m.name.trimmed();
        Amount value;
        bool ok = false;
        if (m.amount >= 0) {
            l.amountText = field(f, m.amount, false);
            ok = ParseAmount(l.amountText, value);
            if (ok && m.expenseIsPositive) value = -value;
        } else {
            // Separate columns: whichever holds a non-zero amount.
            const QString in = field(f, m.income, false), out = field(f, m.expense, false);
            Amount a, b;
            const bool okIn = !in.isEmpty() && ParseAmount(in, a);
            const bool okOut = !out.isEmpty() && ParseAmount(out, b);
            if (okOut && b != Amount()) {
                value = b < Amount() ? b : -b;
                ok = true;
                l.amountText = out;
            } else if (okIn && a != Amount()) {
                value = a < Amount() ? -a : a;
                ok = true;
                l.amountText = in;
            } else {
                l.amountText = !out.isEmpty() ? out : in;
                ok = (okIn || in.isEmpty()) && (okOut || out.isEmpty()) && (okIn || okOut);
            }
        }
        l.amountOk = ok;
        l.direction = !ok ? QString() : value < Amount() ? QStringLiteral("支出") : QStringLiteral("收入");
        l.amount = value < Amount() ? -value : value;
        l.state = QString();
        if (!l.time.isValid()) l.problem = QStringLiteral("日期“%1”无法识别。").arg(dateText);
        bill.lines << l;
    }
    bill.needsMapping = false;
}

BankMapping GuessBankMapping(const QStringList &header)
{
    BankMapping m;
    auto find = [&](std::initializer_list<const char *> words, int &into) {
        for (const char *w : words)
            for (int i = 0; i < header.size(); ++i)
                if (into < 0 && Clean(header[i]).contains(QString::fromUtf8(w))) into = i;
    };
    find({"交易日期", "记账日期", "日期", "交易时间", "时间"}, m.date);
    find({"收入金额", "存入金额", "收入", "存入", "贷方发生额", "贷方金额"}, m.income);
    find({"支出金额", "取出金额", "支出", "取出", "借方发生额", "借方金额"}, m.expense);
    if (m.income < 0 && m.expense < 0) find({"交易金额", "发生额", "金额"}, m.amount);
    find({"摘要", "交易摘要", "用途", "附言", "交易描述", "说明", "备注"}, m.note);
    find({"对方户名", "对方名称", "交易对方", "对方账户名", "商户名称", "收款方", "对方"}, m.counterparty);
    find({"流水号", "交易流水", "交易参考号", "凭证号", "交易编号", "订单号"}, m.number);
    find({"卡号", "账号", "交易卡号"}, m.card);
    return m;
}
