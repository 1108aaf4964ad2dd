#pragma once

#include <nlohmann/json.hpp>

#include <QString>

// Service records are held as generic JSON in the order the service sent them.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }
