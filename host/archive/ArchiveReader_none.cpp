// A build without libarchive (the Windows cross build): every archive is
// refused as unread, in words that tell the user what to do instead.
#include "host/archive/ArchiveReader.h"

#include <QFileInfo>

namespace {

Failure unread(const QString& archive)
{
    return Failure{QStringLiteral("%1 is an archive, and this build of the program reads none: "
                                  "extract it and give what it holds")
                       .arg(archive),
                   Failure::Missing};
}

} // namespace

bool isArchiveName(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("zip") || suffix == QLatin1String("7z") ||
           suffix == QLatin1String("rar");
}

Result<QList<ArchiveEntry>> listArchive(const QString& archive)
{
    return unread(archive);
}

Result<QStringList> extractArchive(const QString& archive, const QString&, const ArchiveProgress&,
                                   qint64)
{
    return unread(archive);
}
