#pragma once
// A disc as a user keeps it: a folder of an image and its audio, a cue sheet,
// a CHD, or an archive (zip, 7z, rar) holding one of these. The check, the
// preparation and the verification take each alike: a CHD or an archive is
// first read into a staging folder of its own, which goes with the disc.

#include "core/DiscPreparation.h"
#include "host/Result.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class HostServices;

enum class DiscForm
{
    Folder,
    Sheet,
    Chd,
    Archive,
};

// What `path` names, told by its name: a .cue, a .chd, a .zip, .7z or .rar;
// anything else is a folder.
DiscForm discFormOf(const QString& path);
// Whether `path` names a disc file rather than a folder.
bool namesDiscFile(const QString& path);

// A folder that a CHD or an archive is read into, removed with all it holds
// when the last opened disc using it goes.
class StagingFolder;

// A disc ready to be read: its folder or its sheet, on the drive.
struct OpenedSource
{
    DiscForm form = DiscForm::Folder; // Folder or Sheet; Chd where a CHD is kept as it is
    QString path;                     // the folder, the sheet or the CHD
    QString shown;                    // the source as the user named it
    // What the user should know of the reading (what a CHD cannot keep).
    QStringList notes;
    std::shared_ptr<StagingFolder> staging;
};

// The reading tells its Progress as one step, `fraction` of it done (below 0
// while it cannot tell); a stop ends it.

struct OpenOptions
{
    // Where the staging folder goes: the system's temporary folder when empty.
    QString stagingParent;
    // A CHD, alone or in an archive, is read into a sheet and its BIN; where
    // false it is handed on as it is.
    bool readChd = true;
};

// Opens `path` as its form asks: a folder or a sheet as it is, a CHD through
// chdman, an archive through the archive reader, which must hold one disc (a
// sheet, a folder of an image and its audio, or a CHD). Fails with the
// reader's kind (Refused for a damaged or unsafe source, Missing without
// chdman or the archive reader, Cancelled when `progress` said stop);
// nothing is left of the staging then.
Result<OpenedSource> openSource(const QString& path, const OpenOptions& options = {},
                                const ProgressCallback& progress = {});

// Prepares the disc at `source`, whatever its form, into the new folder
// `destination`: a folder as prepareDisc, a sheet as prepareSheet, a CHD in
// the dump's own shape, an archive as the disc it holds (staged beside the
// destination, on its drive). The failure's kind is in the result.
PrepareResult prepareSource(const QString& source, const QString& destination,
                            const PrepareOptions& options, HostServices& host,
                            const ProgressCallback& progress = {});
