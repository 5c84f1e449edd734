// A paired device's shelf on the model: opening it, its refresh and the rules the refresh uses (shelf
// rows, the track order, album rows, the storage warning), the labels of its sync block and of the
// sidebar's device rows, and the actions that change what the device gets. The store calls run on
// the model's one serial device-library pool, in the order they were asked for, and come back
// queued: a refresh's results land only while its device is still the one selected, and a newer
// refresh drops an older one's.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"
#include "KavroApp/Model/RunOnPool.h"

#include <cmath>
#include <limits>
#include <QCollator>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <vector>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/ByteCountText.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/FreedOffMainThread.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/RelativeDateText.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"

namespace kavro {

namespace {

using Kind = DeviceLibraryAssignmentKind;

} // namespace

// Everything a refresh reads, in the order it reads it; error set when a read failed.
struct LibraryModel::DeviceShelfRead {
    QList<DeviceLibraryShelfItem> items;
    // This counts the ids the store resolved, not the rows found for them, so it can exceed the
    // size of the track list when an id has no track.
    int resolvedTrackCount = 0;
    QList<Track> tracks;
    QList<AlbumSummary> albums;
    // Album releases by track id. A track without an entry reads as an empty release wherever this
    // is looked up with value().
    QHash<qint64, QString> releases;
    QList<DeviceLibraryPlaylistDiff> diffs;
    DeviceLibraryStorageStatus storage;
    std::optional<DeviceLibrarySettings> settings;
    DeviceLibraryShelfSyncStatus syncStatus;
    // Titles of the tracks whose file gave no size, in shelf order. The same tracks add nothing to
    // the assigned bytes.
    QStringList missingAudioTitles;
    std::optional<QString> error;
};

namespace {

QString platformLabel(const QString& platform)
{
    // The comparison ignores case, and both "ios" and "iphone" read as iPhone. A platform not
    // known here is shown exactly as it was stored.
    const QString lower = Text::lowercased(platform);
    if (lower == u"ipad")
        return QStringLiteral("iPad");
    if (lower == u"iphone" || lower == u"ios")
        return QStringLiteral("iPhone");
    return platform;
}

QString trackCountText(int count) { return count == 1 ? QStringLiteral("1 track") : QString::number(count) + QStringLiteral(" tracks"); }

// The album a shelf track belongs to: its names by the keys the browse groups them by, so that
// spellings of one album are one shelf album.
QString albumIdentityOf(const Track& track, const QHash<qint64, QString>& releases)
{
    // Grouping in deviceLibraryAlbums and lookup in deviceLibraryTracks both go through this one
    // function for a track, so that an album row finds the tracks it was built from. A change to
    // the identity has to reach both.
    return DeviceLibraryStore::albumIdentity(track.artist, track.album, releases.value(track.id));
}

// The refresh's reads that do not wait on each other run here side by side (the serial device
// pool keeps the order of refreshes and actions; this one only shortens a refresh).
QThreadPool& shelfReadPool()
{
    // At least two threads, otherwise half the ideal count: 8 gives 4, while 1 or 2 still give 2.
    // The static pointer is set up once, on first use, and shared by all refreshes.
    static QThreadPool* const pool =
        namedPool(QStringLiteral("kavro.deviceShelf.reads"), std::max(2, QThread::idealThreadCount() / 2));
    return *pool;
}

// The shelf's lists as the model held them: a device of some thousand tracks takes milliseconds to
// free, more than a frame's share. What the shelf lets go of is kept here until the model and the
// views have dropped their copies, then freed on the release worker.
struct ShelfLists {
    QList<LibraryModel::DeviceLibraryShelfItem> items;
    QList<Track> tracks;
    QList<AlbumSummary> albums;
    QStringList missingAudioTitles;
};

ShelfLists heldShelfLists(const LibraryModel& model)
{
    // These are implicitly shared copies, so taking them costs only reference counts. They must be
    // taken before the setters empty or replace the model's lists; otherwise the model's copy
    // could be the last one, and the freeing would happen in the setter.
    return {model.deviceLibraryShelfItems(), model.deviceLibraryResolvedTracks(), model.deviceLibraryResolvedAlbums(),
            model.deviceLibraryMissingAudioTitles()};
}

void releaseOffMainThread(ShelfLists lists)
{
    // The lists move into one shared holder, and reset() drops it inside the worker's call. Call
    // this after the setters have run, so that the model no longer holds the lists.
    freeOffMainThread([gone = std::make_shared<ShelfLists>(std::move(lists))]() mutable { gone.reset(); });
}

// Work run beside the caller's on that pool. It is always waited for (it may read what the caller
// holds), and its failure becomes the caller's when its result is taken.
template <typename T>
class Beside {
public:
    // The work starts at once, as soon as the pool has a free thread. Any exception is carried in
    // the outcome as a pointer, so it reaches the caller with its own type. T must be default
    // constructible, since a failed outcome still needs a value.
    template <typename Work>
    explicit Beside(Work work)
        : m_future(QtConcurrent::run(&shelfReadPool(), [work = std::move(work)]() -> Outcome {
              try {
                  return {work(), nullptr};
              } catch (...) {
                  return {T(), std::current_exception()};
              }
          }))
    {
    }
    // Waiting here makes captures by reference possible: when the caller's own read throws,
    // unwinding stops at this destructor until the work is done. For that to hold, a Beside must
    // be declared after everything its work refers to, because locals are destroyed in reverse
    // order.
    ~Beside() { m_future.waitForFinished(); }
    Beside(const Beside&) = delete;
    Beside& operator=(const Beside&) = delete;

