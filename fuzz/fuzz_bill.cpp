// Bills exported by Alipay, WeChat Pay and banks (CSV in GBK or UTF-8, XLSX
// workbooks): any bytes read into lines or are refused as a whole with a
// reason; a refused bill has no line to import.
#include "FuzzCommon.h"
#include "import/BillReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BillReadOptions options;
    // Small limits, so that the limits themselves are reached and tried.
    options.maxLines = 500;
    const Bill bill = ReadBill(FuzzBytes(data, size), options);
    FUZZ_CHECK(bill.lines.size() <= options.maxLines);
    if (!bill.ok()) return 0;
    for (const BillLine &l : bill.lines) FUZZ_CHECK(l.lineNo >= 1);
    if (bill.needsMapping) {
        Bill mapped = bill;
        MapBankTable(mapped, GuessBankMapping(bill.header));
        FUZZ_CHECK(mapped.ok() || mapped.lines.isEmpty() || !mapped.error.isEmpty());
    }
    return 0;
}
