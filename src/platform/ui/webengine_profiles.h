#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

class QWebEngineProfile;
class QWebEngineView;
class WebEngineController;
class WebEnginePage;

// The engine's profiles, one per user-data folder for the whole process, and the views
// started ahead of the first controller on a folder.
namespace webengine {

// Two views on one folder (a new home screen while the old one is still going) must not
// open the same storage twice: they share this profile.
QWebEngineProfile* profileFor(const QString& folder);

struct WarmView {
    QPointer<QWebEngineView> view;
    QPointer<WebEnginePage> page;
    QMetaObject::Connection quitting;
};

// The warmed view of `folder`, given to its first controller; a new one for the others.
WarmView takeView(const QString& folder, QWebEngineProfile* profile, WebEngineController* owner);

// Starts the engine for `folder` over the next turns of the event loop: its profile,
// then a hidden page with its renderer, for takeView to hand over.
void warmUp(const QString& folder);

} // namespace webengine
