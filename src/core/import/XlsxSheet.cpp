#include "XlsxSheet.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QBuffer>
#include <algorithm>
#include <QHash>
#include <QXmlStreamReader>

namespace {

const QString kDamaged = QStringLiteral("表格文件已损坏或不完整，无法读取。");

// Reads one part of the archive through the XML stream reader, never more
// than `limit` bytes of it, whatever the archive's directory claims.
class LimitedPart : public QIODevice {
public:
    LimitedPart(QuaZipFile &file, qint64 limit) : m_file(file), m_limit(limit) {}
    bool isSequential() const override { return true; }
    bool exceeded() const { return m_exceeded; }
    bool failed() const { return m_failed; }
    qint64 done() const { return m_read; }

protected:
    qint64 readData(char *data, qint64 max) override
    {
        if (m_read >= m_limit) {
            m_exceeded = true;
            return -1;
        }
        const qint64 n = m_file.read(data, std::min(max, m_limit - m_read));
        if (n < 0) m_failed = true;
        if (n > 0) m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QuaZipFile &m_file;
    qint64 m_limit;
    qint64 m_read = 0;
    bool m_exceeded = false, m_failed = false;
};

// How the parse of a part ended.
enum class Parse { Done, Stopped, Failed };

// Column index (from 0) of a cell reference such as "B12"; -1 when absent.
int columnOf(QStringView ref)
{
    int col = 0, letters = 0;
    for (QChar c : ref) {
        if (c >= u'A' && c <= u'Z') col = col * 26 + (c.unicode() - u'A' + 1);
        else if (c >= u'a' && c <= u'z') col = col * 26 + (c.unicode() - u'a' + 1);
        else break;
        if (++letters > 3) return -1;
    }
    return letters ? col - 1 : -1;
}

int rowOf(QStringView ref)
{
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) ++i;
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    return ok ? r : 0;
}

// Runs `parse` over one part of the archive. False with `error` set when the
// part is missing (and required), too large, damaged or not well-formed; a
// parse that stopped on purpose is true without the checksum check (the part
// was not read to its end).
template <class F>
bool readPart(QuaZip &zip, const QString &name, qint64 limit, bool required, QString &error, F parse)
{
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive)) {
        if (required) error = QStringLiteral("表格文件中没有工作表（%1）。").arg(name);
        return !required;
    }
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly)) {
        error = kDamaged;
        return false;
    }
    LimitedPart part(file, limit);
    part.open(QIODevice::ReadOnly);
    QXmlStreamReader xml(&part);
    const Parse parsed = parse(xml, part, qint64(file.usize()));
    if (part.exceeded()) {
        error = QStringLiteral("账单太大：表格文件中的 %1 解压后超过 %2 MB。").arg(name).arg(limit / (1024 * 1024));
        return false;
    }
    if (parsed == Parse::Failed || (parsed == Parse::Done && xml.hasError()) || part.failed()) {
        if (error.isEmpty()) error = kDamaged;
        return false;
    }
    if (parsed == Parse::Stopped) return true;
    file.close();
    // A checksum that does not match is a damaged archive.
    if (file.getZipError() != UNZ_OK) {
        error = kDamaged;
        return false;
    }
    return true;
}

// What one kept shared string costs on the heap: its characters (two bytes
// each, and the terminator), the block's header and the allocator's rounding.
// An empty string holds no block.
qint64 SharedStringCost(const QString &text)
{
    if (text.isEmpty()) return 0;
    const qint64 block = 16 + 2 * (qint64(text.capacity()) + 1);
    return (block + 8 + 15) / 16 * 16; // malloc's header, rounded to 16 bytes
}

// The text of an <si> or <is> element: its <t> and the <t> of its runs.
QString stringItem(QXmlStreamReader &xml)
{
    QString text;
    const QStringView end = xml.name();
    const QString endName = end.toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t")) text += xml.readElementText();
        else if (xml.isStartElement() && (xml.name() == QLatin1String("rPh") || xml.name() == QLatin1String("phoneticPr")))
            xml.skipCurrentElement(); // pronunciation guides are not cell text
        else if (xml.isEndElement() && xml.name() == endName) break;
    }
    return text;
}

} // namespace

bool LooksLikeZip(const QByteArray &bytes) { return bytes.startsWith("PK\x03\x04"); }

