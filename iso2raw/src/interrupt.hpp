#pragma once

// Requests to stop from outside the program: Ctrl+C, kill, a closed terminal
// (SIGHUP) or console window. They only raise a flag that the conversion polls
// between chunks, so it can remove its temporary output before the program ends.

namespace iso2raw {

// Installs the handlers; call once, before converting.
void watchForInterrupts();

bool interruptRequested();

// Says the program has cleaned up after an interrupt. A closing Windows
// console ends the process as soon as its handler returns, so the handler
// waits for this (a few seconds at most).
void interruptHandled();

} // namespace iso2raw
