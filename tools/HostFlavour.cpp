#include "tools/HostFlavour.h"

HostFlavour currentHostFlavour()
{
#ifdef Q_OS_WIN
    return HostFlavour::Windows;
#else
    return HostFlavour::Posix;
#endif
}

QChar separatorOf(HostFlavour flavour)
{
    return flavour == HostFlavour::Windows ? QLatin1Char('\\') : QLatin1Char('/');
}
