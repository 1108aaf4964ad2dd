/*
 * Keeps a key-value box as an append-only file. Each write, overwrite or removal appends an
 * encrypted frame at m_end, and an in-memory hash maps each key to the offset, size and text of
 * its latest frame. Opening takes the lock first, settles any leftover compaction file, scans the
 * frames and cuts the file back after the last intact one. Counts of live bytes and superseded
 * frames decide when to compact: the current frames are copied into the compaction file, which is
 * synced and then renamed over the data file. A lost data file is reopened by the next write or
 * clear.
 */
#include "boxstore/box.h"

#include "core/errors.h"
#include "core/logging.h"
#include "core/paths.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

[[noreturn]] void storeFailure(const char* what) {
    throw VarnoError(VarnoError::Kind::Store, what);
}

// Reads never fail: a key too long to be stored is simply not there.
std::optional<boxframe::KeyId> lookupKey(const QString& key) {
    try {
        // textKey throws for keys that cannot be stored. A read turns that into absence, while
        // writes let the error through.
        return boxframe::textKey(key);
    } catch (const VarnoError&) {
        return std::nullopt;
    }
}

// The compaction file must be on disk before it replaces the data file.
bool syncToDisk(QFile& file) {
#ifdef Q_OS_WIN
    return _commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

std::unique_ptr<QFile> plainFile(const QString& path) {
    return std::make_unique<QFile>(path);
}

constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// std::filesystem::rename replaces an existing target file, so a finished compaction takes the
// data file's place in one step. The error-code overload reports failure instead of throwing.
bool replaceFile(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), error);
    return !error;
}

void removeIfExists(const QString& path) {
    if (QFile::exists(path) && !QFile::remove(path))
        storeFailure("box file cannot be deleted");
}

} // namespace

QString Box::dataPath(const QString& folder, const QString& name) {
    // Names are lower-cased, so names that differ only in case share one set of files.
    return Paths::join(folder, name.toLower() + QLatin1String(dataExtension));
}
QString Box::compactionPath(const QString& folder, const QString& name) {
    return Paths::join(folder, name.toLower() + QLatin1String(compactionExtension));
}
QString Box::lockPath(const QString& folder, const QString& name) {
    return Paths::join(folder, name.toLower() + QLatin1String(lockExtension));
}

std::unique_ptr<Box> Box::openUnread(const QString& folder, const QString& name, const BoxCipher& cipher,
                                     FileFactory files) {
    if (!files)
        files = plainFile;
    // The lock comes first, so that no other process is mid-compaction while the
    // leftover files are sorted out below.
    auto lock = std::make_unique<BoxLock>(lockPath(folder, name));

    const QString data = dataPath(folder, name);
    const QString compaction = compactionPath(folder, name);
    // When the data file exists, any compaction file is unfinished, because the rename is
    // compaction's last step. When the data file is missing, the compaction file was already
    // synced and only needs renaming.
    if (QFile::exists(data)) {
        removeIfExists(compaction); // a compaction that never finished
    } else if (QFile::exists(compaction)) {
        if (!replaceFile(compaction, data)) // a compaction that finished all but its rename
            storeFailure("box compaction file cannot be renamed");
    }

    std::unique_ptr<Box> box(new Box(folder, name, cipher, std::move(files), std::move(lock)));
    box->openDataFile();
    return box;
}

std::unique_ptr<Box> Box::open(const QString& folder, const QString& name, const BoxCipher& cipher,
                               FileFactory files) {
    std::unique_ptr<Box> box = openUnread(folder, name, cipher, std::move(files));
    const QByteArray content = box->m_file->readAll();
    if (box->m_file->error() != QFileDevice::NoError)
        storeFailure("box file cannot be read");
    box->takeFrames(Frames{boxframe::scan(content, cipher), content.size()});
    return box;
}

Box::Frames Box::readFrames(const QString& dataFile, const BoxCipher& cipher) {
    QFile file(dataFile);
    if (!file.open(QIODevice::ReadOnly))
        storeFailure("box file cannot be read");
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        storeFailure("box file cannot be read");
    return Frames{boxframe::scan(content, cipher), content.size()};
}

