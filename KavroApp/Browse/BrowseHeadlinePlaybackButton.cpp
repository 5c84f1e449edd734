/*
 * Paints the headline's capsule buttons from two computed looks, idle and hovered, mixed by the
 * progress that ButtonStateFade reports. Pointer and enabled changes meet in syncHover, which
 * settles one hover flag and hands it to the fade, while press and release signals go to the fade
 * directly. currentLook returns the plain look for the present state, without any mixing. The
 * widget's size is fixed from sizeHint, so a new row height has to set it again.
 */
#include "KavroApp/Browse/BrowseHeadlinePlaybackButton.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include <cmath>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "KavroApp/Browse/ButtonStateFade.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

// Hover counts only together with enabled, so a disabled button under the pointer gets the
// disabled colours. Pressed changes nothing but the opacity, whatever the other two flags are.
BrowseHeadlinePlaybackButtonStyle::Look BrowseHeadlinePlaybackButtonStyle::look(bool enabled, bool hovered, bool pressed,
                                                                                const ThemeTokens& tokens)
{
    Look look;
    const bool live = enabled && hovered;
    look.label = !enabled ? scaledOpacity(tokens.accent, 0.42) : live ? tokens.accent : scaledOpacity(tokens.accent, 0.88);
    look.fill = scaledOpacity(tokens.surface, enabled ? 0.94 : 0.7);
    look.wash = live ? tokens.playingRowBackground : QColor(Qt::transparent);
    look.outline = live ? scaledOpacity(tokens.accent, 0.34) : scaledOpacity(tokens.border, enabled ? 0.45 : 0.22);
    look.opacity = pressed ? 0.88 : 1;
    return look;
}

namespace {

// Shared by sizeHint and paintEvent, so the width measured is that of the font drawn.
QFont capsuleTitleFont()
{
    return ThemeStyles::font(BrowseHeadlineCapsuleButton::kTitlePointSize, QFont::DemiBold);
}

} // namespace

BrowseHeadlineCapsuleButton::BrowseHeadlineCapsuleButton(const QString& title, const QString& systemImage,
                                                         double horizontalPadding, bool alwaysEnabledLook,
                                                         double rowHeight, MotionPreference& motion, QWidget* parent)
    : QPushButton(parent)
    , m_title(title)
    , m_systemImage(systemImage)
    , m_horizontalPadding(horizontalPadding)
    , m_alwaysEnabledLook(alwaysEnabledLook)
    , m_rowHeight(rowHeight)
    , m_fade(new ButtonStateFade(this, BrowseHeadlinePlaybackButtonStyle::kHoverSeconds,
                                 BrowseHeadlinePlaybackButtonStyle::kPressSeconds, motion))
{
    // The text lives in the paint, so a style never draws a second label.
    setText(QString());
    setFlat(true);
    // The Tab key can reach the button, but clicking it does not take keyboard focus from
    // elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pointerHandContinuousHover(this);
    connect(this, &QAbstractButton::pressed, m_fade, [this] { m_fade->setPressed(true); });
    connect(this, &QAbstractButton::released, m_fade, [this] { m_fade->setPressed(false); });
    // Called from the constructor, this uses this class's sizeHint; an override in a derived class
    // would not be reached here.
    setFixedSize(sizeHint());
}

void BrowseHeadlineCapsuleButton::setTokens(const ThemeTokens& tokens)
{
    // Colours do not affect the size, so a repaint is enough.
    m_tokens = tokens;
    update();
}

void BrowseHeadlineCapsuleButton::setRowHeight(double rowHeight)
{
    // The title row calls this on each relayout, so an unchanged height must not ask for another
    // layout pass.
    if (rowHeight == m_rowHeight)
        return;
    m_rowHeight = rowHeight;
    setFixedSize(sizeHint());
    updateGeometry();
}

QSize BrowseHeadlineCapsuleButton::sizeHint() const
{
    // With padding 18 and a title 60 wide this gives 36 + 14 + 7 + 60 = 117. Without a title the
    // spacing is left out too, and the symbol stands alone between the paddings.
    double width = 2 * m_horizontalPadding + kSymbolEdge;
    if (!m_title.isEmpty())
        width += kSymbolTitleSpacing + QFontMetricsF(capsuleTitleFont()).horizontalAdvance(m_title);
    return {int(std::ceil(width)), int(std::ceil(m_rowHeight))};
}

BrowseHeadlinePlaybackButtonStyle::Look BrowseHeadlineCapsuleButton::currentLook() const
{
    return BrowseHeadlinePlaybackButtonStyle::look(looksEnabled(), m_hovered, isDown(), m_tokens);
}

void BrowseHeadlineCapsuleButton::enterEvent(QEnterEvent* event)
{
    // Kept apart from m_hovered, so a button that is enabled while the pointer rests on it can
    // take the hover look without a new enter event.
    m_pointerInside = true;
    syncHover();
    QPushButton::enterEvent(event);
}

