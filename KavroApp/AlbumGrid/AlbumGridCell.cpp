/*
 * Draws one album tile and turns pointer positions into hover state and clicks, without being a
 * widget itself. Its owner passes in points relative to the tile's top-left corner, calls paint
 * and listens to repaintRequested. What the tile shows derives from its inputs and three hover
 * flags, and the same conditions decide both painting and hit testing, so a control that is not
 * drawn cannot be clicked. Delayed work carries a generation number and drops out when that number
 * is no longer current. Shaped captions and baked images are kept in static caches shared by the
 * tiles.
 */
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridArtworkClickTracker.h"
#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/AlbumGrid/PlayingBarsIndicator.h"
#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Model/SupportHooks.h"
#include "KavroTheme/PaintBlit.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"

#include <cmath>
#include <unordered_map>
#include <QDrag>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPainter>
#include <QPixmapCache>
#include <QStaticText>
#include <QPainterPath>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace kavro {

namespace {

constexpr double kBarsScale = 1.4;

// The accent washed toward white: a saturated accent on the dark disc reads too dim over red covers.
QColor barsColour(const QColor& accent)
{
    // Maps a channel from 0..1 to 0.7..1, so pure red (1, 0, 0) becomes (1, 0.7, 0.7).
    const auto mix = [](double a) { return 0.3 * a + 0.7; };
    return QColor::fromRgbF(float(mix(accent.redF())), float(mix(accent.greenF())), float(mix(accent.blueF())));
}

// The stronger set is for a selected or bulk-selected tile. The prepareShadow functions warm only
// the resting set, which the other tiles use.
ArtworkCoverSoftLiftShadow liftShadow(bool emphasized)
{
    if (emphasized)
        return {AlbumGridCell::kCornerRadius, 0.15, 14, 6, 0.065, 4, 2};
    return {AlbumGridCell::kCornerRadius, 0.1, 12, 5, 0.044, 3, 1.5};
}

// Compares squared distances to avoid a square root. In a rect 40 wide, a point 12 across and 16
// down from the centre gives 144 + 256 = 400 = 20 * 20, so the edge itself counts as inside.
bool insideControlCircle(const QRectF& rect, const QPointF& point)
{
    const QPointF d = point - rect.center();
    const double r = rect.width() / 2;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

// Caption fonts made once: building a QFont per paint costs more than the text itself.
const QFont& captionFont(AlbumGridCaptionText::Style style)
{
    // Indexed by the style's integer value, so the entries must stand in the order of the
    // enumerators. A new style needs its font here, or the lookup reads the wrong entry or runs
    // past the end.
    static const QFont fonts[] = {AlbumGridCaptionText::font(AlbumGridCaptionText::Style::albumTitle),
                                  AlbumGridCaptionText::font(AlbumGridCaptionText::Style::artist),
                                  AlbumGridCaptionText::font(AlbumGridCaptionText::Style::genreCaption)};
    return fonts[int(style)];
}

// Elided, laid-out caption lines by (text, width): a tile repaints far more often than its captions
// change, and shaping the text is most of a tile's paint.
QStaticText elidedCaption(const QString& text, int width, AlbumGridCaptionText::Style style)
{
    struct Key {
        QString text;
        int width;
        int style;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return qHash(k.text) ^ (size_t(k.width) << 2) ^ size_t(k.style); }
    };
    const auto prepared = [style](const QString& shown) {
        QStaticText line(shown);
        line.setTextFormat(Qt::PlainText);
        // Keeps the laid-out glyphs with the text, trading memory for faster repaints. The text is
        // prepared with the same font that paint sets; drawing with another font would force a new
        // layout.
        line.setPerformanceHint(QStaticText::AggressiveCaching);
        line.prepare(QTransform(), captionFont(style));
        return line;
    };
    // A caption that fits is shown whole at every width: it is measured and laid out once, not again
    // for each width a window drag passes through. A pixel of slack keeps the rounding of the
    // elision's own measure out of it.
    struct Whole {
        double advance;
        QStaticText line;
    };
    static std::unordered_map<Key, Whole, KeyHash> wholes;
    // The width of -1 marks an entry that holds for all widths, since real widths are not
    // negative.
    Key whole{text, -1, int(style)};
    auto found = wholes.find(whole);
    if (found == wholes.end()) {
        // Emptying the whole map bounds memory without tracking which entry is oldest. Results are
        // returned by value, so a caller's QStaticText survives the clearing.
        if (wholes.size() > 8192)
            wholes.clear();
        const double advance = QFontMetricsF(captionFont(style)).horizontalAdvance(text);
        found = wholes.emplace(std::move(whole), Whole{advance, prepared(text)}).first;
    }
    // A text measuring 95.3 is returned whole at width 97, as 96.3 fits. At width 96 it goes on to
    // the elision below, which leaves the text uncut if it does fit.
    if (found->second.advance + 1 <= width)
        return found->second.line;
    // Neither map is guarded by a lock, so calls must stay on one thread.
    static std::unordered_map<Key, QStaticText, KeyHash> cache;
    Key key{text, width, int(style)};
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    if (cache.size() > 4096)
        cache.clear();
    QStaticText elided = prepared(QFontMetricsF(captionFont(style)).elidedText(text, Qt::ElideRight, width));
    cache.emplace(std::move(key), elided);
    return elided;
}

} // namespace

