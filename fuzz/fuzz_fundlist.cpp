// Fund list files: any bytes read line by line into entries or stop at the
// line that does not read, with the name cut to 100 GBK bytes.
#include "FuzzCommon.h"
#include "funds/FundListFile.h"

#include <QStringEncoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    const QList<QByteArray> lines = SplitFileLines(bytes);
    const FundListParse parsed = ParseFundList(bytes);
    FUZZ_CHECK(parsed.entries.size() <= lines.size());
    FUZZ_CHECK(parsed.complete == (parsed.errorLine == 0));
    FUZZ_CHECK(parsed.complete || (parsed.errorLine >= 1 && parsed.errorLine <= lines.size() && !parsed.error.isEmpty()));
    for (const TRFundlist &e : parsed.entries) {
        // Each name on its own: a lone surrogate at the end of one must not meet the next.
        QStringEncoder gbk("GB18030", QStringEncoder::Flag::Stateless);
        const QByteArray name = gbk.encode(e.FundName);
        if (name.size() > 100) {
            std::fprintf(stderr, "name of %d bytes: %s\n", int(name.size()), name.toHex().constData());
            for (QChar c : e.FundName) std::fprintf(stderr, "%04x ", c.unicode());
            std::fprintf(stderr, "\n");
        }
        FUZZ_CHECK(name.size() <= 100);
        FUZZ_CHECK(e.FundCode.size() <= 6);
    }
    for (const QByteArray &line : lines.mid(0, 64)) {
        TRFundlist one;
        QString why;
        if (!ParseFundListLine(line, one, &why)) FUZZ_CHECK(!why.isEmpty());
    }
    return 0;
}
