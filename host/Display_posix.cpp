// Whether the window program has a display to open on POSIX hosts: X11 or
// Wayland, named by the session, or a platform chosen outright.

#include "host/Display.h"

#include <QtGlobal>

Result<void> displayAvailable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return Failure{QStringLiteral("no display found (neither DISPLAY nor WAYLAND_DISPLAY is "
                                      "set): start it from a desktop session, or under a virtual "
                                      "display with xvfb-run -a")};
    return {};
}
