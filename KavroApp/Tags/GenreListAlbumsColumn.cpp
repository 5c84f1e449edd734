/*
 * Shows the albums of the selected genre as a scrolling list whose block widgets exist only near
 * the viewport. Model signals lead to a refresh, which picks one content case (skeleton, an empty
 * state or the list) and, for the list, asks for a relayout. The relayout turns measured or
 * estimated heights into tops, sizes the content, restores the scroll position and syncs the
 * blocks, whose measured heights feed its next round. New albums, refreshes and relayouts go
 * through one pass runner, so they share tops, heights and blocks without overlapping.
 */
#include "KavroApp/Tags/GenreListAlbumsColumn.h"
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"

#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCacheBrowseSource.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Model/GenreBrowseLiveDebug.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Browse/GenreContextMenu.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreListAlbumBlock.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/TrackList/TrackRowValues.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <cmath>
#include <QPointer>
#include <QResizeEvent>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace kavro {

namespace {

namespace L = GenreListAlbumPanelLayout;

const QString kPlaybackBarStyleKey = QStringLiteral("playbackBarStyle");

} // namespace

// The scroll content: the title row and the blocks, placed by the column.
class GenreListAlbumsColumn::Content final : public QWidget {
public:
    using QWidget::QWidget;
};

GenreListAlbumsColumn::GenreListAlbumsColumn(BrowseTagsServices services, BrowseTagsConfig config, QWidget* parent)
    : GenreListAlbumsColumn(services, std::move(config), nullptr, parent)
{
}

GenreListAlbumsColumn::GenreListAlbumsColumn(BrowseTagsServices services, BrowseTagsConfig config,
                                             BrowseSkeletonTicker* ticker, QWidget* parent)
    : QWidget(parent), m_services(services), m_config(std::move(config)), m_ticker(ticker)
{
    setObjectName(QStringLiteral("genreListAlbumsColumn"));
    MotionPreference& motion = m_services.motion ? *m_services.motion : MotionPreference::system();
    m_empty = new BrowseEmptyStateView(motion, this);
    m_skeleton = m_ticker ? new GenreListAlbumsSkeleton(*m_ticker, skeletonPanelCount, skeletonTrackCount, this)
                          : new GenreListAlbumsSkeleton(skeletonPanelCount, skeletonTrackCount, this);
    m_skeleton->hide();
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("genreListAlbumsScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(false);
    m_content = new Content;
    m_content->setObjectName(QStringLiteral("genreListAlbumsContent"));
    m_scroll->setWidget(m_content);
    m_scroll->hide();
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { relayout(); });
    // The blocks follow the viewport's own width: it lags the column's while the scroll area is
    // hidden or its scroll bar comes and goes.
    m_scroll->viewport()->installEventFilter(this);
    // Up and Down that a focused link leaves unused reach the area.
    m_scroll->installEventFilter(this);
    m_fade = browseScrollBottomFade(this, BrowseContentBottomScrollFade::Canvas::background);

    if (!m_services.environment)
        m_ownLoader = std::make_unique<ArtworkBrowseLoader>(ArtworkCacheBrowseSource::libraryOf(*m_services.model),
                                                            nullptr, m_services.scheduler);

    LibraryModel& model = *m_services.model;
    for (auto changed : {&LibraryModel::genreListSelectionChanged, &LibraryModel::genreListAlbumsLoadingChanged,
                         &LibraryModel::genreListAlbumsShowsSkeletonChanged, &LibraryModel::genreDrillAlbumsChanged})
        connect(&model, changed, this, &GenreListAlbumsColumn::refresh);
    connect(&model, &LibraryModel::isIndexingChanged, this, &GenreListAlbumsColumn::applyArtworkPolicy);
    // Whether a track is current changes the bottom padding (112 or 20), and with it the height of
    // the content. Outside the albums case there is nothing to lay out; the refresh that next
    // shows the list does it.
    if (m_services.engine)
        connect(m_services.engine, &PlaybackEngine::currentTrackChanged, this, [this] {
            if (m_contentCase == ContentCase::albums)
                relayout();
        });
    if (m_services.environment) {
        m_forceSkeletons = m_services.environment->forceBrowseSkeletons();
        m_services.environment->followThemeAndSkeletons(
            this, [this](const ThemeTokens& tokens) { setTokens(tokens); },
            [this](bool force) { setForceBrowseSkeletons(force); });
    }
    applyArtworkPolicy();
    refresh();
}

