#pragma once

#include "core/TrackList.h"

#include <QByteArray>
#include <QString>
#include <optional>

class Host;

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

// Composes the cue sheet of `tracks` (already scanned and ordered), every line
// ended by CR LF. Shows a warning notice and yields nothing when the data image
// cannot be read, or when a file name holds a double quote or a line break,
// which no cue sheet can carry, or is not valid text in the host's encoding.
std::optional<QString> GenerateCue(const TrackList& tracks, const QString& folder, Host& host);

// A folder's disc as Generate Cue, Check Disc and pellidor-cue make it.
struct ComposedFolder
{
    TrackList tracks; // scanned and ordered
    QString sheet;    // as GenerateCue composes it
};

// Scans `folder`, orders its tracks and composes their sheet. Nothing when no
// sheet can be made; the host's notices have said why (and a scan that keeps
// only 98 audio tracks has said so too, yet yields its sheet).
std::optional<ComposedFolder> composeFolder(const QString& folder, Host& host);

// The bytes of a .cue file holding `sheet`: the sheet plus one more CR LF, in
// the host's 8-bit encoding.
QByteArray cueFileBytes(const QString& sheet);

// Saves `sheet` as a .cue file at `path`. A file that cannot be written gives a
// warning notice naming it, and any earlier file there stays as it was.
bool writeCueFile(Host& host, const QString& path, const QString& sheet);
