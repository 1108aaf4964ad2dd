#pragma once

#include <QSize>
#include <QString>

#include <functional>
#include <vector>

class QWidget;

// The screenshot registry. A shot builds one top-level widget in the state to show;
// the program sizes it, lets it settle, grabs it (with any dialog it has opened drawn
// on top) and deletes it.
namespace shots {

struct Shot {
    QString name;
    std::function<QWidget*()> make;
    QSize size;
    int settleMs;
};

bool registerShot(const QString& name, std::function<QWidget*()> make, QSize size = QSize(1100, 780),
                  int settleMs = 1300);
const std::vector<Shot>& all();

// Languages most shots are rendered in.
const QStringList& languages();

} // namespace shots
