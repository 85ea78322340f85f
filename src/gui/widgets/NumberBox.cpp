#include "NumberBox.h"

#include "money/NumberFormat.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <cmath>

/// Digits, thousands separators, one decimal point and a leading minus; and
/// no typing beyond the box's limit.
class NumberBoxValidator : public QValidator {
public:
    explicit NumberBoxValidator(NumberBox *box)
        : QValidator(box), m_box(box), m_shape(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9,]*\\.?[0-9]*")))
    {
    }
    State validate(QString &input, int &) const override
    {
        if (!m_shape.match(input).hasMatch()) return Invalid;
        const int limit = m_box->m_typingLimit;
        // A longer text than the limit is refused only when the edit makes it
        // longer: a value put in may be longer, and shortening it is fine.
        if (limit > 0 && input.size() > limit && input.size() > m_box->m_before.size()) return Invalid;
        return Acceptable;
    }

private:
    NumberBox *m_box;
    QRegularExpression m_shape;
};

namespace {

// Decimals a value needs to be shown exactly (15 significant digits, at
// most 8 decimals, trailing zeros dropped).
int significantDecimals(double v)
{
    if (v == 0 || !std::isfinite(v)) return 0;
    const double a = std::fabs(v);
    const int whole = a >= 1 ? int(std::floor(std::log10(a))) + 1 : 0;
    const QString t = QString::number(a, 'f', std::clamp(15 - whole, 0, 8));
    const int point = int(t.indexOf(u'.'));
    if (point < 0) return 0;
    int end = int(t.size());
    while (end > point + 1 && t[end - 1] == u'0') --end;
    return end - point - 1;
}

int patternDecimals(const QString &pattern)
{
    const int point = int(pattern.indexOf(u'.'));
    if (point < 0) return 0;
    int n = 0;
    for (int i = point + 1; i < pattern.size() && (pattern[i] == u'#' || pattern[i] == u'0'); ++i) ++n;
    return n;
}

} // namespace

NumberBox::NumberBox(QWidget *parent) : QLineEdit(parent)
{
    setValidator(new NumberBoxValidator(this));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0"));
    m_before = text();
    connect(this, &QLineEdit::textChanged, this, [this](const QString &t) { m_before = t; });
}

double NumberBox::value() const
{
    QString t = text().trimmed();
    t.remove(u',');
    // A pattern with a negative section such as "(0.0000)" shows negative
    // values in parentheses.
    if (t.size() > 2 && t.startsWith(u'(') && t.endsWith(u')')) return -t.mid(1, t.size() - 2).toDouble();
    return t.toDouble();
}

QString NumberBox::shownText(double v) const
{
    QString pattern = m_pattern;
    if (m_allDecimals) {
        const int missing = significantDecimals(v) - patternDecimals(pattern);
        if (missing > 0) {
            if (!pattern.contains(u'.')) pattern += u'.';
            pattern += QString(missing, u'#');
        }
    }
    QString shown = FormatNumber(v, pattern);
    if (shown.startsWith(u'.')) shown.prepend(u'0');
    if (shown.startsWith(QLatin1String("-."))) shown.insert(1, u'0');
    return shown;
}

void NumberBox::setValue(double v)
{
    if (v == 0) {
        setText(QStringLiteral("0"));
        return;
    }
    // Put in whole, whatever the typing limit; plain while being edited.
    QString shown = shownText(v);
    if (hasFocus()) shown.remove(u',');
    setText(shown);
}

void NumberBox::focusInEvent(QFocusEvent *e)
{
    // While editing, the plain number is easier to change than the grouped one.
    QString t = text();
    t.remove(u',');
    // A number chosen whole before the box had the focus stays chosen, to be typed over.
    const bool whole = hasSelectedText() && selectedText() == text();
    setText(t);
    QLineEdit::focusInEvent(e);
    if (whole) selectAll();
    // A click that brings the focus chooses the whole number, so typing
    // replaces the 0 (or the figure the program put there) instead of
    // adding digits to it; the press itself comes after this event.
    m_selectOnPress = e->reason() == Qt::MouseFocusReason;
}

void NumberBox::mousePressEvent(QMouseEvent *e)
{
    QLineEdit::mousePressEvent(e);
    m_pressAt = e->position().toPoint();
    if (m_selectOnPress) selectAll();
}

void NumberBox::mouseReleaseEvent(QMouseEvent *e)
{
    QLineEdit::mouseReleaseEvent(e);
    // Only the click that gave the focus; later clicks place the caret.
    if (m_selectOnPress) selectAll();
    m_selectOnPress = false;
}

void NumberBox::mouseMoveEvent(QMouseEvent *e)
{
    // Dragging after the focusing press chooses text as usual.
    if (m_selectOnPress && (e->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    m_selectOnPress = false;
    QLineEdit::mouseMoveEvent(e);
}

void NumberBox::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e);
    if (m_keepEmpty && text().trimmed().isEmpty()) {
        clear();
        emit valueEdited();
        return;
    }
    setValue(value());
    emit valueEdited();
}
