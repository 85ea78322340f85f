#pragma once
#include "FundTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The XML replies of the fund server, read from bytes. A reply is accepted
// only whole: it must be well-formed XML without a document type definition
// (so no entity of any kind is expanded), no larger than kMaxReplyBytes, and
// hold every element asked for; otherwise the result carries the reason and
// no value.

namespace funds {
/// The largest NAV the fund dialog's NAV box holds (999.0001), in ten-thousandths.
constexpr qint64 kMaxNavUnits = 9990001;
/// The largest XML reply accepted.
constexpr qsizetype kMaxReplyBytes = 1024 * 1024;
/// The largest fund list file accepted.
constexpr qsizetype kMaxListBytes = 32 * 1024 * 1024;
} // namespace funds

template <class T>
struct ReplyResult {
    bool ok = false;
    T value{};
    QString error; ///< why the reply was not accepted, in the user's words
};

/// The list date: the text of the first child of the first child of the
/// document element, a date "YYYY-MM-DD".
ReplyResult<QString> ParseListDateReply(const QByteArray &bytes);

/// The NAV of a fund on a date: element FUND0 below the document element,
/// LATESTNET below it, read as a decimal number and rounded to four places
/// (halves away from zero), as a count of ten-thousandths. A NAV that is not
/// positive, or larger than kMaxNavUnits, is refused.
ReplyResult<qint64> ParseNavReply(const QByteArray &bytes);

/// The NAV with the date it is of: NETDATE below FUND0 ("YYYY-MM-DD"), as
/// the project's fund server sends it; empty when the reply has none (the
/// NAV is then taken as the one of the day asked for).
struct NavQuote {
    qint64 units = 0;
    QString netDate;
};
ReplyResult<NavQuote> ParseNavQuote(const QByteArray &bytes);

/// `reason` as a sentence: with "。" added unless it already ends with a
/// full stop, a question or exclamation mark (Chinese or not).
QString AsSentence(const QString &reason);

/// The recent NAVs of a fund: `count` below the document element gives n;
/// NET0 … NET<n-1> each hold DATE (cut to 10 characters), FUNDNET (a decimal
/// number) and DAYRETURNS.
ReplyResult<QList<TRFundDetail>> ParseFundDetailReply(const QByteArray &bytes);
