/*
 * Builds the branded waiting view. VarnoBrandLoader places a VarnoLogoTile, three labels and a
 * VarnoProgressRing by hand in one centred column, and sizeHint repeats layoutChildren's steps so
 * the hint matches the placement. rebuild replaces the tile and the ring when compact mode
 * changes, and it keeps the tile's entrance state and the ring's pulse opacity. The first show
 * starts a looping opacity pulse on the ring and a single entrance on the tile. VarnoBrandBackdrop
 * paints the page colour behind a centred child.
 */
#include "widgets/varno_brand_loader.h"

#include "widgets/varno_theme.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QVariantAnimation>
#include <QtMath>

#include <algorithm>
#include <vector>

namespace {

// A BezierSpline curve starts at (0, 0), so the two control points and the end point (1, 1) give a
// CSS-style cubic-bezier.
QEasingCurve cubicBezier(qreal x1, qreal y1, qreal x2, qreal y2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// Function-local statics build each curve once, on first use, and every loader shares them.
const QEasingCurve& easeInOut() {
    static const QEasingCurve curve = cubicBezier(0.42, 0, 0.58, 1);
    return curve;
}

const QEasingCurve& easeOut() {
    static const QEasingCurve curve = cubicBezier(0, 0, 0.58, 1);
    return curve;
}

const QEasingCurve& elasticOut() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::OutElastic);
        c.setAmplitude(1.0);
        c.setPeriod(0.4);
        return c;
    }();
    return curve;
}

// Three box blurs approximate a Gaussian of the given sigma on an 8-bit alpha image.
void blurAlpha(QImage& image, int sigma) {
    // The radius is at least 1, so a sigma of 0 still blurs. Each pass averages 2 × radius + 1
    // samples and repeats the edge value past either end; for sigma 13 that is 27 pixels.
    const int radius = std::max(1, sigma);
    const int w = image.width(), h = image.height();
    // Copies the row or column first, because the pass writes results back into the image while it
    // still needs the unblurred values.
    std::vector<int> line(std::max(w, h));
    auto pass = [&](bool horizontal) {
        const int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> uchar& {
                return horizontal ? image.scanLine(o)[i] : image.scanLine(i)[o];
            };
            for (int i = 0; i < inner; ++i)
                line[i] = at(i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::clamp(i, 0, inner - 1)];
            const int span = 2 * radius + 1;
            for (int i = 0; i < inner; ++i) {
                at(i) = uchar(sum / span);
                // Slides the window one step: the entering sample is added and the leaving one is
                // dropped, so each output costs the same whatever the radius.
                sum += line[std::min(i + radius + 1, inner - 1)] - line[std::max(i - radius, 0)];
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
}

} // namespace

// --- VarnoProgressRing ---

VarnoProgressRing::VarnoProgressRing(int side, qreal strokeWidth, QColor color, QWidget* parent)
    : QWidget(parent), m_strokeWidth(strokeWidth), m_color(color), m_spin(new QVariantAnimation(this)) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(1.0);
    m_spin->setDuration(1400);
    // A loop count of -1 repeats forever; each 1.4 s loop moves m_phase from 0 to 1 and repaints.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toReal();
        update();
    });
}

void VarnoProgressRing::setOpacity(qreal opacity) {
    // The pulse sets the opacity on every tick, so an unchanged value skips the repaint.
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

void VarnoProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_spin->start();
}

void VarnoProgressRing::hideEvent(QHideEvent* event) {
    m_spin->stop();
    QWidget::hideEvent(event);
}

void VarnoProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QPen pen(m_color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(pen);
    // Insets by half the stroke plus half a pixel, so the round-capped stroke stays inside the
    // widget.
    const qreal inset = m_strokeWidth / 2 + 0.5;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // The arc grows and shrinks while the whole ring turns.
    const qreal sweep = 70 + 200 * qPow(qSin(M_PI * m_phase), 2);
    // Qt angles are in sixteenths of a degree, counter-clockwise positive, so the negative values
    // draw clockwise. The start moves back 540 degrees per loop. The sweep is 70 degrees at phase
    // 0 and 270 at phase 0.5.
    const qreal start = -360 * m_phase * 1.5 - sweep * 0.5;
    painter.drawArc(box, int(start * 16), int(-sweep * 16));
}

