#include "KavroApp/AlbumGrid/AlbumGridState.h"

#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <numeric>
#include <QTimer>

namespace kavro {

namespace {

const QString sortSettingsKey = albumBrowseSortKeySettingsKey.toString();
const QString abbreviateSettingsKey = QStringLiteral("browseVariousArtistsAbbreviateArtistLabel");

} // namespace

AlbumGridState::AlbumGridState(LibraryModel& model, SettingsStore& settings, Scheduler& scheduler, Options options,
                               QObject* parent)
    : QObject(parent), m_model(model), m_settings(settings), m_scheduler(scheduler), m_options(std::move(options))
{
    m_tilePresentations.setDeferralLimit(captionsBuiltInPlace);
    collapseAlbumsExpansion = [this](bool animated) { m_model.collapseAlbumsExpansion(animated); };
    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchChanged, this, [this] {
        ++m_matchRevision;
        refresh();
    });
    connect(&m_model, &LibraryModel::browseSurfaceQueryMatchedTextChanged, this, &AlbumGridState::refresh);
    connect(&m_model, &LibraryModel::albumsChanged, this, &AlbumGridState::refresh);
}

void AlbumGridState::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    m_model.scheduleBrowseSurfaceQueryUpdate(query);
    collapseAlbumExpansionForBrowseSearch(query);
    refresh();
}

void AlbumGridState::surfaceAppeared()
{
    // The model holds one match for whichever page searched last: a grid coming back with its own
    // text asks again, or another page's match would stand for it.
    if (Text::isBlank(m_searchQuery))
        return;
    const QString trimmed = Text::trimmed(m_searchQuery);
    const bool held = m_model.browseSurfaceQueryMatchedText() == trimmed || m_model.browseSurfaceQueryIsUpdating();
    if (Text::trimmed(m_model.browseSurfaceQueryText()) != trimmed || !held)
        m_model.scheduleBrowseSurfaceQueryUpdate(m_searchQuery);
}

QString AlbumGridState::albumSortRaw() const
{
    return m_settings.stringValue(sortSettingsKey).value_or(QStringLiteral("artistAlbum"));
}

void AlbumGridState::setAlbumSortRaw(const QString& raw)
{
    m_settings.setString(sortSettingsKey, raw);
    refresh();
}

bool AlbumGridState::abbreviateVariousArtistsArtistLabel() const
{
    return m_settings.boolValue(abbreviateSettingsKey).value_or(false);
}

void AlbumGridState::setAbbreviateVariousArtistsArtistLabel(bool abbreviate)
{
    m_settings.setBool(abbreviateSettingsKey, abbreviate);
    syncTilePresentations();
}

void AlbumGridState::setCustomAlbums(const std::optional<QList<AlbumSummary>>& albums)
{
    m_options.albums = albums;
    ++m_customRevision;
    refresh();
}

const QList<AlbumSummary>& AlbumGridState::displayedAlbums() const
{
    return m_options.albums ? *m_options.albums : m_model.albums();
}

quint64 AlbumGridState::sourceRevision() const
{
    return m_options.albums ? m_customRevision : m_model.albumsRevision;
}

std::optional<BrowseSurfaceQueryMatch> AlbumGridState::activeAlbumSurfaceMatch() const
{
    const QString trimmed = Text::trimmed(m_searchQuery);
    if (trimmed.isEmpty() || trimmed != m_model.browseSurfaceQueryMatchedText())
        return std::nullopt;
    return m_model.browseSurfaceQueryMatch();
}

AlbumGridState::FilterInputs AlbumGridState::currentFilterInputs() const
{
    return {sourceRevision(), m_matchRevision, m_searchQuery, m_model.browseSurfaceQueryMatchedText(),
            AlbumBrowseSort::keyFromStoredText(albumSortRaw())};
}

AlbumBrowseSort::CollationKeys AlbumGridState::keysFor(const QList<AlbumSummary>& source,
                                                       const QList<AlbumSummary>& previousAlbums,
                                                       const AlbumBrowseSort::CollationKeys& previous)
{
    // Over the sorts' shared cache: a library's texts are collated once (on a worker at start-up),
    // not again by each grid.
    return AlbumBrowseSort::sharedCollationKeys(source, previousAlbums, previous);
}

