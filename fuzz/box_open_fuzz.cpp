// Opens a box from arbitrary file bytes. An opening either fails with VarnoError or gives
// a box whose file ends at its last intact frame and that reopens to the same content.
//
// First input byte: even = the rest is the file as is; odd = the rest is split at 0xFE
// bytes into frame bodies that get a correct length and checksum, so the fuzzer reaches
// the decoding behind the checksum.

#include "boxstore/box.h"
#include "core/errors.h"

#include <QFile>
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir dir;
    static const BoxCipher cipher(key);
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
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
