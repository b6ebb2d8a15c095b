// walkFolders on Windows: FindFirstFileExW, reparse points (links,
// junctions) never entered.

#include "host/Paths.h"
#include "host/files/FolderWalk.h"

#include <string>
#include <windows.h>

namespace {

bool isDots(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Case-insensitive match of the text after the last dot against each wanted extension, the first
// index winning: archive.TAR.gz gives gz, and a name without a dot gives -1.
int matchExtension(const QString& name, const QStringList& wanted)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return -1;
    const QStringView extension = QStringView(name).mid(dot + 1);
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (extension.compare(wanted[i], Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

class Walk
{
public:
    Walk(const QStringList& extensions, const FolderVisit& visit)
        : m_wanted(extensions), m_visit(visit)
    {}

    // Fails only for a folder that cannot be read; `stopped` once the
    // visitor stopped the walk.
    Result<void> folder(const QString& path, bool& stopped)
    {
        // The same pattern as the listings use: the path plus a separator and a star.
        QString pattern = path;
        if (!pattern.endsWith(QLatin1Char('\\')) && !pattern.endsWith(QLatin1Char('/')))
            pattern += QLatin1Char('\\');
        pattern += QLatin1Char('*');
        WIN32_FIND_DATAW data{};
        const HANDLE handle =
            FindFirstFileExW(pattern.toStdWString().c_str(), FindExInfoBasic, &data,
                             FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        // files is sized to the wanted list so that slot i lines up with extensions[i] even when
        // nothing matches.
        WalkedFolder walked{
            path, std::vector<QStringList>(static_cast<std::size_t>(m_wanted.size())), {}};
        QStringList subfolders;
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // ERROR_FILE_NOT_FOUND means nothing matched, as in a drive root with no dot entries;
            // the folder is then still visited, with empty lists.
            if (error != ERROR_FILE_NOT_FOUND) {
                return Failure{QStringLiteral("The folder %1 cannot be read: %2")
                                   .arg(path, qt_error_string(static_cast<int>(error)))};
            }
        } else {
            do {
                // Any name starting with a dot, and any hidden or system entry, is passed over.
                if (isDots(data.cFileName) || data.cFileName[0] == L'.' ||
                    (data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0)
                    continue;
                const QString name = QString::fromWCharArray(data.cFileName);
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                    // A folder that is also a reparse point, such as a junction or a directory
                    // link, is neither entered nor reported.
                    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
                        subfolders.append(name);
                    continue;
                }
                // Any non-folder entry whose extension matches counts here, reparse points
                // included.
                const int match = matchExtension(name, m_wanted);
                if (match >= 0)
                    walked.files[static_cast<std::size_t>(match)].append(name);
            } while (FindNextFileW(handle, &data));
            FindClose(handle);
        }
        for (QStringList& names : walked.files)
            sortForListing(names);
        // The visitor sees this folder before any subfolder is opened, which gives the
        // depth-first, parent-first order.
        if (!m_visit(walked)) {
            stopped = true;
            return {};
        }
        sortForListing(subfolders);
        for (const QString& name : subfolders) {
            const QString child = joinPath(path, name);
            // Checked before the result: a stop deep in the recursion must unwind without any
            // further visit.
            const Result<void> inner = folder(child, stopped);
            if (stopped)
                return {};
            // The parent is visited a second time, by a WalkedFolder holding only this unread
            // child and empty file lists.
            if (!inner) {
                // Said as the parent's unread entry, never passed over in silence.
                WalkedFolder parent{
                    path, std::vector<QStringList>(static_cast<std::size_t>(m_wanted.size())), {}};
                parent.unread.emplace_back(child, inner.reason());
                if (!m_visit(parent)) {
                    stopped = true;
                    return {};
                }
            }
        }
        return {};
    }

private:
    QStringList m_wanted;
    const FolderVisit& m_visit;
};

} // namespace

Result<void> walkFolders(const QString& root, const QStringList& extensions,
                         const FolderVisit& visit)
{
    const DWORD attributes = GetFileAttributesW(root.toStdWString().c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Failure{QStringLiteral("The folder %1 does not exist").arg(root)};
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return Failure{QStringLiteral("%1 is not a folder").arg(root)};
    Walk walk(extensions, visit);
    bool stopped = false;
    // Only an unreadable root reaches the caller as a failure, because deeper failures become
    // unread entries; a stop by the visitor still returns success.
    return walk.folder(root, stopped);
}
