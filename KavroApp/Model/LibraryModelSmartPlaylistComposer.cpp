// The smart playlist composer's session: opening it (a name, an edited playlist, a listening preset),
// its preview read on a worker, cancelling and saving; the analysis counts its banner shows; and the
// index of live smart playlists a favourite or a rating change recounts. Main thread; the reads run
// on the model's composer worker and publish only while they are the newest.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <algorithm>

namespace kavro {

namespace {

using DrillRoute = LibraryNavigation::DrillRoute;

bool composerIsOpen(const MainSurfaceNavigationStore& navigation)
{
    const auto& drill = navigation.drill();
    return drill && drill->as<DrillRoute::SmartPlaylistComposer>();
}

// A worker's tracks, or the user's sentence for its error.
struct PreviewRead {
    QList<Track> tracks;
    TrackListTotals totals; // of every track the rules' playlist holds, not only the preview's
    // When set, the other two are ignored: if the totals throw after the tracks were read, the
    // tracks are discarded as well.
    std::optional<QString> error;
};

} // namespace

// A name of spaces alone opens nothing. Edit mode is entered only for a smart playlist; for
// another kind the session keeps its default mode. When a playlist is given, its own isLive
// replaces the argument.
void LibraryModel::openSmartPlaylistComposer(const QString& name, const std::optional<SmartPlaylistRules>& rules,
                                             bool isLive, const std::optional<Playlist>& editing)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    SmartPlaylistComposerSession session;
    if (editing && editing->isSmart())
        session.mode = SmartPlaylistComposerSession::Mode::edit(editing->id);
    session.name = trimmed;
    session.rules = rules.value_or(SmartPlaylistRules{});
    session.isLive = editing ? editing->isLive : isLive;
    // The session must be stored before the refresh at the end, which reads its rules from the
    // model.
    setSmartPlaylistComposer(session);
    setPlaylistEntries({});
    setPlaylistEntriesLoading(false);
    navigation.setDrill(DrillRoute::smartPlaylistComposer());
    refreshSmartPlaylistPreview();
}

void LibraryModel::browseListeningContext(const ListeningContextPreset& preset)
{
    if (!listeningContextIsAvailable(preset))
        return;
    SmartPlaylistComposerSession session;
    session.name = preset.title;
    session.rules = preset.rules;
    session.isLive = true;
    session.listeningContextPresetId = preset.id;
    session.presetSubtitle = preset.subtitle;
    // Remembered so that cancelling leads back to Home; from other sections no return is noted.
    if (navigation.section() == Section::home)
        session.returnSection = Section::home;
    setSmartPlaylistComposer(session);
    setPlaylistEntries({});
    setPlaylistEntriesLoading(false);
    navigation.setDrill(DrillRoute::smartPlaylistComposer());
    refreshSmartPlaylistPreview();
}

// The generation rises on each call, also when there is nothing to read, which makes a running
// read's answer stale. Together the generation, the refreshing flag and the running flag let
// changes pile up behind one read.
void LibraryModel::refreshSmartPlaylistPreview()
{
    ++smartPlaylistPreviewGeneration;
    const OptionalComposerSession& session = smartPlaylistComposer();
    // Nothing to read: empty at once (an empty rule set matches nothing and is no error).
    if (!session || !repository() || session->rules.rules.isEmpty()) {
        setSmartPlaylistPreviewTotals({});
        setSmartPlaylistPreviewTracks({});
        setSmartPlaylistPreviewRefreshing(false);
        if (session && composerIsOpen(navigation))
            navigation.setDrillContext(LibraryNavigation::DrillContext{DrillRoute::smartPlaylistComposer(), {}});
        return;
    }
    // Raised even while a read is running: when that read lands stale, this flag tells it that
    // another is wanted.
    setSmartPlaylistPreviewRefreshing(true);
    // One read at a time: a running one starts the newest rules' read when it ends.
    if (!smartPlaylistPreviewReadRunning)
        startSmartPlaylistPreviewRead();
}

