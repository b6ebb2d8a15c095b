#pragma once

#include "core/DiscSheet.h"
#include "host/Notice.h"

#include <QString>
#include <QStringList>

class Host;
class HostServices;

// A cue sheet that any program wrote, opened in the window as its file holds it.
struct OpenedSheet
{
    QString path; // native
    // Its lines as written, each ended by CR LF: what the sheet view shows and
    // Save Cue writes.
    QString text;
    // The files its FILE lines name, as paths beside it; Save Cue never
    // replaces one of them.
    QStringList listedFiles;
    // The same files' names as those lines write them: where the sheet is
    // saved, they must lead to its files.
    QStringList listedNames;
};

// Reads the sheet at `path`. A sheet that is missing, not a regular file,
// cannot be read or is far larger than any sheet gives a warning notice
// naming it and the reason.
Noticed<OpenedSheet> openSheetFile(const QString& path, const HostServices& host);

// Whether `path` names a cue sheet (ends in .cue, in any letter case).
bool isSheetPath(const QString& path);

// Lets the user pick a sheet, starting in `folder`; empty when cancelled.
QString chooseSheet(const QString& folder, Host& host);

// Lets the user pick a disc to open: a cue sheet, a CHD or an archive.
QString chooseDisc(const QString& folder, Host& host);

// For a folder with no ISO or RAW image: when it holds a sheet or BIN files,
// asks whether to open the sheet (one sheet: that one; several, or BIN files
// alone: the user picks one). Returns the sheet to open; empty when the
// folder holds none of them or the user declines.
QString offerFolderSheet(const QString& folder, Host& host);