QList<qsizetype> AlbumGridState::orderedPositions(const QList<AlbumSummary>& source,
                                                  const AlbumBrowseSort::CollationKeys& keys, const FilterInputs& inputs,
                                                  const std::optional<BrowseSurfaceQueryMatch>& match)
{
    const bool pending = BrowseSearchAwaiting::isAwaitingSurface(inputs.query, inputs.matchedText);
    QList<qsizetype> kept;
    kept.reserve(source.size());
    if (Text::isBlank(inputs.query)) {
        kept.resize(source.size());
        std::iota(kept.begin(), kept.end(), qsizetype(0));
    } else {
        const BrowseSearchQueryParts parts = BrowseSurfaceFilter::parseQuery(inputs.query);
        for (qsizetype i = 0; i < source.size(); ++i) {
            if (BrowseSurfaceFilter::matchesAlbum(source[i], parts, match, pending))
                kept.append(i);
        }
    }
    return BrowseSurfaceFilter::sortedPositionsForBrowseSearch(source, keys, std::move(kept), inputs.query,
                                                               inputs.sortKey);
}

namespace {

// Every album kept in the source's own order: the list shown can share the source.
bool keepsSourceOrder(const QList<qsizetype>& order, qsizetype sourceSize)
{
    return order.size() == sourceSize && std::is_sorted(order.cbegin(), order.cend());
}

} // namespace

bool AlbumGridState::collationKeysStand(const FilterInputs& inputs, const QList<AlbumSummary>& source) const
{
    return m_collationRevision == inputs.sourceRevision && m_collationKeys.size() == source.size();
}

const QList<AlbumSummary>& AlbumGridState::liveFilteredDisplayedAlbums() const
{
    const QList<AlbumSummary>& source = displayedAlbums();
    if (m_options.skipsBrowseReorder && m_options.albums)
        return source;
    const FilterInputs inputs = currentFilterInputs();
    if (m_filteredInputs == inputs)
        return m_filtered;

    if (!collationKeysStand(inputs, source)) {
        m_collationKeys = keysFor(source, m_collationAlbums, m_collationKeys);
        m_collationAlbums = source;
        m_collationRevision = inputs.sourceRevision;
    }
    const QList<qsizetype> order = orderedPositions(source, m_collationKeys, inputs, activeAlbumSurfaceMatch());
    if (keepsSourceOrder(order, source.size())) {
        m_filtered = source;
        m_filteredInputs = inputs;
        return m_filtered;
    }
    // The list before last is written over when nothing holds it any more: a new list of thousands
    // of albums then takes no fresh allocation, whose pages would be faulted in afresh.
    QList<AlbumSummary> filtered = std::exchange(m_spareFiltered, {});
    if (!filtered.isDetached())
        filtered = {};
    filtered.clear();
    filtered.reserve(order.size());
    for (qsizetype position : order)
        filtered.append(source[position]);
    if (m_filtered.constData() != source.constData())
        m_spareFiltered = std::move(m_filtered);
    m_filtered = std::move(filtered);
    m_filteredInputs = inputs;
    return m_filtered;
}

QThreadPool& AlbumGridState::orderPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.albumGrid.order"), 1);
    return *pool;
}

bool AlbumGridState::ordersOnWorker(const FilterInputs& inputs) const
{
    return !(m_options.skipsBrowseReorder && m_options.albums) && displayedAlbums().size() > orderedInPlace
        && m_filteredInputs != inputs;
}

bool AlbumGridState::orderAwaited() const
{
    // Before the first update a long list's order is not built in place either: the first one starts it.
    return m_orderPendingFor || (!m_presentedAlbumsReady && ordersOnWorker(currentFilterInputs()));
}