void Box::takeFrames(Frames frames) {
    boxframe::Scan& scan = frames.scan;
    // Bytes past the last intact frame are cut off, so later appends follow whole frames. E.g. a
    // scan ending at 900 in a 1000-byte file truncates 100 bytes.
    if (scan.validEnd < frames.fileSize) {
        qCInfo(lcCache) << "box" << m_name << "cut at offset" << scan.validEnd << "of" << frames.fileSize;
        if (!m_file->resize(scan.validEnd))
            storeFailure("box file cannot be repaired");
    }
    // Live bytes are recounted from the kept entries, while the superseded count comes from the
    // scan.
    m_entries = std::move(scan.entries);
    m_live = 0;
    for (const boxframe::Entry& entry : std::as_const(m_entries))
        m_live += entry.size;
    m_end = scan.validEnd;
    m_superseded = scan.superseded;
}

void Box::deleteFiles(const QString& folder, const QString& name) {
    removeIfExists(dataPath(folder, name));
    removeIfExists(compactionPath(folder, name));
    removeIfExists(lockPath(folder, name));
}

Box::Box(QString folder, QString name, BoxCipher cipher, FileFactory files, std::unique_ptr<BoxLock> lock)
    : m_folder(std::move(folder))
    , m_name(std::move(name))
    , m_cipher(std::move(cipher))
    , m_files(std::move(files))
    , m_lock(std::move(lock)) {}

Box::~Box() {
    // The file closes before the lock goes.
    m_file.reset();
}

void Box::openDataFile() {
    m_file = m_files(dataPath(m_folder, m_name));
    // Unbuffered, so each write goes straight to the file handle. The owner-only permissions apply
    // when the file is created.
    if (!m_file->open(QIODevice::ReadWrite | QIODevice::Unbuffered, ownerOnly))
        storeFailure("box file cannot be opened");
}

std::optional<QString> Box::value(const QString& key) const {
    const auto id = lookupKey(key);
    const auto it = id ? m_entries.constFind(*id) : m_entries.cend();
    return it == m_entries.cend() ? std::nullopt : it->text;
}

bool Box::contains(const QString& key) const {
    const auto id = lookupKey(key);
    return id && m_entries.contains(*id);
}

void Box::write(const QString& key, const QString& text) {
    const boxframe::KeyId id = boxframe::textKey(key);
    append(id, boxframe::encodeFrame(id, text, m_cipher), text, false);
}

void Box::writeFrame(const QString& key, const QString& text, const QByteArray& frame) {
    append(boxframe::textKey(key), frame, text, false);
}

void Box::remove(const QString& key) {
    const boxframe::KeyId id = boxframe::textKey(key);
    // Removing an absent key writes nothing and changes no count.
    if (!m_entries.contains(id))
        return;
    append(id, boxframe::encodeDeletion(id, m_cipher), std::nullopt, true);
}

// After a reopen, a file at least m_end bytes long is taken as it is. A shorter one is resized to
// m_end, so the next frame still goes at m_end.
bool Box::ensureDataFile() {
    if (m_file && m_file->isOpen())
        return true;
    try {
        openDataFile();
    } catch (const VarnoError&) {
        m_file.reset();
        return false;
    }
    // Writes go on after the last frame that was complete when the file was lost.
    return m_file->size() >= m_end || m_file->resize(m_end);
}

void Box::append(const boxframe::KeyId& key, const QByteArray& frame, std::optional<QString> text,
                 bool deletion) {
    if (!ensureDataFile() || !m_file->seek(m_end))
        storeFailure("box file is not usable");
    // A short write is rolled back before throwing, so both the entries and the file stay at the
    // previous m_end.
    if (m_file->write(frame) != frame.size()) {
        rollBack();
        storeFailure("box write failed");
    }

    // The replaced frame's bytes stop being live, and an overwrite or a deletion adds one
    // superseded frame. E.g. writing key k twice with 100-byte frames gives live 100, end 200 and
    // superseded 1.
    const auto previous = m_entries.constFind(key);
    const bool existed = previous != m_entries.cend();
    if (existed)
        m_live -= previous->size;
    if (deletion) {
        m_entries.remove(key);
    } else {
        m_entries.insert(key, boxframe::Entry{m_end, frame.size(), std::move(text)});
        m_live += frame.size();
    }
    if (existed || deletion)
        ++m_superseded;
    m_end += frame.size();
    compactIfDue();
}

