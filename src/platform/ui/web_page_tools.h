#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// What the user does with the page shown: zoom, find, print and spelling.
class WebPageTools : public QObject {
    Q_OBJECT
public:
    // Matches of a search in the page; `active` counts from 1, 0 when nothing matched.
    struct FindResult {
        int matches = 0;
        int active = 0;
    };

    using QObject::QObject;

    // Page zoom, 1.0 for 100 %; kept across the page's own navigations.
    virtual void setZoomFactor(qreal factor) = 0;
    // Highlights the next (or previous) match of `text`; an empty text clears the search.
    virtual QCoro::Task<FindResult> findText(QString text, bool backward) = 0;
    // Asks for a printer with the system's print dialog, then prints the page: the user's
    // own command. What the page asks for itself (window.print) the adapter allows only
    // for the service's own document after a click in it.
    virtual void printPage() = 0;
    // Spell-checks the page's text fields with the dictionary `language` ("en-US"); an
    // empty name, or one without an installed dictionary, turns spell-checking off.
    virtual void setSpellCheckLanguage(QString language) = 0;

Q_SIGNALS:
    // Ctrl+wheel over the page: a positive `steps` zooms in.
    void zoomWheel(int steps);
};
