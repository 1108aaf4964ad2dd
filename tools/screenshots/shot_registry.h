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
    int settleMs; // the longest it may take to settle
};

bool registerShot(const QString& name, std::function<QWidget*()> make, QSize size = QSize(1100, 780),
                  int settleMs = 1300);
const std::vector<Shot>& all();

// Runs the event loop until the state `window` shows has settled: something has been
// painted, then nothing for a moment (animations over, the state's own steps taken), or
// `limitMs` have passed (a state that moves for ever, such as a spinner).
void settle(int limitMs);

// Runs `step` once `window` has shown its first frame (outside that paint): a state's own
// step (a hover, an opened menu, the focus) is taken on what the user would see.
void afterFirstFrameThen(QWidget* window, std::function<void()> step);

// Languages most shots are rendered in.
const QStringList& languages();

} // namespace shots
