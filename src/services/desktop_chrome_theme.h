#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The window chrome's theme: "light", "dark" or "classic"; only "dark" is dark.
class DesktopChromeTheme : public QObject {
    Q_OBJECT
public:
    static DesktopChromeTheme& instance();

    QString theme() const { return m_theme; }
    bool isDark() const { return m_theme == QStringLiteral("dark"); }

    // Anything but exactly "dark", "classic" or "light" becomes "light". An unchanged
    // value does nothing; a change tells the native host and notifies listeners.
    void apply(const std::optional<QString>& value);
    // Tells the native host the current dark/light state; never fails.
    QCoro::Task<> syncNativeCaption();

Q_SIGNALS:
    void changed();

private:
    DesktopChromeTheme() = default;
    QCoro::Task<> _syncNativeCaption();
    QString m_theme = QStringLiteral("light");
};
