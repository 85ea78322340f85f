#include "FundReplies.h"

#include "FundArithmetic.h"

#include <QDate>
#include <QDomDocument>
#include <QHash>
#include <QXmlStreamReader>

namespace {
// A reason from the XML reader, set inside Chinese brackets: without its own
// closing full stop, which would otherwise stand beside the bracket's comma.
QString readerReason(QString reason)
{
    reason = reason.trimmed();
    while (reason.endsWith(u'.') || reason.endsWith(u'。')) reason.chop(1);
    return reason;
}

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
                    .arg(readerReason(scan.errorString()))
                    .arg(scan.lineNumber());
        return false;
    }
    QString msg;
    int line = 0, column = 0;
    if (!doc.setContent(bytes, &msg, &line, &column) || doc.documentElement().isNull()) {
        error = QStringLiteral("服务器返回的数据不完整或不是基金数据（%1，第%2行）").arg(readerReason(msg)).arg(line);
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

QString AsSentence(const QString &reason)
{
    const QString t = reason.trimmed();
    if (t.isEmpty()) return t;
    static const QString ends = QStringLiteral("。.！!？?");
    return ends.contains(t.back()) ? t : t + u'。';
}

ReplyResult<qint64> ParseNavReply(const QByteArray &bytes)
{
    const ReplyResult<NavQuote> q = ParseNavQuote(bytes);
    ReplyResult<qint64> r;
    r.ok = q.ok;
    r.value = q.ok ? q.value.units : 0;
    r.error = q.error;
    return r;
}

ReplyResult<NavQuote> ParseNavQuote(const QByteArray &bytes)
{
    ReplyResult<NavQuote> r;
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
    qint64 units = 0;
    if (!ParseExactDecimal(net.text(), d) || !DecimalToUnits(d, units)) {
        r.error = QStringLiteral("服务器返回的净值“%1”不是有效的数字").arg(net.text().left(40));
        return r;
    }
    // A share is worth something, and no more than the NAV box holds.
    if (units <= 0 || units > funds::kMaxNavUnits) {
        r.error = QStringLiteral("服务器返回的净值“%1”不在 0 到 999.0001 之间").arg(net.text().trimmed().left(40));
        return r;
    }
    const QDomElement netDate = fund.firstChildElement(QStringLiteral("NETDATE"));
    if (!netDate.isNull()) {
        const QString date = netDate.text().trimmed();
        if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid()) {
            r.error = QStringLiteral("服务器返回的净值日期“%1”不是有效的日期").arg(date.left(40));
            return r;
        }
        r.value.netDate = date;
    }
    r.value.units = units;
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
