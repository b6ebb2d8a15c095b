// Windows always gives a program its desktop.

#include "host/Display.h"

Result<void> displayAvailable()
{
    return {};
}
