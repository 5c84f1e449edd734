/*
 * Draws the smart playlist cards as buttons and sizes them by their wrapped text. The base class
 * does the input, measuring and painting, and asks its subclass for sizes and for a look made from
 * the theme tokens and the hover progress. Measuring and painting share the same width and height
 * helpers, so the height a layout gives a card fits what is drawn. Mouse, Space and Return all end
 * in the button's clicked signal, which runs the action.
 */
#include "KavroApp/Playlists/SmartPlaylistCards.h"

#include "KavroApp/Chrome/DisabledLook.h"

#include <algorithm>
#include <cmath>
#include <QEvent>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "KavroApp/Browse/ButtonStateFade.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace {

// These two fonts serve both the measuring and the painting; a font changed in only one of the two
// would cut or misplace the text.
QFont cardTitleFont() { return ThemeStyles::font(TextStyle::Headline); }
QFont cardSubtitleFont() { return ThemeStyles::font(TextStyle::Subheadline); }

// A symbol drawn at a text style's size reads a little larger than the letters around it.
int cardSymbolSide(TextStyle style) { return int(std::lround(ThemeStyles::metrics(style).pixelSize * 1.25)); }

} // namespace

SmartPlaylistCard::SmartPlaylistCard(QString title, QString subtitle, QString symbol, std::function<void()> action,
                                     MotionPreference& motion, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
    , m_symbol(std::move(symbol))
    , m_action(std::move(action))
    , m_fade(new ButtonStateFade(this, kHoverSeconds, 0, motion))
{
    // Read from the members, since the parameters have been moved from by now.
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    pointerHandContinuousHover(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The one place the action runs. An empty action makes the press do nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

// The keypad modifier is masked out so that the keypad's Enter counts too; Return with Ctrl, Shift
// or Alt goes on to the base class.
void SmartPlaylistCard::keyPressEvent(QKeyEvent* event)
{
    // Return presses a card as Space does, as every tile of the window opens on Return.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // click() sends the same signals as a mouse press and does nothing on a disabled card.
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void SmartPlaylistCard::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

double SmartPlaylistCard::hoverProgress() const { return m_fade->hoverProgress(); }

// The width left for title and subtitle, at least 1 so that wrapping has a width to work with. A
// decision card 320 wide has 320 - 32 - 40 - 42 = 206, less its trailing symbol. Three spacings
// are taken off: one lies between tile and text, the other two between text and trailing symbol.
int SmartPlaylistCard::textWidth(int width) const
{
    return std::max(1, width - 2 * kPadding - iconTileSide() - trailingSymbolSide() - 3 * kSpacing);
}

// The rectangle is far taller than any subtitle, so only the width limits the wrapping. The
// alignment and wrap flags must stay in step with those paintEvent draws with.
int SmartPlaylistCard::subtitleHeight(int textWidth) const
{
    return QFontMetrics(cardSubtitleFont())
        .boundingRect(QRect(0, 0, textWidth, 100000), Qt::AlignLeft | Qt::TextWordWrap, m_subtitle)
        .height();
}

// The tallest of tile, text block and trailing symbol, plus the padding above and below. A
// decision card, with its tile of 40, is therefore never lower than 72, however short its text.
int SmartPlaylistCard::heightForWidth(int width) const
{
    const int text = QFontMetrics(cardTitleFont()).height() + kTextSpacing + subtitleHeight(textWidth(width));
    return 2 * kPadding + std::max({iconTileSide(), text, trailingSymbolSide()});
}

QSize SmartPlaylistCard::sizeHint() const
{
    const int width = 320;
    return QSize(width, heightForWidth(width));
}

// Leaves exactly 60 for the text: the other terms are the ones textWidth takes off.
QSize SmartPlaylistCard::minimumSizeHint() const
{
    const int width = 2 * kPadding + iconTileSide() + trailingSymbolSide() + 3 * kSpacing + 60;
    return QSize(width, heightForWidth(width));
}

// The reverse of textWidth: at this width the text column is the title's advance plus 1, a spare
// pixel that keeps paintEvent from eliding it.
int SmartPlaylistCard::titleFittingWidth() const
{
    return 2 * kPadding + iconTileSide() + trailingSymbolSide() + 3 * kSpacing
        + QFontMetrics(cardTitleFont()).horizontalAdvance(m_title) + 1;
}

// m_hovered switches at once, while the fade carries the value the card is painted with.
void SmartPlaylistCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    m_fade->setHovered(true);
}

void SmartPlaylistCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    m_fade->setHovered(false);
}

void SmartPlaylistCard::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // A card hidden under the pointer gets no leave event; it must not come back hovered.
    m_hovered = false;
    m_fade->setHovered(false);
}

// Paints from back to front: fill, edge, icon tile and symbol, trailing symbol, text, then the
// focus ring on top.
void SmartPlaylistCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Faded when disabled, as the style fades other controls: it must not read as a choice.
    painter.setOpacity(enabledOpacity(*this));
    // Symbols are requested at the screen's pixel ratio so that they stay sharp on a scaled
    // display.
    const qreal dpr = devicePixelRatioF();
    // Taken once, so that every part of this frame uses the same hover value.
    const Look l = look(hoverProgress());

    // The edge lies inside the shape.
    const QRectF card = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, l.cardFill);
    // A pen is centred on its path, so the path moves in by half the pen's width, and the radius
    // shrinks with it to stay concentric. An edge of 2 gives an inset of 1 and a radius of 11.
    const double inset = l.edgeWidth / 2;
    painter.setPen(QPen(l.edge, l.edgeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), kCornerRadius - inset, kCornerRadius - inset);

    const int tile = iconTileSide();
    const QRectF tileRect(kPadding, (height() - tile) / 2.0, tile, tile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(l.iconTileFill);
    painter.drawRoundedRect(tileRect, iconTileRadius(), iconTileRadius());
    const int glyph = iconSymbolSide();
    painter.drawPixmap(QPointF(tileRect.center().x() - glyph / 2.0, tileRect.center().y() - glyph / 2.0),
                       ThemeAssets::symbolPixmap(m_symbol, glyph, l.iconColor, dpr));

    const int trailing = trailingSymbolSide();
    painter.drawPixmap(QPointF(width() - kPadding - trailing, (height() - trailing) / 2.0),
                       ThemeAssets::symbolPixmap(l.trailingSymbol, trailing, l.trailingColor, dpr));

    const int textX = kPadding + tile + kSpacing;
    const int textW = textWidth(width());
    const QFontMetrics titleMetrics(cardTitleFont());
    const int subtitleH = subtitleHeight(textW);
    const int textH = titleMetrics.height() + kTextSpacing + subtitleH;
    // Title and subtitle are centred as one block, so a short text stands level with the icon
    // tile.
    int y = (height() - textH) / 2;
    painter.setFont(cardTitleFont());
    painter.setPen(m_tokens.foreground);
    // The title keeps to one line and is elided; the subtitle below wraps instead, in the height
    // measured for it.
    painter.drawText(QRect(textX, y, textW, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textW));
    y += titleMetrics.height() + kTextSpacing;
    painter.setFont(cardSubtitleFont());
    painter.setPen(m_tokens.muted);
    painter.drawText(QRect(textX, y, textW, subtitleH), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_subtitle);

    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(m_tokens.accent, 0.8), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
    }
}

