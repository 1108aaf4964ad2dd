#include "boxstore/box_store.h"

#include "core/errors.h"

#include <QDir>

BoxStore& BoxStore::instance() {
    static BoxStore store;
    return store;
}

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
    auto opened = Box::open(m_folder, name, cipher);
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
    openOrThrow(box).write(key, value);
    co_return;
}

QCoro::Task<> BoxStore::clear(QString box) {
    openOrThrow(box).clear();
    co_return;
}
