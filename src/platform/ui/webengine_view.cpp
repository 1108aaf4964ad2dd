/*
 * Gives the page the client's own context menu, built from the engine's last context-menu request,
 * and watches the engine's rendering child for input. event() puts the view as event filter on
 * each widget child once it is polished, and eventFilter then sees the child's clicks, touches,
 * key presses and wheel turns. Each press counts a gesture that takeGesture hands out once, and
 * Ctrl+wheel turns into whole zoom steps for onZoomWheel.
 */
#include "platform/ui/webengine_view.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWheelEvent>

void WebEngineView::contextMenuEvent(QContextMenuEvent* event) {
    const QWebEngineContextMenuRequest* request = lastContextMenuRequest();
    if (!request || !page())
        return;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](QWebEnginePage::WebAction action) {
        menu->addAction(page()->action(action));
    };
    if (request->isContentEditable()) {
        if (!request->misspelledWord().isEmpty()) {
            for (const QString& suggestion : request->spellCheckerSuggestions()) {
                QAction* replace = menu->addAction(suggestion);
                QFont bold = replace->font();
                bold.setBold(true);
                replace->setFont(bold);
                connect(replace, &QAction::triggered, page(),
                        [page = page(), suggestion] { page->replaceMisspelledWord(suggestion); });
            }
            // Only suggestions come before this point, so a misspelled word with no suggestions
            // adds no separator at the top.
            if (!menu->isEmpty())
                menu->addSeparator();
        }
        add(QWebEnginePage::Undo);
        add(QWebEnginePage::Redo);
        menu->addSeparator();
        add(QWebEnginePage::Cut);
        add(QWebEnginePage::Copy);
        add(QWebEnginePage::Paste);
        menu->addSeparator();
        add(QWebEnginePage::SelectAll);
    } else if (!request->selectedText().isEmpty()) {
        add(QWebEnginePage::Copy);
    }
    if (!request->linkUrl().isEmpty()) {
        if (!menu->isEmpty())
            menu->addSeparator();
        add(QWebEnginePage::CopyLinkToClipboard);
    }
    // Nothing applied, such as a plain click with no selection and no link; a menu never popped up
    // never closes, so WA_DeleteOnClose would not free it.
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}

bool WebEngineView::takeGesture() {
    // Refused when this gesture was already taken, when none has happened yet, or when it is older
    // than gestureLifetime (5000 ms), so one click allows at most one download or print.
    if (m_gestures == m_usedGesture || !m_lastGesture.isValid() ||
        m_lastGesture.elapsed() > std::chrono::milliseconds(gestureLifetime).count())
        return false;
    m_usedGesture = m_gestures;
    return true;
}

bool WebEngineView::event(QEvent* event) {
    // The engine renders into a child widget made when the page first renders; the wheel
    // reaches that child, not the view.
    if (event->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            child->removeEventFilter(this);
            child->installEventFilter(this);
        }
    }
    return QWebEngineView::event(event);
}

bool WebEngineView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::KeyPress:
        // A count rather than a flag lets takeGesture tell a new press from one already used.
        ++m_gestures;
        m_lastGesture.start();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers().testFlag(Qt::ControlModifier)) {
            // A touchpad sends many small deltas: one step per notch's worth.
            m_wheelRest += wheel->angleDelta().y();
            // DefaultDeltasPerStep is 120: deltas of 50, 50 and 50 leave a rest of 150, giving 1
            // step and a rest of 30; a rest of -130 gives -1 step and keeps -10.
            const int steps = m_wheelRest / QWheelEvent::DefaultDeltasPerStep;
            m_wheelRest -= steps * QWheelEvent::DefaultDeltasPerStep;
            if (steps != 0 && onZoomWheel)
                onZoomWheel(steps);
            // Consumed even with no whole step yet, so partial deltas never reach the engine
            // either.
            return true; // never the engine's own zoom
        }
    }
    return QWebEngineView::eventFilter(watched, event);
}