    T take()
    {
        // result() blocks until the work has ended. A failure is rethrown on the calling thread;
        // if take() is never reached, the failure is dropped, since the destructor only waits.
        Outcome outcome = m_future.result();
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return std::move(outcome.value);
    }

private:
    struct Outcome {
        T value;
        std::exception_ptr error;
    };
    QFuture<Outcome> m_future;
};

// The tracks by id, read in two halves at once: most of a large device's refresh is this read.
QHash<qint64, Track> fetchTracksInHalves(const LibraryRepository& repository, const QSet<qint64>& ids)
{
    // Below 512 ids a second query is not started, and an empty set runs no query at all.
    if (ids.size() < 512)
        return ids.isEmpty() ? QHash<qint64, Track>() : repository.fetchTracks(ids);
    QSet<qint64> first;
    QSet<qint64> second;
    // The first set fills up to half the size, rounded down, and the rest go to the second: 1001
    // ids split into 500 and 501. The halves share no id, so merging them later overwrites
    // nothing.
    for (qint64 id : ids)
        (first.size() < ids.size() / 2 ? first : second).insert(id);
    // This half runs on the read pool while the calling thread reads the other. It holds
    // references to the repository and to the second set, both of which outlive it, even if the
    // read below throws.
    Beside<QHash<qint64, Track>> other([&repository, &second] { return repository.fetchTracks(second); });
    QHash<qint64, Track> tracks = repository.fetchTracks(first);
    tracks.insert(other.take());
    return tracks;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

bool LibraryModel::deviceLibraryTrackSort(const Track& a, const Track& b)
{
    // Each thread builds its own collator once and keeps it, because this runs both on the device
    // pool and wherever else a caller sorts, and a collator object is not to be used by two
    // threads at once.
    thread_local QCollator collator = Collation::localizedCaseInsensitive();
    if (const int artist = collator.compare(a.artist, b.artist); artist != 0)
        return artist < 0;
    if (const int album = collator.compare(a.album, b.album); album != 0)
        return album < 0;
    // A track without a disc number sorts as disc 1, so it mixes with the tracks of a first disc
    // rather than preceding or following the whole album.
    const int discA = a.discNumber.value_or(1);
    const int discB = b.discNumber.value_or(1);
    if (discA != discB)
        return discA < discB;
    // A missing track number becomes the largest value and goes last on its disc: 1, 2, 12, then
    // the unnumbered ones by title. Widening to 64 bits keeps that marker clear of real numbers.
    const qint64 numberA = a.trackNumber ? qint64(*a.trackNumber) : std::numeric_limits<qint64>::max();
    const qint64 numberB = b.trackNumber ? qint64(*b.trackNumber) : std::numeric_limits<qint64>::max();
    if (numberA != numberB)
        return numberA < numberB;
    // Two tracks equal in all of these compare as neither before the other. This is still a valid
    // ordering, but their relative order is then left to the sort, which is why the callers here
    // use a stable one.
    return collator.compare(a.title, b.title) < 0;
}

QList<AlbumSummary> LibraryModel::deviceLibraryAlbums(const QList<Track>& tracks, const QHash<qint64, QString>& albumArtists,
                                                     const QHash<qint64, QString>& releases)
{
    // Groups keep the order their first track came in, so equal titles keep a stable order. A
    // group is its artist, album and release by their keys; it shows the spelling most of its
    // tracks carry (the first bytewise on a tie), as the browse does.
    QHash<QString, int> groupOf;
    // The hash holds indexes into this list rather than pointers, because appending a group may
    // move the ones already there.
    QList<QList<Track>> groups;
    for (const Track& track : tracks) {
        const QString key = albumIdentityOf(track, releases);
        auto found = groupOf.constFind(key);
        if (found == groupOf.cend()) {
            groupOf.insert(key, int(groups.size()));
            groups.append({track});
        } else {
            groups[*found].append(track);
        }
    }
    QList<AlbumSummary> albums;
    albums.reserve(groups.size());
    for (QList<Track>& group : groups) {
        if (!std::is_sorted(group.begin(), group.end(), &LibraryModel::deviceLibraryTrackSort)) // the refresh's are
            std::stable_sort(group.begin(), group.end(), &LibraryModel::deviceLibraryTrackSort);
        AlbumSummary album;
        // All tracks of a group share one release by its key, so the first track can speak for the
        // group. A group is never empty, as it is created with its first track.
        album.release = releases.value(group.first().id);
        QHash<std::pair<QString, QString>, int> spellings;
        for (const Track& track : std::as_const(group))
            ++spellings[{track.artist, track.album}];
        // The search starts from the first track's spelling, and a challenger wins with more
        // tracks, or with as many and a smaller pair. In a group with two tracks under "Abba" and
        // two under "ABBA", the latter is shown, since "B" sorts before "b". The tie rule matters
        // because the hash is walked in no fixed order.
        std::pair<QString, QString> shown{group.first().artist, group.first().album};
        for (auto spelling = spellings.cbegin(); spelling != spellings.cend(); ++spelling)
            if (spelling.value() > spellings.value(shown) || (spelling.value() == spellings.value(shown) && spelling.key() < shown))
                shown = spelling.key();
        album.artist = shown.first;
        album.album = shown.second;
        // The key is made from the spelling chosen above, not from a given track's, so it agrees
        // with the artist and album that the row displays. Removal later hands the same three
        // values and this key to the store.
        album.albumKey = ArtworkKey::storageKey(album.artist, album.album, album.release);
        album.trackCount = int(group.size());
        // The first track after sorting decides the album artist. If the map has no entry for it,
        // the field stays unset, even if another track of the group has one.
        if (const auto albumArtist = albumArtists.constFind(group.first().id); albumArtist != albumArtists.cend())
            album.representativeAlbumArtist = *albumArtist;
        // Plays add up, while the track id and the year are the highest found. Years 2001, none
        // and 2010 give 2010, and an album whose tracks all lack a year has none.
        for (const Track& track : std::as_const(group)) {
            album.playCount += track.playCount;
            album.maxTrackId = std::max(album.maxTrackId, track.id);
            if (track.year && (!album.year || *track.year > *album.year))
                album.year = track.year;
        }
        albums.append(std::move(album));
    }
    QCollator collator = Collation::localizedCaseInsensitive();
    // Only the title is compared, so albums with equal titles stay in group order. For a refresh
    // that order comes from the sorted tracks, and so from the artist.
    std::stable_sort(albums.begin(), albums.end(),
                     [&](const AlbumSummary& a, const AlbumSummary& b) { return collator.compare(a.album, b.album) < 0; });
    return albums;
}

QString LibraryModel::deviceLibraryStorageWarningSentence(qint64 assignedBytes, qint64 effectiveMaxBytes)
{
    return QStringLiteral("Assigned size (") + ByteCountText::file(assignedBytes)
           + QStringLiteral(") exceeds this device\u2019s storage limit (") + ByteCountText::file(effectiveMaxBytes)
           + QStringLiteral("). Sync will stop when the limit is reached.");
}

std::optional<QString> LibraryModel::storageWarning(const DeviceLibraryStorageStatus& status)
{
    // No limit means no warning, and a size exactly at the limit is still within it: 500 bytes
    // assigned against a limit of 500 gives nothing, 501 gives the sentence.
    if (!status.effectiveMaxBytes || status.assignedBytes <= *status.effectiveMaxBytes)
        return std::nullopt;
    return deviceLibraryStorageWarningSentence(status.assignedBytes, *status.effectiveMaxBytes);
}

LibraryModel::DeviceLibraryShelfItem LibraryModel::shelfItem(const DeviceLibraryAssignment& assignment,
                                                             const LibraryRepository* repository, const QList<Playlist>& playlists,
                                                             const QHash<qint64, Track>& loaded)
{
    // One row is made per assignment, whatever can still be found of what it points to. Each kind
    // has a fallback title, so a deleted track or playlist leaves a row the user can see instead
    // of failing the refresh.
    DeviceLibraryShelfItem item;
    item.id = assignment.id;
    switch (assignment.kind) {
    case Kind::album: {
        item.title = assignment.albumTitle.value_or(QStringLiteral("Album"));
        // A missing artist and an empty one are treated alike: the subtitle is then plain "Album",
        // without the separating dot.
        const QString artist = assignment.albumArtist.value_or(QString());
        item.subtitle = artist.isEmpty() ? QStringLiteral("Album") : QStringLiteral("Album \u00b7 ") + artist;
        item.systemImage = QStringLiteral("square.stack");
        break;
    }
    case Kind::track: {
        item.systemImage = QStringLiteral("music.note");
        item.title = QStringLiteral("Track");
        if (!assignment.trackId) {
            item.subtitle = QStringLiteral("Track");
            break;
        }
        std::optional<Track> track;
        // A refresh passes in the tracks it has already read, so the query below runs only for an
        // assigned track that is not among them. Without this lookup, a shelf of many single
        // tracks would cost one query per row.
        if (const auto known = loaded.constFind(*assignment.trackId); known != loaded.cend())
            track = *known; // read with the shelf's tracks: no query of its own
        else
            try {
                if (repository)
                    track = repository->fetchTrack(*assignment.trackId);
            } catch (const std::exception&) {
                track.reset(); // a row never fails the refresh: it shows as not found
            }
        if (track) {
            item.title = track->title;
            item.subtitle = QStringLiteral("Track \u00b7 ") + track->artist;
        } else {
            // Reached when the track is in neither the loaded set nor the repository, when there
            // is no repository, or when its read failed. The id is the one thing left to tell such
            // rows apart.
            item.subtitle = QStringLiteral("id ") + QString::number(*assignment.trackId);
        }
        break;
    }
    case Kind::playlist: {
        item.systemImage = QStringLiteral("music.note.list");
        item.title = QStringLiteral("Playlist");
        // The name comes from the playlists as they were when the refresh was asked for. If none
        // matches, the row keeps the plain title set above.
        if (assignment.playlistId)
            for (const Playlist& playlist : playlists)
                if (playlist.id == *assignment.playlistId) {
                    item.title = playlist.name;
                    break;
                }
        // The count is of the track ids stored with the assignment, not of the playlist's present
        // contents. An assignment without such a list shows "0 tracks".
        const qsizetype count = assignment.playlistTrackIds ? assignment.playlistTrackIds->size() : 0;
        item.subtitle = count == 1 ? QStringLiteral("Playlist \u00b7 1 track")
                                   : QStringLiteral("Playlist \u00b7 ") + QString::number(count) + QStringLiteral(" tracks");
        break;
    }
    }
    return item;
}

namespace {

QList<Track> sortedShelfTracks(const QHash<qint64, Track>& tracks, const QHash<qint64, QString>& releases)
{
    // The order of deviceLibraryTrackSort from sort keys made once per track: a few thousand
    // tracks sort without a collator comparison per step. Two releases of one title follow each
    // other, the earliest first, rather than interleave by track number.
    struct Keyed {
        QCollatorSortKey artist;
        QCollatorSortKey album;
        // Compared by length first and then by text, so "999" comes before "1987", although plain
        // text order would put "1987" first.
        QString release;
        QCollatorSortKey title;
        int disc;
        qint64 number;
        // Points into the hash passed to the function, which is const and outlives the vector, so
        // sorting moves pointers and keys instead of whole tracks.
        const Track* track;
    };
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::vector<Keyed> keyed;
    keyed.reserve(tracks.size());
    for (const Track& track : tracks)
        keyed.push_back({collator.sortKey(track.artist), collator.sortKey(track.album), releases.value(track.id),
                         collator.sortKey(track.title),
                         track.discNumber.value_or(1),
                         track.trackNumber ? qint64(*track.trackNumber) : std::numeric_limits<qint64>::max(), &track});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (const int artist = a.artist.compare(b.artist); artist != 0)
            return artist < 0;
        if (const int album = a.album.compare(b.album); album != 0)
            return album < 0;
        // A release is "" (the earliest) or its year: shorter digits are the smaller number.
        if (a.release != b.release)
            return std::pair(a.release.size(), a.release) < std::pair(b.release.size(), b.release);
        if (a.disc != b.disc)
            return a.disc < b.disc;
        if (a.number != b.number)
            return a.number < b.number;
        if (const int title = a.title.compare(b.title); title != 0)
            return title < 0;
        // The id settles the last ties. std::sort is not stable and the hash yields tracks in no
        // fixed order, so without this step two equal tracks could trade places from one refresh
        // to the next.
        return a.track->id < b.track->id;
    });
    QList<Track> sorted;
    sorted.reserve(qsizetype(keyed.size()));
    for (const Keyed& entry : keyed)
        sorted.append(*entry.track);
    return sorted;
}

} // namespace

QList<Track> LibraryModel::sortedDeviceLibraryTracks(const QHash<qint64, Track>& tracks)
{
    // With no releases given, all compare equal at that step, and the order is by artist, album,
    // disc, number, title and id.
    return sortedShelfTracks(tracks, {});
}

QList<Track> LibraryModel::deviceLibraryTracks(const AlbumSummary& album) const
{
    QList<Track> tracks;
    // The identity is worked out again for each resolved track, so a call walks the whole shelf.
    // The result keeps the shelf's order. The releases used here come from the same read as the
    // tracks, which applyDeviceLibraryShelfRead keeps in step.
    for (const Track& track : deviceLibraryResolvedTracks())
        if (albumIdentityOf(track, m_deviceShelfTrackReleases) == DeviceLibraryStore::albumIdentity(album.artist, album.album, album.release))
            tracks.append(track);
    return tracks;
}

QString LibraryModel::deviceLibraryShelfTitle() const
{
    // Falls through to the general title when no device is selected, and also when the selected
    // one is not in the hub's list of paired devices.
    if (const std::optional<QString>& selected = selectedDeviceLibraryDeviceId())
        for (const MusicIndexPairedDevice& device : lanHub.pairedDevices())
            if (device.deviceId == *selected)
                return device.deviceName;
    return QStringLiteral("Device Library");
}

// ---------------------------------------------------------------------------------------------
// Opening and refreshing

void LibraryModel::runDeviceShelfWork(std::function<std::function<void()>()> work)
{
    // The outer function runs on the pool and must not touch the model; the function it returns
    // runs through the scheduler, where the model may be changed. Nothing here catches what the
    // work throws, so callers turn failures into captured text inside it. An empty returned
    // function is allowed and does nothing.
    if (m_deviceShelfPool.objectName().isEmpty()) {
        m_deviceShelfPool.setObjectName(QStringLiteral("kavro.deviceShelf"));
        m_deviceShelfPool.setMaxThreadCount(1); // in order: an action's refresh reads after its writes
    }
    const QPointer<LibraryModel> self(this);
    // The scheduler is taken by reference on the caller's thread, so the worker does not reach
    // through the model, which may be gone by then. The scheduler itself has to outlive the work
    // queued here.
    Scheduler& scheduler = m_scheduler;
    m_deviceShelfPool.start([self, work = std::move(work), &scheduler] {
        std::function<void()> apply = work();
        scheduler.post(
            [self, apply = std::move(apply)] {
                // The model is checked again on delivery, because it may have been destroyed while
                // the work ran or while the call was waiting.
                if (self && apply)
                    apply();
            },
            0, self.data());
    });
}

void LibraryModel::selectDeviceLibrary(const QString& deviceId)
{
    // This has to be compared before the setter below, after which the two are always equal.
    const bool same = selectedDeviceLibraryDeviceId() == deviceId;
    setSelectedDeviceLibraryDeviceId(deviceId);
    // When the device section is already open, only the content changes, so the next entrance is
    // suppressed, and only if the device differs. From another section, the section is switched
    // instead.
    if (navigation.section() == Section::deviceLibrary) {
        if (!same)
            navigation.setSuppressNextMainSurfaceEntrance(true);
    } else {
        selectSection(Section::deviceLibrary, false);
    }
    if (!same) {
        // The storage figures, settings, status and differences stay until the refresh replaces them.
        ShelfLists old = heldShelfLists(*this);
        // The old device's rows must not stand under the new device's title, so they go at once.
        // Choosing the same device again skips this block and keeps its rows on show while they
        // are read anew.
        setDeviceLibraryShelfItems({});
        setDeviceLibraryResolvedTracks({});
        setDeviceLibraryResolvedAlbums({});
        setDeviceLibraryResolvedTrackCount(0);
        releaseOffMainThread(std::move(old));
    }
    setDeviceLibraryShelfLoading(true);
    BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Device Library"), QStringLiteral("shell=1 device=") + deviceId);
    scheduleDeviceLibraryShelfRefresh(deviceId);
}

void LibraryModel::scheduleDeviceLibraryShelfRefresh(const std::optional<QString>& expectedDeviceId)
{
    // Without an id from the caller, the device selected now is meant. It is fixed here, before
    // the post, so a selection made in the meantime is noticed when the call runs.
    const std::optional<QString> expected = expectedDeviceId ? expectedDeviceId : selectedDeviceLibraryDeviceId();
    setDeviceLibraryShelfLoading(true);
    const QPointer<LibraryModel> self(this);
    // Opening a shelf from another section asks twice in one turn (the section's entry and the
    // device's selection): only the last request reads, so the device is not read twice in a row.
    const quint64 ticket = ++m_deviceShelfScheduleTicket;
    // One turn of the event loop first, so the cleared shell shows before the reads start.
    m_scheduler.post(
        [self, expected, ticket] {
            if (!self || ticket != self->m_deviceShelfScheduleTicket)
                return;
            // No device was selected when this was asked for, so there is nothing to read, and the
            // loading set above has to be ended here.
            if (!expected) {
                self->setDeviceLibraryShelfLoading(false);
                return;
            }
            if (self->selectedDeviceLibraryDeviceId() != expected)
                return; // the newer selection's refresh ends the loading
            // The callback matters when there is no database: the refresh then resets the shelf
            // and ends without touching the loading flag itself. It checks the selection again,
            // since the device may have changed during the read.
            self->refreshDeviceLibraryShelf([self, expected] {
                if (self && self->selectedDeviceLibraryDeviceId() == expected)
                    self->setDeviceLibraryShelfLoading(false);
            });
        },
        0, this);
}

void LibraryModel::resetDeviceLibraryShelf()
{
    // Puts the figures and lists back to the state of no device read; the selection and the
    // loading flag are left to the caller. The missing sync status is what makes
    // deviceLibraryLastSyncLabel say that it is unavailable.
    ShelfLists old = heldShelfLists(*this);
    setDeviceLibraryShelfItems({});
    setDeviceLibraryResolvedTrackCount(0);
    setDeviceLibraryPlaylistDiffs({});
    setDeviceLibraryMaxBytes(std::nullopt);
    setDeviceLibraryAssignedBytes(0);
    setDeviceLibraryUsedOnDeviceBytes(std::nullopt);
    setDeviceLibraryEffectiveMaxBytes(std::nullopt);
    setDeviceLibraryStorageWarning(std::nullopt);
    setDeviceLibraryLastSyncAt(std::nullopt);
    setDeviceLibrarySyncStatus(std::nullopt);
    setDeviceLibraryAudioTranscodeEnabled(false);
    setDeviceLibraryAudioTranscodeEncoder(LibraryImportEncoderSettings::defaults());
    setDeviceLibraryResolvedTracks({});
    setDeviceLibraryResolvedAlbums({});
    setDeviceLibraryMissingAudioTitles({});
    releaseOffMainThread(std::move(old));
}

void LibraryModel::markDeviceLibrarySidebarStatusStale(const std::optional<QString>& deviceId)
{
    // Without an id, all entries are marked. Only the time changes and the status stays, so a row
    // goes on showing its last count until a new read lands, instead of going blank.
    for (auto entry = deviceLibrarySidebarStatusCache.begin(); entry != deviceLibrarySidebarStatusCache.end(); ++entry)
        if (!deviceId || entry.key() == *deviceId)
            entry->at = -std::numeric_limits<double>::infinity();
    // A status being read may have been read before the change that marks it: it is read again
    // when it lands, or a row asked meanwhile would keep the count from before.
    for (const QString& id : std::as_const(deviceLibrarySidebarStatusRefreshing))
        if (!deviceId || id == *deviceId)
            m_deviceSidebarStatusReadAgain.insert(id);
}

void LibraryModel::followDeviceLibrarySyncs()
{
    // The single-shot timer gathers reports that come close together, and each report starts it
    // anew. Reports at 0 ms and 300 ms lead to one refresh at 800 ms; as long as gaps stay under
    // 500 ms, it keeps waiting.
    m_deviceServedRefresh.setSingleShot(true);
    m_deviceServedRefresh.setInterval(500);
    // Each call of this function would add the connections again, so it is meant to be called once
    // per model.
    connect(&lanHub, &KavroLANHubController::deviceServed, this, [this](const QString& deviceId) {
        m_devicesServed.insert(deviceId);
        m_deviceServedRefresh.start();
    });
    connect(&m_deviceServedRefresh, &QTimer::timeout, this, [this] {
        // The set is emptied as it is taken, so a device served while these are handled is kept
        // for the next timeout.
        const QSet<QString> served = std::exchange(m_devicesServed, {});
        // Marking comes before refreshing. The other way round, the refresh would have put the
        // device among those being read, and the mark would then ask for a second, needless read.
        for (const QString& deviceId : served) {
            markDeviceLibrarySidebarStatusStale(deviceId);
            refreshSidebarShelfSyncStatus(deviceId);
        }
        if (const auto shown = selectedDeviceLibraryDeviceId();
            shown && served.contains(*shown) && navigation.section() == Section::deviceLibrary)
            refreshDeviceLibraryShelf();
    });
}

void LibraryModel::refreshDeviceLibraryShelf() { refreshDeviceLibraryShelf({}); }

void LibraryModel::refreshDeviceLibraryShelf(std::function<void()> then)
{
    // Done for all devices, not just the selected one, since whatever led to this refresh may have
    // changed their counts too.
    markDeviceLibrarySidebarStatusStale(std::nullopt);
    const std::optional<QString> selected = selectedDeviceLibraryDeviceId();
    const std::shared_ptr<LibraryDatabase> database = db();
    // The number goes up even when nothing is selected or no database is open, so that a read
    // still under way cannot fill the shelf after it is reset below.
    const quint64 generation = ++m_deviceShelfRefreshGeneration;
    // This path runs at once on the caller's thread, without the pool, so the callback may run
    // before this function returns.
    if (!selected || !database) {
        resetDeviceLibraryShelf();
        if (then)
            then();
        return;
    }
    const QString deviceId = *selected;
    // The playlists are copied here because the worker must not read them from the model. Only
    // their names are used, for the shelf rows.
    const QList<Playlist> playlistsNow = playlists();
    const QPointer<LibraryModel> self(this);
    runDeviceShelfWork([self, database, deviceId, playlistsNow, generation, then]() -> std::function<void()> {
        auto read = std::make_shared<DeviceShelfRead>();
        try {
            DeviceLibraryStore store(database);
            const LibraryRepository repository(database);
            // Each figure is read once and the others derive from it: the resolved tracks feed the
            // rows, the storage and the status alike.
            const QList<DeviceLibraryAssignment> assignments = store.assignments(deviceId);
            // The playlists' differences and the settings do not wait on the tracks.
            Beside<std::pair<QList<DeviceLibraryPlaylistDiff>, std::optional<DeviceLibrarySettings>>> besides([database, deviceId] {
                // The parallel read builds a store of its own rather than sharing the one the
                // worker is using at the same time.
                DeviceLibraryStore own(database);
                return std::pair(own.playlistDiffs(deviceId), own.settings(deviceId));
            });
            // This set drives the rest of the refresh: the track rows, album artists and releases
            // are read for these ids, and its size is the resolved count shown on the shelf.
            const QSet<qint64> ids = store.resolvedTrackIds(deviceId);
            const QHash<qint64, Track> found = fetchTracksInHalves(repository, ids);
            for (const DeviceLibraryAssignment& assignment : assignments)
                read->items.append(shelfItem(assignment, &repository, playlistsNow, found));
            read->resolvedTrackCount = int(ids.size());
            // The artist each track's album is filed under in the Albums grid, whose artwork key it is.
            Beside<QHash<qint64, QString>> albumArtists([database, ids] {
                return database->dbWriter->read([&](Connection& db) { return DeviceLibraryStore::browseAlbumArtists(db, ids); });
            });
            // Started here so that it runs beside the album artists and the file sizes; the ids
            // are captured by value. The result is taken first of the three, since the sort below
            // cannot start without it.
            Beside<QHash<qint64, QString>> releases([database, ids] {
                return database->dbWriter->read([&](Connection& db) { return DeviceLibraryStore::browseAlbumReleases(db, ids); });
            });
            // One look at each file gives the assigned size and the tracks whose audio the hub
            // cannot send (a file moved or deleted here), while the tracks are put in order.
            Beside<QHash<qint64, qint64>> sizes([&found] {
                // Reads the tracks through a reference to the worker's hash, which is const and
                // declared earlier, so it stays valid until this work has been waited for.
                QHash<qint64, qint64> byId;
                for (const Track& track : found)
                    if (const std::optional<qint64> size = DeviceLibraryStoragePolicy::existingFileSize(track.path))
                        byId.insert(track.id, *size);
                return byId;
            });
            read->releases = releases.take();
            read->tracks = sortedShelfTracks(found, read->releases);
            // The tracks arrive already sorted. Groups therefore come out in artist order, and the
            // sort inside each group is normally skipped after one check.
            read->albums = deviceLibraryAlbums(read->tracks, albumArtists.take(), read->releases);
            const QHash<qint64, qint64> fileSizes = sizes.take();
            qint64 assignedBytes = 0;
            for (const Track& track : std::as_const(read->tracks)) {
                // A file with no known size adds no bytes, and its title goes on the missing list.
                // Three tracks of 4, 5 and no bytes found give 9 assigned bytes and one title.
                if (const auto size = fileSizes.constFind(track.id); size != fileSizes.cend())
                    assignedBytes += *size;
                else
                    read->missingAudioTitles.append(track.title);
            }
            // Taken last, since nothing above needs it. If the parallel read failed, its exception
            // surfaces here and ends up in the catch below like any other.
            std::tie(read->diffs, read->settings) = besides.take();
            // The storage and the sync status are worked out from values already in hand, without
            // more queries, so the figures shown together agree with one another.
            read->storage = DeviceLibraryStore::storageStatus(assignedBytes, read->settings);
            read->syncStatus = DeviceLibraryStore::shelfSyncStatus(assignments.size(), read->settings, ids.size(), read->diffs);
        } catch (const std::exception& failure) {
            // Failures of the parallel reads arrive here too, through take(). Lists filled before
            // the failure are not shown, because applying a read with an error resets the shelf.
            read->error = LibraryErrorDescription::userMessage(failure);
        }
        return [self, deviceId, generation, read, then] {
            if (!self)
                return;
            // A newer refresh lands after this one and ends the loading itself; another device
            // selected meanwhile has a refresh of its own coming.
            if (generation != self->m_deviceShelfRefreshGeneration)
                return;
            // The generation can still match while the selection has moved on, since selecting a
            // device raises the number only when its own refresh starts, a turn of the event loop
            // later.
            if (self->selectedDeviceLibraryDeviceId() == deviceId) {
                self->applyDeviceLibraryShelfRead(*read);
                self->setDeviceLibraryShelfLoading(false);
                // The refresh marked the sidebar's statuses stale: this row reads its own again now.
                self->refreshSidebarShelfSyncStatus(deviceId);
            }
            // Runs even when the results were not applied because another device is selected, so a
            // callback has to check the selection itself. A refresh dropped for a newer one never
            // gets here, and its callback is not called.
            if (then)
                then();
        };
    });
}

void LibraryModel::applyDeviceLibraryShelfRead(const DeviceShelfRead& read)
{
    // The ready marks are set on failure as well, so whatever waits for the surface is told that
    // it has settled, with "error" as the detail.
    if (read.error) {
        setLastError(read.error);
        resetDeviceLibraryShelf(); // the cap too (the open choice: nothing of an unread device stays)
        BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Device Library"), QStringLiteral("error"));
        BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("deviceLibrary.content"), QStringLiteral("error"));
        return;
    }
    ShelfLists old = heldShelfLists(*this);
    setDeviceLibraryShelfItems(read.items);
    setDeviceLibraryResolvedTrackCount(read.resolvedTrackCount);
    // Replaced before the tracks, so that a call to deviceLibraryTracks made once the new tracks
    // are in place matches them against the releases of the same read.
    m_deviceShelfTrackReleases = read.releases;
    setDeviceLibraryResolvedTracks(read.tracks);
    setDeviceLibraryResolvedAlbums(read.albums);
    setDeviceLibraryPlaylistDiffs(read.diffs);
    // The user's own limit is kept apart from the effective one. The warning below is judged by
    // the effective limit.
    setDeviceLibraryMaxBytes(read.storage.userMaxBytes);
    setDeviceLibraryAssignedBytes(read.storage.assignedBytes);
    setDeviceLibraryUsedOnDeviceBytes(read.storage.usedOnDeviceBytes);
    setDeviceLibraryEffectiveMaxBytes(read.storage.effectiveMaxBytes);
    setDeviceLibraryStorageWarning(storageWarning(read.storage));
    // A device without stored settings shows no last sync, transcoding off and the default
    // encoder.
    setDeviceLibraryLastSyncAt(read.settings ? read.settings->lastSyncAt : std::nullopt);
    setDeviceLibraryAudioTranscodeEnabled(read.settings && read.settings->audioTranscodeEnabled);
    setDeviceLibraryAudioTranscodeEncoder(read.settings ? read.settings->audioTranscodeEncoder : LibraryImportEncoderSettings::defaults());
    setDeviceLibrarySyncStatus(read.syncStatus);
    setDeviceLibraryMissingAudioTitles(read.missingAudioTitles);
    // Only now have the setters let go of the old lists. Handing them over earlier would let the
    // worker finish first and leave the last copy to be freed here.
    releaseOffMainThread(std::move(old));
    const QString detail = QStringLiteral("items=%1 tracks=%2").arg(read.items.size()).arg(read.resolvedTrackCount);
    BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Device Library"), detail);
    BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("deviceLibrary.content"), detail);
}

