#pragma once

class Host;

// The window program from its command line to its end:
//   pellidor [FOLDER]     opens the window on FOLDER (or on the current folder)
//   pellidor --help       prints the usage, exits 0
//   pellidor --version    prints the version, exits 0
// Help and version need no display; the window without one says so in one
// line and exits 1. A FOLDER that is not there gives one notice through `host`
// and the usual start. Uses the running QApplication when there is one.
// Returns the exit status.
int runWindow(int& argc, char** argv, Host& host);
