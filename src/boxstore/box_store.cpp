#include "boxstore/box_store.h"

#include "core/errors.h"
#include "core/worker.h"

#include <QDir>

BoxStore& BoxStore::instance() {
    static BoxStore store;
    return store;
}

BoxStore::BoxStore() {
    m_worker.setMaxThreadCount(1);
}

BoxStore::~BoxStore() = default;

namespace {
// Counts a box's operation as under way for as long as it lives.
class PendingOperation {
public:
    explicit PendingOperation(int& count)
        : m_count(count) {
        ++m_count;
    }
    ~PendingOperation() { --m_count; }
    PendingOperation(const PendingOperation&) = delete;
    PendingOperation& operator=(const PendingOperation&) = delete;

private:
    int& m_count;
};
} // namespace

void BoxStore::init(const QString& folder) {
    m_boxes.clear();
    if (!QDir().mkpath(folder))
        throw VarnoError(VarnoError::Kind::Store, "box folder cannot be created");
    m_folder = folder;
}

QCoro::Task<Box*> BoxStore::openBox(QString name, BoxCipher cipher) {
    const QString id = name.toLower();
    if (const auto it = m_boxes.find(id); it != m_boxes.end())
        co_return it->second.get();
    // Reading and decrypting every frame of a large box takes a while: off this thread.
    auto opened = Box::openUnread(m_folder, name, cipher);
    const QString file = Box::dataPath(m_folder, name);
    // Named, not a temporary of the awaited expression: GCC 12 destroys those twice.
    auto read = [file, cipher] { return Box::readFrames(file, cipher); };
    Box::Frames frames = co_await async::onWorker(std::move(read), &m_worker);
    opened->takeFrames(std::move(frames));
    Box* box = opened.get();
    m_boxes[id] = std::move(opened);
    co_return box;
}

Box* BoxStore::box(const QString& name) const {
    const auto it = m_boxes.find(name.toLower());
    return it == m_boxes.end() ? nullptr : it->second.get();
}

QCoro::Task<> BoxStore::deleteBoxFromDisk(QString name) {
    m_boxes.erase(name.toLower());
    Box::deleteFiles(m_folder, name);
    co_return;
}

Box& BoxStore::openOrThrow(const QString& name) const {
    Box* open = box(name);
    if (!open)
        throw VarnoError(VarnoError::Kind::Store, "box is not open");
    return *open;
}

QCoro::Task<> BoxStore::put(QString box, QString key, QString value) {
    const QString id = box.toLower();
    if (value.size() < largeValue && m_pending[id] == 0) {
        openOrThrow(box).write(key, value);
        co_return;
    }
    // A large value is encrypted on the store's worker. Until it is written, every later
    // write and clear of the box takes its turn there too, so they land in the order asked.
    PendingOperation pending(m_pending[id]);
    const boxframe::KeyId keyId = boxframe::textKey(key);
    const BoxCipher cipher = openOrThrow(box).cipher();
    auto encode = [keyId, value, cipher] { return boxframe::encodeFrame(keyId, value, cipher); };
    const QByteArray frame = co_await async::onWorker(std::move(encode), &m_worker);
    Box& target = openOrThrow(box); // it may have been deleted or opened again meanwhile
    if (target.cipher().keyChecksum() != cipher.keyChecksum())
        throw VarnoError(VarnoError::Kind::Store, "box was opened with another key meanwhile");
    target.writeFrame(key, value, frame);
}

QCoro::Task<> BoxStore::clear(QString box) {
    const QString id = box.toLower();
    if (m_pending[id] > 0) {
        PendingOperation pending(m_pending[id]);
        auto turn = [] {};
        co_await async::onWorker(std::move(turn), &m_worker);
    }
    openOrThrow(box).clear();
}