// ---------------------------------------------------------------------------------------------
// Labels

QString LibraryModel::deviceLibraryLastSyncLabel() const
{
    // The checks run from the least known state to the most. The middle case is a device that no
    // longer needs its first sync but has no sync time: the text then depends on whether any track
    // is assigned.
    const std::optional<DeviceLibraryShelfSyncStatus>& status = deviceLibrarySyncStatus();
    if (!status)
        return QStringLiteral("Sync status unavailable");
    if (status->needsFirstSync())
        return QStringLiteral("Waiting for first Sync on the phone");
    if (!deviceLibraryLastSyncAt())
        return status->resolvedTrackCount == 0 ? QStringLiteral("Nothing assigned yet") : QStringLiteral("Waiting for Sync on the phone");
    QString label = QStringLiteral("Last synced ") + RelativeDateText::abbreviated(*deviceLibraryLastSyncAt(), m_scheduler.clock().now());
    // A pending review is only added to the label of a device that has synced. For the others it
    // shows in deviceLibrarySyncDetailLabel alone.
    if (status->hasPlaylistReview)
        label += QStringLiteral(" \u00b7 playlist review pending");
    return label;
}

std::optional<QString> LibraryModel::deviceLibrarySyncDetailLabel() const
{
    const std::optional<DeviceLibraryShelfSyncStatus>& status = deviceLibrarySyncStatus();
    if (!status)
        return std::nullopt;
    // The review comes before the first sync here, so a device with both pending is told to
    // resolve its playlists first, while the label above it still says it is waiting.
    if (status->hasPlaylistReview)
        return QStringLiteral("Resolve playlist changes before the phone\u2019s library matches this computer\u2019s membership.");
    if (status->needsFirstSync())
        return QStringLiteral("On the phone: Settings \u2192 Sync \u2192 Sync Now (or wait for automatic Sync on Wi\u2011Fi).");
    // Needs at least one resolved track; with nothing assigned there is nothing to wait for, and
    // the block shows no detail.
    if (!deviceLibraryLastSyncAt() && status->resolvedTrackCount > 0)
        return QStringLiteral("Assigned tracks have not reached the phone yet.");
    return std::nullopt;
}

