#pragma once

#include "core/DiscSheet.h"
#include "host/Result.h"

#include <QList>
#include <QString>
#include <QStringList>

class HostServices;

// The native path a name a sheet's FILE line writes leads to from the
// sheet's folder: a relative name starts there, an absolute one stays as it
// is. Sheets made on Windows may write backslashes; on other hosts, where the
// name as written leads to nothing, they are read as separators. The check,
// the preparation and the window all find a sheet's files through this.
QString sheetFilePath(const QString& folder, const QString& name, const HostServices& host);

// Whether `path` (as sheetFilePath gives it) lies in the sheet's `folder` or
// below it, a symbolic link judged by where it leads. A sheet from the net
// may name only its own files: never /etc/passwd, never ../../x.bin.
bool inSheetFolder(const QString& folder, const QString& path);

// The words the check, the repair and the preparation use for a name that
// leads outside the sheet's folder.
QString outsideSheetFolder(const QString& name);

// The files `sheet` names, as paths from `folder` (see sheetFilePath).
QStringList sheetListedFiles(const DiscSheet& sheet, const QString& folder,
                             const HostServices& host);

// The names of those files as the sheet writes them.
QStringList sheetListedNames(const DiscSheet& sheet);

// Where one track of a raw file lies in it: from its first INDEX (00 where it
// has one) to the next track's first INDEX, or the file's end; the first
// track from the file's start. The cut the preservation groups make, so a
// merged file cut this way gives their one file a track.
struct TrackStretch
{
    int track = 0; // in the file's tracks
    qint64 byte = 0;
    qint64 bytes = 0;
};

// Every track's stretch of a raw `file` of `fileBytes`; fails where a track's
// mode has no sector size or a track starts past the file's end.
Result<QList<TrackStretch>> trackStretches(const SheetFile& file, qint64 fileBytes);