// --- VarnoLogoTile ---

// The images live in the UI library's resources; a static library must register them.
static void initAssets() { Q_INIT_RESOURCE(assets); }

VarnoLogoTile::VarnoLogoTile(int side, int radius, int shadowOffset, int shadowBlur, const QString& imagePath,
                             QWidget* parent)
    : QWidget(parent), m_side(side), m_radius(radius), m_offset(shadowOffset), m_blur(shadowBlur),
      m_reach(int(shadowBlur * 0.8)) {
    // The static calls initAssets once per process, before the first image load; Q_INIT_RESOURCE
    // must sit outside any namespace, hence the file-level helper.
    static const bool assetsReady = (initAssets(), true);
    Q_UNUSED(assetsReady);
    // A failed load leaves m_mark null, which makes paintEvent draw the fallback glyph.
    m_mark.load(imagePath);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Adds the shadow's reach on the left, the right and the bottom, plus the offset below, but
    // only reach minus offset on top. Non-compact: reach 41 and offset 16 give 194 by 194, with
    // the tile at (41, 25).
    setFixedSize(side + 2 * m_reach, side + std::max(0, m_reach - m_offset) + m_reach + m_offset);
    // buildShadow reads size(), so it must run after setFixedSize.
    buildShadow();
}

QRect VarnoLogoTile::tileRect() const { return QRect(m_reach, std::max(0, m_reach - m_offset), m_side, m_side); }

void VarnoLogoTile::setEntrance(qreal opacity, qreal scale) {
    m_opacity = opacity;
    m_scale = scale;
    update();
}

void VarnoLogoTile::buildShadow() {
    QImage alpha(size(), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        // The inner scope ends this painter before blurAlpha writes the pixels directly; the mask
        // is the tile moved down by the offset.
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(QRectF(tileRect()).translated(0, m_offset), m_radius, m_radius);
    }
    blurAlpha(alpha, m_blur / 4);
    QImage shadow(size(), QImage::Format_ARGB32_Premultiplied);
    QColor tint = QColor::fromRgba(VarnoTheme::colors::violet);
    tint.setAlphaF(0.12f);
    shadow.fill(tint);
    QPainter p(&shadow);
    // DestinationIn keeps the tint only where the blurred mask has alpha, so each pixel gets 0.12
    // × coverage of violet.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
    p.end();
    m_shadow = QPixmap::fromImage(shadow);
}

void VarnoLogoTile::paintFallback(QPainter& painter, const QRectF& tile) const {
    // A rounded calendar-month glyph, 45 % of the tile, in the brand violet.
    const qreal s = tile.width() * 0.45;
    const QRectF icon(tile.center().x() - s / 2, tile.center().y() - s / 2, s, s);
    // Lays the glyph out on a 24-unit grid; in a 112-pixel tile, s is 50.4 and u is 2.1.
    const qreal u = s / 24.0;
    const QColor violet = QColor::fromRgba(VarnoTheme::colors::violet);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(violet);
    QPainterPath body;
    body.addRoundedRect(QRectF(icon.x() + 3 * u, icon.y() + 4 * u, 18 * u, 18 * u), 2.5 * u, 2.5 * u);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(icon.x() + 5 * u, icon.y() + 10 * u, 14 * u, 10 * u), 1 * u, 1 * u);
    // Subtracting the inner rectangle leaves a solid band over a hollow frame. The two bars rise
    // above its top edge, and six dots fill the hollow.
    painter.drawPath(body.subtracted(inner));
    for (qreal x : {7.0, 15.0})
        painter.drawRoundedRect(QRectF(icon.x() + x * u, icon.y() + 2 * u, 2 * u, 5 * u), u, u);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col)
            painter.drawEllipse(QRectF(icon.x() + (7 + col * 4) * u, icon.y() + (12 + row * 4) * u, 2 * u, 2 * u));
    painter.restore();
}