// Decides only whether setInputs asks for a repaint. The album is compared by key, since the
// caption texts are covered by presentation. The bulk menu's albums are left out because they are
// not painted; setInputs stores them even when this returns true.
bool AlbumGridCell::Inputs::operator==(const Inputs& other) const
{
    return presentation == other.presentation && album.albumKey == other.album.albumKey && tileSize == other.tileSize
        && isSelected == other.isSelected && isBulkSelected == other.isBulkSelected
        && isNowPlayingAlbum == other.isNowPlayingAlbum && isTransportPlaying == other.isTransportPlaying
        && isFavourited == other.isFavourited;
}

// A null scheduler means the main one. The thumb is a child of the cell and goes away with it.
// When a scroll or a live resize starts, hover state is dropped at once, because the tile may move
// away under a still pointer.
AlbumGridCell::AlbumGridCell(Inputs inputs, Actions actions, ArtworkBrowseLoader* loader,
                             BrowseArtworkEnvironment* environment, Scheduler* scheduler, QObject* parent)
    : QObject(parent), m_inputs(std::move(inputs)), m_actions(std::move(actions)), m_scheduler(scheduler)
{
    m_thumb = new AlbumGridArtworkThumb(loader, environment, m_inputs.album, kCornerRadius, m_inputs.tileSize, this);
    connect(m_thumb, &AlbumGridArtworkThumb::changed, this, &AlbumGridCell::repaintRequested);
    connect(&BrowseGridScrollGate::notifier(), &BrowseGridScrollGateNotifier::started, this,
            [this] { clearHoverChrome(QStringLiteral("scrollGate.started")); });
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::started, this,
            [this] { clearHoverChrome(QStringLiteral("liveResize.began")); });
}

AlbumGridCell::~AlbumGridCell() = default;

Scheduler& AlbumGridCell::scheduler() const
{
    return m_scheduler ? *m_scheduler : Scheduler::main();
}

// The old conditions are read before the inputs are replaced, because showsNowPlayingBars depends
// on them. The thumb gets the album and size even when the inputs compare equal, as the comparison
// sees only part of the album.
void AlbumGridCell::setInputs(Inputs inputs)
{
    const bool changed = !(inputs == m_inputs);
    const bool wasNowPlaying = m_inputs.isNowPlayingAlbum;
    const bool barsWereShown = showsNowPlayingBars();
    m_inputs = std::move(inputs);
    m_thumb->setAlbum(m_inputs.album);
    m_thumb->setDisplaySize(m_inputs.tileSize);
    if (wasNowPlaying != m_inputs.isNowPlayingAlbum)
        logHoverChrome(u"tileChrome.nowPlaying.changed", [&] {
            return LiveDebugEvents::tileNowPlayingChanged(m_inputs.isNowPlayingAlbum, m_inputs.isTransportPlaying,
                                                          showsNowPlayingBars(), showsPlayControl());
        });
    if (barsWereShown != showsNowPlayingBars())
        logHoverChrome(u"tileChrome.wave.visibility", [&] {
            return LiveDebugEvents::tileWaveVisibility(showsNowPlayingBars(), m_inputs.isNowPlayingAlbum, showsPlayControl(),
                                                       m_artworkHovered);
        });
    syncBarsTicker();
    if (changed)
        Q_EMIT repaintRequested();
}

// Scales the controls with the tile, within limits. A tile of 160 gets a diameter of 33.6, an
// inset of 7.2 and bars up to 11.424 high. At 100 the lower limits of 28 and 5 apply, with bars of
// 9.52; at 200 the upper limits of 40, 8 and 12 do.
AlbumGridCell::Metrics AlbumGridCell::metrics(double s)
{
    Metrics m;
    m.controlDiameter = std::min(std::max(0.21 * s, 28.0), 40.0);
    m.controlInset = std::min(std::max(0.045 * s, 5.0), 8.0);
    m.maxBarHeight = std::min(std::max(0.34 * m.controlDiameter, 7.0), 12.0);
    return m;
}

// Takes half the system's interval, held between 0.18 and 0.28 s, since a single click waits this
// long before it acts. A system value of 0.5 s gives 0.25, 0.3 s gives 0.18 and 0.6 s gives 0.28.
double AlbumGridCell::doubleClickInterval(double systemIntervalSeconds)
{
    return std::min(std::max(0.5 * systemIntervalSeconds, 0.18), 0.28);
}

double AlbumGridCell::systemDoubleClickInterval() const
{
    // A value set on the cell takes precedence over the platform's, which Qt reports in
    // milliseconds.
    if (m_systemDoubleClickInterval)
        return *m_systemDoubleClickInterval;
    return QGuiApplication::styleHints()->mouseDoubleClickInterval() / 1000.0;
}

// ---- Geometry

QRectF AlbumGridCell::coverRect() const
{
    return QRectF(0, 0, m_inputs.tileSize, m_inputs.tileSize);
}

QRectF AlbumGridCell::titleRect() const
{
    return QRectF(0, m_inputs.tileSize + kCaptionGap, m_inputs.tileSize,
                  AlbumGridCaptionText::lineHeight(AlbumGridCaptionText::Style::albumTitle));
}

// Sits in the cover's bottom left corner. For a tile of 160 it starts at x = 7.2, y = 160 - 7.2 -
// 33.6 = 119.2. The now-playing bars are drawn in this same rect, and the heart mirrors it at x =
// 119.2.
QRectF AlbumGridCell::playRect() const
{
    const Metrics m = metrics(m_inputs.tileSize);
    const double s = m_inputs.tileSize;
    return QRectF(m.controlInset, s - m.controlInset - m.controlDiameter, m.controlDiameter, m.controlDiameter);
}