void Box::rollBack() {
    // Whatever part of the frame reached the file goes; the next frame starts here.
    m_file->unsetError();
    m_file->resize(m_end);
    m_file->seek(m_end);
}

void Box::clear() {
    // Memory is emptied first, so it stays empty even if the file step below throws.
    m_entries.clear();
    m_end = 0;
    m_live = 0;
    m_superseded = 0;
    // Truncating the open file is the usual path. If that fails, the handle is dropped and the
    // data file is deleted.
    if (ensureDataFile() && m_file->resize(0))
        return;
    m_file.reset();
    const QString data = dataPath(m_folder, m_name);
    if (QFile::exists(data) && !QFile::remove(data))
        storeFailure("box file cannot be cleared");
}

void Box::compactIfDue() {
    // Both frame conditions must hold. With 1000 keys, more than 150 superseded frames are needed;
    // with 100 keys, more than 60.
    const bool manyFrames =
        m_superseded > compactionMinimum && m_superseded > compactionRatio * double(m_entries.size());
    const qint64 waste = m_end - m_live;
    // E.g. with 300 KiB live and 400 KiB superseded, the waste exceeds both the live bytes and 256
    // KiB, so compaction runs.
    const bool muchWaste = waste > m_live && waste > compactionWasteMinimum;
    if (manyFrames || muchWaste) {
        if (!compact())
            qCWarning(lcCache) << "box" << m_name << "compaction failed; it stays as it is";
    }
}

bool Box::compact() {
    std::vector<boxframe::KeyId> order;
    order.reserve(std::size_t(m_entries.size()));
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        order.push_back(it.key());
    // Entries are sorted by offset so the frames are copied in file order, and the compacted file
    // keeps their relative order.
    std::sort(order.begin(), order.end(), [this](const boxframe::KeyId& a, const boxframe::KeyId& b) {
        return m_entries.value(a).offset < m_entries.value(b).offset;
    });

    // The current frames, byte for byte, in file order.
    QByteArray frames;
    for (const auto& key : order) {
        const boxframe::Entry& entry = m_entries[key];
        // A failed seek or a short read abandons compaction and leaves the data file untouched.
        if (!m_file->seek(entry.offset))
            return false;
        const QByteArray bytes = m_file->read(entry.size);
        if (bytes.size() != entry.size)
            return false;
        frames.append(bytes);
    }

    const QString compaction = compactionPath(m_folder, m_name);
    {
        auto out = m_files(compaction);
        // The compaction file must be fully written, flushed and synced. Any failure removes it
        // and leaves the box as it was.
        const bool written =
            out->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered, ownerOnly) &&
            out->write(frames) == frames.size() && out->flush() && syncToDisk(*out);
        if (!written) {
            out->close();
            QFile::remove(compaction);
            return false;
        }
    }

    // The data file's handle is closed before the rename and reopened after it, whichever way the
    // rename went.
    m_file->close();
    const bool renamed = replaceFile(compaction, dataPath(m_folder, m_name));
    if (renamed) {
        // The compacted frames are the data file now, whether or not it opens again.
        qint64 offset = 0;
        for (const auto& key : order) {
            boxframe::Entry& entry = m_entries[key];
            entry.offset = offset;
            offset += entry.size;
        }
        m_end = offset;
        m_superseded = 0;
    } else {
        // A failed rename leaves the old data file and the offsets in place, and the leftover
        // compaction file is removed.
        QFile::remove(compaction);
    }
    try {
        openDataFile();
    } catch (const VarnoError&) {
        m_file.reset(); // the next write or clear opens it again
        return false;
    }
    // Compaction reports success only when both the rename and the reopen succeeded.
    return renamed;
}
