// The INI reader and writer: any bytes either parse or are refused with an
// error; parsed bytes come back unchanged; a value written reads back as
// written and leaves every other value as it was.
#include "FuzzCommon.h"
#include "settings/IniFile.h"
#include "settings/VeloraError.h"

#include <QStringDecoder>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzBytes(data, size);
    IniDocument doc;
    try {
        doc = IniDocument::parse(bytes, QStringLiteral("fuzz.ini"));
    } catch (const VeloraError &) {
        return 0;
    }
    FUZZ_CHECK(doc.toBytes() == bytes);

    // Every value the reader finds, as the reader gives it.
    struct Seen { QString section, key, value; };
    QList<Seen> seen;
    const QStringList sections = doc.sectionNames();
    for (const QString &section : sections.mid(0, 32)) {
        FUZZ_CHECK(doc.sectionExists(section));
        for (const QString &line : doc.sectionLines(section).mid(0, 32)) {
            const QString key = line.left(line.indexOf(u'='));
            QString raw;
            FUZZ_CHECK(doc.lookup(section, key, raw));
            const QString value = doc.readString(section, key, QStringLiteral("\x01"));
            FUZZ_CHECK(value.size() <= 2047);
            int n = 0;
            if (ParseIniInteger(value, n)) {
                int again = 0;
                FUZZ_CHECK(ParseIniInteger(QString::number(n), again) && again == n);
            }
            seen.append({section, key, value});
        }
    }

    // Write a value taken from the input into the first section (or a new one).
    QStringDecoder decoder("GB18030");
    const QString value = QString(decoder.decode(bytes.left(bytes.size() / 2 + 1))).left(300);
    const QString section = sections.value(0, QStringLiteral("fuzz"));
    const QString key = QStringLiteral("k%1").arg(size % 7);
    IniDocument written = doc;
    written.writeString(section, key, value);
    const IniDocument again = IniDocument::parse(written.toBytes());
    QString expected = value;
    expected.replace(u'\r', u' ').replace(u'\n', u' ');
    FUZZ_CHECK(again.readString(section, key, QStringLiteral("\x01")) == expected.left(2047));
    for (const Seen &s : seen) {
        if (s.section.compare(section, Qt::CaseInsensitive) == 0 && s.key.compare(key, Qt::CaseInsensitive) == 0)
            continue;
        FUZZ_CHECK(again.readString(s.section, s.key, QStringLiteral("\x01")) == s.value);
    }
    return 0;
}
