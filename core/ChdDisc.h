#pragma once

#include "core/DiscPreparation.h"
#include "core/DiscSheet.h"
#include "host/Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class HostServices;

// A CD image in MAME's CHD format, made a disc again through chdman (its
// `info` and `extractcd`). CHDs come from the net: whatever chdman prints of
// them and the sheet it writes are read as untrusted input.

// chdman's work tells its Progress as one step, `fraction` of it done; a stop
// ends it.

// What `chdman info` tells of a CHD.
struct ChdInfo
{
    enum Kind
    {
        Unknown, // no metadata chdman names
        Cd,      // CD track metadata (CHT2, CHTR, CHCD)
        GdRom,   // GD-ROM track metadata (CHGD, CHGT): a Dreamcast disc
        HardDisk,
        Dvd,
        Other, // metadata of some other medium (a laserdisc's)
    };
    Kind kind = Unknown;
    QString sha1;         // of every track byte and the table of contents; lower case
    qint64 units = 0;     // Total Units: a CD's sectors, padding included
    qint64 unitBytes = 0; // Unit Size
    QStringList tags;     // the metadata tags, in order
};

// Reads `chdman info` output; never fails, whatever the bytes.
ChdInfo parseChdInfo(const QByteArray& output);

// The reason chdman gives in its output: its last lines of error, without
// its banner, its progress and its closing "Fatal error occurred"; empty
// when it said nothing of use. Bounded, and free of control characters.
QString chdmanReason(const QByteArray& output);

// A CHD's disc as chdman extracts it: one BIN and a sheet.
struct ExtractedChd
{
    QString sheetPath; // the sheet chdman wrote
    QString binPath;   // the one BIN it wrote
    DiscSheet sheet;   // that sheet as read: one FILE, every track checked against the BIN
    QString sha1;      // the CHD's, as chdman info gives it
    // What a CHD holds none of, so that the disc made of it lacks it where
    // the original disc had it.
    QStringList cannotKeep;
};

struct ChdExtractOptions
{
    // chdman writes its BIN in steps of a few mebibytes; a damaged CHD can
    // keep it spinning without ever writing one. So long without the BIN
    // growing, it is stopped and the CHD refused as damaged.
    int stallMilliseconds = 60000;
};

// Extracts `chd` into `stagingFolder` (which must exist) as <stem>.cue and
// <stem>.bin, stem being the CHD's name without ".chd". Refused (kind
// Refused) when it is not a CD's CHD (a GD-ROM disc, a hard disk) or chdman
// cannot read it (cut, damaged: chdman's own reason), or the sheet it wrote
// does not fit its BIN; kind Missing without chdman, Cancelled when
// `progress` said stop. On every failure nothing it wrote is left.
Result<ExtractedChd> extractChd(const QString& chd, const QString& stagingFolder,
                                const ProgressCallback& progress = {},
                                const ChdExtractOptions& options = {});

// The files of a disc in the dump's own shape.
struct DumpShape
{
    QString sheetPath;
    QStringList files; // the BINs, in track order, as paths
};

// The name of track `number`'s BIN among `tracks`: "<stem>.bin" alone,
// "<stem> (Track N).bin" below ten tracks, "<stem> (Track NN).bin" from ten.
QString dumpTrackName(const QString& stem, int number, int tracks);

// The sheet of the dump's shape for `sheet`, whose one FILE is cut into a
// BIN a track (or, with `singleBin`, kept as "<stem>.bin"): CR LF, FILE
// "…" BINARY, two spaces before TRACK, four before INDEX, every index
// counted from its own file's start; PREGAP, POSTGAP and FLAGS kept. Fails
// where the sheet cannot be cut (see trackStretches).
Result<DiscSheet> dumpShapeSheet(const DiscSheet& sheet, qint64 binBytes, const QString& stem,
                                 bool singleBin);

// Writes the disc `sheet` describes, its one BIN at `binPath`, into the
// folder `into` in the dump's shape: a BIN a track cut at each track's INDEX
// 00 (else 01), then <stem>.cue. The BIN is used up: the first track becomes
// it, cut short, and the others are copied out of it by range (a clone or a
// kernel copy), so its bytes are read once at most. With `singleBin` it is
// renamed <stem>.bin. `into` must be on the BIN's drive. A failure leaves
// in `into` nothing of the shape; the BIN may be gone.
Result<DumpShape> writeDumpShape(const DiscSheet& sheet, const QString& binPath,
                                 const QString& stem, const QString& into, bool singleBin,
                                 const ProgressCallback& progress = {});

// Makes the new folder `destination` hold the disc of the CHD `chd` in the
// dump's shape, named after the CHD: a BIN a track (with
// `options.singleBin`, one) and <stem>.cue. Staged beside the destination
// and moved into place only when whole; an existing destination is refused
// (kind Exists) unless `options.force`. On every way out but success
// nothing is left of the destination or of its staging. What a CHD cannot
// keep is told in the result's notices. `options.chd` is ignored: the source
// is one.
PrepareResult prepareChd(const QString& chd, const QString& destination,
                         const PrepareOptions& options, HostServices& host,
                         const ProgressCallback& progress = {},
                         const ChdExtractOptions& extractOptions = {});