// Members are destroyed before QWidget deletes the remaining children, so blocks left to their
// parent would outlive m_ownLoader and m_artworkEnvironment, both handed to them by pointer.
// Deleting them in the destructor body keeps the order right.
GenreListAlbumsColumn::~GenreListAlbumsColumn()
{
    // Blocks read the loader until they go.
    qDeleteAll(m_blocks);
    m_blocks.clear();
}

BrowseEmptyStateContent GenreListAlbumsColumn::noSelectionContent()
{
    return {QStringLiteral("No genre selected"), QStringLiteral("Choose a genre from the list."),
            BrowseLayeredIconStyle{QStringLiteral("tag"), QStringLiteral("tag.fill"), 0.5}, 280};
}

BrowseEmptyStateContent GenreListAlbumsColumn::searchMissContent()
{
    return {QStringLiteral("No matching search"), QStringLiteral("Try another spelling or clear the search."),
            BrowseLayeredIconStyle{QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass"), 0.54}, 280};
}

BrowseEmptyStateContent GenreListAlbumsColumn::emptyGenreContent()
{
    return {QStringLiteral("No albums"), QStringLiteral("This genre has no indexed albums yet."),
            BrowseLayeredIconStyle{QStringLiteral("square.stack"), QStringLiteral("square.stack.fill"), 0.48}, 280};
}

BrowseEmptyStateContent GenreListAlbumsColumn::albumSearchMissContent()
{
    return {QStringLiteral("No matching albums"), BrowseEmptyStateCopy::searchMiss(QStringLiteral("albums")),
            BrowseLayeredIconStyle{QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass"), 0.54}, 280};
}

QString GenreListAlbumsColumn::albumCountText(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 album") : QString::number(count) + QStringLiteral(" albums");
}

double GenreListAlbumsColumn::blockContentWidth(double columnWidth)
{
    return std::max(columnWidth - 2 * horizontalPadding, 0.0);
}

double GenreListAlbumsColumn::bottomPadding(const QString& playbackBarStyleRaw, bool hasCurrentTrack)
{
    return playbackBarStyleRaw == QStringLiteral("compact") && hasCurrentTrack ? 112 : 20;
}

BrowseArtworkLoadMode GenreListAlbumsColumn::effectiveBrowseArtworkLoadMode(bool artworkDisabled, bool indexing)
{
    if (artworkDisabled)
        return BrowseArtworkLoadMode::disabled;
    return indexing ? BrowseArtworkLoadMode::previewOnly : BrowseArtworkLoadMode::previewAndFull;
}

void GenreListAlbumsColumn::applyArtworkPolicy()
{
    const bool indexing = m_services.model->isIndexing();
    m_artworkEnvironment.setBrowseArtworkLoadMode(
        effectiveBrowseArtworkLoadMode(BrowseArtworkPolicy::isBrowseArtworkDisabled(), indexing));
    m_artworkEnvironment.setBrowseArtworkTaskPriority(indexing ? BrowseArtworkEnvironment::kUtilityPriority
                                                               : BrowseArtworkEnvironment::kUserInitiatedPriority);
}

// The column's passes: new albums, a refresh of what it shows, a relayout of its blocks. One never
// runs inside another (a block made by a relayout may report its height or make the model change
// the albums at once); what a pass causes runs right after it.
enum GenreListAlbumsColumnPass { kAlbumsPass, kRefreshPass, kRelayoutPass };

// The lambda holds its own copies, because a call made from inside another pass runs after that
// pass, when the caller's references may be gone. The copies are cheap, as QList and QString share
// their data until one is changed.
void GenreListAlbumsColumn::setAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery)
{
    m_passes.run(kAlbumsPass, [this, albums, searchQuery] { applyAlbums(albums, searchQuery); });
}

// The list is rebuilt just for a real change, as that also scrolls back to the top. The refresh
// follows in either case: the query alone can turn noSelection into searchMiss. Asked for inside
// the albums pass, it runs once this one has ended, so it sees both new values.
void GenreListAlbumsColumn::applyAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery)
{
    const bool albumsChanged = albums != m_albums;
    m_albums = albums;
    m_searchQuery = searchQuery;
    if (albumsChanged)
        rebuildList();
    refresh();
}

void GenreListAlbumsColumn::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_empty->setTokens(tokens);
    m_skeleton->setTokens(tokens);
    if (m_fade)
        m_fade->setTokens(tokens);
    if (m_titleRow)
        m_titleRow->setTokens(tokens);
    for (GenreListAlbumBlock* block : std::as_const(m_blocks))
        block->setTokens(tokens);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    setPalette(palette);
    setAutoFillBackground(true);
    m_content->setPalette(palette);
    m_content->setAutoFillBackground(true);
    m_scroll->viewport()->setPalette(palette);
}

void GenreListAlbumsColumn::setForceBrowseSkeletons(bool force)
{
    if (force == m_forceSkeletons)
        return;
    m_forceSkeletons = force;
    refresh();
}

void GenreListAlbumsColumn::refresh()
{
    m_passes.run(kRefreshPass, [this] { refreshNow(); });
}

void GenreListAlbumsColumn::refreshNow()
{
    const LibraryModel& model = *m_services.model;
    const ContentCase before = m_contentCase;
    // The order of the tests matters. Loading comes first, but a reload over albums already there
    // keeps the list unless the model asks for its skeleton. An empty genreDrillAlbums gives
    // emptyGenre; albums there with an empty m_albums give albumSearchMiss, for example 12 in the
    // model and 0 in m_albums.
    if (m_forceSkeletons || model.genreListAlbumsShowsSkeleton()
        || (model.genreListAlbumsLoading() && model.genreDrillAlbums().isEmpty()))
        m_contentCase = ContentCase::loading;
    else if (!model.genreListSelection())
        m_contentCase = Text::isBlank(m_searchQuery) ? ContentCase::noSelection : ContentCase::searchMiss;
    else if (model.genreDrillAlbums().isEmpty())
        m_contentCase = ContentCase::emptyGenre;
    else if (m_albums.isEmpty())
        m_contentCase = ContentCase::albumSearchMiss;
    else
        m_contentCase = ContentCase::albums;

    const bool empty = m_contentCase != ContentCase::loading && m_contentCase != ContentCase::albums;
    if (empty) {
        BrowseEmptyStateContent content;
        switch (m_contentCase) {
        case ContentCase::searchMiss: content = searchMissContent(); break;
        case ContentCase::emptyGenre: content = emptyGenreContent(); break;
        case ContentCase::albumSearchMiss: content = albumSearchMissContent(); break;
        default: content = noSelectionContent(); break;
        }
        if (!(m_empty->content() == content))
            m_empty->setContent(content);
    }
    m_empty->setVisible(empty);
    m_skeleton->setVisible(m_contentCase == ContentCase::loading);
    if (m_contentCase == ContentCase::loading && before != ContentCase::loading) {
        KavroPerf::info(QStringLiteral("listAlbums.skeleton"));
        GenreBrowseLiveDebug::log(u"listAlbums.skeleton", [] { return GenreBrowseLiveDebug::sinceToggleSuffix(); });
    }
    const bool list = m_contentCase == ContentCase::albums;
    if (list) {
        // The title row has to exist, with its text set, before the relayout, since listTop adds
        // its height to where the first album starts.
        ensureTitleRow();
        updateTitleRow();
    }
    // Shown before the relayout: while hidden, the viewport may still have an old width, and the
    // blocks would be measured for it.
    m_scroll->setVisible(list);
    if (list) {
        relayout();
        if (before != ContentCase::albums || !m_listAnnounced) {
            m_listAnnounced = true;
            const QString detail = QStringLiteral("albums=") + QString::number(m_albums.size());
            KavroPerf::info(QStringLiteral("listAlbums.content ") + detail);
            GenreBrowseLiveDebug::log(u"listAlbums.content", [&] { return detail + u' ' + GenreBrowseLiveDebug::sinceToggleSuffix(); });
            if (model.navigation.section() == LibraryNavigation::Section::genres)
                BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Genres.albums"), detail);
        }
    } else {
        m_listAnnounced = false;
        // Off screen, no block keeps loading.
        for (GenreListAlbumBlock* block : std::as_const(m_blocks))
            block->disappear();
    }
    m_fade->raise();
}

// Made the first time a list shows, then reused for each genre. That works because the callbacks
// look up the selection, the albums and the genre name when they run, not when the row is made.
void GenreListAlbumsColumn::ensureTitleRow()
{
    if (m_titleRow)
        return;
    BrowseHeadlineTitleRow::Inputs inputs;
    inputs.titleSize = 28;
    // Play hands over m_albums in its order, so it follows what the list shows. Shuffle below goes
    // by the genre's name alone and takes no account of m_albums.
    inputs.onPlay = [this] {
        if (const std::optional<QString> genre = m_services.model->genreListSelection())
            playFirstVisibleGenreAlbum(m_albums, *genre);
    };
    inputs.onShuffle = [this] {
        const std::optional<QString> genre = m_services.model->genreListSelection();
        if (genre && m_services.engine)
            m_services.model->startShuffledGenrePlayback(*genre, *m_services.engine);
    };
    inputs.playbackEnabled = m_services.engine != nullptr;
    inputs.showsMenu = m_config.showsGenrePinning;
    inputs.menuContent = [this] {
        // The name and the toggle are copied into the menu's action, so an open menu still pins
        // the genre it was opened for when the selection moves on.
        const QString genre = m_titleGenre;
        GenreContextMenu::Inputs menu;
        menu.genreName = genre;
        menu.isPinned = m_config.isPinned(genre);
        const auto toggle = m_config.onTogglePin;
        menu.onTogglePin = [toggle, genre] { toggle(genre); };
        return GenreContextMenu::items(*m_services.model, m_services.engine, menu);
    };
    MotionPreference& motion = m_services.motion ? *m_services.motion : MotionPreference::system();
    inputs.menuAccessibilityLabel = QStringLiteral("More actions");
    m_titleRow = new BrowseHeadlineTitleRow(std::move(inputs), motion, m_content);
    m_titleRow->setObjectName(QStringLiteral("genreListAlbumsTitle"));
    if (m_tokens.background.isValid())
        m_titleRow->setTokens(m_tokens);
    m_titleRow->show();
}

void GenreListAlbumsColumn::updateTitleRow()
{
    m_titleGenre = m_services.model->genreListSelection().value_or(QString());
    m_titleRow->setTitle(m_titleGenre);
    m_titleRow->setSubtitle(albumCountText(m_albums.size()));
    if (BrowseHeadlineMenuButton* menu = m_titleRow->menuButton())
        menu->setAccessibleName(QStringLiteral("More actions for ") + m_titleGenre);
}

void GenreListAlbumsColumn::rebuildList()
{
    // Blocks exist only for albums once scrolled into view: a genre's first list has none, and a set
    // of its thousands of keys would be made for nothing.
    QSet<QString> keys;
    if (!m_blocks.isEmpty()) {
        keys.reserve(m_albums.size());
        for (const AlbumSummary& album : std::as_const(m_albums))
            keys.insert(album.albumKey);
    }
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (keys.contains(it.key())) {
            ++it;
            continue;
        }
        (*it)->disappear();
        delete *it;
        it = m_blocks.erase(it);
    }
    // Summaries may have changed under the same key.
    if (!m_blocks.isEmpty())
        for (const AlbumSummary& album : std::as_const(m_albums))
            if (GenreListAlbumBlock* block = m_blocks.value(album.albumKey))
                block->setAlbum(album);
    // At 0 the next relayout takes no anchor, so the tops of the old list do not decide where the
    // new one is scrolled to.
    m_scroll->verticalScrollBar()->setValue(0);
}

