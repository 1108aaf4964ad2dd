/*
 * Colours, palettes, fonts and stylesheet text for the app. lightTheme and darkTheme build a
 * Theme, and apply installs its palette and font application-wide and its stylesheet on a root
 * widget. setRole tags widgets with the varnoRole property that the sheets select on. themed and
 * hex turn the named colour constants into CSS text.
 */
#include "widgets/varno_theme.h"

#include <QApplication>
#include <QHash>
#include <QRegularExpression>
#include <QStyle>
#include <QWidget>

namespace VarnoTheme {

namespace {

// Pure white with only the opacity changed, for the translucent dark-chrome colours.
QColor whiteAt(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

} // namespace

// Both branches fill the ten ChromeColors members in order and share the close-button hover
// colour.
ChromeColors chromeColors(bool dark) {
    const QColor closeHover = QColor::fromRgba(0x14EF4444);
    if (dark)
        return {QColor::fromRgba(0xFF111113), whiteAt(0.08), whiteAt(0.90), whiteAt(0.10), closeHover,
                QColor::fromRgba(0xFF1C1C20), whiteAt(0.90), whiteAt(0.55), whiteAt(0.10), whiteAt(0.08)};
    return {QColor(Qt::white),
            QColor::fromRgba(0xFFE6E8EF),
            QColor::fromRgba(0xFF2B3245),
            QColor::fromRgba(0xFFF5F3FF),
            closeHover,
            QColor(Qt::white),
            QColor::fromRgba(0xFF2B3245),
            QColor::fromRgba(colors::muted),
            QColor::fromRgba(0xFFF5F3FF),
            QColor::fromRgba(0xFFE6E8EF)};
}

namespace {

// Every disabled text role falls back to the hint colour.
QPalette lightPalette() {
    QPalette p;
    const QColor white(Qt::white), ink = QColor::fromRgba(colors::ink);
    p.setColor(QPalette::Window, QColor::fromRgba(colors::page));
    p.setColor(QPalette::WindowText, ink);
    p.setColor(QPalette::Base, white);
    p.setColor(QPalette::AlternateBase, QColor::fromRgba(colors::page));
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Button, white);
    p.setColor(QPalette::ButtonText, ink);
    p.setColor(QPalette::BrightText, white);
    p.setColor(QPalette::Highlight, QColor::fromRgba(colors::violet));
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Link, QColor::fromRgba(colors::violet));
    p.setColor(QPalette::LinkVisited, QColor::fromRgba(colors::violet));
    p.setColor(QPalette::PlaceholderText, QColor::fromRgba(colors::hint));
    p.setColor(QPalette::ToolTipBase, ink);
    p.setColor(QPalette::ToolTipText, white);
    p.setColor(QPalette::Light, white);
    p.setColor(QPalette::Midlight, QColor::fromRgba(colors::hairline));
    p.setColor(QPalette::Mid, QColor::fromRgba(colors::hairline));
    p.setColor(QPalette::Dark, QColor::fromRgba(colors::muted));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 60));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor::fromRgba(colors::hint));
    return p;
}

QPalette darkPalette() {
    QPalette p;
    // QColor built from a QRgb ignores the alpha byte, so these colours are opaque.
    const QColor white(Qt::white), surface(0xFF1A1D2E), background(0xFF121212);
    p.setColor(QPalette::Window, QColor::fromRgba(colors::navy));
    p.setColor(QPalette::WindowText, white);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, background);
    p.setColor(QPalette::Text, white);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, white);
    // Black here where the light palette uses white.
    p.setColor(QPalette::BrightText, Qt::black);
    p.setColor(QPalette::Highlight, QColor::fromRgba(colors::violet));
    p.setColor(QPalette::HighlightedText, white);
    p.setColor(QPalette::Link, QColor::fromRgba(colors::violet));
    p.setColor(QPalette::PlaceholderText, QColor(0xFF9CA3AF));
    p.setColor(QPalette::ToolTipBase, surface);
    p.setColor(QPalette::ToolTipText, white);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(0xFF6B7280));
    return p;
}

