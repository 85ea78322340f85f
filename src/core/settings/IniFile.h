#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// Windows-style INI files kept in GB18030 (GBK's bytes for every GBK
// character). Every call opens, reads or writes, and closes the file: nothing
// is cached. Section and key names match without regard to letter case. A
// refused write throws VeloraError("Unable to write to <path>") and leaves the
// old file as it was, since every write replaces the file atomically.

QString ReadIniString(const QString &file, const QString &section, const QString &key,
                      const QString &def);
void WriteIniString(const QString &file, const QString &section, const QString &key,
                    const QString &value);
int ReadIniInteger(const QString &file, const QString &section, const QString &key, int def);
void WriteIniInteger(const QString &file, const QString &section, const QString &key, int value);
bool ReadIniBool(const QString &file, const QString &section, const QString &key, bool def);
void WriteIniBool(const QString &file, const QString &section, const QString &key, bool value);
double ReadIniFloat(const QString &file, const QString &section, const QString &key, double def);
void WriteIniFloat(const QString &file, const QString &section, const QString &key, double value);
QDateTime ReadIniDateTime(const QString &file, const QString &section, const QString &key,
                          const QDateTime &def);
void WriteIniDateTime(const QString &file, const QString &section, const QString &key,
                      const QDateTime &value);
bool IniValueExists(const QString &file, const QString &section, const QString &key);
/// True when the section holds at least one key (a bare header counts as absent).
bool IniSectionExists(const QString &file, const QString &section);
void EraseIniSection(const QString &file, const QString &section);
/// The names of the sections that hold at least one key, in file order.
QStringList IniSectionNames(const QString &file);
/// The "key=value" lines of a section as the file holds them (keys without blanks around).
QStringList IniSectionLines(const QString &file, const QString &section);

/// Parses whole numbers the way the INI reader does: decimal, or hexadecimal
/// when longer than 2 characters and starting with 0x/0X. False for any other text.
bool ParseIniInteger(const QString &text, int &out);
/// Shortest decimal form with up to 15 significant digits and "." as decimal point.
QString FormatIniFloat(double value);

namespace ini {
/// The whole file decoded from GB18030; empty when missing or unreadable.
QString readText(const QString &file);
/// The text encoded as GB18030, written atomically; throws VeloraError when refused.
void writeText(const QString &file, const QString &text);
/// Splits a file's text into lines without their line breaks.
QStringList splitLines(const QString &text);
}
