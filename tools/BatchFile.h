#pragma once

#include "tools/HostFlavour.h"

#include <QByteArray>
#include <QString>

// The converter's switches, as the three check boxes set them.
struct ConversionSwitches
{
    bool mode2 = false;
    bool postgap = false;
    bool scramble = false;
};

// "/MODE2 /POSTGAP /SCRAMBLE", each of the first two followed by a space.
QString switchText(const ConversionSwitches& switches);

// Where one conversion reads and writes.
struct ConversionPaths
{
    QString programFolder; // holds iso2raw.exe
    QString tempIsoPath;   // the input under its temporary name
    QString tempRawPath;   // where the converter writes
    QString outputPath;    // the chosen output, full path
    QString outputName;    // the chosen output's name without its folder
    // The user chose to replace an existing output; only then may the batch
    // remove it (Windows' rename never replaces).
    bool replaceOutput = false;
};

// fileren.bat: run the converter on the temporary names, stop with its exit
// code when it failed (so a stale result never takes the output's name), then
// give its result the chosen name.
// Windows: for cmd.exe, every line ended by CR LF, paths in double quotes with
// every % doubled; with replaceOutput the existing output is deleted once the
// converter has succeeded; the result is renamed to the bare output name.
// cmd reads a batch in the console's OEM code page, not the ANSI one: the
// batch is written in `oemCodePage` (437 and 850 are known here) when that
// page holds every character, else in UTF-8 behind a first line that switches
// the batch's own console to UTF-8 (which Wine's cmd ignores).
// POSIX: for /bin/sh, LF line ends, paths in single quotes, the result moved
// to the full output path, in the host's 8-bit encoding (file names are bytes).
QByteArray buildBatchFile(const ConversionPaths& paths, const ConversionSwitches& switches,
                          HostFlavour flavour, int oemCodePage = 437);
