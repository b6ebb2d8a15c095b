#pragma once

#include "host/Result.h"

#include <QString>

// Gives the file at `from` a second name `to` in the same file system, never
// replacing anything at `to` (Exists then). Refused where the file system has
// no hard links (FAT, exFAT). POSIX and Windows each have their own source file.
Result<void> linkFile(const QString& from, const QString& to);
