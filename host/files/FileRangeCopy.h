#pragma once

#include "host/files/FileCopy.h"

#include <QString>

// Copies `bytes` bytes of `from`, starting at byte `offset`, into a new file
// `to`, which must not exist yet. As copyFileContents: a clone of the range
// where the file system can share it, else a copy inside the kernel, else
// reading and writing; a failed or cancelled copy removes what it wrote.
// Cutting one large image into pieces this way reads each byte once.
Result<FileCopy> copyFileRange(const QString& from, qint64 offset, qint64 bytes, const QString& to,
                               const FileCopyProgress& progress = {});
