/*
 * Lays out, paints and drives the sidebar's rows and round icon buttons. One Trailing value per
 * row fixes the width and padding that sizing, painting and hit testing share, so these agree on
 * where the label ends and the trailing slot begins. A left click released inside a row is offered
 * to the slot first and otherwise runs the row's action; the accessibility interface reaches the
 * same two actions. A reorderable row turns a long enough press-and-move into a drag callback
 * instead of a click. Callbacks may delete the row that runs them, so they are copied first and
 * the row is left alone afterwards.
 */
#include "KavroApp/Sidebar/SidebarRows.h"

#include "KavroApp/Model/SidebarDiagnostics.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <QAccessible>
#include <QApplication>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace kavro {

namespace SidebarRowMetrics {

// Gap kept free between the title and the label's right edge, which is where the trailing slot
// starts; titleRect() subtracts it.
int labelTrailingPadding(Trailing trailing)
{
    switch (trailing) {
    case Trailing::navWithPlay: return 0;
    case Trailing::navPlain: return 10;
    case Trailing::standardWithPayload: return 4;
    case Trailing::standardReserved: return 4;
    case Trailing::standardPlain: return 10;
    }
    // With no default label, a compiler can warn about an enumerator left out above; this return
    // covers values outside the list.
    return 10;
}

// Width taken from the label on the right, whether or not a glyph is showing. The payload and
// reserved kinds get the same width, so titles in both are cut at the same place.
int trailingSlotWidth(Trailing trailing)
{
    switch (trailing) {
    case Trailing::navWithPlay: return playSlotWidth + playSlotTrailing;
    case Trailing::standardWithPayload:
    case Trailing::standardReserved: return handleWidth + handleTrailing;
    case Trailing::navPlain:
    case Trailing::standardPlain: return 0;
    }
    return 0;
}

// Selection wins over hover, so a selected row does not change its fill under the pointer. The
// transparent result has alpha 0, which paintEvent() takes as nothing to draw.
QColor rowFill(bool selected, bool hovered, const ThemeTokens& theme)
{
    if (selected)
        return theme.accentSelectionBackground;
    if (hovered)
        return withOpacity(theme.border, 0.24);
    return Qt::transparent;
}

// Without hover there is no fill even on a selected button; its selection then shows only in the
// symbol's colour.
QColor iconButtonFill(bool hovered, bool selected, const ThemeTokens& theme)
{
    if (!hovered)
        return Qt::transparent;
    return selected ? withOpacity(theme.accent, 0.16) : withOpacity(theme.border, 0.36);
}

} // namespace SidebarRowMetrics

namespace {

using namespace SidebarRowMetrics;

// A row reads as one control: a navigation row is a button, a reorderable row a list item; both
// say whether they are the selected one and can be pressed (and a play slot played).
class SidebarRowAccessible final : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SidebarRow* row)
        : QAccessibleWidget(row, qobject_cast<SidebarNavRow*>(row) ? QAccessible::Button : QAccessible::ListItem)
    {
    }

    // The factory makes this interface only for a SidebarRow, which is what makes the unchecked
    // cast valid.
    SidebarRow* row() const { return static_cast<SidebarRow*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->title();
        if (t == QAccessible::Description)
            return row()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        s.hotTracked = row()->isHovered();
        // The arrow keys' row is marked by setKeyboardCurrent(), which gives it no Qt focus, so
        // the mark is reported as focus here.
        s.focused = s.focused || row()->isKeyboardCurrent();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names{pressAction()};
        // The play action goes by its label, and doAction() finds it by comparing with that same
        // string, so both must keep using playSlotLabel().
        if (auto* nav = qobject_cast<SidebarNavRow*>(row()); nav && nav->hasPlaySlot())
            names.append(nav->playSlotLabel());
        return names;
    }

    void doAction(const QString& name) override
    {
        // Press is tested first, so it wins if a play label has the same text. An unknown name
        // does nothing.
        if (name == pressAction())
            row()->activate();
        else if (auto* nav = qobject_cast<SidebarNavRow*>(row()); nav && nav->hasPlaySlot() && name == nav->playSlotLabel())
            nav->activatePlaySlot();
    }
};

