#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QWidget;

// The two themes of the native screens (splash, login, offline list, dialogs). The web
// application draws itself. Views that set their own colours override these locally.
namespace VarnoTheme {

namespace colors {
inline constexpr QRgb violet = 0xFF6C63FF;
inline constexpr QRgb violetHover = 0xFF5148E0;
inline constexpr QRgb violetDeep = 0xFF3F37C9; // the focus edge on violet
inline constexpr QRgb error = 0xFFEF4444;
inline constexpr QRgb errorTint = 0xFFFEE2E2; // behind an error message
inline constexpr QRgb success = 0xFF10B981;
inline constexpr QRgb ink = 0xFF111827;
inline constexpr QRgb body = 0xFF4B5563;  // secondary text
inline constexpr QRgb label = 0xFF374151; // field labels, hovered quiet buttons
inline constexpr QRgb muted = 0xFF6B7280;
inline constexpr QRgb hint = 0xFF9CA3AF;
inline constexpr QRgb hairline = 0xFFE5E7EB;
inline constexpr QRgb page = 0xFFF4F5F7;
inline constexpr QRgb surface = 0xFFF3F4F6; // a recessed track (the segmented tabs)
inline constexpr QRgb navy = 0xFF13152A;
inline constexpr QRgb amber = 0xFFF59E0B;
inline constexpr QRgb heading = 0xFF1F2937;
inline constexpr QRgb border = 0xFFD1D5DB;
inline constexpr QRgb blue = 0xFF3B82F6;
inline constexpr QRgb pink = 0xFFEC4899;
inline constexpr QRgb white = 0xFFFFFFFF;
} // namespace colors

struct Theme {
    bool dark = false;
    QPalette palette;
    QFont font;
    bool hasFont = false;
    // Component styles; selectors name widget classes or a "varnoRole" property, so
    // widgets that style themselves are not touched.
    QString styleSheet;
};

// The window chrome: the frame, its title bar, the caption buttons and the native
// title-bar menu. Only the "dark" chrome theme is dark.
struct ChromeColors {
    QColor background; // frame and bar
    QColor border;     // the bar's 1 px bottom line
    QColor foreground; // glyphs and the fallback logo
    QColor hover;      // a hovered caption or menu button
    QColor closeHover; // the hovered close button
    QColor menuBackground;
    QColor menuText;
    QColor menuMuted; // the product entry
    QColor menuSelection;
    QColor menuSeparator;
};
ChromeColors chromeColors(bool dark);

// Built anew on each call; they hold no state.
Theme lightTheme();
Theme darkTheme();

// Palette and font go to the whole application (dialogs are windows of their own and
// would not inherit them), the component styles to `root` and everything inside it.
void apply(const Theme& theme, QWidget* root);

// Font families, the brand's first, then what a Linux desktop usually has.
QStringList fontFamilies(const QString& first = QStringLiteral("Segoe UI"));
// A font of `pixelSize` logical pixels and `weight`, optional letter spacing in pixels.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal, qreal letterSpacing = 0,
           const QString& first = QStringLiteral("Segoe UI"));

// The app bar title: white, 18, weight 700, letter spacing -0.3.
QFont appBarTitleFont();

// `css` with every "@name" of a colour above (@violet, @ink, @muted...) written as
// "#rrggbb"; other text is left as it is.
QString themed(QString css);
// "#rrggbb".
QString hex(QRgb color);

// "color: #RRGGBB;", for a widget whose text alone takes a colour of the theme.
QString textColorStyle(QRgb color);
// A transparent label's text: colour, size in pixels and weight (400, 600, 700...).
QString labelStyle(QRgb color, int pixelSize, int weight);
// The login screen's component styles (card, fields, buttons, links, waiting panel).
QString loginStyleSheet();
// The home screen's load-failed text and its retry link.
QString loadFailedTextStyle();
QString retryLinkStyle();

// Marks a widget for one of the theme's component styles ("raised", "text", "card",
// "divider", "appBar", "appBarTitle", "snackBar", "fab", "bottomNav").
void setRole(QWidget* widget, const char* role);

} // namespace VarnoTheme
