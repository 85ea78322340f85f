// The small text parsers: amounts, whole numbers, numbers and dates of the
// store, and the word and digit helpers the definitions and panes rely on.
#include "FuzzCommon.h"
#include "money/Amount.h"
#include "settings/IniFile.h"
#include "settings/TextHelpers.h"
#include "store/TColumnDef.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringDecoder decoder("GB18030");
    const QString text = decoder.decode(FuzzBytes(data, qMin<size_t>(size, 2048)));

    Amount a;
    if (Amount::parse(text, a)) {
        Amount b;
        FUZZ_CHECK(Amount::parse(a.toPlainText(), b) && b == a);
    }
    int n = 0;
    if (ParseIniInteger(text, n)) {
        int again = 0;
        FUZZ_CHECK(ParseIniInteger(QString::number(n), again) && again == n);
    }
    double x = 0;
    ValueAsNumber(QVariant(text), x);
    ValueAsDate(QVariant(text));

    const QString digits = KeepDigits(text);
    for (QChar c : digits) FUZZ_CHECK(c >= u'0' && c <= u'9');
    FUZZ_CHECK(TrimBoth(TrimBoth(text)) == TrimBoth(text));

    // Words: the first byte picks the separators, the rest is the line.
    const QString separators = text.left(2);
    const QString line = text.mid(2, 256);
    const int words = CountWords(line, separators);
    for (int k = 1; k <= words; ++k) FUZZ_CHECK(!GetWord(k, line, separators).isEmpty());
    FUZZ_CHECK(GetWord(words + 1, line, separators).isEmpty());
    return 0;
}
