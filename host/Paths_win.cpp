// The paths' rules on Windows.

#include "host/Paths.h"

Qt::CaseSensitivity pathCaseSensitivity()
{
    return Qt::CaseInsensitive;
}
