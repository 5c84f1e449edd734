#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"

#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridDisplayOrdering.h"
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/AlbumGrid/PlayingBarsIndicator.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <vector>

namespace kavro {

// The row of the page's tiles: one album grid cell per album, painted here and fed the pointer in
// tile coordinates, as the album grid does.
class PagedAlbumTileStrip final : public QWidget {
public:
    PagedAlbumTileStrip(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* artwork, Scheduler* scheduler)
        : m_loader(loader), m_artwork(artwork), m_scheduler(scheduler)
    {
        setObjectName(QStringLiteral("PagedAlbumTileStrip"));
        setMouseTracking(true);
    }
    ~PagedAlbumTileStrip() override { dropCells(); }

    // The page's albums in order: cells are kept for albums that stay (by key and place).
    void setAlbums(const QList<AlbumSummary>& albums)
    {
        bool same = albums.size() == qsizetype(m_cells.size());
        for (qsizetype i = 0; same && i < albums.size(); ++i)
            same = m_cells[size_t(i)]->inputs().album.albumKey == albums[i].albumKey;
        if (same)
            return;
        dropCells();
        for (const AlbumSummary& album : albums) {
            AlbumGridCell::Inputs inputs;
            inputs.album = album;
            auto cell = std::make_unique<AlbumGridCell>(std::move(inputs), AlbumGridCell::Actions{}, m_loader,
                                                        m_artwork, m_scheduler);
            AlbumGridCell* raw = cell.get();
            QObject::connect(raw, &AlbumGridCell::repaintRequested, this, [this, raw] {
                for (size_t i = 0; i < m_cells.size(); ++i)
                    if (m_cells[i].get() == raw)
                        update(tileRect(int(i)));
            });
            m_cells.push_back(std::move(cell));
        }
        m_appeared = false;
    }

    void setGeometryInputs(double tileSize, double spacing)
    {
        m_tileSize = tileSize;
        m_spacing = spacing;
    }

    // Sets every cell's inputs and actions; a cell appears (starts its artwork) after its first inputs.
    void updateCells(const std::function<void(AlbumGridCell&)>& configure)
    {
        for (const auto& cell : m_cells)
            configure(*cell);
        if (!m_appeared && isVisible())
            appearAll();
        update();
    }

    int count() const { return int(m_cells.size()); }
    AlbumGridCell& cell(int index) const { return *m_cells[size_t(index)]; }
    QRect tileRect(int index) const
    {
        const double x = index * (m_tileSize + m_spacing);
        return QRectF(x, 0, m_tileSize, AlbumGridCell::tileHeight(m_tileSize)).toAlignedRect();
    }

    ThemeTokens tokens;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        for (int i = 0; i < count(); ++i) {
            const QRectF tile(i * (m_tileSize + m_spacing), 0, m_tileSize, AlbumGridCell::tileHeight(m_tileSize));
            if (QRectF(event->rect()).intersects(tile))
                m_cells[size_t(i)]->paint(painter, tile, tokens);
        }
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        appearAll();
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        for (const auto& cell : m_cells)
            cell->disappear();
        m_appeared = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_pressed && (event->buttons() & Qt::LeftButton)) {
            AlbumGridCell* cell = cellAt(*m_pressed);
            if (cell && cell->hitTest(m_pressLocal) == AlbumGridCell::Region::cover
                && (event->position() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
                m_pressed.reset();
                if (QDrag* drag = cell->beginDrag(this))
                    drag->exec(Qt::CopyAction);
                return;
            }
        }
        hoverAt(event->position());
    }

    void leaveEvent(QEvent* event) override
    {
        QWidget::leaveEvent(event);
        if (AlbumGridCell* cell = cellAt(m_hovered.value_or(-1)))
            cell->pointerLeft();
        m_hovered.reset();
    }