std::optional<QString> LibraryModel::deviceLibraryMissingAudioLabel() const
{
    const QStringList& titles = deviceLibraryMissingAudioTitles();
    if (titles.isEmpty())
        return std::nullopt;
    if (titles.size() == 1)
        return QStringLiteral("The audio file of \u201c%1\u201d isn\u2019t on this computer, so the device can\u2019t get it.").arg(titles.first());
    // At most five titles are spelled out. Seven missing files give five quoted titles followed by
    // "and 2 more", with the full count of 7 at the start of the sentence.
    constexpr qsizetype named = 5;
    QStringList quoted;
    // first() must not be asked for more than the list holds, hence the minimum: with three
    // titles, it takes three.
    for (const QString& title : titles.first(std::min(named, titles.size())))
        quoted.append(QStringLiteral("\u201c%1\u201d").arg(title));
    QString list = quoted.join(QStringLiteral(", "));
    if (titles.size() > named)
        list += QStringLiteral(" and %1 more").arg(titles.size() - named);
    // The list goes in last on purpose. Once it is in the text no further arg() runs, so a title
    // that itself contains something like "%1" is left as it is.
    return QStringLiteral("The audio files of %1 tracks aren\u2019t on this computer, so the device can\u2019t get them: %2.")
        .arg(titles.size())
        .arg(list);
}

