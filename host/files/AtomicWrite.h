#pragma once

#include "host/Result.h"

#include <QByteArray>
#include <QString>

// What a save does with a symbolic link at its path: a name the user chose
// saves to the file the link leads to; a name the program fixes (the
// library's record) replaces the link itself, so that nothing outside is
// written.
enum class LinkAtPath
{
    Follow,
    Replace,
};

// Writes `bytes` as the whole content of `path` through a copy beside it that
// is renamed into place once every write, the flush to the drive and the
// close have succeeded; on any failure the earlier file stays as it was and
// the copy is removed. A full drive is told as "no space left on the drive of
// PATH". An earlier file's permissions are kept. POSIX and Windows each have
// their own source file.
Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes,
                                 LinkAtPath link = LinkAtPath::Follow);

// The reason a save gives for a full drive.
QString noSpaceLeft(const QString& path);
