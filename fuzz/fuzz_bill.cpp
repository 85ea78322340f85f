// Bills exported by Alipay, WeChat Pay and banks (CSV in GBK or UTF-8, XLSX
// workbooks): any bytes read into lines or are refused as a whole with a
// reason; a refused bill has no line to import. The limits are made small,
// so that inputs of a few kilobytes (a workbook padded to its last column, a
// shared-string bomb, a wide row) reach them: what is kept never grows past
// them, whatever the input.
#include "FuzzCommon.h"
#include "import/BillReader.h"

namespace {

BillLimits smallLimits()
{
    BillLimits l;
    l.maxFileBytes = 1024 * 1024;
    l.maxPartBytes = 4 * 1024 * 1024;
    l.headerRows = 20;
    l.maxColumns = 16;
    l.previewRows = 40;
    l.maxLines = 500;
    l.maxCells = 3000;
    l.maxCellBytes = 256 * 1024;
    l.maxSharedStringBytes = 256 * 1024;
    return l;
}

// Cells a bill keeps: the fields of its lines and of its table.
qint64 keptCells(const Bill &bill)
{
    qint64 cells = 0;
    for (const billtext::CsvRow &r : bill.table) {
        FUZZ_CHECK(r.fields.size() <= bill.header.size());
        for (const QString &f : r.fields) cells += !f.isEmpty();
    }
    for (const BillLine &l : bill.lines)
        for (const QString *f : {&l.timeText, &l.category, &l.counterparty, &l.counterAccount, &l.item, &l.direction,
                                 &l.amountText, &l.payMethod, &l.state, &l.number, &l.merchantNumber, &l.remark})
            cells += !f->isEmpty();
    return cells;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BillReadOptions options;
    options.limits = smallLimits();
    const QByteArray bytes = FuzzBytes(data, size);
    const Bill bill = ReadBill(bytes, options);
    FUZZ_CHECK(bill.lines.size() <= options.limits.maxLines);
    FUZZ_CHECK(bill.table.size() <= options.limits.previewRows);
    FUZZ_CHECK(bill.header.size() <= options.limits.maxColumns);
    if (!bill.ok()) {
        FUZZ_CHECK(bill.lines.isEmpty() && bill.table.isEmpty());
        return 0;
    }
    // Nothing kept beyond the cells counted (a bank's line names its card
    // and a direction the reader adds, two per line at most).
    FUZZ_CHECK(keptCells(bill) <= options.limits.maxCells + 2 * bill.lines.size());
    for (const BillLine &l : bill.lines) FUZZ_CHECK(l.lineNo >= 1);
    if (bill.needsMapping) {
        Bill mapped = bill;
        const BankMapping guess = GuessBankMapping(bill);
        MapBankTable(mapped, guess);
        FUZZ_CHECK(mapped.ok() || mapped.lines.isEmpty() || !mapped.error.isEmpty());
        // Read again with the mapping: no more lines than the file's rows.
        if (guess.problem().isEmpty()) {
            BillReadOptions again = options;
            again.mapping = &guess;
            const Bill whole = ReadBill(bytes, again);
            FUZZ_CHECK(whole.ok() || whole.lines.isEmpty());
            FUZZ_CHECK(whole.lines.size() <= options.limits.maxLines);
        }
    }
    return 0;
}
