#include "FundReplies.h"

#include "FundArithmetic.h"

#include <QDate>
#include <QDomDocument>
#include <QHash>
#include <QXmlStreamReader>

namespace {

// Parses `bytes` into `doc`; false with the reason when the reply is too
// large, carries a document type definition or is not well-formed.
bool loadReply(const QByteArray &bytes, QDomDocument &doc, QString &error)
{
    if (bytes.size() > funds::kMaxReplyBytes) {
        error = QStringLiteral("服务器返回的数据过大");
        return false;
    }
    // A reply of ours never declares a document type; refusing one keeps
    // every entity (internal or external) out of the reading.
    QXmlStreamReader scan(bytes);
    while (!scan.atEnd()) {
        scan.readNext();
        if (scan.tokenType() == QXmlStreamReader::DTD || scan.tokenType() == QXmlStreamReader::EntityReference) {
            error = QStringLiteral("服务器返回的不是基金数据（含有文档类型定义）");
            return false;
        }
    }
    if (scan.hasError()) {
        error = QStringLiteral("服务器返回的数据不完整或不是基金数据（%1，第%2行）")
                    .arg(scan.errorString())
                    .arg(scan.lineNumber());
        return false;
    }
    QString msg;
    int line = 0, column = 0;
    if (!doc.setContent(bytes, &msg, &line, &column) || doc.documentElement().isNull()) {
        error = QStringLiteral("服务器返回的数据不完整或不是基金数据（%1，第%2行）").arg(msg).arg(line);
        return false;
    }
    return true;
}

// The text of a node: of an element its text content, of a text node its value.
QString nodeText(const QDomNode &n)
{
    return n.isElement() ? n.toElement().text() : n.nodeValue();
}

QString missing(const QString &what) { return QStringLiteral("服务器返回的数据缺少%1").arg(what); }

} // namespace

ReplyResult<QString> ParseListDateReply(const QByteArray &bytes)
{
    ReplyResult<QString> r;
    QDomDocument doc;
    if (!loadReply(bytes, doc, r.error)) return r;
    const QDomNode first = doc.documentElement().firstChild();
    const QDomNode inner = first.firstChild();
    if (first.isNull() || inner.isNull()) {
        r.error = missing(QStringLiteral("基金数据日期"));
        return r;
    }
    const QString date = nodeText(inner).trimmed();
    // The date is compared as text with the one held, so it must be a real
    // date in the one form that sorts right.
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) {
        r.error = QStringLiteral("服务器返回的基金数据日期“%1”不是有效的日期").arg(date.left(40));
        return r;
    }
    r.value = date;
    r.ok = true;
    return r;
}

ReplyResult<qint64> ParseNavReply(const QByteArray &bytes)
{
    ReplyResult<qint64> r;
    QDomDocument doc;
    if (!loadReply(bytes, doc, r.error)) return r;
    const QDomElement fund = doc.documentElement().firstChildElement(QStringLiteral("FUND0"));
    if (fund.isNull()) {
        r.error = QStringLiteral("服务器没有返回该基金在该日期的净值（缺少 FUND0）");
        return r;
    }
    const QDomElement net = fund.firstChildElement(QStringLiteral("LATESTNET"));
    if (net.isNull()) {
        r.error = missing(QStringLiteral("净值（LATESTNET）"));
        return r;
    }
    ExactDecimal d;
    if (!ParseExactDecimal(net.text(), d) || !DecimalToUnits(d, r.value)) {
        r.value = 0;
        r.error = QStringLiteral("服务器返回的净值“%1”不是有效的数字").arg(net.text().left(40));
        return r;
    }
    r.ok = true;
    return r;
}

ReplyResult<QList<TRFundDetail>> ParseFundDetailReply(const QByteArray &bytes)
{
    ReplyResult<QList<TRFundDetail>> r;
    QDomDocument doc;
    if (!loadReply(bytes, doc, r.error)) return r;
    const QDomElement root = doc.documentElement();
    const QDomElement countElement = root.firstChildElement(QStringLiteral("count"));
    if (countElement.isNull() || countElement.firstChild().isNull()) {
        r.error = missing(QStringLiteral("净值条数（count）"));
        return r;
    }
    bool ok = false;
    const QString countText = nodeText(countElement.firstChild()).trimmed();
    const int n = countText.toInt(&ok);
    if (!ok || n < 0) {
        r.error = QStringLiteral("服务器返回的净值条数“%1”不是有效的数字").arg(countText.left(40));
        return r;
    }
    // Entries are read one by one into a fresh list; a missing one fails the
    // whole reply, so a count larger than the entries sent costs nothing.
    QHash<QString, QDomElement> byName; // the first child element of each name
    for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        if (!byName.contains(e.tagName())) byName.insert(e.tagName(), e);
    QList<TRFundDetail> entries;
    for (int i = 0; i < n; ++i) {
        const QString name = QStringLiteral("NET%1").arg(i);
        const QDomElement e = byName.value(name);
        if (e.isNull()) {
            r.error = missing(name);
            return r;
        }
        const QDomElement date = e.firstChildElement(QStringLiteral("DATE"));
        const QDomElement net = e.firstChildElement(QStringLiteral("FUNDNET"));
        const QDomElement ret = e.firstChildElement(QStringLiteral("DAYRETURNS"));
        if (date.isNull() || net.isNull() || ret.isNull()) {
            r.error = missing(name + QStringLiteral("的日期、净值或收益率"));
            return r;
        }
        TRFundDetail d;
        d.NetDate = date.text().left(10);
        if (!ParseDecimalDouble(net.text(), d.FundNet)) {
            r.error = QStringLiteral("服务器返回的净值“%1”不是有效的数字").arg(net.text().left(40));
            return r;
        }
        d.DayReturns = ret.text();
        entries << d;
    }
    r.value = entries;
    r.ok = true;
    return r;
}
