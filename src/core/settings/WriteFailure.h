#pragma once
#include <QString>

/// Write failures keep the text the program or the engine gives them ("Unable
/// to write to …", "database or disk is full", "attempt to write a readonly
/// database"); a line in Chinese follows with the cause found on the disk and
/// what to do: 磁盘已满, 文件夹只读 or 没有权限.
namespace WriteFailure {
/// `text` with the cause line added when it reports a write failure; `text`
/// unchanged otherwise (and when the cause line is there already).
QString explained(const QString &text);
/// Why `path` (a file, or a folder) cannot be written: the cause line, or
/// empty when nothing stands in the way that the disk can tell.
QString causeFor(const QString &path);
/// Tries to write into `folder` (a small file made and removed again): the
/// cause line when that fails, else empty.
QString folderProblem(const QString &folder);
/// The folder of the ledger in use, probed for a write the database engine
/// refused ("attempt to write a readonly database" names no file).
void setLedgerFolder(const QString &folder);
} // namespace WriteFailure