QRectF AlbumGridCell::heartRect() const
{
    const Metrics m = metrics(m_inputs.tileSize);
    const double s = m_inputs.tileSize;
    return QRectF(s - m.controlInset - m.controlDiameter, s - m.controlInset - m.controlDiameter, m.controlDiameter,
                  m.controlDiameter);
}

// Includes the inset around the symbol, so the clickable square reaches the cover's top right
// corner and is larger than the disc drawn.
QRectF AlbumGridCell::badgeRect() const
{
    const double side = kBadgeSymbolSide + 2 * kBadgeInset;
    return QRectF(m_inputs.tileSize - side, 0, side, side);
}

// The order matters: the badge and the controls lie on the cover, so testing the cover first would
// swallow their clicks. Hidden controls are skipped, and a click in their place counts as one on
// the cover. The play button is tested as a circle, the heart as its full square.
AlbumGridCell::Region AlbumGridCell::hitTest(const QPointF& point) const
{
    if (m_inputs.isBulkSelected && badgeRect().contains(point))
        return Region::badge;
    if (showsPlayControl() && insideControlCircle(playRect(), point))
        return Region::play;
    if (showsFavouriteControl() && heartRect().contains(point))
        return Region::heart;
    if (coverRect().contains(point))
        return Region::cover;
    if (titleRect().contains(point))
        return Region::title;
    return Region::none;
}

// ---- Derived conditions

bool AlbumGridCell::showsHoverCornerScrim() const
{
    return m_artworkHovered || m_playControlHovered || m_favouriteControlHovered;
}

// Hovering the button keeps it shown by itself, so it cannot vanish under the pointer when the
// cover's hover ends.
bool AlbumGridCell::showsPlayControl() const
{
    return m_artworkHovered || m_playControlHovered;
}

bool AlbumGridCell::showsFavouriteControl() const
{
    return (m_artworkHovered || m_favouriteControlHovered) && !m_inputs.isBulkSelected;
}

// The bars share the play button's place, so the two conditions exclude each other. A
// bulk-selected tile shows no bars even while its album plays.
bool AlbumGridCell::showsNowPlayingBars() const
{
    return m_inputs.isNowPlayingAlbum && !m_artworkHovered && !m_playControlHovered && !m_inputs.isBulkSelected;
}

// ---- Hover

void AlbumGridCell::pointerMoved(const QPointF& point)
{
    const bool overCover = coverRect().contains(point);
    // Only a crossing of the cover's edge reaches setArtworkHover; moves within the cover update
    // just the two control flags.
    if (overCover != m_pointerOverCover) {
        m_pointerOverCover = overCover;
        setArtworkHover(overCover);
    }
    // Runs after the cover's hover is updated, because showsPlayControl depends on it. A pointer
    // that lands directly on the button thus highlights it with the same move.
    setPlayControlHovered(overCover && showsPlayControl() && insideControlCircle(playRect(), point));
    setFavouriteControlHovered(overCover && showsFavouriteControl() && heartRect().contains(point));
}

// The control flags are cleared before the hide is scheduled: the delayed task skips the hide if
// it finds either of them still set.
void AlbumGridCell::pointerLeft()
{
    setPlayControlHovered(false);
    setFavouriteControlHovered(false);
    if (m_pointerOverCover) {
        m_pointerOverCover = false;
        setArtworkHover(false);
    }
}

// While a scroll or a live resize runs, entering a cover has no effect, which spares a repaint and
// a prefetch for each tile passing under the pointer. Leaving clears the hover at once, without
// the usual delay.
void AlbumGridCell::setArtworkHover(bool hovering)
{
    if (BrowseGridScrollGate::isActive()) {
        if (!hovering)
            clearHoverChrome(QStringLiteral("scrollGate.leave"));
        return;
    }
    if (BrowseWindowLiveResizeGate::isActive()) {
        if (!hovering)
            clearHoverChrome(QStringLiteral("liveResize.leave"));
        return;
    }
    updateArtworkHover(hovering);
}

void AlbumGridCell::setPlayControlHovered(bool hovered)
{
    if (m_playControlHovered == hovered)
        return;
    m_playControlHovered = hovered;
    syncBarsTicker();
    Q_EMIT repaintRequested();
}

// Unlike the play button's flag, this one has no part in showsNowPlayingBars, so the bars' ticker
// needs no update.
void AlbumGridCell::setFavouriteControlHovered(bool hovered)
{
    if (m_favouriteControlHovered == hovered)
        return;
    m_favouriteControlHovered = hovered;
    Q_EMIT repaintRequested();
}

