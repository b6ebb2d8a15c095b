// RenameJournal: giving an image its name back on Windows.

#include "host/files/RenameJournal.h"

#include <QDir>
#include <windows.h>

Result<void> RenameJournal::renameBack(const QString& from, const QString& to)
{
    // Without MOVEFILE_REPLACE_EXISTING an existing name, a link too, is
    // refused; without MOVEFILE_COPY_ALLOWED nothing is ever copied.
    const QString source = QDir::toNativeSeparators(from);
    const QString target = QDir::toNativeSeparators(to);
    // A second name of the same file counts as taken: some file systems (and
    // Wine) move onto it as onto nothing. A name differing only in letter
    // case is the file's own, which MoveFileEx renames.
    if (from.compare(to, Qt::CaseInsensitive) != 0 &&
        GetFileAttributesW(reinterpret_cast<LPCWSTR>(target.utf16())) != INVALID_FILE_ATTRIBUTES)
        return Failure{QStringLiteral("%1 is already there").arg(target), Failure::Exists};
    if (MoveFileExW(reinterpret_cast<LPCWSTR>(source.utf16()),
                    reinterpret_cast<LPCWSTR>(target.utf16()), 0))
        return {};
    return Failure{qt_error_string(static_cast<int>(GetLastError()))};
}
