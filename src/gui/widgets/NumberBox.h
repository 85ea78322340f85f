#pragma once
#include <QLineEdit>

/// A text box for numbers: it accepts digits, one decimal point and a leading
/// minus, shows its value with a display pattern when it is not being edited,
/// and hands out a number.
class NumberBox : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberBox(QWidget *parent = nullptr);

    /// The number shown; 0 for an empty box.
    double value() const;
    void setValue(double v);
    /// The pattern used when the box shows its value (",#.###", ",#.##").
    void setDisplayFormat(const QString &pattern) { m_pattern = pattern; }

signals:
    void valueEdited();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    QString m_pattern = QStringLiteral(",#.###");
};
