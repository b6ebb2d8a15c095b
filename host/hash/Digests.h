#pragma once

// The two digests each build takes from its own library: OpenSSL's where it
// is found, Qt's elsewhere (the Windows build carries no OpenSSL).

#include <QByteArray>
#include <memory>

class Digest
{
public:
    virtual ~Digest() = default;
    virtual void add(const char* bytes, qsizetype count) = 0;
    // The digest's raw bytes; the object is spent.
    virtual QByteArray finish() = 0;
};

std::unique_ptr<Digest> makeMd5();
std::unique_ptr<Digest> makeSha1();

// CRC-32 as zip and the DATs compute it, carried on from `crc` (0 to start).
quint32 addCrc32(quint32 crc, const char* bytes, qsizetype count);
