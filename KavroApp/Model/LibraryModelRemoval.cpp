// Removing tracks from the library: building a request with the provenance of its files, opening
// and closing its confirmation, carrying a confirmed removal out (files, then rows, favourites,
// artwork and queue) with progress in the coordinator, and bringing the surfaces up to date after
// it. The covered-track reads, the file deletion and the row deletion run on a worker; the main
// thread only applies their progress and outcome.
#include "KavroApp/Model/LibraryModel.h"

#include <algorithm>

#include <QFile>
#include <QLocale>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/Model/ListKeys.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Import/PermanentRemovalService.h"
#include "LibraryCore/Model/LibraryFolderReach.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

// The two phase texts shown while a removal runs. One with files to delete starts on the first and
// moves to the second when the rows' turn comes; one with no files starts on the second.
const QString kDeletingFiles = QStringLiteral("Deleting files");
const QString kUpdatingLibrary = QStringLiteral("Updating library");

// What a removal covers, read on the worker.
struct CoveredTracks {
    QList<qint64> ids; // distinct, in the order found
    QList<ArtworkKey> albums; // for artwork eviction (none for an artist)
    // Filled even for an id already seen, so each covered path leads to its row. The worker uses
    // it to tell which files still belong to the removal, to write the journal, and to find the
    // rows of files that went before a failure.
    QHash<QString, qint64> idByPath;
};

// Merges several lambdas into one visitor: it inherits from each and brings all their call
// operators into one overload set, from which std::visit picks by the type the target holds. A
// target type that no lambda accepts fails to compile.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduces the bases from the lambdas in the braces, whose types have no names that could be
// written out.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Narrows tracks to those whose stored folder is folderId, keeping their order. Without a folder
// the list passes through unread. The artist and genre reads take no folder argument, so their
// results go through here; the album reads take the folder themselves.
QList<Track> keepFolder(LibraryRepository& repository, const QList<Track>& tracks, std::optional<qint64> folderId)
{
    if (!folderId)
        return tracks;
    const QList<TrackPathAndFolder> records = repository.trackPathsAndFolders(tracks);
    QList<Track> kept;
    // Records and tracks are paired by position, so this relies on the repository giving one
    // record per track, in the order asked.
    for (qsizetype i = 0; i < tracks.size(); ++i)
        if (records.at(i).libraryFolderId == folderId)
            kept.append(tracks.at(i));
    return kept;
}

// The Kavro Library copies of the tracks (not already among them). Browse lists show an imported
// song once, by its original: removing what the user sees takes its copy too, or the copy would
// stand in for it. Inside one folder's page only that folder's tracks are meant.
QList<Track> kavroCopiesOf(LibraryRepository& repository, const QList<Track>& tracks, std::optional<qint64> libraryFolderId)
{
    if (libraryFolderId || tracks.isEmpty())
        return {};
    QList<qint64> ids;
    QSet<qint64> present;
    for (const Track& track : tracks)
        ids.append(track.id), present.insert(track.id);
    // Maps an original's id to the id of its copy; originals without a copy have no entry.
    const QHash<qint64, qint64> copyByOrigin = repository.linkedKavroCopyTrackIds(ids);
    QSet<qint64> wanted;
    // A copy that is itself among the tracks is skipped. With tracks 10 and 11, where 11 is the
    // copy of 10, nothing is wanted; with track 10 alone, 11 is.
    for (const qint64 origin : ids)
        if (const auto copy = copyByOrigin.constFind(origin); copy != copyByOrigin.constEnd() && !present.contains(*copy))
            wanted.insert(*copy);
    const QHash<qint64, Track> found = repository.fetchTracks(wanted);
    QList<Track> copies;
    // Walks the originals again so that the copies come out in their order and not in the hash's.
    // The remove succeeds once per id, so a copy linked to two originals is appended once. A copy
    // whose row was not found is left out.
    for (const qint64 origin : ids)
        if (const auto copy = copyByOrigin.constFind(origin); copy != copyByOrigin.constEnd() && wanted.remove(*copy))
            if (const auto track = found.constFind(*copy); track != found.constEnd())
                copies.append(*track);
    return copies;
}

QList<Track> withKavroCopies(LibraryRepository& repository, const QList<Track>& tracks, std::optional<qint64> libraryFolderId)
{
    return tracks + kavroCopiesOf(repository, tracks, libraryFolderId);
}

// Resolves the confirmed request into rows, albums and paths when the removal starts, not when the
// sheet opened. It makes the same reads as trackPathRecords and then drops what the sheet did not
// count, so a change to how one of them resolves a target belongs in the other too.
CoveredTracks coveredTracks(LibraryRepository& repository, const LibraryRemovalRequest& request)
{
    CoveredTracks covered;
    QSet<qint64> seen;
    QSet<QString> albumKeys;
    const auto add = [&](const QList<Track>& tracks) {
        for (const Track& track : tracks) {
            // A song that joined while the sheet was up (a scan's new file, a copy landing, a file
            // renamed) was neither counted nor offered for deletion: its row stays with its file.
            if (request.countedPaths && !request.countedPaths->contains(track.path))
                continue;
            // Tracks can arrive twice, for instance when two chosen albums lead to the same copy.
            // The id is listed once, so the number of songs that drives the progress is not
            // inflated.
            if (!seen.contains(track.id)) {
                seen.insert(track.id);
                covered.ids.append(track.id);
            }
            covered.idByPath.insert(track.path, track.id);
        }
    };
    // Collects each album once by its storage key, so its artwork is evicted once however many of
    // its tracks pass by.
    const auto addAlbum = [&](const ArtworkKey& album) {
        if (!albumKeys.contains(album.storageKey())) {
            albumKeys.insert(album.storageKey());
            covered.albums.append(album);
        }
    };
    std::visit(Overloaded{
                   [&](const Track& track) {
                       add(withKavroCopies(repository, {track}, request.libraryFolderId));
                       addAlbum(ArtworkKey{track.artist, track.album});
                   },
                   [&](const LibraryRemovalRequest::Album& album) {
                       add(withKavroCopies(repository, repository.tracksForAlbumArtist(album.key(), request.libraryFolderId),
                                           request.libraryFolderId));
                       addAlbum(album.key());
                   },
                   [&](const LibraryRemovalRequest::Albums& albums) {
                       for (const AlbumSummary& album : albums) {
                           add(withKavroCopies(repository, repository.tracksForAlbumArtist(ArtworkKey::from(album), request.libraryFolderId),
                                           request.libraryFolderId));
                           addAlbum(ArtworkKey::from(album));
                       }
                   },
                   [&](const LibraryRemovalRequest::Artist& artist) {
                       // No album is collected here: the artwork of a removed artist is evicted by
                       // the artist's name instead.
                       add(withKavroCopies(repository, keepFolder(repository, repository.tracksForArtist(artist.name), request.libraryFolderId),
                                           request.libraryFolderId));
                   },
                   [&](const LibraryRemovalRequest::Genre& genre) {
                       const QList<Track> tracks = withKavroCopies(
                           repository, keepFolder(repository, repository.tracksForGenre(genre.name), request.libraryFolderId),
                           request.libraryFolderId);
                       add(tracks);
                       // A genre names no albums, so they are taken from its tracks, copies
                       // included; addAlbum folds the repeats.
                       for (const Track& track : tracks)
                           addAlbum(ArtworkKey{track.artist, track.album});
                   },
               },
               request.target);
    return covered;
}

// The outcome of the worker's part of a removal.
struct RemovalWork {
    // The rows really deleted. It can be filled while error is set, when a deletion stopped midway
    // or a later step threw, so the two have to be looked at together.
    QList<qint64> removedIds;
    std::exception_ptr error;
};

} // namespace


// Lists the stored path and folder of each song a target covers, copies included.
// buildRemovalRequest makes both the provenance plan and the counted paths from this one list, so
// what the sheet offers and what coveredTracks later lets through agree.
QList<TrackPathAndFolder> LibraryModel::trackPathRecords(const LibraryRemovalRequest::Target& target, LibraryRepository& repository,
                                                         std::optional<qint64> libraryFolderId)
{
    const auto withCopies = [&](const QList<Track>& tracks) {
        return repository.trackPathsAndFolders(withKavroCopies(repository, tracks, libraryFolderId));
    };
    return std::visit(
        Overloaded{
            [&](const Track& track) {
                // The track's own record is looked up by id and path together; those of its
                // copies, if it has some, follow it.
                return QList<TrackPathAndFolder>{repository.trackPathAndFolder(track.id, track.path)}
                    + repository.trackPathsAndFolders(kavroCopiesOf(repository, {track}, libraryFolderId));
            },
            [&](const LibraryRemovalRequest::Album& album) {
                return withCopies(repository.tracksForAlbumArtist(album.key(), libraryFolderId));
            },
            [&](const LibraryRemovalRequest::Albums& albums) {
                QList<TrackPathAndFolder> records;
                // Only an estimate to save regrowing: the albums' own counts are summed, and
                // copies can take the list beyond it.
                qsizetype capacity = 0;
                for (const AlbumSummary& album : albums)
                    capacity += qsizetype(album.trackCount);
                records.reserve(capacity);
                for (const AlbumSummary& album : albums)
                    records += withCopies(repository.tracksForAlbumArtist(ArtworkKey::from(album), libraryFolderId));
                return records;
            },
            [&](const LibraryRemovalRequest::Artist& artist) {
                return withCopies(keepFolder(repository, repository.tracksForArtist(artist.name), libraryFolderId));
            },
            [&](const LibraryRemovalRequest::Genre& genre) {
                return withCopies(keepFolder(repository, repository.tracksForGenre(genre.name), libraryFolderId));
            },
        },
        target);
}

// Turns files deleted into songs done, since the bar counts songs while the deletion reports
// files. The result stops short of the full count, which is set once the rows are gone. With 10
// files for 5 songs, 5 files give 5/10 of 4, so 2, and all 10 give 4.
int LibraryModel::removalProgressCompleted(int fileCompleted, int fileTotal, int trackTotal)
{
    // Without songs there is no scale to map to, so the file count passes through unchanged.
    if (trackTotal <= 0)
        return fileCompleted;
    if (fileTotal <= 0)
        return 0;
    // The last song is held back for the row deletion: 12 songs stop at 11 while files go. A
    // single song has nothing to hold back, so its cap is 1.
    const int cap = trackTotal > 1 ? trackTotal - 1 : 1;
    // One file per song needs no scaling, and counting directly avoids rounding: 5 of 10 files
    // shows 5, where scaling to the cap of 9 would give 4.5, cut to 4.
    if (fileTotal == trackTotal)
        return std::min(fileCompleted, cap);
    const int scaled = int(double(fileCompleted) / double(fileTotal) * double(cap));
    return std::clamp(scaled, 0, cap);
}