void LibraryModel::startSmartPlaylistPreviewRead()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const OptionalComposerSession& session = smartPlaylistComposer();
    if (!repo || !session)
        return;
    smartPlaylistPreviewReadRunning = true;
    const quint64 generation = smartPlaylistPreviewGeneration;
    const SmartPlaylistRules rules = session->rules;
    const QSet<qint64> favourites = favouriteTrackIds();
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_composerPool, mainThreadContext(),
              [repo, rules, favourites] {
                  PreviewRead read;
                  try {
                      read.tracks = repo->previewTracks(rules, favourites, kSmartPlaylistPreviewLimit);
                      read.totals = repo->smartPlaylistTotals(rules, favourites);
                  } catch (const std::exception& error) {
                      read.error = LibraryErrorDescription::userMessage(error);
                  }
                  return read;
              },
        [self, generation](const PreviewRead& read) {
            if (!self)
                return;
            // Lowered before the stale and error exits; left up, it would keep
            // refreshSmartPlaylistPreview from starting another read.
            self->smartPlaylistPreviewReadRunning = false;
            // Suppose a read starts at generation 3 and two edits raise it to 5. Landing with 3,
            // it is discarded and one read for 5 begins; 4 is never read. If the composer was
            // closed meanwhile, the refreshing flag is down and nothing starts.
            if (generation != self->smartPlaylistPreviewGeneration) {
                // Rules changed meanwhile: this preview is stale; read the newest (if still wanted).
                if (self->smartPlaylistPreviewRefreshing())
                    self->startSmartPlaylistPreviewRead();
                return;
            }
            self->setSmartPlaylistPreviewRefreshing(false);
            if (read.error) {
                self->setSmartPlaylistPreviewTotals({});
                self->setSmartPlaylistPreviewTracks({});
                self->setLastError(read.error); // the drill context stays as it was
                return;
            }
            self->setSmartPlaylistPreviewTotals(read.totals);
            self->setSmartPlaylistPreviewTracks(read.tracks);
            // Another drill may have been opened during the read, and its context must not be
            // overwritten with these tracks.
            if (composerIsOpen(self->navigation))
                self->navigation.setDrillContext(LibraryNavigation::DrillContext{DrillRoute::smartPlaylistComposer(), read.tracks});
        });
}

void LibraryModel::cancelSmartPlaylistComposer()
{
    // Noted as a plain section and a flag: GCC misreads an optional copied here as uninitialised.
    bool goesBack = false;
    Section back = Section::home;
    if (const OptionalComposerSession& session = smartPlaylistComposer(); session && session->returnSection) {
        goesBack = true;
        back = *session->returnSection;
    }
    // The return section was copied above because the session is gone from here on. Without a
    // session the refresh empties the preview and turns a running read stale.
    setSmartPlaylistComposer(std::nullopt);
    refreshSmartPlaylistPreview();
    // Another drill may be showing by now; then the session ends without closing it or changing
    // section.
    if (!composerIsOpen(navigation))
        return;
    closeDrill();
    if (goesBack && back != navigation.section())
        selectSection(back, false);
}

