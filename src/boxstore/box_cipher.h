#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>
#include <optional>

// AES-256-CBC with PKCS#7 filling for box values. Each encryption draws a fresh
// 16-byte IV, which leads the result in clear.
class BoxCipher {
public:
    static constexpr int keySize = 32;
    static constexpr int ivSize = 16;
    static constexpr int blockSize = 16;

    // Throws VarnoError(Store) unless `key` is 32 bytes.
    explicit BoxCipher(const QByteArray& key);
    ~BoxCipher();
    BoxCipher(const BoxCipher& other) = default;
    BoxCipher& operator=(const BoxCipher& other) = default;

    // IV followed by the ciphertext. Throws VarnoError(Store) when the crypto library fails.
    QByteArray encrypt(const QByteArray& plain) const;
    // None when the input is not IV + whole blocks or the filling is invalid.
    std::optional<QByteArray> decrypt(const QByteArray& ivAndCipherText) const;
    // CRC-32 of SHA-256(key): the seed of every frame checksum.
    std::uint32_t keyChecksum() const { return m_keyChecksum; }

    // Bytes from the operating system's secure random source; throws VarnoError(Store).
    static QByteArray secureRandom(int count);

private:
    std::array<unsigned char, keySize> m_key{};
    std::uint32_t m_keyChecksum = 0;
};
