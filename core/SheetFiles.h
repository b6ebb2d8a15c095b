#pragma once

#include <QString>

class HostServices;

// The native path a name a sheet's FILE line writes leads to from the
// sheet's folder: a relative name starts there, an absolute one stays as it
// is. Sheets made on Windows may write backslashes; on other hosts, where the
// name as written leads to nothing, they are read as separators. The check,
// the preparation and the window all find a sheet's files through this.
QString sheetFilePath(const QString& folder, const QString& name, const HostServices& host);
