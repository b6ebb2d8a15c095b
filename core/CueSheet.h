#pragma once

#include "core/DiscSheet.h"
#include "core/TrackList.h"
#include "host/Notice.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class HostServices;

// The 12 bytes that open every raw (2352-byte) CD sector.
QByteArray cdSyncPattern();

// Sector size of a data image: 2048 when its length is a whole number of
// 2048-byte sectors, else 2352. A length that is a whole number of both counts
// as raw only when the image opens with the sync pattern.
int dataSectorSize(qint64 length, const QByteArray& start);

// The sheet's rules for what it writes of each file; the disc check names
// tracks by the same rules.
// The file type of the data image: "BINARY".
QString dataFileType();
// The data track's mode for its sector size: "MODE1/2048" or "MODE1/2352".
QString dataTrackMode(int sectorSize);
// The file type of an audio track: "MP3" when its name ends in '3', else "WAVE".
QString audioFileType(const QString& name);
// The mode of every audio track: "AUDIO".
QString audioTrackMode();

// The disc `tracks` (scanned and ordered) in `folder` make: the data image as
// track 1 in its sector size, with a 2-second postgap, then a file a track of
// audio, the first after a 2-second pregap. Yields a warning notice instead
// when the data image cannot be read, or when a file name holds a double
// quote or a line break, which no cue sheet can carry, or is not valid text in
// the host's encoding.
Noticed<DiscSheet> composeDisc(const TrackList& tracks, const QString& folder,
                               const HostServices& host);

// Composes the cue sheet of `tracks` (already scanned and ordered), every line
// ended by CR LF: composeDisc's disc, written in the composed form.
Noticed<QString> GenerateCue(const TrackList& tracks, const QString& folder,
                             const HostServices& host);

// A folder's disc as Generate Cue, Check Disc and pellidor-cue make it.
struct ComposedFolder
{
    TrackList tracks; // scanned and ordered
    QString sheet;    // as GenerateCue composes it
};

// What composing a folder yields: its disc when a sheet can be made, and the
// notices for the user in the order they arose; they say why there is no
// disc (and a scan that keeps only 98 audio tracks says so too, yet yields its
// sheet).
struct FolderComposition
{
    std::optional<ComposedFolder> disc;
    QList<Notice> notices;
};

// Scans `folder`, orders its tracks and composes their sheet.
FolderComposition composeFolder(const QString& folder, const HostServices& host);

// Whether `folder` holds a cue sheet or BIN files of its own (letter case
// ignored): a disc already laid out for burning, which a folder without an
// ISO or RAW image may still be.
bool holdsSheetOrBin(const QString& folder, const HostServices& host);

// The files a sheet of `tracks` lists, as paths in `folder`: the image, then
// the audio tracks.
QStringList listedFiles(const TrackList& tracks, const QString& folder);

// The same files by the names the sheet writes, without a folder.
QStringList listedNames(const TrackList& tracks);

// The one of `listed` that `path` names however it is reached (another
// spelling, a symbolic or a hard link); empty when none. Saving a sheet there
// would replace that file whole.
QString listedFileAt(const QString& path, const QStringList& listed, const HostServices& host);

// The bytes of a .cue file holding `sheet`: the sheet plus one more CR LF, in
// the host's 8-bit encoding.
QByteArray cueFileBytes(const QString& sheet);

// Saves `sheet` as a .cue file at `path`. A file that cannot be written gives a
// warning notice naming it, and any earlier file there stays as it was.
Noticed<void> writeCueFile(HostServices& host, const QString& path, const QString& sheet);
