#pragma once

#include "boxstore/box_cipher.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// The frames of a box file. A frame records one write:
//   u32 length L (whole frame) | u8 key type (0 integer, 1 text) | key | value part | u32 checksum
// Integer key: u32. Text key: u8 byte count n, then n UTF-8 bytes. The value part is
// empty for a deletion, else IV + AES-256-CBC ciphertext of the encoded value. The
// checksum is CRC-32 of bytes [0, L-4), seeded with the key checksum, so a frame written
// with another key fails it. All integers little-endian.
namespace boxframe {

inline constexpr int minFrameSize = 8;
inline constexpr char integerKeyType = 0;
inline constexpr char textKeyType = 1;
inline constexpr char textValueType = 4;

// Identity of a key inside a box: its type byte followed by its encoded bytes.
using KeyId = QByteArray;
// Throws VarnoError(Store) when the UTF-8 form is longer than 255 bytes.
KeyId textKey(const QString& key);

// Encoded value: type byte 4, u32 byte count, UTF-8 bytes.
QByteArray encodeText(const QString& text);

// A complete frame for `key` holding `text`, encrypted with a fresh IV.
QByteArray encodeFrame(const KeyId& key, const QString& text, const BoxCipher& cipher);
// A frame that removes `key`.
QByteArray encodeDeletion(const KeyId& key, const BoxCipher& cipher);

struct Entry {
    qint64 offset = 0; // position of its frame in the file
    qint64 size = 0;   // frame length
    // The text, or none for a value of a kind this client does not write (kept as is).
    std::optional<QString> text;
};

struct Scan {
    QHash<KeyId, Entry> entries;
    qint64 validEnd = 0; // end of the last complete frame
    int superseded = 0;
};

// Goes through `file` from offset 0 and applies every frame in order. Stops at the first
// damaged frame (short, L < 8, past the end, wrong checksum). Throws VarnoError(Store) for
// a frame that passes its checksum but cannot be decoded.
Scan scan(const QByteArray& file, const BoxCipher& cipher);

} // namespace boxframe
