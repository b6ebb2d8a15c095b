/*
 * Picks the flavour by whether batch files run in cmd, and gives each flavour's path separator.
 */
#include "tools/HostFlavour.h"

#include "host/process/BatchInterpreter.h"

HostFlavour currentHostFlavour()
{
    return batchFilesRunInCmd() ? HostFlavour::Windows : HostFlavour::Posix;
}

QChar separatorOf(HostFlavour flavour)
{
    return flavour == HostFlavour::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}
