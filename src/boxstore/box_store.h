#pragma once

#include "boxstore/box.h"

#include <QCoroTask>
#include <QString>
#include <QThreadPool>

#include <map>
#include <memory>

// The process-wide set of open boxes in one folder. Boxes are addressed by name (case
// does not matter) and stay open until deleted or the store is initialised again.
class BoxStore {
public:
    static BoxStore& instance();
    BoxStore();
    ~BoxStore();

    // Closes every open box and uses `folder` (created when missing) from now on.
    // Throws VarnoError(Store) when the folder cannot be created.
    void init(const QString& folder);
    const QString& folder() const { return m_folder; }

    // The open box of that name, or opens it. Throws VarnoError(Store).
    QCoro::Task<Box*> openBox(QString name, BoxCipher cipher);
    // The open box of that name, or nullptr.
    Box* box(const QString& name) const;
    // Closes the box when open, then deletes its files. Throws VarnoError(Store).
    QCoro::Task<> deleteBoxFromDisk(QString name);

    // Writes and clears of an open box; VarnoError(Store) when it is not open or the write fails.
    // A value of `largeValue` characters or more is encrypted on another thread.
    QCoro::Task<> put(QString box, QString key, QString value);
    QCoro::Task<> clear(QString box);

    static constexpr qsizetype largeValue = 64 * 1024;

private:
    Box& openOrThrow(const QString& name) const;

    QString m_folder;
    std::map<QString, std::unique_ptr<Box>> m_boxes;
    // Opens and large writes, one at a time and in order; nothing of a box is shared with it.
    QThreadPool m_worker;
    std::map<QString, int> m_pending; // operations of a box waiting for the worker, by name
};
