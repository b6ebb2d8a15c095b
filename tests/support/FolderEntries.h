#pragma once

#include <QString>
#include <QStringList>

// The names in `folder`, hidden ones too, sorted.
QStringList entries(const QString& folder);

// Every path below `folder`, files and folders, relative and sorted, with what
// a temporary folder would be named: a half disc shows here.
QStringList tree(const QString& folder);

// tree() with what it leaves out: links that lead nowhere, FIFOs, devices.
QStringList everything(const QString& folder);
// The paths of tree() that are or lie in a disc's temporary folder.
QStringList partials(const QString& folder);
