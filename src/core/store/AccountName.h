#pragma once
#include <QString>
#include <QStringList>

/// Whether a name typed for an account (转账类别) can be one. An account's
/// opening balance is a key of its own under that name in my.ini, so a name
/// the INI file cannot hold as a key of its own would lose the balance or
/// share it with another account while the program said it was saved:
/// - "=" ends a key, so the rest of the name would become part of the value;
/// - a leading "[" reads as the start of a section;
/// - keys match without regard to letter case, so "VISA" beside "Visa" is
///   the same key: two accounts, one balance.
/// The name is judged as given (callers trim it first).
namespace AccountName {
/// The message that refuses `name` beside the accounts `others` (an entry
/// equal to `name` in `others` is the account itself and is fine), or an
/// empty string when the name can be used.
QString Problem(const QString &name, const QStringList &others);
/// The refusal of a new name for an account that another account has
/// already (exactly, or but for letter case): renaming onto it would merge
/// their transfers and lose one opening balance. Empty when the new name is free.
/// `self` is the entry being renamed (skipped once).
QString RenameProblem(const QString &newName, const QStringList &entries, int self);
} // namespace AccountName
