/*
 * Draws the album card that opens inside the grid and the host widget that keeps it in step with
 * the model. The host copies the panel state into an Inputs value and passes it to
 * AlbumExpandedPanel when something differs; the panel then derives layout, summary, playback
 * queue and rows, in that order, and feeds its cover, metadata and tracks sections. Height changes
 * travel back up through contentHeightChanged and heightChanged. The host needs a model from the
 * start, while the panel checks model and engine before using them.
 */
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"

#include "KavroApp/AlbumGrid/AlbumExpandedPanelSections.h"
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackListPolicy.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/AlbumGrid/BrowsePanelAlbumArtwork.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/TrackList/AlbumGridInlineTrackListView.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QMouseEvent>
#include <QPainter>

namespace kavro {

namespace P = AlbumExpandedPanelPresentation;

namespace {

constexpr int kWideGap = 28;    // cover to the title and tracks column
constexpr int kMediumGap = 20;  // cover to the title block
constexpr int kStackGap = 24;   // between stacked sections

} // namespace

AlbumExpandedPanel::AlbumExpandedPanel(AlbumExpandedPanelServices services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_metadata(new AlbumExpandedPanelMetadataSection(this)),
      m_tracks(new AlbumExpandedPanelTracksSection(this))
{
    // Later code uses the format store without a null check, so the fallback has to be in place
    // before the signal connections and the first refresh.
    if (!m_services.formats)
        m_services.formats = &PlaybackFormatPreferencesStore::shared();
    setAccessibleName(QStringLiteral("Album tracks"));
    m_callbacks = makeCallbacks();
    // The click handlers read m_inputs when they run, so they are set once here and still act on
    // the album shown at that moment.
    m_metadata->setOnTitle([this] {
        if (m_services.model)
            m_services.model->openAlbumDetail(albumIdentity());
    });
    m_metadata->setOnArtist([this] {
        if (m_services.model)
            m_services.model->openArtistDetailFromBrowseFacet(m_inputs.artist, std::nullopt);
    });
    m_tracks->setOnShuffle([this] { shuffle(); });
    m_tracks->setOnViewAll([this] {
        if (m_services.model)
            m_services.model->openAlbumDetail(albumIdentity());
    });
    // The children are placed again before the signal goes out, so a listener that measures the
    // panel finds them already in their new positions.
    connect(m_tracks, &AlbumExpandedPanelTracksSection::contentHeightChanged, this, [this] {
        arrange(width(), true);
        Q_EMIT contentHeightChanged();
    });
    // Another copy chosen for a song changes the resolved queue, and with it the rows.
    connect(m_services.formats, &PlaybackFormatPreferencesStore::overridesChanged, this, &AlbumExpandedPanel::refresh);
    connect(m_services.formats, &PlaybackFormatPreferencesStore::variantPolicyChanged, this, &AlbumExpandedPanel::refresh);
    if (m_services.model)
        connect(m_services.model, &LibraryModel::favouriteTrackIdsChanged, this, [this] {
            // Only the hearts change: the rows keep their place, the prepared flags follow.
            const QSet<qint64> favourites = m_services.model->favouriteTrackIds();
            for (TrackListPreparedRows::Column& column : m_preparedColumns)
                for (TrackListPreparedRow& row : column)
                    row.isFavourite = favourites.contains(row.track.id);
            // m_inlineList is null until makeTrackList has built the Qt list, and again when a
            // native table took its place; the updated flags then stay in m_preparedColumns.
            if (m_inlineList)
                m_inlineList->setInputs(inlineListInputs());
        });
}

AlbumExpandedPanel::~AlbumExpandedPanel() = default;

QString AlbumExpandedPanel::albumKey() const { return albumIdentity().storageKey(); }

ArtworkKey AlbumExpandedPanel::albumIdentity() const
{
    return ArtworkKey{m_inputs.artist, m_inputs.album, m_inputs.release};
}

void AlbumExpandedPanel::setInputs(const Inputs& inputs)
{
    m_inputs = inputs;
    refresh();
}

void AlbumExpandedPanel::setTokens(const ThemeTokens& tokens)
{
    // The tokens are kept because the cover and the track list can be created later; both are
    // given m_tokens at that point.
    m_tokens = tokens;
    m_metadata->setTokens(tokens);
    m_tracks->setTokens(tokens);
    if (m_artwork)
        m_artwork->setTokens(tokens);
    if (m_inlineList)
        m_inlineList->setTokens(tokens);
    update();
}

AlbumExpandedPanelTrackCallbacks AlbumExpandedPanel::makeCallbacks()
{
    AlbumExpandedPanelTrackCallbacks callbacks;
    callbacks.playTrack = [this](const Track& track) { playTrack(track); };
    callbacks.togglePlayPause = [this] {
        if (m_services.engine)
            m_services.engine->togglePlayPause();
    };
    callbacks.toggleFavourite = [this](qint64 trackId) {
        // The new value is the opposite of what the model holds at the click, not of the flag
        // prepared in the row.
        if (m_services.model)
            m_services.model->setFavourite(trackId, !m_services.model->favouriteTrackIds().contains(trackId));
    };
    callbacks.rate = [this](qint64 trackId, std::optional<int> rating) {
        if (m_services.model)
            m_services.model->setTrackRating(trackId, rating);
    };
    callbacks.selectFormatVariant = [this](const AlbumTrackSlot& slot, qint64 trackId) {
        // The choice is filed under the album key and the slot id, and refresh hands the store's
        // overrides to the presentation with the same key. The panel rebuilds on the store's
        // overridesChanged signal rather than here.
        m_services.formats->setFormatVariantOverride(albumKey(), slot.id, trackId);
    };
    callbacks.clearFormatVariantOverride = [this](const AlbumTrackSlot& slot) {
        m_services.formats->clearFormatVariantOverride(albumKey(), slot.id);
    };
    callbacks.rowMenuItems = [this](const TrackContextMenu::Inputs& inputs) -> QList<TrackListMenuItem> {
        if (!m_services.model)
            return {};
        return TrackContextMenu::items(*m_services.model, m_services.engine, inputs);
    };
    return callbacks;
}

void AlbumExpandedPanel::playTrack(const Track& track)
{
    if (!m_services.engine)
        return;
    // The row's track is looked up by id, because the engine wants a position in the queue: with
    // ids 11, 12, 13, a click on 13 starts at index 2. The whole queue is passed, so playback runs
    // on past the rows the panel shows. A track that has left the queue does nothing.
    for (qsizetype i = 0; i < m_queue.size(); ++i)
        if (m_queue[i].id == track.id) {
            m_services.engine->playAlbumTracks(m_queue, int(i), true);
            return;
        }
}

void AlbumExpandedPanel::shuffle()
{
    if (m_services.engine && !m_queue.isEmpty())
        m_services.engine->shuffleAlbumTracks(m_queue, 0);
}

void AlbumExpandedPanel::refresh()
{
    // The layout follows the width given in the inputs, not the widget's own, because the host
    // also measures the panel before resizing it. The steps below depend on this order: columns
    // and cover size come from the layout, and the cover and the rows come from the queue.
    m_layout = P::layout(m_inputs.availableWidth);
    const std::optional<qint64> expected =
        m_inputs.browseAlbumSummary ? std::optional(m_inputs.browseAlbumSummary->trackCount) : std::nullopt;
    m_summary = P::resolvedSummary(m_inputs.browseAlbumSummary, m_services.model, albumIdentity(), m_inputs.tracks, expected);
    // The presentation is rebuilt from scratch each time, so a changed policy or override cannot
    // leave an old choice behind in the queue.
    m_presentation.emplace(m_inputs.tracks, albumKey(), m_services.formats->variantPolicy(),
                           m_services.formats->overrides());
    m_queue = m_presentation->playbackQueue();
    // The rows: at most 64 songs, hearts from the model's favourites.
    const QList<Track> capped = m_queue.mid(0, P::kMaxInlineRows);
    const QSet<qint64> favourites = m_services.model ? m_services.model->favouriteTrackIds() : QSet<qint64>{};
    m_preparedColumns = TrackListPreparedRows::splitPrepared(
        TrackListPreparedRows::prepareAlbumRows(capped, m_inputs.artist, favourites), m_layout.trackColumns);

    // Without a settings store the artist line is not abbreviated.
    const bool abbreviate = m_services.settings
        && BrowseAlbumPresentationPreferences::resolvedAbbreviateVariousArtistsArtistLabel(*m_services.settings);
    m_metadata->setKey({P::expansionIdentity(m_inputs.artist, m_inputs.album), m_summary.album,
                        P::displayedArtistLine(m_summary, m_inputs.tracks, abbreviate),
                        P::yearGenreLine(m_summary, m_inputs.tracks, m_inputs.tracksLoading)});
    refreshArtwork();
    refreshTracks();
    // Sections may have new heights even though the panel's own width is the same, and no resize
    // event would come to place them.
    arrange(width(), true);
    updateGeometry();
    update();
    Q_EMIT contentHeightChanged();
}

void AlbumExpandedPanel::refreshArtwork()
{
    // A new album (or size) gets a new cover, so nothing of the previous album's image carries over.
    const bool same = m_artwork && m_artwork->inputs().album.albumKey == m_summary.albumKey
        && qFuzzyCompare(m_artwork->inputs().artSize, m_layout.artSize);
    // The same cover widget stays when album key and size match, and only its tracks are replaced.
    // The size is compared with a tolerance because it is a double.
    if (same) {
        m_artwork->setTracks(m_queue);
        return;
    }
    delete m_artwork;
    BrowsePanelAlbumArtwork::Inputs inputs;
    inputs.album = m_summary;
    inputs.tracks = m_queue; // one copy per song, as the rows play
    inputs.artSize = m_layout.artSize;
    // The play closure holds a guarded pointer, which turns null when the engine is destroyed, so
    // a late click on the cover does nothing.
    QPointer<PlaybackEngine> engine = m_services.engine;
    m_artwork = new BrowsePanelAlbumArtwork(
        m_services.loader, m_services.artwork, *m_services.scheduler,
        [engine](const QList<Track>& tracks) {
            if (engine)
                engine->playAlbumTracks(tracks, 0, true);
        },
        inputs, this);
    m_artwork->setObjectName(QStringLiteral("albumPanelCover"));
    if (m_services.model) {
        QPointer<BrowsePanelAlbumArtwork> cover = m_artwork;
        // The closure reads album and tracks from the cover when it is called instead of keeping
        // copies from the moment of attaching.
        AlbumContextMenu::attach(m_artwork, *m_services.model, m_services.engine, [cover] {
            return AlbumContextMenu::Inputs{cover->inputs().album, cover->inputs().tracks};
        });
    }
    m_artwork->setTokens(m_tokens);
    // Qt leaves a child hidden when it is added to a parent that is already visible, so a cover
    // replaced in an open panel must be shown explicitly. The arrange call at the end of refresh
    // gives it its place.
    m_artwork->show();
}

void AlbumExpandedPanel::refreshTracks()
{
    AlbumExpandedPanelTracksSection::Key key;
    key.expansionIdentity = P::expansionIdentity(m_inputs.artist, m_inputs.album);
    key.tracksLoading = m_inputs.tracksLoading;
    for (const Track& track : m_queue)
        key.trackIds.append(track.id);
    key.expectedTrackCount =
        m_inputs.browseAlbumSummary ? std::optional(m_inputs.browseAlbumSummary->trackCount) : std::nullopt;
    key.albumSummaryTrackCount = m_summary.trackCount;
    key.columnCount = m_layout.trackColumns;

    const P::TrackCounts counts{m_queue.size(), key.expectedTrackCount, key.albumSummaryTrackCount};
    AlbumExpandedPanelTracksSection::Content content;
    // The skeleton appears only while there is nothing to show: tracks that are already present
    // stay visible as loaded even if loading is still going on.
    if (m_inputs.tracksLoading && m_inputs.tracks.isEmpty()) {
        content.state = AlbumExpandedPanelTracksSection::State::loading;
        content.summaryLine = P::loadingTracksSummaryLine(counts);
        content.skeletonRows = P::skeletonRowCount(counts);
    } else {
        content.summaryLine = P::tracksSummaryLine(m_queue);
        content.shuffleEnabled = !m_queue.isEmpty();
        // Emptiness is judged by the tracks received. The expected and summary counts go into
        // emptyNotice, whose failure flag separates an album that did not load from one that has
        // no tracks.
        if (m_inputs.tracks.isEmpty()) {
            const P::EmptyNotice notice = P::emptyNotice(key.expectedTrackCount, key.albumSummaryTrackCount);
            content.state = notice.failure ? AlbumExpandedPanelTracksSection::State::notLoaded
                                           : AlbumExpandedPanelTracksSection::State::empty;
            content.noticeTitle = notice.title;
            content.noticeDescription = notice.description;
        } else {
            content.state = AlbumExpandedPanelTracksSection::State::loaded;
            // The two counts can differ, because the queue holds one copy per song: 12 songs in
            // two formats give a queue of 12 and 24 tracks.
            content.overflowLink = P::overflowLinkText(m_queue.size(), m_inputs.tracks.size());
        }
    }
    // The section gets a factory instead of a finished list. makeTrackList reads the prepared
    // columns, layout and presentation when it is called, so refresh must have set them before
    // this point.
    m_tracks->update(key, content, [this](QWidget* parent) { return makeTrackList(parent); });
}

QWidget* AlbumExpandedPanel::makeTrackList(QWidget* parent)
{
    // The pointer is cleared first so that favourite and theme updates cannot reach the previous
    // list if a native table, or nothing, is returned below.
    m_inlineList = nullptr;
    // The native table needs the policy, a registered factory and a widget from that factory; if
    // one of them is missing, the Qt list is built instead.
    if (AlbumGridNativeTrackListPolicy::usesNativeTable())
        if (const auto& factory = AlbumGridNativeTrackListPolicy::hostFactory())
            if (QWidget* native = factory(m_preparedColumns, m_layout.trackColumns, m_callbacks, parent))
                return native;
    if (!m_services.model)
        return nullptr;
    auto* list = new AlbumGridInlineTrackListView(*m_services.model, m_services.engine, *m_services.scheduler, parent);
    list->setObjectName(QStringLiteral("albumPanelTrackList"));
    list->setTokens(m_tokens);
    list->setInputs(inlineListInputs());
    m_inlineList = list;
    return list;
}

// Creation and favourite changes both build their inputs here, so a heart update cannot lose the
// callbacks or the format presentation.
AlbumGridInlineTrackListView::Inputs AlbumExpandedPanel::inlineListInputs() const
{
    AlbumGridInlineTrackListView::Inputs inputs;
    inputs.preparedColumns = m_preparedColumns;
    inputs.columnCount = m_layout.trackColumns;
    inputs.rowDensity = TrackRowDensity::regular;
    inputs.showRatingControls = true;
    inputs.albumFormatPresentation = m_presentation;
    inputs.onSelectFormatVariant = m_callbacks.selectFormatVariant;
    inputs.onClearFormatVariantOverride = m_callbacks.clearFormatVariantOverride;
    inputs.onPlayTrack = m_callbacks.playTrack;
    inputs.onTogglePlayPause = m_callbacks.togglePlayPause;
    inputs.onToggleFavourite = m_callbacks.toggleFavourite;
    return inputs;
}

// One calculation serves measuring and placing, so the reported height cannot drift from the real
// positions. With apply false nothing moves. The arrangement and cover size come from the last
// refresh, not from the width passed in, so that refresh should have used the same width.
int AlbumExpandedPanel::arrange(int width, bool apply) const
{
    using P::Arrangement;
    // Every derived width is held at zero or more, since a panel narrower than its insets would
    // otherwise hand negative sizes to the sections.
    const double inner = std::max(0.0, width - P::kInsetLeading - P::kInsetTrailing);
    const double left = P::kInsetLeading;
    const double top = P::kOuterTop + P::kInsetTop;
    const double art = m_layout.artSize;
    const auto placeCover = [&](double x, double y) {
        if (apply && m_artwork)
            m_artwork->placeCover(QRectF(x, y, art, art), QRect(0, 0, width, QWIDGETSIZE_MAX));
    };
    double contentHeight = 0;
    switch (m_layout.arrangement) {
    case Arrangement::wide: {
        const double columnX = left + art + kWideGap;
        const double columnWidth = std::max(0.0, inner - art - kWideGap);
        // Without a cap the tracks fill the column. With a cap of 700, a column of 900 gives
        // tracks 700 wide while the metadata keeps the full 900.
        const double tracksWidth = std::min(columnWidth, m_layout.tracksWidthCap.value_or(columnWidth));
        const int metaHeight = m_metadata->heightForWidth(int(columnWidth));
        const int tracksHeight = m_tracks->heightForWidth(int(tracksWidth));
        placeCover(left, top);
        if (apply) {
            m_metadata->setGeometry(qRound(columnX), qRound(top), int(columnWidth), metaHeight);
            m_tracks->setGeometry(qRound(columnX), qRound(top) + metaHeight + kStackGap, int(tracksWidth), tracksHeight);
        }
        // The cover stands beside the column, so the taller side decides: a cover of 300 next to
        // 60 + 24 + 400 = 484 gives 484.
        contentHeight = std::max(art, double(metaHeight + kStackGap + tracksHeight));
        break;
    }
    case Arrangement::medium: {
        const double metaWidth = std::max(0.0, inner - art - kMediumGap);
        const int metaHeight = m_metadata->heightForWidth(int(metaWidth));
        // The tracks run under both cover and title, so they start below the taller one: with a
        // cover of 160 and a title block of 90, they begin 160 + 24 = 184 below the top.
        const double headerHeight = std::max(art, double(metaHeight));
        const int tracksHeight = m_tracks->heightForWidth(int(inner));
        placeCover(left, top);
        if (apply) {
            m_metadata->setGeometry(qRound(left + art + kMediumGap), qRound(top), int(metaWidth), metaHeight);
            m_tracks->setGeometry(qRound(left), qRound(top + headerHeight + kStackGap), int(inner), tracksHeight);
        }
        contentHeight = headerHeight + kStackGap + tracksHeight;
        break;
    }
    case Arrangement::narrow: {
        const int metaHeight = m_metadata->heightForWidth(int(inner));
        const int tracksHeight = m_tracks->heightForWidth(int(inner));
        // The cover is centred: 240 within 400 starts 80 in. If it is wider than the space, it
        // starts at the left inset instead of moving out past it.
        placeCover(left + std::max(0.0, (inner - art) / 2), top);
        const double metaTop = top + art + kStackGap;
        if (apply) {
            m_metadata->setGeometry(qRound(left), qRound(metaTop), int(inner), metaHeight);
            m_tracks->setGeometry(qRound(left), qRound(metaTop + metaHeight + kStackGap), int(inner), tracksHeight);
        }
        // All three parts are stacked, with two gaps between them: cover 240, metadata 60 and
        // tracks 300 give 240 + 24 + 60 + 24 + 300 = 648.
        contentHeight = art + kStackGap + metaHeight + kStackGap + tracksHeight;
        break;
    }
    }
    // Rounding up keeps a fractional height from cutting off the bottom edge.
    return int(std::ceil(P::kOuterTop + P::kInsetTop + contentHeight + P::kInsetBottom + P::kOuterBottom));
}

int AlbumExpandedPanel::heightForWidth(int width) const { return arrange(width, false); }

// Resizing moves the children but does not choose a new arrangement; that takes new inputs with
// another availableWidth.
void AlbumExpandedPanel::resizeEvent(QResizeEvent*) { arrange(width(), true); }

void AlbumExpandedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the one-pixel border in the middle of a pixel, so
    // the straight edges stay sharp under antialiasing and the line is not clipped at the sides.
    const QRectF card = QRectF(rect()).adjusted(0.5, P::kOuterTop + 0.5, -0.5, -P::kOuterBottom - 0.5);
    // Until valid theme colours are set, the palette supplies border and fill. The opacity below
    // multiplies the colour's own alpha, so a border that is already translucent becomes fainter
    // still.
    QColor border = m_tokens.border.isValid() ? m_tokens.border : palette().color(QPalette::Mid);
    border.setAlphaF(border.alphaF() * P::kBorderOpacity);
    painter.setPen(QPen(border, 1));
    painter.setBrush(m_tokens.surface.isValid() ? m_tokens.surface : palette().color(QPalette::Base));
    painter.drawRoundedRect(card, P::kCornerRadius, P::kCornerRadius);
}

// Clicks anywhere in the panel, its margins included, stop here: none reaches a tile behind it.
void AlbumExpandedPanel::mousePressEvent(QMouseEvent* event) { event->accept(); }
void AlbumExpandedPanel::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void AlbumExpandedPanel::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// ---- Host ----

AlbumGridInlineExpansionPanel::AlbumGridInlineExpansionPanel(AlbumExpandedPanelServices services,
                                                             SummaryLookup summaries, QWidget* parent)
    : QWidget(parent), m_model(*services.model), m_summaries(std::move(summaries)),
      m_content(new AlbumExpandedPanel(services, this))
{
    // The three signals share one refresh, which compares the inputs first, so a signal that
    // changes nothing does not rebuild the panel.
    AlbumGridExpansionPanelState& state = m_model.albumGridExpansionPanelState;
    const auto follow = [this] { refresh(width()); };
    connect(&state, &AlbumGridExpansionPanelState::expansionChanged, this, follow);
    connect(&state, &AlbumGridExpansionPanelState::tracksChanged, this, follow);
    connect(&state, &AlbumGridExpansionPanelState::tracksLoadingChanged, this, follow);
    connect(m_content, &AlbumExpandedPanel::contentHeightChanged, this, &AlbumGridInlineExpansionPanel::heightChanged);
}

void AlbumGridInlineExpansionPanel::refresh(double width)
{
    const AlbumGridExpansionPanelState& state = m_model.albumGridExpansionPanelState;
    const auto expansion = state.expansion();
    if (!expansion) {
        // Forgetting the key lets the same album report its appearance again when it is reopened.
        m_appearReportedKey.clear();
        return; // the grid hides the panel; what it showed last stays until the next album
    }
    AlbumExpandedPanel::Inputs inputs;
    inputs.artist = expansion->artist;
    inputs.album = expansion->album;
    inputs.release = expansion->release;
    inputs.tracks = state.tracks();
    inputs.tracksLoading = state.tracksLoading();
    inputs.browseAlbumSummary = m_summaries ? m_summaries(expansion->key()) : std::nullopt;
    inputs.availableWidth = width;
    // This is a reference into the panel, and setInputs overwrites what it refers to, so the
    // comparisons below must be finished before that call.
    const AlbumExpandedPanel::Inputs& shown = m_content->inputs();
    // Equal inputs stop here, which also ends a possible loop: setInputs emits heightChanged, and
    // a listener that answers by calling panelHeight returns to this method with the same inputs.
    const bool unchanged = shown.artist == inputs.artist && shown.album == inputs.album && shown.release == inputs.release
        && shown.tracks == inputs.tracks
        && shown.tracksLoading == inputs.tracksLoading && shown.availableWidth == inputs.availableWidth
        && shown.browseAlbumSummary == inputs.browseAlbumSummary;
    const bool otherAlbum = shown.artist != inputs.artist || shown.album != inputs.album || shown.release != inputs.release;
    // A swap needs a visible panel that already showed an album; the first album, with the shown
    // artist still empty, does not count. The end of loading for the same album does.
    const bool swapsContent = isVisible() && !shown.artist.isEmpty() && (otherAlbum || shown.tracksLoading != inputs.tracksLoading);
    if (!unchanged)
        m_content->setInputs(inputs);
    if (swapsContent) {
        AlbumGridLiveDebug::log(u"expand.panelContentSwap", [&] {
            using Stamps = AlbumGridLiveDebug::TimingStamps;
            return LiveDebugEvents::panelContentSwap(
                AlbumGridLiveDebug::elapsedSince(&Stamps::lastApplyUptime),
                inputs.tracksLoading ? QStringLiteral("pending") : AlbumGridLiveDebug::elapsedSince(&Stamps::lastTracksApplyUptime),
                inputs.artist, inputs.album, inputs.tracks.size(), inputs.tracksLoading);
        });
        if (otherAlbum)
            AlbumGridLiveDebug::log(u"expand.panelHeaderSwap", [&] { return LiveDebugEvents::albumDetail(inputs.artist, inputs.album); });
    }
    reportAppearIfShown();
}

// The support build's expand sequence ends when the panel is on screen with the album's tracks:
// once per album shown, in place switches included. The panel shows from inside the model's apply;
// it reports on the next turn, once that apply (and its line) is done and the panel has painted.
void AlbumGridInlineExpansionPanel::reportAppearIfShown()
{
    // Several refreshes within one turn share one queued report. The flag is cleared when the
    // report runs, before its checks, so a later refresh can post another.
    if (!AlbumGridLiveDebug::isEnabled() || m_appearReportPosted)
        return;
    m_appearReportPosted = true;
    // With this as the context object, Qt drops the queued call if the panel is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        m_appearReportPosted = false;
        reportAppearNow();
    }, Qt::QueuedConnection);
}

