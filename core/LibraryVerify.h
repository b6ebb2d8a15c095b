#pragma once

#include "core/DatVerify.h"
#include "core/Library.h"
#include "host/Result.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

class HostServices;

// A verify run over a disc as it is kept (a sheet, a CHD, an archive) or a
// library folder: the one loop the command line and the window share.

// The discs `target` stands for: the disc file itself, or every disc found
// under a folder (as a library run finds them), each opened only when its
// turn comes.
Result<QList<LibraryDisc>> discsToVerify(const QString& target);

// How a verdict names the disc: a disc file as `target` gave it, a library's
// disc by its place in the library, the library itself by its folder's name.
QString verifyShown(const LibraryDisc& disc, const QString& target);

// Opens one disc: a sheet or a folder where it lies; a CHD or an archive read
// into a staging folder that the opened disc holds, telling `progress` how
// far the reading is.
Result<OpenedDisc> openForVerify(const LibraryDisc& disc, const QString& shown,
                                 const HostServices& host, const ProgressCallback& progress);

// The verdict on one disc as it is kept: opened, verified and released; one
// that cannot be opened is Unreadable, saying why.
DiscVerdict verifyKeptDisc(const DatIndex& index, const LibraryDisc& disc, const QString& shown,
                           HashCache* cache, const HostServices& host,
                           const ProgressCallback& progress);

struct VerifyRequest
{
    QString dat;
    QString target;
    // Gives verified discs the DAT's names; a CHD's or an archive's files are
    // read copies and keep theirs.
    bool rename = false;
};

// One disc's verdict as the run gives it.
struct VerifiedDisc
{
    LibraryDisc disc;
    QString shown;
    DiscVerdict verdict;
    // Where a rename was asked for and tried: how it went.
    std::optional<Result<void>> renamed;
};

struct VerifyRunCalls
{
    // A step a disc, named as its verdict names it: told before each, and
    // while a CHD or an archive is read. A stop ends the run before the next.
    ProgressCallback progress;
    // Each verdict, as soon as it is given.
    std::function<void(const VerifiedDisc&)> verdict;
};

// Reads the DAT, finds the discs and gives each its verdict in turn. The
// digests are kept beside the DAT, so verifying an unchanged library again
// costs a listing. Fails (nothing verified) when the DAT or the target
// cannot be read; a disc that cannot be read is an Unreadable verdict.
Result<VerifyTally> verifyAgainstDat(const VerifyRequest& request, HostServices& host,
                                     const VerifyRunCalls& calls);
