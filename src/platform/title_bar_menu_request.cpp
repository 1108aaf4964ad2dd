/*
 * Converts a title bar menu request to and from the argument sent over its channel. toArgument
 * writes ordered pairs: each label under its entry's id, then the fixed keys, then "items" as a
 * list of per-entry maps without labels. fromArgument reads the same keys back and takes each
 * item's label from the top-level pair named by its id, so both sides depend on these key names
 * matching.
 */
#include "platform/title_bar_menu_request.h"

#include "platform/ordered_arguments.h"

#include <QVariantList>
#include <QVariantMap>

namespace {

const QString itemsKey = QStringLiteral("items");

// A separator's map carries only the flag. Other entries carry their state but no label, since the
// label is already stored under the id.
QVariantMap itemArgument(const MenuEntry& entry) {
    if (entry.separator)
        return {{QStringLiteral("separator"), true}};
    return {{QStringLiteral("id"), entry.id},
            {QStringLiteral("heading"), entry.heading},
            {QStringLiteral("checkable"), entry.checkable},
            {QStringLiteral("checked"), entry.checked},
            {QStringLiteral("enabled"), entry.enabled}};
}

// Only a true Bool counts: a string "true" or the number 1 yields `otherwise`, as does a missing
// value.
bool flag(const QVariant& value, bool otherwise = false) {
    return value.typeId() == QMetaType::Bool ? value.toBool() : otherwise;
}

} // namespace

QVariant TitleBarMenuRequest::toArgument() const {
    OrderedArguments arguments;
    for (const auto& [id, label] : labels)
        arguments.append({id, label});
    arguments.append({QStringLiteral("aboutTitle"), aboutTitle});
    arguments.append({QStringLiteral("aboutBody"), aboutBody});
    arguments.append({QStringLiteral("showLogout"), showLogout});
    arguments.append({QStringLiteral("dark"), dark});
    arguments.append({QStringLiteral("anchorLeft"), anchor.left()});
    arguments.append({QStringLiteral("anchorTop"), anchor.top()});
    arguments.append({QStringLiteral("anchorRight"), anchor.right()});
    arguments.append({QStringLiteral("anchorBottom"), anchor.bottom()});
    QVariantList drawn;
    for (const MenuEntry& entry : items)
        drawn.append(itemArgument(entry));
    arguments.append({itemsKey, drawn});
    return QVariant::fromValue(arguments);
}

TitleBarMenuRequest TitleBarMenuRequest::fromArgument(const QVariant& argument) {
    const auto value = [&argument](const char* key) {
        return argumentValue(argument, QString::fromLatin1(key));
    };
    TitleBarMenuRequest request;
    request.aboutTitle = value("aboutTitle").toString();
    request.aboutBody = value("aboutBody").toString();
    request.showLogout = flag(value("showLogout"));
    request.dark = flag(value("dark"));
    // Missing corners read as 0, so an argument without an anchor gives an empty rectangle at the
    // origin.
    request.anchor = QRectF(QPointF(value("anchorLeft").toDouble(), value("anchorTop").toDouble()),
                            QPointF(value("anchorRight").toDouble(), value("anchorBottom").toDouble()));
    for (const QVariant& item : argumentValue(argument, itemsKey).toList()) {
        const QVariantMap fields = item.toMap();
        MenuEntry entry;
        entry.separator = flag(fields.value(QStringLiteral("separator")));
        if (!entry.separator) {
            entry.id = fields.value(QStringLiteral("id")).toString();
            // An entry without an id is skipped, because it has no label to look up and nothing to
            // report when triggered; separators are always kept.
            if (entry.id.isEmpty())
                continue;
            entry.label = argumentValue(argument, entry.id).toString();
            entry.heading = flag(fields.value(QStringLiteral("heading")));
            entry.checkable = flag(fields.value(QStringLiteral("checkable")));
            // A checked state on an entry that is not checkable is dropped.
            entry.checked = entry.checkable && flag(fields.value(QStringLiteral("checked")));
            // Enabled defaults to true when it is missing or not a Bool, while every other flag
            // defaults to false.
            entry.enabled = flag(fields.value(QStringLiteral("enabled")), true);
        }
        request.items.append(entry);
    }
    return request;
}