    void mousePressEvent(QMouseEvent* event) override { pressAt(event->position(), event->button()); }
    // Qt reports the second press of a double click here; the cell counts it as a press.
    void mouseDoubleClickEvent(QMouseEvent* event) override { pressAt(event->position(), event->button()); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
        if (!pressed)
            return;
        // Outside the pressed tile the cell finds no region and does nothing.
        if (AlbumGridCell* cell = cellAt(*pressed))
            cell->mouseRelease(event->position() - QPointF(tileRect(*pressed).topLeft()), event->button());
    }

private:
    std::optional<int> indexAt(const QPointF& point) const
    {
        for (int i = 0; i < count(); ++i)
            if (tileRect(i).contains(point.toPoint()))
                return i;
        return std::nullopt;
    }
    AlbumGridCell* cellAt(int index) const
    {
        return index >= 0 && index < count() ? m_cells[size_t(index)].get() : nullptr;
    }

    void hoverAt(const QPointF& point)
    {
        const std::optional<int> index = indexAt(point);
        if (m_hovered && m_hovered != index)
            if (AlbumGridCell* left = cellAt(*m_hovered))
                left->pointerLeft();
        m_hovered = index;
        if (index)
            cellAt(*index)->pointerMoved(point - QPointF(tileRect(*index).topLeft()));
    }

    void pressAt(const QPointF& point, Qt::MouseButton button)
    {
        const std::optional<int> index = indexAt(point);
        if (!index)
            return;
        const QPointF local = point - QPointF(tileRect(*index).topLeft());
        if (cellAt(*index)->mousePress(local, button)) {
            m_pressed = index;
            m_pressLocal = local;
            m_pressPosition = point;
        }
    }

    void appearAll()
    {
        for (const auto& cell : m_cells)
            if (cell->inputs().tileSize > 0)
                cell->appear();
        m_appeared = true;
    }

    void dropCells()
    {
        for (const auto& cell : m_cells)
            cell->disappear();
        m_cells.clear();
        m_hovered.reset();
        m_pressed.reset();
    }

    ArtworkBrowseLoader* m_loader;
    BrowseArtworkEnvironment* m_artwork;
    Scheduler* m_scheduler;
    std::vector<std::unique_ptr<AlbumGridCell>> m_cells;
    double m_tileSize = 0;
    double m_spacing = 0;
    bool m_appeared = false;
    std::optional<int> m_hovered;
    std::optional<int> m_pressed;
    QPointF m_pressLocal;
    QPointF m_pressPosition;
};

namespace {

PagedAlbumTileStrip* makeStrip(const PagedAlbumGridSection::Services& services)
{
    BrowseEnvironment* environment = services.environment;
    return new PagedAlbumTileStrip(environment ? &environment->artworkLoader() : nullptr,
                                   environment ? &environment->chromeArtwork() : nullptr, services.scheduler);
}

} // namespace

PagedAlbumGridSection::PagedAlbumGridSection(Services services, QWidget* parent)
    : PagedGridSection(makeStrip(services), QStringLiteral("No albums"), QStringLiteral("Previous albums page"),
                       QStringLiteral("Next albums page"), parent)
    , m_services(services)
    , m_tiles(static_cast<PagedAlbumTileStrip*>(&tileStrip()))
{
    setObjectName(QStringLiteral("PagedAlbumGridSection"));
    setMotionPreference(services.motion);
    if (BrowseEnvironment* environment = m_services.environment) {
        PlaybackEngine& engine = environment->engine();
        connect(&engine, &PlaybackEngine::currentTrackChanged, this, &PagedAlbumGridSection::syncNowPlaying);
        connect(&engine, &PlaybackEngine::isPlayingChanged, this, &PagedAlbumGridSection::syncNowPlaying);
        setTokens(environment->theme().tokens());
    }
    rebuildDisplayAlbums();
    refresh();
}

PagedAlbumGridSection::~PagedAlbumGridSection() = default;

void PagedAlbumGridSection::setAlbums(const QList<AlbumSummary>& albums)
{
    m_albums = albums;
    rebuildDisplayAlbums();
}

void PagedAlbumGridSection::setSortKey(AlbumBrowseSortKey key)
{
    m_sortKey = key;
    rebuildDisplayAlbums();
}

