/*
 * Builds and reads the frames of an append-only box file. sealFrame lays out the length, key,
 * value part and a CRC seeded with the cipher's key checksum; encodeFrame feeds it an encrypted
 * encoded value and encodeDeletion feeds it nothing. scan replays frames from the start into a map
 * holding the latest entry per key. It stops quietly at the first damaged frame and throws when an
 * intact frame cannot be decoded.
 */
#include "boxstore/box_frame.h"

#include "core/errors.h"

#include <QStringDecoder>

#include <zlib.h>

namespace boxframe {

namespace {

[[noreturn]] void undecodable(const char* what) {
    throw VarnoError(VarnoError::Kind::Store, what);
}

// Writes little-endian: 0x01020304 appends the bytes 04 03 02 01, which readU32 reassembles.
void appendU32(QByteArray& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((value >> shift) & 0xFF));
}

std::uint32_t readU32(const char* at) {
    const auto* b = reinterpret_cast<const unsigned char*>(at);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::uint32_t frameChecksum(const char* frame, std::size_t length, std::uint32_t seed) {
    return std::uint32_t(crc32(seed, reinterpret_cast<const Bytef*>(frame), uInt(length)));
}

std::optional<QString> strictUtf8(const char* data, qsizetype size) {
    // A leading U+FEFF is part of the text, as it was written, not a byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(QByteArrayView(data, size));
    // Any invalid byte sequence sets the error, so the text is rejected instead of being returned
    // with replacement characters.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// The value of a checksum-valid frame; throws when it cannot be decoded.
std::optional<QString> decodeValue(const QByteArray& plain) {
    if (plain.isEmpty())
        undecodable("box value without a type");
    if (plain[0] != textValueType)
        return std::nullopt; // a kind this client never writes: kept, not read
    if (plain.size() < 5)
        undecodable("box text value too short");
    // For example, "hi" is encoded as 04, 02 00 00 00, 'h', 'i'. The 7 bytes minus the 5-byte
    // header equal the stored length 2, and extra or missing bytes throw.
    const std::uint32_t length = readU32(plain.constData() + 1);
    if (qsizetype(length) != plain.size() - 5)
        undecodable("box text value length mismatch");
    auto text = strictUtf8(plain.constData() + 5, qsizetype(length));
    if (!text)
        undecodable("box text value is not UTF-8");
    return text;
}

// Where the key of an intact frame ends, or none when the frame is too short to hold one.
// From here on anything the frame holds that does not decode is an error.
std::optional<qint64> keyEndOf(const char* frame, qint64 bodyEnd) {
    if (bodyEnd < 5)
        return std::nullopt;
    qint64 keyEnd = 0;
    // Bytes 0-3 hold the length and byte 4 the key type. An integer key ends at 9, while a text
    // key "ab" has its count at byte 5 and ends at 6 + 2 = 8.
    if (frame[4] == integerKeyType) {
        keyEnd = 5 + 4;
    } else if (frame[4] == textKeyType) {
        if (bodyEnd < 6)
            return std::nullopt;
        keyEnd = 6 + qint64(static_cast<unsigned char>(frame[5]));
    } else {
        undecodable("unknown box key type");
    }
    if (keyEnd > bodyEnd)
        return std::nullopt;
    // The text is checked for UTF-8 only once its bytes are known to lie inside the body.
    if (frame[4] == textKeyType && !strictUtf8(frame + 6, keyEnd - 6))
        undecodable("box key is not UTF-8");
    return keyEnd;
}

} // namespace

KeyId textKey(const QString& key) {
    const QByteArray utf8 = key.toUtf8();
    // The byte count is stored in one byte, so 255 is the most it can hold.
    if (utf8.size() > 255)
        throw VarnoError(VarnoError::Kind::Store, "box key longer than 255 bytes");
    KeyId id;
    id.reserve(2 + utf8.size());
    id.append(textKeyType);
    id.append(char(utf8.size()));
    id.append(utf8);
    return id;
}

QByteArray encodeText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(5 + utf8.size());
    out.append(textValueType);
    appendU32(out, std::uint32_t(utf8.size()));
    out.append(utf8);
    return out;
}

namespace {
QByteArray sealFrame(const KeyId& key, const QByteArray& value, const BoxCipher& cipher) {
    QByteArray frame;
    frame.reserve(4 + key.size() + value.size() + 4);
    appendU32(frame, 0); // length, set below
    frame.append(key);
    frame.append(value);
    // The length counts the checksum still to come. It is patched into the placeholder before the
    // CRC is taken, so the CRC covers it. A text key "ab" with an empty value gives 4 + 4 + 0 + 4
    // = 12.
    const auto length = std::uint32_t(frame.size() + 4);
    for (int i = 0; i < 4; ++i)
        frame[i] = char((length >> (8 * i)) & 0xFF);
    appendU32(frame, frameChecksum(frame.constData(), std::size_t(frame.size()), cipher.keyChecksum()));
    return frame;
}
} // namespace

QByteArray encodeFrame(const KeyId& key, const QString& text, const BoxCipher& cipher) {
    return sealFrame(key, cipher.encrypt(encodeText(text)), cipher);
}

QByteArray encodeDeletion(const KeyId& key, const BoxCipher& cipher) {
    return sealFrame(key, {}, cipher);
}

Scan scan(const QByteArray& file, const BoxCipher& cipher) {
    Scan result;
    const char* data = file.constData();
    const qint64 total = file.size();
    qint64 pos = 0;
    while (pos < total) {
        if (total - pos < 4)
            break;
        const qint64 length = readU32(data + pos);
        // A frame of 8 bytes is the smallest possible: a length and a checksum with nothing
        // between. Breaking here leaves validEnd at the end of the last good frame.
        if (length < minFrameSize || length > total - pos)
            break;
        const char* frame = data + pos;
        if (frameChecksum(frame, std::size_t(length - 4), cipher.keyChecksum()) !=
            readU32(frame + length - 4))
            break;

        // An intact frame with no room for its key records nothing: it alone is passed over.
        const qint64 bodyEnd = length - 4;
        const std::optional<qint64> keyEnd = keyEndOf(frame, bodyEnd);
        if (!keyEnd) {
            pos += length;
            result.validEnd = pos;
            continue;
        }

        // The KeyId runs from the type byte at offset 4 to the end of the key, the same bytes
        // textKey builds.
        const KeyId key(frame + 4, *keyEnd - 4);
        const bool existed = result.entries.contains(key);
        // An empty value part marks a deletion. It counts as superseding even when the key was
        // absent.
        if (*keyEnd == bodyEnd) { // deletion frame
            result.entries.remove(key);
            ++result.superseded;
        } else {
            // fromRawData wraps the bytes of `file` without copying. A frame that passes its
            // checksum but fails to decrypt throws.
            const auto plain = cipher.decrypt(QByteArray::fromRawData(frame + *keyEnd, bodyEnd - *keyEnd));
            if (!plain)
                undecodable("box value cannot be decrypted");
            // Insert replaces any earlier entry for the key, so the last frame wins and the
            // replaced one is counted.
            result.entries.insert(key, Entry{pos, length, decodeValue(*plain)});
            if (existed)
                ++result.superseded;
        }
        pos += length;
        result.validEnd = pos;
    }
    return result;
}

} // namespace boxframe
