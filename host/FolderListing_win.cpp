// SystemHost: folder listings on Windows.

#include "host/SystemHost.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <windows.h>

namespace fs = std::filesystem;

namespace {

using NativeString = fs::path::string_type;

fs::path toFsPath(const QString& path)
{
    return fs::path(path.toStdWString());
}

// Decodes the name from its start offset to the end, e.g. from 9 in C:\music\a.wav gives a.wav.
QString fromNative(const NativeString& text, std::size_t from)
{
    return QString::fromWCharArray(text.data() + from, static_cast<qsizetype>(text.size() - from));
}

// Lowers only A to Z, so extensions compare without locale rules; other letters must match
// exactly.
wchar_t asciiLower(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// dot indexes the last dot of name; the characters after it must have the wanted length and match
// lowerExt one by one, e.g. track.WAV against wav matches, track.wave does not.
bool extensionEquals(const NativeString& name, std::size_t dot, const NativeString& lowerExt)
{
    if (name.size() - dot - 1 != lowerExt.size())
        return false;
    for (std::size_t i = 0; i < lowerExt.size(); ++i) {
        if (asciiLower(name[dot + 1 + i]) != lowerExt[i])
            return false;
    }
    return true;
}

bool isHiddenEntry(const fs::directory_entry& entry)
{
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    // An entry whose attributes cannot be read is treated as hidden and left out, as are system
    // entries.
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
}

// One pass over a folder. `visit` sees each entry's native path and where its
// name starts; a folder that cannot be read yields nothing.
template <typename Visit> void forEachEntry(const QString& folder, Visit visit)
{
    std::error_code error;
    // Entries that deny access are skipped rather than ending the walk; any other error, on
    // opening or advancing, ends it quietly with what was visited so far.
    fs::directory_iterator it(toFsPath(folder), fs::directory_options::skip_permission_denied,
                              error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const NativeString& native = it->path().native();
        const std::size_t slash = native.find_last_of(fs::path::preferred_separator);
        // start is where the bare name begins; a path that ends in a separator has no name and is
        // not visited.
        const std::size_t start = slash == NativeString::npos ? 0 : slash + 1;
        if (start < native.size())
            visit(*it, native, start);
    }
}

} // namespace

std::vector<QStringList> SystemHost::listFolder(const QString& folder,
                                                const QStringList& extensions) const
{
    // One list per wanted extension, in the order given; wanted holds the lowered extensions as
    // native strings for the cheap comparison.
    std::vector<QStringList> result(static_cast<std::size_t>(extensions.size()));
    std::vector<NativeString> wanted;
    for (const QString& extension : extensions)
        wanted.push_back(toFsPath(extension.toLower()).native());

    forEachEntry(folder, [&](const fs::directory_entry& entry, const NativeString& native,
                             std::size_t start) {
        const std::size_t dot = native.rfind(L'.');
        // A dot before start lies in the folder part, so the name has no extension.
        if (dot == NativeString::npos || dot < start)
            return;
        // Extensions are compared on the native characters before anything is
        // decoded, which keeps a folder of 100,000 unrelated files cheap.
        const auto match = std::find_if(wanted.begin(), wanted.end(), [&](const NativeString& ext) {
            return extensionEquals(native, dot, ext);
        });
        if (match == wanted.end())
            return;
        std::error_code typeError;
        // The type and attribute checks, which ask the file system, come only after a name
        // matched; a failed type check counts as not a regular file.
        if (!entry.is_regular_file(typeError) || isHiddenEntry(entry))
            return;
        result[static_cast<std::size_t>(match - wanted.begin())].append(fromNative(native, start));
    });
    for (QStringList& names : result)
        sortForListing(names);
    return result;
}

FolderContents SystemHost::listFolderContents(const QString& folder) const
{
    FolderContents contents;
    forEachEntry(folder, [&](const fs::directory_entry& entry, const NativeString& native,
                             std::size_t start) {
        if (isHiddenEntry(entry))
            return;
        std::error_code typeError;
        if (entry.is_regular_file(typeError))
            contents.files.append(fromNative(native, start));
        else if (entry.is_directory(typeError))
            contents.folders.append(fromNative(native, start));
    });
    sortForListing(contents.files);
    sortForListing(contents.folders);
    return contents;
}