QAccessibleInterface* sidebarRowAccessibleFactory(const QString&, QObject* object)
{
    if (auto* row = qobject_cast<SidebarRow*>(object))
        return new SidebarRowAccessible(row);
    // Qt asks installed factories about objects of other classes too; null lets it go on to the
    // next one.
    return nullptr;
}

void installAccessibleFactoryOnce()
{
    // The initialiser of a static local runs on the first call only, so building further rows
    // installs nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(sidebarRowAccessibleFactory);
        return true;
    }();
    (void)installed;
}

QFont bodyFont() { return ThemeStyles::font(TextStyle::Body); }

void drawSymbol(QPainter& painter, const QString& name, const QRect& box, int side, const QColor& color)
{
    // The pixmap is requested at the device's pixel ratio but drawn into a logical square of the
    // given side, which keeps it sharp on scaled screens.
    const QPixmap pixmap = ThemeAssets::symbolPixmap(name, side, color, painter.device()->devicePixelRatioF());
    if (pixmap.isNull())
        return;
    // Centres by integer division: a side of 15 in a box 20 high leaves 2 above and 3 below.
    const QPoint topLeft(box.x() + (box.width() - side) / 2, box.y() + (box.height() - side) / 2);
    painter.drawPixmap(QRect(topLeft, QSize(side, side)), pixmap);
}

} // namespace

// ---- SidebarRow ----

SidebarRow::SidebarRow(ThemeController& theme, QString title, QString systemImage, bool isSelected, Action action,
                       Trailing trailing, QWidget* parent)
    : QWidget(parent), m_theme(theme), m_title(std::move(title)), m_systemImage(std::move(systemImage)),
      m_selected(isSelected), m_action(std::move(action)), m_trailing(trailing)
{
    // Must come before anything asks for this row's accessibility interface, or Qt would make its
    // stock widget one.
    installAccessibleFactoryOnce();
    setObjectName(QStringLiteral("SidebarRow"));
    setAccessibleName(m_title);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over the trailing slot.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(bodyFont());
}

QSize SidebarRow::sizeHint() const
{
    // The label sets the base height, and a play glyph or drag handle can only raise it. A
    // reserved slot counts as if it held a handle, so a row keeps its height when it gains or
    // loses one. The 60 is nominal room for the title, whose real length is not measured.
    const int label = labelVertical * 2 + std::max(fontMetrics().height(), iconSide);
    int height = label;
    if (m_trailing == Trailing::navWithPlay)
        height = std::max(height, playGlyphSide);
    else if (m_trailing == Trailing::standardWithPayload || m_trailing == Trailing::standardReserved)
        height = std::max(height, handleHeight);
    return {labelLeading + iconSide + iconTitleSpacing + 60 + trailingSlotWidth(m_trailing), height};
}

// Zero width lets a layout squeeze the row as far as it likes; the title is then elided.
QSize SidebarRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

QRect SidebarRow::trailingSlotRect() const
{
    const int slot = trailingSlotWidth(m_trailing);
    return QRect(width() - slot, 0, slot, height());
}

// Clamped at 0 for a row narrower than its slot.
QRect SidebarRow::labelRect() const { return QRect(0, 0, std::max(0, width() - trailingSlotWidth(m_trailing)), height()); }

QRect SidebarRow::titleRect() const
{
    const QRect label = labelRect();
    const int left = labelLeading + iconSide + iconTitleSpacing;
    // QRect::right() is the last pixel inside, hence the + 1. A navPlain row 200 wide has no slot,
    // so label.right() is 199 and the title may run up to 200 - 10 = 190.
    const int right = label.right() + 1 - labelTrailingPadding(m_trailing);
    return QRect(left, labelVertical, std::max(0, right - left), std::max(0, height() - 2 * labelVertical));
}

QString SidebarRow::shownTitle() const
{
    return fontMetrics().elidedText(m_title, Qt::ElideRight, titleRect().width());
}

// With drawn false the row is still current, and is reported as focused to accessibility, but
// paints no ring.
void SidebarRow::setKeyboardCurrent(bool current, bool drawn)
{
    if (m_keyboardCurrent == current && m_keyboardDrawn == drawn)
        return;
    m_keyboardCurrent = current;
    m_keyboardDrawn = drawn;
    update();
}

void SidebarRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    // These flags say which states changed, not their new values; a listener reads the value from
    // state(), so m_selected has to be set before the event goes out.
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void SidebarRow::activate()
{
    // Both records need m_title, so they are made before the action, which may destroy the row.
    SidebarNavigationLiveDebug::markRowClick(m_title);
    SidebarInteractionDiagnostics::log(QStringLiteral("rowNavigation"), {{QStringLiteral("row"), m_title}});
    // The action may rebuild the sidebar and delete this row: copy it first.
    const Action action = m_action;
    if (action)
        action();
}

void SidebarRow::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    update();
}

void SidebarRow::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_theme.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to the fill, symbol, title and slot alike; the keyboard ring below goes back to full
    // opacity.
    painter.setOpacity(contentOpacity());
    const QColor fill = rowFill(m_selected, drawsHovered(), tokens);
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    }
    const QRect label = labelRect();
    drawSymbol(painter, m_systemImage, QRect(labelLeading, 0, iconSide, label.height()), iconSide,
               m_selected ? tokens.accent : tokens.foreground);
    // Painting the fill leaves the painter with NoPen, under which the title would not show.
    painter.setPen(tokens.foreground);
    painter.setFont(font());
    painter.drawText(titleRect(), Qt::AlignVCenter | Qt::AlignLeft, shownTitle());
    paintTrailingSlot(painter, trailingSlotRect());
    if (m_keyboardCurrent && m_keyboardDrawn) {
        // The keys' ring, drawn on the selected row's fill as on any other.
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        // Falls back to the palette's highlight when the theme has no valid accent, so the ring
        // does not vanish.
        painter.setPen(QPen(tokens.accent.isValid() ? tokens.accent : palette().color(QPalette::Highlight), 2));
        // A pen 2 wide is centred on its path, so insetting by 1 keeps the whole stroke inside the
        // widget instead of cutting off its outer half.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
}

void SidebarRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void SidebarRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
    // No further moves arrive once the pointer is out, so the slot's cursor has to be dropped
    // here.
    unsetCursor();
}

void SidebarRow::mouseMoveEvent(QMouseEvent* event)
{
    // While a button is held, moves keep coming from outside the row, so hover is worked out from
    // the position rather than assumed.
    setHovered(rect().contains(event->position().toPoint()));
    hoverMoved(event->position().toPoint());
    QWidget::mouseMoveEvent(event);
}

void SidebarRow::mousePressEvent(QMouseEvent* event)
{
    // Pressing a second button during a left press sets this to false, so the gesture no longer
    // counts as a click.
    m_pressed = event->button() == Qt::LeftButton;
    // An accepted press makes this row the mouse grabber, so the release comes here even if the
    // pointer has left.
    event->accept();
}

void SidebarRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before any action runs, because afterwards the row may be gone.
    m_pressed = false;
    event->accept();
    if (!clicked)
        return;
    // A slot that returns true has used up the click, and its action may have deleted the row, so
    // nothing may touch a member after it.
    if (trailingSlotRect().contains(event->position().toPoint()) && clickInTrailingSlot(event->position().toPoint()))
        return;
    activate();
}

// ---- SidebarNavRow ----

SidebarNavRow::SidebarNavRow(ThemeController& theme, QString title, QString systemImage, bool isSelected, Action action,
                             Action hoverPlayAction, std::optional<QString> hoverPlayHelp, QWidget* parent)
    : SidebarRow(theme, std::move(title), std::move(systemImage), isSelected, std::move(action),
                 hoverPlayAction ? Trailing::navWithPlay : Trailing::navPlain, parent),
      m_hoverPlayAction(std::move(hoverPlayAction)), m_hoverPlayHelp(std::move(hoverPlayHelp))
{
    // The base is initialised before the members, so hoverPlayAction was still unmoved when it
    // picked the trailing kind. An empty action gives a row with no play slot.
    setObjectName(QStringLiteral("SidebarNavRow"));
}

QString SidebarNavRow::playSlotLabel() const { return m_hoverPlayHelp.value_or(QStringLiteral("Play")); }

