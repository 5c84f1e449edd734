// The listening presets Home offers: their match counts, playing one, saving one as a live smart
// playlist; and opening a playlist from the sidebar. Main thread.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {
// Upper limit for one random draw: the opening batch and every refill of a shuffled context ask
// for up to 19 tracks.
constexpr qint64 kShuffleBatch = 19;
} // namespace

bool LibraryModel::listeningContextIsAvailable(const ListeningContextPreset& preset) const
{
    // A preset id without a count reads as 0, so a preset stays unavailable until a reload has
    // counted at least one match for it.
    return listeningContextMatchCounts().value(preset.id, 0) > 0;
}

void LibraryModel::reloadListeningContextMatchCounts()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    // With no tracks or no repository, the old counts are replaced by an empty map instead of
    // being kept, which makes every preset unavailable at once.
    if (libraryTrackCount() == 0 || !repo) {
        setListeningContextMatchCounts({});
        setTracksMissingGenreCount(0);
        return;
    }
    qint64 missing = 0;
    try {
        missing = repo->tracksWithMissingGenre().size();
    } catch (const std::exception&) {
        missing = 0; // a failed count reads as none, silently
    }
    setTracksMissingGenreCount(missing);
    ListeningContextPresets::MatchCounts counts;
    counts.reserve(ListeningContextPresets::catalog().size());
    // Read once before the loop, so all presets are counted against the same favourites.
    const QSet<qint64> favourites = favouriteTrackIds();
    for (const ListeningContextPreset& preset : ListeningContextPresets::catalog()) {
        qint64 count = 0;
        try {
            count = repo->matchCount(preset.rules, favourites);
        } catch (const std::exception&) {
            count = 0; // the preset stays unplayable until a later reload counts it
        }
        counts.insert(preset.id, count);
    }
    // Published as one map after the loop: a reader sees either the previous counts or the whole
    // new set.
    setListeningContextMatchCounts(counts);
}

void LibraryModel::playListeningContext(const ListeningContextPreset& preset, PlaybackEngine& playback)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    // Availability comes from the last published counts, not from a fresh query. The draws below
    // can therefore still come back empty, and they are checked again before playback starts.
    if (!listeningContextIsAvailable(preset) || !repo)
        return;
    const QSet<qint64> favourites = favouriteTrackIds();
    if (preset.playShuffle) {
        QList<Track> first;
        try {
            first = repo->randomTracks(preset.rules, favourites, kShuffleBatch, {});
        } catch (const std::exception& error) {
            setLastError(LibraryErrorDescription::userMessage(error));
            return;
        }
        if (first.isEmpty())
            return;
        // The refill callback is handed to the engine and can outlive this call, so it owns copies
        // of the rules and favourites and shares the repository. Favourites changed during the mix
        // don't affect its later draws.
        const SmartPlaylistRules rules = preset.rules;
        playback.startGenreShuffledPlayback(first, [repo, rules, favourites](const QSet<qint64>& excluded) {
            try {
                return repo->randomTracks(rules, favourites, kShuffleBatch, excluded);
            } catch (const std::exception&) {
                return QList<Track>(); // a failed refill ends the mix quietly
            }
        });
        return;
    }
    QList<Track> tracks;
    try {
        tracks = repo->previewTracks(preset.rules, favourites, ListeningContextPresets::playResultLimit);
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    if (!tracks.isEmpty())
        playback.playAlbumTracks(tracks, 0, true);
}

QString LibraryModel::uniqueListeningContextPlaylistName(const QString& title) const
{
    QString base = title.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Listening Context");
    QSet<QString> taken;
    for (const Playlist& playlist : playlists())
        taken.insert(playlist.name);
    if (!taken.contains(base))
        return base;
    // The first free number from 2 upwards wins, compared case-sensitively: with "Focus" and
    // "Focus 2" taken, "Focus" becomes "Focus 3". The loop ends because the set of taken names is
    // finite.
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate))
            return candidate;
    }
}

std::optional<Playlist> LibraryModel::createSmartPlaylist(const QString& name, const SmartPlaylistRules& rules, bool isLive)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const QString trimmed = name.trimmed();
    if (!repo || trimmed.isEmpty())
        return std::nullopt;
    qint64 id = 0;
    try {
        id = repo->createSmartPlaylist(trimmed, rules, isLive, favouriteTrackIds());
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return std::nullopt;
    }
    std::optional<Playlist> created;
    try {
        // The insert yields just an id; the sidebar list and the caller need the full record, so
        // it is read back.
        created = repo->playlist(id);
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return std::nullopt;
    }
    // Listed at once; the counts and covers follow from the background read.
    QList<Playlist> list = playlists();
    list.append(*created);
    setPlaylists(list);
    reloadPlaylistsInBackground();
    return created;
}

std::optional<Playlist> LibraryModel::saveListeningContextAsSmartPlaylist(const ListeningContextPreset& preset)
{
    if (!listeningContextIsAvailable(preset))
        return std::nullopt;
    // The name is made unique first, so saving the same preset twice gives two playlists with
    // different names.
    const std::optional<Playlist> playlist =
        createSmartPlaylist(uniqueListeningContextPlaylistName(preset.title), preset.rules, true);
    if (!playlist)
        return std::nullopt;
    openPlaylistFromSidebar(*playlist);
    return playlist;
}

void LibraryModel::openPlaylistFromSidebar(const Playlist& playlist)
{
    // The section is switched when either the model or the navigation is elsewhere, and before the
    // drill, so the playlist opens inside the playlists section.
    if (contentSection() != Section::playlists || navigation.section() != Section::playlists)
        selectSection(Section::playlists, true);
    drillToPlaylist(playlist);
}

} // namespace kavro
