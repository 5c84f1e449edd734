/*
 * Builds the grid/list switch, the sort menu's rows and the strip they stand in. The switch stores
 * no mode: it reads the current one through one function, writes a click through another, and its
 * two buttons show what refresh() last read. The sort rows come from one of two stored texts, the
 * albums' or the tags', chosen by a flag. The toolbar becomes the parent of the cluster and the
 * picker and places both in resizeEvent(), the cluster over the whole strip and the picker raised
 * above it.
 */
#include "KavroApp/Tags/BrowseTagsToolbar.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/TagBrowseSortKey.h"
#include "KavroApp/Model/GenreBrowseLiveDebug.h"
#include "KavroApp/Support/ChosenOptionGroup.h"
#include "KavroApp/Support/TabOrder.h"
#include "KavroTheme/ThemeAssets.h"

#include <algorithm>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

namespace kavro {


// ---- Mode buttons ----

BrowseTagViewModeButton::BrowseTagViewModeButton(BrowseTagViewMode mode, QString systemName,
                                                 const QString& accessibilityLabel, QWidget* parent)
    : QAbstractButton(parent), m_mode(mode), m_systemName(std::move(systemName))
{
    setAccessibleName(accessibilityLabel);
    setToolTip(accessibilityLabel);
    // The mode shown is the checked one of the pair, as a screen reader hears it.
    setCheckable(true);
    // Reached by Tab but not by a click, so choosing a mode with the mouse leaves the keyboard
    // focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(28, 28);
}

// m_selected is what paintEvent() reads; the checked state is set along with it for the button
// group and for screen readers.
void BrowseTagViewModeButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChecked(selected);
    update();
}

void BrowseTagViewModeButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void BrowseTagViewModeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so a disabled button fades its disc and its symbol alike.
    painter.setOpacity(enabledOpacity(*this));
    const QRectF circle(0, 0, 28, 28);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tokens.accentSelectionBackground);
        painter.drawEllipse(circle);
    }
    const int side = 14; // a 12-point semibold symbol's box
    const QPixmap symbol = ThemeAssets::symbolPixmap(m_systemName, side, m_selected ? m_tokens.foreground : m_tokens.muted,
                                                     devicePixelRatioF());
    // The 14-point symbol in the 28-point disc starts at 14 - 7 = 7 from the left and the top. A
    // symbol that gives no pixmap leaves the disc alone.
    if (!symbol.isNull())
        painter.drawPixmap(circle.center() - QPointF(side / 2.0, side / 2.0), symbol);
}

bool BrowseTagViewModeButton::hitButton(const QPoint& pos) const
{
    // Squared distance from the centre, so no root is needed: (14, 0) gives 196 and counts as a
    // hit, while the corner point (2, 2) gives 144 + 144 = 288 and does not.
    const QPointF d = QPointF(pos) - QPointF(14, 14);
    return d.x() * d.x() + d.y() * d.y() <= 14.0 * 14.0;
}

// ---- Picker ----

BrowseTagViewModePicker::BrowseTagViewModePicker(std::function<BrowseTagViewMode()> mode,
                                                 std::function<void(BrowseTagViewMode)> setMode, QWidget* parent)
    : QWidget(parent), m_mode(std::move(mode)), m_setMode(std::move(setMode))
{
    setObjectName(QStringLiteral("BrowseTagViewModePicker"));
    setAccessibleName(QStringLiteral("View mode"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 0, 7, 0);
    row->setSpacing(8);
    m_grid = new BrowseTagViewModeButton(BrowseTagViewMode::grid, QStringLiteral("square.grid.2x2"),
                                         QStringLiteral("Grid"), this);
    m_list = new BrowseTagViewModeButton(BrowseTagViewMode::list, QStringLiteral("list.bullet"), QStringLiteral("List"),
                                         this);
    // A button group is exclusive unless told otherwise, so checking one of the two unchecks the
    // other.
    auto* pair = new QButtonGroup(this);
    for (BrowseTagViewModeButton* button : {m_grid, m_list}) {
        pair->addButton(button);
        row->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            const BrowseTagViewMode current = m_mode();
            if (button->mode() == current)
                return;
            // Marked before setMode(), because the surface can switch its whole layout inside that
            // call and logs the time since this mark.
            GenreBrowseLiveDebug::markToggle(toText(current), toText(button->mode()));
            m_setMode(button->mode());
            // Reads the mode back instead of assuming the click took, so the buttons show what the
            // surface really holds.
            refresh();
        });
    }
    refresh();
    // One Tab stop on the mode shown; the arrows choose the other.
    ChosenOptionGroup::follow(pair);
}

