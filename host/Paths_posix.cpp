// The paths' rules on POSIX hosts.

#include "host/Paths.h"

Qt::CaseSensitivity pathCaseSensitivity()
{
    return Qt::CaseSensitive;
}
