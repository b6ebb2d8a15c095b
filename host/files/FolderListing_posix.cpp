// SystemHost: folder listings on POSIX hosts.

#include "host/SystemHost.h"
#include "host/files/ExtensionMatch.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An open folder, closed when it goes.
class FolderReader
{
public:
    explicit FolderReader(DIR* dir) : m_dir(dir) {}
    ~FolderReader() { closedir(m_dir); }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    const dirent* next() { return readdir(m_dir); }
    int fd() const { return dirfd(m_dir); }

private:
    DIR* m_dir;
};

// Opens `folder` for reading; a failure tells a missing folder, a file given
// as a folder and a folder that cannot be read apart.
Result<DIR*> openFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = opendir(path.constData());
    if (dir)
        return dir;
    const int error = errno;
    struct stat info;
    if (error == ENOENT || (error == ENOTDIR && stat(path.constData(), &info) != 0))
        return Failure{QStringLiteral("The folder %1 does not exist").arg(folder)};
    if (error == ENOTDIR)
        return Failure{QStringLiteral("%1 is not a folder").arg(folder)};
    return Failure{
        QStringLiteral("The folder %1 cannot be read: %2").arg(folder, qt_error_string(error))};
}

// The entry's type, asking the file system only where the folder's own record
// does not tell; links count as what they point to.
unsigned char entryType(const dirent& entry, int folderFd)
{
    if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK)
        return entry.d_type;
    struct stat info;
    if (fstatat(folderFd, entry.d_name, &info, 0) != 0)
        return DT_UNKNOWN;
    if (S_ISREG(info.st_mode))
        return DT_REG;
    if (S_ISDIR(info.st_mode))
        return DT_DIR;
    return DT_UNKNOWN;
}

} // namespace

Result<std::vector<QStringList>> SystemHost::listFolder(const QString& folder,
                                                        const QStringList& extensions) const
{
    const Result<DIR*> opened = openFolder(folder);
    if (!opened)
        return Failure{opened.reason()};
    FolderReader reader(*opened);

    std::vector<QByteArray> wanted;
    for (const QString& extension : extensions)
        wanted.push_back(QFile::encodeName(extension.toLower()));
    std::vector<QStringList> result(wanted.size());

    while (const dirent* entry = reader.next()) {
        const char* name = entry->d_name;
        // Dot-files are hidden; this also passes over "." and "..".
        if (name[0] == '.')
            continue;
        const std::size_t length = std::strlen(name);
        const int match = matchExtension(name, length, wanted);
        if (match < 0 || entryType(*entry, reader.fd()) != DT_REG)
            continue;
        result[static_cast<std::size_t>(match)].append(
            QFile::decodeName(QByteArray::fromRawData(name, static_cast<qsizetype>(length))));
    }
    for (QStringList& names : result)
        sortForListing(names);
    return result;
}

FolderContents SystemHost::listFolderContents(const QString& folder) const
{
    FolderContents contents;
    const Result<DIR*> opened = openFolder(folder);
    if (!opened) {
        contents.failure = opened.reason();
        return contents;
    }
    FolderReader reader(*opened);
    // Read but not searchable: the names come, what they are cannot be told.
    if (faccessat(reader.fd(), ".", X_OK, AT_EACCESS) != 0 && errno == EACCES) {
        contents.failure = QStringLiteral("The folder %1 cannot be entered: %2")
                               .arg(folder, qt_error_string(EACCES));
        return contents;
    }
    while (const dirent* entry = reader.next()) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue;
        const unsigned char type = entryType(*entry, reader.fd());
        if (type == DT_REG)
            contents.files.append(QFile::decodeName(name));
        else if (type == DT_DIR)
            contents.folders.append(QFile::decodeName(name));
    }
    sortForListing(contents.files);
    sortForListing(contents.folders);
    return contents;
}
