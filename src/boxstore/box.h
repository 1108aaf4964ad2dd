#pragma once

#include "boxstore/box_cipher.h"
#include "boxstore/box_frame.h"
#include "boxstore/box_lock.h"

#include <QFile>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// One open box: every entry in memory, each write appended as a frame to the box file.
// File set of box N (lower case) in its folder: N.vbox (frames), N.vboxc (a compaction in
// progress) and N.lock (held exclusively while open). File I/O is synchronous: boxes are small.
class Box {
public:
    // Makes the file object for a path; lets a caller supply a device of its own.
    using FileFactory = std::function<std::unique_ptr<QFile>(const QString& path)>;

    static constexpr const char* dataExtension = ".vbox";
    static constexpr const char* compactionExtension = ".vboxc";
    static constexpr const char* lockExtension = ".lock";
    // Compaction runs when more than this many frames are superseded...
    static constexpr int compactionMinimum = 60;
    // ...and they outnumber this share of the keys.
    static constexpr double compactionRatio = 0.15;
    // A box of large values is compacted as well once its file is more than twice its
    // current frames and the bytes of the superseded ones pass this: counting frames alone
    // would let a box of a few megabytes grow to thirty copies.
    static constexpr qint64 compactionWasteMinimum = 256 * 1024;

    static QString dataPath(const QString& folder, const QString& name);
    static QString compactionPath(const QString& folder, const QString& name);
    static QString lockPath(const QString& folder, const QString& name);

    // Locks, finishes or drops an interrupted compaction, reads and repairs the file (cut at
    // the first damaged frame). Throws VarnoError(Locked) when the box is held elsewhere, and
    // VarnoError(Store) when a file cannot be used or an intact frame cannot be decoded.
    static std::unique_ptr<Box> open(const QString& folder, const QString& name, const BoxCipher& cipher,
                                     FileFactory files = {});
    // The same in three steps, so that the reading and decrypting can run on another thread:
    // `openUnread` locks and sorts out the files (the box holds nothing yet), `readFrames`
    // reads the data file through a handle of its own and touches nothing else, and
    // `takeFrames` repairs the file and takes the entries. Each throws as `open` does.
    static std::unique_ptr<Box> openUnread(const QString& folder, const QString& name,
                                           const BoxCipher& cipher, FileFactory files = {});
    struct Frames {
        boxframe::Scan scan;
        qint64 fileSize = 0;
    };
    static Frames readFrames(const QString& dataFile, const BoxCipher& cipher);
    void takeFrames(Frames frames);
    // Deletes the data, compaction and lock files that exist. The box must not be open here.
    // Throws VarnoError(Store) when one cannot be deleted.
    static void deleteFiles(const QString& folder, const QString& name);

    ~Box();
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    const QString& name() const { return m_name; }
    const BoxCipher& cipher() const { return m_cipher; }
    std::optional<QString> value(const QString& key) const;
    bool contains(const QString& key) const;
    int length() const { return int(m_entries.size()); }
    int superseded() const { return m_superseded; }
    // Bytes of the box file, and of the frames that hold its current entries.
    qint64 fileSize() const { return m_end; }
    qint64 liveSize() const { return m_live; }

    // Each throws VarnoError(Store) on failure; the entries in memory are then unchanged
    // and the file ends after the last complete frame. A box whose file was lost (a failed
    // reopen after compaction) opens it again first.
    void write(const QString& key, const QString& text);
    // The same with the frame already made by boxframe::encodeFrame with this box's cipher
    // (made elsewhere, for a large value).
    void writeFrame(const QString& key, const QString& text, const QByteArray& frame);
    void remove(const QString& key);
    // Empties the entries in memory even when the file then cannot be emptied; a file that
    // cannot be emptied is deleted instead, so nothing of it is read at the next start.
    void clear();

private:
    Box(QString folder, QString name, BoxCipher cipher, FileFactory files, std::unique_ptr<BoxLock> lock);

    void openDataFile();
    bool ensureDataFile();
    void append(const boxframe::KeyId& key, const QByteArray& frame, std::optional<QString> text,
                bool deletion);
    void rollBack();
    void compactIfDue();
    bool compact();

    QString m_folder;
    QString m_name;
    BoxCipher m_cipher;
    FileFactory m_files;
    std::unique_ptr<BoxLock> m_lock;
    std::unique_ptr<QFile> m_file;
    QHash<boxframe::KeyId, boxframe::Entry> m_entries;
    qint64 m_end = 0;
    qint64 m_live = 0;
    int m_superseded = 0;
};