// Makes the request the sheet shows and the removal later carries out. The target alone says what
// was chosen; the plan says which files may go, and the counted paths fix the songs that were
// offered. Without a repository the plan stays empty and no paths are counted.
LibraryRemovalRequest LibraryModel::buildRemovalRequest(const LibraryRemovalRequest::Target& target)
{
    LibraryRemovalRequest request;
    request.target = target;
    // Held in the request, so the removal keeps to the folder whose page was open here even if the
    // user has moved on by the time it runs.
    request.libraryFolderId = albumDrillLibraryFolderId();
    request.provenancePlan = LibraryRemovalProvenancePlan::empty();
    if (const std::shared_ptr<LibraryRepository> repo = repository()) {
        try {
            const QList<TrackPathAndFolder> records = trackPathRecords(target, *repo, request.libraryFolderId);
            request.provenancePlan = repo->libraryRemovalProvenancePlan(records);
            // The paths of all the songs found, copies included. coveredTracks skips a song whose
            // path is not in this set, which ties the removal to what the sheet counted.
            QSet<QString> counted;
            counted.reserve(records.size());
            for (const TrackPathAndFolder& record : records)
                counted.insert(record.path);
            request.countedPaths = std::move(counted);
            // Asked for the linked files, the deletion refuses every one when any lies in a library
            // folder not confirmed on this computer: the sheet offers only what can be done. A path
            // outside every folder is left to the deletion, which names it as it refuses.
            if (!request.provenancePlan.deviceLocalPaths.isEmpty()) {
                // Two sets of roots are compared: the folders deletion is allowed in, and all the
                // folders the library lists. A file in the second but not the first is one the
                // deletion would refuse.
                const QList<PermanentDeletionRoot> confirmed = repo->permanentDeletionRoots();
                QList<PermanentDeletionRoot> listed;
                for (const LibraryFolderRoot& folder : libraryFolders())
                    listed.append(PermanentRemovalService::rootForFolder(folder.pathPrefix));
                // With folders A and B listed and only A confirmed, a file in B is counted, while
                // one in A is not, nor is one outside both.
                request.provenancePlan.deviceLocalOutOfReachCount = int(std::count_if(
                    request.provenancePlan.deviceLocalPaths.cbegin(), request.provenancePlan.deviceLocalPaths.cend(),
                    [&](const QString& path) {
                        return !PermanentRemovalService::liesInsideRoot(path, confirmed)
                            && PermanentRemovalService::liesInsideRoot(path, listed);
                    }));
            }
        } catch (const std::exception&) {
            // A plan that cannot be made deletes no file; the rows still go.
            request.provenancePlan = LibraryRemovalProvenancePlan::empty();
            // Reset rather than left empty or half filled: with no set the filter in coveredTracks
            // is off and the rows go, whereas an empty set would make it skip every song.
            request.countedPaths.reset();
        }
    }
    return request;
}

// Opens the confirmation. When some songs still wait to be read, a first sheet marked as reading
// goes up at once and is replaced by the full request after the reading, so the plan is made from
// up-to-date rows.
void LibraryModel::requestRemoval(const LibraryRemovalRequest::Target& target)
{
    if (!anySongOwedAReading()) {
        presentRemovalRequest(buildRemovalRequest(target));
        return;
    }
    LibraryRemovalRequest reading;
    reading.target = target;
    reading.libraryFolderId = albumDrillLibraryFolderId();
    reading.readingSongs = true;
    presentRemovalRequest(reading);
    // The placeholder's id goes with the callback. If the sheet was closed, or another removal was
    // asked for meanwhile, the active id no longer matches and the late result is dropped.
    readOwedSongsOnceFolderIsConfirmed([this, id = reading.id, target](int read) {
        // A sheet dismissed meanwhile is not brought back.
        if (!activeRemovalRequest() || activeRemovalRequest()->id != id)
            return;
        LibraryRemovalRequest::Target counted = target;
        const std::shared_ptr<LibraryRepository> repo = repository();
        // Songs read meanwhile may have left the album, the artist or the genre: the count the
        // caller showed is taken again.
        if (read > 0 && repo) {
            const std::optional<qint64> folder = activeRemovalRequest()->libraryFolderId;
            try {
                // These three carry a count that was filled in by the caller and can be stale by
                // now. Tracks and lists of albums fall to the generic lambda at the end, which
                // leaves them as they are; the exact overloads win over it where they fit. Copies
                // are not added to these counts.
                std::visit(Overloaded{[&](LibraryRemovalRequest::Album& album) {
                                          album.trackCount = int(repo->tracksForAlbumArtist(album.key(), folder).size());
                                      },
                                      [&](LibraryRemovalRequest::Artist& artist) {
                                          artist.trackCount = int(keepFolder(*repo, repo->tracksForArtist(artist.name), folder).size());
                                      },
                                      [&](LibraryRemovalRequest::Genre& genre) {
                                          genre.trackCount = int(keepFolder(*repo, repo->tracksForGenre(genre.name), folder).size());
                                      },
                                      [](auto&) {}},
                           counted);
            } catch (const std::exception&) {
                // The count shown stays the caller's; the removal still takes only what the sheet listed.
            }
        }
        presentRemovalRequest(buildRemovalRequest(counted));
    });
}