std::optional<QString> LibraryModel::deviceLibrarySidebarSubtitle(const MusicIndexPairedDevice& device)
{
    // Asking also starts a read when the status is old or missing. A row seen for the first time
    // therefore has no subtitle; the count appears once the read has landed and raised the sidebar
    // revision.
    const std::optional<DeviceLibraryShelfSyncStatus> status = sidebarShelfSyncStatus(device.deviceId);
    if (!status || status->resolvedTrackCount < 1)
        return std::nullopt;
    return trackCountText(status->resolvedTrackCount);
}

QString LibraryModel::deviceLibrarySidebarHelp(const MusicIndexPairedDevice& device)
{
    // The platform and the pairing date are known from the device itself, so the help text has
    // these parts even before a status has been read. The date is the local one, in the short
    // format of the default locale.
    QStringList parts{platformLabel(device.platform),
                      QStringLiteral("Paired ") + QLocale().toString(device.pairedAt.toLocalTime().date(), QLocale::ShortFormat)};
    if (const std::optional<DeviceLibraryShelfSyncStatus> status = sidebarShelfSyncStatus(device.deviceId)) {
        if (status->resolvedTrackCount >= 1)
            parts.append(trackCountText(status->resolvedTrackCount));
        // A device with no sync time that does not need a first sync gets neither text. One with a
        // sync time shows how long ago that was, measured by the model's clock.
        if (!status->lastSyncAt) {
            if (status->needsFirstSync())
                parts.append(QStringLiteral("awaiting Sync"));
        } else {
            parts.append(QStringLiteral("synced ") + RelativeDateText::abbreviated(*status->lastSyncAt, m_scheduler.clock().now()));
        }
    }
    parts.append(QStringLiteral("Drop albums, tracks, or playlists to assign"));
    return parts.join(QStringLiteral(" \u00b7 "));
}

