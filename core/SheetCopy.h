#pragma once

// The one way a preparation writes a disc's files: from the disc a sheet
// describes (read from a sheet, or composed for a folder) into a new folder,
// with the disc's layout there. Internal to the core's preparations.

#include "core/DiscSheet.h"

#include <QList>
#include <QString>
#include <QStringList>

class HostServices;

namespace preparation {

class Steps;

struct CopyRules
{
    // One .bin named `binName` for every track, instead of a file a piece.
    bool singleBin = false;
    QString binName;
    // In the single .bin, 2,048-byte MODE1 data becomes raw MODE1/2352
    // sectors through the converter's sector encoder.
    bool rawData = false;
    // A file holding only audio becomes a CD-audio WAV (the folder's form);
    // else raw audio is copied as it is and decoded audio is written raw into
    // a .bin, which every program reads however many tracks it holds.
    bool audioAsWav = true;
    // The names of the pieces in the destination, in order, where the caller
    // has its own; else each is named after its source.
    QStringList names;
    // Names the destination holds already (the sheet's), letter case ignored.
    QStringList taken;
};

// One FILE of the sheet as found on the drive.
struct CopySource
{
    int file = 0; // in the sheet
    QString path;
    bool encoded = false;   // read through the decoder
    bool bigEndian = false; // raw audio in MOTOROLA byte order
    qint64 bytes = 0;       // raw: the file's length
    // Sectors it holds: raw, from its length (a partial last sector of audio
    // counted whole); encoded, as measured from its header, 0 when only
    // decoding tells.
    qint64 sectors = 0;
    // Raw: where each track's stretch of the file begins, in sectors and in
    // bytes (a track runs from its first INDEX to the next track's first).
    QList<qint64> trackSector;
    QList<qint64> trackByte;
};

// What one source becomes: a file in the destination (or its stretch of the
// single .bin).
// How a track's sectors go into the single .bin.
enum class SectorForm
{
    AsTheyAre,
    Mode1,      // 2,048 bytes of user data encoded a raw MODE1 sector
    Mode2Form1, // the same, a raw MODE2 form 1 sector
    Headed,     // the 2,336 bytes after a header given sync and header
};

struct CopyPiece
{
    int source = 0;
    bool audio = false;      // every track of it is audio
    qint64 sectors = 0;      // raw: what it holds; encoded: as measured, 0 when unknown
    QString name;            // in the destination, without the single .bin
    QList<SectorForm> forms; // the single .bin: one a track of the source
};

// What will be written, all measured and checked before anything is.
struct CopyPlan
{
    DiscSheet sheet;
    CopyRules rules;
    QList<CopySource> sources;
    QList<CopyPiece> pieces;
    qint64 discSectors = 0; // gaps and files
};

// Finds every file of `sheet` (named relative to `folder`), tells raw sectors
// from encoded audio by their content (a file the sheet declares other than
// BINARY or MOTOROLA is decoded too), measures them and checks that the
// tracks fit them and the disc fits a CD, and for the single .bin that its
// tracks can share one sector size; fails, naming the line, where not.
CopyPlan planCopy(DiscSheet sheet, const QString& folder, const HostServices& host,
                  const CopyRules& rules);

// What was written: the sheet of the destination's files, and the sectors
// each piece holds there.
struct CopiedDisc
{
    DiscSheet sheet;
    QList<qint64> pieceSectors;
};

// Writes the plan's files into `work`, one step a piece.
CopiedDisc writeCopy(const CopyPlan& plan, const QString& work, Steps& steps);

} // namespace preparation
