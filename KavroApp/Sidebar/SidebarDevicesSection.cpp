/*
 * Paints the Devices header and its rows, and turns clicks, menu choices and drops on a row into
 * the callbacks it was given. A row's texts, icon and selection are fixed when it is built, so a
 * change of device means a new row; only the drop, keyboard and press states change afterwards.
 * fillColor and iconColor derive the look from those states, and paintEvent draws from them. Mouse
 * clicks, the accessible press action and the keyboard all go through activate, so they behave
 * alike.
 */
#include "KavroApp/Sidebar/SidebarDevicesSection.h"

#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// With these values the text starts at 10 + 18 + 8 = 36, whatever the size of the symbol drawn in
// the icon slot.
constexpr int kDeviceRowLeading = 10;
constexpr int kDeviceRowIconWidth = 18;
constexpr int kDeviceRowIconSpacing = 8;

QFont deviceRowTitleFont() { return ThemeStyles::font(TextStyle::Body); }
QFont deviceRowSubtitleFont() { return ThemeStyles::font(TextStyle::Caption); }

// One successful decode of either payload type is enough; a null pointer counts as carrying
// nothing.
bool carriesDeviceItems(const QMimeData* data)
{
    return data && (DeviceLibraryDropPayloadList::fromMimeData(*data) || DeviceLibraryDropPayload::fromMimeData(*data));
}

// Read as the sidebar's other rows are: a list item that says its device (or "Pair a device"),
// whether it is the shown one or the keys' row, and can be pressed.
class DeviceRowAccessible final : public QAccessibleWidget {
public:
    explicit DeviceRowAccessible(SidebarDeviceLibraryDropRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    SidebarDeviceLibraryDropRow* row() const { return static_cast<SidebarDeviceLibraryDropRow*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->title();
        if (t == QAccessible::Description)
            return row()->subtitle().value_or(QString());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = row()->isSelected();
        // The sidebar keeps the real focus on its column while the arrows walk the rows, so the
        // keys' row is reported as focused although Qt gives it no focus.
        s.focused = s.focused || row()->isKeyboardCurrent();
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& name) override
    {
        if (name == pressAction())
            row()->activate();
    }
};

QAccessibleInterface* deviceRowAccessibleFactory(const QString&, QObject* object)
{
    if (auto* row = qobject_cast<SidebarDeviceLibraryDropRow*>(object))
        return new DeviceRowAccessible(row);
    // A null result tells Qt that this factory does not serve the object, so other widgets keep
    // their usual interface.
    return nullptr;
}

} // namespace

// The match is exact once the case is folded: "iPad" gives the tablet symbol, while "iPadOS"
// matches nothing and gets the combined one.
QString SidebarDevicesSection::devicesSystemImage(const QString& platform)
{
    const QString lower = Text::lowercased(platform);
    if (lower == u"ipad")
        return QStringLiteral("ipad");
    if (lower == u"iphone" || lower == u"ios")
        return QStringLiteral("iphone");
    return QStringLiteral("laptopcomputer.and.iphone");
}

// An empty name ends the text after "Sync"; a hub named "Studio" adds " as Studio".
QString SidebarDevicesSection::hubDotHelp(const QString& hubName)
{
    const QString on = QStringLiteral("Hub is on \u2014 ready for Sync");
    return hubName.isEmpty() ? on : on + QStringLiteral(" as ") + hubName;
}

QString SidebarDevicesSection::pairRowHelp(bool hubAdvertising, const QString& hubName)
{
    if (hubAdvertising)
        return QStringLiteral("Hub on as ") + hubName + QStringLiteral(". Open Settings \u2192 Sync to show the pairing QR.");
    return QStringLiteral("Open Settings \u2192 Sync to turn on the hub and pair iPhone or iPad.");
}

// ---- Header ----

SidebarDevicesHeader::SidebarDevicesHeader(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
{
    setObjectName(QStringLiteral("SidebarDevicesHeader"));
    setAccessibleName(QStringLiteral("Devices"));
    setFixedHeight(22);
    setFont(ThemeStyles::font(TextStyle::Caption, QFont::DemiBold));
}

void SidebarDevicesHeader::setHub(bool advertising, const QString& hubName)
{
    m_dot = advertising;
    // The help text is kept while the dot is off too; the tooltip handler tests m_dot before
    // showing it.
    m_dotHelp = SidebarDevicesSection::hubDotHelp(hubName);
    update();
}

// Painting and the tooltip both use this rectangle, so they agree on the place. At the fixed
// height of 22 the top is 22 / 2 - 3 = 8, and a text 50 wide puts the left edge at 66.
QRect SidebarDevicesHeader::dotRect() const
{
    const int textWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("DEVICES"));
    return {10 + textWidth + 6, height() / 2 - 3, 6, 6};
}

void SidebarDevicesHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(m_theme.tokens().muted);
    painter.setFont(font());
    painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("DEVICES"));
    if (m_dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_theme.tokens().accent);
        painter.drawEllipse(dotRect());
    }
}