// Puts a request up with a fresh coordinator: the choice to delete linked files is off and no
// progress is left from an earlier removal, so that choice has to be made anew for each sheet. The
// active request is set last, when the coordinator is ready for it.
void LibraryModel::presentRemovalRequest(const LibraryRemovalRequest& request)
{
    libraryRemovalCoordinator.setPendingRequest(request);
    libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(false);
    libraryRemovalCoordinator.resetProgress();
    setActiveRemovalRequest(request);
}

// Undoes presentRemovalRequest field by field. It also closes the sheet after a removal that
// deleted rows, so it must leave nothing behind that the next request could inherit.
void LibraryModel::dismissLibraryRemoval()
{
    libraryRemovalCoordinator.setPendingRequest(std::nullopt);
    libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(false);
    libraryRemovalCoordinator.resetProgress();
    setActiveRemovalRequest(std::nullopt);
}

// Carries out a confirmed removal in turns between the worker and the main thread: the worker
// resolves the songs, the main thread starts the progress, the worker deletes files, rows and
// artwork, and the main thread applies the outcome. It returns before the work is done; done gets
// an empty value after a whole removal, or the message of what stopped it.
void LibraryModel::performLibraryRemoval(const LibraryRemovalRequest& request, LibraryRemovalCoordinator& coordinator,
                                         std::function<void(std::optional<QString>)> done)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        if (done)
            done(QStringLiteral("Library isn\u2019t ready yet."));
        return;
    }
    // The checkbox is read once, here: flipping it while the removal runs changes nothing.
    QStringList paths = request.provenancePlan.kavroLibraryPaths;
    // The Kavro Library's own files go with every removal the plan names them in; the linked files
    // join only when the box is ticked.
    if (coordinator.deleteDeviceLocalFilesFromDisk())
        paths += request.provenancePlan.deviceLocalPaths;
    // The model and the coordinator can go away while the worker is busy, so the steps hold them
    // weakly and test them on arrival. The repository and the cache are shared pointers, which
    // keep them alive for the worker.
    QPointer<LibraryModel> self(this);
    QPointer<LibraryRemovalCoordinator> progress(&coordinator);
    Scheduler* scheduler = &m_scheduler;
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    // The one way a failure is reported: its sentence goes to the model, the progress is cleared
    // if it is still running, and done is told. It does not close the sheet, so a removal that
    // changed nothing leaves its request up.
    const auto fail = [self, progress, done](std::exception_ptr error) {
        QString message;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            message = LibraryErrorDescription::securityBookmarkUserMessage(e);
        }
        if (self)
            self->setLastError(message);
        if (progress && progress->isWorking())
            progress->resetProgress();
        if (done)
            done(message);
    };
    // Each step posts the next to the main thread; a yield between them lets other work run.
    const auto onMain = [scheduler, self](std::function<void()> step) { scheduler->post(std::move(step), 0, self.data()); };
    QThreadPool* pool = &m_libraryWorkPool;
    const QString journal = removalJournalPath();

    onMain([=] {
        (void)QtConcurrent::run(pool, [repo, request] { return coveredTracks(*repo, request); })
            .then(QtFuture::Launch::Sync, [=](QFuture<CoveredTracks> read) {
                // A synchronous continuation can run on the worker that finished the read, so
                // everything touching the model is posted to the main thread from here.
                onMain([=]() mutable {
                    CoveredTracks covered;
                    try {
                        // The continuation takes the future and not its value, so it also runs
                        // after a failed read; asking for the result throws that failure here,
                        // where it can be reported.
                        covered = read.result();
                    } catch (...) {
                        return fail(std::current_exception());
                    }
                    if (!self || !progress)
                        return;
                    const int n = int(covered.ids.size());
                    // The position of the bar while rows are deleted, one song short of the end:
                    // 11 of 12. With one song it is 1 and with none 0. The full n is shown only
                    // once the outcome has landed.
                    const int m = n > 1 ? n - 1 : n;
                    progress->beginRemoval(n, paths.isEmpty() ? kUpdatingLibrary : kDeletingFiles);
                    // Called from the worker as files go. The mapping is done there and only the
                    // resulting number is posted, with the coordinator tested again when it
                    // arrives.
                    auto onProgress = [=](int completed, int total) {
                        const int mapped = removalProgressCompleted(completed, total, n);
                        onMain([progress, mapped] {
                            if (progress)
                                progress->updateProgress(mapped, std::nullopt, kDeletingFiles);
                        });
                    };
                    auto onPhase = [=](const QString& phase) {
                        onMain([progress, m, phase] {
                            if (progress)
                                progress->updateProgress(m, std::nullopt, phase);
                        });
                    };
                    const auto rowsPhase = [=] {
                        if (progress)
                            progress->updateProgress(m, std::nullopt, kUpdatingLibrary);
                    };
                    // Files, then rows, then the cached artwork, all on the worker. When a file cannot
                    // be deleted, the rows of the files deleted before it still go, so the library
                    // never lists a file that is gone; then the failure is reported.
                    onMain([=] {
                        (void)QtConcurrent::run(pool, [=] {
                            RemovalWork work;
                            // Starts as every covered row and is narrowed only if the file
                            // deletion fails, so a removal with no files to delete takes them all.
                            QList<qint64> ids = covered.ids;
                            QStringList deleting = paths;
                            try {
                                // A file whose song left what is removed while the sheet was up (read
                                // again from its file, edited) stays, as its row does.
                                deleting.removeIf([&](const QString& path) {
                                    // Only a path that still has a row outside this removal is
                                    // dropped. A path with no row left in the library stays in the
                                    // list, since no song would lose its file.
                                    return !covered.idByPath.contains(path) && repo->trackId(path).has_value();
                                });
                                // With nothing left to delete on disk, the journal and the folder
                                // checks are skipped and the rows go directly.
                                if (!deleting.isEmpty()) {
                                    // A library that cannot take the rows' removal keeps the files too.
                                    repo->ensureWritable();
                                    const QList<PermanentDeletionRoot> roots = repo->permanentDeletionRoots();
                                    // Before the first file goes: a kill leaves what the next launch finishes.
                                    writeRemovalJournal(journal, covered.idByPath, deleting);
                                    // Caught here and not by the outer handler, so the row
                                    // deletion below still runs for the files that are already
                                    // gone. Other kinds of exception do go to the outer handler
                                    // and leave the rows for the journal.
                                    try {
                                        PermanentRemovalService::deleteFiles(deleting, roots, onProgress, onPhase);
                                    } catch (const PermanentRemovalError& error) {
                                        work.error = std::current_exception();
                                        // A path refused because its folder is away (not deletable now) says so.
                                        if (error.kind() == PermanentRemovalError::Kind::pathOutsideLibraryRoot
                                            || error.kind() == PermanentRemovalError::Kind::libraryRootUnavailable
                                            || error.kind() == PermanentRemovalError::Kind::folderNotFound) {
                                            const QString path = error.path().isEmpty() ? deleting.constFirst() : error.path();
                                            // This lookup only improves the message. If it fails,
                                            // the deletion's own error, stored above, is the one
                                            // reported.
                                            try {
                                                if (const std::optional<LibraryFolderRoot> away =
                                                        LibraryFolderReach::unreachableFolderHolding(repo->allLibraryFolders(), path))
                                                    work.error = std::make_exception_ptr(PermanentRemovalError::folderUnreachable(*away, path));
                                            } catch (const std::exception&) {
                                            }
                                        }
                                        // From all covered rows down to those of the files that
                                        // went. If 2 of 10 files were deleted before the stop, two
                                        // ids come back here and the error is reworded with 2 and
                                        // 10; if none went, the list stays empty and the first
                                        // error stands.
                                        ids.clear();
                                        // A refused path stops the removal before any file goes; a
                                        // deletion that failed midway (a file, or an emptied folder
                                        // after every file went) names the files it left gone: their
                                        // rows go too, and only theirs.
                                        for (const QString& path : error.gonePaths())
                                            if (const auto id = covered.idByPath.find(path); id != covered.idByPath.end())
                                                ids.append(*id);
                                        // Stopped midway: the sentence says what went as well as what did not.
                                        if (!ids.isEmpty())
                                            work.error = std::make_exception_ptr(
                                                PermanentRemovalError::stoppedMidway(error, int(ids.size()), int(deleting.size())));
                                    }
                                }
                                scheduler->post(rowsPhase, 0, progress.data());
                                repo->deleteTracks(ids);
                                // Set only after the rows are deleted. If that throws, the list
                                // stays empty and the main thread does not treat songs as gone
                                // that are still listed.
                                work.removedIds = ids;
                                // The journal goes last, after the rows. Removed earlier, a kill
                                // between files and rows would leave rows without files and
                                // nothing for the next launch to finish from.
                                if (!deleting.isEmpty())
                                    QFile::remove(journal);
                                // After a partial removal the albums can still have songs that
                                // show the artwork, so it is evicted only when everything went.
                                if (!work.error && cache) {
                                    if (const auto* artist = std::get_if<LibraryRemovalRequest::Artist>(&request.target))
                                        cache->evictAlbums(artist->name);
                                    else
                                        for (const ArtworkKey& album : covered.albums)
                                            cache->evictAlbum(album);
                                }
                            } catch (...) {
                                // Takes the place of any error noted before. Rows deleted by then
                                // stay in removedIds, so they still leave the surfaces even if a
                                // later step, such as the eviction, threw.
                                work.error = std::current_exception();
                            }
                            return work;
                        }).then(QtFuture::Launch::Sync, [=](const RemovalWork& work) {
                            onMain([=] {
                                if (!self)
                                    return;
                                self->pruneRemovedTracks(work.removedIds);
                                // Nothing went, so there is no surface to refresh and the sheet
                                // stays. With some rows gone the code carries on as after a
                                // success and reports the error further down.
                                if (work.error && work.removedIds.isEmpty())
                                    return fail(work.error);
                                // Songs removed before a stop leave every surface and the queue as
                                // after a whole removal; the stop is said after that.
                                self->indexing.bumpArtworkRevision();
                                if (PlaybackEngine* engine = self->playbackEngine())
                                    engine->removeTracksFromQueue(QSet<qint64>(work.removedIds.cbegin(), work.removedIds.cend()));
                                if (progress)
                                    progress->updateProgress(n, std::nullopt, kUpdatingLibrary);
                                self->dismissLibraryRemoval();
                                // A step of its own, so the sheet closes before the lists are read
                                // again. The request is copied into it because dismissing has just
                                // cleared the model's.
                                onMain([self, request] {
                                    if (self)
                                        self->refreshAfterLibraryRemoval(request);
                                });
                                if (work.error)
                                    return fail(work.error);
                                // Dismissing resets the model's own coordinator; the one passed in
                                // may be another, which is then still marked as working.
                                if (progress && progress->isWorking())
                                    progress->resetProgress();
                                if (done)
                                    done(std::nullopt);
                            });
                        });
                    });
                });
            });
    });
}