SmartPlaylistDecisionCard::SmartPlaylistDecisionCard(QString title, QString subtitle, QString symbol,
                                                     std::function<void()> action, MotionPreference& motion,
                                                     QWidget* parent)
    : SmartPlaylistCard(std::move(title), std::move(subtitle), std::move(symbol), std::move(action), motion, parent)
{
    setObjectName(QStringLiteral("SmartPlaylistDecisionCard"));
}

QColor SmartPlaylistDecisionCard::edgeColor(const ThemeTokens& tokens, double hover)
{
    return ButtonStateFade::blend(withOpacity(tokens.border, 0.5), withOpacity(tokens.accent, 0.55), hover);
}

// Hover reaches only the edge here. The fields are filled by position, so a change in the order of
// Look's members must be repeated here and in lookFor, or colours silently swap.
SmartPlaylistCard::Look SmartPlaylistDecisionCard::look(double hover) const
{
    const ThemeTokens& t = tokens();
    return Look{t.accent, t.accentSelectionBackground, t.surface, edgeColor(t, hover), 1, t.muted,
                QStringLiteral("chevron.right")};
}

int SmartPlaylistDecisionCard::iconSymbolSide() const { return cardSymbolSide(TextStyle::Body); }
int SmartPlaylistDecisionCard::trailingSymbolSide() const { return cardSymbolSide(TextStyle::Caption); }

