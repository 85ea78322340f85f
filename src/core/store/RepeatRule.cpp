/*
 * Reads, writes and steps through repeat rules. kPeriods links each Period to its code in the rule
 * text and to its caption, and parse, text and Captions all look periods up in it. Every date of a
 * schedule is computed from the anchor as Occurrence(anchor, k) instead of stepping from the
 * previous date, so clamping at a month's end does not carry over into later months;
 * IndexOnOrAfter inverts Occurrence, and allows, DueDates, After, Finished and ForRecord are built
 * on these two.
 */
#include "RepeatRule.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

struct PeriodCode {
    RepeatRule::Period period;
    const char *code;
    const char *caption;
};
// Kept in enum order: Caption indexes Captions by int(period), so the rows must follow the Period
// values.
const PeriodCode kPeriods[] = {
    {RepeatRule::None, "", "不重复"},        {RepeatRule::Daily, "D", "每天"},
    {RepeatRule::Weekly, "W", "每周"},       {RepeatRule::Biweekly, "2W", "每两周"},
    {RepeatRule::Monthly, "M", "每月"},      {RepeatRule::Quarterly, "Q", "每季度"},
    {RepeatRule::Yearly, "Y", "每年"},
};

QString compact(const QDate &d) { return d.toString(QStringLiteral("yyyyMMdd")); }
QDate fromCompact(const QString &s) { return QDate::fromString(s, QStringLiteral("yyyyMMdd")); }

// Days per step of the periods counted in days; 0 for those counted in months.
int stepDays(RepeatRule::Period p)
{
    switch (p) {
    case RepeatRule::Daily: return 1;
    case RepeatRule::Weekly: return 7;
    case RepeatRule::Biweekly: return 14;
    default: return 0;
    }
}
int stepMonths(RepeatRule::Period p)
{
    switch (p) {
    case RepeatRule::Monthly: return 1;
    case RepeatRule::Quarterly: return 3;
    case RepeatRule::Yearly: return 12;
    default: return 0;
    }
}

} // namespace

RepeatRule RepeatRule::parse(const QString &text, bool *ok)
{
    if (ok) *ok = true;
    RepeatRule r;
    const QString t = text.trimmed();
    if (t.isEmpty()) return r;
    // A period code, @, eight digits, then optionally either ~ and eight digits or # and one to
    // six digits, never both; surrounding spaces were trimmed.
    static const QRegularExpression re(QStringLiteral("^(D|W|2W|M|Q|Y)@(\\d{8})(?:~(\\d{8})|#(\\d{1,6}))?$"));
    const QRegularExpressionMatch m = re.match(t);
    if (m.hasMatch()) {
        for (const PeriodCode &p : kPeriods)
            if (m.captured(1) == QLatin1String(p.code)) r.period = p.period;
        r.next = fromCompact(m.captured(2));
        if (m.hasCaptured(3)) r.until = fromCompact(m.captured(3));
        if (m.hasCaptured(4)) r.count = m.captured(4).toInt();
        // fromCompact gives an invalid date for digits that are no real date, and #0 gives count
        // 0, so either makes the text unreadable.
        const bool sound = r.next.isValid() && (!m.hasCaptured(3) || r.until.isValid()) && (!m.hasCaptured(4) || r.count > 0);
        if (sound) return r;
    }
    // Any failure returns a fresh None rule rather than the partly filled one.
    if (ok) *ok = false;
    return RepeatRule();
}

QString RepeatRule::text() const
{
    // A rule without a valid next writes as empty text, which parse reads back as no repeat.
    if (isNone() || !next.isValid()) return QString();
    QString t;
    for (const PeriodCode &p : kPeriods)
        if (p.period == period) t = QString::fromLatin1(p.code);
    t += u'@' + compact(next);
    if (until.isValid()) t += u'~' + compact(until);
    else if (count > 0) t += u'#' + QString::number(count);
    return t;
}

const QStringList &RepeatRule::Captions()
{
    static const QStringList captions = [] {
        QStringList c;
        for (const PeriodCode &p : kPeriods) c << QString::fromUtf8(p.caption);
        return c;
    }();
    return captions;
}

QString RepeatRule::Caption(Period period) { return Captions().value(int(period)); }