void PagedAlbumGridSection::rebuildDisplayAlbums()
{
    // Whole-list comparison: lists share their data when the host hands the same one again, and
    // then the comparison costs nothing.
    if (m_orderedFrom && m_orderedFrom->second == m_sortKey && m_orderedFrom->first == m_albums)
        return;
    m_orderedFrom.emplace(m_albums, m_sortKey);
    const quint64 ticket = ++m_orderTicket;
    const auto order = [albums = m_albums, key = m_sortKey] {
        return AlbumBrowseSort::sorted(AlbumGridDisplayOrdering::deduped(albums), key);
    };
    if (m_albums.size() <= orderedInPlace) {
        m_orderPending = false;
        m_displayAlbums = order();
        orderedListReplaced();
        return;
    }
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.pagedAlbums.order"), 1);
    m_orderPending = true;
    ++m_orderBuildsInFlight;
    runOnPoolThenLand(*pool, this, order, [this, ticket](const QList<AlbumSummary>& ordered) {
        --m_orderBuildsInFlight;
        if (ticket != m_orderTicket)
            return;
        m_orderPending = false;
        m_displayAlbums = ordered;
        orderedListReplaced();
    });
    // Nothing new to show yet: only the empty message is laid out again, so it does not claim
    // "No albums" while the first order is built.
    refresh();
}

std::optional<QList<AlbumSummary>> PagedAlbumGridSection::shownOrderOf(const QList<AlbumSummary>& albums,
                                                                       AlbumBrowseSortKey key) const
{
    if (m_orderPending || !m_orderedFrom || m_orderedFrom->second != key || m_orderedFrom->first != albums)
        return std::nullopt;
    return m_displayAlbums;
}

QList<AlbumSummary> PagedAlbumGridSection::pageItems() const
{
    const auto [start, end] = pageRange();
    return m_displayAlbums.mid(start, end - start);
}

int PagedAlbumGridSection::tileCount() const
{
    return m_tiles->count();
}

AlbumGridCell& PagedAlbumGridSection::tile(int index) const
{
    return m_tiles->cell(index);
}

QRect PagedAlbumGridSection::tileRect(int index) const
{
    return m_tiles->tileRect(index).translated(m_tiles->pos());
}

void PagedAlbumGridSection::layoutPageTiles()
{
    m_tiles->tokens = tokens();
    m_tiles->setGeometryInputs(tileSize(), spacing());
    m_tiles->setAlbums(pageItems());
    syncNowPlaying();
}

void PagedAlbumGridSection::syncNowPlaying()
{
    BrowseEnvironment* environment = m_services.environment;
    std::optional<NowPlayingAlbumIdentity::TrackKeys> playing;
    bool transportPlaying = false;
    if (environment) {
        if (const auto& track = environment->engine().currentTrack())
            playing = NowPlayingAlbumIdentity::trackKeys(*track);
        transportPlaying = environment->engine().isPlaying();
    }
    const bool abbreviate = BrowseAlbumPresentationPreferences::resolvedAbbreviateVariousArtistsArtistLabel(
        m_services.settings ? *m_services.settings : SettingsStore::standard());
    const double edge = tileSize();
    QPointer<PagedAlbumGridSection> self(this);
    m_tiles->updateCells([&](AlbumGridCell& cell) {
        const AlbumSummary album = cell.inputs().album;
        AlbumGridCell::Inputs inputs;
        inputs.presentation = AlbumGridTilePresentation::build(album, abbreviate);
        inputs.album = album;
        inputs.tileSize = edge;
        inputs.isNowPlayingAlbum = playing && NowPlayingAlbumIdentity::matches(album, *playing);
        inputs.isTransportPlaying = transportPlaying;
        cell.setInputs(std::move(inputs));
        AlbumGridCell::Actions actions;
        actions.onArtworkTap = [self, album] {
            if (self && self->m_onArtworkTap)
                self->m_onArtworkTap(album);
        };
        actions.onTitleTap = [self, album] {
            if (self && self->m_onTitleTap)
                self->m_onTitleTap(album);
        };
        if (environment) {
            LibraryModel* model = &environment->model();
            PlaybackEngine* engine = &environment->engine();
            actions.onPlayAlbum = [model, engine, album] {
                ContextPlaybackActions::playAlbum(album.artist, album.album, *model, *engine);
            };
        }
        cell.setActions(std::move(actions));
    });
}

} // namespace kavro
