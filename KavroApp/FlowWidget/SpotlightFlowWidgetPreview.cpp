/*
 * Plays a small, mouse-transparent picture of the flow widget that keeps opening from its
 * collapsed pill into the bar with a settings button and closing again. Showing the widget starts
 * a chain of delayed loopStep calls; each one retargets the single animation, whose value lands in
 * m_progress and asks for a repaint. paintEvent turns that progress into the scale, opacity and
 * blur of two layers and cross-fades them about a shared bottom centre. A separate presence value
 * scales and fades the whole picture. Delayed steps carry a loop generation, so hiding or
 * restarting cancels a chain by making its number stale.
 */
#include "KavroApp/FlowWidget/SpotlightFlowWidgetPreview.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

namespace {

// Response, damping and the reduced-motion time equal springResponseSeconds, springDampingFraction
// and reducedMotionSeconds of PlaybackFlowWidgetView, so the preview moves like the real widget.
// Nothing links the two sets; change them together.
constexpr double kPreviewSpringResponse = 0.44;
constexpr double kPreviewSpringDamping = 0.86;
// The spring is within 0.1 % of its target by then; the animation runs over it.
constexpr double kPreviewSpringSettleSeconds = 0.6;
constexpr double kPreviewReducedSeconds = 0.12;

// Step response of an underdamped spring released at rest: 0 at the start, heading for 1. It
// overshoots slightly, peaking near 1.005 at about 0.43 s, so callers must accept values just
// outside 0 to 1. The damping must stay below 1, or the square root reaches zero or a negative
// number and the division by the damped frequency fails.
double previewSpringProgress(double seconds)
{
    const double omega = 2 * M_PI / kPreviewSpringResponse;
    const double zeta = kPreviewSpringDamping;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

// QEasingCurve takes a plain function here, which can't capture anything, so the run length comes
// from the constant. The curve's 0 to 1 is mapped back to seconds: 0.5 becomes 0.3 s, where the
// spring already stands at about 0.98. The animation's duration must use the same constant, or the
// spring plays at the wrong speed.
double previewSpringEasing(qreal progress) { return previewSpringProgress(progress * kPreviewSpringSettleSeconds); }

// A box blur of a premultiplied image, twice over, close enough to a Gaussian of this radius.
void blurPreviewLayer(QImage& image, double radius)
{
    // The radius is in device pixels and rounds to whole ones, so anything under half a pixel
    // leaves the image untouched, as does the slightly negative radius an overshooting spring
    // gives.
    const int r = int(std::lround(radius));
    if (r <= 0)
        return;
    const int w = image.width(), h = image.height();
    // One scratch buffer serves both rows and columns, hence the longer side.
    QList<quint32> line(std::max(w, h));
    // The second pass turns the flat box into a slope. With r = 1, a lone channel value of 255
    // becomes 85, 85, 85 after one horizontal pass and 28, 56, 85, 56, 28 after two.
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) { // horizontal
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            // The window must read unblurred pixels, so the row is copied first; reading from the
            // row itself would feed finished results into their right-hand neighbours.
            std::copy(row, row + w, line.begin());
            for (int x = 0; x < w; ++x) {
                int sum[4] = {0, 0, 0, 0};
                for (int k = std::max(0, x - r); k <= std::min(w - 1, x + r); ++k)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (line[k] >> (8 * c)) & 0xff;
                // The divisor stays at the full window even where the window is cut off. With r =
                // 1, the first pixel of a solid row sums two samples, 510 / 3 = 170. Alpha and
                // colour shrink alike, which keeps the pixels validly premultiplied.
                const int n = 2 * r + 1; // edges fade towards transparency
                quint32 out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= quint32(sum[c] / n) << (8 * c);
                row[x] = out;
            }
        }
        for (int x = 0; x < w; ++x) { // vertical
            for (int y = 0; y < h; ++y)
                line[y] = reinterpret_cast<const quint32*>(image.constScanLine(y))[x];
            for (int y = 0; y < h; ++y) {
                int sum[4] = {0, 0, 0, 0};
                for (int k = std::max(0, y - r); k <= std::min(h - 1, y + r); ++k)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += (line[k] >> (8 * c)) & 0xff;
                const int n = 2 * r + 1;
                quint32 out = 0;
                for (int c = 0; c < 4; ++c)
                    out |= quint32(sum[c] / n) << (8 * c);
                reinterpret_cast<quint32*>(image.scanLine(y))[x] = out;
            }
        }
    }
}

