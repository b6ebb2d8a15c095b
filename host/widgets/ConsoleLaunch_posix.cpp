// The window program's batch console on POSIX hosts: a window of our own that
// shows the batch's merged output.

#include "host/widgets/ConsoleLaunch.h"
#include "host/widgets/ConsoleWindow.h"

#include <QProcess>

void prepareConsoleWindow(QProcess& process)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
}

void showConsoleWindow(ChildProcess& child)
{
    auto* console = new ConsoleWindow(child, QStringLiteral("fileren.bat"));
    console->show();
    console->raise();
}
