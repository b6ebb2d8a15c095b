#pragma once

#include "tests/support/QtPrinters.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real folder in the temporary directory, removed with the test.
class TempFolder
{
public:
    TempFolder();

    // Native path of the folder itself, or of `name` inside it.
    QString path() const;
    QString path(const QString& name) const;

    // Creates a file holding `bytes`; folders on its way are made.
    QString write(const QString& name, const QByteArray& bytes = {});
    // Creates a file of `length` bytes without writing them (sparse where possible).
    QString writeSized(const QString& name, qint64 length);
    // Creates a file the user may run (a stand-in for an outside tool).
    QString writeExecutable(const QString& name, const QByteArray& bytes);
    QString makeFolder(const QString& name);
    // Creates each name as an empty file.
    void touch(const QStringList& names);

    // Every file below the folder, by relative path, with its bytes.
    QMap<QString, QByteArray> contents() const;

private:
    QTemporaryDir m_dir;
};

QByteArray readWhole(const QString& path);