// The order of the two calls does not matter. Going from grid to list, the exclusive group ignores
// setChecked(false) on the grid button while it is the checked one, and checking the list button
// then unchecks it.
void BrowseTagViewModePicker::refresh()
{
    const BrowseTagViewMode current = m_mode();
    m_grid->setSelected(current == BrowseTagViewMode::grid);
    m_list->setSelected(current == BrowseTagViewMode::list);
}

void BrowseTagViewModePicker::setTokens(const ThemeTokens& tokens)
{
    m_grid->setTokens(tokens);
    m_list->setTokens(tokens);
}

BrowseTagViewModeButton& BrowseTagViewModePicker::button(BrowseTagViewMode mode) const
{
    return mode == BrowseTagViewMode::grid ? *m_grid : *m_list;
}

// ---- Sort menu ----

namespace BrowseTagsToolbarSortMenu {

QString help(bool sortsAlbums, const QString& tagHelpLabel)
{
    return sortsAlbums ? AlbumBrowseSortMenu::help : tagHelpLabel;
}

QList<TrackListMenuItem> items(bool sortsAlbums, const QString& albumSortRaw, const QString& tagSortRaw,
                               const BrowseSortSelectionWriter& writeAlbum, const BrowseSortSelectionWriter& writeTag)
{
    if (sortsAlbums)
        return AlbumBrowseSortMenu::items(albumSortRaw, writeAlbum);
    // The stored text is split into a field and a direction. With nameAscending stored, choosing
    // "Tracks" makes key(trackCount, true), and the text of that key goes to writeTag.
    const TagBrowseSortKey current = TagBrowseSort::keyFromStoredText(tagSortRaw);
    return fieldAndDirectionSortItems<TagBrowseSortKey>(
        allTagBrowseSortFields(), TagBrowseSort::field(current), TagBrowseSort::isAscending(current),
        [](TagBrowseSortField field) {
            switch (field) {
            case TagBrowseSortField::name: return QStringLiteral("Name");
            case TagBrowseSortField::dateAdded: return QStringLiteral("Added to library");
            case TagBrowseSortField::trackCount: return QStringLiteral("Tracks");
            }
            // The switch has no default case, so a compiler can point out a field added without a
            // label; a value outside the three gives an empty label.
            return QString();
        },
        [](TagBrowseSortField field, bool ascending) { return TagBrowseSort::key(field, ascending); },
        [](TagBrowseSortKey key) { return toText(key); }, writeTag);
}

} // namespace BrowseTagsToolbarSortMenu

// ---- Toolbar ----

BrowseTagsToolbar::BrowseTagsToolbar(BrowseToolbarPrimaryActions* cluster, BrowseTagViewModePicker* picker,
                                     QWidget* parent)
    : QWidget(parent), m_cluster(cluster), m_picker(picker)
{
    setObjectName(QStringLiteral("BrowseTagsToolbar"));
    m_cluster->setParent(this);
    // setParent() hides a widget, so each of the two has to be shown again after it.
    m_cluster->show();
    if (m_picker) {
        m_picker->setParent(this);
        m_picker->show();
        m_picker->raise();
        // Made after the cluster, the picker came after Search in Tab order though it stands
        // left of the cluster's items.
        TabOrder::placeAfter(m_picker, m_cluster);
    }
}

QSize BrowseTagsToolbar::sizeHint() const
{
    QSize size = m_cluster->sizeHint();
    // The picker widens the hint but adds nothing to the height, which stays the cluster's.
    if (m_picker)
        size.setWidth(size.width() + m_picker->sizeHint().width() + 16);
    return size;
}

// The picker is left out, so it does not keep the strip from getting narrower; resizeEvent() moves
// it aside instead.
QSize BrowseTagsToolbar::minimumSizeHint() const { return m_cluster->minimumSizeHint(); }

void BrowseTagsToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_cluster->setGeometry(rect());
    if (m_picker) {
        // Centred, unless the cluster's items reach that far: then just before them.
        const QSize size = m_picker->sizeHint();
        // With a 300-wide cluster and the 78-wide picker (7 + 28 + 8 + 28 + 7): a strip of 800
        // centres it at 361; at 500 the centre would be 211, but the cluster starts at 200, so it
        // goes to 200 - 8 - 78 = 114; at 380 that sum is -6 and the picker stops at 0.
        const int clusterLeft = width() - m_cluster->sizeHint().width();
        const int x = std::max(0, std::min((width() - size.width()) / 2, clusterLeft - 8 - size.width()));
        m_picker->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        // The cluster's rectangle covers the whole strip, so the picker must lie above it to be
        // seen and clicked.
        m_picker->raise();
    }
}

} // namespace kavro