bool AlbumGridState::orderOnWorker()
{
    const QList<AlbumSummary>& source = displayedAlbums();
    const FilterInputs inputs = currentFilterInputs();
    if (!ordersOnWorker(inputs)) {
        // Answered in place: an order still on the worker is for inputs that no longer stand.
        if (std::exchange(m_orderPendingFor, std::nullopt))
            ++m_orderTicket;
        return false;
    }
    if (m_orderPendingFor == inputs)
        return true; // already on its way
    m_orderPendingFor = inputs;
    const quint64 ticket = ++m_orderTicket;
    ++m_orderBuildsInFlight;
    // The keys of a list that kept its revision stand; otherwise the old ones spare the lookups of
    // the albums that kept their texts.
    const bool keysStand = collationKeysStand(inputs, source);
    // A year sort's sections and rows over thousands of albums are laid out with the order.
    const bool yearSections = AlbumGridYearSectionsHost::sectionsFor(toText(inputs.sortKey), false)
        && m_yearLayoutMetrics.columnCount > 0;
    // The list's key set is what a selection is looked up in (the landing's prune, the bar's count).
    const bool withKeys = m_model.albumGridSelectionState.hasSelection();
    runOnPoolThenLand(
        orderPool(), this,
        [inputs, source, match = activeAlbumSurfaceMatch(), keysStand, withKeys, previousAlbums = m_collationAlbums,
         previous = m_collationKeys, yearSections, metrics = m_yearLayoutMetrics] {
            Order order{inputs, source, keysStand ? previous : keysFor(source, previousAlbums, previous), {}};
            const QList<qsizetype> positions = orderedPositions(source, order.keys, inputs, match);
            if (keepsSourceOrder(positions, source.size())) {
                order.filtered = source;
            } else {
                order.filtered.reserve(positions.size());
                for (qsizetype position : positions)
                    order.filtered.append(source[position]);
            }
            if (withKeys)
                order.albumKeys = keysOf(order.filtered);
            if (yearSections && !order.filtered.isEmpty()) {
                order.yearLayout = std::make_shared<const AlbumGridYearSectionedLayout>(
                    AlbumBrowseYearSection::sections(order.filtered), metrics);
                order.yearLayoutColumns = metrics.columnCount;
            }
            return order;
        },
        [this, ticket](Order order) {
            // In two turns: the view makes the new list's first screen (covers, captions) in one,
            // the list lands in the next.
            QMetaObject::invokeMethod(
                this, [this, ticket, order = std::move(order)]() mutable { arriveOrder(ticket, std::move(order)); },
                Qt::QueuedConnection);
        });
    return true;
}

void AlbumGridState::arriveOrder(quint64 ticket, Order order)
{
    if (ticket != m_orderTicket) {
        --m_orderBuildsInFlight;
        return;
    }
    m_landingHeld = false;
    Q_EMIT presentedAlbumsArriving(order.filtered, order.inputs.sortKey, order.yearLayout, order.yearLayoutColumns);
    postLanding(ticket, std::move(order), 0);
}

void AlbumGridState::postLanding(quint64 ticket, Order order, int turn)
{
    QMetaObject::invokeMethod(
        this,
        [this, ticket, turn, order = std::move(order)]() mutable {
            if (std::exchange(m_landingHeld, false) && ticket == m_orderTicket && turn < maxArrivalTurns) {
                Q_EMIT presentedAlbumsArrivalTurn();
                postLanding(ticket, std::move(order), turn + 1);
                return;
            }
            --m_orderBuildsInFlight;
            if (ticket == m_orderTicket)
                landOrder(std::move(order));
            Q_EMIT presentedAlbumsArrivalEnded();
        },
        Qt::QueuedConnection);
}

