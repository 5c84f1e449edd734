/*
 * Paints the play circle and the heart, and wraps each in a small clickable widget. The static
 * paint functions keep no state and take an amount from 0 to 1, which the widgets read from their
 * fade on the scheduler's clock at each paint. A state change gives the fade a new target and
 * starts the ticker, whose frames request repaints until the fade settles. A left press arms a
 * button, and the release runs the action only if the button is still armed and the pointer is
 * inside the hit area.
 */
#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"

#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"

#include <QAccessible>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

// Linear and not clamped, so the amount must already lie in 0 to 1: hoverMix(0.4, 0.52, 0.5) gives
// 0.46.
double hoverMix(double from, double to, double amount) { return from + (to - from) * amount; }

// The largest square centred in rect: 60 by 44 gives 44 by 44, inset 8 at the left and right. The
// play button's painting and hit test both start from it, so the drawn circle and the clickable
// one agree.
QRectF controlSquare(const QRectF& rect)
{
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
}

void drawControlGlyph(QPainter& painter, const QString& symbol, const QRectF& frame, double side, const QColor& color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int pixels = std::max(1, int(std::lround(side)));
    // Drawn at a point and not into a target rectangle, so the glyph is not stretched to a
    // fractional side. A side of 16.72 asks for 17, and the offset below halves that same 17 to
    // keep the glyph centred.
    const QPixmap glyph = ThemeAssets::symbolPixmap(symbol, pixels, color, dpr);
    painter.drawPixmap(QPointF(frame.center().x() - pixels / 2.0, frame.center().y() - pixels / 2.0), glyph);
}

} // namespace

// ---- Play button ----

void ArtworkHoverPlayButton::paint(QPainter& painter, const QRectF& rect, double hoverAmount, const ThemeTokens& tokens)
{
    const QRectF circle = controlSquare(rect);
    if (circle.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    // setOpacity replaces the painter's opacity, so the caller's value is kept and multiplied in.
    // With an overlay half faded in, a button at rest draws its veil at 0.5 * 0.72 = 0.36.
    const double base = painter.opacity();
    // No blur behind widgets in Qt: a dark neutral veil stands for the thin (rest) and regular
    // (hovered) materials, so the button reads on bright covers too.
    painter.setOpacity(base * hoverMix(0.72, 1.0, hoverAmount));
    painter.setBrush(QColor::fromRgbF(0, 0, 0, float(hoverMix(0.4, 0.52, hoverAmount))));
    painter.drawEllipse(circle);
    painter.setBrush(QColor::fromRgbF(0.14f, 0.14f, 0.14f, float(hoverMix(0.3, 0.45, hoverAmount))));
    painter.drawEllipse(circle);
    // Back to the caller's opacity, so the triangle does not dim with the veil at rest.
    painter.setOpacity(base);
    // The play triangle's centre of mass sits left of its box: nudge it right to look centred.
    const double side = circle.width() * kGlyphScale;
    drawControlGlyph(painter, QStringLiteral("play.fill"), circle.translated(side * 0.06, 0), side, tokens.accent);
    painter.restore();
}

bool ArtworkHoverPlayButton::hitTest(const QRectF& rect, const QPointF& point)
{
    const QRectF circle = controlSquare(rect);
    const double radius = circle.width() / 2;
    const QPointF d = point - circle.center();
    // Squared distances avoid a root, and the rim counts as inside. In a 44 square the point (2,
    // 2) lies 20 and 20 from the centre: 800 exceeds 484, so it misses. The radius check keeps an
    // empty rect from being hit at its own centre.
    return radius > 0 && d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

ArtworkHoverPlayButton::ArtworkHoverPlayButton(Scheduler& scheduler, double diameter, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_scheduler(scheduler), m_diameter(diameter), m_action(std::move(action))
{
    // Rounded up so that a fractional diameter is not cut off. The circle then fills the rounded
    // widget: 43.5 is drawn 44 wide, while diameter() still returns 43.5.
    const int side = int(std::ceil(diameter));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(tr("Play"));
    pointerHandContinuousHover(this);
}

void ArtworkHoverPlayButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void ArtworkHoverPlayButton::setOverlayOpacity(double opacity)
{
    if (opacity == m_overlayOpacity)
        return;
    m_overlayOpacity = opacity;
    update();
}

void ArtworkHoverPlayButton::setHovered(bool hovered)
{
    const double now = m_scheduler.clock().monotonicSeconds();
    // A reversal in mid-fade continues from the current progress, and the ticker keeps its one
    // chain of frames. The callback below stands outside this check, so it is told of each call,
    // even one that leaves the target unchanged.
    if (m_hover.setOn(hovered, now, true))
        m_ticker.start(m_scheduler, this, [this] { return m_hover.isRunning(m_scheduler.clock().monotonicSeconds()); });
    if (m_onHoverChange)
        m_onHoverChange(hovered);
}

void ArtworkHoverPlayButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(m_overlayOpacity);
    paint(painter, QRectF(rect()), m_hover.value(m_scheduler.clock().monotonicSeconds()), m_tokens);
}

void ArtworkHoverPlayButton::enterEvent(QEnterEvent*) { setHovered(true); }
void ArtworkHoverPlayButton::leaveEvent(QEvent*) { setHovered(false); }

void ArtworkHoverPlayButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !hitTest(QRectF(rect()), event->position())) {
        event->ignore(); // the corners outside the circle belong to the artwork
        return;
    }
    // Qt sends the release to the widget that accepted the press, even when the pointer has left
    // it, which is why the release tests the position again.
    m_armed = true;
    event->accept();
}

void ArtworkHoverPlayButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_armed && event->button() == Qt::LeftButton && hitTest(QRectF(rect()), event->position());
    // Any release disarms, so letting go of the right button during a left press cancels the
    // click. The flag is cleared before the action runs.
    m_armed = false;
    event->accept();
    if (click && m_action)
        m_action();
}

// The second press of a double click is a press like any other: the button keeps it.
void ArtworkHoverPlayButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

// ---- Favourite button ----

void ArtworkHoverFavouriteButton::paint(QPainter& painter, const QRectF& rect, double favouritedAmount, const ThemeTokens& tokens)
{
    const QRectF frame = controlSquare(rect);
    if (frame.isEmpty())
        return;
    const double side = frame.width() * ArtworkHoverPlayButton::kGlyphScale;
    const double base = painter.opacity();
    painter.save();
    // Each heart with its soft shadow (black at 0.4, one point down), crossfaded by the amount.
    const auto heart = [&](const QString& symbol, const QColor& color, double opacity) {
        // At amount 0 or 1 only one heart is drawn. At 0.25 the outline has opacity 0.75 with its
        // shadow at 0.3, and the filled heart 0.25 with its shadow at 0.1, each times the caller's
        // opacity.
        if (opacity <= 0)
            return;
        painter.setOpacity(base * opacity * 0.4);
        drawControlGlyph(painter, symbol, frame.translated(0, 1), side, Qt::black);
        painter.setOpacity(base * opacity);
        drawControlGlyph(painter, symbol, frame, side, color);
    };
    heart(QStringLiteral("heart"), Qt::white, 1 - favouritedAmount);
    heart(QStringLiteral("heart.fill"), tokens.accent, favouritedAmount);
    painter.restore();
}

QString ArtworkHoverFavouriteButton::accessibleLabel(bool isFavourited)
{
    return isFavourited ? tr("Remove album from favourites") : tr("Add album to favourites");
}

// The fade is built already at its target, so an album that is a favourite opens with the filled
// heart and no animation.
ArtworkHoverFavouriteButton::ArtworkHoverFavouriteButton(Scheduler& scheduler, bool isFavourited, std::function<void()> action,
                                                         double diameter, QWidget* parent)
    : QWidget(parent)
    , m_scheduler(scheduler)
    , m_diameter(diameter)
    , m_action(std::move(action))
    , m_favourited(kFavouriteSeconds, isFavourited)
{
    const int side = int(std::ceil(diameter));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(accessibleLabel(isFavourited));
    pointerHandContinuousHover(this);
}

void ArtworkHoverFavouriteButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void ArtworkHoverFavouriteButton::setOverlayOpacity(double opacity)
{
    if (opacity == m_overlayOpacity)
        return;
    m_overlayOpacity = opacity;
    update();
}

void ArtworkHoverFavouriteButton::setFavourited(bool isFavourited)
{
    // An unchanged value stops here. Otherwise the accessible name switches at once, while the
    // heart takes the fade's time to follow.
    if (!m_favourited.setOn(isFavourited, m_scheduler.clock().monotonicSeconds(), true))
        return;
    setAccessibleName(accessibleLabel(isFavourited));
    m_ticker.start(m_scheduler, this, [this] { return m_favourited.isRunning(m_scheduler.clock().monotonicSeconds()); });
}

void ArtworkHoverFavouriteButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setOpacity(m_overlayOpacity);
    paint(painter, QRectF(rect()), m_favourited.value(m_scheduler.clock().monotonicSeconds()), m_tokens);
}

// The heart has no hover look of its own: entering and leaving are only passed on to the callback.
void ArtworkHoverFavouriteButton::enterEvent(QEnterEvent*)
{
    if (m_onHoverChange)
        m_onHoverChange(true);
}

void ArtworkHoverFavouriteButton::leaveEvent(QEvent*)
{
    if (m_onHoverChange)
        m_onHoverChange(false);
}

void ArtworkHoverFavouriteButton::mousePressEvent(QMouseEvent* event)
{
    // No hit test is needed on the press, since the whole widget rect takes the click.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_armed = true;
    event->accept();
}

void ArtworkHoverFavouriteButton::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_armed && event->button() == Qt::LeftButton && hitTest(QRectF(rect()), event->position());
    m_armed = false;
    event->accept();
    if (click && m_action)
        m_action();
}

// Qt sends this in place of the second press, so passing it on arms the button again and two quick
// clicks run the action twice.
void ArtworkHoverFavouriteButton::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

} // namespace kavro
