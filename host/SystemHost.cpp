#include "host/SystemHost.h"

#include "host/AudioProbe.h"
#include "host/PellidorVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

fs::path toFsPath(const QString& path)
{
#ifdef _WIN32
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromNative(const fs::path::string_type& text, std::size_t from)
{
#ifdef _WIN32
    return QString::fromWCharArray(text.data() + from, static_cast<qsizetype>(text.size() - from));
#else
    return QFile::decodeName(
        QByteArray(text.data() + from, static_cast<qsizetype>(text.size() - from)));
#endif
}

template <typename Char>
Char asciiLower(Char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c - 'A' + 'a') : c;
}

// Extensions are compared on the native characters before anything is decoded,
// which keeps one pass over a folder of 100,000 unrelated files cheap.
using NativeString = fs::path::string_type;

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

bool isHiddenEntry(const fs::directory_entry& entry, const NativeString& native, std::size_t start)
{
#ifdef _WIN32
    Q_UNUSED(native);
    Q_UNUSED(start);
    const DWORD attributes = GetFileAttributesW(entry.path().c_str());
    return attributes == INVALID_FILE_ATTRIBUTES ||
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    Q_UNUSED(entry);
    return native[start] == '.';
#endif
}

// One pass over a folder. `visit` sees each entry's native path and where its
// name starts; a folder that cannot be read yields nothing.
template <typename Visit>
void forEachEntry(const QString& folder, Visit visit)
{
    std::error_code error;
    fs::directory_iterator it(toFsPath(folder), fs::directory_options::skip_permission_denied,
                              error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const NativeString& native = it->path().native();
        const std::size_t slash = native.find_last_of(fs::path::preferred_separator);
        const std::size_t start = slash == NativeString::npos ? 0 : slash + 1;
        if (start < native.size())
            visit(*it, native, start);
    }
}

} // namespace

bool listingLess(const QString& a, const QString& b)
{
    const QString foldedA = a.toCaseFolded();
    const QString foldedB = b.toCaseFolded();
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

QString joinPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QDir::separator()) || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QDir::separator() + name;
}

void sortForListing(QStringList& names)
{
    // Folding every name once keeps a sort of 100,000 names cheap; the order
    // is the one listingLess() defines.
    struct Keyed
    {
        QString folded;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    for (QString& name : names)
        keyed.push_back({name.toCaseFolded(), std::move(name)});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int byFolded = a.folded.compare(b.folded);
        return byFolded != 0 ? byFolded < 0 : a.name < b.name;
    });
    names.clear();
    for (Keyed& entry : keyed)
        names.append(std::move(entry.name));
}

