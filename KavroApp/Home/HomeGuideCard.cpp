/*
 * Paints one action card and turns clicks and keys on it into its item's action. Pointer events
 * feed a single hover progress from 0 to 1, and each repaint derives the scale, shadows, accent
 * border and chevron tint from it. Sizing and painting lay out the same text twice, once in
 * cardHeight and once in paintEvent, so fonts, paddings and gaps must change in both places
 * together. Blob lists depend on the item's id and the theme, so setTheme rebuilds them, while
 * their rendered images stay in two caches, one for the card and one for the icon well.
 */
#include "KavroApp/Home/HomeGuideCard.h"

#include <cmath>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Chrome/KavroGlassChrome.h"
#include "KavroTheme/KavroGlassChromePalette.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroApp/Support/ActivateButtonAccessible.h"
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroTheme/ThemeAssets.h"

#include <QAccessible>

namespace kavro {

namespace {

// A card does what a button does: a reader hears a button it can press.
QAccessibleInterface* guideCardFactory(const QString&, QObject* object)
{
    // Qt offers every object to an installed factory, so anything that is not a card gets null and
    // Qt goes on to its other factories.
    return qobject_cast<HomeGuideCard*>(object) ? new ActivateButtonAccessible(static_cast<QWidget*>(object)) : nullptr;
}

bool isDark(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark;
}

// White is weaker on dark and accent stronger on dark, the reverse of each other. On the card
// these opacities are multiplied again in paintEvent (0.38 dark, 0.32 light); in the icon well
// they are used as they are.
QColor blobWhite(ColorScheme scheme)
{
    return withOpacity(Qt::white, isDark(scheme) ? 0.07 : 0.12);
}

QColor accentGlow(const ThemeTokens& theme, ColorScheme scheme)
{
    return withOpacity(theme.accent, isDark(scheme) ? 0.08 : 0.05);
}

// The fainter accent tint, for the cards other than "play"; that card and the icon well use
// accentGlow.
QColor accentSoft(const ThemeTokens& theme, ColorScheme scheme)
{
    return withOpacity(theme.accent, isDark(scheme) ? 0.05 : 0.03);
}

GlassLightBlob blob(int id, QColor color, double w, double h, double rotation, double x, double y, double blur)
{
    return {id, color, w, h, rotation, x, y, blur};
}

// Fonts of the card by role, in pixels so the layout does not follow the screen's DPI setting.
QFont cardFont(const QFont& base, double pixels, QFont::Weight weight)
{
    QFont font = base;
    // Rounds halves away from zero, so the 12.5 pixel subtitle of a standard card is really set at
    // 13 pixels, both when measured and when drawn.
    font.setPixelSize(int(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

// Shared by cardHeight and paintEvent. The smaller gaps (6 in the hero; 16 and 5 in the standard
// column) are written out in both methods and have to be kept equal by hand.
constexpr double heroPadding = 22;
constexpr double heroIcon = 64;
constexpr double heroSpacing = 22;
constexpr double heroChevron = 16;
constexpr double standardPaddingX = 20;
constexpr double standardPaddingY = 22;
constexpr double standardIcon = 58;
constexpr double standardMinContentHeight = 176;

// A soft shadow of a rounded rectangle: rings that widen and fade out to the blur radius.
void paintCardShadow(QPainter& painter, const QRectF& rect, double radius, QColor color, double blur, double offsetY)
{
    if (color.alphaF() <= 0 || blur <= 0)
        return;
    const int steps = 8;
    painter.save();
    painter.setPen(Qt::NoPen);
    const QRectF base = rect.translated(0, offsetY);
    // The ring alphas add up to this total: the weights 1, 7/8, ... 1/8 sum to 4.5, and 2/9 of
    // that is 1.
    const double total = color.alphaF();
    for (int i = steps; i >= 1; --i) {
        // Runs from half the blur outside the rectangle to a little inside it, faintest ring
        // first. With blur 16 the first ring grows by 8 and the last one by -6, that is, it
        // shrinks.
        const double grow = blur * double(i) / steps - blur / 2;
        QColor ring = color;
        ring.setAlphaF(total * 2.0 / (steps + 1) * (1.0 - double(i - 1) / steps));
        painter.setBrush(ring);
        // Grown rings add the growth to their corner radius so the curves stay concentric;
        // shrunken rings keep the card's own radius.
        painter.drawRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + std::max(grow, 0.0),
                                radius + std::max(grow, 0.0));
    }
    painter.restore();
}

QPainterPath cardPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// The stroke of a shape's inside edge: the path inset by half the line width.
void strokeCardInside(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush, double width)
{
    // A pen is centred on its path, so insetting by half its width puts the outer edge of the line
    // exactly on the rectangle. The corner radius shrinks by the same amount to stay parallel.
    const double half = width / 2;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width));
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
    painter.restore();
}

} // namespace

// Gives only the two end states; paintEvent asks for both and blends them by hover progress.
HomeGuideCard::Shadow HomeGuideCard::firstShadow(bool hovered, ColorScheme scheme) noexcept
{
    const double opacity = isDark(scheme) ? (hovered ? 0.32 : 0.22) : (hovered ? 0.12 : 0.07);
    return {opacity, hovered ? 22.0 : 16.0, hovered ? 10.0 : 8.0};
}

// Blob 0 is the white one and blob 1 the accent one. An id without its own entry, such as
// "sync-device", gets the single white blob at the end.
QList<GlassLightBlob> HomeGuideCard::cardBlobs(const QString& id, const ThemeTokens& theme, ColorScheme scheme)
{
    const QColor white = blobWhite(scheme);
    if (id == u"play")
        return {blob(0, white, 0.62, 0.32, -20, -0.2, -0.3, 18),
                blob(1, accentGlow(theme, scheme), 0.36, 0.7, 10, 0.3, 0.1, 24)};
    if (id == u"create-playlist")
        return {blob(0, white, 0.7, 0.26, -16, -0.08, -0.34, 16),
                blob(1, accentSoft(theme, scheme), 0.4, 0.5, 14, 0.22, 0.18, 20)};
    if (id == u"add-music")
        return {blob(0, white, 0.74, 0.3, -22, -0.1, -0.28, 16),
                blob(1, accentSoft(theme, scheme), 0.32, 0.7, 8, -0.28, 0.08, 20)};
    if (id == u"fix-metadata")
        return {blob(0, white, 0.56, 0.24, -24, -0.18, -0.26, 14),
                blob(1, accentSoft(theme, scheme), 0.44, 0.52, 16, 0.2, 0.16, 20)};
    return {blob(0, white, 0.64, 0.26, -14, -0.14, -0.3, 16)};
}

QList<GlassLightBlob> HomeGuideCard::iconBlobs(const ThemeTokens& theme, ColorScheme scheme)
{
    return {blob(0, blobWhite(scheme), 0.8, 0.32, -24, -0.08, -0.28, 7),
            blob(1, accentGlow(theme, scheme), 0.34, 0.7, 12, 0.18, 0.1, 9)};
}

HomeGuideCard::HomeGuideCard(HomeGuideItem item, HomeGuideCardStyle style, MotionPreference& motion, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_style(style), m_motion(motion)
{
    // Before the name is set: setting it asks for the card's interface.
    static const bool accessible = [] {
        // The static local runs this once, with the first card, so later cards do not install the
        // factory again.
        QAccessible::installFactory(guideCardFactory);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("homeGuideCard-%1").arg(m_item.id));
    setAccessibleName(m_item.title);
    setAccessibleDescription(m_item.subtitle);
    setAttribute(Qt::WA_Hover);
    setEnabled(m_item.isEnabled);
    setFocusPolicy(m_item.isEnabled ? Qt::StrongFocus : Qt::NoFocus);
    answersSpace(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets a layout ask heightForWidth, since the subtitle wraps to more lines as the card
    // narrows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A disabled card never changes the cursor, so it gets no hover helper at all.
    if (m_item.isEnabled)
        m_cursor = pointerHandContinuousHover(this);
    m_hoverAnimation.setDuration(int(hoverSeconds * 1000));
    m_hoverAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toDouble();
        update();
    });
    // Fills the blob lists from the default theme, so a card painted before its owner calls
    // setTheme already has them.
    setTheme(m_theme, m_scheme);
}

HomeGuideCard::~HomeGuideCard() = default;

void HomeGuideCard::setTheme(const ThemeTokens& theme, ColorScheme scheme)
{
    m_theme = theme;
    m_scheme = scheme;
    m_cardBlobs = cardBlobs(m_item.id, theme, scheme);
    m_iconBlobs = iconBlobs(theme, scheme);
    update();
}

// Mouse, keyboard and outside callers all end here, so the enabled check is made here too. An item
// without an action does nothing.
void HomeGuideCard::activate()
{
    if (m_item.isEnabled && m_item.action)
        m_item.action();
}

// m_hovered flips at once while m_hoverProgress follows it; a repeated state is ignored so it
// cannot restart the animation.
void HomeGuideCard::setHovered(bool hovered)
{
    if (!m_item.isEnabled || hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Stopped before the reduce motion test as well, or an animation already running would
    // overwrite the value set there.
    m_hoverAnimation.stop();
    const double target = hovered ? 1.0 : 0.0;
    if (m_motion.reduceMotion()) {
        m_hoverProgress = target;
        update();
        return;
    }
    // Starts from the current progress, so a reversal midway does not jump: leaving at 0.4 runs
    // from 0.4 down to 0.
    m_hoverAnimation.setStartValue(m_hoverProgress);
    m_hoverAnimation.setEndValue(target);
    m_hoverAnimation.start();
}

void HomeGuideCard::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

// Forgets the press too, so a release that arrives later does not count as a click.
void HomeGuideCard::leaveEvent(QEvent* event)
{
    setHovered(false);
    m_pressed = false;
    QWidget::leaveEvent(event);
}

// Hovering covers the whole widget, but a press must land in the card's rectangle, not in the
// shadow margin. Any other button clears an earlier press. Accepting the event keeps it from the
// parent.
void HomeGuideCard::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && cardRect().contains(event->position());
    event->accept();
}

void HomeGuideCard::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && cardRect().contains(event->position());
    // Cleared before the action runs, and activate is the last call, so this handler touches no
    // member after the action has run. Keep that order, as an action may change the screen the
    // card is on.
    m_pressed = false;
    event->accept();
    if (click)
        activate();
}

void HomeGuideCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The card at rest, without hover scaling; hit tests and painting both start from it.
QRectF HomeGuideCard::cardRect() const
{
    return QRectF(rect()).adjusted(shadowMarginX, shadowMarginTop, -shadowMarginX, -shadowMarginBottom);
}

double HomeGuideCard::cardHeight(double cardWidth) const
{
    const QFont base = font();
    if (m_style == HomeGuideCardStyle::hero) {
        const QFontMetricsF title(cardFont(base, 19, QFont::DemiBold));
        const QFontMetricsF body(cardFont(base, 14, QFont::Normal));
        // What is left beside icon and chevron, the card's width less 168: a 616 wide card leaves
        // 448. The floor of 1 keeps the wrap width positive on very narrow cards.
        const double textWidth = std::max(1.0, cardWidth - 2 * heroPadding - heroIcon - 2 * heroSpacing - heroChevron);
        const double subtitle =
            body.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, m_item.subtitle).height();
        // Counts one line for the title, which paintEvent elides rather than wraps; only the
        // subtitle adds lines.
        return 2 * heroPadding + std::max(heroIcon, title.height() + 6 + subtitle);
    }
    const QFontMetricsF title(cardFont(base, 14, QFont::DemiBold));
    const QFontMetricsF sub(cardFont(base, 12.5, QFont::Normal));
    const double textWidth = std::max(1.0, cardWidth - 2 * standardPaddingX);
    const double subtitle = sub.boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap | Qt::AlignHCenter,
                                             m_item.subtitle).height();
    const double content = standardIcon + 16 + title.height() + 5 + subtitle;
    // The minimum applies to the content, so a standard card is at least 2 * 22 + 176 = 220 high,
    // however short its text.
    return 2 * standardPaddingY + std::max(standardMinContentHeight, content);
}