// Takes removed ids out of the favourites in all the places that keep them: the set, the ordered
// list and the stored setting. They must change together, or a deleted id would come back from the
// one left out. The orphan cleanup uses it as well.
void LibraryModel::pruneRemovedTracks(const QList<qint64>& ids)
{
    const QSet<qint64> removed(ids.cbegin(), ids.cend());
    QSet<qint64> favourites = favouriteTrackIds();
    for (const qint64 id : removed)
        favourites.remove(id);
    setFavouriteTrackIds(favourites);
    favouriteTrackIdOrder.removeIf([&](qint64 id) { return removed.contains(id); });
    m_settings.setIntList(QStringLiteral("favouriteTrackIds"), favouriteTrackIdOrder);
}

// The open panel and the cached list it reopens from lose the removed track at once, so neither
// shows nor plays it; a panel left without tracks closes.
void LibraryModel::dropTrackFromAlbumsExpansion(qint64 trackId)
{
    const auto without = [trackId](QList<Track> tracks) {
        tracks.removeIf([trackId](const Track& t) { return t.id == trackId; });
        return tracks;
    };
    // Every cached album is filtered, even with no panel open, since a later opening is filled
    // from this cache.
    for (auto it = expandedAlbumTracksCache.begin(); it != expandedAlbumTracksCache.end(); ++it)
        *it = without(*it);
    if (!albumsExpanded || albumsExpandedTracksLoading())
        return;
    const QList<Track> kept = without(albumsExpandedTracks());
    // Same length means the track was not in the open panel, so it is left alone and not applied
    // again.
    if (kept.size() == albumsExpandedTracks().size())
        return;
    if (kept.isEmpty())
        return collapseAlbumsExpansion(false);
    applyAlbumsExpansionState(LibraryNavigation::AlbumsExpansion{albumsExpanded->artist, albumsExpanded->album, albumsExpanded->release}, kept, false, false);
}