void VarnoLogoTile::paintEvent(QPaintEvent*) {
    // The opacity starts at 0, so nothing is drawn until the entrance raises it.
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_opacity);
    const QPointF centre = QRectF(tileRect()).center();
    // Scales about the tile's centre so the shadow and the tile grow in place.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);

    painter.drawPixmap(0, 0, m_shadow);
    const QRectF tile(tileRect());
    QPainterPath clip;
    clip.addRoundedRect(tile, m_radius, m_radius);
    painter.fillPath(clip, Qt::white);
    if (m_mark.isNull()) {
        paintFallback(painter, tile);
    } else {
        painter.save();
        painter.setClipPath(clip);
        // Fits the mark inside the tile with its aspect ratio kept, centred, clipped to the
        // rounded corners, over the white fill.
        const QSizeF fitted = QSizeF(m_mark.size()).scaled(tile.size(), Qt::KeepAspectRatio);
        const QRectF target(tile.center().x() - fitted.width() / 2, tile.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.drawPixmap(target, m_mark, QRectF(m_mark.rect()));
        painter.restore();
    }
    painter.setPen(QPen(QColor::fromRgba(VarnoTheme::colors::hairline), 1.5));
    painter.setBrush(Qt::NoBrush);
    // Insets by half the 1.5-pixel pen width, so the border lies wholly inside the tile.
    painter.drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), m_radius, m_radius);
}

// --- VarnoBrandLoader ---

VarnoBrandLoader::Metrics VarnoBrandLoader::metricsFor(bool compact) {
    // Values are in Metrics field order: logo size, corner radius, shadow offset, shadow blur, gap
    // under logo, wordmark point size, gap under wordmark, ring side.
    if (compact)
        return {72, 18, 8, 28, 16, 28, 28, 22};
    return {112, 26, 16, 52, 22, 34, 40, 26};
}

