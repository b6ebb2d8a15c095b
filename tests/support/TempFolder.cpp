#include "tests/support/TempFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

TempFolder::TempFolder()
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
}

QString TempFolder::path() const
{
    return QDir::toNativeSeparators(m_dir.path());
}

QString TempFolder::path(const QString& name) const
{
    return QDir::toNativeSeparators(m_dir.filePath(name));
}

QString TempFolder::write(const QString& name, const QByteArray& bytes)
{
    const QString full = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + full.toStdString());
    return QDir::toNativeSeparators(full);
}

QString TempFolder::writeSized(const QString& name, qint64 length)
{
    const QString full = write(name);
    QFile file(full);
    if (!file.resize(length))
        throw std::runtime_error("cannot size " + full.toStdString());
    return full;
}

QString TempFolder::writeExecutable(const QString& name, const QByteArray& bytes)
{
    const QString full = write(name, bytes);
    QFile::setPermissions(full, QFile::permissions(full) | QFile::ExeOwner | QFile::ExeUser);
    return full;
}

QMap<QString, QByteArray> TempFolder::contents() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(m_dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(m_dir.path()).relativeFilePath(path), readWhole(path));
    }
    return files;
}

QString TempFolder::makeFolder(const QString& name)
{
    QDir().mkpath(m_dir.filePath(name));
    return path(name);
}

void TempFolder::touch(const QStringList& names)
{
    for (const QString& name : names)
        write(name);
}

QByteArray readWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
