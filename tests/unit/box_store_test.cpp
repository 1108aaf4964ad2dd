// The box file format, its repair and compaction, the lock, and failing writes.
// Frames are checked here by a path of their own (OpenSSL and zlib directly).

#include "boxstore/box.h"
#include "core/errors.h"
#include "support/lock_holder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <memory>

using testing_support::LockHolder;

namespace {

// Each test key is 32 equal bytes, the key length that AES-256 needs, as used by aes() below; a
// different fill char gives a different key.
QByteArray keyOf(char fill) {
    return QByteArray(32, fill);
}

// Reads a little-endian 32-bit number starting at byte offset `at`; the caller must make sure four
// bytes exist there. For example, bytes 39 00 00 00 read as 57.
std::uint32_t le32(const QByteArray& data, qsizetype at) {
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

// Appends v as four little-endian bytes, lowest first; this is the reverse of le32.
void putLe32(QByteArray& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The checksum seed is the CRC-32 of the key's SHA-256 digest, not of the key itself. Every frame
// checksum therefore depends on the key.
std::uint32_t keyCrc(const QByteArray& key) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()), digest);
    return std::uint32_t(crc32(0L, digest, SHA256_DIGEST_LENGTH));
}

// Continues the CRC-32 from the key seed over the frame bytes. A frame written under one key
// therefore fails its checksum when checked under another.
std::uint32_t frameCrc(const QByteArray& key, const QByteArray& bytes) {
    return std::uint32_t(
        crc32(keyCrc(key), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// AES-256-CBC in either direction, with OpenSSL's default padding. It returns an empty array when
// the final step fails, which on decryption means the padding was invalid.
QByteArray aes(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    EXPECT_EQ(EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, k, v, encrypt ? 1 : 0), 1);
    // The extra 16 bytes leave room for the padding block that encryption adds. A 7-byte plain
    // text, for instance, becomes 16 bytes.
    QByteArray out(in.size() + 16, '\0');
    int n = 0, tail = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    EXPECT_EQ(
        EVP_CipherUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())),
        1);
    // The context is freed before the result is chosen, so both outcomes release it.
    const int finished = EVP_CipherFinal_ex(ctx, o + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    return finished == 1 ? out.left(n + tail) : QByteArray();
}

// A frame built by hand: length, text key, value part, checksum.
QByteArray handFrame(const QByteArray& key, const QByteArray& textKey, const QByteArray& valuePart,
                     char keyType = 1) {
    // Layout: 4-byte length, key type, key length, key bytes, value part, 4-byte checksum. The
    // length counts itself and the checksum, hence the 4 + 2 + ... + 4.
    QByteArray frame;
    putLe32(frame, std::uint32_t(4 + 2 + textKey.size() + valuePart.size() + 4));
    frame.append(keyType);
    // The key length is stored in one byte, so these hand frames only take keys up to 255 bytes.
    frame.append(char(textKey.size()));
    frame.append(textKey);
    frame.append(valuePart);
    // The checksum covers every byte before it, including the length field.
    putLe32(frame, frameCrc(key, frame));
    return frame;
}

// A fixed IV keeps hand-built frames reproducible. The IV is placed before the ciphertext, the
// same order the store uses (IV at offset 21 in the 57-byte test).
QByteArray encryptedPlain(const QByteArray& key, const QByteArray& plain) {
    const QByteArray iv(16, '\x5a');
    return iv + aes(true, key, iv, plain);
}

// A file device that takes `budget` bytes, then fails part-way through the write.
class FailingFile : public QFile {
public:
    // The budget is shared through a pointer, so the test can change it between writes and every
    // file made by the factory sees the change.
    FailingFile(const QString& path, qint64* budget)
        : QFile(path)
        , m_budget(budget) {}

protected:
    // A negative budget means unlimited. A write that fits is passed through and charged against
    // the budget.
    qint64 writeData(const char* data, qint64 len) override {
        if (*m_budget < 0 || len <= *m_budget) {
            if (*m_budget >= 0)
                *m_budget -= len;
            return QFile::writeData(data, len);
        }
        // Only the bytes still in the budget reach the file. The budget then drops to zero, so any
        // later write also fails.
        QFile::writeData(data, *m_budget); // a torn write: some bytes land, then an error
        *m_budget = 0;
        return -1;
    }

private:
    qint64* m_budget;
};

class BoxStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // All tests open their box with this key unless they pass another one.
    const QByteArray key = keyOf('k');
    const QString name = QStringLiteral("events_cache_v2");

    // The optional file factory lets a test put FailingFile, or a file with an unreachable path,
    // under the box.
    std::unique_ptr<Box> open(const QByteArray& withKey, Box::FileFactory files = {}) {
        return Box::open(dir.path(), name, BoxCipher(withKey), std::move(files));
    }
    std::unique_ptr<Box> open() { return open(key); }
    QString dataFile() const { return Box::dataPath(dir.path(), name); }
    QString compactionFile() const { return Box::compactionPath(dir.path(), name); }
    QByteArray fileBytes() const {
        QFile f(dataFile());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void writeFile(const QString& path, const QByteArray& bytes) const {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(BoxStoreTest, FileSetUsesLowerCaseNames) {
    // reset() closes the box at once; only the files it left behind are checked. Mixed-case names
    // map to lower-case file names, and a fresh open creates no compaction file.
    Box::open(dir.path(), QStringLiteral("Tasks_Cache_V2"), BoxCipher(key)).reset();
    EXPECT_TRUE(QFile::exists(dir.filePath("tasks_cache_v2.vbox")));
    EXPECT_TRUE(QFile::exists(dir.filePath("tasks_cache_v2.lock")));
    EXPECT_FALSE(QFile::exists(dir.filePath("tasks_cache_v2.vboxc")));
}

TEST_F(BoxStoreTest, EmptyListFrameIsFiftySevenBytesAndDecryptsIndependently) {
    open()->write("calendar_events", "[]");
    const QByteArray frame = fileBytes();

    // 57 = 4 length + 1 key type + 1 key length + 15 key + 16 IV + 16 ciphertext + 4 checksum. The
    // 7-byte plain text pads to one 16-byte block.
    ASSERT_EQ(frame.size(), 57);
    EXPECT_EQ(le32(frame, 0), 57u);
    EXPECT_EQ(frame[4], char(1));
    EXPECT_EQ(frame[5], char(15));
    EXPECT_EQ(frame.mid(6, 15), QByteArray("calendar_events"));
    EXPECT_EQ(le32(frame, 53), frameCrc(key, frame.left(53)));

    // The frame is decrypted with only the key and the bytes at fixed offsets (IV at 21,
    // ciphertext at 37), without the store's code.
    const QByteArray plain = aes(false, key, frame.mid(21, 16), frame.mid(37, 16));
    // The plain text is a type byte, a 4-byte little-endian length (2), and the UTF-8 text "[]",
    // as also built by `text` in a later test.
    EXPECT_EQ(plain, QByteArray("\x04\x02\x00\x00\x00[]", 7));

    // A fresh IV every frame: the same value twice is two different ciphertexts.
    open()->write("calendar_events", "[]");
    const QByteArray both = fileBytes();
    ASSERT_EQ(both.size(), 114);
    // The second frame starts at 57. Comparing IV plus ciphertext (32 bytes) in both frames shows
    // a fresh IV for each frame.
    EXPECT_NE(both.mid(21, 32), both.mid(57 + 21, 32));
}

TEST_F(BoxStoreTest, LaterFramesWinAndDeletionsRemoveAcrossReopen) {
    {
        auto box = open();
        box->write("all_tasks", "first");
        box->write("all_tasks", "second");
        box->write("cached_at", "2026-03-01T09:30:05.120");
        box->remove("cached_at");
        // A non-ASCII character checks that UTF-8 text survives the round trip.
        box->write("app_settings", "{\"a\":\"é\"}");
    }
    auto box = open();
    EXPECT_EQ(box->value("all_tasks"), QStringLiteral("second"));
    EXPECT_FALSE(box->contains("cached_at"));
    EXPECT_EQ(box->value("app_settings"), QStringLiteral("{\"a\":\"é\"}"));
    // Only the last value of all_tasks and app_settings is live; the removed key does not count.
    EXPECT_EQ(box->length(), 2);
    EXPECT_EQ(box->superseded(), 2);
}

TEST_F(BoxStoreTest, TornLastFrameIsCutAndEarlierValuesKept) {
    qint64 twoFrames = 0;
    {
        auto box = open();
        box->write("a", "one");
        box->write("b", "two");
        twoFrames = fileBytes().size();
        box->write("c", "three");
    }
    const QByteArray full = fileBytes();
    // Dropping one byte tears the last frame, which must be cut on reopen.
    writeFile(dataFile(), full.left(full.size() - 1));

    auto box = open();
    EXPECT_EQ(box->value("a"), QStringLiteral("one"));
    EXPECT_EQ(box->value("b"), QStringLiteral("two"));
    EXPECT_FALSE(box->contains("c"));
    // The reopen truncates the file back to the end of the last whole frame.
    EXPECT_EQ(fileBytes().size(), twoFrames);

    // New frames go where the damaged one was.
    box->write("c", "again");
    box.reset();
    EXPECT_EQ(open()->value("c"), QStringLiteral("again"));
}

TEST_F(BoxStoreTest, DamagedTailsAreCut) {
    QByteArray good;
    {
        auto box = open();
        box->write("a", "one");
        good = fileBytes();
    }
    // A well-formed frame whose last checksum byte has one bit flipped.
    const QByteArray flipped = [&] {
        QByteArray f = handFrame(key, "b", encryptedPlain(key, QByteArray("\x04\x01\x00\x00\x00x", 6)));
        f[f.size() - 1] = char(f[f.size() - 1] ^ 1);
        return f;
    }();
    struct Case {
        const char* what;
        QByteArray tail;
    };
    // Each tail follows one good frame. Eight bytes is the smallest possible frame (length plus
    // checksum), so length 7 is impossible. Length 0xff runs past the six bytes there.
    const Case cases[] = {
        {"three stray bytes", QByteArray("\x01\x02\x03", 3)},
        {"length below 8", QByteArray("\x07\x00\x00\x00\x01\x00\x00", 7)},
        {"length past the end", QByteArray("\xff\x00\x00\x00\x01\x01", 6)},
        {"checksum mismatch", flipped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dataFile(), good + c.tail);
        auto box = open();
        EXPECT_EQ(box->value("a"), QStringLiteral("one"));
        EXPECT_EQ(box->length(), 1);
        // Every damaged tail is cut, leaving exactly the good frame on disk.
        EXPECT_EQ(fileBytes(), good);
    }
}

TEST_F(BoxStoreTest, IntactFramesThatCannotBeDecodedFailTheOpening) {
    // Builds a plain value part: type byte, little-endian byte length, UTF-8 bytes.
    auto text = [](const QByteArray& utf8) {
        QByteArray plain("\x04", 1);
        putLe32(plain, std::uint32_t(utf8.size()));
        return plain + utf8;
    };
    struct Case {
        const char* what;
        QByteArray frame;
    };
    // Each frame here carries a valid checksum, so it counts as intact rather than torn, and
    // opening must throw instead of cutting. "Length disagrees" keeps only one of the two declared
    // text bytes. The 32 raw bytes become an IV plus one block with invalid padding. The 20 bytes
    // leave 4 after the IV, which is not a whole block.
    const Case cases[] = {
        {"unknown key type", handFrame(key, "a", encryptedPlain(key, text("x")), 7)},
        {"text value not UTF-8", handFrame(key, "a", encryptedPlain(key, text("\xff\xfe")))},
        {"key not UTF-8", handFrame(key, "\xc3", encryptedPlain(key, text("x")))},
        {"length disagrees with the text", handFrame(key, "a", encryptedPlain(key, text("xy").left(6)))},
        {"filling invalid", handFrame(key, "a", QByteArray(16, '\1') + QByteArray(16, '\2'))},
        {"value part not whole blocks", handFrame(key, "a", QByteArray(20, '\1'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dataFile(), c.frame);
        EXPECT_THROW(open(), VarnoError);
    }

    // The same layout, well-formed, opens: the cases above fail for their one fault only.
    writeFile(dataFile(), handFrame(key, "a", encryptedPlain(key, text("x"))));
    EXPECT_EQ(open()->value("a"), QStringLiteral("x"));
}

TEST_F(BoxStoreTest, TextsReadBackExactlyAsWrittenWhateverTheirFirstCharacter) {
    // U+FEFF is the byte order mark. The test checks it is neither stripped nor added, whether it
    // leads, stands alone, repeats or sits inside a text.
    const QString bom(QChar(0xFEFF));
    struct Case {
        const char* what;
        QString key;
        QString value;
    };
    const Case cases[] = {
        {"value led by U+FEFF", QStringLiteral("a"), bom + QStringLiteral("[1]")},
        {"key led by U+FEFF", bom + QStringLiteral("b"), QStringLiteral("x")},
        {"value of U+FEFF alone", QStringLiteral("c"), bom},
        {"two of them", QStringLiteral("d"), bom + bom + QStringLiteral("y")},
        {"U+FEFF inside", QStringLiteral("e"), QStringLiteral("x") + bom},
    };
    {
        auto box = open();
        for (const Case& c : cases)
            box->write(c.key, c.value);
    }
    auto box = open();
    EXPECT_EQ(box->length(), int(std::size(cases)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(box->value(c.key), c.value);
    }
}

TEST_F(BoxStoreTest, IntactFrameTooShortForAKeyIsPassedOverAlone) {
    QByteArray before;
    QByteArray after;
    {
        auto box = open();
        box->write("a", "one");
        before = fileBytes();
        box->write("b", "two");
        after = fileBytes().mid(before.size());
    }
    // Seals an arbitrary body with a correct length and checksum, giving frames that pass the
    // integrity checks yet are too short to hold a key.
    auto sealed = [this](QByteArray body) {
        QByteArray frame;
        putLe32(frame, std::uint32_t(4 + body.size() + 4));
        frame.append(body);
        putLe32(frame, frameCrc(key, frame));
        return frame;
    };
    struct Case {
        const char* what;
        QByteArray frame;
    };
    // The bodies are too short in four ways: no key type at all, a type with no length byte, a
    // declared key length of 5 with only 2 bytes, and an integer-type key with too few bytes.
    const Case cases[] = {
        {"eight bytes, no key type", sealed({})},
        {"text key without its length", sealed(QByteArray("\x01", 1))},
        {"text key longer than the frame", sealed(QByteArray("\x01\x05" "ab", 4))},
        {"integer key cut short", sealed(QByteArray("\x00\x07\x00", 3))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = before + c.frame + after;
        writeFile(dataFile(), file);
        auto box = open();
        EXPECT_EQ(box->value("a"), QStringLiteral("one"));
        EXPECT_EQ(box->value("b"), QStringLiteral("two"));
        EXPECT_EQ(box->length(), 2);
        // Because the short frame is intact, it is skipped in place. The frame after it is still
        // read, and the file is left exactly as written.
        EXPECT_EQ(fileBytes(), file); // nothing cut: the frames after it are intact
    }
}

TEST_F(BoxStoreTest, ValuesOfOtherKindsAreKeptButNotRead) {
    // A value part with a type byte other than 4 decrypts fine. The key counts as present, but
    // value() gives nothing.
    const QByteArray other = handFrame(key, "n", encryptedPlain(key, QByteArray("\x03\x00\x00\x00\x00", 5)));
    writeFile(dataFile(), other);
    auto box = open();
    EXPECT_TRUE(box->contains("n"));
    EXPECT_FALSE(box->value("n").has_value());
}

TEST_F(BoxStoreTest, FileWrittenWithAnotherKeyOpensEmptyAndIsEmptied) {
    open(keyOf('a'))->write("all_tasks", "[1,2,3]");
    ASSERT_GT(fileBytes().size(), 0);

    // Under key 'b' every frame written with key 'a' fails its checksum, so the box opens empty.
    auto box = open(keyOf('b'));
    EXPECT_EQ(box->length(), 0);
    // The unreadable frames are cut, leaving an empty file.
    EXPECT_EQ(fileBytes().size(), 0);
}

TEST_F(BoxStoreTest, LeftoverCompactionFileIsDroppedOrCompleted) {
    {
        auto box = open();
        box->write("k", "from data");
    }
    // The bytes of a first data file are saved, then that file is removed. A second box then
    // writes a different value into a new data file, whose bytes serve as the compaction file
    // below.
    const QByteArray dataBytes = fileBytes();
    QFile::remove(dataFile());
    {
        auto box = open();
        box->write("k", "from compaction");
    }
    const QByteArray compactionBytes = fileBytes();

    // Beside a data file: an unfinished compaction, deleted.
    writeFile(dataFile(), dataBytes);
    writeFile(compactionFile(), compactionBytes);
    // When both files exist, the data file wins and the compaction file is deleted.
    EXPECT_EQ(open()->value("k"), QStringLiteral("from data"));
    EXPECT_FALSE(QFile::exists(compactionFile()));

    // Alone: a compaction that only missed its rename; it becomes the data file.
    QFile::remove(dataFile());
    writeFile(compactionFile(), compactionBytes);
    // When only the compaction file exists, it is renamed to the data file unchanged.
    EXPECT_EQ(open()->value("k"), QStringLiteral("from compaction"));
    EXPECT_FALSE(QFile::exists(compactionFile()));
    EXPECT_EQ(fileBytes(), compactionBytes);
}

TEST_F(BoxStoreTest, CompactionAfterSixtyOneSupersededFramesKeepsCurrentValues) {
    auto box = open();
    // Five live keys. Rewriting e supersedes one frame, and 59 rewrites of a bring the count to
    // 60.
    for (const char* k : {"a", "b", "c", "d", "e"})
        box->write(k, QStringLiteral("first %1").arg(k));
    box->write("e", "final e");
    for (int i = 0; i < 59; ++i)
        box->write("a", QStringLiteral("a%1").arg(i));
    ASSERT_EQ(box->superseded(), 60);
    const qint64 before = fileBytes().size();

    // The 61st superseded frame triggers compaction, which brings the count back to zero and
    // shrinks the file.
    box->write("a", "final a"); // the 61st superseded frame
    EXPECT_EQ(box->superseded(), 0);
    const QByteArray after = fileBytes();
    EXPECT_LT(after.size(), before);
    EXPECT_FALSE(QFile::exists(compactionFile()));

    // Current frames only, in file order: b, c, d, e, a.
    qint64 at = 0;
    QList<QByteArray> keys;
    while (at < after.size()) {
        // Each frame's key length is at byte 5 and its key starts at byte 6. The frame's own
        // length field moves to the next frame.
        keys << after.mid(at + 6, after[at + 5]);
        at += le32(after, at);
    }
    // Compaction keeps the current frames in their old file order. e's current frame precedes a's,
    // which was written last.
    EXPECT_EQ(keys, (QList<QByteArray>{"b", "c", "d", "e", "a"}));

    // Writes continue after the compacted frames, and all of it reopens.
    box->write("f", "new");
    box.reset();
    auto again = open();
    EXPECT_EQ(again->length(), 6);
    EXPECT_EQ(again->value("a"), QStringLiteral("final a"));
    EXPECT_EQ(again->value("b"), QStringLiteral("first b"));
    EXPECT_EQ(again->value("e"), QStringLiteral("final e"));
    EXPECT_EQ(again->value("f"), QStringLiteral("new"));
    EXPECT_EQ(again->superseded(), 0);
}

TEST_F(BoxStoreTest, BoxOfLargeValuesStaysNearOneCopyOfItsData) {
    // One sync's writes to the tasks box: the list, then its time stamp.
    const QString list = QString(300 * 1024, QLatin1Char('t'));
    auto box = open();
    qint64 largest = 0;
    for (int sync = 0; sync < 6; ++sync) {
        box->write("all_tasks", list + QString::number(sync));
        box->write("cached_at", QStringLiteral("2026-03-01T09:30:0%1.000").arg(sync));
        largest = std::max(largest, fileBytes().size());
        SCOPED_TRACE(sync);
        // After each sync the file holds at most twice its live bytes, and fileSize() matches the
        // real file size.
        EXPECT_LE(box->fileSize(), 2 * box->liveSize());
        EXPECT_EQ(fileBytes().size(), box->fileSize());
    }
    // The +100 allows for frame overhead and the time-stamp frame.
    EXPECT_LT(largest, 3 * (list.size() + 100)); // never a third copy after a sync
    box.reset();
    auto again = open();
    EXPECT_EQ(again->value("all_tasks"), list + QStringLiteral("5"));
    EXPECT_EQ(again->value("cached_at"), QStringLiteral("2026-03-01T09:30:05.000"));

    // Small values keep to the frame count: sixty superseded frames are no reason yet.
    auto small = Box::open(dir.path(), QStringLiteral("settings_cache_v2"), BoxCipher(key));
    for (int i = 0; i < 61; ++i)
        small->write("app_settings", QStringLiteral("{\"n\":%1}").arg(i));
    // Sixty-one writes of one key leave 60 superseded frames, below the 61 that trigger
    // compaction, so small values do not compact yet.
    EXPECT_EQ(small->superseded(), 60);
}

TEST_F(BoxStoreTest, ClearEmptiesTheFile) {
    auto box = open();
    box->write("a", "1");
    box->write("a", "2");
    // clear() resets both counts and truncates the file to zero bytes. Later writes start from an
    // empty file and reopen normally.
    box->clear();
    EXPECT_EQ(box->length(), 0);
    EXPECT_EQ(box->superseded(), 0);
    EXPECT_EQ(fileBytes().size(), 0);
    box->write("b", "3");
    box.reset();
    auto again = open();
    EXPECT_EQ(again->length(), 1);
    EXPECT_EQ(again->value("b"), QStringLiteral("3"));
}

TEST_F(BoxStoreTest, LockHeldElsewhereMakesOpeningFail) {
    {
        auto box = open();
        // The lock is also refused inside the same process while the first box is open.
        EXPECT_THROW(open(), VarnoError); // a second opening in this process too
    }

    // Another process takes the lock and holds it until told to go.
    LockHolder other(Box::lockPath(dir.path(), name));
    ASSERT_TRUE(other.held());
    try {
        open();
        ADD_FAILURE() << "opened a box held by another process";
    } catch (const VarnoError& e) {
        // A lock held by another process is reported with the Locked kind, not just any
        // VarnoError.
        EXPECT_EQ(e.kind(), VarnoError::Kind::Locked);
    }

    other.release();
    EXPECT_NO_THROW(open());
}

TEST_F(BoxStoreTest, WriteFailingMidFrameKeepsOldValueAndACleanFile) {
    // -1 gives FailingFile an unlimited budget.
    qint64 budget = -1; // unlimited
    auto files = [&budget](const QString& path) -> std::unique_ptr<QFile> {
        return std::make_unique<FailingFile>(path, &budget);
    };
    auto box = open(key, files);
    box->write("all_tasks", "old");
    const QByteArray clean = fileBytes();

    // Ten bytes is less than any frame, so the write tears partway through the frame.
    budget = 10;
    EXPECT_THROW(box->write("all_tasks", "new value that does not fit"), VarnoError);
    EXPECT_EQ(box->value("all_tasks"), QStringLiteral("old"));
    EXPECT_EQ(box->superseded(), 0);
    // After the failed write the partial bytes are gone: the file matches the state before, and
    // memory still holds the old value.
    EXPECT_EQ(fileBytes(), clean);

    budget = -1;
    // Writing resumes after the clean end, and both values survive a reopen.
    box->write("cached_at", "later");
    box.reset();
    auto again = open();
    EXPECT_EQ(again->value("all_tasks"), QStringLiteral("old"));
    EXPECT_EQ(again->value("cached_at"), QStringLiteral("later"));
}

TEST_F(BoxStoreTest, FailedCompactionLeavesTheBoxAsItWas) {
    qint64 budget = -1;
    auto files = [&budget](const QString& path) -> std::unique_ptr<QFile> {
        return std::make_unique<FailingFile>(path, &budget);
    };
    auto box = open(key, files);
    box->write("b", "kept");
    // a0 through a59 are superseded by later a writes, 60 in all. b stays live.
    for (int i = 0; i < 61; ++i)
        box->write("a", QStringLiteral("a%1").arg(i));
    ASSERT_EQ(box->superseded(), 60);
    const qint64 before = fileBytes().size();

    // The 61st superseded frame is written in full (43 bytes); the compaction file is not.
    budget = 43;
    box->write("a", "final a");
    // The failed compaction leaves the count at 61 and the data file grown by one frame. Its
    // partial compaction file is removed.
    EXPECT_EQ(box->superseded(), 61);
    EXPECT_EQ(fileBytes().size(), before + 43);
    EXPECT_FALSE(QFile::exists(compactionFile()));

    budget = -1;
    // The next write retries compaction while the count is still above the threshold.
    box->write("c", "after"); // the next write compacts
    EXPECT_EQ(box->superseded(), 0);
    box.reset();
    auto again = open();
    EXPECT_EQ(again->value("a"), QStringLiteral("final a"));
    EXPECT_EQ(again->value("b"), QStringLiteral("kept"));
    EXPECT_EQ(again->value("c"), QStringLiteral("after"));
}

TEST_F(BoxStoreTest, FileLostAfterCompactionIsReopenedOrClearedAway) {
    // Opens of the data file fail while `failing` is above zero (a path that cannot exist).
    int failing = 0;
    // While `failing` is positive, each open of the data file gets a path that cannot exist, so
    // that open fails. Every other path opens normally.
    auto files = [&](const QString& path) -> std::unique_ptr<QFile> {
        if (path == dataFile() && failing > 0) {
            --failing;
            return std::make_unique<QFile>(dir.path() + QStringLiteral("/missing/folder/file"));
        }
        return std::make_unique<QFile>(path);
    };
    auto compactWithLostFile = [&](Box& box) {
        box.write("b", "kept");
        for (int i = 0; i < 61; ++i)
            box.write("a", QStringLiteral("a%1").arg(i));
        // The failure hits the data file's reopen after compaction has already renamed the
        // compacted file into place.
        failing = 1; // the reopen after the compaction's rename
        box.write("a", "final a");
    };

    {
        auto box = open(key, files);
        compactWithLostFile(*box);
        // The next write opens the data file again, so the compacted values and the new one are
        // all kept on disk.
        box->write("c", "after"); // opens the file again and goes on
        EXPECT_EQ(box->value("a"), QStringLiteral("final a"));
    }
    {
        auto again = open();
        EXPECT_EQ(again->value("a"), QStringLiteral("final a"));
        EXPECT_EQ(again->value("b"), QStringLiteral("kept"));
        EXPECT_EQ(again->value("c"), QStringLiteral("after"));
        again->clear();
    }

    // The file stays out of reach: clearing still forgets everything, in memory and on disk.
    {
        auto box = open(key, files);
        compactWithLostFile(*box);
        // With every reopen failing, clear() must still empty memory without throwing.
        failing = 1000;
        EXPECT_NO_THROW(box->clear());
        EXPECT_EQ(box->length(), 0);
        EXPECT_FALSE(box->value("b").has_value());
    }
    failing = 0;
    // With normal files again, the box opens empty, so the clear also removed the data on disk.
    EXPECT_EQ(open()->length(), 0);
}

TEST_F(BoxStoreTest, DeletingFilesRemovesTheWholeSet) {
    open()->write("a", "1");
    writeFile(compactionFile(), "x");
    Box::deleteFiles(dir.path(), name);
    EXPECT_FALSE(QFile::exists(dataFile()));
    EXPECT_FALSE(QFile::exists(compactionFile()));
    EXPECT_FALSE(QFile::exists(Box::lockPath(dir.path(), name)));
    // Deleting a set whose files are already gone does not throw.
    EXPECT_NO_THROW(Box::deleteFiles(dir.path(), name)); // nothing there is no failure
}

} // namespace