// Brings the lists and the open page in line after rows were deleted. What depends on the old
// lists is noted before the reload, then the browse data is read again, then each kind of target
// closes or reloads only what showed it.
void LibraryModel::refreshAfterLibraryRemoval(const LibraryRemovalRequest& request)
{
    // The genre list's choice, removed, passes to the genre after it still listed (else the one before).
    QStringList genresBefore;
    // Names are copied before the reload, because afterwards the removed genre's place among its
    // neighbours can no longer be found. The list stays empty when another genre is chosen, and
    // the choice is then left as it is.
    if (const auto* genre = std::get_if<LibraryRemovalRequest::Genre>(&request.target); genre && genreListSelection() == genre->name)
        for (const BrowseTagSummary& listed : orderedGenresForListBrowse())
            genresBefore.append(listed.name);
    // The last song of a page opened by a name (an album, an artist, a genre), removed there by the
    // user, closes the page as removing its album does: nothing is left to show or play.
    if (const auto* track = std::get_if<Track>(&request.target); track && navigation.drill()) {
        using Route = LibraryNavigation::DrillRoute;
        const Route& shown = *navigation.drill();
        const auto& context = navigation.drillContext();
        const bool byName = !shown.as<Route::PlaylistDetail>() && !shown.as<Route::SmartPlaylistComposer>();
        // The context must belong to the page shown, or another page's tracks would decide. The
        // test for an empty list is needed too: all_of is true of no tracks at all and would close
        // a page that has listed none yet.
        if (byName && context && context->route == shown && !context->tracks.isEmpty()
            && std::all_of(context->tracks.cbegin(), context->tracks.cend(), [&](const Track& t) { return t.id == track->id; }))
            closeDrill();
    }
    reloadBrowseMetadata(false);
    // Taken after the close above, so a page that has just been closed is not reloaded below.
    const auto& drill = navigation.drill();
    // A search still waiting for its delay is cancelled first, so the results are fetched once,
    // now, and not a second time when the delay ends.
    const auto searchRefresh = [this] {
        if (searchDebounceTask)
            searchDebounceTask->cancel();
        searchDebounceTask.reset();
        performGroupedSearch();
    };
    const auto drillAlbumIs = [&](const ArtworkKey& album) {
        const auto* open = drill ? drill->as<LibraryNavigation::DrillRoute::Album>() : nullptr;
        return open && open->key() == album;
    };
    const auto expandedIs = [&](const ArtworkKey& album) { return albumsExpanded && *albumsExpanded == album; };
    // A single track is handled on its own and returns: its page is reloaded and not closed, since
    // other songs may remain on it. The code after this is for whole groups.
    if (const auto* track = std::get_if<Track>(&request.target)) {
        dropTrackFromAlbumsExpansion(track->id);
        if (navigation.section() == Section::songs)
            loadSongsPage(true);
        if (drill)
            loadDrillTracks();
        if (navigation.section() == Section::search)
            searchRefresh();
        return;
    }
    if (const auto* album = std::get_if<LibraryRemovalRequest::Album>(&request.target)) {
        if (expandedIs(album->key()))
            collapseAlbumsExpansion(true);
        albumGridSelectionState.removeAlbumKey(album->key().storageKey());
        if (drillAlbumIs(album->key()))
            closeDrill();
    } else if (const auto* albums = std::get_if<LibraryRemovalRequest::Albums>(&request.target)) {
        // Both answers are collected over all the albums before anything changes, so the panel and
        // the page are each closed at most once.
        bool collapse = false;
        bool close = false;
        for (const AlbumSummary& listed : *albums) {
            collapse = collapse || expandedIs(ArtworkKey::from(listed));
            close = close || drillAlbumIs(ArtworkKey::from(listed));
        }
        if (collapse)
            collapseAlbumsExpansion(true);
        albumGridSelectionState.clearBulkSelection();
        if (close)
            closeDrill();
    } else if (const auto* artist = std::get_if<LibraryRemovalRequest::Artist>(&request.target)) {
        // An artist's page can be open under either of two routes, and the second is recognised by
        // its headline, so both are tested.
        const auto* open = drill ? drill->as<LibraryNavigation::DrillRoute::Artist>() : nullptr;
        if (open && open->name == artist->name)
            closeDrill();
        else if (drill && drill->as<LibraryNavigation::DrillRoute::BrowseArtist>()
                 && navigation.browseArtistDrillHeadline() == artist->name)
            closeDrill();
    } else if (const auto* genre = std::get_if<LibraryRemovalRequest::Genre>(&request.target)) {
        const auto* open = drill ? drill->as<LibraryNavigation::DrillRoute::Genre>() : nullptr;
        if (open && open->name == genre->name)
            closeDrill();
        // The list rebuilt under the reload may have chosen another row meanwhile.
        if (!genresBefore.isEmpty()) {
            QStringList genresNow;
            for (const BrowseTagSummary& listed : orderedGenresForListBrowse())
                genresNow.append(listed.name);
            // Compares the names before and after to find the row that takes over. When there is
            // none, the choice is cleared.
            const std::optional<qsizetype> next = ListKeys::indexAfterChange(genresBefore, genre->name, genresNow);
            setGenreListSelection(next ? std::optional<QString>(genresNow.at(*next)) : std::nullopt);
        }
        const QList<BrowseTagSummary>& listed = genres();
        // The pin is dropped only if the genre has left the list. A removal kept to one folder, or
        // one stopped midway, can leave songs of that genre elsewhere.
        if (std::none_of(listed.cbegin(), listed.cend(), [&](const BrowseTagSummary& g) { return g.name == genre->name; }))
            unpinGenre(genre->name);
        if (navigation.section() == Section::songs)
            loadSongsPage(true);
    }
    if (navigation.section() == Section::search)
        searchRefresh();
}

