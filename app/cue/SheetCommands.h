#pragma once

#include <QString>
#include <optional>

// Whether the argument of --check names a cue sheet rather than a folder.
bool namesSheet(const QString& argument);

// `pellidor-cue --check SHEET.cue`: the report on the disc the sheet
// describes, on standard output. 0 when nothing is wrong, 3 when the check
// found errors or warnings, 1 when the sheet cannot be read.
int runSheetCheck(const QString& sheet);

// `pellidor-cue --repair SHEET.cue [-o FILE]`: the mended sheet on standard
// output, or saved as FILE (which may be the sheet, never a file it lists);
// every mend with its line on standard error, then the problems that remain.
// 0 when the mended sheet checks clean, 3 when problems remain, 1 when the
// sheet cannot be read or the mended one cannot be written.
int runSheetRepair(const QString& sheet, const std::optional<QString>& output);

// Whether the argument names a CHD or an archive (zip, 7z, rar).
bool namesKeptDisc(const QString& argument);

// `pellidor-cue --check DISC.chd|ARCHIVE`: the disc read into a temporary
// folder (removed on every way out, an interrupt too), then reported on as
// --check reports on a sheet or a folder. 0, 3 or 1 as runSheetCheck.
int runKeptDiscCheck(const QString& path);
