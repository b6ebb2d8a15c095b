#include "host/console/StandardOutput.h"

// POSIX streams never translate line ends, and terminals take the locale's bytes.
void useBinaryStandardOutput() {}

bool isConsoleWindow(StandardStream stream)
{
    Q_UNUSED(stream);
    return false;
}

bool writeConsoleWindow(StandardStream stream, const QString& text)
{
    Q_UNUSED(stream);
    Q_UNUSED(text);
    return false;
}
