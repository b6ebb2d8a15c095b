#pragma once

#include "core/DiscCheck.h"
#include "core/DiscReport.h"
#include "core/SheetReader.h"
#include "host/Result.h"

#include <QString>

class HostServices;

// Checks the disc a cue sheet that any program wrote describes, in the disc
// check's report and words: every FILE is there (and where not, the file that
// differs only in letter case), each file's content fits its type and each
// track's mode, data is whole sectors, every INDEX lies inside its file and
// indexes and track numbers ascend, every track has its INDEX 01, the disc's
// length (gaps and INDEX 00 stretches counted where the disc lays them out)
// fits a blank, and the sheet's text is what every consumer here reads. Each
// problem names its line ("line 7: …") and carries it. A sheet that cannot be
// read at all fails with the reason. Reads through `host`'s const methods only.
// Tells `progress` before each file; a stop fails it with checkCancelled().
Result<DiscReport> checkSheet(const QString& sheetPath, const HostServices& host,
                              const ProgressCallback& progress = {});

// The check of a sheet already read: its files are looked for beside
// `sheetPath`, which names the sheet in the report. Fails only when stopped.
Result<DiscReport> checkSheetReading(const SheetReading& reading, const QString& sheetPath,
                                     const HostServices& host,
                                     const ProgressCallback& progress = {});

// What a file's first bytes show it holds.
enum class SheetContent
{
    Unknown, // no mark: raw audio, or data of another kind
    Wav,
    Aiff,
    Mp3,
    Flac,
    Ogg,
    RawSectors, // opens with the sync pattern of 2,352-byte sectors
    Iso,        // 2,048-byte sectors with the ISO 9660 mark at sector 16
};

// Looks at the first bytes of the file at `path` (and at sector 16).
SheetContent sniffContent(const QString& path, const HostServices& host);

// The FILE type that fits `content`: "WAVE", "MP3", "FLAC", "OGG", "AIFF" for
// audio files, "BINARY" for sectors; empty when the content says nothing.
QString fileTypeFor(SheetContent content);

// The file in `folder` whose name differs from `name` only in letter case;
// empty when there is none or more than one.
QString caseOnlyMatch(const QString& folder, const QString& name, const HostServices& host);
