#pragma once

#include <QList>
#include <QWidget>

class QPushButton;

// The row of language codes at the top right of the login screen. The current
// language stands out; a narrow window wraps the row onto further lines.
class LanguageSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit LanguageSwitcher(QWidget* parent = nullptr);

    void setCurrent(const QString& code);
    // Its height for the room it has, laid out from the right.
    void placeIn(const QRect& area);

Q_SIGNALS:
    void languageChosen(const QString& code);

private:
    QList<QPushButton*> m_buttons;
};
