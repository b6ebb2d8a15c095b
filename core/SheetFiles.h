#pragma once

#include <QString>
#include <QStringList>

struct DiscSheet;

class HostServices;

// The native path a name a sheet's FILE line writes leads to from the
// sheet's folder: a relative name starts there, an absolute one stays as it
// is. Sheets made on Windows may write backslashes; on other hosts, where the
// name as written leads to nothing, they are read as separators. The check,
// the preparation and the window all find a sheet's files through this.
QString sheetFilePath(const QString& folder, const QString& name, const HostServices& host);

// Whether `path` (as sheetFilePath gives it) lies in the sheet's `folder` or
// below it, a symbolic link judged by where it leads. A sheet from the net
// may name only its own files: never /etc/passwd, never ../../x.bin.
bool inSheetFolder(const QString& folder, const QString& path);

// The words the check, the repair and the preparation use for a name that
// leads outside the sheet's folder.
QString outsideSheetFolder(const QString& name);

// The files `sheet` names, as paths from `folder` (see sheetFilePath).
QStringList sheetListedFiles(const DiscSheet& sheet, const QString& folder,
                             const HostServices& host);

// The names of those files as the sheet writes them.
QStringList sheetListedNames(const DiscSheet& sheet);
