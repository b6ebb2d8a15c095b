#pragma once

#include "host/SystemHost.h"

// The window program's host: the operating system's services plus Qt's own
// message box and file dialog, modal over the window the user works in, and
// the host's wave audio (systemWaveAudio: Qt Multimedia loaded at the first
// sound, or PlaySound on Windows).
class QtHost : public SystemHost
{
public:
    int ShowNotice(const QString& text, int style, const QString& title) override;
    int ask(const Question& question) override;
    FileDialogResult showFileDialog(const FileDialogRequest& request) override;
    std::unique_ptr<WaveAudio> createWaveAudio() override;

protected:
    // A batch runs in a console window the user can watch.
    void prepareConsole(QProcess& process) override;
    void showConsole(ChildProcess& child) override;
};