// ---------------------------------------------------------------------------------------------
// Forgetting devices

void LibraryModel::revokePairedDevice(const QString& deviceId)
{
    // The store is held by a shared pointer for as long as the work is queued. Each revoke asked
    // for in a row is its own piece of work, and the serial pool runs them in that order.
    const std::shared_ptr<MusicIndexPairedDeviceStore> store = lanHub.deviceStore();
    const QPointer<LibraryModel> self(this);
    // The keyring may block: the revoke and the reload run on the device-library pool.
    runDeviceShelfWork([self, store, deviceId]() -> std::function<void()> {
        // Three values carry the outcome to the model's thread: a revoke error, or the new list,
        // or an error from reading the list after a revoke that worked.
        std::optional<QString> revokeError;
        std::optional<QList<MusicIndexPairedDevice>> devices;
        std::optional<QString> reloadError;
        if (store) {
            try {
                store->revoke(deviceId);
            } catch (const std::exception& failure) {
                revokeError = LibraryErrorDescription::userMessage(failure);
            }
            // The list is read again only after a successful revoke. After a failed one the hub
            // keeps the list it has.
            if (!revokeError) {
                try {
                    devices = store->all();
                } catch (const std::exception& failure) {
                    reloadError = LibraryErrorDescription::userMessage(failure);
                }
            }
        } else {
            // Without a store there are no paired devices to read, so an empty list is passed on
            // and the case is handled like a revoke that worked.
            devices = QList<MusicIndexPairedDevice>();
        }
        return [self, deviceId, revokeError, devices, reloadError] {
            if (!self)
                return;
            KavroLANHubController& hub = self->lanHub;
            if (revokeError) {
                hub.setLastError(revokeError);
            } else {
                // A failed reload still counts as a revoked device: the error is shown, the old
                // list stays for now, and the status reports the revoke.
                if (devices)
                    hub.setPairedDevices(*devices);
                else
                    hub.setLastError(reloadError);
                hub.setLastStatus(QStringLiteral("Revoked device"));
            }
            self->handleDeviceLibraryRevoked(deviceId);
        };
    });
}

