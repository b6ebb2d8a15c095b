// walkFolders on POSIX hosts: readdir, and the entry's own type where the
// folder's record gives it.

#include "host/Paths.h"
#include "host/files/ExtensionMatch.h"
#include "host/files/FolderWalk.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Whether the system's encoding names `name` as it is: Qt reads file names
// as UTF-8, and a name of other bytes would lead to another file.
bool nameable(const char* name)
{
    // ASCII always is; only other names pay for the round trip.
    const char* c = name;
    while (*c && static_cast<unsigned char>(*c) < 0x80)
        ++c;
    return !*c || QFile::encodeName(QFile::decodeName(name)) == QByteArray(name);
}

// The name with each byte beyond ASCII or below space shown as \xNN.
QString escapedName(const char* name)
{
    QString text;
    for (const char* c = name; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte >= 0x7F)
            text += QStringLiteral("\\x") +
                    QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            text += QLatin1Char(*c);
    }
    return text;
}

const QString NotNameable =
    QStringLiteral("its name is not text in this system's encoding (UTF-8): rename it to read it");

class Walk
{
public:
    Walk(const QStringList& extensions, const FolderVisit& visit) : m_visit(visit)
    {
        for (const QString& extension : extensions)
            m_wanted.push_back(QFile::encodeName(extension.toLower()));
    }

    // False once the visitor stopped the walk.
    bool folder(const QString& path, DIR* dir)
    {
        WalkedFolder walked{path, std::vector<QStringList>(m_wanted.size()), {}};
        QStringList subfolders;
        const int fd = dirfd(dir);
        while (const dirent* entry = readdir(dir)) {
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue;
            unsigned char type = entry->d_type;
            const std::size_t length = std::strlen(name);
            const int match = matchExtension(name, length, m_wanted);
            if (!nameable(name)) {
                // Judged by what it is: only folders and files of a wanted kind count.
                struct stat info;
                if ((type == DT_DIR || match >= 0 ||
                     (type == DT_UNKNOWN && fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISDIR(info.st_mode))))
                    walked.unread.emplace_back(joinPath(path, escapedName(name)), NotNameable);
                continue;
            }
            if (type == DT_DIR) {
                subfolders.append(QFile::decodeName(name));
                continue;
            }
            if (type == DT_UNKNOWN) {
                // Some file systems leave the type out: asked without following links.
                struct stat info;
                if (fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISDIR(info.st_mode)) {
                    subfolders.append(QFile::decodeName(name));
                    continue;
                }
                type = S_ISREG(info.st_mode) ? DT_REG : S_ISLNK(info.st_mode) ? DT_LNK : DT_UNKNOWN;
            }
            if (match < 0)
                continue;
            if (type == DT_LNK) {
                // A link to a file stands for the file; a link to a folder is not entered.
                struct stat info;
                if (fstatat(fd, name, &info, 0) != 0 || !S_ISREG(info.st_mode))
                    continue;
                type = DT_REG;
            }
            if (type == DT_REG)
                walked.files[static_cast<std::size_t>(match)].append(QFile::decodeName(name));
        }
        closedir(dir);
        for (QStringList& names : walked.files)
            sortForListing(names);
        if (!m_visit(walked))
            return false;
        sortForListing(subfolders);
        for (const QString& name : subfolders) {
            const QString child = joinPath(path, name);
            DIR* inner = opendir(QFile::encodeName(child).constData());
            if (!inner) {
                WalkedFolder parent{path, std::vector<QStringList>(m_wanted.size()), {}};
                parent.unread.emplace_back(child, qt_error_string(errno));
                if (!m_visit(parent))
                    return false;
                continue;
            }
            if (!folder(child, inner))
                return false;
        }
        return true;
    }

private:
    const FolderVisit& m_visit;
    std::vector<QByteArray> m_wanted;
};

} // namespace

Result<void> walkFolders(const QString& root, const QStringList& extensions,
                         const FolderVisit& visit)
{
    const QByteArray path = QFile::encodeName(root);
    struct stat info;
    if (lstat(path.constData(), &info) != 0)
        return Failure{QStringLiteral("The folder %1 does not exist").arg(root)};
    if (!S_ISDIR(info.st_mode) &&
        !(S_ISLNK(info.st_mode) && stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)))
        return Failure{QStringLiteral("%1 is not a folder").arg(root)};
    // The root itself may be reached through a link: the user named it.
    DIR* dir = opendir(path.constData());
    if (!dir) {
        return Failure{
            QStringLiteral("The folder %1 cannot be read: %2").arg(root, qt_error_string(errno))};
    }
    Walk walk(extensions, visit);
    walk.folder(root, dir);
    return {};
}
