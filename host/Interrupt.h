#pragma once

// Ctrl+C and a polite termination (SIGINT, SIGTERM) for a program that
// stops by itself: once caught, the signals only raise a flag, which the
// program's long work asks about and unwinds cleanly.
void catchInterrupts();

// Whether an interrupt came since catchInterrupts().
bool interrupted();

// Whether standard error goes to a terminal (a person watching) rather than a
// file or a pipe.
bool standardErrorIsTerminal();