// Entering takes effect at once; leaving only schedules the change. A pointer that returns within
// the delay cancels it, so the controls do not flicker. The prefetch is asked for on each entry,
// even when the hover from the last one had not ended yet.
void AlbumGridCell::updateArtworkHover(bool hovering)
{
    if (hovering) {
        cancelPlayControlHideTask();
        const bool was = m_artworkHovered;
        m_artworkHovered = true;
        if (!was) {
            logHoverChrome(u"tileChrome.hover.enter",
                           [&] { return LiveDebugEvents::tileHoverEnter(showsPlayControl(), showsNowPlayingBars()); });
            syncBarsTicker();
            Q_EMIT repaintRequested();
        }
        if (m_actions.onPrefetchAlbum)
            m_actions.onPrefetchAlbum();
        return;
    }
    cancelPlayControlHideTask();
    const double delay = m_inputs.isNowPlayingAlbum ? kNowPlayingHideDelaySeconds : kHideDelaySeconds;
    logHoverChrome(u"tileChrome.hover.leave.schedule",
                   [&] { return LiveDebugEvents::tileHoverLeaveSchedule(delay, m_inputs.isNowPlayingAlbum); });
    const double leftAt = scheduler().clock().monotonicSeconds();
    // The counter is raised before use, so a generation is not 0, the value that stands for no
    // pending hide.
    const quint64 generation = ++m_hideCounter;
    m_hideGeneration = generation;
    scheduler().post(
        [this, generation, leftAt] {
            // Suppose leaving posts a task as generation 5. Coming back sets the field to 0, and
            // leaving again sets it to 6; either way the first task finds a value other than 5 and
            // stops.
            if (m_hideGeneration != generation)
                return; // cancelled
            // The pointer is on a control by now, so the hover stays on. The next leave from the
            // cover schedules a new hide.
            if (m_playControlHovered || m_favouriteControlHovered) {
                logHoverChrome(u"tileChrome.hover.leave.skipped", [&] {
                    return LiveDebugEvents::tileHoverLeaveSkipped(m_playControlHovered, m_favouriteControlHovered);
                });
                m_hideGeneration = 0;
                return;
            }
            m_artworkHovered = false;
            m_hideGeneration = 0;
            logHoverChrome(u"tileChrome.hover.leave.applied", [&] {
                return LiveDebugEvents::tileHoverLeaveApplied((scheduler().clock().monotonicSeconds() - leftAt) * 1000,
                                                              showsPlayControl(), showsNowPlayingBars());
            });
            syncBarsTicker();
            Q_EMIT repaintRequested();
        },
        delay, this);
}

// The posted task is not removed from the scheduler; it still runs, finds its generation outdated
// and does nothing. The counter is left alone so that numbers do not repeat.
void AlbumGridCell::cancelPlayControlHideTask()
{
    m_hideGeneration = 0;
}

void AlbumGridCell::clearHoverChrome(const QString& reason)
{
    cancelPlayControlHideTask();
    // The scrim shows exactly when one of the three flags is set, so this tells whether clearing
    // them changes the picture. It must be read before they are reset.
    const bool scrimShown = showsHoverCornerScrim();
    m_artworkHovered = m_playControlHovered = m_favouriteControlHovered = false;
    if (scrimShown) {
        logHoverChrome(u"tileChrome.hover.clear", [&] { return LiveDebugEvents::tileHoverClear(reason, showsNowPlayingBars()); });
        syncBarsTicker();
        Q_EMIT repaintRequested();
    }
}

// ---- Clicks

bool AlbumGridCell::mousePress(const QPointF& point, Qt::MouseButton button)
{
    m_pressedRegion = button == Qt::LeftButton ? hitTest(point) : Region::none;
    return m_pressedRegion != Region::none;
}

bool AlbumGridCell::mouseRelease(const QPointF& point, Qt::MouseButton button)
{
    // The stored region is cleared before anything else, so a press pairs with one release at
    // most. A click counts only if both fall in the same region: pressing on the cover and
    // releasing on the play button does nothing.
    const Region pressed = m_pressedRegion;
    m_pressedRegion = Region::none;
    if (button != Qt::LeftButton || pressed == Region::none || hitTest(point) != pressed)
        return false;
    switch (pressed) {
    case Region::cover:
        // Without a double-click handler there is nothing to wait for, so the tap runs
        // immediately.
        if (m_actions.onArtworkDoubleTap) {
            handleOptimisticArtworkTap();
        } else if (m_actions.onArtworkTap) {
            SupportWatch::logTap(QStringLiteral("artwork"), m_inputs.album.artist, m_inputs.album.album);
            m_actions.onArtworkTap();
        }
        break;
    case Region::title:
        if (m_actions.onTitleTap)
            m_actions.onTitleTap();
        break;
    case Region::play:
        performPlayAlbum();
        break;
    case Region::heart:
        if (m_actions.onToggleFavourite)
            m_actions.onToggleFavourite();
        break;
    case Region::badge:
        if (m_actions.onBulkSelectionBadgeTap)
            m_actions.onBulkSelectionBadgeTap();
        break;
    case Region::none:
        break;
    }
    // The click counts as handled even when no action is set for its region.
    return true;
}