XlsxRead ReadXlsxFirstSheet(const QByteArray &bytes, const BillLimits &limits,
                            const std::function<bool(int row, QStringList &cells)> &onRow,
                            const std::function<bool(qint64 done, qint64 total)> &progress)
{
    XlsxRead out;
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip)) {
        out.error = kDamaged;
        return out;
    }

    // The first sheet of the workbook and the part that holds it.
    QString sheetRel;
    readPart(zip, QStringLiteral("xl/workbook.xml"), limits.maxPartBytes, false, out.error,
             [&](QXmlStreamReader &xml, const LimitedPart &, qint64) {
                 while (!xml.atEnd()) {
                     xml.readNext();
                     if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                         for (const QXmlStreamAttribute &a : xml.attributes())
                             if (a.name() == QLatin1String("id")) sheetRel = a.value().toString();
                         return Parse::Stopped;
                     }
                 }
                 return Parse::Done;
             });
    QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    if (!sheetRel.isEmpty()) {
        readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), limits.maxPartBytes, false, out.error,
                 [&](QXmlStreamReader &xml, const LimitedPart &, qint64) {
                     while (!xml.atEnd()) {
                         xml.readNext();
                         if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship")) continue;
                         const QXmlStreamAttributes at = xml.attributes();
                         if (at.value(QStringLiteral("Id")) != sheetRel) continue;
                         QString target = at.value(QStringLiteral("Target")).toString();
                         if (target.startsWith(u'/')) target = target.mid(1);
                         else target = QStringLiteral("xl/") + target;
                         // No way out of the archive's own folders.
                         if (!target.contains(QLatin1String(".."))) sheetPart = target;
                         return Parse::Stopped;
                     }
                     return Parse::Done;
                 });
    }
    out.error.clear();

    // The shared strings are the one part held whole (cells name them by
    // number): their memory is counted as they are read.
    QStringList shared;
    qint64 sharedBytes = 0;
    if (!readPart(zip, QStringLiteral("xl/sharedStrings.xml"), limits.maxPartBytes, false, out.error,
                  [&](QXmlStreamReader &xml, const LimitedPart &, qint64) {
                      while (!xml.atEnd()) {
                          xml.readNext();
                          if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                              QString text = stringItem(xml);
                              text.squeeze();
                              sharedBytes += SharedStringCost(text);
                              shared << std::move(text);
                              // The list's own slots, spare ones included, count too.
                              if (sharedBytes + qint64(shared.capacity()) * qint64(sizeof(QString)) >
                                  limits.maxSharedStringBytes) {
                                  out.error = QStringLiteral("账单太大：表格的共享文本超过 %1 MB（读到第 %2 个）。")
                                                  .arg(limits.maxSharedStringBytes / (1024 * 1024))
                                                  .arg(shared.size());
                                  return Parse::Failed;
                              }
                          }
                      }
                      return Parse::Done;
                  })) {
        return out;
    }

    const int maxColumns = std::max(1, limits.maxColumns);
    const bool read = readPart(zip, sheetPart, limits.maxPartBytes, true, out.error,
                               [&](QXmlStreamReader &xml, const LimitedPart &part, qint64 size) {
        int rowIndex = 0;
        bool inRow = false;
        QStringList row;
        qint64 elements = 0;
        // Gives the row at hand to the caller; false when the caller stops.
        auto flush = [&] {
            inRow = false;
            if (row.isEmpty()) return true;
            const bool go = onRow(rowIndex, row);
            row.clear();
            return go;
        };
        while (!xml.atEnd()) {
            xml.readNext();
            if (progress && (++elements & 0x3FFF) == 0 && !progress(part.done(), std::max(size, part.done()))) {
                out.cancelled = true;
                return Parse::Stopped;
            }
            if (xml.isEndElement() && xml.name() == QLatin1String("row")) {
                if (!flush()) return Parse::Stopped;
                continue;
            }
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("row")) {
                if (inRow && !flush()) return Parse::Stopped;
                const int r = xml.attributes().value(QStringLiteral("r")).toInt();
                rowIndex = r > rowIndex ? r : rowIndex + 1;
                inRow = true;
            } else if (xml.name() == QLatin1String("c") && inRow) {
                const QXmlStreamAttributes at = xml.attributes();
                const QStringView ref = at.value(QStringLiteral("r"));
                int col = ref.isEmpty() ? int(row.size()) : columnOf(ref);
                if (!ref.isEmpty() && rowOf(ref) != rowIndex) col = -1;
                // A cell right of the columns looked at is skipped unread.
                if (col < 0 || col >= maxColumns) {
                    xml.skipCurrentElement();
                    continue;
                }
                const bool sharedText = at.value(QStringLiteral("t")) == QLatin1String("s");
                const bool boolean = at.value(QStringLiteral("t")) == QLatin1String("b");
                QString value;
                bool hasValue = false;
                while (!xml.atEnd()) {
                    xml.readNext();
                    if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                        value = xml.readElementText();
                        hasValue = true;
                    } else if (xml.isStartElement() && xml.name() == QLatin1String("is")) {
                        value = stringItem(xml);
                        hasValue = true;
                    } else if (xml.isEndElement() && xml.name() == QLatin1String("c")) {
                        break;
                    }
                }
                if (!hasValue) continue;
                if (sharedText) {
                    bool okIndex = false;
                    const int index = value.toInt(&okIndex);
                    value = okIndex && index >= 0 && index < shared.size() ? shared[index] : QString();
                } else if (boolean) {
                    value = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                }
                if (value.isEmpty()) continue;
                while (row.size() <= col) row << QString();
                row[col] = value;
            }
        }
        if (xml.hasError()) return Parse::Failed;
        return flush() ? Parse::Done : Parse::Stopped;
    });
    if (!read && out.error.isEmpty()) out.error = kDamaged;
    return out;
}
