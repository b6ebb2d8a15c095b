#pragma once

#include <QString>

// Makes standard output pass bytes through unchanged, so text that already
// carries its own line ends (a cue sheet's CR LF) is written as it is. Does
// nothing where standard output never translates line ends.
void useBinaryStandardOutput();

enum class StandardStream
{
    Output,
    Error
};

// Whether `stream` shows in a console window that takes text as characters
// (Windows): bytes in the ANSI code page would show there as other letters,
// since the console reads them in its OEM one. Files and pipes take bytes.
bool isConsoleWindow(StandardStream stream);

// Writes `text` to that console window; false when it could not.
bool writeConsoleWindow(StandardStream stream, const QString& text);
