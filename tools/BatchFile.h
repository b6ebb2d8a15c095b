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
};

// The two lines of fileren.bat: run the converter on the temporary names,
// then give its result the chosen name.
// Windows: for cmd.exe, every line ended by CR LF, paths in double quotes with
// every % doubled, the result renamed to the bare output name.
// POSIX: for /bin/sh, LF line ends, paths in single quotes, the result moved
// to the full output path.
// The text comes in the host's 8-bit encoding.
QByteArray buildBatchFile(const ConversionPaths& paths, const ConversionSwitches& switches,
                          HostFlavour flavour);