void BrowseHeadlineCapsuleButton::leaveEvent(QEvent* event)
{
    m_pointerInside = false;
    syncHover();
    QPushButton::leaveEvent(event);
}

void BrowseHeadlineCapsuleButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        syncHover();
    QPushButton::changeEvent(event);
}

void BrowseHeadlineCapsuleButton::syncHover()
{
    // A disabled button never takes the hover look.
    const bool hovered = m_pointerInside && looksEnabled();
    // The hover flag can stay the same while the enabled state changes the colours, so this path
    // still repaints.
    if (hovered == m_hovered) {
        update();
        return;
    }
    m_hovered = hovered;
    m_fade->setHovered(hovered);
}

void BrowseHeadlineCapsuleButton::paintEvent(QPaintEvent*)
{
    using Style = BrowseHeadlinePlaybackButtonStyle;
    const bool enabled = looksEnabled();
    // Both ends are taken unpressed, because a press is applied through the painter's opacity
    // below.
    const Style::Look idle = Style::look(enabled, false, false, m_tokens);
    const Style::Look live = Style::look(enabled, true, false, m_tokens);
    const double hover = m_fade->hoverProgress();
    const double press = m_fade->pressProgress();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The menu button keeps its enabled look while it answers; disabled, it fades like any control.
    const double fade = m_alwaysEnabledLook ? enabledOpacity(*this) : 1.0;
    // Applies to everything drawn after it. Halfway through a press the factor is 1 - 0.5 × (1 -
    // 0.88) = 0.94.
    painter.setOpacity(fade * (1 - press * (1 - Style::look(enabled, false, true, m_tokens).opacity)));
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    const double radius = bounds.height() / 2;
    painter.setPen(Qt::NoPen);
    // The fill depends only on the enabled state, so the idle and hovered looks share it and no
    // mixing is needed.
    painter.setBrush(idle.fill);
    painter.drawRoundedRect(bounds, radius, radius);
    const QColor wash = ButtonStateFade::blend(idle.wash, live.wash, hover);
    if (wash.alpha() > 0) {
        painter.setBrush(wash);
        painter.drawRoundedRect(bounds, radius, radius);
    }
    // A 1-point outline inside the capsule's edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ButtonStateFade::blend(idle.outline, live.outline, hover), 1));
    // The pen is centred on its path; without this half point of inset the widget's edge would cut
    // off the outer half of the stroke.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);

    const QColor label = ButtonStateFade::blend(idle.label, live.label, hover);
    double x = m_horizontalPadding;
    const double midY = bounds.height() / 2;
    const QPixmap symbol = ThemeAssets::symbolPixmap(m_systemImage, int(kSymbolEdge), label, devicePixelRatioF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle spans the whole pixmap in its own pixels, so the symbol fills the same
    // square at any device pixel ratio.
    painter.drawPixmap(QRectF(x, midY - kSymbolEdge / 2, kSymbolEdge, kSymbolEdge), symbol,
                       QRectF(QPointF(0, 0), QSizeF(symbol.size())));
    if (m_title.isEmpty())
        return;
    x += kSymbolEdge + kSymbolTitleSpacing;
    painter.setFont(capsuleTitleFont());
    painter.setPen(label);
    // The rectangle runs on through the right padding to the edge, so a small rounding difference
    // in the text width does not cut the title.
    painter.drawText(QRectF(x, 0, bounds.width() - x, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

BrowseHeadlinePlaybackButton::BrowseHeadlinePlaybackButton(const QString& title, const QString& systemImage,
                                                           const QString& accessibilityLabel, bool isEnabled,
                                                           double rowHeight, std::function<void()> action,
                                                           QWidget* parent)
    : BrowseHeadlinePlaybackButton(title, systemImage, accessibilityLabel, isEnabled, rowHeight, std::move(action),
                                   MotionPreference::system(), parent)
{
}

BrowseHeadlinePlaybackButton::BrowseHeadlinePlaybackButton(const QString& title, const QString& systemImage,
                                                           const QString& accessibilityLabel, bool isEnabled,
                                                           double rowHeight, std::function<void()> action,
                                                           MotionPreference& motion, QWidget* parent)
    : BrowseHeadlineCapsuleButton(title, systemImage, kHorizontalPadding, false, rowHeight, motion, parent)
{
    // The object name is the button's visible label, and it stays the same when the title row
    // later changes the accessible name.
    setObjectName(title);
    setAccessibleName(accessibilityLabel);
    // This can reach syncHover through changeEvent, which needs m_fade; the base constructor has
    // already created it.
    setEnabled(isEnabled);
    // An empty function is not connected, since calling it would throw; the button then does
    // nothing when clicked.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

} // namespace kavro