// Draws a layer scaled about the bottom centre of `anchor`, at an opacity, blurred by a radius.
template<typename Paint>
void drawPreviewLayer(QPainter& painter, const QRectF& area, QPointF anchor, double scale, double opacity, double blur, qreal dpr,
               Paint paint)
{
    // Skips the costly offscreen work for a layer that can't be seen. It also catches the negative
    // opacity the outgoing layer gets when the spring overshoots; an opacity just above 1 is
    // clamped by QPainter.
    if (opacity <= 0.001)
        return;
    // The image holds device pixels, while its pixel ratio lets the paint callback keep using the
    // widget's logical coordinates.
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the blur rewrites the image's pixels.
        QPainter inner(&layer);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.translate(-area.topLeft());
        // Read from the last call to the first: move the anchor to the origin, scale, move it
        // back. The anchor therefore stays put at any scale, so both layers appear to grow from
        // the same point.
        inner.translate(anchor);
        inner.scale(scale, scale);
        inner.translate(-anchor);
        paint(inner);
    }
    blurPreviewLayer(layer, blur * dpr);
    painter.save();
    // Multiplies with the opacity already on the painter: presence 0.5 and layer opacity 0.5 draw
    // at 0.25. Fading the finished image, not its shapes, keeps overlapping shapes from showing
    // through one another.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(area.topLeft(), layer);
    painter.restore();
}

} // namespace

SpotlightFlowWidgetPreview::Layers SpotlightFlowWidgetPreview::layers(double p)
{
    const double width = collapsedBarWidth + (expandedBarWidth + settingsClusterSpacing + settingsButtonSize - collapsedBarWidth) * p;
    const double height = minimalBarHeight + (expandedClusterHeight - minimalBarHeight) * p;
    return {QSizeF(width, height), 1 - p, 1 - 0.05 * p, 1.25 * p, p, 0.9 + 0.1 * p, 1.25 * (1 - p)};
}

QColor SpotlightFlowWidgetPreview::collapsedPeekFillColor(const ThemeTokens& tokens, ColorScheme scheme)
{
    return withOpacity(tokens.surface, scheme == ColorScheme::Dark ? 0.84 : 0.78);
}

SpotlightFlowWidgetPreview::SpotlightFlowWidgetPreview(Scheduler& scheduler, MotionPreference& motion, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler), m_motion(motion), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("SpotlightFlowWidgetPreview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    // The only link from the animation to the picture: m_progress is what is drawn now, while
    // m_target is where it is heading.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
}

QSize SpotlightFlowWidgetPreview::sizeHint() const
{
    // The widest frame, plus room for the settings button's shadow below and the blur at the sides.
    return {int(std::ceil(expandedBarWidth + settingsClusterSpacing + settingsButtonSize)) + 12,
            int(std::ceil(expandedClusterHeight)) + 8};
}

void SpotlightFlowWidgetPreview::setTheme(const ThemeTokens& tokens, ColorScheme scheme)
{
    m_tokens = tokens;
    m_scheme = scheme;
    update();
}

// Taking a new generation first makes any step still waiting from an earlier start stale, so
// calling this twice never leaves two chains running. The first step always opens.
void SpotlightFlowWidgetPreview::startAnimationLoop()
{
    const quint64 generation = ++m_loopGeneration;
    m_loopRunning = true;
    m_scheduler.post([this, generation] { loopStep(generation, true); }, firstDelaySeconds, this);
}

// Cuts off further steps only; an animation already under way runs on to its target, and the
// progress is kept.
void SpotlightFlowWidgetPreview::stopAnimationLoop()
{
    ++m_loopGeneration;
    m_loopRunning = false;
}

// One link of the endless chain: animate to one end, then post the opposite step under the same
// generation. If a chain runs as 5, hiding makes the counter 6 and showing again 7, so the step
// posted with 5 returns here without posting another.
void SpotlightFlowWidgetPreview::loopStep(quint64 generation, bool expand)
{
    if (generation != m_loopGeneration)
        return;
    setExpansionProgress(expand ? 1 : 0);
    // The hold starts with the animation, not when it settles; reduce motion is read at each step.
    const bool reduced = m_motion.reduceMotion();
    const double hold = expand ? (reduced ? reducedExpandedHoldSeconds : expandedHoldSeconds)
                               : (reduced ? reducedCollapsedHoldSeconds : collapsedHoldSeconds);
    m_scheduler.post([this, generation, expand] { loopStep(generation, !expand); }, hold, this);
}

