#pragma once
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

/// A standing order: a record that repeats, kept as short text with the
/// record that holds it (the ledger's `repeat` column, the transfers' rule
/// table). The text reads
///
///     <period>@<next>[~<until> | #<count>]
///
///   period  D 每天, W 每周, 2W 每两周, M 每月, Q 每季度, Y 每年
///   next    YYYYMMDD: the date of the next copy, neither written nor skipped yet
///   ~until  YYYYMMDD: no copy falls after this date
///   #count  how many times in all, the holding record being the first
///
/// for example "M@20270131", "W@20261228~20270331", "2W@20270105#12". An
/// empty text means the record does not repeat. The dates of a rule count
/// from the holding record's date (the anchor): the k-th time is the anchor
/// plus k periods, so a monthly record on the 31st falls on the last day of
/// shorter months and on the 31st again after them, and a yearly record on
/// 29 February falls on 28 February in other years.
class RepeatRule {
public:
    enum Period { None, Daily, Weekly, Biweekly, Monthly, Quarterly, Yearly };

    Period period = None;
    QDate next;   ///< the next copy's date
    QDate until;  ///< the last date a copy may fall on; invalid: no end date
    int count = 0; ///< times in all with the holding record; 0: no count

    bool isNone() const { return period == None; }

    /// Reads the text of a rule; an empty text gives the rule None. Text that
    /// is not a rule also gives None, with `ok` false.
    static RepeatRule parse(const QString &text, bool *ok = nullptr);
    /// The rule's text; empty for None.
    QString text() const;

    /// The captions of the 重复 box, in period order ("不重复", "每天" …).
    static const QStringList &Captions();
    static QString Caption(Period period);

    /// The k-th time of `period` from `anchor` (k = 0 is the anchor itself).
    static QDate Occurrence(Period period, const QDate &anchor, int k);
    /// The smallest k whose time falls on or after `day`.
    static int IndexOnOrAfter(Period period, const QDate &anchor, const QDate &day);

    /// A new rule on a record dated `anchor`: the first copy one period later.
    static RepeatRule Start(Period period, const QDate &anchor, const QDate &until = {}, int count = 0);

    /// True when `day` (one of the rule's times) is still allowed by the end
    /// date and the count.
    bool allows(const QDate &anchor, const QDate &day) const;
    /// The dates of the copies due by `today`: from `next` on, every time up
    /// to `today` that the end date and count allow.
    QList<QDate> DueDates(const QDate &anchor, const QDate &today) const;
    /// The rule once every copy up to and including `last` was written or
    /// skipped: `next` moves to the following time.
    RepeatRule After(const QDate &anchor, const QDate &last) const;
    /// True when no copy can come any more (the end date passed, the count reached).
    bool Finished(const QDate &anchor) const;
    /// The same rule for a holding record that changed: a new date restarts
    /// the schedule from it; with the same date the next copy stays where it
    /// was (moved to the new period's first time on or after it).
    RepeatRule ForRecord(const QDate &oldAnchor, const QDate &newAnchor, const RepeatRule &old) const;
};
