/*
 * Backs the Digest interface with OpenSSL's EVP calls for MD5 and SHA-1, and computes CRC-32 with
 * zlib.
 */
#include "host/hash/Digests.h"

#include <openssl/evp.h>
#include <zlib.h>

namespace {

class EvpDigest : public Digest
{
public:
    explicit EvpDigest(const EVP_MD* kind) : m_context(EVP_MD_CTX_new())
    {
        EVP_DigestInit_ex(m_context, kind, nullptr);
    }
    ~EvpDigest() override { EVP_MD_CTX_free(m_context); }
    EvpDigest(const EvpDigest&) = delete;
    EvpDigest& operator=(const EvpDigest&) = delete;

    void add(const char* bytes, qsizetype count) override
    {
        EVP_DigestUpdate(m_context, bytes, static_cast<size_t>(count));
    }
    QByteArray finish() override
    {
        // EVP_MAX_MD_SIZE fits any digest; length reports the actual size, 16 bytes for MD5 and 20
        // for SHA-1.
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(m_context, digest, &length);
        return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
    }

private:
    EVP_MD_CTX* m_context;
};

} // namespace

std::unique_ptr<Digest> makeMd5()
{
    return std::make_unique<EvpDigest>(EVP_md5());
}

std::unique_ptr<Digest> makeSha1()
{
    return std::make_unique<EvpDigest>(EVP_sha1());
}

quint32 addCrc32(quint32 crc, const char* bytes, qsizetype count)
{
    // crc32_z carries on from `crc`, so feeding blocks in order gives the same value as a single
    // call over all the bytes.
    return static_cast<quint32>(
        crc32_z(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<z_size_t>(count)));
}