// Gives a height to albums that have not been measured, so the tops and the scroll bar cover the
// whole list from the start. Once a block has been measured, blockHeight uses that height instead.
double GenreListAlbumsColumn::estimatedHeight(const AlbumSummary& album) const
{
    // The panel's own measure, with the album's count of tracks in rows and one line per text.
    const double width = blockContentWidth(m_scroll->viewport()->width());
    const L::Metrics m = L::metrics(width, int(album.trackCount));
    static const double titleLine = std::ceil(QFontMetricsF(ThemeStyles::font(32, QFont::Bold)).height() + 2);
    static const double kArtistLine = std::ceil(QFontMetricsF(ThemeStyles::font(TextStyle::Title)).height());
    static const double kBodyLine = std::ceil(QFontMetricsF(ThemeStyles::font(TextStyle::Body)).height());
    static const double kReadableRow = TrackRowMetrics::of(TrackRowDensity::readable).rowHeight;
    constexpr double kHeader = 28;
    const bool yearGenre = album.year || (album.representativeGenre && !album.representativeGenre->isEmpty());
    const double metadata = titleLine + 3 + kArtistLine + (yearGenre ? 3 + 12 + kBodyLine : 0);
    const int columns = m.usesLargeLayout ? m.columnCount : 1;
    // Rounds up: 11 tracks in 2 columns give (11 + 1) / 2 = 6 rows, and the height below counts
    // one row more, 7.
    const qint64 perColumn = (album.trackCount + columns - 1) / columns;
    const double tracks = kHeader + 12 + (album.trackCount > 0 ? (perColumn + 1) * kReadableRow : 120);
    // Large puts titles and tracks beside the artwork, so the taller side counts; medium puts the
    // titles alone beside it; small stacks them all. With artwork 380, metadata 90 and tracks 500
    // that is max(380, 614) = 614, then 380 + 24 + 500 = 904, then 380 + 24 + 90 + 24 + 500 =
    // 1018. The paddings below add 8 + 26 + 28 = 62.
    double body = 0;
    if (m.usesLargeLayout)
        body = std::max(m.artSize, metadata + L::kSectionSpacing + tracks);
    else if (m.usesMediumLayout)
        body = std::max(m.artSize, metadata) + L::kSectionSpacing + tracks;
    else
        body = m.artSize + L::kSectionSpacing + metadata + L::kSectionSpacing + tracks;
    return std::ceil(2 * L::kOuterVerticalPadding + L::kTopPadding + body + L::kBottomPadding);
}