VarnoBrandLoader::VarnoBrandLoader(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)), m_wordmark(new QLabel(QString::fromLatin1(wordmark), this)),
      m_tagline(new QLabel(QString::fromUtf8(tagline), this)), m_message(new QLabel(this)) {
    setObjectName(QStringLiteral("brandLoader"));
    m_wordmark->setObjectName(QStringLiteral("brandWordmark"));
    m_tagline->setObjectName(QStringLiteral("brandTagline"));
    m_message->setObjectName(QStringLiteral("brandMessage"));
    for (QLabel* label : {m_wordmark, m_tagline, m_message}) {
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_tagline->setFont(VarnoTheme::font(14, QFont::Normal));
    m_tagline->setStyleSheet(VarnoTheme::themed(QStringLiteral("color: @body; background: transparent;")));
    m_message->setFont(VarnoTheme::font(13, QFont::Medium));
    m_message->setStyleSheet(VarnoTheme::themed(QStringLiteral("color: @body; background: transparent;")));
    m_message->setWordWrap(true);
    m_wordmark->setStyleSheet(VarnoTheme::themed(QStringLiteral("color: @ink; background: transparent;")));
    // rebuild creates the tile and the ring; sizeHint and layoutChildren dereference both, so it
    // must run first.
    rebuild();
}

VarnoBrandLoader::~VarnoBrandLoader() {
    // The QPointers read null once a controller is gone, as the entrance is after it finishes.
    if (_pulseCtrl)
        _pulseCtrl->stop();
    if (_entranceCtrl)
        _entranceCtrl->stop();
}

void VarnoBrandLoader::setOptions(Options options) {
    // Only compact mode changes the tile and ring sizes, so only then are they rebuilt; otherwise
    // the animations run on untouched.
    const bool sizeChanged = options.compact != m_options.compact;
    m_options = std::move(options);
    if (sizeChanged) {
        rebuild();
    } else {
        m_message->setText(m_options.message);
        layoutChildren();
    }
}

void VarnoBrandLoader::rebuild() {
    m_metrics = metricsFor(m_options.compact);
    qreal opacity = 0, scale = 0.55;
    // Reads the entrance state before deleting the old tile, so a rebuild mid-entrance carries it
    // on; the first build uses the entrance's starting values of 0 and 0.55.
    if (_logo) {
        opacity = _logo->entranceOpacity();
        scale = _logo->entranceScale();
        delete _logo;
    }
    _logo = new VarnoLogoTile(m_metrics.logoSize, m_metrics.radius, m_metrics.shadowOffset, m_metrics.shadowBlur,
                              QString::fromLatin1(VarnoLogoTile::markPath), this);
    _logo->setEntrance(opacity, scale);
    // Puts the new tile beneath its siblings, so the labels and the ring draw over its shadow.
    _logo->lower();
    delete m_ring;
    QColor ringColor = QColor::fromRgba(VarnoTheme::colors::violet);
    ringColor.setAlphaF(0.9f);
    m_ring = new VarnoProgressRing(m_metrics.ringSide, 2.2, ringColor, this);
    m_ring->setObjectName(QStringLiteral("brandRing"));
    // The pulse lambda reads m_ring on each tick, so it drives this replacement from its last
    // opacity.
    m_ring->setOpacity(m_ringOpacity);
    m_wordmark->setFont(VarnoTheme::font(m_metrics.wordmarkSize, QFont::ExtraBold, -0.5));
    m_message->setText(m_options.message);
    // Children created after their parent is shown stay hidden unless shown; before the first
    // show, they appear along with the loader.
    if (isVisible()) {
        _logo->show();
        m_ring->show();
    }
    layoutChildren();
}

QList<QLabel*> VarnoBrandLoader::visibleTexts() const {
    QList<QLabel*> shown;
    // isHidden checks each label's own flag, so the list is right even while the loader is off
    // screen.
    for (QLabel* label : {m_wordmark, m_tagline, m_message})
        if (!label->isHidden())
            shown << label;
    return shown;
}

// Sums the same heights that layoutChildren places. Non-compact with a tagline: 25 + 112 + 22,
// wordmark, 6, tagline, 40, ring 26, then 14 plus the wrapped message height, then 25 below.
QSize VarnoBrandLoader::sizeHint() const {
    const QRect tile = _logo->tileRect();
    int width = _logo->width();
    int height = tile.top() + m_metrics.logoSize + m_metrics.gapUnderLogo;
    // The wordmark is hidden only in compact mode without a tagline, and a fixed 20-pixel gap
    // replaces it.
    const bool showWordmark = !m_options.compact || m_options.showTagline;
    if (showWordmark) {
        width = std::max(width, m_wordmark->sizeHint().width());
        height += m_wordmark->sizeHint().height();
        if (m_options.showTagline) {
            width = std::max(width, m_tagline->sizeHint().width());
            height += 6 + m_tagline->sizeHint().height();
        }
        height += m_metrics.gapUnderWordmark;
    } else {
        height += 20;
    }
    height += m_metrics.ringSide;
    if (!m_options.message.isEmpty()) {
        // Caps the width at 360 and takes the height from heightForWidth, because the label wraps.
        const int messageWidth = std::min(360, m_message->sizeHint().width());
        width = std::max(width, messageWidth);
        height += 14 + m_message->heightForWidth(messageWidth);
    }
    // Room below as above, so the tile's shadow reach keeps the column centred.
    return QSize(width, height + tile.top());
}

void VarnoBrandLoader::layoutChildren() {
    const int centreX = width() / 2;
    const QRect tile = _logo->tileRect();
    _logo->move(centreX - _logo->width() / 2, 0);
    int y = tile.top() + m_metrics.logoSize + m_metrics.gapUnderLogo;
    const bool showWordmark = !m_options.compact || m_options.showTagline;
    m_wordmark->setVisible(showWordmark);
    m_tagline->setVisible(showWordmark && m_options.showTagline);
    if (showWordmark) {
        const QSize mark = m_wordmark->sizeHint();
        m_wordmark->setGeometry(centreX - mark.width() / 2, y, mark.width(), mark.height());
        y += mark.height();
        if (m_options.showTagline) {
            y += 6;
            const QSize line = m_tagline->sizeHint();
            m_tagline->setGeometry(centreX - line.width() / 2, y, line.width(), line.height());
            y += line.height();
        }
        y += m_metrics.gapUnderWordmark;
    } else {
        y += 20;
    }
    m_ring->move(centreX - m_metrics.ringSide / 2, y);
    y += m_metrics.ringSide;
    m_message->setVisible(!m_options.message.isEmpty());
    if (!m_options.message.isEmpty()) {
        // Also capped by the loader's own width, so a narrow loader wraps the message onto more
        // lines.
        const int messageWidth = std::min({360, m_message->sizeHint().width(), width()});
        m_message->setGeometry(centreX - messageWidth / 2, y + 14, messageWidth, m_message->heightForWidth(messageWidth));
    }
    // The hint can change with new options, so the parent layout is told to ask again.
    updateGeometry();
}

void VarnoBrandLoader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void VarnoBrandLoader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    startAnimations();
    // startAnimations acts only on the first show; later shows resume the pulse that hideEvent
    // paused.
    if (_pulseCtrl && _pulseCtrl->state() == QAbstractAnimation::Paused)
        _pulseCtrl->resume();
}

