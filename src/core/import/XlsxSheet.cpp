#include "XlsxSheet.h"

#include <quazip.h>
#include <quazipfile.h>

#include <QBuffer>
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
// part is missing (and required), too large, damaged or not well-formed.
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
    const bool parsed = parse(xml);
    if (part.exceeded()) {
        error = QStringLiteral("表格文件过大（%1 超过 %2 MB），无法读取。").arg(name).arg(limit / (1024 * 1024));
        return false;
    }
    if (!parsed || xml.hasError() || part.failed()) {
        if (error.isEmpty()) error = kDamaged;
        return false;
    }
    file.close();
    // A checksum that does not match is a damaged archive.
    if (file.getZipError() != UNZ_OK) {
        error = kDamaged;
        return false;
    }
    return true;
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

XlsxSheet ReadXlsxFirstSheet(const QByteArray &bytes, const XlsxLimits &limits)
{
    XlsxSheet out;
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
    readPart(zip, QStringLiteral("xl/workbook.xml"), limits.maxPartBytes, false, out.error, [&](QXmlStreamReader &xml) {
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("sheet")) {
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() == QLatin1String("id")) sheetRel = a.value().toString();
                break;
            }
        }
        return true;
    });
    QString sheetPart = QStringLiteral("xl/worksheets/sheet1.xml");
    if (!sheetRel.isEmpty()) {
        readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), limits.maxPartBytes, false, out.error,
                 [&](QXmlStreamReader &xml) {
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
                         break;
                     }
                     return true;
                 });
    }
    out.error.clear();

    QStringList shared;
    if (!readPart(zip, QStringLiteral("xl/sharedStrings.xml"), limits.maxPartBytes, false, out.error,
                  [&](QXmlStreamReader &xml) {
                      while (!xml.atEnd()) {
                          xml.readNext();
                          if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                              if (shared.size() >= limits.maxRows * 16) return false;
                              shared << stringItem(xml);
                          }
                      }
                      return true;
                  })) {
        return out;
    }

    QList<QStringList> rows;
    bool tooMany = false;
    const bool ok = readPart(zip, sheetPart, limits.maxPartBytes, true, out.error, [&](QXmlStreamReader &xml) {
        int rowIndex = 0;
        QStringList *row = nullptr;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) continue;
            if (xml.name() == QLatin1String("row")) {
                const int r = xml.attributes().value(QStringLiteral("r")).toInt();
                rowIndex = r > rowIndex ? r : rowIndex + 1;
                if (rowIndex > limits.maxRows) {
                    tooMany = true;
                    return false;
                }
                while (rows.size() < rowIndex) rows << QStringList();
                row = &rows[rowIndex - 1];
            } else if (xml.name() == QLatin1String("c") && row) {
                const QXmlStreamAttributes at = xml.attributes();
                const QStringView ref = at.value(QStringLiteral("r"));
                int col = ref.isEmpty() ? int(row->size()) : columnOf(ref);
                if (!ref.isEmpty() && rowOf(ref) != rowIndex) col = -1;
                const QString type = at.value(QStringLiteral("t")).toString();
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
                if (col < 0 || col >= limits.maxColumns || !hasValue) continue;
                if (type == QLatin1String("s")) {
                    bool okIndex = false;
                    const int index = value.toInt(&okIndex);
                    value = okIndex && index >= 0 && index < shared.size() ? shared[index] : QString();
                } else if (type == QLatin1String("b")) {
                    value = value == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                }
                while (row->size() <= col) *row << QString();
                (*row)[col] = value;
            }
        }
        return true;
    });
    if (tooMany) {
        out.error = QStringLiteral("表格行数超过 %1 行，无法读取。").arg(limits.maxRows);
        return out;
    }
    if (!ok) return out;
    out.rows = std::move(rows);
    return out;
}