double GenreListAlbumsColumn::listTop() const
{
    const double width = blockContentWidth(m_scroll->viewport()->width());
    const double title = m_titleRow ? m_titleRow->heightForWidth(int(width)) + titleBottomPadding : 0;
    return BrowseSkeleton::scrollTopInset + title + blockSpacing;
}

double GenreListAlbumsColumn::blockTop(int index) const { return m_tops.value(index); }

double GenreListAlbumsColumn::blockHeight(int index) const
{
    const AlbumSummary& album = m_albums.at(index);
    const auto measured = m_measuredHeights.constFind(album.albumKey);
    return measured != m_measuredHeights.cend() ? *measured : estimatedHeight(album);
}

// Reads m_tops, so the tops must be filled in first, as relayoutNow does. With the last album
// ending at 2000 and a current track under the compact style, the result is 2000 + 10 + 112 =
// 2122; without a settings store the style counts as bar, giving 2030.
double GenreListAlbumsColumn::contentHeight() const
{
    const bool hasCurrent = m_services.engine && m_services.engine->currentTrack().has_value();
    const QString style = m_services.settings ? m_services.settings->stringValue(kPlaybackBarStyleKey).value_or(QStringLiteral("bar"))
                                              : QStringLiteral("bar");
    const double listBottom = m_tops.isEmpty() ? listTop() : m_tops.last() + blockHeight(int(m_tops.size()) - 1);
    return listBottom + 10 + bottomPadding(style, hasCurrent);
}