// Starts from the progress drawn now, not from the opposite end, so a change of direction midway
// doesn't jump. Reduced motion swaps the 600 ms spring for a plain 120 ms ease; the curve is set
// on each call because the preference may have changed since the last one.
void SpotlightFlowWidgetPreview::setExpansionProgress(double progress)
{
    m_target = progress;
    m_animation->stop();
    if (m_motion.reduceMotion()) {
        m_lastAnimationSeconds = kPreviewReducedSeconds;
        m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    } else {
        m_lastAnimationSeconds = kPreviewSpringSettleSeconds;
        QEasingCurve spring;
        spring.setCustomType(previewSpringEasing);
        m_animation->setEasingCurve(spring);
    }
    m_animation->setDuration(int(m_lastAnimationSeconds * 1000));
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(progress);
    m_animation->start();
}

// Jumps without animating. A running loop isn't cancelled, so its next step animates on from here.
void SpotlightFlowWidgetPreview::resetExpansionProgress(double progress)
{
    m_animation->stop();
    m_progress = m_target = progress;
    update();
}

// At 0 nothing is painted, though the loop keeps its pace; at 1 the picture has full size and
// opacity.
void SpotlightFlowWidgetPreview::setPresence(double presence)
{
    m_presence = std::clamp(presence, 0.0, 1.0);
    update();
}

void SpotlightFlowWidgetPreview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    startAnimationLoop();
}

void SpotlightFlowWidgetPreview::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopAnimationLoop();
}