void AlbumGridState::landOrder(Order order)
{
    m_orderPendingFor.reset();
    const FilterInputs inputs = currentFilterInputs();
    if (order.inputs.sourceRevision == inputs.sourceRevision) {
        m_collationKeys = std::move(order.keys);
        m_collationAlbums = std::move(order.source);
        m_collationRevision = inputs.sourceRevision;
    }
    // Thousands of albums the old order held are let go on the worker, not in the landing's frame.
    QList<AlbumSummary> replaced;
    QList<AlbumSummary> replacedYearAlbums;
    std::shared_ptr<const AlbumGridYearSectionedLayout> replacedYearLayout;
    if (order.inputs == inputs) {
        replaced = std::exchange(m_filtered, std::move(order.filtered));
        m_filteredInputs = inputs;
        replacedYearAlbums = std::exchange(m_yearLayoutAlbums, order.yearLayout ? m_filtered : QList<AlbumSummary>());
        replacedYearLayout = std::exchange(m_yearLayout, std::move(order.yearLayout));
        m_yearLayoutColumns = order.yearLayoutColumns;
    }
    // The change that asked for this order was let through the resize gate then; its list shows now.
    // Inputs moved meanwhile without a new order (a surface match under the same text) ask again.
    if (order.inputs == inputs)
        m_arrivingAlbumKeys = std::move(order.albumKeys);
    m_landingOrder = true;
    publishStabilized();
    m_landingOrder = false;
    std::optional<QSet<QString>> replacedKeys = std::exchange(m_replacedAlbumKeys, std::nullopt);
    std::optional<QSet<QString>> unusedKeys = std::exchange(m_arrivingAlbumKeys, std::nullopt);
    if (!replacedKeys)
        replacedKeys = std::move(unusedKeys);
    syncTilePresentations();
    if (!replaced.isEmpty() || !replacedYearAlbums.isEmpty() || replacedYearLayout || replacedKeys)
        orderPool().start([replaced = std::move(replaced), replacedYearAlbums = std::move(replacedYearAlbums),
                           replacedYearLayout = std::move(replacedYearLayout),
                           replacedKeys = std::move(replacedKeys)]() mutable {
            replaced = {};
            replacedYearAlbums = {};
            replacedYearLayout.reset();
            replacedKeys.reset();
        });
}

std::shared_ptr<const AlbumGridYearSectionedLayout> AlbumGridState::preparedYearLayout(const QList<AlbumSummary>& albums,
                                                                                       qint64 columnCount) const
{
    // The same list, not an equal one: the shown list shares the landed order's buffer.
    if (!m_yearLayout || columnCount != m_yearLayoutColumns || albums.size() != m_yearLayoutAlbums.size()
        || albums.constData() != m_yearLayoutAlbums.constData())
        return nullptr;
    return m_yearLayout;
}

QString AlbumGridState::albumSearchStabilityToken() const
{
    const QList<AlbumSummary>& source = displayedAlbums();
    const QChar separator(0x1E);
    // The revision of the source list stands for its content: a rename in the middle of the list
    // keeps count, first and last key, yet must refresh what the grid shows.
    return QStringList{m_searchQuery,
                       m_model.browseSurfaceQueryMatchedText(),
                       albumSortRaw(),
                       QString::number(source.size()),
                       source.isEmpty() ? QString() : source.first().albumKey,
                       source.isEmpty() ? QString() : source.last().albumKey,
                       m_options.albums ? QStringLiteral("custom") : QStringLiteral("model"),
                       QString::number(sourceRevision())}
        .join(separator);
}

void AlbumGridState::syncAlbumSearchStabilizer()
{
    if (BrowseWindowLiveResizeGate::isActive() && !m_presentedAlbums.isEmpty())
        return;
    publishStabilized();
}

void AlbumGridState::publishStabilized()
{
    // A long list's new order comes from the worker: what is on show stays until it lands.
    if (orderOnWorker())
        return;
    const QList<AlbumSummary>& live = liveFilteredDisplayedAlbums();
    const QList<AlbumSummary>& shown = m_stabilizer.update(m_searchQuery, m_model.browseSurfaceQueryMatchedText(), live);
    const bool same = m_presentedAlbumsReady && m_presentedAlbums == shown;
    m_presentedSortKey = currentFilterInputs().sortKey;
    if (!same) {
        m_presentedAlbums = shown;
        // A landing order brings its list's keys when a selection stood as it was asked for (they
        // are looked up as the list is published); any other list's are made when asked for. A
        // landing lets the old ones go on the worker.
        std::optional<QSet<QString>> keys;
        if (m_landingOrder && m_presentedAlbums.constData() == m_filtered.constData())
            keys = std::exchange(m_arrivingAlbumKeys, std::nullopt);
        std::optional<QSet<QString>> replaced = std::exchange(m_presentedAlbumKeys, std::move(keys));
        if (m_landingOrder)
            m_replacedAlbumKeys = std::move(replaced);
        m_presentedAlbumsReady = true;
    }
    m_presentedSourceRevision = sourceRevision();
    trimSpareFiltered();
    if (!same)
        Q_EMIT presentedAlbumsChanged();
}

