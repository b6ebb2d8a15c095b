#pragma once

#include "host/Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Disc sets as downloaded: ZIP, 7-Zip and RAR archives, read through
// libarchive and extracted into a staging folder. The archive is only read.
// Its entries are outside input: a name that is absolute or climbs out of the
// folder, a link, a device, an encrypted entry or two entries at one name
// refuse the whole archive before anything is written.

// Whether `path` ends in .zip, .7z or .rar, letter case ignored.
bool isArchiveName(const QString& path);

// A regular file inside an archive, by its relative name ('/' between folders).
struct ArchiveEntry
{
    QString name;
    qint64 size = 0;        // as the archive announces it
    bool sizeKnown = false; // false where the archive announces none
};

// The archive's files in its own order, from its headers only. Refused (kind
// Refused) when any entry is unsafe, naming it, or when the archive cannot be
// read; NotFound when there is no file at `archive`.
Result<QList<ArchiveEntry>> listArchive(const QString& archive);

// Called as data is written: bytes so far and the sum the archive announces
// (-1 where an entry announces no size). Returning false cancels.
using ArchiveProgress = std::function<bool(qint64 done, qint64 total)>;

// Extracts every file of `archive` into the existing folder `into`, making
// the folders on their way, and returns the relative names written, in the
// archive's order. Files are only ever created, never written over or through
// a link. `room` is how many bytes the drive may take (the free space of
// `into`'s drive where negative): an archive whose announced sizes exceed it
// is refused before anything is written (kind NoSpace), and so is a write past
// it. An entry whose data runs past its announced size, or ends short of it,
// or fails its checksum is refused naming it. On any failure or cancel (kind
// Cancelled) everything written under `into` is removed again.
Result<QStringList> extractArchive(const QString& archive, const QString& into,
                                   const ArchiveProgress& keepGoing = {}, qint64 room = -1);