// Runs a change of the index on the calling thread and refreshes what shows it. A second change
// while one is running is ignored without a message; the folder removal shares the flag, so the
// two cannot overlap. If the change throws, its sentence is shown and the reload is skipped.
void LibraryModel::runLibraryIndexMutation(const std::function<void(LibraryRepository&)>& change)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || libraryIndexMutationInProgress)
        return;
    libraryIndexMutationInProgress = true;
    try {
        change(*repo);
        reloadBrowseMetadata(false);
        indexing.bumpArtworkRevision();
        refreshSurfaceAfterIndexChange();
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
    }
    // Reached after a failure as well, since the handler above does not return; otherwise every
    // later change would be refused.
    libraryIndexMutationInProgress = false;
}

namespace {

// A total of zero stands for a count not known yet and gives the sentence without numbers. With
// 1200 of 5000 an English locale reads 1,200 of 5,000 songs. All values go into one arg call, so a
// percent sign and digit in the folder's label are not taken for a placeholder.
QString folderRemovalSentence(const QString& label, qint64 removed, qint64 total)
{
    if (total == 0)
        return QStringLiteral("Removing \u201C%1\u201D from the library\u2026").arg(label);
    const QLocale locale;
    return QStringLiteral("Removing \u201C%1\u201D from the library: %2 of %3 %4\u2026")
        .arg(label, locale.toString(removed), locale.toString(total), total == 1 ? QStringLiteral("song") : QStringLiteral("songs"));
}

} // namespace

