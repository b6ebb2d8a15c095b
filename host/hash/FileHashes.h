#pragma once

#include "host/Result.h"

#include <QList>
#include <QString>

// What a preservation group's DAT records of a file: its size and CRC32, MD5
// and SHA-1, the digests in lower-case hex.
struct FileHashes
{
    qint64 size = 0;
    QString crc;
    QString md5;
    QString sha1;

    friend bool operator==(const FileHashes& a, const FileHashes& b)
    {
        return a.size == b.size && a.crc == b.crc && a.md5 == b.md5 && a.sha1 == b.sha1;
    }
};

// A stretch of a file: `bytes` from `byte` on.
struct ByteStretch
{
    qint64 byte = 0;
    qint64 bytes = 0;
};

// The hashes of each stretch of the regular file at `path`, in the order
// given. Stretches follow one another without overlap (a merged BIN's
// tracks): the file is read once, front to back, in large blocks, and the
// three digests come from that one read, spread over two threads. Fails where
// the file is not a regular file, cannot be read, or ends before a stretch
// does (NotFound where it is not there).
Result<QList<FileHashes>> hashFileStretches(const QString& path,
                                            const QList<ByteStretch>& stretches);

// The hashes of the whole file.
Result<FileHashes> hashFile(const QString& path);

// The hashes of bytes held in memory (a sheet's text as the DAT records it).
FileHashes hashBytes(const QByteArray& bytes);
