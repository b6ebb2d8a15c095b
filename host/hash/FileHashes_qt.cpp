/*
 * Provides the host's digests and CRC. MD5 and SHA-1 are QtDigest objects that wrap
 * QCryptographicHash behind the Digest interface: data goes in through add() and the digest comes
 * out of finish(). addCrc32 keeps a running CRC-32, using zlib's crc32_z when PELLIDOR_HASH_ZLIB
 * is defined and a lazily built 256-entry table otherwise.
 */
#include "host/hash/Digests.h"

#include <QCryptographicHash>
#include <array>

#ifdef PELLIDOR_HASH_ZLIB
#include <zlib.h>
#endif

namespace {

class QtDigest : public Digest
{
public:
    explicit QtDigest(QCryptographicHash::Algorithm kind) : m_hash(kind) {}
    void add(const char* bytes, qsizetype count) override
    {
        m_hash.addData(QByteArrayView(bytes, count));
    }
    QByteArray finish() override { return m_hash.result(); }

private:
    QCryptographicHash m_hash;
};

#ifndef PELLIDOR_HASH_ZLIB
// The reflected table of the zip polynomial, made once.
const std::array<quint32, 256>& crcTable()
{
    // A function-local static, so the table is built on the first call and only once, even when
    // several threads call at the same time.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> made{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    return table;
}
#endif

} // namespace

std::unique_ptr<Digest> makeMd5()
{
    return std::make_unique<QtDigest>(QCryptographicHash::Md5);
}

std::unique_ptr<Digest> makeSha1()
{
    return std::make_unique<QtDigest>(QCryptographicHash::Sha1);
}

quint32 addCrc32(quint32 crc, const char* bytes, qsizetype count)
{
#ifdef PELLIDOR_HASH_ZLIB
    return static_cast<quint32>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<z_size_t>(count)));
#else
    const std::array<quint32, 256>& table = crcTable();
    // Inverting on entry and on exit lets a result be passed back in as crc for the next chunk, as
    // with crc32_z. For example, addCrc32(addCrc32(0, a, n), b, m) equals the CRC of a followed by
    // b.
    crc = ~crc;
    for (qsizetype i = 0; i < count; ++i)
        crc = table[(crc ^ static_cast<quint8>(bytes[i])) & 0xFFu] ^ (crc >> 8);
    return ~crc;
#endif
}