// Tells single from double clicks through a tracker keyed by album, not by cell. The first click
// arms its action to run after the interval; a second click within it leads to the double-click
// branch.
void AlbumGridCell::handleOptimisticArtworkTap()
{
    const double interval = doubleClickInterval(systemDoubleClickInterval());
    const QString key = m_inputs.album.albumKey;
    const ArtworkClickKind kind = AlbumGridArtworkClickTracker::noteTap(key, interval);
    if (kind.isDoubleClick()) {
        SupportWatch::logTap(QStringLiteral("artwork.double"), m_inputs.album.artist, m_inputs.album.album);
        clearHoverChrome(QStringLiteral("doubleTap.play"));
        logHoverChrome(u"tileChrome.doubleTap.play",
                       [&] { return LiveDebugEvents::tileDoubleTapPlay(kind.sinceFirst * 1000, kind.undoExpand); });
        // The expansion is undone before the double-click action runs, and only if the tracker
        // reports that there is one to undo.
        if (kind.undoExpand && m_actions.onArtworkDoubleTapUndoExpand)
            m_actions.onArtworkDoubleTapUndoExpand();
        if (m_actions.onArtworkDoubleTap)
            m_actions.onArtworkDoubleTap();
        return;
    }
    // The armed action outlives this cell (a tile rebuilt between clicks): it captures only the action.
    const std::function<void()> tap = m_actions.onArtworkTap;
    const QString artist = m_inputs.album.artist;
    const QString album = m_inputs.album.album;
    SupportWatch::logTap(QStringLiteral("artwork"), artist, album);
    // Both branches end in the same tap action. They differ in how the tracker is told to hold it:
    // as a collapse for a selected tile, as an expansion otherwise.
    if (m_inputs.isSelected) {
        AlbumGridArtworkClickTracker::armCollapse(key, kind.tappedAt, interval, [tap, artist, album] {
            AlbumGridLiveDebug::log(u"tileChrome.singleTap.collapse", [&] { return LiveDebugEvents::tileSingleTapAfterWindow(artist, album); });
            if (tap)
                tap();
        });
        logHoverChrome(u"tileChrome.singleTap.armCollapse", [&] { return LiveDebugEvents::tapWindow(interval); });
    } else {
        AlbumGridArtworkClickTracker::armExpand(key, kind.tappedAt, interval, [tap, artist, album] {
            AlbumGridLiveDebug::log(u"tileChrome.singleTap.expand", [&] { return LiveDebugEvents::tileSingleTapAfterWindow(artist, album); });
            if (tap)
                tap();
        });
        logHoverChrome(u"tileChrome.singleTap.armExpand", [&] { return LiveDebugEvents::tapWindow(interval); });
    }
}

void AlbumGridCell::performPlayAlbum()
{
    AlbumGridLiveDebug::log(u"playback.tilePlay",
                            [&] { return LiveDebugEvents::tilePlayButtonTap(m_inputs.album.artist, m_inputs.album.album); });
    if (m_actions.onPlayAlbum)
        m_actions.onPlayAlbum();
}

// Passes the tile's own album and the bulk list together, leaving it to the receiver to choose
// between the single and the bulk menu.
void AlbumGridCell::contextMenu(const QPoint& globalPos)
{
    if (m_actions.onContextMenu)
        m_actions.onContextMenu(m_inputs.album, m_inputs.bulkContextMenuAlbums, globalPos);
}

// Runs the tap action directly, without the double-click window that a mouse click goes through.
void AlbumGridCell::activate()
{
    if (m_actions.onArtworkTap)
        m_actions.onArtworkTap();
}

// ---- Lifecycle

void AlbumGridCell::appear()
{
    m_appeared = true;
    m_thumb->appear();
    syncBarsTicker();
}

// Drops the album's waiting click and the pending hide, so neither acts for a tile that has gone.
// The flag is reset before syncBarsTicker, which reads it to stop the beat.
void AlbumGridCell::disappear()
{
    m_appeared = false;
    cancelPlayControlHideTask();
    AlbumGridArtworkClickTracker::cancelPending(m_inputs.album.albumKey);
    m_thumb->disappear();
    syncBarsTicker();
}

void AlbumGridCell::park()
{
    clearHoverChrome(QStringLiteral("tile.parked"));
    // With this reset, the next move over the cover counts as an entry again and can bring the
    // hover back.
    m_pointerOverCover = false;
    // A press waiting for its release and a click waiting out its double-click window both stay: a
    // parked cell is taken back by the album's row in the same pass, and one no row takes is dropped
    // with disappear().
}

void AlbumGridCell::prepareShadow(double tileSize)
{
    liftShadow(false).prepare(QSizeF(tileSize, tileSize));
}

void AlbumGridCell::prepareShadowOnWorker(double tileSize)
{
    liftShadow(false).prepareOnWorker(QSizeF(tileSize, tileSize));
}

bool AlbumGridCell::isShadowPrepared(double tileSize)
{
    return liftShadow(false).isPrepared(QSizeF(tileSize, tileSize));
}

// Fills the caption caches ahead of painting; the returned lines are not needed. The width must be
// rounded down just as paint does it, or the elided entries are stored under a key that paint does
// not look up.
void AlbumGridCell::prepareCaptions() const
{
    using Style = AlbumGridCaptionText::Style;
    const int width = int(std::floor(m_inputs.tileSize));
    elidedCaption(m_inputs.presentation.titleLine, width, Style::albumTitle);
    elidedCaption(m_inputs.presentation.artistLine, width, Style::artist);
    if (m_inputs.presentation.genreLine)
        elidedCaption(*m_inputs.presentation.genreLine, width, Style::genreCaption);
}

// While the bars bounce the tile asks for a repaint of itself on a 60 Hz beat, and for nothing else.
void AlbumGridCell::syncBarsTicker()
{
    const bool wanted = m_appeared && showsNowPlayingBars() && m_inputs.isTransportPlaying;
    if (wanted == (m_barsGeneration != 0))
        return;
    if (!wanted) {
        m_barsGeneration = 0;
        return;
    }
    // One counter serves all the cells and starts at 1, leaving 0 to mean that no beat runs.
    static quint64 counter = 0;
    const quint64 generation = ++counter;
    m_barsGeneration = generation;
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, generation, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        if (m_barsGeneration != generation)
            return;
        Q_EMIT repaintRequested();
        if (auto next = weakTick.lock())
            scheduler().post([next] { (*next)(); }, 1.0 / PlayingBarsIndicator::kFramesPerSecond, this);
    };
    scheduler().post([tick] { (*tick)(); }, 1.0 / PlayingBarsIndicator::kFramesPerSecond, this);
}