// Returns nothing when there is no session, no rule or no repository, or when the write fails. The
// session is then left as it is, so the draft is not lost. On success it is cleared before the
// saved playlist is opened.
std::optional<Playlist> LibraryModel::commitSmartPlaylistComposer()
{
    const OptionalComposerSession session = smartPlaylistComposer();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!session || session->rules.rules.isEmpty() || !repo)
        return std::nullopt;

    std::optional<Playlist> saved;
    if (!session->mode.isEdit()) {
        // Listed at once; errors go to lastError and leave the session open.
        saved = createSmartPlaylist(session->name, session->rules, session->isLive);
        if (!saved)
            return std::nullopt;
    } else {
        const qint64 id = *session->mode.editingPlaylistId;
        const QList<Playlist>& before = playlists();
        const auto listed = std::find_if(before.cbegin(), before.cend(), [id](const Playlist& p) { return p.id == id; });
        // An unlisted playlist is renamed regardless, since its present name cannot be compared.
        const bool rename = listed == before.cend() || listed->name != session->name;
        try {
            repo->updateSmartPlaylistRules(id, session->rules, session->isLive, favouriteTrackIds());
            if (rename)
                repo->renamePlaylist(id, session->name);
            // Read back so that the list and the caller get the stored playlist, not the draft.
            saved = repo->playlist(id);
        } catch (const std::exception& error) {
            setLastError(LibraryErrorDescription::userMessage(error));
            return std::nullopt;
        }
        // The changed entry is put in place at once, or appended if missing, so the list has it
        // before the background reload has finished.
        QList<Playlist> list = playlists();
        const auto entry = std::find_if(list.begin(), list.end(), [id](const Playlist& p) { return p.id == id; });
        if (entry != list.end())
            *entry = *saved;
        else
            list.append(*saved);
        setPlaylists(list);
        reloadPlaylistsInBackground();
    }

    setSmartPlaylistComposer(std::nullopt);
    refreshSmartPlaylistPreview();
    drillToPlaylist(*saved);
    return saved;
}

// Gives no value instead of zero, so a value that is present is at least 1. With rules that use
// track analysis and 8 incomplete tracks it gives 8; without such rules, nothing.
std::optional<qint64> LibraryModel::smartPlaylistTrackAnalysisWarningCount() const
{
    const OptionalComposerSession& session = smartPlaylistComposer();
    if (!session || !session->rules.referencesTrackAnalysis() || trackAnalysisIncompleteCount() < 1)
        return std::nullopt;
    return trackAnalysisIncompleteCount();
}

// Takes in live smart playlists that have rules. Both sets are built anew and replaced whole, so a
// playlist that was removed drops out, and one whose rules use favourites and ratings lands in
// both.
void LibraryModel::rebuildSmartPlaylistDependencyIndex()
{
    QSet<qint64> favourites;
    QSet<qint64> rating;
    for (const Playlist& playlist : playlists()) {
        if (!playlist.isSmart() || !playlist.isLive || !playlist.rules)
            continue;
        if (playlist.rules->referencesFavourites())
            favourites.insert(playlist.id);
        if (playlist.rules->referencesRating())
            rating.insert(playlist.id);
    }
    smartPlaylistIdsReferencingFavourites = std::move(favourites);
    smartPlaylistIdsReferencingRating = std::move(rating);
}

void LibraryModel::recountSmartPlaylists(const QSet<qint64>& playlistIds)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || playlistIds.isEmpty())
        return;
    // Two guards: a newer recount or a reload of the playlists makes this answer void. The reload
    // generation is read here, not raised.
    const quint64 generation = ++smartPlaylistRecountGeneration;
    const quint64 reloads = playlistsReloadGeneration;
    const QSet<qint64> favourites = favouriteTrackIds();
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_libraryWorkPool, mainThreadContext(),
              [repo, playlistIds, favourites] {
                  try {
                      return std::optional(repo->playlistTrackCounts(playlistIds, favourites));
                  } catch (const std::exception&) {
                      // No value, rather than an empty map, which would make the callback below
                      // remove the count of every playlist asked about.
                      return std::optional<LibraryRepository::PlaylistCountsById>(); // the counts stay
                  }
              },
        [self, generation, reloads, playlistIds](const std::optional<LibraryRepository::PlaylistCountsById>& counted) {
            if (!self || !counted || generation != self->smartPlaylistRecountGeneration
                || reloads != self->playlistsReloadGeneration)
                return;
            // Starts from the present counts, so playlists not asked about keep theirs. For ids 4
            // and 9 with an answer that holds just 120 for 4, playlist 4 gets 120 and the entry of
            // 9 is removed.
            PlaylistCounts counts = self->playlistTrackCountsById();
            for (const qint64 id : playlistIds) {
                if (const auto found = counted->constFind(id); found != counted->cend())
                    counts.insert(id, *found);
                else
                    counts.remove(id); // this one could not be counted
            }
            self->setPlaylistTrackCountsById(counts);
        });
}

} // namespace kavro