bool SidebarDevicesHeader::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The 6-point dot is widened by 3 on each side, which gives the pointer a 12 by 12 target.
        if (m_dot && dotRect().adjusted(-3, -3, 3, 3).contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_dotHelp, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- Rows ----

SidebarDeviceLibraryDropRow::SidebarDeviceLibraryDropRow(ThemeController& theme, QString title, std::optional<QString> subtitle,
                                                         QString systemImage, bool isSelected, bool accent, int deviceCount,
                                                         bool isDeviceRow, Actions actions, QWidget* parent)
    : QWidget(parent),
      m_theme(theme),
      m_title(std::move(title)),
      m_subtitle(std::move(subtitle)),
      m_systemImage(std::move(systemImage)),
      m_selected(isSelected),
      m_accent(accent),
      m_deviceCount(deviceCount),
      m_isDeviceRow(isDeviceRow),
      m_actions(std::move(actions))
{
    // The static's initialiser runs once per process, so the factory is installed with the first
    // row and not again. It comes before the accessible name is set, as that may already ask for
    // the row's interface.
    static const bool readAsRows = [] {
        QAccessible::installFactory(deviceRowAccessibleFactory);
        return true;
    }();
    (void)readAsRows;
    setObjectName(isDeviceRow ? QStringLiteral("SidebarDeviceRow") : QStringLiteral("SidebarPairDeviceRow"));
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle.value_or(QString())); // the painted second line
    setAcceptDrops(isDeviceRow);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // sizeHint reads m_subtitle, which the initialiser list has already filled. The subtitle has
    // no setter, so the height need not be worked out again.
    setFixedHeight(sizeHint().height());
}

QSize SidebarDeviceLibraryDropRow::sizeHint() const
{
    // 5 points above and below with a second line (even an empty one), 6 without.
    const int vertical = m_subtitle ? 5 : 6;
    // With a title font 16 high and a subtitle font 13 high, a filled second line gives 16 + 1 +
    // 13 + 10 = 40, an empty one 16 + 10 = 26, and none at all 16 + 12 = 28.
    int height = QFontMetrics(deviceRowTitleFont()).height();
    if (m_subtitle && !m_subtitle->isEmpty())
        height += 1 + QFontMetrics(deviceRowSubtitleFont()).height();
    return {180, height + 2 * vertical};
}

void SidebarDeviceLibraryDropRow::setDropTargeted(bool targeted)
{
    if (targeted == m_dropTargeted)
        return;
    m_dropTargeted = targeted;
    update();
}

// The two flags are separate because a row can hold the keys without showing it: after a click it
// is current for assistive technology but has no ring.
void SidebarDeviceLibraryDropRow::setKeyboardCurrent(bool current, bool drawn)
{
    if (m_keyboardCurrent == current && m_keyboardDrawn == drawn)
        return;
    m_keyboardCurrent = current;
    m_keyboardDrawn = drawn;
    update();
}

void SidebarDeviceLibraryDropRow::activate()
{
    if (m_actions.onSelect)
        m_actions.onSelect();
}

// The first state that applies wins: a drop highlight covers the selection, and the selection
// covers the keyboard look. The "Pair a device" row skips the selection case.
QColor SidebarDeviceLibraryDropRow::fillColor() const
{
    const ThemeTokens& tokens = m_theme.tokens();
    if (m_dropTargeted)
        return withOpacity(tokens.accent, 0.14);
    if (m_isDeviceRow && m_selected)
        return tokens.accentSelectionBackground;
    if (m_keyboardCurrent && m_keyboardDrawn)
        return SidebarRowMetrics::rowFill(false, true, tokens);
    return Qt::transparent;
}

QColor SidebarDeviceLibraryDropRow::iconColor() const
{
    const ThemeTokens& tokens = m_theme.tokens();
    // A device row takes the accent from its own state, when selected or under a drop; the other
    // row takes it from the flag given at construction.
    return (m_isDeviceRow ? (m_selected || m_dropTargeted) : m_accent) ? tokens.accent : tokens.foreground;
}

