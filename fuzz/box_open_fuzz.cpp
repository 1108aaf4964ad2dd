// Opens a box from arbitrary file bytes. An opening either fails with VarnoError or gives
// a box whose file ends at its last intact frame and that reopens to the same content.
//
// First input byte, its two low bits:
//   0, 2: the rest is the file as is;
//   1:    the rest is split at 0xFE bytes into frame bodies that get a correct length and
//         checksum, so the fuzzer reaches the decoding behind the checksum;
//   3:    the rest is a script of writes and removals on a new box, which is reopened and
//         must give back every value written and nothing removed (long values and keys
//         near the 255-byte limit included), then is cut at a point of the script's
//         choice and may give back only values the script wrote.

#include "boxstore/box.h"
#include "core/errors.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray key(32, '\x42');

void putLe32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray sealed(const QByteArray& bodies, std::uint32_t keyChecksum) {
    QByteArray file;
    for (const QByteArray& body : bodies.split('\xFE')) {
        QByteArray frame;
        putLe32(frame, std::uint32_t(4 + body.size() + 4));
        frame.append(body);
        putLe32(frame, std::uint32_t(crc32(keyChecksum, reinterpret_cast<const Bytef*>(frame.constData()),
                                           uInt(frame.size()))));
        file.append(frame);
    }
    return file;
}

void check(bool condition) {
    if (!condition)
        std::abort();
}

using Model = QHash<QString, QString>;

// Whether `box` holds exactly what `model` does, for every key the script named.
bool holds(const Box& box, const Model& model, const QStringList& named) {
    for (const QString& key : named) {
        const std::optional<QString> value = box.value(key);
        const auto expected = model.constFind(key);
        if (expected == model.constEnd() ? value.has_value() : value != *expected)
            return false;
    }
    return box.length() == model.size();
}

// Script bytes: op (even = write, odd = remove), key length, key bytes, and for a write a
// u16 value length and the value bytes (repeated up to that length). Keys and values are
// Latin-1 so that every byte sequence is a valid text.
void runScript(const QString& folder, const BoxCipher& cipher, const QByteArray& script) {
    const QString name = QStringLiteral("script");
    Box::deleteFiles(folder, name);
    std::vector<Model> states{Model()};
    QStringList named;
    qsizetype at = 0;
    const auto take = [&](qsizetype n) {
        const QByteArray part = script.mid(at, n);
        at += n;
        return part;
    };
    std::uint8_t cutByte = 0;
    {
        auto box = Box::open(folder, name, cipher);
        while (at + 2 <= script.size()) {
            const auto op = std::uint8_t(script[at++]);
            const QString key = QString::fromLatin1(take(std::uint8_t(script[at++])));
            if (key.toUtf8().size() > 255)
                continue; // refused before anything is written
            if (!named.contains(key))
                named << key;
            Model next = states.back();
            if (op & 1) {
                box->remove(key);
                next.remove(key);
            } else {
                const QByteArray sizeBytes = take(2);
                const int size = sizeBytes.size() == 2
                                     ? std::uint8_t(sizeBytes[0]) | (std::uint8_t(sizeBytes[1]) << 8)
                                     : 0;
                QByteArray value = take(std::min<qsizetype>(size, 64));
                while (!value.isEmpty() && value.size() < size)
                    value += value.left(size - value.size());
                const QString text = QString::fromLatin1(value);
                box->write(key, text);
                next.insert(key, text);
            }
            cutByte = op;
            states.push_back(next);
            check(holds(*box, states.back(), named));
        }
    }
    auto again = Box::open(folder, name, cipher);
    check(holds(*again, states.back(), named));
    again.reset();

    QFile file(Box::dataPath(folder, name));
    check(file.open(QIODevice::ReadWrite));
    const qint64 length = file.size();
    check(file.resize(length * cutByte / 255));
    file.close();
    // Cut anywhere: each value that reopens is one the script gave its key (a compaction
    // may have put the keys in another order, so not necessarily all of one prefix).
    auto cut = Box::open(folder, name, cipher);
    for (const QString& key : named) {
        const std::optional<QString> value = cut->value(key);
        if (!value)
            continue;
        bool given = false;
        for (const Model& state : states)
            given = given || (state.contains(key) && state.value(key) == *value);
        check(given);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const BoxCipher cipher(key);
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 3) == 3) {
        runScript(dir.path(), cipher, rest);
        return 0;
    }
    const QByteArray file = (data[0] & 1) ? sealed(rest, cipher.keyChecksum()) : rest;

    const QString name = QStringLiteral("fuzz");
    Box::deleteFiles(dir.path(), name);
    {
        QFile out(Box::dataPath(dir.path(), name));
        check(out.open(QIODevice::WriteOnly));
        check(out.write(file) == file.size());
    }

    std::unique_ptr<Box> box;
    try {
        box = Box::open(dir.path(), name, cipher);
    } catch (const VarnoError&) {
        return 0;
    }
    const int keys = box->length();
    const bool hadTasks = box->contains(QStringLiteral("all_tasks"));
    {
        // The repair only ever cuts: what stays is a prefix of what was there.
        QFile in(Box::dataPath(dir.path(), name));
        check(in.open(QIODevice::ReadOnly));
        const QByteArray now = in.readAll();
        check(file.startsWith(now));
    }

    // A write after the repair lands cleanly and everything reopens.
    box->write(QStringLiteral("all_tasks"), QStringLiteral("[]"));
    box.reset();
    auto again = Box::open(dir.path(), name, cipher);
    check(again->value(QStringLiteral("all_tasks")) == QStringLiteral("[]"));
    check(again->length() == keys + (hadTasks ? 0 : 1));
    return 0;
}