const QList<AlbumSummary>& AlbumGridState::gridAlbums() const
{
    // While the first order is on the worker there is nothing to show yet, not the list unsorted.
    return m_presentedAlbumsReady || orderAwaited() ? m_presentedAlbums : liveFilteredDisplayedAlbums();
}

const QSet<QString>& AlbumGridState::gridAlbumKeys() const
{
    if (!m_presentedAlbumsReady && !orderAwaited()) { // the live list, which is not kept
        m_unpresentedAlbumKeys = keysOf(liveFilteredDisplayedAlbums());
        return m_unpresentedAlbumKeys;
    }
    if (!m_presentedAlbumKeys)
        m_presentedAlbumKeys = keysOf(m_presentedAlbums);
    return *m_presentedAlbumKeys;
}

QSet<QString> AlbumGridState::keysOf(const QList<AlbumSummary>& albums)
{
    QSet<QString> keys;
    keys.reserve(albums.size());
    for (const AlbumSummary& album : albums)
        keys.insert(album.albumKey);
    return keys;
}

AlbumBrowseSortKey AlbumGridState::gridSortKey() const
{
    return m_presentedAlbumsReady ? m_presentedSortKey : currentFilterInputs().sortKey;
}

bool AlbumGridState::awaitsFirstOrder() const
{
    return m_presentedAlbums.isEmpty() && !displayedAlbums().isEmpty() && orderAwaited();
}

bool AlbumGridState::albumBrowseSearchMissesResults() const
{
    return !displayedAlbums().isEmpty() && gridAlbums().isEmpty() && !Text::isBlank(m_searchQuery)
        && !BrowseSearchAwaiting::isAwaitingSurface(m_searchQuery, m_model.browseSurfaceQueryMatchedText());
}

void AlbumGridState::syncTilePresentations()
{
    const bool abbreviate = abbreviateVariousArtistsArtistLabel();
    // The revision of the list on show, not the source's: a long list's new albums show only once
    // their order lands, and their captions must be made then, not kept from the list before.
    const quint64 shownRevision = m_presentedAlbumsReady ? m_presentedSourceRevision : sourceRevision();
    const MembershipInputs inputs{shownRevision, m_matchRevision, m_searchQuery, m_model.browseSurfaceQueryMatchedText(),
                                  m_presentedAlbumsReady, abbreviate};
    if (m_presentationInputs == inputs) {
        // Only the order can have changed (a new sort): every caption stands.
        m_tilePresentations.noteReordered(gridAlbums());
        trimSpareFiltered();
        return;
    }
    m_presentationInputs = inputs;
    const bool changed = m_tilePresentations.update(gridAlbums(), abbreviate);
    trimSpareFiltered();
    if (std::optional<AlbumGridTilePresentationCache::Deferred> deferred = m_tilePresentations.takeDeferred())
        buildDeferredCaptions(std::move(*deferred));
    if (changed)
        Q_EMIT tilePresentationsChanged();
}

void AlbumGridState::buildDeferredCaptions(AlbumGridTilePresentationCache::Deferred deferred)
{
    // A whole library's captions take longer than a frame: the tiles in view build their own
    // meanwhile, the same strings, and the map takes them in once they land.
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.albumGrid.captions"), 1);
    const quint64 ticket = deferred.ticket;
    ++m_captionBuildsInFlight;
    runOnPoolThenLand(*pool, this, [deferred = std::move(deferred)] { return deferred.build(); },
                      [this, ticket](const QList<AlbumGridTilePresentation>& built) { landDeferredCaptions(ticket, built, 0, false); });
}

void AlbumGridState::landDeferredCaptions(quint64 ticket, const QList<AlbumGridTilePresentation>& built, qsizetype from,
                                          bool changed)
{
    // Taking thousands in is itself longer than a frame: a slice a turn, so paints and input come
    // between. Each caption is checked against its album as it lands, so a slice after a change
    // takes only what still stands.
    changed = m_tilePresentations.land(ticket, built, from, captionsLandedPerTurn) || changed;
    const qsizetype next = from + captionsLandedPerTurn;
    if (next < built.size()) {
        QTimer::singleShot(0, this, [this, ticket, built, next, changed] { landDeferredCaptions(ticket, built, next, changed); });
        return;
    }
    --m_captionBuildsInFlight;
    if (changed)
        Q_EMIT tilePresentationsChanged();
}

