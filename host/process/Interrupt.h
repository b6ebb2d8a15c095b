#pragma once

// Ctrl+C, a polite termination, a closed terminal and a reader gone from
// standard error's pipe (SIGINT, SIGTERM, SIGHUP, SIGPIPE; on Windows the
// console's Ctrl+C, Ctrl+Break and close) for a program that stops by
// itself: once caught, they only raise a flag, which the program's long work
// asks about and unwinds cleanly. Writes to a stream whose reader is gone
// fail instead of ending the program.
void catchInterrupts();

// Whether an interrupt came since catchInterrupts().
bool interrupted();

// Whether standard error goes to a terminal (a person watching) rather than a
// file or a pipe.
bool standardErrorIsTerminal();