QDate RepeatRule::Occurrence(Period period, const QDate &anchor, int k)
{
    if (const int d = stepDays(period)) return anchor.addDays(qint64(d) * k);
    // Counting from the anchor each time: an anchor on the 31st gives the 30th in a 30-day month
    // for k = 1 and the 31st again for k = 2.
    if (const int m = stepMonths(period)) return anchor.addMonths(m * k); // clamps to the month's last day
    return anchor;
}

int RepeatRule::IndexOnOrAfter(Period period, const QDate &anchor, const QDate &day)
{
    // Days at or before the anchor map to k = 0, the holding record itself.
    if (period == None || day <= anchor) return 0;
    int k = 0;
    if (const int d = stepDays(period)) {
        const qint64 span = anchor.daysTo(day);
        // Rounds up: with a weekly step and a span of 10 days, (10 + 6) / 7 = 2, the time 14 days
        // on; a span of exactly 14 also gives 2.
        k = int((span + d - 1) / d);
    } else if (const int m = stepMonths(period)) {
        // The month difference ignores the day of month, so it is only an estimate; the two loops
        // move k up past times before day and down while the previous time still reaches day,
        // leaving the smallest k.
        const int months = (day.year() - anchor.year()) * 12 + day.month() - anchor.month();
        k = std::max(0, months / m);
        while (Occurrence(period, anchor, k) < day) ++k;
        while (k > 0 && Occurrence(period, anchor, k - 1) >= day) --k;
    }
    return k;
}

RepeatRule RepeatRule::Start(Period period, const QDate &anchor, const QDate &until, int count)
{
    RepeatRule r;
    if (period == None || !anchor.isValid()) return r;
    r.period = period;
    r.until = until;
    // A valid end date drops the count; a negative count becomes 0, no count.
    r.count = until.isValid() ? 0 : std::max(0, count);
    // k = 0 is the holding record itself, so the first copy is one period later.
    r.next = Occurrence(period, anchor, 1);
    return r;
}

bool RepeatRule::allows(const QDate &anchor, const QDate &day) const
{
    if (isNone() || !day.isValid()) return false;
    if (until.isValid() && day > until) return false;
    // The holding record is k = 0, so a count of 12 allows the indexes 0 to 11.
    if (count > 0 && IndexOnOrAfter(period, anchor, day) >= count) return false;
    return true;
}

QList<QDate> RepeatRule::DueDates(const QDate &anchor, const QDate &today) const
{
    QList<QDate> out;
    if (isNone() || !next.isValid()) return out;
    // `next` is a time of the schedule unless the file was edited by hand:
    // the schedule's own time on or after it counts.
    int k = std::max(1, IndexOnOrAfter(period, anchor, next));
    // Stops at the first time after today or the first one allows rejects; once the end date or
    // the count rejects a time, every later one is rejected too.
    for (QDate d = Occurrence(period, anchor, k); d <= today && allows(anchor, d); d = Occurrence(period, anchor, ++k))
        out << d;
    return out;
}

RepeatRule RepeatRule::After(const QDate &anchor, const QDate &last) const
{
    RepeatRule r = *this;
    if (isNone()) return r;
    int k = std::max(1, IndexOnOrAfter(period, anchor, last));
    // When last is itself a time of the schedule, next moves one step past it: weekly with last at
    // anchor plus 14 days gives k = 2, then 3, so next is anchor plus 21 days.
    if (Occurrence(period, anchor, k) <= last) ++k;
    r.next = Occurrence(period, anchor, k);
    return r;
}

// Done when next itself is no longer allowed, meaning no later time can be either.
bool RepeatRule::Finished(const QDate &anchor) const { return isNone() || !allows(anchor, next); }

RepeatRule RepeatRule::ForRecord(const QDate &oldAnchor, const QDate &newAnchor, const RepeatRule &old) const
{
    if (isNone()) return *this;
    // A new date, a rule that was not there or not readable: the schedule starts from the record.
    if (oldAnchor != newAnchor || old.isNone() || !old.next.isValid()) return Start(period, newAnchor, until, count);
    RepeatRule r = *this;
    // Same date: the new period resumes at its first time on or after the old next, so copies
    // already written or skipped are not offered again; the end date and count come from this
    // rule.
    r.next = Occurrence(period, newAnchor, std::max(1, IndexOnOrAfter(period, newAnchor, old.next)));
    return r;
}