// The detail is passed as a function and called only inside the one given to the log.
void AlbumGridCell::logHoverChrome(QStringView event, SupportMessage detail) const
{
    AlbumGridLiveDebug::log(event, [&] { return LiveDebugEvents::tileChrome(m_inputs.album.artist, m_inputs.album.album, detail()); });
}

// ---- Painting

void AlbumGridCell::paint(QPainter& painter, const QRectF& tile, const ThemeTokens& tokens) const
{
    paint(painter, tile, tokens, scheduler().clock().monotonicSeconds());
}

// Layers are drawn from back to front: shadow, cover, hover controls or bars, bulk ring and badge,
// captions. The time is a parameter because the bars' heights depend on it; the other overload
// takes it from the scheduler's clock.
void AlbumGridCell::paint(QPainter& painter, const QRectF& tile, const ThemeTokens& tokens, double now) const
{
    using Style = AlbumGridCaptionText::Style;
    const double s = m_inputs.tileSize;
    const Metrics m = metrics(s);
    painter.save();
    painter.translate(tile.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cover = coverRect();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

    liftShadow(m_inputs.isSelected || m_inputs.isBulkSelected).paint(painter, cover, m_thumb->paintsOpaqueCover());
    m_thumb->paint(painter, cover, tokens);

    const bool scrim = showsHoverCornerScrim();
    const bool bars = showsNowPlayingBars();
    const bool play = showsPlayControl();
    const bool heart = showsFavouriteControl();
    if (scrim || bars || play || heart) {
        painter.save();
        // The controls sit inside the rounded corners, so only the scrim needs the corner mask, and
        // it is baked with it.
        if (scrim) {
            // The static cache is shared by all the tiles, so those of one size reuse one image.
            // Whatever the baked picture depends on must be part of the key, or a tile would show
            // an outdated image; the pixel ratio is included for screens of different density.
            static PaintedImageCache<3> scrims;
            const QSizeF size = cover.size();
            drawImageUnscaled(painter, cover.topLeft(), scrims.image({size.width(), size.height(), dpr}, size, dpr, [&](QPainter& bake) {
                QPainterPath clip;
                clip.addRoundedRect(QRectF(QPointF(0, 0), size), kCornerRadius, kCornerRadius);
                bake.setClipPath(clip);
                ArtworkHoverCornerScrim{true, 0.54, 0.5}.paint(bake, QRectF(QPointF(0, 0), size));
            }));
        }
        if (bars) {
            const QRectF circle = playRect();
            painter.save();
            // Without a blurred material behind them the bars need a dense disc to read on any cover,
            // and they are drawn larger and lighter than the accent so they show as bars, not dots.
            static PaintedImageCache<3> discs;
            drawImageUnscaled(painter, circle.topLeft(), discs.image({circle.width(), circle.height(), dpr}, circle.size(), dpr, [&](QPainter& bake) {
                const QRectF local(QPointF(0, 0), circle.size());
                bake.setPen(Qt::NoPen);
                bake.setBrush(QColor::fromRgbF(0, 0, 0, 0.6f));
                bake.drawEllipse(local);
                bake.setBrush(QColor::fromRgbF(1, 1, 1, 0.08f));
                bake.drawEllipse(local);
            }));
            painter.setOpacity(m_inputs.isTransportPlaying ? 0.95 : 0.75);
            // Moving to the centre, scaling and moving back enlarges the bars about the middle of
            // the disc; scaling alone would push them away from it.
            painter.translate(circle.center());
            painter.scale(kBarsScale, kBarsScale);
            painter.translate(-circle.center());
            PlayingBarsIndicator::paint(painter, circle, now, m_inputs.isTransportPlaying, m.maxBarHeight,
                                        barsColour(tokens.accent));
            painter.restore();
        }
        // Each control in each of its two states is baked once per size and accent.
        const auto control = [&](auto& cache, const QRectF& rect, bool on, auto paintControl) {
            const QSizeF size = rect.size();
            // The state and both colours belong to the key, so a theme change bakes new images. A
            // 32-bit colour value fits in a double without loss, so distinct colours stay
            // distinct.
            drawImageUnscaled(painter, rect.topLeft(),
                              cache.image({size.width(), size.height(), double(on), double(tokens.accent.rgba()),
                                           double(tokens.foreground.rgba()), dpr},
                                          size, dpr, [&](QPainter& bake) { paintControl(bake, QRectF(QPointF(0, 0), size), on ? 1.0 : 0.0, tokens); }));
        };
        // Two separate caches are needed: a play button and a heart of the same size, state and
        // colours have equal keys and would return each other's image.
        static PaintedImageCache<6> playButtons, hearts;
        if (play)
            control(playButtons, playRect(), m_playControlHovered, &ArtworkHoverPlayButton::paint);
        if (heart)
            control(hearts, heartRect(), m_inputs.isFavourited, &ArtworkHoverFavouriteButton::paint);
        painter.restore();
    }

    if (m_inputs.isBulkSelected) {
        painter.save();
        // The ring is fainter on a tile that is also the selected one.
        const QColor ringColour = withOpacity(tokens.accent, m_inputs.isSelected ? 0.55 : 0.92);
        static PaintedImageCache<4> rings;
        const QSizeF size = cover.size();
        drawImageUnscaled(painter, cover.topLeft(),
                          rings.image({size.width(), size.height(), double(ringColour.rgba()), dpr}, size, dpr, [&](QPainter& bake) {
                              QPen ring(ringColour, kBulkRingWidth);
                              ring.setCapStyle(Qt::FlatCap);
                              ring.setJoinStyle(Qt::MiterJoin);
                              bake.setPen(ring);
                              bake.setBrush(Qt::NoBrush);
                              // A pen is centred on its path, so the path is moved in by half the
                              // width to keep the whole ring within the cover. The radius shrinks
                              // by the same half, which makes the ring's outer edge follow the
                              // cover's rounded corner.
                              const double half = kBulkRingWidth / 2;
                              bake.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(half, half, -half, -half),
                                                   kCornerRadius - half, kCornerRadius - half);
                          }));
        // The badge: a white check in an accent disc, lifted by a small shadow.
        const QRectF badge = badgeRect().adjusted(kBadgeInset, kBadgeInset, -kBadgeInset, -kBadgeInset);
        static PaintedImageCache<4> badges;
        // The baked image is larger than the disc by 1 on the left, top and right and by 2 at the
        // bottom. The shadow is drawn 1 lower and 0.5 wider on each side, so it ends 1.5 below the
        // disc and stays inside.
        const QRectF frame = badge.adjusted(-1, -1, 1, 2); // room for the lifting shadow
        drawImageUnscaled(painter, frame.topLeft(),
                          badges.image({frame.width(), frame.height(), double(tokens.accent.rgba()), dpr}, frame.size(), dpr, [&](QPainter& bake) {
                              const QRectF disc = badge.translated(-frame.topLeft());
                              bake.setPen(Qt::NoPen);
                              bake.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f));
                              bake.drawEllipse(disc.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5));
                              bake.setBrush(Qt::white);
                              bake.drawEllipse(disc);
                              bake.setBrush(tokens.accent);
                              bake.drawEllipse(disc.adjusted(1.5, 1.5, -1.5, -1.5));
                              const int side = int(kBadgeSymbolSide * 0.6);
                              const QPixmap check = ThemeAssets::symbolPixmap(QStringLiteral("checkmark"), side, Qt::white, dpr);
                              bake.drawPixmap(QRectF(disc.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), check,
                                              QRectF(check.rect()));
                          }));
        painter.restore();
    }

    // Captions: the genre line keeps its height when absent, so every tile is s + 51 high.
    const int width = int(std::floor(s));
    double y = s + kCaptionGap;
    auto line = [&](const QString& text, Style style, const QColor& color) {
        const int h = AlbumGridCaptionText::lineHeight(style);
        painter.setFont(captionFont(style));
        painter.setPen(color);
        const QStaticText line = elidedCaption(text, width, style);
        // Centres the laid-out text within the style's fixed line height, then moves down by that
        // height plus a gap of 1, so a font's own measure does not shift the lines below.
        painter.drawStaticText(QPointF(0, y + (h - line.size().height()) / 2), line);
        y += h + 1;
    };
    line(m_inputs.presentation.titleLine, Style::albumTitle, tokens.foreground);
    line(m_inputs.presentation.artistLine, Style::artist, tokens.muted);
    if (m_inputs.presentation.genreLine)
        line(*m_inputs.presentation.genreLine, Style::genreCaption, withOpacity(tokens.muted, 0.75));
    painter.restore();
}

