#include "widgets/accessible_roles.h"

#include "widgets/accessible_events.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QWidget>

namespace accessibleRoles {

namespace {

const char* windowProperty = "varnoAccessibleWindow";

QAccessibleInterface* containerRoles(const QString& className, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    // Asked once per class from the most derived up: a widget class with an interface of
    // its own (a label, a scroll area) has it before its QFrame base is reached.
    if (className == QLatin1String("QWidget") && widget->property(windowProperty).toBool())
        return new QAccessibleWidget(widget, QAccessible::Window);
    if (className == QLatin1String("QFrame")) {
        const QFrame::Shape shape = static_cast<QFrame*>(widget)->frameShape();
        const bool line = shape == QFrame::HLine || shape == QFrame::VLine;
        return new QAccessibleWidget(widget, line ? QAccessible::Separator : QAccessible::Grouping);
    }
    return nullptr;
}

} // namespace

void install() {
    static const bool installed = [] {
        QAccessible::installFactory(containerRoles);
        installAccessibleEventMending();
        return true;
    }();
    Q_UNUSED(installed);
}

void markWindow(QWidget* window) {
    window->setProperty(windowProperty, true);
    install();
}

} // namespace accessibleRoles
