#include "BillReader.h"

#include "XlsxSheet.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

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
    if (direction >= 0 && amount < 0) return QStringLiteral("有“收/支”列时，请指定“金额”列（收/支列只说明钱的去向）。");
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

const QString kNoHeader = QStringLiteral("无法识别的账单格式：文件中没有找到带表头的表格。\n"
                                         "可以导入支付宝、微信支付的账单，或者银行账单（CSV 或 XLSX）。");

// The widest width most rows share (3 columns at least), and how many share it.
std::pair<int, int> commonWidth(const QList<CsvRow> &rows)
{
    QHash<int, int> widths;
    for (const CsvRow &r : rows) {
        const int w = width(r.fields);
        if (w >= 3) ++widths[w];
    }
    int mode = 0, best = 0;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        if (it.value() > best || (it.value() == best && it.key() > mode)) {
            best = it.value();
            mode = it.key();
        }
    return {mode, best};
}

// Finds the header of a bank table among the first rows: the first row as
// wide as most rows, of words rather than values.
int bankHeader(const QList<CsvRow> &rows)
{
    const auto [mode, best] = commonWidth(rows);
    if (mode < 3 || best < 2) return -1;
    for (int i = 0; i < rows.size(); ++i) {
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

bool looksLikeDate(const QString &text)
{
    // Dates of a bank in any order, with or without a year; "12.50" is an
    // amount, so dots need all three parts.
    static const QRegularExpression re(QStringLiteral(
        "^(?:\\d{1,4}[-/年月]\\d{1,2}(?:[-/月日]\\d{0,4})?|\\d{1,4}\\.\\d{1,2}\\.\\d{2,4})日?(?:[ T].*)?$"));
    const QString t = Clean(text);
    return ParseDateTime(t).isValid() || re.match(t).hasMatch();
}

bool looksLikeAmount(const QString &text)
{
    Amount a;
    const QString t = Clean(text);
    return !t.isEmpty() && !looksLikeDate(t) && ParseAmount(t, a);
}

// A table without a header row: rows as wide as most, nearly all with a date
// and an amount. The index of its first row, or -1 when it is no such table.
int headerlessStart(const QList<CsvRow> &rows)
{
    const auto [mode, best] = commonWidth(rows);
    if (mode < 3 || best < 1) return -1;
    int data = 0, first = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList &f = rows[i].fields;
        if (width(f) != mode) continue;
        bool date = false, amount = false;
        for (const QString &x : f) {
            if (!date && looksLikeDate(x)) date = true;
            else if (looksLikeAmount(x)) amount = true;
        }
        if (date && amount) {
            ++data;
            if (first < 0) first = i;
        }
    }
    return data > 0 && data * 5 >= best * 4 ? first : -1;
}

// The latest full date written in the lines before a statement's table.
QDate latestDate(const QStringList &lines)
{
    static const QRegularExpression re(
        QStringLiteral("(?<!\\d)(\\d{4})[-/.年](\\d{1,2})[-/.月](\\d{1,2})(?!\\d)|(?<!\\d)(\\d{4})(\\d{2})(\\d{2})(?!\\d)"));
    QDate latest;
    for (const QString &l : lines)
        for (auto it = re.globalMatch(l); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int o = m.captured(1).isEmpty() ? 3 : 0;
            const QDate d(m.captured(1 + o).toInt(), m.captured(2 + o).toInt(), m.captured(3 + o).toInt());
            if (d.isValid() && d.year() >= 1990 && (!latest.isValid() || d > latest)) latest = d;
        }
    return latest;
}

// The header of a table without one: 第1列, 第2列 …
QStringList numberedHeader(int columns)
{
    QStringList h;
    for (int i = 0; i < columns; ++i) h << QStringLiteral("第%1列").arg(i + 1);
    return h;
}

bool isAnyOf(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.compare(QString::fromUtf8(w), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool containsAnyOf(const QString &text, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (text.contains(QString::fromUtf8(w), Qt::CaseInsensitive)) return true;
    return false;
}

// The way the money went by a statement's direction column: "收入",
// "支出", or empty when the text says neither. 借 (debit) takes money off
// the account, 贷 (credit) brings it in.
QString directionWord(const QString &text)
{
    const QString t = Clean(text);
    if (isAnyOf(t, {"收", "收入", "贷", "贷方", "存入", "入账", "转入", "来账", "CR", "C", "Credit", "+"}))
        return QStringLiteral("收入");
    if (isAnyOf(t, {"支", "支出", "借", "借方", "取出", "支取", "出账", "转出", "往账", "DR", "D", "Debit", "-"}))
        return QStringLiteral("支出");
    return {};
}

// A bank's line state that says the money never moved.
bool failedState(const QString &text)
{
    return containsAnyOf(text, {"失败", "撤销", "冲正", "拒绝", "取消", "未成功", "无效", "关闭", "fail", "declin",
                                "revers", "reject", "cancel", "void"});
}

// A bank line under mapping `m`; false when the row is no transaction (no
// digit in its date column: totals, notes).
bool bankLine(const CsvRow &row, const BankMapping &m, const QDate &statementDate, bool serial, BillLine &l)
{
    const QStringList &f = row.fields;
    const QString dateText = field(f, m.date, false);
    if (!std::any_of(dateText.cbegin(), dateText.cend(), [](QChar c) { return c.isDigit(); })) return false;
    l = BillLine();
    l.lineNo = row.line;
    l.timeText = dateText;
    l.time = ParseDateOrdered(dateText, m.dateOrder, statementDate, serial);
    l.item = field(f, m.note, false);
    l.counterparty = field(f, m.counterparty, false);
    l.number = field(f, m.number, false);
    // A statement is of one card: without a card column, its name is how
    // every line was paid (a rule on it sets mode and card at once).
    l.payMethod = m.card >= 0 ? field(f, m.card, false) : m.name.trimmed();
    Amount value;
    bool ok = false;
    QString way;
    if (m.amount >= 0) {
        l.amountText = field(f, m.amount, false);
        ok = ParseAmount(l.amountText, value);
        if (m.direction >= 0) {
            // The amount's size; the direction column says which way.
            const QString dirText = field(f, m.direction, false);
            way = directionWord(dirText);
            if (value < Amount()) value = -value;
            if (way.isEmpty()) l.problem = QStringLiteral("收/支“%1”无法识别（应为收/支、借/贷等）。").arg(dirText);
            else if (way == QStringLiteral("支出")) value = -value;
        } else if (ok && m.expenseIsPositive) {
            value = -value;
        }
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
    if (!way.isEmpty()) l.direction = way;
    else if (ok && l.problem.isEmpty()) l.direction = value < Amount() ? QStringLiteral("支出") : QStringLiteral("收入");
    l.amount = value < Amount() ? -value : value;
    // Only a failed line keeps its state (and is skipped for it): a bank's
    // other states (记账, 成功, Posted …) are plain lines.
    if (m.status >= 0) {
        const QString state = field(f, m.status, false);
        if (failedState(state))
            l.state = state.contains(QStringLiteral("失败")) || state.contains(QStringLiteral("撤销")) ||
                              state.contains(QStringLiteral("关闭")) || state.contains(QStringLiteral("取消"))
                          ? state
                          : QStringLiteral("失败（%1）").arg(state);
    }
    if (!l.time.isValid()) l.problem = QStringLiteral("日期“%1”无法识别。").arg(dateText);
    return true;
}

// The columns a mapping reads.
QList<int> mappedColumns(const BankMapping &m)
{
    QList<int> cols;
    for (int c : {m.date, m.amount, m.income, m.expense, m.note, m.counterparty, m.number, m.card, m.direction, m.status})
        if (c >= 0 && !cols.contains(c)) cols << c;
    return cols;
}

// Takes the rows of a bill one by one as they are read: finds the header
// among the first rows, then keeps only what the lines are read from,
// counting the kept cells against the limits as it goes. The last row is
// held back until the next comes, so that a row cut off at the end of the
// file is known as the last.
class BillAssembler {
public:
    BillAssembler(Bill &bill, const BillReadOptions &o, bool serialDates)
        : m_bill(bill), m_o(o), m_l(o.limits), m_serial(serialDates)
    {
    }

    /// One row of the file; false when the rest of the file is not needed.
    bool add(CsvRow &row)
    {
        if (m_stage == Stage::Done) return false;
        if (m_pending && !take(*m_pending, false, false)) m_stage = Stage::Done;
        m_pending = std::move(row);
        return m_stage != Stage::Done;
    }

    /// The end of the file; `lastRowCut` when its last row is unfinished.
    void finish(bool lastRowCut)
    {
        if (m_pending && m_stage != Stage::Done) take(*m_pending, true, lastRowCut);
        m_pending.reset();
        if (m_stage == Stage::Header) decideBank(true, false);
    }

private:
    enum class Stage { Header, Service, Notes, Bank, Done };
    struct Service {
        Columns cols;
        QStringList header;
        int headerFields = 0;
    };

    void fail(const QString &error)
    {
        m_bill.error = error;
        m_stage = Stage::Done;
    }

    QString tooLarge(int line) const
    {
        return QStringLiteral("账单太大：读到第 %1 行时已超过 %2 个单元格或 %3 MB 文字。请按较短的时间段分几次导出账单，再分别导入。")
            .arg(line)
            .arg(m_l.maxCells)
            .arg(m_l.maxCellBytes / (1024 * 1024));
    }

    // Counts the cells of `cols` in `f` (all of them when `cols` is empty,
    // up to `upTo`) against the limits.
    bool charge(const CsvRow &row, const QList<int> &cols, int upTo)
    {
        auto one = [&](int c) {
            if (c < 0 || c >= row.fields.size() || row.fields[c].isEmpty()) return;
            ++m_cells;
            m_cellBytes += 2 * row.fields[c].size();
        };
        if (cols.isEmpty())
            for (int c = 0; c < upTo; ++c) one(c);
        else
            for (int c : cols) one(c);
        if (m_cells <= m_l.maxCells && m_cellBytes <= m_l.maxCellBytes) return true;
        fail(tooLarge(row.line));
        return false;
    }

    bool countLine(int line)
    {
        if (m_bill.lines.size() < m_l.maxLines) return true;
        fail(QStringLiteral("账单太大：超过 %1 行（读到第 %2 行）。请按较短的时间段分几次导出账单，再分别导入。")
                 .arg(m_l.maxLines)
                 .arg(line));
        return false;
    }

    bool take(CsvRow &row, bool last, bool lastRowCut)
    {
        switch (m_stage) {
        case Stage::Header: return takeHeader(row, last, lastRowCut);
        case Stage::Service: return takeService(row, last && lastRowCut);
        case Stage::Notes: return takeNotes(row);
        case Stage::Bank: return takeBank(row, last && lastRowCut);
        case Stage::Done: break;
        }
        return false;
    }

    bool takeHeader(CsvRow &row, bool last, bool lastRowCut)
    {
        m_head << std::move(row);
        Columns cols;
        const BillFormat f = headerFormat(m_head.last().fields, cols);
        if (f != BillFormat::Unknown) {
            startService(f, cols);
            return true;
        }
        if (last) return decideBank(true, lastRowCut);
        if (m_head.size() >= m_l.headerRows) return decideBank(false, false);
        return true;
    }

    void startService(BillFormat f, const Columns &cols)
    {
        const CsvRow &h = m_head.last();
        m_bill.format = f;
        if (m_serial && f == BillFormat::WeChatCsv) m_bill.format = BillFormat::WeChatXlsx;
        m_bill.source = f == BillFormat::Alipay ? QStringLiteral("支付宝") : QStringLiteral("微信支付");
        m_bill.headerLine = h.line;
        for (const QString &x : h.fields) m_bill.header << Clean(x);
        while (!m_bill.header.isEmpty() && m_bill.header.last().isEmpty()) m_bill.header.removeLast();
        for (int k = 0; k + 1 < m_head.size(); ++k) {
            const QString line = Clean(m_head[k].fields.join(u','));
            if (!line.isEmpty()) m_bill.preamble << line;
            if (m_bill.statedCount < 0) m_bill.statedCount = countStated(line);
        }
        m_service.cols = cols;
        m_service.header = m_bill.header;
        m_service.headerFields = int(h.fields.size());
        for (int c : cols.at)
            if (c >= 0) m_roleColumns << c;
        m_head.clear();
        m_stage = Stage::Service;
    }

    bool takeService(const CsvRow &row, bool cutHere)
    {
        const QString first = row.fields.isEmpty() ? QString() : Clean(row.fields.first());
        // The dashed line that closes the table, and the notes after it
        // (older exports state the number of records there).
        if (first.startsWith(QLatin1String("----"))) {
            m_stage = Stage::Notes;
            return true;
        }
        if (width(row.fields) == 0) return true;
        // A last line without its line break and with fewer fields than the
        // header is where the file was cut off.
        if (cutHere && (row.fields.size() < m_service.cols.need() || row.fields.size() < m_service.headerFields)) {
            fail(kCut.arg(row.line));
            return false;
        }
        if (!countLine(row.line) || !charge(row, m_roleColumns, 0)) return false;
        m_bill.lines << serviceLine(row, m_service.cols, m_bill.format != BillFormat::Alipay, m_serial);
        return true;
    }

    // The notes after the table; the number of records they state is only
    // told (a bill holding fewer lines than it states is read as it is:
    // families delete private rows before importing; the window asks).
    bool takeNotes(const CsvRow &row)
    {
        if (m_bill.statedCount < 0) m_bill.statedCount = countStated(Clean(row.fields.join(u',')));
        return m_bill.statedCount < 0;
    }

    // The first rows hold no payment service's header: a bank table's
    // header, or a table without one.
    bool decideBank(bool atEnd, bool lastRowCut)
    {
        const BankMapping *m = m_o.mapping;
        int h = -1, dataFrom = -1;
        if (!m || !m->noHeader) h = bankHeader(m_head);
        if (h < 0 && (!m || m->noHeader)) dataFrom = headerlessStart(m_head);
        if (h < 0 && dataFrom < 0) {
            fail(kNoHeader);
            return false;
        }
        m_bill.format = BillFormat::Bank;
        if (h >= 0) {
            m_bill.headerLine = m_head[h].line;
            for (const QString &f : m_head[h].fields) m_bill.header << Clean(f);
            while (!m_bill.header.isEmpty() && m_bill.header.last().isEmpty()) m_bill.header.removeLast();
            m_headerFields = int(m_head[h].fields.size());
            dataFrom = h + 1;
        } else {
            m_bill.noHeader = true;
            m_bill.header = numberedHeader(commonWidth(m_head).first);
            m_headerFields = int(m_bill.header.size());
        }
        for (int i = 0; i < (h >= 0 ? h : dataFrom); ++i) m_bill.preamble << m_head[i].fields.join(u',');
        m_bill.statementDate = latestDate(m_bill.preamble);
        if (m) {
            m_bill.source = m->name.trimmed();
            m_mapped = mappedColumns(*m);
        }
        m_stage = Stage::Bank;
        QList<CsvRow> head = std::move(m_head);
        m_head.clear();
        for (int i = dataFrom; i < head.size(); ++i)
            if (!takeBank(head[i], atEnd && lastRowCut && i == head.size() - 1)) return false;
        return true;
    }

    bool takeBank(CsvRow &row, bool cutHere)
    {
        if (width(row.fields) == 0) return true;
        const int need = int(m_bill.header.size());
        if (cutHere && row.fields.size() < std::max(need, m_headerFields)) {
            fail(kCut.arg(row.line));
            return false;
        }
        if (const BankMapping *m = m_o.mapping) {
            BillLine l;
            if (!bankLine(row, *m, m_bill.statementDate, m_serial, l)) return true;
            if (!countLine(row.line) || !charge(row, m_mapped, 0)) return false;
            m_bill.lines << std::move(l);
            return true;
        }
        // Without a mapping: the first rows, to choose one from.
        if (m_bill.table.size() >= m_l.previewRows) {
            m_bill.tableIsPreview = true;
            m_stage = Stage::Done;
            return false;
        }
        if (row.fields.size() > need) row.fields.resize(need);
        if (!charge(row, {}, need)) return false;
        m_bill.table << std::move(row);
        return true;
    }

    Bill &m_bill;
    const BillReadOptions &m_o;
    const BillLimits &m_l;
    const bool m_serial;
    Stage m_stage = Stage::Header;
    QList<CsvRow> m_head;
    std::optional<CsvRow> m_pending;
    Service m_service;
    QList<int> m_roleColumns, m_mapped;
    int m_headerFields = 0;
    qint64 m_cells = 0, m_cellBytes = 0;
};

// Files that are no text table, told by their first bytes: what they are and
// what to do instead.
QString otherKindOfFile(const QByteArray &bytes)
{
    const QString saveAs = QStringLiteral("请用 Excel 或 WPS 表格打开它，“另存为”CSV 或 XLSX 格式后再导入。");
    if (bytes.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return QStringLiteral("这是 Excel 97-2003 格式（.xls）的表格，本程序不能直接读取。") + saveAs;
    const QByteArray start = bytes.left(1024).trimmed().toLower();
    if (start.startsWith("%pdf"))
        return QStringLiteral("这是 PDF 文件，不是可以导入的账单。请在网上银行或手机银行导出 CSV 或 Excel 格式的明细后再导入。");
    const QByteArray body = start.startsWith("\xEF\xBB\xBF") ? start.mid(3).trimmed() : start;
    if (body.startsWith("<html") || body.startsWith("<!doctype html") || body.startsWith("<table") ||
        (body.startsWith("<?xml") && start.contains("urn:schemas-microsoft-com:office:spreadsheet")) ||
        (body.startsWith("<?xml") && start.contains("<html")))
        return QStringLiteral("这是网页或 XML 格式的表格（虽然文件名可能是 .xls），本程序不能直接读取。") + saveAs;
    return {};
}

void readCsv(Bill &bill, const QByteArray &bytes, const BillReadOptions &options)
{
    Encoding wanted = options.encoding;
    if (options.mapping && options.mapping->encoding != Encoding::Detect) wanted = options.mapping->encoding;
    const Decoded text = Decode(bytes, wanted);
    bill.encoding = text.encoding;
    if (!text.ok()) {
        bill.error = text.cut ? text.error
                              : text.error + QStringLiteral("\n请确认文件是导出的账单，必要时选择另一种编码。");
        return;
    }
    BillAssembler assembler(bill, options, false);
    CsvTable ends;
    const qint64 total = options.progress ? text.text.count(u'\n') + 1 : 0;
    const bool whole = SplitCsvRows(text.text, GuessSeparator(text.text), options.limits.maxColumns, [&](CsvRow &row) {
        if (options.progress && (row.line & 0x3FF) == 0 && !options.progress(row.line, total)) {
            bill.cancelled = true;
            return false;
        }
        return assembler.add(row);
    }, &ends);
    if (bill.cancelled) return;
    assembler.finish(whole && (!ends.endsWithBreak || ends.openQuote));
}

void readXlsx(Bill &bill, const QByteArray &bytes, const BillReadOptions &options)
{
    bill.encoding = Encoding::Utf8;
    bill.fromSheet = true;
    BillAssembler assembler(bill, options, true);
    const XlsxRead read = ReadXlsxFirstSheet(
        bytes, options.limits,
        [&](int rowNo, QStringList &cells) {
            CsvRow row{rowNo, std::move(cells)};
            return assembler.add(row);
        },
        options.progress);
    bill.cancelled = read.cancelled;
    if (!read.error.isEmpty()) bill.error = read.error;
    if (!read.ok()) return;
    if (bill.ok()) assembler.finish(false);
}

} // namespace

QString FileSizeProblem(qint64 size, const BillLimits &limits)
{
    if (size <= limits.maxFileBytes) return {};
    return QStringLiteral("账单太大：文件超过 %1 MB，不是可以导入的账单。请按较短的时间段分几次导出账单，再分别导入。")
        .arg(limits.maxFileBytes / (1024 * 1024));
}

Bill ReadBill(const QByteArray &bytes, const BillReadOptions &options)
{
    Bill bill;
    bill.error = FileSizeProblem(bytes.size(), options.limits);
    if (!bill.ok()) return bill;
    if (bytes.trimmed().isEmpty()) {
        bill.error = QStringLiteral("文件是空的，没有可以导入的账单。");
        return bill;
    }
    if (const QString other = otherKindOfFile(bytes); !other.isEmpty()) {
        bill.error = other;
        return bill;
    }
    if (LooksLikeZip(bytes)) readXlsx(bill, bytes, options);
    else readCsv(bill, bytes, options);
    if (bill.cancelled) bill.error = QStringLiteral("已取消读取账单。");
    // A refused bill has no line to import.
    if (!bill.ok()) {
        bill.lines.clear();
        bill.table.clear();
        bill.needsMapping = false;
    } else if (bill.format == BillFormat::Bank) {
        bill.needsMapping = !options.mapping;
    }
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
    for (const CsvRow &row : bill.table) {
        BillLine l;
        if (bankLine(row, m, bill.statementDate, bill.fromSheet, l)) bill.lines << std::move(l);
    }
    bill.needsMapping = false;
}

BankMapping GuessBankMapping(const QStringList &header)
{
    BankMapping m;
    QList<int> taken;
    // The first column whose name holds one of `words` (in their order) and
    // that no other role took.
    auto find = [&](std::initializer_list<const char *> words, int &into) {
        for (const char *w : words)
            for (int i = 0; i < header.size() && into < 0; ++i)
                if (!taken.contains(i) && Clean(header[i]).contains(QString::fromUtf8(w), Qt::CaseInsensitive)) {
                    into = i;
                    taken << i;
                }
    };
    find({"交易日期", "记账日期", "入账日期", "日期", "交易时间", "时间", "交易日", "记账日", "Transaction Date", "Trans Date", "Posting Date",
          "Post Date", "Booking Date", "Value Date", "Date", "Time"},
         m.date);
    find({"收/支", "收支", "借贷标志", "借贷方向", "借/贷", "借贷", "收付标志", "交易方向", "资金流向", "Dr/Cr", "Cr/Dr",
          "Debit/Credit", "Credit/Debit", "D/C", "C/D", "Direction"},
         m.direction);
    find({"交易状态", "状态", "Status"}, m.status);
    find({"收入金额", "存入金额", "收入", "存入", "贷方发生额", "贷方金额", "Credit Amount", "Credit", "Deposit",
          "Money In", "Paid In", "Income"},
         m.income);
    find({"支出金额", "取出金额", "支出", "取出", "借方发生额", "借方金额", "Debit Amount", "Debit", "Withdrawal",
          "Money Out", "Paid Out", "Expense"},
         m.expense);
    if ((m.income < 0 && m.expense < 0) || m.direction >= 0) {
        find({"交易金额", "发生额", "金额", "Transaction Amount", "Amount"}, m.amount);
        if (m.amount >= 0 && m.direction >= 0) m.income = m.expense = -1;
    }
    find({"摘要", "交易摘要", "用途", "附言", "交易描述", "说明", "备注", "Description", "Details", "Narrative", "Memo",
          "Particulars", "Remark"},
         m.note);
    find({"对方户名", "对方名称", "交易对方", "对方账户名", "商户名称", "收款方", "对方", "Payee", "Payer", "Counterparty",
          "Merchant", "Beneficiary", "Other Party"},
         m.counterparty);
    find({"流水号", "交易流水", "交易参考号", "凭证号", "交易编号", "订单号", "Reference", "Ref No", "Transaction ID",
          "Serial"},
         m.number);
    find({"卡号", "账号", "交易卡号", "Card No", "Card Number", "Account No", "Account Number", "Account"}, m.card);
    return m;
}

namespace {

// The order of a date column's dates, from the numbers they hold: a first
// number above 12 is a day (day first), a second above 12 is a day after
// its month (month first). Year first when nothing tells.
DateOrder dateOrderOf(const QList<CsvRow> &rows, int col)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2})[-/.](\\d{1,2})(?:[-/.](\\d{2,4}))?(?:\\s|$)"));
    int dayFirst = 0, monthFirst = 0;
    for (const CsvRow &r : rows) {
        const QRegularExpressionMatch m = re.match(field(r.fields, col, false));
        if (!m.hasMatch()) continue;
        const int a = m.captured(1).toInt(), b = m.captured(2).toInt();
        if (a > 12 && b <= 12) ++dayFirst;
        else if (b > 12 && a <= 12) ++monthFirst;
    }
    if (dayFirst > monthFirst) return DateOrder::DayFirst;
    if (monthFirst > dayFirst) return DateOrder::MonthFirst;
    return DateOrder::YearFirst;
}

// The first column where most rows hold what `test` looks for.
int columnWhere(const QList<CsvRow> &rows, int columns, const QList<int> &skip, bool (*test)(const QString &))
{
    for (int c = 0; c < columns; ++c) {
        if (skip.contains(c)) continue;
        int yes = 0, any = 0;
        for (const CsvRow &r : rows) {
            const QString f = field(r.fields, c, false);
            if (f.isEmpty()) continue;
            ++any;
            yes += test(f);
        }
        if (any > 0 && yes * 5 >= any * 4) return c;
    }
    return -1;
}

} // namespace

BankMapping GuessBankMapping(const Bill &bill)
{
    BankMapping m;
    if (bill.noHeader) {
        // Columns by what they hold: a date, a direction word, an amount, a text.
        const int columns = int(bill.header.size());
        m.noHeader = true;
        m.date = columnWhere(bill.table, columns, {}, looksLikeDate);
        m.direction = columnWhere(bill.table, columns, {m.date}, [](const QString &f) { return !directionWord(f).isEmpty(); });
        m.amount = columnWhere(bill.table, columns, {m.date, m.direction}, looksLikeAmount);
        m.note = columnWhere(bill.table, columns, {m.date, m.direction, m.amount},
                             [](const QString &f) { return !looksLikeValue(f); });
    } else {
        m = GuessBankMapping(bill.header);
    }
    if (m.date >= 0) m.dateOrder = dateOrderOf(bill.table, m.date);
    return m;
}