void AlbumGridInlineExpansionPanel::reportAppearNow()
{
    const AlbumGridExpansionPanelState& state = m_model.albumGridExpansionPanelState;
    const auto expansion = state.expansion();
    // The state may have changed since the report was queued, so it is read again. A panel that is
    // still loading returns without storing the key, and the refresh on tracksLoadingChanged posts
    // a new attempt.
    if (!isVisible() || !expansion || state.tracksLoading() || !AlbumGridLiveDebug::isEnabled())
        return;
    const QString key = expansion->key().storageKey();
    if (key == m_appearReportedKey)
        return;
    m_appearReportedKey = key;
    const qsizetype tracks = state.tracks().size();
    AlbumGridLiveDebug::log(u"expand.panelAppear",
                            [&] { return LiveDebugEvents::panelAppear(expansion->artist, expansion->album, tracks, false); });
    SupportWatch::markExpandSequenceComplete(QStringLiteral("expand.panelAppear"), LiveDebugEvents::panelCompletionDetail(tracks, false));
}

int AlbumGridInlineExpansionPanel::panelHeight(int width)
{
    // The content must take on this width before it is measured, because its arrangement comes
    // from the inputs. The call therefore changes the panel and can emit heightChanged.
    refresh(width);
    return m_content->heightForWidth(width);
}

