/*
 * Wraps AES-256-CBC from OpenSSL around a fixed 32-byte key and a checksum derived from it.
 * encrypt puts a freshly drawn IV before the ciphertext, and decrypt reads its IV back from the
 * first 16 bytes, so the two only pair up through that layout. Set-up and library failures throw
 * VarnoError(Store). Malformed input or bad padding on decrypt yields no value instead.
 */
#include "boxstore/box_cipher.h"

#include "core/errors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <memory>

namespace {

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

[[noreturn]] void cryptoFailure(const char* what) {
    throw VarnoError(VarnoError::Kind::Store, what);
}

} // namespace

BoxCipher::BoxCipher(const QByteArray& key) {
    if (key.size() != keySize)
        cryptoFailure("box key must be 32 bytes");
    std::copy(key.begin(), key.end(), m_key.begin());
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(m_key.data(), m_key.size(), digest);
    // Frame checksums are seeded with this value, so a frame sealed under a different key fails
    // its CRC check.
    m_keyChecksum = std::uint32_t(crc32(0L, digest, SHA256_DIGEST_LENGTH));
    OPENSSL_cleanse(digest, sizeof digest);
}

BoxCipher::~BoxCipher() {
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

QByteArray BoxCipher::encrypt(const QByteArray& plain) const {
    const QByteArray iv = secureRandom(ivSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, m_key.data(), bytes(iv)) != 1)
        cryptoFailure("cipher set-up failed");

    // PKCS#7 padding adds 1 to 16 bytes, so this size is enough. For example, a 20-byte value gets
    // 16 + 2 * 16 = 48 bytes, and the excess is truncated once the real size is known.
    QByteArray out(ivSize + (plain.size() / blockSize + 1) * blockSize, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    std::copy(iv.begin(), iv.end(), out.begin());
    int written = 0;
    int tail = 0;
    if (EVP_EncryptUpdate(ctx.get(), dst + ivSize, &written, bytes(plain), int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), dst + ivSize + written, &tail) != 1)
        cryptoFailure("encryption failed");
    out.truncate(ivSize + written + tail);
    return out;
}

std::optional<QByteArray> BoxCipher::decrypt(const QByteArray& ivAndCipherText) const {
    const qsizetype cipherSize = ivAndCipherText.size() - ivSize;
    // This also rejects input shorter than an IV, where cipherSize is negative. An input of 48
    // bytes gives 32 cipher bytes, which is two blocks.
    if (cipherSize < blockSize || cipherSize % blockSize != 0)
        return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    const unsigned char* src = bytes(ivAndCipherText);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, m_key.data(), src) != 1)
        cryptoFailure("cipher set-up failed");

    QByteArray out(cipherSize, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(out.data());
    int written = 0;
    int tail = 0;
    // Final fails when the last block's padding is invalid, which is also the usual result of a
    // wrong key. That case returns no value and does not throw.
    if (EVP_DecryptUpdate(ctx.get(), dst, &written, src + ivSize, int(cipherSize)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), dst + written, &tail) != 1)
        return std::nullopt; // bad filling
    out.truncate(written + tail);
    return out;
}

QByteArray BoxCipher::secureRandom(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        cryptoFailure("secure random source failed");
    return out;
}
