#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class VarnoProgressRing;

// A part of a screen whose appearance matters to someone who cannot see it: an error, a
// status line, a note. Assistive technology gets it as a notification named by `text`
// (looked up when asked, so it follows the language), which a screen reader speaks as it
// comes into view, and an alert event each time the region is shown or announced again.
enum class LiveRegion { Alert, Status };

void markLiveRegion(QWidget* widget, LiveRegion kind, std::function<QString()> text);
// The region's text changed while it is shown.
void announceLiveRegion(QWidget* widget);

// Small line icons of the native screens, drawn from SVG strokes in one colour.
enum class LineIcon { Mail, Lock, Person, PersonAdd, Shield, Eye, EyeOff, Login, Error };
QIcon lineIcon(LineIcon icon, QColor color, int size = 18);
QPixmap lineIconPixmap(LineIcon icon, QColor color, int size, qreal devicePixelRatio = 1.0);

// Puts a decorative icon at the start of `field`: an image with no action for assistive
// technology, not an unnamed button.
void addFieldIcon(QLineEdit* field, LineIcon icon, QColor color);

// A field whose hint is drawn where the placeholder would be but is never offered to
// assistive technology (a row of bullets read aloud helps nobody). While it hides what it
// holds, its text events carry only what it shows.
class VarnoPasswordField : public QLineEdit {
    Q_OBJECT
public:
    explicit VarnoPasswordField(QWidget* parent = nullptr);
    void setHint(const QString& hint);
    QString hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hint;
};

// The show-password eye at the end of a password field: a checkable button reached by
// Tab and pressed by Space, its name saying what pressing it does.
class VarnoRevealButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VarnoRevealButton(QColor color, QWidget* parent = nullptr);
    // Puts the button at the end of `field`, where the field lays out its side icons.
    void attachTo(QLineEdit* field);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// A label for outside text (names, service messages): always plain text, never markup.
QLabel* plainLabel(const char* objectName, QWidget* parent, bool wrap = false);
// Wraps `widget` with room below it, so hiding the wrapper also removes the gap.
QWidget* spaced(QWidget* widget, int below, QWidget* parent);

// A button whose face is an optional icon beside a label; while loading it shows only a
// small progress ring. The label is a child QLabel so it can be styled and read.
class VarnoContentButton : public QPushButton {
    Q_OBJECT
public:
    explicit VarnoContentButton(QColor ringColor, QWidget* parent = nullptr);

    void setContent(const QString& label, const QPixmap& icon = QPixmap());
    // Any widget (a provider mark) in front of the label instead of a pixmap.
    void setLeading(QWidget* widget);
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    QString label() const;
    QLabel* labelWidget() const { return m_label; }

private:
    QHBoxLayout* m_row;
    QLabel* m_icon;
    QWidget* m_leading = nullptr;
    QLabel* m_label;
    VarnoProgressRing* m_ring;
    bool m_loading = false;
};

// Two tabs on a pale track; the selected one sits on a white pill that slides over
// 200 ms when the selection changes.
class VarnoSegmentedTabs : public QWidget {
    Q_OBJECT
public:
    explicit VarnoSegmentedTabs(QWidget* parent = nullptr);

    void setLabels(const QString& first, const QString& second);
    void setCurrent(int index);
    int current() const { return m_current; }
    QPushButton* tab(int index) const { return index == 0 ? m_first : m_second; }

Q_SIGNALS:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();

    QPushButton* m_first;
    QPushButton* m_second;
    QVariantAnimation* m_slide;
    int m_current = 0;
    qreal m_pill = 0; // 0 = under the first tab, 1 = under the second
};

// The error banner: a red message beside an error icon on pale red, with a red bar on
// its left edge.
class VarnoErrorBanner : public QWidget {
    Q_OBJECT
public:
    explicit VarnoErrorBanner(QWidget* parent = nullptr);
    void setMessage(const QString& message);
    QString message() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
};