void GenreListAlbumsColumn::relayout()
{
    m_passes.run(kRelayoutPass, [this] { relayoutNow(); });
}

// Places the list in rounds: tops from the known heights, then the content's size, the title row
// and the scroll position, then the blocks near the viewport. New blocks bring real heights, which
// move the tops, so the round is repeated until no height changes.
void GenreListAlbumsColumn::relayoutNow()
{
    if (m_contentCase != ContentCase::albums)
        return;
    QScrollBar& bar = *m_scroll->verticalScrollBar();
    const double width = blockContentWidth(m_scroll->viewport()->width());
    // Heights hold for one width. After a change, blocks in reach are measured again and the other
    // albums go back to estimates.
    if (width != m_measuredWidth) {
        m_measuredHeights.clear();
        m_measuredWidth = width;
    }
    // The first album at the top of the viewport stays where it is while heights above it settle.
    const int value = bar.value();
    int anchor = -1;
    double anchorOffset = 0;
    // With tops 100, 700 and 1300 and the bar at 750, upper_bound finds 1300, so the anchor is
    // index 1 with an offset of 50. Should the album above it grow by 40, the anchor's top becomes
    // 740 and the bar moves to 790. With the bar at 40, inside the title, the anchor is index 0
    // and the offset -60. At 0 there is no anchor, so the title stays in view.
    if (!m_tops.isEmpty() && value > 0) {
        const auto it = std::upper_bound(m_tops.cbegin(), m_tops.cend(), double(value));
        anchor = int(std::max<qsizetype>(0, (it - m_tops.cbegin()) - 1));
        anchorOffset = value - m_tops.at(anchor);
    }
    // Four rounds bound the work should heights keep changing. With steady heights the second
    // round measures nothing and ends the loop, unless the moved tops brought further albums into
    // reach.
    for (int pass = 0; pass < 4; ++pass) {
        m_tops.resize(m_albums.size());
        double top = listTop();
        for (int i = 0; i < m_albums.size(); ++i) {
            m_tops[i] = top;
            top += blockHeight(i) + blockSpacing;
        }
        const int height = int(std::ceil(contentHeight()));
        // The bar's range comes from the content's height and setValue clamps to it, so the new
        // height has to be in place before the bar is moved back to the anchor.
        m_content->resize(m_scroll->viewport()->width(), height);
        if (m_titleRow)
            m_titleRow->setGeometry(int(horizontalPadding), int(BrowseSkeleton::scrollTopInset), int(width),
                                    m_titleRow->heightForWidth(int(width)));
        if (anchor >= 0 && anchor < m_tops.size())
            bar.setValue(int(std::round(m_tops.at(anchor) + anchorOffset)));
        // Blocks made in this pass measure themselves; another pass places what follows them.
        const QHash<QString, double> before = m_measuredHeights;
        syncBlocks();
        if (m_measuredHeights == before)
            break;
    }
}