void SidebarNavRow::activatePlaySlot()
{
    SidebarInteractionDiagnostics::recordPlayButtonTap(title(), m_hoverPlayHelp);
    // Copied because playing may rebuild the sidebar and delete this row along with its member.
    const Action play = m_hoverPlayAction;
    if (play)
        play();
}

void SidebarNavRow::paintTrailingSlot(QPainter& painter, const QRect& slot)
{
    if (!hasPlaySlot() || !drawsHovered())
        return; // the slot keeps its place; only the glyph comes and goes
    const ThemeTokens& tokens = theme().tokens();
    // Centred in playSlotWidth, not in the whole slot; the playSlotTrailing part stays blank on
    // the right.
    const QRect glyph(slot.x() + (playSlotWidth - playGlyphSide) / 2, (slot.height() - playGlyphSide) / 2, playGlyphSide,
                      playGlyphSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(tokens.border, 0.36));
    painter.drawEllipse(glyph);
    const int side = ThemeStyles::metrics(TextStyle::Caption).pixelSize + 1;
    drawSymbol(painter, QStringLiteral("play.fill"), glyph, side, isSelected() ? tokens.accent : tokens.muted);
}

bool SidebarNavRow::clickInTrailingSlot(const QPoint&)
{
    // The whole slot takes the click, margin included, not just the circle. Returning true keeps
    // the release from also running the row's action, so one click either plays or navigates.
    if (!hasPlaySlot())
        return false;
    activatePlaySlot();
    return true;
}

void SidebarNavRow::hoverMoved(const QPoint& point)
{
    if (hasPlaySlot() && trailingSlotRect().contains(point))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// ---- SidebarStandardRow ----

namespace {
// A payload wins over a reservation. A row that only reserves keeps the handle's space empty, so
// its title lines up with those of its draggable neighbours.
Trailing standardTrailing(bool hasPayload, bool reserves)
{
    if (hasPayload)
        return Trailing::standardWithPayload;
    return reserves ? Trailing::standardReserved : Trailing::standardPlain;
}
} // namespace

SidebarStandardRow::SidebarStandardRow(ThemeController& theme, QString title, QString systemImage, bool isSelected,
                                       Action action, std::optional<SidebarReorderPayload> reorderPayload,
                                       bool reservesReorderHandleSlot, bool isReorderSource, QWidget* parent)
    : SidebarRow(theme, std::move(title), std::move(systemImage), isSelected, std::move(action),
                 standardTrailing(reorderPayload.has_value(), reservesReorderHandleSlot), parent),
      m_payload(reorderPayload), m_isReorderSource(isReorderSource)
{
    setObjectName(QStringLiteral("SidebarStandardRow"));
}

// Area for the handle's glyph, cursor and tool tip. It does not limit dragging, which can start
// anywhere on the row.
QRect SidebarStandardRow::handleRect() const
{
    const QRect slot = trailingSlotRect();
    return QRect(slot.x(), (height() - handleHeight) / 2, handleWidth, handleHeight);
}

void SidebarStandardRow::paintTrailingSlot(QPainter& painter, const QRect&)
{
    if (!m_payload || !drawsHovered())
        return;
    const int side = ThemeStyles::metrics(TextStyle::Caption).pixelSize + 2;
    drawSymbol(painter, QStringLiteral("line.3.horizontal"), handleRect(), side, theme().tokens().muted);
}

void SidebarStandardRow::setReorderSource(bool source)
{
    if (m_isReorderSource == source)
        return;
    m_isReorderSource = source;
    update();
}

void SidebarStandardRow::mousePressEvent(QMouseEvent* event)
{
    // Drops a start point left from an earlier press; without a payload or with another button it
    // stays empty and no drag can begin.
    m_dragStart.reset();
    if (m_payload && event->button() == Qt::LeftButton)
        m_dragStart = event->position().toPoint();
    SidebarRow::mousePressEvent(event);
}

void SidebarStandardRow::mouseMoveEvent(QMouseEvent* event)
{
    // Manhattan length adds both axes: with a drag distance of 10, moving 6 right and 4 down is
    // enough, while 6 and 3 is still a click.
    if (m_dragStart && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_dragStart).manhattanLength() >= QApplication::startDragDistance()) {
        // Later moves of the same press then find no start point and cannot begin a second drag.
        m_dragStart.reset();
        // A drag is no click: the release ends the drag, not the row's action.
        QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-1, -1), QPointF(-1, -1), Qt::LeftButton, Qt::NoButton, {});
        // The point (-1, -1) lies outside the row, so the base clears m_pressed without counting a
        // click, and the real release finds nothing pressed.
        SidebarRow::mouseReleaseEvent(&cancel);
        if (onReorderDragBegan && m_payload) {
            // The copy keeps the callable alive should the call delete this row or replace the
            // member.
            const auto began = onReorderDragBegan;
            began(*m_payload, title(), systemImage());
        }
        return;
    }
    SidebarRow::mouseMoveEvent(event);
}

