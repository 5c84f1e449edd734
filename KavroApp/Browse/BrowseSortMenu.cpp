/*
 * Opens a sort menu from a toolbar button and builds the rows of the artist one. Each opening runs
 * refill(), which asks the item source for a new list; choosing a row hands a key's stored text to
 * the writer. The face is painted here, with the hover progress that the enter and leave events
 * drive.
 */
#include "KavroApp/Browse/BrowseSortMenu.h"

#include "KavroApp/Browse/ArtistBrowseSortKey.h"
#include "KavroTheme/PointerHandHover.h"

#include <QMenu>
#include <QPainter>

namespace kavro {

BrowseToolbarSortMenuButton::BrowseToolbarSortMenuButton(const QString& help, BrowseSortMenuItems items, QWidget* parent)
    : QToolButton(parent), m_items(std::move(items)), m_hover(this, 0.1)
{
    // 26 x 26 with 6 more on the trailing side.
    setFixedSize(26 + 6, 26);
    setToolTip(help);
    setAccessibleName(help);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    m_menu = new QMenu(this);
    m_menu->setToolTipsVisible(true);
    setMenu(m_menu);
    // aboutToShow is emitted before the menu appears, so the rows are current by the time it is
    // seen.
    connect(m_menu, &QMenu::aboutToShow, this, &BrowseToolbarSortMenuButton::refill);
    pointerHandContinuousHover(this);
}

void BrowseToolbarSortMenuButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void BrowseToolbarSortMenuButton::refill()
{
    m_menu->clear();
    // The menu built last time owns the actions just cleared, and deleting it frees them. Direct
    // children only: a recursive search could list submenus that die with their parent and would
    // then be deleted twice.
    for (QMenu* old : m_menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete old;
    // The built menu lends its actions (and keeps owning them) until the next opening.
    QMenu* built = buildTrackListMenu(m_items ? m_items() : QList<TrackListMenuItem>(), m_menu);
    m_menu->addActions(built->actions());
}

void BrowseToolbarSortMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.4);
    // The base class's painting is not called, so no native frame or menu arrow appears.
    BrowseToolbarIconLabel::paint(painter, QPointF(0, 0), m_tokens, QStringLiteral("arrow.up.arrow.down"), true,
                                  BrowseToolbarIconAccent::neutral, 10, m_hover.progress());
}

void BrowseToolbarSortMenuButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    m_hover.setHovered(true);
}

void BrowseToolbarSortMenuButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    m_hover.setHovered(false);
}

namespace ArtistBrowseSortMenu {

QList<TrackListMenuItem> items(const QString& selectionRaw, const BrowseSortSelectionWriter& write)
{
    const ArtistBrowseSortKey current = ArtistBrowseSort::keyFromStoredText(selectionRaw);
    // From nameAscending, the "Plays" row writes the plays key still ascending, and "Descending"
    // writes the name key turned round.
    return fieldAndDirectionSortItems<ArtistBrowseSortKey>(
        allArtistBrowseSortFields(), ArtistBrowseSort::field(current), ArtistBrowseSort::isAscending(current),
        [](ArtistBrowseSortField f) { return ArtistBrowseSort::title(f); },
        [](ArtistBrowseSortField f, bool ascending) { return ArtistBrowseSort::key(f, ascending); },
        [](ArtistBrowseSortKey key) { return toText(key); }, write);
}

} // namespace ArtistBrowseSortMenu

} // namespace kavro