std::vector<QStringList> SystemHost::listFolder(const QString& folder,
                                                const QStringList& extensions) const
{
    std::vector<QStringList> result(static_cast<std::size_t>(extensions.size()));
    std::vector<NativeString> wanted;
    for (const QString& extension : extensions)
        wanted.push_back(toFsPath(extension.toLower()).native());

    forEachEntry(folder, [&](const fs::directory_entry& entry, const NativeString& native,
                             std::size_t start) {
        const std::size_t dot = native.rfind('.');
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
        if (!entry.is_regular_file(typeError) || isHiddenEntry(entry, native, start))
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
        if (isHiddenEntry(entry, native, start))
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

QList<Volume> SystemHost::volumes() const
{
    // Kernel and runtime file systems hold nothing a user would burn.
    static const QList<QByteArray> pseudo = {
        "proc",   "sysfs",     "cgroup",  "cgroup2",    "devpts",    "devtmpfs", "securityfs",
        "pstore", "bpf",       "tracefs", "debugfs",    "mqueue",    "hugetlbfs", "fusectl",
        "configfs", "autofs",  "binfmt_misc", "efivarfs", "nsfs",    "rpc_pipefs", "ramfs",
        "squashfs", "fuse.portal", "fuse.gvfsd-fuse", "tmpfs"};
    QList<Volume> result;
    bool hasRoot = false;
    for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid() || pseudo.contains(storage.fileSystemType()))
            continue;
        const QString root = QDir::toNativeSeparators(storage.rootPath());
#ifndef _WIN32
        if (root.startsWith(QLatin1String("/proc")) || root.startsWith(QLatin1String("/sys")) ||
            root.startsWith(QLatin1String("/dev")) || root.startsWith(QLatin1String("/snap")) ||
            (root.startsWith(QLatin1String("/run")) && !root.startsWith(QLatin1String("/run/media"))))
            continue;
#endif
        hasRoot = hasRoot || root == QDir::rootPath();
        result.append({root, storage.name()});
    }
#ifndef _WIN32
    if (!hasRoot)
        result.prepend({QStringLiteral("/"), QString()});
#endif
    std::sort(result.begin(), result.end(),
              [](const Volume& a, const Volume& b) { return listingLess(a.root, b.root); });
    return result;
}

FolderAccess SystemHost::folderAccess(const QString& folder) const
{
    const QFileInfo info(folder);
    if (!info.exists() || !info.isDir())
        return FolderAccess::NotReady;
    if (!info.isReadable() || !info.isExecutable())
        return FolderAccess::Failed;
    return FolderAccess::Ready;
}

std::optional<qint64> SystemHost::fileLength(const QString& path) const
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.size();
}

QByteArray SystemHost::readFileStart(const QString& path, qint64 count) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(count);
}

AudioFileInfo SystemHost::audioFileInfo(const QString& path) const
{
    return probeAudioFile(path);
}

bool SystemHost::renameFile(const QString& from, const QString& to)
{
    // QFile::rename refuses an existing target, unlike POSIX rename().
    return QFile::rename(from, to);
}

QString SystemHost::saveFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

bool SystemHost::exists(const QString& path) const
{
    return QFileInfo::exists(path);
}

bool SystemHost::sameFile(const QString& a, const QString& b) const
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first == second;
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
    return QString::compare(QDir::cleanPath(first.absoluteFilePath()),
                            QDir::cleanPath(second.absoluteFilePath()), sensitivity) == 0;
}

QString SystemHost::startDetached(const QString& program, const QStringList& arguments,
                                  const QString& workingFolder)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
    });
#endif
    if (!process.startDetached())
        return process.errorString();
    return {};
}

std::unique_ptr<ChildProcess> SystemHost::startBatch(const QString& batchFile,
                                                     const QString& workingFolder,
                                                     QString* failure)
{
    auto child = std::make_unique<ChildProcess>();
    QProcess& process = child->process();
#ifdef Q_OS_WIN
    process.setProgram(qEnvironmentVariable("ComSpec", QStringLiteral("cmd.exe")));
    process.setArguments({QStringLiteral("/c"), batchFile});
#else
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments({batchFile});
#endif
    process.setWorkingDirectory(workingFolder);
    process.setStandardInputFile(QProcess::nullDevice());
    prepareConsole(process);
    process.start();
    if (!process.waitForStarted(30000)) {
        if (failure)
            *failure = process.errorString();
        return nullptr;
    }
    showConsole(*child);
    return child;
}

void SystemHost::prepareConsole(QProcess& process)
{
    // The error channel passes through the child, which keeps a failure's reason.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
}

void SystemHost::showConsole(ChildProcess& child)
{
    QObject::connect(&child, &ChildProcess::output, [](const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
        std::fflush(stderr);
    });
}

QString SystemHost::currentFolder() const
{
    return QDir::toNativeSeparators(QDir::currentPath());
}

bool SystemHost::setCurrentFolder(const QString& folder)
{
    return QDir::setCurrent(folder);
}

QString SystemHost::programFolder() const
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
}

ProgramVersion SystemHost::programVersion() const
{
    return {PELLIDOR_VERSION_MAJOR, PELLIDOR_VERSION_MINOR, PELLIDOR_VERSION_PATCH};
}