void AlbumGridState::trimSpareFiltered()
{
    // Once nothing else holds the list before last, its albums go and its buffer stays.
    if (m_spareFiltered.isDetached())
        m_spareFiltered.clear();
}

void AlbumGridState::collapseAlbumExpansionForBrowseSearch(const QString& query)
{
    if (m_model.albumsExpanded && !Text::isBlank(query) && collapseAlbumsExpansion)
        collapseAlbumsExpansion(true);
}

std::optional<QString> AlbumGridState::gridContentHeadline() const
{
    if (m_options.contentHeadline && !m_options.contentHeadline->isEmpty())
        return m_options.contentHeadline;
    if (m_options.albums)
        return std::nullopt;
    const QString title = Text::trimmed(m_options.navigationTitle);
    return title.isEmpty() ? QStringLiteral("Albums") : title;
}

std::optional<QString> AlbumGridState::gridContentSubtitle() const
{
    if (m_options.contentSubtitle)
        return m_options.contentSubtitle;
    if (m_options.albums || m_options.contentHeadline || awaitsFirstOrder())
        return std::nullopt; // no "0 albums" over a library whose order is on its way
    const qsizetype count = gridAlbums().size();
    return count == 1 ? QStringLiteral("1 album") : QString::number(count) + QStringLiteral(" albums");
}

bool AlbumGridState::ownsNavigationChrome() const
{
    if (m_options.albums || m_options.contentHeadline || m_options.closesDrillOnEscape)
        return true;
    return m_model.contentSection() == LibraryNavigation::Section::albums && !m_model.navigation.drill();
}

void AlbumGridState::setViewportWidth(double width)
{
    const bool compact = usesCompactBrowseToolbar();
    m_viewportWidth = width;
    if (usesCompactBrowseToolbar() != compact)
        Q_EMIT compactBrowseToolbarChanged();
}

void AlbumGridState::setBrowseDetailContentWidth(double width)
{
    const bool compact = usesCompactBrowseToolbar();
    m_browseDetailContentWidth = width;
    if (usesCompactBrowseToolbar() != compact)
        Q_EMIT compactBrowseToolbarChanged();
}

bool AlbumGridState::usesCompactBrowseToolbar() const
{
    const double width = m_viewportWidth > 0 ? m_viewportWidth : m_browseDetailContentWidth;
    return width > 0 && width < 640;
}

bool AlbumGridState::suppressesLayoutRebuildDuringDrill() const
{
    return m_model.navigation.drill().has_value() && !m_options.albums;
}

BrowseArtworkLoadMode AlbumGridState::effectiveBrowseArtworkLoadMode() const
{
    if (BrowseArtworkPolicy::isBrowseArtworkDisabled())
        return BrowseArtworkLoadMode::disabled;
    if (m_model.isIndexing() || m_layoutResizePreviewOnly || BrowseWindowLiveResizeGate::isActive()
        || m_scheduler.clock().monotonicSeconds() < m_freezeLiveMorphMetricsUntilUptime)
        return BrowseArtworkLoadMode::previewOnly;
    return m_browseArtworkLoadMode;
}

void AlbumGridState::sharpenBrowseArtworkIfReady()
{
    if (m_model.isIndexing())
        return;
    m_browseArtworkLoadMode = BrowseArtworkLoadMode::previewAndFull;
    ++m_browseArtworkSharpenToken;
    Q_EMIT sharpenTokenChanged();
}

void AlbumGridState::requestBrowseArtworkSharpen()
{
    if (BrowseArtworkPolicy::isBrowseArtworkDisabled())
        return;
    ++m_browseArtworkSharpenToken;
    Q_EMIT sharpenTokenChanged();
}

void AlbumGridState::refresh()
{
    const QString token = albumSearchStabilityToken();
    if (m_refreshedToken == token)
        return;
    m_refreshedToken = token;
    syncAlbumSearchStabilizer();
    syncTilePresentations();
}

} // namespace kavro
