#pragma once
#include <QString>

/// The folder of the program file, ending in a separator.
QString AppFolderPath();
/// Copies the file byte for byte in blocks of 2048 bytes, creating or
/// overwriting the target. Throws VeloraError when the source cannot be read
/// or the target cannot be written.
void CopyFileBytes(const QString &source, const QString &target);
/// `folder` with exactly one trailing separator.
QString WithTrailingSeparator(const QString &folder);