// Gives the part of the tile that the cover surely hides, in whole pixels, or an empty rect if the
// cover is not opaque. Rounding goes inwards on all sides. With a radius of 10 the inset would be
// 13: a tile of 160 at x = 20.4 gives a left edge of 34, a right edge of 167 and a width of 133.
QRect AlbumGridCell::opaqueCoverInterior(const QRectF& tile) const
{
    if (!m_thumb->paintsOpaqueCover())
        return {};
    const double inset = std::ceil(kCornerRadius) + 3;
    const int left = int(std::ceil(tile.left() + inset)), top = int(std::ceil(tile.top() + inset));
    const int right = int(std::floor(tile.left() + m_inputs.tileSize - inset));
    const int bottom = int(std::floor(tile.top() + m_inputs.tileSize - inset));
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

// ---- Drag

QList<AlbumSummary> AlbumGridCell::dragPayload() const
{
    if (m_inputs.isBulkSelected && m_inputs.bulkContextMenuAlbums && m_inputs.bulkContextMenuAlbums->size() >= 2)
        return *m_inputs.bulkContextMenuAlbums;
    return {m_inputs.album};
}

QString AlbumGridCell::dragPreviewText() const
{
    const qsizetype count = dragPayload().size();
    if (count >= 2)
        return tr("%n albums", nullptr, int(count));
    return m_inputs.album.album;
}

// Carries the albums in three forms: the application's own JSON type, the device-library items and
// plain text. The caller owns the returned object; beginDrag hands it to the QDrag.
QMimeData* AlbumGridCell::dragMimeData() const
{
    QJsonArray albums;
    for (const AlbumSummary& album : dragPayload())
        albums.append(album.toJson());
    auto* data = new QMimeData;
    data->setData(kDragMimeType, QJsonDocument(albums).toJson(QJsonDocument::Compact));
    // The same albums as device-library items, for a paired device's row or shelf.
    DeviceLibraryDropPayloadList::albums(dragPayload()).writeTo(*data);
    data->setText(dragPreviewText());
    return data;
}

// Prepares the drag but does not start it; running the returned object is up to the caller.
// Clearing the pressed region first keeps the release that ends the drag from counting as a click.
QDrag* AlbumGridCell::beginDrag(QObject* dragSource)
{
    m_pressedRegion = Region::none;
    auto* drag = new QDrag(dragSource);
    drag->setMimeData(dragMimeData());
    QFont font = captionFont(AlbumGridCaptionText::Style::artist);
    font.setWeight(QFont::DemiBold);
    const QString text = dragPreviewText();
    const QSizeF textSize = QFontMetricsF(font).size(Qt::TextSingleLine, text);
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels and then told its ratio, so the painting below uses
    // logical units. Text of 80 x 16 with 10 of padding on each side makes 100 x 36, which at a
    // ratio of 2 is 200 x 72 pixels.
    QPixmap preview((textSize + QSizeF(20, 20)).toSize() * dpr);
    preview.setDevicePixelRatio(dpr);
    preview.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the drag.
        QPainter p(&preview);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(0.96f, 0.96f, 0.96f, 0.92f));
        p.drawRoundedRect(QRectF(QPointF(0, 0), textSize + QSizeF(20, 20)), 8, 8);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRectF(QPointF(10, 10), textSize), Qt::AlignCenter, text);
    }
    drag->setPixmap(preview);
    return drag;
}