GenreListAlbumBlock* GenreListAlbumsColumn::makeBlock(const AlbumSummary& album)
{
    GenreListAlbumPanelServices services;
    services.model = m_services.model;
    services.engine = m_services.engine;
    services.scheduler = m_services.scheduler;
    services.settings = m_services.settings;
    services.artworkLoader = m_services.environment ? &m_services.environment->artworkLoader() : m_ownLoader.get();
    services.artworkEnvironment = &m_artworkEnvironment;
    services.ticker = m_ticker;
    auto* block = new GenreListAlbumBlock(services, album, m_content);
    if (m_tokens.background.isValid())
        block->setTokens(m_tokens);
    // The key is captured because the height belongs to the album: it stays in m_measuredHeights
    // after the block is gone.
    const QString key = album.albumKey;
    connect(block, &GenreListAlbumBlock::contentHeightChanged, this, [this, block, key] {
        const double width = blockContentWidth(m_scroll->viewport()->width());
        const double height = block->heightForWidth(int(width));
        // An unchanged height ends here, so a report that brings nothing new does not ask for
        // another relayout. The -1 marks an album not measured yet.
        if (m_measuredHeights.value(key, -1) == height)
            return;
        m_measuredHeights.insert(key, height);
        relayout(); // within a relayout, the pass itself places it; within another pass, right after it

    });
    return block;
}

