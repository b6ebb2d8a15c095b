#pragma once

#include "core/DiscReport.h"
#include "host/Notice.h"
#include "host/Result.h"
#include "jobs/Progress.h"

#include <QString>
#include <QStringList>
#include <functional>

class HostServices;
class TrackList;

struct PrepareOptions
{
    // One .bin holding every track (data as MODE1/2352, audio as raw PCM)
    // instead of the image as it is and one WAV a track.
    bool singleBin = false;
    // Also a CHD made by chdman from the result, then verified.
    bool chd = false;
    // Replace an existing destination folder (only once the new one is complete).
    bool force = false;
    // Stop before anything is written when the disc, as measured, is longer
    // than an 80-minute blank holds, unless `confirmLongerThanBlank` says go on.
    bool stopWhenLongerThanBlank = false;
    // Asked then with the disc's length in sectors, so the user answers the
    // moment it is known.
    std::function<bool(qint64 discSectors)> confirmLongerThanBlank = {};
};

// A preparation tells its Progress a step a track, in the sheet's order,
// then one for the CHD, each named by its file; a stop cancels it.

// What a preparation made.
struct PreparedDisc
{
    QString sheetPath; // the destination's cue sheet
    QString chdPath;   // the CHD, when asked for
    // The check of the disc in the destination; empty where the sheet
    // written could not be read back.
    DiscReport report;
};

struct PrepareResult
{
    enum Outcome
    {
        Done,
        Failed,
        Cancelled
    };

    // The disc made, or why there is none: one line saying why and its kind
    // (Failure::Cancelled when stopped, Exists, NoSpace…).
    Result<PreparedDisc> disc = Failure{};
    // The measured length in sectors of a disc stopped for being longer than
    // an 80-minute blank (stopWhenLongerThanBlank); 0 otherwise.
    qint64 longerThanBlank = 0;
    // Whatever outcome: what was left behind and where, that the user should
    // know of (an earlier run's temporary folder or the old destination that
    // could not be removed wholly).
    QStringList notes;
    // What the user should be told beyond the outcome (no image, a name no
    // sheet can carry, no chdman), in the order it arose, for the caller to show.
    QList<Notice> notices;

    Outcome outcome() const
    {
        if (disc)
            return Done;
        return disc.why().kind == Failure::Cancelled ? Cancelled : Failed;
    }
};

// Writes into the new folder `destination` a disc every burning program
// reads, made from the sheet Generate Cue composes for `folder`: the data
// image copied as it is (a copy-on-write clone where the file system can) and
// every audio track as a 44.1 kHz 16-bit stereo PCM WAV with the plain 44-byte
// header, padded with silence to whole 588-frame sectors, with a sheet named
// after the image; or with `singleBin`, one .bin and its sheet. The source
// folder is only read: a destination that is it, lies inside it or holds it
// is refused, however either is reached. The destination appears only when
// complete; an existing one is refused unless `force` (and then also when
// another file system is mounted inside it). A failure or a cancel leaves no
// trace of the destination. It may run on a worker thread: it uses only those
// services of `host` that are safe there.
PrepareResult prepareDisc(const QString& folder, const QString& destination,
                          const PrepareOptions& options, HostServices& host,
                          const ProgressCallback& progress = {});

// The same for `tracks`, already scanned from `folder` and ordered.
PrepareResult prepareTracks(const TrackList& tracks, const QString& folder,
                            const QString& destination, const PrepareOptions& options,
                            HostServices& host, const ProgressCallback& progress = {});

// The same for the disc the cue sheet at `sheetPath` describes, whoever wrote
// it: the destination holds the same disc, with the same table of contents
// (every INDEX where it was, PREGAP, POSTGAP, FLAGS, a valid CATALOG and ISRC)
// and a sheet of the same name in the one plain form every program reads.
// Each file becomes one file holding the same tracks: one holding data tracks
// (audio beside them too) is copied as it is; one holding only audio, raw or
// in any format the decoder reads (told by its content, whatever the sheet
// declares), becomes a CD-audio WAV padded to whole sectors. With
// `singleBin`, one .bin named after the sheet holds every track's sectors in
// order, data as they are and audio as raw PCM. The sheet's folder is only
// read, as `folder` above.
PrepareResult prepareSheet(const QString& sheetPath, const QString& destination,
                           const PrepareOptions& options, HostServices& host,
                           const ProgressCallback& progress = {});
