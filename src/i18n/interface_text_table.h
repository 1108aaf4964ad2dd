#pragma once

#include <QHash>
#include <QString>

#include <initializer_list>
#include <utility>

// The text table behind InterfaceTexts, in two files: English and French (every key), then
// the other languages, which fall back to English for some.
namespace InterfaceTextTable {

using Entries = std::initializer_list<std::pair<const char16_t*, const char16_t*>>;
using KeyMap = QHash<QString, QString>;

KeyMap toMap(Entries entries);
const KeyMap& english();
const KeyMap& french();
// Every language by its code.
const QHash<QString, KeyMap>& table();

} // namespace InterfaceTextTable