// Removes a folder and its songs on the worker while the window shows the count. Progress and
// outcome come back through the main thread's queue: the first progress call takes the folder off
// the lists, later ones only change the sentence, and the landing clears the status and reloads.
// The folder the app manages itself is refused.
void LibraryModel::removeLibraryFolder(qint64 id)
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.removeFolder"), {{QStringLiteral("folderId"), QString::number(id)}});
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    if (row != folders.cend() && row->isKavroLibraryManaged(m_settings))
        return;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || libraryIndexMutationInProgress)
        return;
    libraryIndexMutationInProgress = true;
    // Copied now, because the first progress call replaces the folder list the row points into. A
    // folder not listed is still removed, under an empty label.
    const QString label = row != folders.cend() ? row->label : QString();
    setLibraryFolderRemovalStatus(folderRemovalSentence(label, 0, 0));
    // On the library work pool, a bounded number of songs a write; the window keeps painting and
    // shows the count. The folder leaves the lists with the first write.
    QPointer<LibraryModel> self(this);
    struct Outcome {
        std::optional<QString> error;
        int foldersLeft = 0;
    };
    (void)runOnPoolThenLand(m_libraryWorkPool, this, [repo, id, label, self] {
            Outcome outcome;
            // Lives on the worker and marks whether the folder list has been sent. Only the first
            // progress call reads it from the repository; later ones carry an empty list that is
            // not used.
            bool listed = false;
            try {
                repo->deleteLibraryFolder(id, [&](qint64 removed, qint64 total) {
                    const QList<LibraryFolderRoot> remaining = listed ? QList<LibraryFolderRoot>() : repo->allLibraryFolders();
                    // Queued like the landing below, so none arrives after it.
                    QMetaObject::invokeMethod(self.data(), [self, label, removed, total, remaining, first = !listed] {
                        // No status means the removal has landed, and a late count must not bring
                        // the sentence back.
                        if (!self || !self->libraryFolderRemovalStatus())
                            return;
                        if (first) {
                            self->setLibraryFolders(remaining);
                            self->refreshSurfaceAfterIndexChange();
                        }
                        self->setLibraryFolderRemovalStatus(folderRemovalSentence(label, removed, total));
                    }, Qt::QueuedConnection);
                    // Set after the call is queued, because the capture above takes its first flag
                    // from the old value.
                    listed = true;
                });
                outcome.foldersLeft = repo->libraryFolderCount();
            } catch (const std::exception& error) {
                outcome.error = LibraryErrorDescription::userMessage(error);
            }
            return outcome;
        },
        [this, id](const Outcome& outcome) {
            // Cleared before anything else, on success and failure alike, so further index changes
            // are accepted again.
            libraryIndexMutationInProgress = false;
            setLibraryFolderRemovalStatus(std::nullopt);
            if (outcome.error) {
                setLastError(*outcome.error);
            } else {
                // With the last folder gone, the saved bookmark and the access warnings have no
                // folder left to refer to.
                if (outcome.foldersLeft == 0) {
                    folderStore.clearSavedBookmark();
                    setLibraryFolderAccessIssues({});
                }
                if (selectedLibraryFolderId() == id)
                    setSelectedLibraryFolderId(std::nullopt);
            }
            // Done after a failure too: the songs go in several writes, and those made before the
            // error have already changed the library.
            reloadBrowseMetadata(false);
            indexing.bumpArtworkRevision();
            refreshSurfaceAfterIndexChange();
        });
}

// Reloads the list in view after an index change, if it is the songs list with no page open over
// it, or a search. Other sections are left to the callers, which reload the browse data before
// coming here.
void LibraryModel::refreshSurfaceAfterIndexChange()
{
    if (navigation.section() == Section::songs && !navigation.drill()) {
        m_scheduler.post([this] { loadSongsPage(true); }, 0, this);
    } else if (navigation.section() == Section::search) {
        if (searchDebounceTask)
            searchDebounceTask->cancel();
        searchDebounceTask.reset();
        performGroupedSearch();
    }
}

// Empties the library in one index change: rows and artwork first, then all the model keeps about
// them. If deleting the rows throws, the favourites and the queue are untouched, as nothing after
// it runs. Without an artwork cache nothing is done.
void LibraryModel::clearEntireLibraryDatabaseIndex()
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.clearEntireIndex"), {});
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    if (!cache)
        return;
    runLibraryIndexMutation([&](LibraryRepository& repo) {
        repo.deleteAllTracksFromLibraryIndex();
        cache->clearEntireArtworkDiskAndDatabase();
        if (!favouriteTrackIds().isEmpty())
            setFavouriteTrackIds({});
        // The ordered list and the stored setting are cleared along with the set, or the ids of
        // deleted rows would stay behind in the settings.
        favouriteTrackIdOrder.clear();
        m_settings.setIntList(QStringLiteral("favouriteTrackIds"), {});
        if (!favouriteAlbumKeys().isEmpty())
            setFavouriteAlbumKeys({});
        if (!favouriteAlbumKeyOrder().isEmpty())
            setFavouriteAlbumKeyOrder({});
        if (!homeFavouriteAlbums().isEmpty())
            setHomeFavouriteAlbums({});
        m_settings.setStringList(QStringLiteral("favouriteAlbumKeys"), {});
        if (lastError())
            setLastError(std::nullopt);
        // The pending metadata edits and their messages refer to rows that are gone, so they are
        // cleared with them.
        emptyMetadataPatchRowState();
        setMetadataPatchApplyFailedTrackIds({});
        setMetadataLastActionMessage(std::nullopt);
        setMetadataPatchApplyLastErrorMessage(std::nullopt);
        if (!libraryFolderAccessIssues().isEmpty())
            setLibraryFolderAccessIssues({});
        if (PlaybackEngine* engine = playbackEngine())
            engine->replaceQueue({}, 0, true, false, true);
    });
}

void LibraryModel::removeOrphanTrackRowsFromLibraryIndex()
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.removeOrphanRows"), {});
    runLibraryIndexMutation([&](LibraryRepository& repo) {
        // Read before the deletion, since afterwards the rows that would identify the orphans no
        // longer exist. The queue and the favourites are cleaned from this set.
        const QSet<qint64> orphans = repo.orphanTrackIdsNotInAnyConfiguredFolder();
        repo.deleteTracksOrphanedFromConfiguredFolders();
        // Leaves only this change; runLibraryIndexMutation still reloads the lists after it.
        if (orphans.isEmpty())
            return;
        if (PlaybackEngine* engine = playbackEngine())
            engine->removeTracksFromQueue(orphans);
        pruneRemovedTracks(QList<qint64>(orphans.cbegin(), orphans.cend()));
    });
}

} // namespace kavro