// The selection is held twice: m_selected decides the painting, and Qt's checked state serves
// assistive technology and button groups. setSelected keeps the two in step.
SmartPlaylistSelectableCard::SmartPlaylistSelectableCard(QString title, QString subtitle, QString symbol,
                                                         bool isSelected, std::function<void()> action,
                                                         MotionPreference& motion, QWidget* parent)
    : SmartPlaylistCard(std::move(title), std::move(subtitle), std::move(symbol), std::move(action), motion, parent)
    , m_selected(isSelected)
{
    setObjectName(QStringLiteral("SmartPlaylistSelectableCard"));
    // The chosen card reads as checked to assistive technology (Chill, 115–130 BPM…).
    setCheckable(true);
    setChecked(isSelected);
}

void SmartPlaylistSelectableCard::setSelected(bool selected)
{
    // One of an exclusive group keeps its tick against setChecked(false): a kept rule no card says
    // unticks them all.
    if (!selected && isChecked() && group() && group()->exclusive()) {
        // With the group's exclusivity off, the last ticked button may be unticked; it is turned
        // back on at once, so the group is exclusive again for the next press.
        group()->setExclusive(false);
        setChecked(false);
        group()->setExclusive(true);
    }
    // Runs before the early return on purpose. A click makes Qt toggle the checked state by
    // itself, without touching m_selected: if the screen then answers setSelected(false) on a card
    // that was not selected, this line takes the tick away again. setChecked does not emit
    // clicked, so the action is not run from here.
    setChecked(selected);
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

// A selected card ignores hover altogether; otherwise hover changes only the edge.
SmartPlaylistCard::Look SmartPlaylistSelectableCard::lookFor(const ThemeTokens& t, bool selected, double hover)
{
    if (selected)
        return Look{t.accent, withOpacity(t.accent, 0.14), withOpacity(t.accent, 0.08), withOpacity(t.accent, 0.75), 2,
                    t.accent, QStringLiteral("checkmark.circle.fill")};
    return Look{t.muted,
                t.accentSelectionBackground,
                t.surface,
                ButtonStateFade::blend(withOpacity(t.border, 0.5), withOpacity(t.accent, 0.4), hover),
                1,
                withOpacity(t.muted, 0.6),
                QStringLiteral("circle")};
}

void SmartPlaylistSelectableCard::keyPressEvent(QKeyEvent* event)
{
    // An option, picked by Space and the arrows: Return goes on to the sheet's default ("Add
    // filter"), as on a genre chip, instead of picking again and leaving the sheet open.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // An ignored key event travels on to the parent widgets, which is how the sheet gets to
        // see it.
        event->ignore();
        return;
    }
    // Return with a modifier also comes here; the base class does not press the card for it
    // either.
    SmartPlaylistCard::keyPressEvent(event);
}

int SmartPlaylistSelectableCard::iconSymbolSide() const { return cardSymbolSide(TextStyle::Title3); }
int SmartPlaylistSelectableCard::trailingSymbolSide() const { return cardSymbolSide(TextStyle::Title3); }

// The third column appears at a width of 684 (696 / 232 = 3) and the fourth at 916 (928 / 232 =
// 4). Below 684 there are two, however narrow the width.
int filterPickerColumns(double width)
{
    return std::clamp(int(std::floor((width + 12) / 232)), 2, 4);
}

} // namespace kavro
