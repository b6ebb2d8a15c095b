#pragma once

#include "tools/HostFlavour.h"

#include <QString>
#include <QStringList>

// How the area-code tool is run on one image.
struct SatConvCommand
{
    QString program;       // the tool's file in the program's folder
    QStringList arguments; // the image path, then "-c" and the area letter
    QString text;          // the same as one command line, to show what runs
};

// `programFolder` as the host gives it (a separator at its end only at a
// root, which the command line then doubles, as it always has).
SatConvCommand buildSatConvCommand(const QString& programFolder, const QString& isoPath,
                                   const QString& areaCode, HostFlavour flavour);
