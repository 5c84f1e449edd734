// One-click playback from the browse surfaces: a random album, and endless shuffles of a genre,
// artists, albums or the whole visible library. Reads run synchronously on the main thread.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/CrashDiagnostics.h"

#include <QLoggingCategory>

#include "KavroApp/Model/BrowseAlbumPlaybackPicker.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

// Turns browse commands into playback by reading tracks from the open repository and handing them
// to the engine. The random-album command lets a picker draw a seed track, resolve its album and
// load that album's tracks, then plays them and logs how far it got. The shuffle commands differ
// only in the query they wrap in a function: startShuffle runs it for the first batch, and the
// engine calls it again for refills. Each path returns before touching the engine when there is no
// repository, the first read throws or nothing is found.
Q_LOGGING_CATEGORY(lcBrowsePlayback, "kavro.playback")

using Details = QList<std::pair<QString, QString>>;

// Support-log line of the random-album command: the event name, then key=value in order.
void logBrowseAlbumPlayback(const Details& details)
{
    // Pairs are written in the order given, so a first call with revealQueue on reads
    // "browseAlbumPlayback revealQueue=true phase=requested". Streaming with noquote keeps Qt from
    // wrapping the whole line in quotation marks.
    QString line = QStringLiteral("browseAlbumPlayback");
    for (const auto& [key, value] : details)
        line += u' ' + key + u'=' + value;
    qCInfo(lcBrowsePlayback).noquote() << line;
}

} // namespace

// Resolves a track to the album the browse lists would show it under, as a summary rather than a
// bare key. The track count is a fixed 1, not a count from the library, so callers must not read
// it as the album's size. nowPlayingArtworkPath uses only the key from here.
AlbumSummary LibraryModel::browseAlignedArtworkAlbum(const Track& track) const
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const ArtworkKey key = browseAlignedArtworkKey(repo.get(), track);
    AlbumSummary summary;
    summary.albumKey = key.storageKey();
    summary.album = key.album;
    summary.artist = key.artist;
    summary.release = key.release;
    summary.trackCount = 1;
    return summary;
}

// Once a repository is found, the steps run in a fixed order: pick, log, breadcrumb, reveal
// request, play. Every early return comes before the last two, so a failed or empty pick leaves
// the current queue alone and requests no reveal.
void LibraryModel::startBrowseAlbumPlayback(PlaybackEngine& playback, bool revealQueue)
{
    logBrowseAlbumPlayback({{QStringLiteral("revealQueue"), revealQueue ? QStringLiteral("true") : QStringLiteral("false")}, {QStringLiteral("phase"), QStringLiteral("requested")}});
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        logBrowseAlbumPlayback({{QStringLiteral("reason"), QStringLiteral("noRepository")}, {QStringLiteral("phase"), QStringLiteral("aborted")}});
        return;
    }
    // The callbacks hold the local repo by reference. That is sound only because picker is local
    // too and pick() runs to its end inside this function; a picker kept for later would need its
    // own shared_ptr.
    BrowseAlbumPlaybackPicker picker;
    // Asks for a single track outside the excluded ids, from no particular folder. An empty answer
    // becomes nullopt, which tells the picker there is no seed to be had.
    picker.drawSeed = [&repo](const QSet<qint64>& excluded) -> std::optional<Track> {
        const QList<Track> seeds = repo->randomBrowseTracks(1, excluded, std::nullopt);
        return seeds.isEmpty() ? std::nullopt : std::optional<Track>(seeds.first());
    };
    picker.albumFor = [this](const Track& seed) { return browseAlignedArtworkAlbum(seed); };
    picker.tracksOf = [&repo](const AlbumSummary& album) { return repo->tracksForAlbumArtist(ArtworkKey::from(album)); };
    // Reports one try, with its attempt number. Its phase is "aborted" as well, so the reason is
    // what tells it from the line that ends the command.
    picker.onEmptyAlbum = [](const AlbumSummary& album, const Track& seed, int attempt) {
        logBrowseAlbumPlayback({{QStringLiteral("reason"), QStringLiteral("emptyAlbum")}, {QStringLiteral("artist"), album.artist}, {QStringLiteral("album"), album.album},
                                {QStringLiteral("seedArtist"), seed.artist}, {QStringLiteral("seedAlbum"), seed.album},
                                {QStringLiteral("attempt"), QString::number(attempt)}, {QStringLiteral("phase"), QStringLiteral("aborted")}});
    };

    BrowseAlbumPlaybackPicker::Result result;
    // The callbacks' repository reads happen inside pick(), so a database error thrown there is
    // logged and shown to the user here.
    try {
        result = picker.pick();
    } catch (const std::exception& error) {
        logBrowseAlbumPlayback({{QStringLiteral("error"), QString::fromUtf8(error.what())}, {QStringLiteral("phase"), QStringLiteral("failed")}});
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    // Only the playing outcome goes on past the switch. The code below dereferences result.seed,
    // so a new outcome without a seed has to return here.
    switch (result.outcome) {
    case BrowseAlbumPlaybackPicker::Outcome::noRandomSeed:
        logBrowseAlbumPlayback({{QStringLiteral("reason"), QStringLiteral("noRandomSeed")}, {QStringLiteral("attempt"), QString::number(result.attempt)},
                                {QStringLiteral("phase"), QStringLiteral("aborted")}});
        return;
    case BrowseAlbumPlaybackPicker::Outcome::emptyAlbumRetriesExhausted:
        logBrowseAlbumPlayback({{QStringLiteral("reason"), QStringLiteral("emptyAlbumRetriesExhausted")},
                                {QStringLiteral("attempts"), QString::number(BrowseAlbumPlaybackPicker::maxAttempts)},
                                {QStringLiteral("phase"), QStringLiteral("aborted")}});
        return;
    case BrowseAlbumPlaybackPicker::Outcome::playing:
        break;
    }
    const QString trackCount = QString::number(result.tracks.size());
    logBrowseAlbumPlayback({{QStringLiteral("artist"), result.album.artist}, {QStringLiteral("album"), result.album.album},
                            {QStringLiteral("trackCount"), trackCount}, {QStringLiteral("seedTrackId"), QString::number(result.seed->id)},
                            {QStringLiteral("attempt"), QString::number(result.attempt)}, {QStringLiteral("phase"), QStringLiteral("playing")}});
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("playback.sidebarBrowseAlbums"),
                                                {{QStringLiteral("artist"), result.album.artist},
                                                 {QStringLiteral("album"), result.album.album},
                                                 {QStringLiteral("trackCount"), trackCount}});
    // The up-next band opens once this queue is in place (its sync consumes the request).
    if (revealQueue && requestQueueRevealAfterLoad)
        requestQueueRevealAfterLoad();
    playback.playAlbumTracks(result.tracks, 0, true);
}

