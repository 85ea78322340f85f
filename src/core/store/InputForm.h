#pragma once
#include <QVariant>

/// The kinds of entry control the store reads and fills.
enum class ControlKind { None, Date, Choice, Text, Number };

/// An entry dialog as the store sees it: controls found by their number
/// (1000 + column position), each with a kind, a value to take and a value
/// to put. The gui adapts real widgets; tests can use a plain map.
class IInputForm {
public:
    virtual ~IInputForm() = default;
    /// The kind of the first control carrying the number, None when absent.
    virtual ControlKind controlKind(int tag) const = 0;
    /// Date box: "YYYY-MM-DD"; choice and text box: the text; number box: a double.
    virtual QVariant takeValue(int tag) const = 0;
    /// Date box: the value as a date; choice box: selects the first item equal
    /// to the value's text ignoring case, or none with an empty text; text box:
    /// the value as text; number box: the value as text, then as number.
    virtual void putValue(int tag, const QVariant &value) = 0;
};
