// The genre and composer pages' routes, and the genre list's one selection with its albums: shown
// from a per-genre cache when the album list has not changed since, else read on a worker under the
// list's album generation, so a newer selection, a park or a clear drops a read still running.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcGenreBrowse, "kavro.genreBrowse")

namespace kavro {

namespace {

using DrillRoute = LibraryNavigation::DrillRoute;

struct GenreAlbumsRead {
    QList<AlbumSummary> albums;
    std::optional<QString> error;
};

} // namespace

void LibraryModel::drillToGenre(const QString& name)
{
    collapseAlbumsExpansion(true);
    navigation.setDrill(DrillRoute::genre(name));
}

void LibraryModel::drillToComposer(const QString& name)
{
    const std::optional<DrillRoute>& drill = navigation.drill();
    const auto* open = drill ? drill->as<DrillRoute::Composer>() : nullptr;
    if (open && open->name == name)
        return;
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("navigation.drillToComposer"),
                                                {{QStringLiteral("name"), name}});
    navigation.setDrill(DrillRoute::composer(name));
    loadDrillTracks();
}

QList<Track> LibraryModel::composerDrillTracks(const std::optional<LibraryNavigation::DrillContext>& context,
                                               const QString& composer)
{
    if (!context)
        return {};
    // The route's own equality folds case and accents; a page shows only its own composer's tracks.
    const auto* route = context->route.as<DrillRoute::Composer>();
    return route && route->name == composer ? context->tracks : QList<Track>{};
}

void LibraryModel::setGenreListSelection(const std::optional<QString>& name)
{
    if (name == genreListSelection()) {
        if (name && genreDrillAlbums().isEmpty() && !genreListAlbumsLoading())
            scheduleGenreListAlbumsLoad(*name);
        return;
    }
    if (!name) {
        dropGenreListSelectionAndAlbums();
        return;
    }
    selectGenreListGenre(*name);
}

void LibraryModel::applyDefaultGenreListSelectionIfNeeded()
{
    if (navigation.section() != Section::genres || navigation.drill())
        return;
    const QList<BrowseTagSummary> ordered = orderedGenresForListBrowse();
    if (ordered.isEmpty()) {
        dropGenreListSelectionAndAlbums();
        return;
    }
    if (const std::optional<QString> selection = genreListSelection()) {
        for (const BrowseTagSummary& genre : ordered) {
            if (genre.name == *selection) {
                qCDebug(lcGenreBrowse).noquote() << "listSelection.restore genre=" << *selection;
                showOrLoadGenreListAlbums(*selection);
                return;
            }
        }
    }
    selectGenreListGenre(ordered.first().name);
}

void LibraryModel::selectGenreListGenre(const QString& genre)
{
    // Another genre's albums never stand under this one while it loads.
    setGenreDrillAlbums({});
    setGenreListSelectionValue(genre);
    showOrLoadGenreListAlbums(genre);
}

void LibraryModel::showOrLoadGenreListAlbums(const QString& genre)
{
    const auto cached = genreListAlbumsByGenre.constFind(genre);
    if (cached != genreListAlbumsByGenre.cend() && cached->albumsRevision == albumsRevision) {
        ++genreListAlbumsLoadGeneration; // a read of an earlier selection must not replace these
        clearGenreListAlbumsLoadingState();
        setGenreDrillAlbums(cached->albums);
        scheduleGenreListColumnWarmup(cached->albums);
        return;
    }
    if (genreListAlbumsLoading() && genreListAlbumsLoadingGenre == genre)
        return; // its read is on the way
    scheduleGenreListAlbumsLoad(genre);
}

void LibraryModel::scheduleGenreListAlbumsLoad(const QString& genre)
{
    const quint64 generation = ++genreListAlbumsLoadGeneration;
    // The previous genre's track fetches and warm-up give way to this one's.
    ++genreListTracksLoadGeneration;
    cancelGenreListAlbumTracksTasks();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        clearGenreListAlbumsLoadingState();
        setGenreDrillAlbums({});
        return;
    }
    genreListAlbumsLoadingGenre = genre;
    setGenreListAlbumsLoading(true);
    const quint64 revision = albumsRevision;
    const QPointer<LibraryModel> self(this);
    // Placeholders only for a load still running after the reveal delay.
    m_scheduler.post(
        [self, generation] {
            if (self && self->genreListAlbumsLoadGeneration == generation && self->genreListAlbumsLoading())
                self->setGenreListAlbumsShowsSkeleton(true);
        },
        kGenreListSkeletonRevealDelaySeconds, this);
    runOnPool(m_albumTracksPool,
              [repo, genre] {
                  GenreAlbumsRead read;
                  try {
                      read.albums = repo->albumsForGenre(genre);
                  } catch (const std::exception& error) {
                      read.error = LibraryErrorDescription::userMessage(error);
                  }
                  return read;
              })
        .then(mainThreadContext(), [self, genre, generation, revision](const GenreAlbumsRead& read) {
            if (!self || self->genreListAlbumsLoadGeneration != generation || self->genreListSelection() != genre)
                return;
            self->clearGenreListAlbumsLoadingState();
            if (read.error) {
                self->setLastError(read.error);
                self->setGenreDrillAlbums({});
                return;
            }
            if (revision == self->albumsRevision)
                self->genreListAlbumsByGenre.insert(genre, GenreListAlbums{revision, read.albums});
            self->setGenreDrillAlbums(read.albums);
            self->scheduleGenreListColumnWarmup(read.albums);
        });
}

void LibraryModel::dropGenreListSelectionAndAlbums()
{
    ++genreListAlbumsLoadGeneration;
    ++genreListTracksLoadGeneration;
    clearGenreListAlbumsLoadingState();
    if (genreListWarmupTask) {
        genreListWarmupTask->cancel();
        genreListWarmupTask.reset();
    }
    setGenreListSelectionValue(std::nullopt);
    setGenreDrillAlbums({});
    genreListAlbumTracksCache.clear();
    invalidateGenreListAlbumsCache();
    cancelGenreListAlbumTracksTasks();
}

void LibraryModel::parkGenreListBrowseStateForGrid()
{
    // The list's selection and albums stay for the kept-alive grid; only its loads stop.
    QElapsedTimer timer;
    timer.start();
    const QString kept = genreListSelection().value_or(QStringLiteral("nil"));
    const qsizetype count = genreDrillAlbums().size();
    ++genreListAlbumsLoadGeneration;
    ++genreListTracksLoadGeneration;
    clearGenreListAlbumsLoadingState();
    if (genreListWarmupTask) {
        genreListWarmupTask->cancel();
        genreListWarmupTask.reset();
    }
    cancelGenreListAlbumTracksTasks();
    qCDebug(lcGenreBrowse).noquote() << QStringLiteral("listState.park kept=%1 albums=%2 ms=%3")
                                            .arg(kept)
                                            .arg(count)
                                            .arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 1);
}

void LibraryModel::clearGenreListBrowseState() { dropGenreListSelectionAndAlbums(); }

void LibraryModel::clearGenreListAlbumsLoadingState()
{
    setGenreListAlbumsLoading(false);
    setGenreListAlbumsShowsSkeleton(false);
    genreListAlbumsLoadingGenre.reset();
}

void LibraryModel::invalidateGenreListAlbumsCache() { genreListAlbumsByGenre.clear(); }

void LibraryModel::cancelGenreListAlbumTracksTasks()
{
    for (const auto& fetch : std::as_const(genreListAlbumTracksTasks))
        fetch->cancelAll();
    genreListAlbumTracksTasks.clear();
}

} // namespace kavro
