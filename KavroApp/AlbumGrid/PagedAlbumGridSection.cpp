/*
 * Shows albums as a paged row of tiles that answer to pointer, drag, keys and screen readers. The
 * section dedupes and sorts its albums, at once for a short list and on a one-thread pool for a
 * long one, then hands the slice given by pageRange() to the strip. The strip owns one
 * AlbumGridCell per album of the page, paints it and passes it the pointer. On each page layout
 * the strip gets its geometry, then its albums, then each cell's inputs and actions through
 * syncNowPlaying, and only then starts artwork. Playback changes go through syncNowPlaying alone
 * and leave order and page as they are.
 */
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
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroApp/Support/LeafAccessible.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDrag>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <vector>

namespace kavro {

// The row of the page's tiles: one album grid cell per album, painted here and fed the pointer in
// tile coordinates, as the album grid does.
class PagedAlbumTileStrip final : public QWidget {
    Q_OBJECT
public:
    // The three pointers are kept without ownership and passed to every cell; loader and artwork
    // are null when the section has no environment.
    PagedAlbumTileStrip(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* artwork, Scheduler* scheduler)
        : m_loader(loader), m_artwork(artwork), m_scheduler(scheduler)
    {
        installAccessibleFactory(); // before anything asks for this strip's interface
        setObjectName(QStringLiteral("PagedAlbumTileStrip"));
        // Hover needs move events while no button is held.
        setMouseTracking(true);
    }
    ~PagedAlbumTileStrip() override { dropCells(); }

    // The tile the keys stand on while the strip has the focus.
    int currentIndex() const { return count() > 0 ? std::clamp(m_current, 0, count() - 1) : -1; }
    // Each tile's interface, made when first asked for and dropped with the page.
    QAccessibleInterface* tileInterface(int index);

    // The page's albums in order: cells are kept for albums that stay (by key and place).
    void setAlbums(const QList<AlbumSummary>& albums)
    {
        // The comparison is for the whole page: going from albums a, b, c to a, b, d makes three
        // new cells. With equal keys in equal places, the cells keep their artwork and hover, and
        // the keys' tile stays where it was.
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
            // Taken before the unique_ptr moves into the vector; the cell itself stays at the same
            // address. The handler finds the cell's index by that address and repaints its tile
            // alone.
            AlbumGridCell* raw = cell.get();
            QObject::connect(raw, &AlbumGridCell::repaintRequested, this, [this, raw] {
                for (size_t i = 0; i < m_cells.size(); ++i)
                    if (m_cells[i].get() == raw)
                        update(tileRect(int(i)));
            });
            m_cells.push_back(std::move(cell));
        }
        // Lets the next updateCells start the new cells' artwork, once they have a size.
        m_appeared = false;
        m_current = 0;
        // An empty strip is left out of the tab order, so focus cannot land where there is no
        // tile.
        setFocusPolicy(m_cells.empty() ? Qt::NoFocus : Qt::TabFocus);
        answersSpace(this);
    }

    void setGeometryInputs(double tileSize, double spacing)
    {
        m_tileSize = tileSize;
        m_spacing = spacing;
    }

    // Sets every cell's inputs and actions; a cell appears (starts its artwork) after its first inputs.
    void updateCells(const std::function<void(AlbumGridCell&)>& configure)
    {
        // Every cell is configured before any appears, because appearAll passes over cells without
        // a positive tile size. On a hidden strip the start is left to showEvent.
        for (const auto& cell : m_cells)
            configure(*cell);
        if (!m_appeared && isVisible())
            appearAll();
        update();
    }

