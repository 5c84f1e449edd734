/*
 * Paints a dashed, clickable tile whose hover look is driven by one progress value from 0 to 1.
 * Pointer and enabled-state events go through setHovered(), which animates that value, and each
 * step repaints with colours and badge size derived from it. A click resets the look before
 * running the stored action. Height calculation and painting share titleRect(), so the space
 * reserved for the title is the space it is drawn in.
 */
#include "KavroApp/Playlists/PlaylistGridDashedTile.h"

#include "KavroTheme/PaintBlit.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

namespace {

constexpr double kDashedTileCornerRadius = 8;

QColor mix(const QColor& a, const QColor& b, double t)
{
    QColor out;
    out.setRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    return out;
}

// Fill and dashed edge of the empty cover for one size and pair of colours.
const QImage& coverImage(double side, const QColor& fill, const QColor& stroke, qreal dpr)
{
    static PaintedImageCache<4> cache(64);
    // The corner radius is constant and so is not part of the key. Both colours are, since they
    // change while a hover is animated.
    return cache.image({side, double(fill.rgba()), double(stroke.rgba()), dpr}, QSizeF(side, side), dpr, [&](QPainter& p) {
        const QRectF square(0, 0, side, side);
        QPainterPath shape;
        shape.addRoundedRect(square, kDashedTileCornerRadius, kDashedTileCornerRadius);
        p.fillPath(shape, fill);
        // The edge lies inside the shape: a 1-point line centred half a point in.
        QPen pen(stroke, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths count in pen widths, so with a pen of 1 they are 7 on and 5 off. The flat
        // cap keeps the dashes from growing into the gaps.
        pen.setDashPattern({7, 5});
        pen.setMiterLimit(10);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The radius shrinks by the same half point as the rectangle, to 7.5, so the edge's
        // corners stay concentric with the fill's.
        p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), kDashedTileCornerRadius - 0.5, kDashedTileCornerRadius - 0.5);
    });
}

QFont titleFont() { return ThemeStyles::font(TextStyle::Headline); }
QFont subtitleFont() { return ThemeStyles::font(TextStyle::Caption); }

} // namespace

PlaylistGridDashedTile::PlaylistGridDashedTile(QString title, QString subtitle, QString systemImage,
                                               std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
      m_systemImage(std::move(systemImage)), m_action(std::move(action))
{
    setObjectName(QStringLiteral("PlaylistGridDashedTile"));
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor); // the arrow while disabled (changeEvent)
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth(), as the square cover and the wrapped text make the height
    // depend on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kHoverMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The prompt the action opens covers the tile: it must not keep its hover look behind it.
        setHovered(false);
        // setHovered(false) has just started a fade to 0. Stopping it and setting the progress
        // directly makes the look vanish at once.
        m_animation->stop();
        m_progress = 0;
        update();
        // The action runs last, when the tile's own state is settled; an empty one is skipped.
        if (m_action)
            m_action();
    });
}

void PlaylistGridDashedTile::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

QColor PlaylistGridDashedTile::fillColor(const ThemeTokens& tokens, double hover)
{
    return mix(tokens.surface, withOpacity(tokens.accent, 0.08), hover);
}

QColor PlaylistGridDashedTile::strokeColor(const ThemeTokens& tokens, double hover)
{
    return mix(withOpacity(tokens.border, 0.75), withOpacity(tokens.accent, 0.85), hover);
}

// Measures the symbol and the wrapped title as one block at the origin, which paintEvent then
// centres. With a 10-pixel symbol and its gap of 4, a width of 160 wraps the text at 146. The
// height is capped at two lines: three lines of 20 measure 60 but give 40, and drawText cuts off
// what lies beyond.
QRect PlaylistGridDashedTile::titleRect(int width) const
{
    const QFontMetrics metrics(titleFont());
    const int sparkle = ThemeStyles::metrics(TextStyle::Caption2).pixelSize + 4;
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, width - sparkle), 10000),
                                              Qt::AlignHCenter | Qt::TextWordWrap, m_title);
    return QRect(0, 0, bounds.width() + sparkle, std::min(bounds.height(), 2 * metrics.lineSpacing()));
}

