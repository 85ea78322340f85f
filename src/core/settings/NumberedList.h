#pragma once
#include <QString>
#include <QStringList>

class IniDocument;

// Numbered lists: the INI section `<group>_<name>` holding `count` and the
// entries `s1` … `s<count>`. Keys past `count` are ignored. A list is saved in
// one replacement of its file: a crash leaves the old list or the new one,
// never a mixture.

/// The most entries a list is read with: far above any real list, so a
/// damaged count cannot make the reader allocate without bound.
constexpr int kMaxListCount = 100000;

/// The section name of a list: group + "_" + name.
QString ListSection(const QString &group, const QString &name);
/// The entries of a list; a missing entry reads as empty text. One file read.
/// A count above kMaxListCount reads as kMaxListCount.
QStringList ReadList(const QString &file, const QString &group, const QString &name);
/// The same from a file already read.
QStringList ReadList(const IniDocument &doc, const QString &section);
/// Writes `count` first, then s1 … s<count>, in one replacement of the file.
void SaveList(const QString &file, const QString &group, const QString &name,
              const QStringList &items);
/// Writes s<n+1> = value, then count = n + 1, in one replacement of the file.
/// No test for duplicates.
void AppendToList(const QString &value, const QString &group, const QString &file,
                  const QString &name);