// Calling revokePairedDevice only queues work whose result comes back later, so the hub's list
// does not change while it is being walked.
void LibraryModel::revokeOtherPairedDevices(const QString& keeping)
{
    // The ids at the start, in list order; each is revoked on its own, a failure stopping none.
    for (const MusicIndexPairedDevice& device : lanHub.pairedDevices())
        if (device.deviceId != keeping)
            revokePairedDevice(device.deviceId);
}

void LibraryModel::revokeAllPairedDevices()
{
    // The ids are copied before the hub revokes them, because the list may no longer name these
    // devices afterwards.
    QStringList ids;
    for (const MusicIndexPairedDevice& device : lanHub.pairedDevices())
        ids.append(device.deviceId);
    lanHub.revokeAllPairedDevices();
    // Each device is handled on its own, but only the one on show clears the shelf. After it the
    // selection is empty, so the remaining ids match nothing.
    for (const QString& id : std::as_const(ids))
        handleDeviceLibraryRevoked(id);
}

void LibraryModel::handleDeviceLibraryRevoked(const QString& deviceId)
{
    // Only the shown device's shelf is cleared, storage included (the open choice): another
    // device's leaving changes nothing shown.
    if (selectedDeviceLibraryDeviceId() == deviceId) {
        // The selection is cleared before the reset and the change of section, so that nothing
        // that runs in between can start another read for the device that left.
        setSelectedDeviceLibraryDeviceId(std::nullopt);
        ++m_deviceShelfRefreshGeneration; // a refresh still reading for it lands nowhere
        resetDeviceLibraryShelf();
        // The dropped refresh would have ended the loading, so it has to be ended here.
        setDeviceLibraryShelfLoading(false);
        if (navigation.section() == Section::deviceLibrary)
            selectSection(Section::home, false);
    }
    lanHub.reloadPairedDevices();
}

// ---------------------------------------------------------------------------------------------
// Assignments and settings

void LibraryModel::assignDeviceLibraryPayloads(const QList<DeviceLibraryDropPayload>& payloads, const QString& deviceId)
{
    // All the payloads are handled in one piece of work on the serial pool, so a refresh asked for
    // later reads after all of these writes.
    const std::shared_ptr<LibraryDatabase> database = db();
    if (!database)
        return;
    const QPointer<LibraryModel> self(this);
    runDeviceShelfWork([self, database, payloads, deviceId]() -> std::function<void()> {
        std::optional<QString> warning;
        std::optional<QString> error;
        bool assignedAll = false;
        try {
            DeviceLibraryStore store(database);
            // The projection is made before anything is assigned, as the size the device would
            // have with these payloads added. Going over the limit only produces a warning: the
            // payloads are assigned all the same.
            const qint64 projected = store.projectedAssignedBytes(deviceId, payloads);
            const DeviceLibraryStorageStatus status = store.storageStatus(deviceId);
            if (status.effectiveMaxBytes && *status.effectiveMaxBytes < projected)
                warning = deviceLibraryStorageWarningSentence(projected, *status.effectiveMaxBytes);
            // The inner try keeps the warning when an assignment fails part way, as some payloads
            // may already be stored. The outer one is for a failure before the first assignment.
            try {
                for (const DeviceLibraryDropPayload& payload : payloads) {
                    switch (payload.kind) {
                    // A payload that lacks one of the values its kind needs is passed over without
                    // an error, here and in the cases below. A missing release is allowed and
                    // becomes an empty one.
                    case DeviceLibraryDropPayload::Kind::album:
                        if (payload.albumKey && payload.albumArtist && payload.albumTitle)
                            store.assignAlbum(deviceId, *payload.albumKey, *payload.albumArtist, *payload.albumTitle,
                                              payload.albumRelease.value_or(QString()));
                        break;
                    case DeviceLibraryDropPayload::Kind::track:
                        if (payload.trackId)
                            store.assignTrack(deviceId, *payload.trackId);
                        break;
                    case DeviceLibraryDropPayload::Kind::playlist:
                        if (payload.playlistId)
                            store.assignPlaylist(deviceId, *payload.playlistId);
                        break;
                    }
                }
                // Reached when no call threw, which includes an empty list and payloads that were
                // passed over.
                assignedAll = true;
            } catch (const std::exception& failure) {
                error = LibraryErrorDescription::userMessage(failure);
            }
        } catch (const std::exception& failure) {
            error = LibraryErrorDescription::userMessage(failure);
            warning.reset(); // nothing assigned, no warning
        }
        return [self, deviceId, warning, error, assignedAll] {
            if (!self)
                return;
            // Looked up when the result lands, not when the drop was made, because the user may
            // have opened another shelf while the store was working.
            const bool shown = self->selectedDeviceLibraryDeviceId() == deviceId;
            // A drop on another device's row leaves the shown shelf's warning alone (the open choice).
            if (warning && shown)
                self->setDeviceLibraryStorageWarning(warning);
            if (error)
                self->setLastError(error);
            if (!assignedAll)
                return;
            self->markDeviceLibrarySidebarStatusStale(deviceId);
            // Marking alone reads nothing: a status is read again when a row next asks for it.
            // Raising the revision here tells the rows to ask, without waiting for a changed value
            // to be found.
            self->setDeviceLibrarySidebarRevision(self->deviceLibrarySidebarRevision() + 1);
            if (shown && self->navigation.section() == Section::deviceLibrary)
                self->refreshDeviceLibraryShelf();
        };
    });
}

