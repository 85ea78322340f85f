#pragma once
#include <QString>
#include <QStringList>

// Numbered lists: the INI section `<group>_<name>` holding `count` and the
// entries `s1` … `s<count>`. Keys past `count` are ignored.

/// The section name of a list: group + "_" + name.
QString ListSection(const QString &group, const QString &name);
/// The entries of a list; a missing entry reads as empty text. One file read.
QStringList ReadList(const QString &file, const QString &group, const QString &name);
/// Writes `count` first, then s1 … s<count>.
void SaveList(const QString &file, const QString &group, const QString &name,
              const QStringList &items);
/// Writes s<n+1> = value, then count = n + 1. No test for duplicates.
void AppendToList(const QString &value, const QString &group, const QString &file,
                  const QString &name);
