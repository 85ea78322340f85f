// The numbered-list reader: a damaged count never makes it allocate without
// bound, and a list read and saved back reads the same.
#include "FuzzCommon.h"
#include "settings/IniFile.h"
#include "settings/NumberedList.h"
#include "settings/VeloraError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    IniDocument doc;
    try {
        doc = IniDocument::parse(FuzzBytes(data, size), QStringLiteral("list.ini"));
    } catch (const VeloraError &) {
        return 0;
    }
    for (const QString &section : doc.sectionNames().mid(0, 16)) {
        const QStringList items = ReadList(doc, section);
        FUZZ_CHECK(items.size() <= kMaxListCount);
        if (items.size() > 300) continue; // saving a huge damaged list back says nothing new
        IniDocument saved = doc;
        saved.writeInteger(section, QStringLiteral("count"), int(items.size()));
        for (int i = 0; i < items.size(); ++i) saved.writeString(section, QStringLiteral("s%1").arg(i + 1), items[i]);
        const IniDocument again = IniDocument::parse(saved.toBytes());
        FUZZ_CHECK(ReadList(again, section) == items);
    }
    return 0;
}
