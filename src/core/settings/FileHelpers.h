#pragma once
#include <QString>

/// The folder of the program file, ending in a separator.
QString AppFolderPath();
/// Copies the file byte for byte in blocks of 2048 bytes, creating or
/// replacing the target. The copy goes to a temporary file beside the target
/// and replaces it only when complete and on the disk: a full disk or an I/O
/// error leaves the old target whole. Throws VeloraError ("Unable to read
/// <source>", "Unable to write to <target>") when the source cannot be read or
/// the target cannot be written.
void CopyFileBytes(const QString &source, const QString &target);
/// `folder` with exactly one trailing separator.
QString WithTrailingSeparator(const QString &folder);
