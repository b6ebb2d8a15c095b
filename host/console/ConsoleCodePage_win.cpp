/*
 * Returns the system's OEM code page as GetOEMCP reports it.
 */
#include "host/console/ConsoleCodePage.h"

#include <windows.h>

int consoleCodePage()
{
    return static_cast<int>(GetOEMCP());
}
