#include "host/console/ConsoleCodePage.h"

int consoleCodePage()
{
    // /bin/sh takes file names as the bytes they are.
    return 0;
}
