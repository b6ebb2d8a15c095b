#pragma once

#include "core/DiscReport.h"
#include "host/Result.h"
#include "jobs/Progress.h"

#include <QString>
#include <QStringList>

class HostServices;
class TrackList;

// A check tells its Progress before each track: the track's number as the
// step, the number of tracks, and its file; a stop ends the check there, and
// the check fails with checkCancelled().

// Checks the disc whose sheet GenerateCue makes from `tracks` (scanned and
// ordered) in `folder`: the data image's sector size and sync pattern, each
// audio file's format, header and length, every track's 4-second minimum, the
// disc's length against 74- and 80-minute blanks, the audio names the 99-track
// limit dropped and the audio files the sheet cannot list (both as the scan
// found them). Reads the image's length and first bytes and the audio headers
// through `host`'s const methods only (an MP3's frame headers; a damaged MP3
// is decoded whole), so it may run on any thread the host's reads are safe
// on; shows no notice and changes nothing.
DiscReport checkDisc(const TrackList& tracks, const QString& folder, const HostServices& host);

// The same check, telling `progress` before each track.
Result<DiscReport> checkDisc(const TrackList& tracks, const QString& folder,
                             const HostServices& host, const ProgressCallback& progress);

// Why a check that was told to stop has no report.
Failure checkCancelled();

// The report of a disc laid out rather than read (one .bin holding every
// track, as Prepare Disc writes it): `binName` with a data track of
// `dataSectors` raw sectors and audio tracks of `audioSectors` each, the same
// gaps as the composed sheet, and the problems their lengths alone show, in
// the check's own words.
DiscReport layoutReport(const QString& folder, const QString& binName, qint64 dataSectors,
                        const QList<qint64>& audioSectors);
