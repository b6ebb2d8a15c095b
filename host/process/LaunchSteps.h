#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The steps of starting a program that differ between systems; each OS's
// Launch file takes them.

// How this system's command interpreter runs a batch file.
struct BatchCommand
{
    QString program;
    QStringList arguments;
};

BatchCommand batchCommand(const QString& batchFile);

// Keeps a program started without waiting from opening a window of its own.
void keepWithoutWindow(QProcess& process);