void SpotlightFlowWidgetPreview::paintEvent(QPaintEvent*)
{
    if (m_presence <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The whole picture enters and leaves scaled from 92 % about its bottom centre, fading.
    const QPointF bottomCentre(width() / 2.0, height() - 4.0);
    const double entry = 0.92 + 0.08 * m_presence;
    painter.translate(bottomCentre);
    painter.scale(entry, entry);
    painter.translate(-bottomCentre);
    painter.setOpacity(m_presence);

    const Layers l = layers(m_progress);
    const double bottom = bottomCentre.y();
    // Both rectangles have their final size and share the same bottom centre; the change of shape
    // comes from the layers' scale and cross-fade, not from resizing them.
    const QRectF peek(bottomCentre.x() - collapsedBarWidth / 2, bottom - minimalBarHeight, collapsedBarWidth, minimalBarHeight);
    const double clusterWidth = expandedBarWidth + settingsClusterSpacing + settingsButtonSize;
    const QRectF cluster(bottomCentre.x() - clusterWidth / 2, bottom - expandedClusterHeight, clusterWidth, expandedClusterHeight);
    const qreal dpr = devicePixelRatioF();
    drawPreviewLayer(painter, QRectF(rect()), bottomCentre, l.peekScale, l.peekOpacity, l.peekBlur, dpr,
              [&](QPainter& p) { paintPeek(p, peek); });
    drawPreviewLayer(painter, QRectF(rect()), bottomCentre, l.clusterScale, l.clusterOpacity, l.clusterBlur, dpr,
              [&](QPainter& p) { paintCluster(p, cluster); });
}

void SpotlightFlowWidgetPreview::paintPeek(QPainter& painter, const QRectF& rect) const
{
    const bool dark = m_scheme == ColorScheme::Dark;
    const double radius = rect.height() / 2;
    // A soft glow of radius 2 around the pill.
    const QColor glow = dark ? withOpacity(Qt::white, 0.08) : withOpacity(Qt::black, 0.04);
    painter.setPen(Qt::NoPen);
    // The wider ring goes down first and the narrower one over it, so the tint builds up towards
    // the pill.
    for (int ring = 2; ring >= 1; --ring) {
        painter.setBrush(withOpacity(glow, glow.alphaF() / ring));
        painter.drawRoundedRect(rect.adjusted(-ring, -ring, ring, ring), radius + ring, radius + ring);
    }
    painter.setBrush(collapsedPeekFillColor(m_tokens, m_scheme));
    painter.setPen(QPen(dark ? withOpacity(Qt::white, 0.28) : withOpacity(Qt::black, 0.14), 1));
    // Half the pen's width inwards, so the 1-wide outline stays inside the pill's bounds.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
}

void SpotlightFlowWidgetPreview::paintCluster(QPainter& painter, const QRectF& rect) const
{
    const bool dark = m_scheme == ColorScheme::Dark;
    const QColor material = ThemeStyles::tint(Material::Regular, m_tokens, m_scheme);
    const QPen hairline(dark ? withOpacity(Qt::white, 0.12) : withOpacity(Qt::black, 0.06), 0.5);
    // The painter's device is the offscreen layer, so this is the ratio drawPreviewLayer gave it.
    const qreal dpr = painter.device()->devicePixelRatioF();
    auto symbol = [&](const QString& name, double size, const QColor& colour, const QPointF& centre) {
        const int side = std::max(1, int(std::lround(size)));
        const QPixmap pixmap = ThemeAssets::symbolPixmap(name, side, colour, dpr * 2);
        // The source rectangle covers the whole pixmap, which fits it to the square whatever its
        // pixel size.
        painter.drawPixmap(QRectF(centre.x() - side / 2.0, centre.y() - side / 2.0, side, side), pixmap, QRectF(pixmap.rect()));
    };

    // The bar: material capsule, artwork placeholder, title block, transport icons.
    const QRectF bar(rect.left(), rect.top(), expandedBarWidth, expandedClusterHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    painter.save();
    painter.setClipPath(capsule);
    painter.fillPath(capsule, material);
    // Row content: 5 + 15 artwork, 4 + 54 title block + 4... centred in the bar.
    const double transportWidth = 5 + 12 * 3 + 3 * 2 + 5;
    // The transport takes 5 + 36 + 6 + 5 = 52, so the row is 126 wide. Measured from the row's
    // start, the artwork spans 5 to 20, the title 24 to 70, the icon centres fall at 85, 100 and
    // 115, and the last 5 end at 126. Changing a width here means changing the matching steps of x
    // below.
    const double rowWidth = 5 + 15 + 54 + transportWidth;
    double x = bar.left() + (bar.width() - rowWidth) / 2 + 5;
    const double cy = bar.center().y();
    const QRectF art(x, cy - 7.5, 15, 15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_tokens.border, 0.45));
    painter.drawRoundedRect(art, 3, 3);
    symbol(QStringLiteral("music.note"), 6, m_tokens.muted, art.center());
    x = art.right();
    const QRectF titleBlock(x + 4, bar.top(), 54 - 8, bar.height());
    const QFont titleFont = ThemeAssets::uiFont(7.5, QFont::DemiBold);
    const QFont artistFont = ThemeAssets::uiFont(6.5);
    const QFontMetricsF titleMetrics(titleFont), artistMetrics(artistFont);
    // Title and artist are centred as one block, so the row stays balanced whatever heights the
    // fonts report.
    const double textHeight = titleMetrics.height() + artistMetrics.height();
    const double top = cy - textHeight / 2;
    painter.setFont(titleFont);
    painter.setPen(m_tokens.foreground);
    painter.drawText(QRectF(titleBlock.left(), top, titleBlock.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(tr("Track title"), Qt::ElideRight, titleBlock.width()));
    painter.setFont(artistFont);
    painter.setPen(m_tokens.muted);
    painter.drawText(QRectF(titleBlock.left(), top + titleMetrics.height(), titleBlock.width(), artistMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, artistMetrics.elidedText(tr("Artist"), Qt::ElideRight, titleBlock.width()));
    // Skips the 54 title slot and the transport's leading 5, so x is the left edge of the first
    // 12-wide icon cell.
    x += 54 + 5;
    const struct {
        const char* name;
        double size;
    } icons[] = {{"backward.fill", 6.5}, {"pause.fill", 8}, {"forward.fill", 6.5}};
    for (const auto& icon : icons) {
        symbol(QString::fromLatin1(icon.name), icon.size, m_tokens.foreground, QPointF(x + 6, cy));
        x += 12 + 3;
    }
    // Drops the capsule clip before the outline is drawn, so the clip can't cut into the hairline.
    painter.restore();
    painter.setPen(hairline);
    painter.setBrush(Qt::NoBrush);
    const QRectF barEdge = bar.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.drawRoundedRect(barEdge, barEdge.height() / 2, barEdge.height() / 2);

    // The settings button, bottom-aligned beside the bar, with its shadow 2 below.
    const QRectF button(bar.right() + settingsClusterSpacing, rect.bottom() - settingsButtonSize, settingsButtonSize,
                        settingsButtonSize);
    painter.setPen(Qt::NoPen);
    // Three stacked discs imitate a soft shadow, with opacities 0.025, 0.033 and 0.05 from the
    // widest in. Where all three overlap they add up to about 0.10.
    for (int ring = 3; ring >= 1; --ring) {
        painter.setBrush(withOpacity(Qt::black, 0.1 / (ring + 1)));
        painter.drawEllipse(button.translated(0, 2).adjusted(-ring, -ring, ring, ring));
    }
    painter.setBrush(material);
    painter.drawEllipse(button);
    painter.setPen(hairline);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(button.adjusted(0.25, 0.25, -0.25, -0.25));
    symbol(QStringLiteral("gearshape"), 9, m_tokens.foreground, button.center());
}

} // namespace kavro
