/*
 * Builds the toolbar's buttons and positions its two parts by hand, as the strip has no layout of
 * its own: the kind picker, and the cluster that receives Play, Shuffle and the sort menu. A
 * resize, a compact switch, the sort menu coming or going and a layout request from the cluster
 * all end in place(), which reads the current size hints and sets both geometries. Clicks leave as
 * playRequested and shuffleRequested, while the sort menu reads and writes through the two
 * callbacks given at construction.
 */
#include "KavroApp/Favourites/FavouritesBrowseToolbarItems.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortMenu.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Favourites/FavouritesKindIconPicker.h"

#include <algorithm>
#include <QHBoxLayout>
#include <QResizeEvent>

namespace kavro {

// The playback row and the sort holder have to exist before the cluster, whose constructor takes
// both.
FavouritesBrowseToolbarItems::FavouritesBrowseToolbarItems(std::function<QString()> sortRaw,
                                                           std::function<void(const QString&)> writeSortRaw,
                                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("favouritesToolbar"));
    m_picker = new FavouritesKindIconPicker(this);

    auto* playback = new QWidget(this);
    auto* row = new QHBoxLayout(playback);
    row->setContentsMargins(6, 0, 6, 0); // Play 6 pt in from the leading side, Shuffle from the trailing
    row->setSpacing(8);
    m_play = new BrowseToolbarIconButton(QStringLiteral("play.fill"), false, BrowseToolbarIconAccent::neutral,
                                         QStringLiteral("Play"), playback);
    m_shuffle = new BrowseToolbarIconButton(QStringLiteral("shuffle"), false, BrowseToolbarIconAccent::neutral,
                                            QStringLiteral("Shuffle"), playback);
    m_play->setToolTip(QStringLiteral("Play"));
    m_shuffle->setToolTip(QStringLiteral("Shuffle"));
    row->addWidget(m_play);
    row->addWidget(m_shuffle);
    // The cluster shows and hides its sort item with its own layout; the menu inside is shown only
    // while albums show.
    auto* sortHolder = new QWidget(this);
    auto* sortRow = new QHBoxLayout(sortHolder);
    sortRow->setContentsMargins(0, 0, 0, 0);
    // The lambda outlives the constructor, so it copies both callbacks. It calls sortRaw when the
    // items are asked for, not now, so they are built from the sort stored at that moment.
    m_sort = new BrowseToolbarSortMenuButton(
        FavouritesAlbumBrowseSortMenu::help,
        [sortRaw, writeSortRaw] { return FavouritesAlbumBrowseSortMenu::items(sortRaw(), writeSortRaw); }, sortHolder);
    sortRow->addWidget(m_sort);
    m_cluster = new BrowseToolbarPrimaryActions(false, std::nullopt, searchPrompt, true, true, nullptr, playback,
                                                sortHolder, this);
    connect(m_play, &QAbstractButton::clicked, this, &FavouritesBrowseToolbarItems::playRequested);
    connect(m_shuffle, &QAbstractButton::clicked, this, &FavouritesBrowseToolbarItems::shuffleRequested);
    // The cluster's width changes as its compact field opens and closes.
    m_cluster->installEventFilter(this);
    setPlayEnabled(false);
}

bool FavouritesBrowseToolbarItems::eventFilter(QObject* watched, QEvent* event)
{
    // With no layout here to react to the cluster's new size hint, the strip moves the parts
    // itself. The event is not consumed, so the cluster still handles it.
    if (watched == m_cluster && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

void FavouritesBrowseToolbarItems::setUsesCompactLayout(bool compact)
{
    m_cluster->setUsesCompactLayout(compact);
    place();
}

void FavouritesBrowseToolbarItems::setBrowseKind(FavouritesBrowseKind kind)
{
    // Songs sort by the table's header; the menu is only for albums.
    const bool albums = kind == FavouritesBrowseKind::albums;
    // isVisibleTo asks whether the button would show if its holder did. isVisible would be false
    // throughout while the strip is hidden, and a needed hide would be skipped.
    if (m_sort->isVisibleTo(m_sort->parentWidget()) != albums) {
        m_sort->setVisible(albums);
        place();
    }
}

void FavouritesBrowseToolbarItems::setPlayEnabled(bool enabled)
{
    m_play->setEnabled(enabled);
    m_shuffle->setEnabled(enabled);
}

void FavouritesBrowseToolbarItems::setTokens(const ThemeTokens& tokens)
{
    m_picker->setTokens(tokens);
    m_play->setTokens(tokens);
    m_shuffle->setTokens(tokens);
    m_sort->setTokens(tokens);
    m_cluster->setTokens(tokens);
}

void FavouritesBrowseToolbarItems::followEnvironment(BrowseEnvironment& environment)
{
    m_cluster->followEnvironment(environment);
}

QSize FavouritesBrowseToolbarItems::sizeHint() const
{
    // The cluster counts twice because a centred picker needs as much room on its empty side.
    // Picker 80 and cluster 300 give 696: the picker then starts at 308, ends at 388 and leaves 8
    // before the cluster at 396.
    const QSize cluster = m_cluster->sizeHint();
    const QSize picker = m_picker->sizeHint();
    return {picker.width() + 2 * cluster.width() + 16, std::max(cluster.height(), picker.height())};
}

QSize FavouritesBrowseToolbarItems::minimumSizeHint() const
{
    // Here the picker may leave the centre, so the cluster counts once.
    const QSize cluster = m_cluster->minimumSizeHint();
    const QSize picker = m_picker->sizeHint();
    return {picker.width() + cluster.width() + 8, std::max(cluster.height(), picker.height())};
}

void FavouritesBrowseToolbarItems::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void FavouritesBrowseToolbarItems::place()
{
    // The picker sits in the middle of the strip; the cluster keeps the trailing end. A strip too
    // narrow for both moves the picker left of the cluster.
    const QSize picker = m_picker->sizeHint();
    // Capped at the strip's width, so clusterLeft is not negative.
    const int clusterWidth = std::min(width(), m_cluster->sizeHint().width());
    const int clusterLeft = width() - clusterWidth;
    m_cluster->setGeometry(clusterLeft, 0, clusterWidth, height());
    const int centred = (width() - picker.width()) / 2;
    // With picker 80 and cluster 300, a 900 wide strip gives min(410, 512) = 410, the centre; a
    // 500 wide one gives min(210, 112) = 112, just left of the cluster.
    const int left = std::max(0, std::min(centred, clusterLeft - picker.width() - 8));
    m_picker->setGeometry(left, (height() - picker.height()) / 2, picker.width(), picker.height());
}

} // namespace kavro