QString lightStyleSheet() {
    const QString violet = hex(colors::violet), ink = hex(colors::ink), muted = hex(colors::muted),
                  hint = hex(colors::hint), hairline = hex(colors::hairline), navy = hex(colors::navy);
    // Placeholders map as %1 violet, %2 ink, %3 muted, %4 hint, %5 hairline, %6 navy. The single
    // arg call fills them all in one pass.
    return QStringLiteral(R"(
QLineEdit {
  background: #ffffff; color: %2; border: 1.5px solid %5; border-radius: 8px;
  padding: 10px 12px; font-size: 13px; selection-background-color: %1; selection-color: #ffffff;
}
QLineEdit:focus { border: 1.5px solid %1; }
QLineEdit:disabled { color: %4; }
QLabel[varnoRole="fieldLabel"] { color: %3; font-size: 12px; font-weight: 600; }
QPushButton[varnoRole="raised"] {
  background: %1; color: #ffffff; border: 2px solid %1; border-radius: 8px;
  padding: 10px 18px; font-size: 14px; font-weight: 600;
}
QPushButton[varnoRole="raised"]:hover { background: #5b52f0; border-color: #5b52f0; }
QPushButton[varnoRole="raised"]:pressed { background: #5148e0; border-color: #5148e0; }
QPushButton[varnoRole="raised"]:disabled { background: #b3aeff; border-color: #b3aeff; color: #ffffff; }
QPushButton[varnoRole="raised"]:focus { border-color: #312e81; }
QPushButton[varnoRole="text"] {
  background: transparent; color: %1; border: 2px solid transparent; border-radius: 6px;
  padding: 4px 8px; font-size: 13px; font-weight: 500;
}
QPushButton[varnoRole="text"]:focus { border-color: %1; }
QPushButton[varnoRole="text"]:hover { background: rgba(108, 99, 255, 0.08); }
QPushButton[varnoRole="text"]:disabled { color: %4; }
QPushButton[varnoRole="fab"] {
  background: %1; color: #ffffff; border: none; border-radius: 28px;
  min-width: 56px; max-width: 56px; min-height: 56px; max-height: 56px;
}
QFrame[varnoRole="card"] { background: #ffffff; border: 1px solid %5; border-radius: 12px; }
QFrame[varnoRole="divider"] { background: %5; border: none; min-height: 1px; max-height: 1px; }
QWidget[varnoRole="appBar"] { background: %6; color: #ffffff; }
QLabel[varnoRole="appBarTitle"] { color: #ffffff; }
QLabel[varnoRole="snackBar"] {
  background: %2; color: #ffffff; font-size: 13px; border-radius: 20px; padding: 10px 18px;
}
QTabBar[varnoRole="bottomNav"] { background: #ffffff; }
QTabBar[varnoRole="bottomNav"]::tab {
  background: transparent; color: %4; font-size: 11px; padding: 8px 12px; border: none;
}
QTabBar[varnoRole="bottomNav"]::tab:selected { color: %1; font-weight: 600; }
QDialog { background: #ffffff; }
QToolTip { background: %2; color: #ffffff; border: none; padding: 4px 8px; border-radius: 4px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: rgba(17, 24, 39, 0.18); border-radius: 3px; min-height: 32px; }
QScrollBar::handle:vertical:hover { background: rgba(17, 24, 39, 0.32); }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }
)")
        .arg(violet, ink, muted, hint, hairline, navy);
}

} // namespace

// Puts the preferred family first and then the fallbacks, skipping any already listed. For "SF Pro
// Display" the result is SF Pro Display, Segoe UI, Inter, Noto Sans, DejaVu Sans.
QStringList fontFamilies(const QString& first) {
    QStringList families{first};
    for (const QString& name :
         {QStringLiteral("Segoe UI"), QStringLiteral("SF Pro Display"), QStringLiteral("Inter"),
          QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")})
        if (!families.contains(name))
            families << name;
    return families;
}

QFont font(int pixelSize, QFont::Weight weight, qreal letterSpacing, const QString& first) {
    QFont f;
    f.setFamilies(fontFamilies(first));
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    // Zero leaves the font's default spacing alone; any other value is absolute, in pixels.
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont appBarTitleFont() {
    // Tightened by 0.3 px per character.
    return font(18, QFont::Bold, -0.3, QStringLiteral("SF Pro Display"));
}

// The light theme also sets a 14 px application font and the light stylesheet.
Theme lightTheme() {
    Theme theme;
    theme.palette = lightPalette();
    theme.font = font(14, QFont::Normal, 0, QStringLiteral("SF Pro Display"));
    theme.hasFont = true;
    theme.styleSheet = lightStyleSheet();
    return theme;
}

// Sets only the dark flag and palette; apply changes the application font only if hasFont is set.
Theme darkTheme() {
    Theme theme;
    theme.dark = true;
    theme.palette = darkPalette();
    return theme;
}

// The palette always changes; the font only when hasFont is set. The stylesheet goes on the root
// only when one is given.
void apply(const Theme& theme, QWidget* root) {
    QApplication::setPalette(theme.palette);
    if (theme.hasFont)
        QApplication::setFont(theme.font);
    if (root)
        root->setStyleSheet(theme.styleSheet);
}

// Qt resolves stylesheet property selectors at polish time, so a widget already polished must be
// unpolished and polished again to pick up its new varnoRole.
void setRole(QWidget* widget, const char* role) {
    widget->setProperty("varnoRole", QString::fromLatin1(role));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// Gives #rrggbb and drops alpha.
QString hex(QRgb color) {
    return QColor::fromRgba(color).name(QColor::HexRgb);
}

// Replaces each @name with the hex form of the matching colour. Names are runs of letters, so
// @violetHover is matched whole and never as @violet. An unknown name is left in place, @
// included, because `from` does not move past it.
QString themed(QString css) {
    static const QHash<QString, QRgb> named{
        {QStringLiteral("violet"), colors::violet},     {QStringLiteral("violetHover"), colors::violetHover},
        {QStringLiteral("violetDeep"), colors::violetDeep}, {QStringLiteral("error"), colors::error},
        {QStringLiteral("errorTint"), colors::errorTint}, {QStringLiteral("success"), colors::success},
        {QStringLiteral("ink"), colors::ink},           {QStringLiteral("body"), colors::body},
        {QStringLiteral("label"), colors::label},       {QStringLiteral("muted"), colors::muted},
        {QStringLiteral("hint"), colors::hint},         {QStringLiteral("hairline"), colors::hairline},
        {QStringLiteral("page"), colors::page},         {QStringLiteral("surface"), colors::surface},
        {QStringLiteral("navy"), colors::navy},         {QStringLiteral("amber"), colors::amber},
        {QStringLiteral("heading"), colors::heading},   {QStringLiteral("border"), colors::border},
        {QStringLiteral("blue"), colors::blue},         {QStringLiteral("pink"), colors::pink},
        {QStringLiteral("white"), colors::white}};
    static const QRegularExpression name(QStringLiteral("@([A-Za-z]+)"));
    QString out;
    qsizetype from = 0;
    for (const QRegularExpressionMatch& m : name.globalMatch(css)) {
        const auto found = named.constFind(m.captured(1));
        if (found == named.constEnd())
            continue;
        // Copies the text between the last replacement and this match, then the colour in place of
        // the token.
        out += QStringView(css).mid(from, m.capturedStart() - from);
        out += hex(*found);
        from = m.capturedEnd();
    }
    // Appends whatever follows the last replaced token, or the whole string when none matched.
    out += QStringView(css).mid(from);
    return out;
}

QString textColorStyle(QRgb color) {
    return QStringLiteral("color: %1;").arg(QColor::fromRgba(color).name());
}

// For example, the error banner's call with 13 and 500 gives "color: #rrggbb; font-size: 13px;
// font-weight: 500; background: transparent;".
QString labelStyle(QRgb color, int pixelSize, int weight) {
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
        .arg(QColor::fromRgba(color).name())
        .arg(pixelSize)
        .arg(weight);
}

// Targets widgets by object name (loginCard, submitButton and others), with fixed colours rather
// than the @names themed resolves. The focus rules for the small link buttons come last, after
// their base rules.
QString loginStyleSheet() {
    return QStringLiteral(R"(
QFrame#loginCard { background: #ffffff; border: 1px solid #E5E7EB; border-radius: 16px; }
QLabel#loginTitle { color: #111827; background: transparent; }
QLabel#loginSubtitle { color: #4B5563; font-size: 15px; background: transparent; }
QLabel#loginVersion { color: #9CA3AF; font-size: 12px; background: transparent; }
QLabel[varnoRole="fieldLabel"] { color: #374151; font-size: 12px; font-weight: 600; background: transparent; }
QLineEdit { font-size: 14px; padding: 0 12px; border-radius: 10px; }
QPushButton#providerButton {
  background: #ffffff; border: 1.5px solid #E5E7EB; border-radius: 10px;
}
QPushButton#providerButton:hover { background: #F9FAFB; border-color: #D1D5DB; }
QPushButton#providerButton:focus { border-color: #6C63FF; }
QPushButton#providerButton:disabled { background: #FAFAFB; }
QPushButton#submitButton, QPushButton#resumeButton {
  background: #6C63FF; border: 2px solid #6C63FF; border-radius: 10px;
}
QPushButton#submitButton:hover, QPushButton#resumeButton:hover { background: #5B52F0; border-color: #5B52F0; }
QPushButton#submitButton:pressed, QPushButton#resumeButton:pressed { background: #5148E0; border-color: #5148E0; }
QPushButton#submitButton:disabled, QPushButton#resumeButton:disabled { background: #8F88FF; border-color: #8F88FF; }
QPushButton#submitButton:focus, QPushButton#resumeButton:focus { border-color: #312E81; }
QLabel#dividerText { color: #9CA3AF; font-size: 12px; background: transparent; }
QFrame#dividerLine { background: #E5E7EB; border: none; min-height: 1px; max-height: 1px; }
QPushButton#forgotLink { background: transparent; border: 2px solid transparent; border-radius: 6px; color: #6C63FF; font-size: 13px; font-weight: 600; padding: 2px 4px; }
QPushButton#forgotLink:hover { color: #5148E0; }
QPushButton#switchLine { background: transparent; border: 2px solid transparent; border-radius: 6px; padding: 4px; }
QPushButton#legalLink { background: transparent; border: 2px solid transparent; border-radius: 4px; color: #9CA3AF; font-size: 12px; text-decoration: underline; padding: 0 4px; }
QPushButton#legalLink:hover { color: #6B7280; }
QLabel#termsText { color: #6B7280; font-size: 12px; background: transparent; }
QLabel#resumeSaved { color: #6B7280; font-size: 12px; font-weight: 600; background: transparent; }
QLabel#resumeQuestion { color: #111827; font-size: 16px; font-weight: 600; background: transparent; }
QPushButton#selectAnother { background: transparent; border: 2px solid transparent; border-radius: 6px; color: #6C63FF; font-size: 13px; font-weight: 600; padding: 4px; }
QPushButton#selectAnother:hover { color: #5148E0; }
QPushButton#langButton { background: transparent; border: 2px solid transparent; border-radius: 6px; padding: 2px 4px; }
QPushButton#langButton:hover { background: rgba(108, 99, 255, 0.08); }
QLabel#waitingTitle { color: #111827; font-size: 18px; font-weight: 700; background: transparent; }
QLabel#waitingBody { color: #6B7280; font-size: 13px; background: transparent; }
QPushButton#waitingAction { background: transparent; border: none; color: #6C63FF; font-size: 13px; font-weight: 600; padding: 6px; }
QPushButton#forgotLink:focus, QPushButton#switchLine:focus, QPushButton#selectAnother:focus,
QPushButton#langButton:focus { border-color: #6C63FF; }
QPushButton#legalLink:focus { border-color: #9CA3AF; }
)");
}

// Inline text style for a failed-load message.
QString loadFailedTextStyle() {
    return QStringLiteral("color: #1F2937; font-weight: 600; font-size: 14px;");
}

// Link-like retry button: no border, and underlined only on hover.
QString retryLinkStyle() {
    return QStringLiteral("QPushButton { color: #6C63FF; border: none; padding: 6px 12px; font-size: 13px; "
                          "font-weight: 500; }"
                          "QPushButton:hover { text-decoration: underline; }");
}

} // namespace VarnoTheme
