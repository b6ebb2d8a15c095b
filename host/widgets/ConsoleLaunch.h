#pragma once

class ChildProcess;
class QProcess;

// The console a batch started from the window runs in; each system's
// ConsoleLaunch file says how it gets one.

// Set before the start: what the console needs of the process.
void prepareConsoleWindow(QProcess& process);

// After the start: shows the console, where the program must draw it itself.
void showConsoleWindow(ChildProcess& child);