void VarnoBrandLoader::hideEvent(QHideEvent* event) {
    if (_pulseCtrl && _pulseCtrl->state() == QAbstractAnimation::Running)
        _pulseCtrl->pause();
    QWidget::hideEvent(event);
}

void VarnoBrandLoader::startAnimations() {
    if (m_started)
        return;
    m_started = true;

    // One controller value 0..1 is a rise and a fall of 1.2 s each.
    _pulseCtrl = new QVariantAnimation(this);
    _pulseCtrl->setStartValue(0.0);
    _pulseCtrl->setEndValue(1.0);
    _pulseCtrl->setDuration(2400);
    _pulseCtrl->setLoopCount(-1);
    connect(_pulseCtrl, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        // Folds t into a rise and a fall; at t = 0.25 the phase is 0.5 and eases to 0.5, so the
        // opacity is 0.6, within 0.35 to 0.85.
        const qreal phase = t < 0.5 ? t * 2 : 2 - t * 2;
        m_ringOpacity = 0.35 + 0.5 * easeInOut().valueForProgress(phase);
        m_ring->setOpacity(m_ringOpacity);
    });
    _pulseCtrl->start();

    _entranceCtrl = new QVariantAnimation(this);
    _entranceCtrl->setStartValue(0.0);
    _entranceCtrl->setEndValue(1.0);
    _entranceCtrl->setDuration(1000);
    connect(_entranceCtrl, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal t = value.toReal();
        // The fade ends after 45 % (450 ms), while the scale runs the whole second from 0.55 to 1,
        // overshooting before it settles.
        const qreal fade = easeOut().valueForProgress(std::min(1.0, t / 0.45));
        const qreal scale = 0.55 + 0.45 * elasticOut().valueForProgress(t);
        _logo->setEntrance(fade, scale);
    });
    _entranceCtrl->start(QAbstractAnimation::DeleteWhenStopped);
}

// --- VarnoBrandBackdrop ---

VarnoBrandBackdrop::VarnoBrandBackdrop(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("brandBackdrop"));
    // The child is reparented into a margin-free grid cell with centre alignment, so it stays
    // centred as the backdrop resizes; a null child gets no layout.
    if (child) {
        child->setParent(this);
        auto* layout = new QGridLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(child, 0, 0, Qt::AlignCenter);
    }
}

void VarnoBrandBackdrop::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), QColor::fromRgba(color));
}
