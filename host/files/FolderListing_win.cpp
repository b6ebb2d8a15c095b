// SystemHost: folder listings on Windows.

#include "host/SystemHost.h"

#include <string>
#include <windows.h>

namespace {

// An open folder search, closed when it goes. The first entry is already in
// data() once open() succeeds.
class FolderReader
{
public:
    FolderReader() = default;
    ~FolderReader()
    {
        // The handle stays INVALID_HANDLE_VALUE when open() was never called or failed, so only a
        // search that actually started is closed.
        if (m_handle != INVALID_HANDLE_VALUE)
            FindClose(m_handle);
    }
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Starts the search; an empty folder (a drive root has no "." entry) is
    // no failure. A failure tells a missing folder, a file given as a folder
    // and a folder that cannot be read apart.
    Result<void> open(const QString& folder)
    {
        // The search pattern is the folder plus a separator and a star, so C:\Music becomes
        // C:\Music\*; a folder already ending in either slash gets no second separator.
        QString pattern = folder;
        if (!pattern.endsWith(QLatin1Char('\\')) && !pattern.endsWith(QLatin1Char('/')))
            pattern += QLatin1Char('\\');
        pattern += QLatin1Char('*');
        const std::wstring native = pattern.toStdWString();
        m_handle = FindFirstFileExW(native.c_str(), FindExInfoBasic, &m_data, FindExSearchNameMatch,
                                    nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (m_handle != INVALID_HANDLE_VALUE) {
            m_hasEntry = true;
            return {};
        }
        // Read before GetFileAttributesW, which may overwrite the last error. The checks then run
        // in order: missing, not a folder, ERROR_FILE_NOT_FOUND as an empty folder, and any other
        // error as unreadable.
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(folder.toStdWString().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return Failure{QStringLiteral("The folder %1 does not exist").arg(folder)};
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            return Failure{QStringLiteral("%1 is not a folder").arg(folder)};
        if (error == ERROR_FILE_NOT_FOUND)
            return {};
        return Failure{QStringLiteral("The folder %1 cannot be read: %2")
                           .arg(folder, qt_error_string(static_cast<int>(error)))};
    }

    // The next entry, or nothing at the end.
    const WIN32_FIND_DATAW* next()
    {
        if (!m_hasEntry)
            return nullptr;
        // FindFirstFileExW already filled m_data with the first entry, so the first call hands it
        // out without asking FindNextFileW.
        if (m_fresh) {
            m_fresh = false;
            return &m_data;
        }
        // Once FindNextFileW fails, m_hasEntry stays false, so later calls keep returning null
        // without touching the handle.
        if (!FindNextFileW(m_handle, &m_data)) {
            m_hasEntry = false;
            return nullptr;
        }
        return &m_data;
    }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW m_data{};
    bool m_hasEntry = false;
    bool m_fresh = true;
};

bool isHidden(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

bool isDots(const wchar_t* name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool isFolder(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Anything that is neither a folder nor a device counts as a file, so the . and .. entries, being
// folders, never pass.
bool isFile(const WIN32_FIND_DATAW& entry)
{
    return (entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

wchar_t asciiLower(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// The index of the extension `name` (of `length` characters) ends with, or
// -1. Compared on the name's own characters, so an entry that cannot match
// costs no allocation.
int matchExtension(const wchar_t* name, std::size_t length, const std::vector<std::wstring>& wanted)
{
    // Walks back from the terminating null to the last dot. For Take.WAV of length 8 the dot is at
    // index 4, so extensionLength is 8 - 4 - 1 = 3 and WAV is compared letter by letter,
    // ASCII-lowered, with each wanted extension; the first index that matches wins, so a duplicate
    // later in the list never fills.
    const wchar_t* dot = name + length;
    while (dot != name && *dot != L'.')
        --dot;
    // A name with no dot stops the loop at its first character, which is then checked; a name
    // starting with a dot takes everything after it as the extension.
    if (*dot != L'.')
        return -1;
    const std::size_t extensionLength = length - static_cast<std::size_t>(dot - name) - 1;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const std::wstring& extension = wanted[i];
        if (extension.size() != extensionLength)
            continue;
        std::size_t k = 0;
        while (k < extensionLength && asciiLower(dot[1 + k]) == extension[k])
            ++k;
        if (k == extensionLength)
            return static_cast<int>(i);
    }
    return -1;
}

QString nameOf(const WIN32_FIND_DATAW& entry, std::size_t length)
{
    return QString::fromWCharArray(entry.cFileName, static_cast<qsizetype>(length));
}

} // namespace

Result<std::vector<QStringList>> SystemHost::listFolder(const QString& folder,
                                                        const QStringList& extensions) const
{
    FolderReader reader;
    const Result<void> opened = reader.open(folder);
    if (!opened)
        return Failure{opened.reason()};

    // The wanted extensions are lowered once here, since matchExtension lowers only the name's
    // side. Result slot i collects the files for extensions[i]; with no extensions the result is
    // empty and every entry is skipped.
    std::vector<std::wstring> wanted;
    for (const QString& extension : extensions)
        wanted.push_back(extension.toLower().toStdWString());
    std::vector<QStringList> result(wanted.size());

    while (const WIN32_FIND_DATAW* entry = reader.next()) {
        const std::size_t length = wcslen(entry->cFileName);
        const int match = matchExtension(entry->cFileName, length, wanted);
        // The extension is tested first; only a match is then checked for being a plain file that
        // is neither hidden nor system.
        if (match < 0 || !isFile(*entry) || isHidden(*entry))
            continue;
        result[static_cast<std::size_t>(match)].append(nameOf(*entry, length));
    }
    for (QStringList& names : result)
        sortForListing(names);
    return result;
}

FolderContents SystemHost::listFolderContents(const QString& folder) const
{
    FolderContents contents;
    FolderReader reader;
    // A folder that cannot be opened gives empty lists and the reason in failure, not an error
    // result.
    if (const Result<void> opened = reader.open(folder); !opened) {
        contents.failure = opened.reason();
        return contents;
    }
    while (const WIN32_FIND_DATAW* entry = reader.next()) {
        if (isDots(entry->cFileName) || isHidden(*entry))
            continue;
        const std::size_t length = wcslen(entry->cFileName);
        // Entries that are neither file nor folder, such as devices, fall through both branches
        // and are dropped.
        if (isFile(*entry))
            contents.files.append(nameOf(*entry, length));
        else if (isFolder(*entry))
            contents.folders.append(nameOf(*entry, length));
    }
    sortForListing(contents.files);
    sortForListing(contents.folders);
    return contents;
}