    int count() const { return int(m_cells.size()); }
    AlbumGridCell& cell(int index) const { return *m_cells[size_t(index)]; }
    // Rounded outward to whole pixels, so a repaint covers the tile's fractional edges: with size
    // 160.5 and spacing 16, tile 1 spans 176.5 to 337 and its rect starts at 176.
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
            // Painted at the exact fractional place, not in the rounded tileRect, and only when
            // the tile touches the area to repaint.
            const QRectF tile(i * (m_tileSize + m_spacing), 0, m_tileSize, AlbumGridCell::tileHeight(m_tileSize));
            if (QRectF(event->rect()).intersects(tile))
                m_cells[size_t(i)]->paint(painter, tile, tokens);
        }
        // The keys' tile: a ring on its cover while the strip has the focus.
        if (hasFocus() && currentIndex() >= 0) {
            // coverRect() is in tile coordinates, so it is moved to the tile's place in the strip.
            const QRectF cover = m_cells[size_t(currentIndex())]->coverRect().translated(tileRect(currentIndex()).topLeft());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(tokens.accent, 2));
            painter.setBrush(Qt::NoBrush);
            // Inside the cover: the strip's edge would clip a ring outside the first tile.
            painter.drawRoundedRect(cover.adjusted(1, 1, -1, -1), AlbumGridCell::kCornerRadius, AlbumGridCell::kCornerRadius);
        }
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        update();
        // Focus arrives on the strip as a widget; this names the tile the keys stand on.
        announceCurrent();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

    // Left and Right (Home, End) move between the page's tiles, Return or Space opens the album as a
    // click on its cover does, the menu key or Shift+F10 opens its menu; the pager turns the page.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int current = currentIndex();
        // Dropping the keypad flag lets the keypad's arrows and Enter work like the main ones. Any
        // other modifier sends the key to the base class, save Shift with F10.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (current < 0 || (mods != Qt::NoModifier && !(mods == Qt::ShiftModifier && event->key() == Qt::Key_F10))) {
            QWidget::keyPressEvent(event);
            return;
        }
        int next = current;
        switch (event->key()) {
        case Qt::Key_Left: next = current - 1; break;
        case Qt::Key_Right: next = current + 1; break;
        case Qt::Key_Home: next = 0; break;
        case Qt::Key_End: next = count() - 1; break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: m_cells[size_t(current)]->activate(); return;
        case Qt::Key_F10:
            // Plain F10 is not ours and goes on to the base class; Shift+F10 falls through to the
            // menu key's case.
            if (mods != Qt::ShiftModifier) {
                QWidget::keyPressEvent(event);
                return;
            }
            [[fallthrough]];
        case Qt::Key_Menu: m_cells[size_t(current)]->contextMenu(mapToGlobal(tileRect(current).center())); return;
        default: QWidget::keyPressEvent(event); return;
        }
        // Left on the first tile gives -1 and Right on the last gives count(); both end here with
        // the key used up, and the page does not turn.
        if (next < 0 || next >= count())
            return;
        m_current = next;
        update();
        announceCurrent();
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // Covers cells that were configured while the strip was hidden, when updateCells does not
        // start them.
        appearAll();
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        for (const auto& cell : m_cells)
            cell->disappear();
        // Makes the next show or updateCells start the artwork again.
        m_appeared = false;
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag needs the left button still down, a press that began on the cover, and enough
        // travel since then. With a start distance of 10, 6 points right and 4 down suffice. Until
        // then the move counts as hover.
        if (m_pressed && (event->buttons() & Qt::LeftButton)) {
            AlbumGridCell* cell = cellAt(*m_pressed);
            if (cell && cell->hitTest(m_pressLocal) == AlbumGridCell::Region::cover
                && (event->position() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before exec, which runs its own event loop until the drop, so a later
                // release cannot count as a click on this tile. The cell is not touched again
                // after exec, as the page may have changed meanwhile.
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
        // With nothing hovered the index is -1, for which cellAt gives null.
        if (AlbumGridCell* cell = cellAt(m_hovered.value_or(-1)))
            cell->pointerLeft();
        m_hovered.reset();
    }

    void mousePressEvent(QMouseEvent* event) override { pressAt(event->position(), event->button()); }
    // Qt reports the second press of a double click here; the cell counts it as a press.
    void mouseDoubleClickEvent(QMouseEvent* event) override { pressAt(event->position(), event->button()); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The press is taken out before the cell hears of the release, as the cell's action may
        // bring in a new page. A release without a remembered press does nothing.
        const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
        if (!pressed)
            return;
        // Outside the pressed tile the cell finds no region and does nothing.
        if (AlbumGridCell* cell = cellAt(*pressed))
            cell->mouseRelease(event->position() - QPointF(tileRect(*pressed).topLeft()), event->button());
    }

private:
    // The first tile whose rect holds the point, or none in the gaps between tiles and past the
    // last one.
    std::optional<int> indexAt(const QPointF& point) const
    {
        for (int i = 0; i < count(); ++i)
            if (tileRect(i).contains(point.toPoint()))
                return i;
        return std::nullopt;
    }
    // Null for an index outside the page, so callers can pass a remembered index without checking
    // it first.
    AlbumGridCell* cellAt(int index) const
    {
        return index >= 0 && index < count() ? m_cells[size_t(index)].get() : nullptr;
    }

    void hoverAt(const QPointF& point)
    {
        const std::optional<int> index = indexAt(point);
        // The old tile is told the pointer left before the new one hears of it. Moving into a gap
        // makes index empty, which differs from the old tile and so ends its hover too.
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
        // Only a press the cell accepts is remembered. Its place is kept twice: in tile
        // coordinates to tell whether it was on the cover, and in strip coordinates to measure the
        // drag distance.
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

    void announceCurrent()
    {
        // Spares the work when no assistive technology is listening.
        if (!QAccessible::isActive() || currentIndex() < 0)
            return;
        QAccessibleEvent focus(this, QAccessible::Focus);
        // The event is sent for the strip with a child index, which a reader resolves through
        // StripAccessible::child.
        focus.setChild(currentIndex());
        QAccessible::updateAccessibility(&focus);
    }

    static void installAccessibleFactory();

    // Every new page and the destructor come through here. The tile interfaces go first: they know
    // only the strip and an index, so a kept one would speak for another album. Hover and press
    // are indices into the old page and are forgotten with it.
    void dropCells()
    {
        for (const QAccessible::Id id : std::exchange(m_tileInterfaces, {}))
            QAccessible::deleteAccessibleInterface(id);
        for (const auto& cell : m_cells)
            cell->disappear();
        m_cells.clear();
        m_hovered.reset();
        m_pressed.reset();
    }

    ArtworkBrowseLoader* m_loader;
    BrowseArtworkEnvironment* m_artwork;
    Scheduler* m_scheduler;
    // Held by pointer so that a cell's address stays fixed while the vector grows; the repaint
    // handlers rely on it.
    std::vector<std::unique_ptr<AlbumGridCell>> m_cells;
    double m_tileSize = 0;
    double m_spacing = 0;
    bool m_appeared = false;
    std::optional<int> m_hovered;
    std::optional<int> m_pressed;
    QPointF m_pressLocal;
    QPointF m_pressPosition;
    // Read through currentIndex(), which keeps it within the page.
    int m_current = 0;
    // Tile index to the id of its registered interface; filled by tileInterface and emptied by
    // dropCells.
    QHash<int, QAccessible::Id> m_tileInterfaces;
};

namespace {

// A tile of the strip as a screen reader reads it: a button named by the album's caption, its
// description "Playing" or "Paused" for the playing album, focused where the keys stand, showing only
// while the strip is; its press opens the album.
class StripTileAccessible final : public LeafAccessible, public QAccessibleActionInterface {
public:
    // Holds the strip through a QPointer, so an interface that outlives it turns invalid instead
    // of reaching into a deleted widget.
    StripTileAccessible(PagedAlbumTileStrip* strip, int index) : LeafAccessible(strip), m_strip(strip), m_index(index) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The class has two bases, so the cast picks the action part's own address; returning
        // `this` as a void pointer would hand out the wrong one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    // False as well when the page has become shorter than this tile's index; the other answers
    // check it before asking for the cell.
    bool isValid() const override { return m_strip && m_index < m_strip->count(); }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const AlbumGridCell& cell = m_strip->cell(m_index);
        if (t == QAccessible::Name)
            return cell.inputs().presentation.accessibilityLabel;
        if (t == QAccessible::Value)
            return cell.accessibleValue();
        if (t == QAccessible::Description)
            return cell.accessibleDescription();
        return {};
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect tile = m_strip->tileRect(m_index);
        // Screen readers expect screen coordinates.
        return QRect(m_strip->mapToGlobal(tile.topLeft()), tile.size());
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = itemState();
        if (isValid()) {
            s.focused = m_strip->hasFocus() && m_strip->currentIndex() == m_index;
            // A tile partly inside the strip counts as in view; one wholly outside is reported
            // both invisible and offscreen.
            const bool inView = m_strip->rect().intersects(m_strip->tileRect(m_index));
            s.invisible = !m_strip->isVisible() || !inView;
            s.offscreen = !inView;
        }
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        // Takes the same path as Return on the tile, so both open the album alike.
        if (name == pressAction() && isValid())
            m_strip->cell(m_index).activate();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<PagedAlbumTileStrip> m_strip;
    int m_index;
};

// The strip: a list named by its section's title ("More by …"), its children the page's tiles.
class StripAccessible final : public QAccessibleWidget {
public:
    explicit StripAccessible(PagedAlbumTileStrip* strip) : QAccessibleWidget(strip, QAccessible::List) {}
    PagedAlbumTileStrip* strip() const { return static_cast<PagedAlbumTileStrip*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        // The title belongs to the section, so the parents are searched upward for it; an empty
        // title reads "Albums". Outside any section the base class answers.
        if (t == QAccessible::Name)
            for (QWidget* up = strip()->parentWidget(); up; up = up->parentWidget())
                if (auto* section = qobject_cast<PagedGridSection*>(up))
                    return section->title().isEmpty() ? QStringLiteral("Albums") : section->title();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return strip()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        return index >= 0 && index < strip()->count() ? strip()->tileInterface(index) : nullptr;
    }
    // Compares by address, making the interfaces of the tiles before the match if they were not
    // asked for yet.
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < strip()->count(); ++i)
            if (strip()->tileInterface(i) == child)
                return i;
        return -1;
    }
};

QAccessibleInterface* stripFactory(const QString&, QObject* object)
{
    // Asked of every object, QtWebEngine's too, whose classes carry no RTTI: dynamic_cast crashes there.
    auto* strip = qobject_cast<PagedAlbumTileStrip*>(object);
    // Null tells Qt to go on to other factories.
    return strip ? new StripAccessible(strip) : nullptr;
}

} // namespace

