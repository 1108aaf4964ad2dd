#pragma once

#include "boxstore/box.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <memory>

// The process-wide set of open boxes in one folder. Boxes are addressed by name (case
// does not matter) and stay open until deleted or the store is initialised again.
class BoxStore {
public:
    static BoxStore& instance();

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
    QCoro::Task<> put(QString box, QString key, QString value);
    QCoro::Task<> clear(QString box);

private:
    Box& openOrThrow(const QString& name) const;

    QString m_folder;
    std::map<QString, std::unique_ptr<Box>> m_boxes;
};