void AlbumGridInlineExpansionPanel::setAnchoredRowIndex(qint64 row)
{
    const qint64 previous = m_row;
    m_row = row;
    // Before the first show the row is just stored, and showEvent announces it through appeared,
    // so it has to be set by then. Afterwards a different row is logged and nothing is moved here.
    if (!m_hasLoggedMount || previous == row)
        return;
    AlbumGridLiveDebug::log(u"expand.panelRowChange", [&] {
        using Stamps = AlbumGridLiveDebug::TimingStamps;
        const auto expansion = m_model.albumGridExpansionPanelState.expansion();
        return LiveDebugEvents::panelRowChange(AlbumGridLiveDebug::elapsedSince(&Stamps::lastApplyUptime),
                                               AlbumGridLiveDebug::elapsedSince(&Stamps::lastTracksApplyUptime), previous, row,
                                               expansion ? expansion->artist : QString(), expansion ? expansion->album : QString());
    });
}

void AlbumGridInlineExpansionPanel::resizeEvent(QResizeEvent*)
{
    // The refresh comes first so that the content already has the arrangement for the new width
    // when setGeometry makes it place its children.
    refresh(width());
    m_content->setGeometry(rect());
}

void AlbumGridInlineExpansionPanel::showEvent(QShowEvent*)
{
    // The first show announces the row and logs the mount; later shows skip both and go straight
    // to the appearance report. The flag is set before the signal, so a listener that moves the
    // panel to another row gets that logged as a row change.
    if (!m_hasLoggedMount) {
        m_hasLoggedMount = true;
        Q_EMIT appeared(m_row);
        AlbumGridLiveDebug::log(u"expand.panelMount", [&] {
            const AlbumGridExpansionPanelState& state = m_model.albumGridExpansionPanelState;
            const auto expansion = state.expansion();
            return LiveDebugEvents::panelMount(m_row, expansion ? expansion->artist : QString(), expansion ? expansion->album : QString(),
                                               state.tracks().size(), state.tracksLoading());
        });
    }
    reportAppearIfShown();
}

} // namespace kavro
