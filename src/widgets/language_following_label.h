#pragma once

#include <QString>

#include <functional>

class QAbstractButton;

// Gives a button that draws only a glyph its accessible name, looked up in the current
// language each time assistive technology asks, as its tooltip is: a language change
// after the button was built shows at once.
void followLanguageInAccessibleName(QAbstractButton* button, std::function<QString()> label);
