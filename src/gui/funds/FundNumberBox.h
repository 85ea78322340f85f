#pragma once
#include "money/Amount.h"
#include "widgets/NumberBox.h"

/// A number box of the fund dialog. It keeps its value as the text it shows:
/// a value put in is formatted with the box's pattern (",#.##" holds two
/// decimals, halves away from zero; ",0.0000;(0.0000)" four), and reading it
/// parses the shown text. Typing is limited to `maxChars` characters (the
/// thousands separators of the shown value do not count, so a large amount
/// is never cut to fit) and to values up to `maximum`.
class FundNumberBox : public NumberBox {
    Q_OBJECT
public:
    FundNumberBox(const QString &pattern, int maxChars, double maximum, QWidget *parent = nullptr);

    /// The value shown, exactly; 0 for an empty box.
    Amount amount() const;
    /// Shows `a` with the box's pattern (so the box then holds it rounded).
    void setAmount(Amount a);
    double maximum() const { return m_maximum; }

protected:
    void focusInEvent(QFocusEvent *e) override;

private:
    QString m_pattern;
    double m_maximum;
};