// The source is called with an empty exclusion set for the first batch and later with the ids the
// engine passes. It must therefore be callable repeatedly and own what it captures. An error in
// this first read reaches lastError, while one in a refill does not.
void LibraryModel::startShuffle(PlaybackEngine& playback,
                                const std::function<QList<Track>(LibraryRepository&, const QSet<qint64>&)>& source)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    QList<Track> firstBatch;
    try {
        firstBatch = source(*repo, {});
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        return;
    }
    startShuffleWithFirstBatch(playback, firstBatch, source);
}

void LibraryModel::startShuffleWithFirstBatch(
    PlaybackEngine& playback, const QList<Track>& firstBatch,
    const std::function<QList<Track>(LibraryRepository&, const QSet<qint64>&)>& source)
{
    if (firstBatch.isEmpty())
        return;
    // Each refill reads the library open at that moment: a stream left in the queue must neither
    // keep a closed library open nor end because start-up opened it again.
    playback.startGenreShuffledPlayback(
        firstBatch, [model = QPointer<LibraryModel>(this), source](const QSet<qint64>& excluded) {
            // The QPointer turns null once the model is destroyed, and the local shared_ptr keeps
            // the repository alive for the length of this read even if the model lets go of it
            // meanwhile.
            const std::shared_ptr<LibraryRepository> repo = model ? model->repository() : nullptr;
            if (!repo)
                return QList<Track>();
            try {
                return source(*repo, excluded);
            } catch (const std::exception&) {
                return QList<Track>(); // ends the stream at the end of the queue
            }
        });
}

void LibraryModel::startShuffledGenrePlayback(const QString& genreName, PlaybackEngine& playback)
{
    // The name is captured by value because refills run after the caller's string may be gone.
    startShuffle(playback, [genreName](LibraryRepository& repo, const QSet<qint64>& excluded) {
        return repo.randomTracksForGenre(genreName, shuffleBatchSize, excluded);
    });
}

void LibraryModel::startShuffledArtistBrowsePlayback(const QList<ArtistSummary>& artists,
                                                     bool shuffleEntireVisibleLibrary, PlaybackEngine& playback)
{
    // With the whole library chosen, the artists list is ignored and no folder limit applies.
    if (shuffleEntireVisibleLibrary) {
        startShuffle(playback, [](LibraryRepository& repo, const QSet<qint64>& excluded) {
            return repo.randomBrowseTracks(shuffleBatchSize, excluded, std::nullopt);
        });
        return;
    }
    // The stream keeps its own copy of the list, so later changes to the artists on screen do not
    // alter a running shuffle.
    startShuffle(playback, [artists](LibraryRepository& repo, const QSet<qint64>& excluded) {
        return repo.randomTracksForArtists(artists, shuffleBatchSize, excluded);
    });
}

void LibraryModel::startShuffledAlbumBrowsePlayback(const QList<AlbumSummary>& albums,
                                                    std::optional<qint64> libraryFolderId,
                                                    bool shuffleEntireVisibleLibrary, PlaybackEngine& playback)
{
    // Unlike the artist version, the folder still limits the draw here, in both branches. With
    // nullopt this branch runs the same query as the artists' whole-library shuffle.
    if (shuffleEntireVisibleLibrary) {
        startShuffle(playback, [libraryFolderId](LibraryRepository& repo, const QSet<qint64>& excluded) {
            return repo.randomBrowseTracks(shuffleBatchSize, excluded, libraryFolderId);
        });
        return;
    }
    startShuffle(playback, [albums, libraryFolderId](LibraryRepository& repo, const QSet<qint64>& excluded) {
        return repo.randomTracksForAlbums(albums, libraryFolderId, shuffleBatchSize, excluded);
    });
}

} // namespace kavro