void SidebarStandardRow::hoverMoved(const QPoint& point)
{
    if (m_payload && handleRect().contains(point))
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

bool SidebarStandardRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_payload) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (handleRect().contains(help->pos())) {
            // Passing the handle's rectangle makes Qt hide the tip once the pointer leaves the
            // handle. Elsewhere on the row the event goes to the base, which shows the row's own
            // tool tip.
            QToolTip::showText(help->globalPos(), QStringLiteral("Drag to reorder"), this, handleRect());
            return true;
        }
    }
    return SidebarRow::event(event);
}

// ---- SidebarIconButton ----

SidebarIconButton::SidebarIconButton(ThemeController& theme, QString systemName, QFont font, bool isSelected, int size,
                                     const QString& accessibilityLabel, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), m_theme(theme), m_systemName(std::move(systemName)), m_selected(isSelected), m_size(size)
{
    setObjectName(QStringLiteral("SidebarIconButton"));
    setFont(font);
    setFixedSize(size, size);
    setAccessibleName(accessibilityLabel);
    setCursor(Qt::PointingHandCursor);
    // A Tab stop like any button: shown while it has the keys, as while the pointer is over it.
    setFocusPolicy(Qt::TabFocus);
    // The connection owns the action. With an empty one the button can still be clicked, to no
    // effect.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

// Symbol and spoken name are set together, so a button whose meaning flips does not keep
// announcing the old one.
void SidebarIconButton::setSystemName(const QString& systemName, const QString& accessibilityLabel)
{
    m_systemName = systemName;
    setAccessibleName(accessibilityLabel);
    update();
}

// Affects painting only: an unrevealed button keeps its place in the layout, its clicks and its
// Tab stop.
void SidebarIconButton::setRevealed(bool revealed)
{
    if (m_revealed == revealed)
        return;
    m_revealed = revealed;
    update();
}

void SidebarIconButton::paintEvent(QPaintEvent*)
{
    // Focus overrides the unrevealed state, so a user tabbing through can see which button has the
    // keys.
    if (!m_revealed && !hasFocus())
        return;
    const ThemeTokens& tokens = m_theme.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill = iconButtonFill(m_hovered, m_selected, tokens);
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
    }
    // Set after the fill is drawn, so only the symbol fades. Disabled is tested before pressed and
    // wins at 0.4.
    painter.setOpacity(!isEnabled() ? 0.4 : isDown() ? 0.55 : 1.0);
    // QFontInfo gives a pixel size even for a font set in points, where QFont::pixelSize() returns
    // -1. A 12 pixel font gives a side of 14; one of 5 is raised to 8.
    const int side = std::max(8, QFontInfo(font()).pixelSize() + 2);
    drawSymbol(painter, m_systemName, rect(), side, m_selected ? tokens.accent : tokens.muted);
}

void SidebarIconButton::focusInEvent(QFocusEvent* event)
{
    QAbstractButton::focusInEvent(event);
    // Focus decides whether an unrevealed button is drawn at all, so gaining or losing it needs a
    // repaint.
    update();
}

void SidebarIconButton::focusOutEvent(QFocusEvent* event)
{
    QAbstractButton::focusOutEvent(event);
    update();
}

void SidebarIconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Hover only changes the fill; it does not reveal the button, which stays blank under the
    // pointer until setRevealed() or focus shows it.
    m_hovered = true;
    update();
}

void SidebarIconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

} // namespace kavro
