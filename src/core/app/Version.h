#pragma once
#include <QString>

/// The program's version: the dotted file version shown to users, and the
/// number the update check compares (1.0.0.17 is 1017).
namespace Version {
inline QString FileVersion() { return QStringLiteral("1.0.0.17"); }
constexpr int Number = 1017;
}