// Defined down here because the factory needs StripAccessible, which in turn needs the whole strip
// class.
void PagedAlbumTileStrip::installAccessibleFactory()
{
    LeafAccessible::installOnce<stripFactory>();
}

QAccessibleInterface* PagedAlbumTileStrip::tileInterface(int index)
{
    auto found = m_tileInterfaces.constFind(index);
    if (found == m_tileInterfaces.constEnd())
        found = m_tileInterfaces.insert(index, QAccessible::registerAccessibleInterface(new StripTileAccessible(this, index)));
    return QAccessible::accessibleInterface(*found);
}

namespace {

// A free function, as the base class needs the strip before any member of the section exists.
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
    // m_orderedFrom is still unset, so the early return does not apply and the empty list is
    // ordered at once.
    rebuildDisplayAlbums();
    refresh();
}

PagedAlbumGridSection::~PagedAlbumGridSection() = default;

// Orders at once, as setSortKey does, so changing both starts two orders; of two long builds the
// first is dropped by its ticket when it lands.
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
    // Noted before the order is ready, so the same list and key handed in again during a build do
    // not start another. m_orderPending tells whether m_displayAlbums has caught up.
    m_orderedFrom.emplace(m_albums, m_sortKey);
    // Raised for short lists too: if a long list takes ticket 1 and a short one then takes 2, the
    // short one shows at once and the late result of ticket 1 is dropped.
    const quint64 ticket = ++m_orderTicket;
    // Captured by value, so the worker has its own hold on the list and never reads the section.
    // Duplicates go before sorting.
    const auto order = [albums = m_albums, key = m_sortKey] {
        return AlbumBrowseSort::sorted(AlbumGridDisplayOrdering::deduped(albums), key);
    };
    if (m_albums.size() <= orderedInPlace) {
        // An older build may still be running and have left this set.
        m_orderPending = false;
        m_displayAlbums = order();
        orderedListReplaced();
        return;
    }
    // Static, so all sections share its single thread and their builds run one after another.
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.pagedAlbums.order"), 1);
    m_orderPending = true;
    ++m_orderBuildsInFlight;
    runOnPoolThenLand(*pool, this, order, [this, ticket](const QList<AlbumSummary>& ordered) {
        // Counted down before the ticket test, since dropped builds were counted in as well.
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
    // Answers only when the shown order was made from exactly this list and key. The cheap tests
    // stand first, and a pending build means m_displayAlbums still shows the previous order.
    if (m_orderPending || !m_orderedFrom || m_orderedFrom->second != key || m_orderedFrom->first != albums)
        return std::nullopt;
    return m_displayAlbums;
}

QList<AlbumSummary> PagedAlbumGridSection::pageItems() const
{
    const auto [start, end] = pageRange();
    // The range excludes its end: from 5 to 8 gives the three albums at 5, 6 and 7.
    return m_displayAlbums.mid(start, end - start);
}

int PagedAlbumGridSection::tileCount() const
{
    return m_tiles->count();
}

// The index is not checked and must lie below tileCount(). The reference lasts only until the
// page's cells are replaced.
AlbumGridCell& PagedAlbumGridSection::tile(int index) const
{
    return m_tiles->cell(index);
}

QRect PagedAlbumGridSection::tileRect(int index) const
{
    // Moves the rect from the strip's coordinates to those of its parent.
    return m_tiles->tileRect(index).translated(m_tiles->pos());
}

void PagedAlbumGridSection::layoutPageTiles()
{
    m_tiles->tokens = tokens();
    m_tiles->setGeometryInputs(tileSize(), spacing());
    m_tiles->setAlbums(pageItems());
    // Must follow setAlbums: new cells hold only their album until this gives them size, caption
    // and actions, and lets their artwork start.
    syncNowPlaying();
}

void PagedAlbumGridSection::syncNowPlaying()
{
    BrowseEnvironment* environment = m_services.environment;
    // Stays empty without an environment or a current track, and then no tile is marked. The keys
    // are worked out once for all tiles.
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
    // This callback runs only within updateCells, so it may refer to locals. The actions it builds
    // are kept by the cells and so capture by value.
    m_tiles->updateCells([&](AlbumGridCell& cell) {
        // A copy, since setInputs below replaces the inputs it comes from.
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
            // The handler is looked up at the tap, so one set later works without another sync;
            // with none set, or the section gone, the tap does nothing.
            if (self && self->m_onArtworkTap)
                self->m_onArtworkTap(album);
        };
        actions.onTitleTap = [self, album] {
            if (self && self->m_onTitleTap)
                self->m_onTitleTap(album);
        };
        // Without an environment there is no play action. The model and engine are held as plain
        // pointers and must outlive the cells.
        if (environment) {
            LibraryModel* model = &environment->model();
            PlaybackEngine* engine = &environment->engine();
            actions.onPlayAlbum = [model, engine, album] {
                ContextPlaybackActions::playAlbum(ArtworkKey::from(album), *model, *engine);
            };
        }
        cell.setActions(std::move(actions));
    });
}

} // namespace kavro

#include "PagedAlbumGridSection.moc"
