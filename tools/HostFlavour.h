#pragma once

#include <QChar>

// Which operating system a command or batch file is written for. A parameter
// rather than a fact, so the Windows forms can be checked on any host.
enum class HostFlavour
{
    Windows,
    Posix
};

HostFlavour currentHostFlavour();

// The path separator of that host.
QChar separatorOf(HostFlavour flavour);
