#pragma once

#include <QString>
#include <QStringList>

// How this system's command interpreter runs a batch file: each OS's Launch
// file says it.
struct BatchCommand
{
    QString program;
    QStringList arguments;
};

BatchCommand batchCommand(const QString& batchFile);