void SidebarDeviceLibraryDropRow::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_theme.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    const QColor fill = fillColor();
    if (fill.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(shape, 6, 6);
    }
    if (m_dropTargeted) {
        painter.setPen(QPen(withOpacity(tokens.accent, 0.9), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-point pen is centred on its path, so an inset of 1 keeps the whole stroke inside
        // the row.
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), 5, 5);
    } else if (m_keyboardCurrent && m_keyboardDrawn) {
        // The keys' ring, as on the sidebar's other rows (on the shown device's fill too).
        painter.setPen(QPen(tokens.accent.isValid() ? tokens.accent : palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), 5, 5);
    }
    const int side = SidebarRowMetrics::iconSide;
    painter.drawPixmap(QRect(kDeviceRowLeading + (kDeviceRowIconWidth - side) / 2, (height() - side) / 2, side, side),
                       ThemeAssets::symbolPixmap(m_systemImage, side, iconColor(), devicePixelRatioF()));
    const int textLeft = kDeviceRowLeading + kDeviceRowIconWidth + kDeviceRowIconSpacing;
    // In a very narrow sidebar the difference turns negative, so it is held at 0.
    const int textWidth = std::max(0, width() - textLeft - 10);
    const QFontMetrics titleMetrics(deviceRowTitleFont());
    const bool secondLine = m_subtitle && !m_subtitle->isEmpty();
    // This is sizeHint's text height without the padding. In the 40-point example the block is 30,
    // so top becomes 5.
    const int blockHeight = titleMetrics.height() + (secondLine ? 1 + QFontMetrics(deviceRowSubtitleFont()).height() : 0);
    int top = (height() - blockHeight) / 2;
    painter.setFont(deviceRowTitleFont());
    painter.setPen(tokens.foreground);
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(m_title, Qt::ElideRight, textWidth));
    if (secondLine) {
        top += titleMetrics.height() + 1;
        const QFontMetrics subtitleMetrics(deviceRowSubtitleFont());
        painter.setFont(deviceRowSubtitleFont());
        painter.setPen(tokens.muted);
        painter.drawText(QRect(textLeft, top, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(*m_subtitle, Qt::ElideRight, textWidth));
    }
}

void SidebarDeviceLibraryDropRow::mousePressEvent(QMouseEvent* event)
{
    // A press of another button clears the flag, so a right press during a left one cancels the
    // click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SidebarDeviceLibraryDropRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the row, so dragging off before letting go cancels the click.
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // This comes last and after m_pressed is cleared, because the action may rebuild the section
    // and retire this very row.
    if (click)
        activate();
}

// One paired device gives Open, divider, Forget; from two on, "Forget Other Devices…" follows
// Open. The empty string marks the divider.
QStringList SidebarDeviceLibraryDropRow::menuTitles() const
{
    if (!m_isDeviceRow)
        return {};
    QStringList titles{QStringLiteral("Open Device Library")};
    if (m_deviceCount >= 2)
        titles.append(QStringLiteral("Forget Other Devices\u2026"));
    titles << QString() << QStringLiteral("Forget Device\u2026");
    return titles;
}

void SidebarDeviceLibraryDropRow::triggerMenuItem(const QString& title)
{
    // A title the menu does not offer now is refused, such as "Forget Other Devices…" with a
    // single device. The divider's empty string is in the list, so it needs its own test.
    if (!menuTitles().contains(title) || title.isEmpty())
        return;
    const std::function<void()>& run = title == QStringLiteral("Open Device Library") ? m_actions.onSelect
                                       : title == QStringLiteral("Forget Device\u2026") ? m_actions.onForget
                                                                                          : m_actions.onForgetOthers;
    if (run)
        run();
}

void SidebarDeviceLibraryDropRow::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_isDeviceRow) {
        // Ignoring the event lets Qt offer it to the parent widget.
        event->ignore();
        return;
    }
    auto* menu = new QMenu(this);
    // popup returns at once, so the menu cannot live on the stack and deletes itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString& title : menuTitles()) {
        if (title.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(title, this, [this, title] { triggerMenuItem(title); });
        if (title == QStringLiteral("Forget Device\u2026"))
            action->setProperty("kavroDestructive", true);
    }
    menu->popup(event->globalPos());
    event->accept();
}

void SidebarDeviceLibraryDropRow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_isDeviceRow || !carriesDeviceItems(event->mimeData())) {
        event->ignore();
        return;
    }
    setDropTargeted(true);
    event->acceptProposedAction();
}

void SidebarDeviceLibraryDropRow::dragMoveEvent(QDragMoveEvent* event)
{
    // The highlight set on entry stays as it is; a move only repeats the test and answers it.
    if (m_isDeviceRow && carriesDeviceItems(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void SidebarDeviceLibraryDropRow::dragLeaveEvent(QDragLeaveEvent* event)
{
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void SidebarDeviceLibraryDropRow::dropEvent(QDropEvent* event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, ahead of the early
    // return.
    setDropTargeted(false);
    const QMimeData* data = event->mimeData();
    if (!m_isDeviceRow || !data) {
        event->ignore();
        return;
    }
    // Both destinations report the drop as taken, also for an empty list.
    if (const std::optional<DeviceLibraryDropPayloadList> list = DeviceLibraryDropPayloadList::fromMimeData(*data)) {
        if (m_actions.onDropLists)
            m_actions.onDropLists({*list});
    } else if (const std::optional<DeviceLibraryDropPayload> item = DeviceLibraryDropPayload::fromMimeData(*data)) {
        if (m_actions.onDropItems)
            m_actions.onDropItems({*item});
    }
    event->acceptProposedAction();
}

} // namespace kavro
