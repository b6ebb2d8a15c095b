#pragma once

#include "host/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A preservation group's DAT (Logiqx XML): the games and, for each, the files
// of a good dump with their size and digests. DATs come from the net, so the
// reader takes no entity that is declared or external: a DAT that declares
// entities (a "billion laughs") or names one it does not declare is refused
// at once, and nothing outside the DAT is ever opened.

struct DatRom
{
    QString name;
    qint64 size = -1; // -1 where the DAT gives none
    // Lower-case hex; empty where the DAT gives none.
    QString crc;
    QString md5;
    QString sha1;

    bool isSheet() const { return name.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive); }
};

struct DatGame
{
    QString name;
    QString description;
    QList<DatRom> roms; // in the DAT's order
};

struct DatFile
{
    QString name; // the header's name; empty where it has none
    QString version;
    QList<DatGame> games;
};

// The limit of what is read: the largest DATs are tens of megabytes.
namespace DatLimits {
constexpr qint64 MaxBytes = 512LL * 1024 * 1024;
} // namespace DatLimits

// The DAT held in `xml`; `shownName` names it in a failure. Refused (kind
// Refused) when it is not well-formed XML, declares or names entities, has no
// datafile root or no game.
Result<DatFile> parseDat(const QByteArray& xml, const QString& shownName);

// The DAT at `path`, read only when it is a regular file; a `.zip` holding
// one DAT is read through the archive reader.
Result<DatFile> readDat(const QString& path);