// Empty for an album that is not the current one; a paused current album still has a value.
QString AlbumGridCell::accessibleValue() const
{
    if (!m_inputs.isNowPlayingAlbum)
        return {};
    return PlayingBarsIndicator::accessibilityLabel(m_inputs.isTransportPlaying);
}

QString AlbumGridCell::accessibleDescription() const
{
    QStringList parts;
    if (const QString playing = accessibleValue(); !playing.isEmpty())
        parts.append(playing);
    if (m_inputs.isFavourited)
        parts.append(QStringLiteral("Favourite"));
    return parts.join(QStringLiteral(", "));
}

// ---- Accessibility

AlbumGridTileAccessible::AlbumGridTileAccessible(QWidget* view, AlbumGridCell* cell, std::function<QRect()> rectInView)
    : m_view(view), m_cell(cell), m_rectInView(std::move(rectInView))
{
}

// The interface can be held by an assistive tool after the tile is gone, so the methods that use
// the view or the cell check them first.
bool AlbumGridTileAccessible::isValid() const
{
    return m_view && m_cell;
}

QObject* AlbumGridTileAccessible::object() const
{
    return m_cell;
}

QWindow* AlbumGridTileAccessible::window() const
{
    // The native handle belongs to the top-level window, not to the view inside it.
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* AlbumGridTileAccessible::parent() const
{
    return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr;
}

QAccessibleInterface* AlbumGridTileAccessible::child(int) const
{
    return nullptr;
}

QAccessibleInterface* AlbumGridTileAccessible::childAt(int, int) const
{
    return nullptr;
}

int AlbumGridTileAccessible::childCount() const
{
    return 0;
}

int AlbumGridTileAccessible::indexOfChild(const QAccessibleInterface*) const
{
    return -1;
}

QString AlbumGridTileAccessible::text(QAccessible::Text t) const
{
    if (!m_cell)
        return {};
    switch (t) {
    case QAccessible::Name:
        return m_cell->inputs().presentation.accessibilityLabel;
    case QAccessible::Value:
        return m_cell->accessibleValue();
    case QAccessible::Description:
        return m_cell->accessibleDescription();
    default:
        return {};
    }
}

void AlbumGridTileAccessible::setText(QAccessible::Text, const QString&) {}

// The rect is asked for at each call, so it follows scrolling and layout. Only the corner is
// mapped to the screen; the size stays as it is.
QRect AlbumGridTileAccessible::rect() const
{
    if (!m_view || !m_rectInView)
        return {};
    const QRect local = m_rectInView();
    return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::Role AlbumGridTileAccessible::role() const
{
    return QAccessible::Button;
}

QAccessible::State AlbumGridTileAccessible::state() const
{
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    if (m_cell && (m_cell->inputs().isSelected || m_cell->inputs().isBulkSelected))
        state.selected = true;
    // The tile is not a widget and cannot hold Qt's focus, so the grid, the view's parent, says
    // which tile the keyboard is on. Under another parent the cast gives null and the tile is not
    // reported as focused.
    if (m_cell && m_view)
        if (auto* grid = qobject_cast<AlbumGridView*>(m_view->parentWidget()))
            state.focused = grid->isKeyTile(m_cell->inputs().album.albumKey);
    if (!m_cell)
        state.invalid = true;
    // Only what is on screen shows: a tile of a page not shown, or scrolled out of view, does not.
    if (m_view && m_rectInView) {
        const bool inView = m_view->rect().intersects(m_rectInView());
        // A tile on a hidden page is invisible but not offscreen if its rect still lies within the
        // view; one scrolled out of view is both.
        state.invisible = !m_view->isVisible() || !inView;
        state.offscreen = !inView;
    }
    return state;
}

} // namespace kavro
