/*
 * Sits between Qt's accessibility events and the platform bridge as the installed update handler.
 * Each event passes through mendAccessibleEvent. It first makes sure a focus event for the focused
 * widget has gone out before any other event about that widget. It then swaps the text in a hiding
 * line edit's text events for mask characters. Finally it hands the event on through
 * forwardToBridge, either to the handler installed before or down Qt's own path.
 */
#include "widgets/accessible_events.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>

#include <utility>

namespace {

QAccessible::UpdateHandler handlerBeforeMending = nullptr;
// The widget whose focus was last told, and one told ahead of Qt.
QPointer<QObject> focusTold;
QPointer<QObject> focusToldAhead;

void forwardToBridge(QAccessibleEvent* event) {
    if (handlerBeforeMending) {
        handlerBeforeMending(event);
        return;
    }
    // Qt hands an event to the platform's bridge only while no handler is installed.
    const QAccessible::UpdateHandler current = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(current);
}

QString maskedText(const QLineEdit* field, const QString& text) {
    const QChar mask(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field));
    // One mask character for each character of the text, so the length is told but not the
    // content: three typed letters become three copies of the style's password character.
    return QString(text.size(), mask);
}

// The event a hiding field sends instead of `event`; false when it sends none.
bool forwardMasked(QLineEdit* field, QAccessibleEvent* event) {
    const bool nothingShown = field->echoMode() == QLineEdit::NoEcho;
    switch (event->type()) {
    case QAccessible::TextInserted: {
        // A NoEcho field shows nothing, so the event is swallowed and nothing reaches the bridge.
        if (nothingShown)
            return true;
        const auto* inserted = static_cast<QAccessibleTextInsertEvent*>(event);
        QAccessibleTextInsertEvent masked(field, inserted->changePosition(),
                                          maskedText(field, inserted->textInserted()));
        masked.setCursorPosition(inserted->cursorPosition());
        forwardToBridge(&masked);
        return true;
    }
    case QAccessible::TextRemoved: {
        if (nothingShown)
            return true;
        const auto* removed = static_cast<QAccessibleTextRemoveEvent*>(event);
        QAccessibleTextRemoveEvent masked(field, removed->changePosition(),
                                          maskedText(field, removed->textRemoved()));
        masked.setCursorPosition(removed->cursorPosition());
        forwardToBridge(&masked);
        return true;
    }
    case QAccessible::TextUpdated: {
        if (nothingShown)
            return true;
        const auto* updated = static_cast<QAccessibleTextUpdateEvent*>(event);
        QAccessibleTextUpdateEvent masked(field, updated->changePosition(),
                                          maskedText(field, updated->textRemoved()),
                                          maskedText(field, updated->textInserted()));
        masked.setCursorPosition(updated->cursorPosition());
        forwardToBridge(&masked);
        return true;
    }
    default:
        return false;
    }
}

void mendAccessibleEvent(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (event->type() == QAccessible::Focus) {
        focusTold = object;
        // Qt's own focus event for a widget already told ahead is dropped, so the focus is told
        // once; std::exchange also clears the mark.
        if (object && std::exchange(focusToldAhead, nullptr) == object)
            return;
    } else if (object && object == QApplication::focusWidget() && object != focusTold) {
        // An event about the focused widget that arrives before Qt has told its focus gets a focus
        // event sent ahead of it.
        QAccessibleEvent focus(object, QAccessible::Focus);
        forwardToBridge(&focus);
        focusTold = object;
        focusToldAhead = object;
    }
    auto* field = qobject_cast<QLineEdit*>(object);
    if (field && field->echoMode() != QLineEdit::Normal && forwardMasked(field, event))
        return;
    forwardToBridge(event);
}

} // namespace

void installAccessibleEventMending() {
    static const bool installed = [] {
        handlerBeforeMending = QAccessible::installUpdateHandler(mendAccessibleEvent);
        return true;
    }();
    Q_UNUSED(installed);
}
