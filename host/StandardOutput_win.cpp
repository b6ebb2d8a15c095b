#include "host/StandardOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

void useBinaryStandardOutput()
{
    // A text-mode stdout would double the CR of a CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
}
