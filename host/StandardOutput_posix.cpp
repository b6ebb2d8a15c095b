#include "host/StandardOutput.h"

// POSIX streams never translate line ends.
void useBinaryStandardOutput() {}
