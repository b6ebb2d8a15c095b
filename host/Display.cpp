#include "host/Display.h"

#include <QtGlobal>

Result<void> displayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return Failure{QStringLiteral("no display found (neither DISPLAY nor WAYLAND_DISPLAY is "
                                      "set): start it from a desktop session, or under a virtual "
                                      "display with xvfb-run -a")};
#endif
    return {};
}
