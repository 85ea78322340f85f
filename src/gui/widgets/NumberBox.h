#pragma once
#include <QLineEdit>

/// A text box for numbers: it accepts digits, one decimal point and a leading
/// minus, shows its value with a display pattern when it is not being edited,
/// and hands out a number. The value is the text shown.
class NumberBox : public QLineEdit {
    Q_OBJECT
public:
    explicit NumberBox(QWidget *parent = nullptr);

    /// The number shown; 0 for an empty box.
    double value() const;
    void setValue(double v);
    /// The pattern used when the box shows its value (",#.###", ",#.##").
    void setDisplayFormat(const QString &pattern) { m_pattern = pattern; }
    /// The most characters the user may type (0: no limit). It limits typing
    /// only: a value put in with setValue (from a record, a calculation) and
    /// its thousands separators are never cut, and such a text may be edited
    /// as long as the edit does not make it longer.
    void setTypingLimit(int characters) { m_typingLimit = characters; }
    int typingLimit() const { return m_typingLimit; }
    /// The typing limit under the line edit's name: the line edit's own
    /// maximum would also cut the longer grouped form the box shows when it is
    /// left (99999999.99 shows as 99,999,999.99, 13 characters).
    void setMaxLength(int characters) { setTypingLimit(characters); }
    int maxLength() const { return m_typingLimit; }
    /// An emptied box stays empty when it is left, for boxes where empty
    /// means "not given"; by default it shows 0.
    void setKeepEmpty(bool keep) { m_keepEmpty = keep; }
    /// With `on`, a value put in shows every significant decimal it has (up
    /// to 8) even where the pattern shows fewer, so the value read back is
    /// the value put in: nothing is rounded off on its way through the box.
    /// Off (the default), the box holds its value rounded as the pattern shows it.
    void setShowAllDecimals(bool on) { m_allDecimals = on; }

signals:
    void valueEdited();

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

private:
    friend class NumberBoxValidator;
    QString shownText(double v) const;

    QString m_pattern = QStringLiteral(",#.###");
    int m_typingLimit = 0;
    bool m_allDecimals = false;
    bool m_keepEmpty = false;
    QString m_before; ///< the text before the edit being checked
    QPoint m_pressAt;
    bool m_selectOnPress = false; ///< the focus came with a click: that click chooses everything
};