std::optional<qint64> LibraryModel::deviceLibraryCapBytes(double gigabytes)
{
    // A finite count above zero whose bytes fit 64 bits; any other value stores nothing.
    if (!std::isfinite(gigabytes) || gigabytes <= 0)
        return std::nullopt;
    // Gigabytes are decimal here, and part of a byte is cut off: 1.5 becomes 1,500,000,000.
    const double bytes = std::trunc(gigabytes * 1'000'000'000.0);
    // The upper bound is 2 to the 63rd, one past the largest 64-bit value, which a double cannot
    // hold exactly. Hence the test is "at or above", and it must come before the cast, whose
    // result would otherwise be undefined. A value such as 0.0000000001 GB truncates to 0 bytes
    // and is refused as well.
    if (bytes < 1 || bytes >= 9223372036854775808.0)
        return std::nullopt;
    return qint64(bytes);
}

void LibraryModel::runSelectedDeviceStoreCall(std::function<void(DeviceLibraryStore&, const QString&)> call,
                                              std::function<void()> onSuccess)
{
    // The device is fixed when the call is made. If the selection changes while the work waits in
    // the pool, the store call still goes to the device the user acted on.
    const std::optional<QString> selected = selectedDeviceLibraryDeviceId();
    const std::shared_ptr<LibraryDatabase> database = db();
    if (!selected || !database)
        return;
    const QPointer<LibraryModel> self(this);
    runDeviceShelfWork([self, database, deviceId = *selected, call = std::move(call), onSuccess = std::move(onSuccess)]()
                           -> std::function<void()> {
        std::optional<QString> error;
        try {
            DeviceLibraryStore store(database);
            call(store, deviceId);
        } catch (const std::exception& failure) {
            error = LibraryErrorDescription::userMessage(failure);
        }
        // The success function runs only after the model has been found alive, which is what lets
        // the callers below capture this in it. On an error it is skipped, so what is shown stays
        // as it was.
        return [self, error, onSuccess] {
            if (!self)
                return;
            if (error)
                self->setLastError(error);
            else if (onSuccess)
                onSuccess();
        };
    });
}

void LibraryModel::setDeviceLibraryMaxGB(std::optional<double> gigabytes)
{
    // Checked ahead of the number, so that an invalid entry with no device selected changes
    // nothing and reports nothing.
    if (!selectedDeviceLibraryDeviceId() || !db())
        return;
    // No gigabytes given leaves this empty, and the empty value goes on to the store. That is
    // different from a number that cannot be converted, which is reported below and never reaches
    // the store.
    std::optional<qint64> bytes;
    if (gigabytes) {
        bytes = deviceLibraryCapBytes(*gigabytes);
        if (!bytes) {
            setLastError(QStringLiteral("A storage limit must be a number of gigabytes above zero."));
            return;
        }
    }
    runSelectedDeviceStoreCall([bytes](DeviceLibraryStore& store, const QString& id) { store.setMaxBytes(id, bytes); },
                               [this] { refreshDeviceLibraryShelf(); });
}

void LibraryModel::setDeviceLibraryAudioTranscode(bool enabled, const LibraryImportEncoderSettings& encoder)
{
    // The store and the model get the same normalized settings, so the shown encoder equals the
    // saved one without a refresh to read it back. The model changes only once the store has
    // accepted them.
    const LibraryImportEncoderSettings normalized = encoder.normalized();
    runSelectedDeviceStoreCall(
        [enabled, normalized](DeviceLibraryStore& store, const QString& id) { store.setAudioTranscode(id, enabled, normalized); },
        [this, enabled, normalized] {
            setDeviceLibraryAudioTranscodeEnabled(enabled);
            setDeviceLibraryAudioTranscodeEncoder(normalized);
        });
}

void LibraryModel::removeDeviceLibraryAlbum(const AlbumSummary& album) { removeDeviceLibraryAlbums({album}); }

void LibraryModel::removeDeviceLibraryTrack(const Track& track) { removeDeviceLibraryTracks({track}); }

void LibraryModel::removeDeviceLibraryAlbums(const QList<AlbumSummary>& albums)
{
    // Duplicates are found by album key; the first one is kept and the order stays as given. An
    // empty selection ends before any work is queued.
    QList<AlbumSummary> unique;
    QSet<QString> seen;
    for (const AlbumSummary& album : albums)
        if (!seen.contains(album.albumKey)) {
            seen.insert(album.albumKey);
            unique.append(album);
        }
    if (unique.isEmpty())
        return;
    runSelectedDeviceStoreCall(
        [unique](DeviceLibraryStore& store, const QString& id) {
            // One call per album; the first failure stops, the albums before it stay removed.
            for (const AlbumSummary& album : unique)
                store.removeAlbumFromDevice(id, album.albumKey, album.artist, album.album, album.release);
        },
        [this] { refreshDeviceLibraryShelf(); });
}

void LibraryModel::removeDeviceLibraryTracks(const QList<Track>& tracks)
{
    // Order is kept and repeated ids are dropped. The search is linear, so the cost grows with the
    // square of the selection, which suits a selection made by hand.
    QList<qint64> unique;
    for (const Track& track : tracks)
        if (!unique.contains(track.id))
            unique.append(track.id);
    if (unique.isEmpty())
        return;
    runSelectedDeviceStoreCall(
        [unique](DeviceLibraryStore& store, const QString& id) {
            // The first failure ends the loop and skips the refresh; the tracks before it have
            // already been removed in the store.
            for (qint64 trackId : unique)
                store.removeTrackFromDevice(id, trackId);
        },
        [this] { refreshDeviceLibraryShelf(); });
}

void LibraryModel::updateDeviceLibraryPlaylistFromMac(qint64 playlistId)
{
    // A full refresh follows, because taking over the playlist's present contents can change the
    // resolved tracks, the sizes and the differences together.
    runSelectedDeviceStoreCall([playlistId](DeviceLibraryStore& store, const QString& id) { store.updatePlaylistFromMac(id, playlistId); },
                               [this] { refreshDeviceLibraryShelf(); });
}

void LibraryModel::keepDeviceLibraryPlaylistOnDevice(qint64 playlistId)
{
    runSelectedDeviceStoreCall([playlistId](DeviceLibraryStore& store, const QString& id) { store.keepPlaylistOnDevice(id, playlistId); },
                               [this, playlistId] {
                                   // Only this playlist's entry leaves the list of differences,
                                   // without a new read of the shelf. The list is taken when the
                                   // result lands, so changes made to it meanwhile are kept.
                                   QList<DeviceLibraryPlaylistDiff> diffs = deviceLibraryPlaylistDiffs();
                                   diffs.removeIf([playlistId](const DeviceLibraryPlaylistDiff& diff) { return diff.playlistId == playlistId; });
                                   setDeviceLibraryPlaylistDiffs(diffs);
                               });
}

} // namespace kavro