// Makes the widgets match the tops: blocks near the viewport exist, are placed and shown, and the
// others go. It must run within a pass, after the tops are filled in. It records the heights of
// blocks it measures, which is what tells relayoutNow to go round again.
void GenreListAlbumsColumn::syncBlocks()
{
    Q_ASSERT(m_passes.inPass());
    if (m_contentCase != ContentCase::albums || m_tops.size() != m_albums.size())
        return;
    const QScrollBar& bar = *m_scroll->verticalScrollBar();
    const double viewport = m_scroll->viewport()->height();
    // Blocks exist from half a viewport above to a viewport below what shows.
    const double from = bar.value() - viewport * 0.5;
    // With a viewport of 800 and the bar at 2000, the range is 1600 to 3600: 400 above what shows
    // and 800 below it.
    const double to = bar.value() + viewport * 2;
    const double width = blockContentWidth(m_scroll->viewport()->width());
    QSet<QString> wanted;
    const auto first = std::upper_bound(m_tops.cbegin(), m_tops.cend(), from);
    // The tops ascend, so a binary search finds the first one past the range's start, and one step
    // back catches an album that starts above it and reaches in. With tops 1000 and 1700 and a
    // start of 1600, the loop begins at the first album, which is skipped below if it is 500 high
    // and so ends at 1500.
    for (int i = int(std::max<qsizetype>(0, (first - m_tops.cbegin()) - 1)); i < m_albums.size(); ++i) {
        if (m_tops.at(i) > to)
            break;
        if (m_tops.at(i) + blockHeight(i) < from)
            continue;
        const AlbumSummary& album = m_albums.at(i);
        wanted.insert(album.albumKey);
        GenreListAlbumBlock* block = m_blocks.value(album.albumKey);
        if (!block) {
            block = makeBlock(album);
            m_blocks.insert(album.albumKey, block);
            block->resize(int(width), 1);
            block->appear();
            m_measuredHeights.insert(album.albumKey, block->heightForWidth(int(width)));
        } else if (!m_measuredHeights.contains(album.albumKey)) {
            // Reached when a block survives a change of width, which emptied the heights.
            m_measuredHeights.insert(album.albumKey, block->heightForWidth(int(width)));
        }
        block->setGeometry(int(horizontalPadding), int(std::round(m_tops.at(i))), int(width), int(blockHeight(i)));
        block->show();
        // Also wakes blocks that refreshNow told to disappear while another view was up. It is
        // called on each sync, and a second time for a new block, so appear has to put up with
        // repeats.
        block->appear();
    }
    // Measured heights stay when a block goes, so albums scrolled out of reach keep their exact
    // share of the list's height.
    for (auto it = m_blocks.begin(); it != m_blocks.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        // Out of reach: its result is dropped, the model's cache keeps it. Hidden now: the deletion
        // waits for the event loop, and until then it would show at its old width and place.
        (*it)->disappear();
        (*it)->hide();
        (*it)->deleteLater();
        it = m_blocks.erase(it);
    }
}

QList<GenreListAlbumBlock*> GenreListAlbumsColumn::blocks() const
{
    QList<GenreListAlbumBlock*> inOrder;
    for (const AlbumSummary& album : m_albums)
        if (GenreListAlbumBlock* block = m_blocks.value(album.albumKey))
            inOrder.append(block);
    return inOrder;
}

