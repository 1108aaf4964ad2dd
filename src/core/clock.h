#pragma once

#include <QDateTime>

#include <optional>

// "Now" for every piece of code that reads the time. Tests may pin it.
class Clock {
public:
    static QDateTime now();
    static void setNow(const QDateTime& fixed);
    static void reset();

private:
    static std::optional<QDateTime>& fixedNow();
};