// Adds the parts in the order paintEvent draws them, so the two must change together. Unlike the
// title, the subtitle is not limited to two lines.
int PlaylistGridDashedTile::heightForWidth(int width) const
{
    const QFontMetrics small(subtitleFont());
    const int subtitle = small.boundingRect(QRect(0, 0, std::max(1, width), 10000), Qt::AlignHCenter | Qt::TextWordWrap,
                                            m_subtitle).height();
    return width + int(kTitleSpacing) + titleRect(width).height() + int(kTitleSpacing) + subtitle;
}

QSize PlaylistGridDashedTile::sizeHint() const { return QSize(160, heightForWidth(160)); }

void PlaylistGridDashedTile::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_animation->stop();
    // Starts from the current progress, not from an end, so a pointer that leaves at 0.4 fades
    // from 0.4 to 0 without a jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(hovered ? 1.0 : 0.0);
    m_animation->start();
}

void PlaylistGridDashedTile::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Entering a disabled tile passes false, so it does not light up.
    setHovered(isEnabled());
}

void PlaylistGridDashedTile::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // A tile disabled under the pointer would otherwise keep its hover look until the pointer
        // left.
        if (!isEnabled())
            setHovered(false);
        update();
    }
}

void PlaylistGridDashedTile::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void PlaylistGridDashedTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Disabled (its flow not available yet): the whole tile fades, so it reads as unavailable.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const double side = width();
    const qreal dpr = devicePixelRatioF();
    // An eased hover passes through a dozen colours; the cache holds them and starts over when full.
    drawImageUnscaled(painter, QPointF(0, 0),
                      coverImage(side, fillColor(m_tokens, m_progress), strokeColor(m_tokens, m_progress), dpr));
    // The badge grows by 6 percent at full hover. Its corner is worked out from the enlarged side,
    // so it grows around the cover's centre.
    const double badge = kBadgeSide * (1 + 0.06 * m_progress);
    const QRectF badgeRect(side / 2 - badge / 2, side / 2 - badge / 2, badge, badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tokens.accent);
    painter.drawEllipse(badgeRect);
    // Grows along with the badge, rounded to whole pixels: 22 at rest and 23 (from 23.32) at full
    // hover.
    const int glyph = int(std::round(22 * (1 + 0.06 * m_progress)));
    painter.drawPixmap(QPointF(side / 2 - glyph / 2.0, side / 2 - glyph / 2.0),
                       ThemeAssets::symbolPixmap(m_systemImage, glyph, Qt::white, dpr));

    int y = int(side + kTitleSpacing);
    const QRect title = titleRect(width());
    const int sparkle = ThemeStyles::metrics(TextStyle::Caption2).pixelSize;
    const int titleX = (width() - title.width()) / 2;
    // Centred on the height of one title line, so the symbol stays beside the first line of a
    // wrapped title.
    painter.drawPixmap(QPointF(titleX, y + (QFontMetrics(titleFont()).height() - sparkle) / 2.0),
                       ThemeAssets::symbolPixmap(QStringLiteral("sparkles"), sparkle, m_tokens.muted, dpr));
    painter.setFont(titleFont());
    painter.setPen(m_tokens.foreground);
    // Takes off the same symbol width and gap of 4 that titleRect() added, which leaves the
    // measured text width.
    const QRect titleText(titleX + sparkle + 4, y, title.width() - sparkle - 4, title.height());
    painter.drawText(titleText, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_title);
    y += title.height() + int(kTitleSpacing);
    painter.setFont(subtitleFont());
    painter.setPen(m_tokens.muted);
    painter.drawText(QRect(0, y, width(), height() - y), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);
}

} // namespace kavro