GenreListAlbumBlock* GenreListAlbumsColumn::blockFor(const QString& albumKey) const { return m_blocks.value(albumKey); }

void GenreListAlbumsColumn::playFirstVisibleGenreAlbum(const QList<AlbumSummary>& albums, const QString& genreName)
{
    LibraryModel& model = *m_services.model;
    // Either a port or an engine is enough. Past this test a missing port means there is an
    // engine, which is what allows the dereference for the live port below.
    if (!m_playPort && !m_services.engine)
        return;
    if (albums.isEmpty()) {
        ++*model.albumGridPlayGeneration; // a run still resolving gives way to this play too
        if (m_services.engine)
            ContextPlaybackActions::playGenre(genreName, model, *m_services.engine);
        return;
    }
    // The ordered play shares the model's play generation: a newer press (or any other ordered
    // play) supersedes a run still resolving, so it neither plays nor appends.
    const AlbumGridPlaybackPort port = m_playPort ? *m_playPort : AlbumGridPlaybackPort::live(model, *m_services.engine);
    AlbumGridPlayback::playOrderedAlbums(albums, port, model.albumGridPlayGeneration);
}

void GenreListAlbumsColumn::setPlaybackPortForTesting(AlbumGridPlaybackPort port)
{
    m_playPort = std::make_unique<AlbumGridPlaybackPort>(std::move(port));
}

// The three views take the full rectangle, hidden ones too, so a change of case needs no placing.
// The scroll area gets its geometry before the relayout, which reads the viewport's width.
void GenreListAlbumsColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_empty->setGeometry(rect());
    m_skeleton->setGeometry(rect());
    m_scroll->setGeometry(rect());
    relayout();
}

bool GenreListAlbumsColumn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        // A scroll bar shown by a relayout narrows the viewport: the column lays out again after it.
        relayout();
    }
    if (watched == m_scroll && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && key->modifiers() == Qt::NoModifier
            && stepFocus(key->key() == Qt::Key_Down))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the focus to the next or previous control within the content and scrolls it into view. It
// reports the key as used even when the focus stays put, so the area does not scroll as well;
// false means the focus is not inside the content.
bool GenreListAlbumsColumn::stepFocus(bool down)
{
    // Scrolled by the area, the focused link went out of sight with the focus still on it: the
    // arrows move the keys to the control above or below, brought into view.
    QWidget* from = QApplication::focusWidget();
    if (!from || !m_content->isAncestorOf(from))
        return false;
    QWidget* to = nullptr;
    // The focus chain is a ring through the whole window, so the walk ends on coming back to its
    // start, and widgets outside the content are passed over.
    for (QWidget* w = down ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = down ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (!m_content->isAncestorOf(w))
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(m_content) && w->isEnabled() && !w->focusProxy()) {
            to = w;
            break;
        }
    }
    // Past the first or last control the keys stay where they are, in sight.
    const bool onward = to && (down ? to->mapTo(m_content, QPoint()).y() >= from->mapTo(m_content, QPoint()).y()
                                    : to->mapTo(m_content, QPoint()).y() <= from->mapTo(m_content, QPoint()).y());
    // Because the chain is a ring, Down on the last control may find the first. From y 900 to y
    // 200 is not onward, so the focus stays and the control that has it is scrolled into view
    // instead. Equal y counts as onward, which lets the keys reach controls side by side.
    QWidget* shown = onward ? to : from;
    if (onward)
        to->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    m_scroll->ensureWidgetVisible(shown, 0, 16);
    return true;
}

void GenreListAlbumsColumn::hideEvent(QHideEvent* event)
{
    // A scroll burst that began here ends with the column.
    if (BrowseGridScrollGate::isActive())
        BrowseGridScrollGate::end();
    QWidget::hideEvent(event);
}

} // namespace kavro
