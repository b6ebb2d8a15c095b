#pragma once

#include "host/SystemHost.h"

#include <QByteArray>

// The host of the command-line front: notices become "Title: text" lines on
// standard error, and there is nobody to answer a file dialog.
class ConsoleHost : public SystemHost
{
public:
    int ShowNotice(const QString& text, int style, const QString& title) override;
    FileDialogResult showFileDialog(const FileDialogRequest& request) override;

    // Writes bytes unchanged to standard output (no line-end translation on
    // any host); a console window gets them as the characters they encode.
    static bool writeStandardOutput(const QByteArray& bytes);
    // A line, or text as it is (a progress bar redrawn after a CR).
    static void writeStandardError(const QString& line);
    static void writeStandardErrorText(const QString& text);
};
