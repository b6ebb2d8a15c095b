#pragma once

#include "host/Result.h"

#include <QByteArray>
#include <QString>

class QFile;

// Files at names the program fixes (the library's record and log): reached
// only as regular files and never through a symbolic link, and opened
// without waiting, so that a link or a FIFO put at the name can neither
// redirect a run's writes nor hold the run up. POSIX and Windows each have
// their own source file.

// Opens `path` into `file` to add to its end, creating it where it is not there.
Result<void> openFixedNameToAppend(QFile& file, const QString& path);

// The whole of `path`, or nothing where there is no file there; refused when
// it is longer than `most` bytes.
Result<QByteArray> readFixedNameFile(const QString& path, qint64 most);
