/*
 * Gives a NumberBox for fund amounts that holds its value only as text. setAmount formats a value
 * with the pattern, and amount() parses the shown text back. LimitValidator restricts what can be
 * typed. A negative value shown in parentheses is turned into a leading minus when the box gets
 * focus, so it can be edited.
 */
#include "FundNumberBox.h"

#include "money/NumberFormat.h"

#include <QValidator>

namespace {
// Digits, one decimal point and a leading minus, at most `maxChars` of them,
// and no value past the maximum.
class LimitValidator : public QValidator {
public:
    LimitValidator(int maxChars, double maximum, QObject *parent)
        : QValidator(parent), m_maxChars(maxChars), m_maximum(maximum) {}
    State validate(QString &input, int &) const override
    {
        QString t = input;
        t.remove(u',');
        // Commas are removed before counting, so "1,234.5" counts as 6 characters.
        if (t.size() > m_maxChars) return Invalid;
        bool point = false;
        for (int i = 0; i < t.size(); ++i) {
            const QChar c = t[i];
            // A minus is allowed only first, and only one point is allowed; a second of either
            // falls through to the digit test and is refused.
            if (c == u'-' && i == 0) continue;
            if (c == u'.' && !point) {
                point = true;
                continue;
            }
            // isDigit also accepts non-ASCII digits; the code-point test keeps input to ASCII 0-9.
            if (!c.isDigit() || c.unicode() > 127) return Invalid;
        }
        bool ok = false;
        const double v = t.toDouble(&ok);
        // A partial entry such as "-" or "." does not parse, so it stays Acceptable and typing can
        // go on. Only a parsed value above the maximum is refused.
        if (ok && v > m_maximum) return Invalid;
        return Acceptable;
    }

private:
    int m_maxChars;
    double m_maximum;
};
} // namespace

FundNumberBox::FundNumberBox(const QString &pattern, int maxChars, double maximum, QWidget *parent)
    : NumberBox(parent), m_pattern(pattern), m_maximum(maximum)
{
    setDisplayFormat(pattern);
    setValidator(new LimitValidator(maxChars, maximum, this));
}

Amount FundNumberBox::amount() const
{
    QString t = text().trimmed();
    t.remove(u',');
    bool negative = false;
    // "(12.50)" is read as -12.50.
    if (t.startsWith(u'(') && t.endsWith(u')')) {
        negative = true;
        t = t.mid(1, t.size() - 2);
    }
    Amount a;
    // Empty or unparsable text gives a default-constructed Amount.
    if (t.isEmpty() || !Amount::parse(t, a)) return {};
    return negative ? -a : a;
}

void FundNumberBox::setAmount(Amount a)
{
    // Zero is shown as a plain "0", not through the pattern.
    if (a.units() == 0) {
        setText(QStringLiteral("0"));
        return;
    }
    QString shown = FormatAmount(a, m_pattern);
    // Where the pattern drops the leading zero, ".5" becomes "0.5" and "-.5" becomes "-0.5".
    if (shown.startsWith(u'.')) shown.prepend(u'0');
    if (shown.startsWith(QLatin1String("-."))) shown.insert(1, u'0');
    setText(shown);
}

void FundNumberBox::focusInEvent(QFocusEvent *e)
{
    // A negative value shown in parentheses is edited with its minus sign.
    QString t = text();
    if (t.startsWith(u'(') && t.endsWith(u')')) setText(u'-' + t.mid(1, t.size() - 2));
    NumberBox::focusInEvent(e);
}
