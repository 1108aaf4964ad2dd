#pragma once

#include "widgets/varno_theme.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QVariantAnimation;

// An indeterminate circular progress ring. Its own spin and its opacity are the only
// things that repaint it; nothing around it is redrawn.
class VarnoProgressRing : public QWidget {
    Q_OBJECT
public:
    VarnoProgressRing(int side, qreal strokeWidth, QColor color, QWidget* parent = nullptr);

    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal m_strokeWidth;
    QColor m_color;
    qreal m_opacity = 1.0;
    qreal m_phase = 0;
    QVariantAnimation* m_spin;
};

// The white logo tile with its border, soft violet shadow and the brand mark (a drawn
// calendar when the mark image cannot be loaded). The widget is larger than the tile by
// the shadow's reach; tileRect() is where the tile itself sits.
class VarnoLogoTile : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* markPath = ":/assets/images/varno_mark.png";

    VarnoLogoTile(int side, int radius, int shadowOffset, int shadowBlur, const QString& imagePath = markPath,
                  QWidget* parent = nullptr);

    QRect tileRect() const;
    bool usesFallback() const { return m_mark.isNull(); }
    // Entrance: opacity 0..1 and scale about the tile's centre.
    void setEntrance(qreal opacity, qreal scale);
    qreal entranceOpacity() const { return m_opacity; }
    qreal entranceScale() const { return m_scale; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildShadow();
    void paintFallback(QPainter& painter, const QRectF& tile) const;

    int m_side, m_radius, m_offset, m_blur, m_reach;
    QPixmap m_mark;
    QPixmap m_shadow;
    qreal m_opacity = 0;
    qreal m_scale = 0.55;
};

// The full-screen waiting view: logo tile, optional wordmark and tagline, a pulsing
// ring and an optional message.
class VarnoBrandLoader : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString message;
        bool showTagline = false;
        bool compact = false;
    };

    static constexpr const char* wordmark = "Varno";
    static constexpr const char* tagline = "Ton agenda intelligent";

    explicit VarnoBrandLoader(Options options, QWidget* parent = nullptr);
    ~VarnoBrandLoader() override;

    // New options show at once; the animations go on without restarting.
    void setOptions(Options options);
    const Options& options() const { return m_options; }

    VarnoLogoTile* logo() const { return _logo; }
    VarnoProgressRing* ring() const { return m_ring; }
    // Labels shown right now, top to bottom (wordmark, tagline, message).
    QList<QLabel*> visibleTexts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Metrics {
        int logoSize, radius, shadowOffset, shadowBlur, gapUnderLogo, wordmarkSize, gapUnderWordmark, ringSide;
    };
    static Metrics metricsFor(bool compact);
    void rebuild();
    void layoutChildren();
    void startAnimations();

    Options m_options;
    Metrics m_metrics{};
    VarnoLogoTile* _logo = nullptr;
    QLabel* m_wordmark;
    QLabel* m_tagline;
    QLabel* m_message;
    VarnoProgressRing* m_ring = nullptr;
    QPointer<QVariantAnimation> _pulseCtrl;
    QPointer<QVariantAnimation> _entranceCtrl;
    bool m_started = false;
    qreal m_ringOpacity = 0.35;
};

// Fills its space with the light page colour and centres one child.
class VarnoBrandBackdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb color = VarnoTheme::colors::page;
    explicit VarnoBrandBackdrop(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_child;
};