// Takes and returns widget sizes: the side margins come off before measuring, and 6 + 20 is added
// after. The 220 high card thus needs a 246 high widget. Rounding up keeps the last text line from
// being cut.
int HomeGuideCard::heightForWidth(int width) const
{
    return int(std::ceil(cardHeight(width - 2 * shadowMarginX))) + shadowMarginTop + shadowMarginBottom;
}

QSize HomeGuideCard::sizeHint() const
{
    const int width = m_style == HomeGuideCardStyle::hero ? 640 : 272;
    return {width, heightForWidth(width)};
}

QSize HomeGuideCard::minimumSizeHint() const
{
    // Both widths include the shadow margins. For a standard card this gives 272, the same as its
    // size hint, so it can grow but not shrink; a hero may narrow from 640 to 320.
    const int width = m_style == HomeGuideCardStyle::hero ? 320 : 248 + 2 * shadowMarginX;
    return {width, heightForWidth(width)};
}

void HomeGuideCard::paintBlobs(QPainter& painter, const QRectF& rect, const QList<GlassLightBlob>& blobs,
                               GlassLightBlobCache& cache)
{
    // Rounded up to whole points, so the image may reach past the rectangle by less than one; both
    // callers clip to their rounded shape before painting it.
    const QSize size(int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    if (size.isEmpty())
        return;
    painter.drawImage(QRectF(rect.topLeft(), QSizeF(size)), cache.image(blobs, size, devicePixelRatioF()));
}

// Everything scales with the well's width: at 58 the corner radius is 16.24 and the symbol 24
// pixels, at 64 they are 17.92 and 27.
void HomeGuideCard::paintIconWell(QPainter& painter, const QRectF& rect)
{
    const double s = rect.width();
    const double k = s * 0.28;
    const bool dark = isDark(m_scheme);
    const QPainterPath shape = cardPath(rect, k);

    QColor shadow = withOpacity(m_theme.accent, dark ? 0.10 : 0.06);
    // The blur switches at half hover instead of blending. The shadow is drawn before the clip is
    // set, which would otherwise cut it off.
    paintCardShadow(painter, rect.translated(0, 2), k, shadow, m_hoverProgress > 0.5 ? 8 : 5, 0);

    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // The translucent well: the theme's surface, thin enough to let the card chrome show through.
    painter.fillPath(shape, withOpacity(m_theme.surface, dark ? 0.42 : 0.58));
    paintBlobs(painter, rect, m_iconBlobs, m_iconBlobCache);
    const int side = int(std::lround(s * 0.42));
    const QPixmap symbol = ThemeAssets::symbolPixmap(m_item.symbol, side, m_theme.accent, devicePixelRatioF());
    if (!symbol.isNull()) {
        // The pixmap is measured in device pixels; dividing by its ratio gives the logical size
        // needed to centre it on high density screens.
        const QSizeF size = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawPixmap(QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size), symbol,
                           QRectF(symbol.rect()));
    }
    painter.restore();
    strokeCardInside(painter, rect, k, KavroGlassChromePalette::glassStroke(m_theme, m_scheme), 0.75);
}

void HomeGuideCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_item.isEnabled)
        painter.setOpacity(disabledOpacity);

    const QRectF card = cardRect();
    const double scale = currentScale();
    // Scales about the card's centre, so it grows evenly on all sides: a 248 wide card gains just
    // under 2 points left and right, which the shadow margin takes up.
    painter.translate(card.center());
    painter.scale(scale, scale);
    painter.translate(-card.center());

    const bool dark = isDark(m_scheme);
    const double hover = m_hoverProgress;
    const Shadow rest = firstShadow(false, m_scheme);
    const Shadow lifted = firstShadow(true, m_scheme);
    // Halfway through a hover in the light scheme the first shadow has opacity 0.095, radius 19
    // and offset 9.
    auto mix = [hover](double a, double b) { return a + (b - a) * hover; };
    paintCardShadow(painter, card, cornerRadius, withOpacity(Qt::black, mix(rest.opacity, lifted.opacity)),
                    mix(rest.radius, lifted.radius), mix(rest.offsetY, lifted.offsetY));
    paintCardShadow(painter, card, cornerRadius, withOpacity(Qt::black, 0.05), 6, 2);

    // Chrome: the glass backdrop, then the blobs at their card opacity, clipped to the shape.
    const QPainterPath shape = cardPath(card, cornerRadius);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    KavroGlassChrome::paintBackground(painter, card, cornerRadius, m_style == HomeGuideCardStyle::hero ? 280 : 200,
                                    KavroGlassChromeLayout::panel, m_theme, m_scheme);
    // Multiplied into the current opacity rather than replacing it, so a disabled card keeps its
    // fade: 0.55 * 0.32 = 0.176 in the light scheme. The restore below brings the old opacity back
    // for the strokes and text.
    painter.setOpacity(painter.opacity() * (dark ? 0.38 : 0.32));
    paintBlobs(painter, card, m_cardBlobs, m_cardBlobCache);
    painter.restore();
    strokeCardInside(painter, card, cornerRadius, KavroGlassChromePalette::panelStroke(m_theme, m_scheme), 0.75);
    if (hover > 0)
        strokeCardInside(painter, card, cornerRadius, withOpacity(m_theme.accent, 0.45 * hover), 1);

    const QFont base = font();
    if (m_style == HomeGuideCardStyle::hero) {
        const QRectF inner = card.adjusted(heroPadding, heroPadding, -heroPadding, -heroPadding);
        const QFont titleFont = cardFont(base, 19, QFont::DemiBold);
        const QFont bodyFont = cardFont(base, 14, QFont::Normal);
        const double textLeft = inner.left() + heroIcon + heroSpacing;
        // Must come to the same width as in cardHeight, or the subtitle would wrap to a different
        // number of lines than the height was made for.
        const double textWidth = std::max(1.0, inner.right() - heroChevron - heroSpacing - textLeft);
        const QFontMetricsF titleMetrics(titleFont);
        const double subtitleHeight = QFontMetricsF(bodyFont)
                                          .boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, m_item.subtitle)
                                          .height();
        const double textHeight = titleMetrics.height() + 6 + subtitleHeight;
        paintIconWell(painter, QRectF(inner.left(), inner.center().y() - heroIcon / 2, heroIcon, heroIcon));
        // Centres the text block on the same middle line as the icon and chevron, whichever of
        // them is taller.
        const double top = inner.center().y() - textHeight / 2;
        painter.setPen(m_theme.foreground);
        painter.setFont(titleFont);
        painter.drawText(QRectF(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(m_item.title, Qt::ElideRight, textWidth));
        painter.setPen(m_theme.muted);
        painter.setFont(bodyFont);
        painter.drawText(QRectF(textLeft, top + titleMetrics.height() + 6, textWidth, subtitleHeight),
                         Qt::TextWordWrap | Qt::AlignLeft, m_item.subtitle);
        // The tint has two steps, changing at half hover, so an animation asks for two chevron
        // colours and not a new one each frame.
        const QPixmap chevron = ThemeAssets::symbolPixmap(
            QStringLiteral("chevron.right"), int(heroChevron),
            withOpacity(m_theme.muted, hover > 0.5 ? 0.95 : 0.7), devicePixelRatioF());
        if (!chevron.isNull())
            painter.drawPixmap(QRectF(inner.right() - heroChevron, inner.center().y() - heroChevron / 2, heroChevron,
                                      heroChevron),
                               chevron, QRectF(chevron.rect()));
        return;
    }

    const QRectF inner = card.adjusted(standardPaddingX, standardPaddingY, -standardPaddingX, -standardPaddingY);
    const QFont titleFont = cardFont(base, 14, QFont::DemiBold);
    const QFont subFont = cardFont(base, 12.5, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const double subtitleHeight =
        QFontMetricsF(subFont)
            .boundingRect(QRectF(0, 0, inner.width(), 1e6), Qt::TextWordWrap | Qt::AlignHCenter, m_item.subtitle)
            .height();
    const double content = standardIcon + 16 + titleMetrics.height() + 5 + subtitleHeight;
    // Spare height is split evenly above and below the column: content 120 high in the minimum 176
    // starts 28 below the padding.
    double y = inner.top() + (inner.height() - content) / 2;
    paintIconWell(painter, QRectF(inner.center().x() - standardIcon / 2, y, standardIcon, standardIcon));
    y += standardIcon + 16;
    painter.setPen(m_theme.foreground);
    painter.setFont(titleFont);
    painter.drawText(QRectF(inner.left(), y, inner.width(), titleMetrics.height()), Qt::AlignCenter,
                     titleMetrics.elidedText(m_item.title, Qt::ElideRight, inner.width()));
    y += titleMetrics.height() + 5;
    painter.setPen(m_theme.muted);
    painter.setFont(subFont);
    painter.drawText(QRectF(inner.left(), y, inner.width(), subtitleHeight), Qt::TextWordWrap | Qt::AlignHCenter,
                     m_item.subtitle);
}

} // namespace kavro
