#pragma once
#include <QString>
#include <stdexcept>

/// An error that reaches the caller of a settings or file operation: a refused
/// INI write ("Unable to write to <path>") or a failed file copy. The gui shows
/// its text in the application's error box.
class VeloraError : public std::runtime_error {
public:
    explicit VeloraError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};
