// Drill pages on top of a section: the album page (route, accent seed, tracks, the artist's other
// albums), the artist and playlist pages, and closing whichever is open. Reads run on the model's
// album pool and apply on the main thread only while the drill they were read for is still open, so
// a large artist never blocks the window and a late read never lands on another page.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "KavroTheme/ArtworkAccentExtractor.h"
#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPalette>
#include <QPromise>


namespace kavro {

namespace {

using DrillRoute = LibraryNavigation::DrillRoute;

// The rows an opened playlist shows before the rest is read: a tall window's first screen.
constexpr int kPlaylistFirstScreenEntries = 100;

// The artwork keys of the first entries, read until they name the albums a playlist's cover shows,
// so the cover is right when the rows land. Any thread.
QHash<qint64, ArtworkKey> coverArtworkKeys(LibraryRepository* repository, const QList<PlaylistEntry>& entries)
{
    // Counts distinct storage keys, not tracks: forty songs off one album add a single key, so a
    // playlist that opens with one long album reads on. An empty entry list returns an empty hash
    // without asking the repository.
    constexpr qsizetype kCoverAlbums = 4;
    QHash<qint64, ArtworkKey> keys;
    QSet<QString> albums;
    qsizetype from = 0;
    // The first batch is 100 entries and later ones are 400. With 250 entries whose first 100 name
    // five albums, one read is made; if those name one album, the second round covers entries 100
    // to 249. The album count is tested between batches, so a batch is finished once begun and the
    // hash may hold more than four albums' keys.
    for (qsizetype step = 100; from < entries.size() && albums.size() < kCoverAlbums; step = 400) {
        QList<Track> tracks;
        // `from` lives outside both loops and moves on here, so no entry is read twice and the
        // outer loop ends when the list runs out.
        for (const qsizetype end = std::min(entries.size(), from + step); from < end; ++from)
            tracks.append(entries.at(from).track);
        const QHash<qint64, ArtworkKey> read = LibraryModel::browseAlignedArtworkKeys(repository, tracks);
        for (auto it = read.cbegin(); it != read.cend(); ++it)
            albums.insert(it->storageKey());
        keys.insert(read);
    }
    return keys;
}

// Said when a page kept on its name after a change has no songs left under it; a page opened by an
// artist's id names the artist its headline shows.
QString emptiedDrillSentence(const DrillRoute& route, const std::optional<QString>& headline = std::nullopt)
{
    if (const auto* album = route.as<DrillRoute::Album>())
        return QStringLiteral("No songs are left in \u201c%1\u201d: the library changed.").arg(album->album);
    if (const auto* genre = route.as<DrillRoute::Genre>())
        return QStringLiteral("No songs are left in \u201c%1\u201d: the library changed.").arg(genre->name);
    const auto* artist = route.as<DrillRoute::Artist>();
    const auto* composer = route.as<DrillRoute::Composer>();
    // A page opened by id carries no name in its route, which is why the headline is a parameter.
    // When it is missing or empty, the name check below fails and the general sentence is used, so
    // empty quotation marks are not shown.
    const QString name = artist ? artist->name : composer ? composer->name : headline.value_or(QString());
    if ((artist || composer || route.as<DrillRoute::BrowseArtist>()) && !name.isEmpty())
        return QStringLiteral("No songs by \u201c%1\u201d are left: the library changed.").arg(name);
    return QStringLiteral("No songs are left on this page: the library changed.");
}

// The name a drill keyed by name would give this track now; none when the track names nothing.
std::optional<DrillRoute> drillRouteOfTrack(const DrillRoute& shown, const Track& track, const QHash<qint64, ArtworkKey>& albumKeys)
{
    if (shown.as<DrillRoute::Album>()) {
        // The album name is taken from the aligned keys, not from the track's own tag, so for an
        // album page the caller has to fill `albumKeys` first. A track missing from the hash
        // counts as naming nothing.
        const auto key = albumKeys.constFind(track.id);
        if (key == albumKeys.cend() || key->album.trimmed().isEmpty())
            return std::nullopt;
        return DrillRoute::album(*key);
    }
    // Composer is the fall-through case: whatever is neither album, genre nor artist is read by
    // its composer field. Pages opened by artist id are handled by `followShownSongs` before it
    // calls this, and other kinds of page must not be passed in.
    const bool genre = shown.as<DrillRoute::Genre>() != nullptr;
    const QString name = (shown.as<DrillRoute::Artist>() ? track.artist
                          : genre                         ? track.genre.value_or(QString())
                                                          : track.composer.value_or(QString()))
                             .trimmed();
    // Names are trimmed first, so a tag of spaces counts as no name and sends the follow back to
    // the page's own name.
    if (name.isEmpty())
        return std::nullopt;
    if (genre)
        return DrillRoute::genre(name);
    return shown.as<DrillRoute::Artist>() ? DrillRoute::artist(name) : DrillRoute::composer(name);
}

// SQLite's NOCASE folds A-Z alone: "É" and "é" are two names to it.
QString sqliteNoCaseFolded(const QString& text)
{
    // Works on a copy and moves only the 26 ASCII capitals by 32: "ÉCHO" becomes "Écho". A full
    // Unicode lower-casing would also change the first letter and so join two names that the
    // artist read keeps apart.
    QString folded = text;
    for (QChar& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return folded;
}

// Two names are one page exactly when the page's read finds the same songs under both: the artist
// read compares with NOCASE, the composer read exactly, both over composed names (routes and rows
// hold them so). Folding more would keep a page on a name its read no longer finds.
bool sameDrillName(const DrillRoute& a, const DrillRoute& b)
{
    // For artists "NORD " and "nord" are one page, since both are trimmed and folded; for
    // composers they are two, since only the trimming applies. Albums, genres and mixed kinds fall
    // through to plain route equality.
    const auto* artistA = a.as<DrillRoute::Artist>();
    const auto* artistB = b.as<DrillRoute::Artist>();
    if (artistA && artistB)
        return Text::canonicallyEqual(sqliteNoCaseFolded(artistA->name.trimmed()), sqliteNoCaseFolded(artistB->name.trimmed()));
    const auto* composerA = a.as<DrillRoute::Composer>();
    const auto* composerB = b.as<DrillRoute::Composer>();
    if (composerA && composerB)
        return Text::canonicallyEqual(composerA->name.trimmed(), composerB->name.trimmed());
    return a == b;
}

// Where the songs a page showed stand now: the page they all went to together, none when they
// parted, lost their name or stayed.
std::optional<DrillRoute> followShownSongs(LibraryRepository& repo, const QList<qint64>& shownIds, const DrillRoute& route)
{
    if (const auto* browse = route.as<DrillRoute::BrowseArtist>()) {
        // The page reads by the artist's id, which a rename changes: the songs' own id is where it went.
        std::optional<qint64> id;
        // One id has to be shared by every record. For a page on id 5, songs now at 7 and 7 lead
        // to 7; songs at 7 and 9, or one without an id, give none. If no record comes back, `id`
        // stays empty and the page does not move.
        for (const TrackRecord& record : repo.fetchTrackRecords(QSet<qint64>(shownIds.cbegin(), shownIds.cend()))) {
            if (!record.browseArtistId || (id && *id != *record.browseArtistId))
                return std::nullopt;
            id = record.browseArtistId;
        }
        if (!id || *id == browse->browseArtistId)
            return std::nullopt;
        return DrillRoute::browseArtist(*id);
    }
    const QList<Track> tracks = repo.tracksMatchingOrderedIds(shownIds);
    // The aligned keys cost another repository read, so they are fetched for an album page alone;
    // the other kinds take the name straight from the track.
    const QHash<qint64, ArtworkKey> albumKeys =
        route.as<DrillRoute::Album>() ? LibraryModel::browseAlignedArtworkKeys(&repo, tracks) : QHash<qint64, ArtworkKey>();
    std::optional<DrillRoute> moved;
    // Each song is compared with the one before it, and the last one's route is returned. For an
    // artist, "Nord" followed by "NORD" is no parting, and the page takes the spelling "NORD". An
    // empty track list leaves `moved` unset, which means the page stays.
    for (const Track& track : tracks) {
        const std::optional<DrillRoute> now = drillRouteOfTrack(route, track, albumKeys);
        // A song left unnamed, or the songs parted: the page stays where it is.
        if (!now || (moved && !sameDrillName(*moved, *now)))
            return std::nullopt;
        moved = now;
    }
    // Songs that still answer to the shown name have not moved, even when the spelling differs in
    // a way the read ignores. The caller then reads the same page again instead of opening a new
    // one.
    if (!moved || sameDrillName(*moved, route))
        return std::nullopt;
    return moved;
}

// Shown when an album is opened with no cached tracks, no prefetch to join and no repository to
// read from.
const QString kLibraryNotReady = QStringLiteral("Library isn’t ready yet. Wait for indexing to finish, then try again.");

// A worker's result, or the user's sentence for its error.
template <typename T>
struct Read {
    // Default-constructed when the read failed, so `error` has to be looked at first: an empty
    // list here may mean a page without songs or a read that never finished.
    T value{};
    std::optional<QString> error;
};

// Runs `fn` at once, on the calling thread, which for the drill reads is a pool worker. Anything
// derived from std::exception becomes a message the landing step can show, so it does not leave
// the worker as an exception; other thrown types pass through. The result type must be
// default-constructible for the failure branch.
template <typename F>
auto guarded(F fn) -> Read<decltype(fn())>
{
    try {
        return {fn(), std::nullopt};
    } catch (const std::exception& error) {
        return {{}, LibraryErrorDescription::userMessage(error)};
    }
}

} // namespace

// The palette belongs to QGuiApplication, so a process with no application object, or with a plain
// QCoreApplication, gets Light instead of touching it. Window lightness runs from 0 to 255 and
// splits in the middle: 127 is dark, 128 is light.
ColorScheme LibraryModel::effectiveColorSchemeForAccent()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return ColorScheme::Light;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::Dark : ColorScheme::Light;
}

// A folder limits the album page in the library section alone. When one is returned, the tracks
// are part of the album at most, so `openAlbumDetail` passes over the cache and the prefetch, and
// the result is not cached under the album's key.
std::optional<qint64> LibraryModel::albumDrillLibraryFolderId() const
{
    return navigation.section() == Section::library ? selectedLibraryFolderId() : std::nullopt;
}

// A linear search through the summaries now loaded, by storage key. None means that the album is
// not among those, not that the library lacks it.
std::optional<AlbumSummary> LibraryModel::loadedAlbumSummary(const ArtworkKey& album) const
{
    const QString key = album.storageKey();
    for (const AlbumSummary& summary : albums())
        if (summary.albumKey == key)
            return summary;
    return std::nullopt;
}

// Compares all three parts of the key, so two releases with the same artist and title are
// different pages. Landing steps need this beside the generation check: opening an album from the
// cache does not raise the generation, and an earlier album's late read is then turned away here.
bool LibraryModel::isAlbumDrillOpen(const ArtworkKey& albumId) const
{
    const auto& drill = navigation.drill();
    const auto* open = drill ? drill->as<DrillRoute::Album>() : nullptr;
    return open && open->artist == albumId.artist && open->album == albumId.album && open->release == albumId.release;
}

// The page opens before its tracks are known: accent seed, context and route are set first, then
// the tracks come from the first source that has them, in the order cache, running prefetch, pool
// read. With none of the three the page stays open, empty, with an error set.
void LibraryModel::openAlbumDetail(const ArtworkKey& albumId)
{
    if (MainSurfaceNavigationPolicy::isRedundantAlbumDrill(navigation.drill(), albumId))
        return;
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    AlbumGridLiveDebug::log(u"albumDetail.request", [&] { return LiveDebugEvents::albumDetail(artist, album); });
    const double requested = AlbumGridLiveDebug::isEnabled() ? KavroSupportLog::systemUptimeSeconds() : 0.0;
    const QString albumKey = albumId.storageKey();
    const DrillRoute route = DrillRoute::album(albumId);
    const std::optional<qint64> folder = albumDrillLibraryFolderId();

    cancelExpandedAlbumTracksPrefetchTasks(albumKey);
    seedAlbumDetailAccent(albumKey, artist, album);

    // Cached lists stand for the whole album, so they are looked up only without a folder limit.
    // An empty hit counts as a miss and is read again. The list is copied out before the touch and
    // the iterator is not used after it, which leaves the touch free to change the hash.
    std::optional<QList<Track>> cached;
    if (!folder) {
        const auto hit = expandedAlbumTracksCache.constFind(albumKey);
        if (hit != expandedAlbumTracksCache.cend() && !hit->isEmpty()) {
            cached = *hit;
            touchExpandedAlbumTracksCache(albumKey);
        }
    }

    // The context first, so the page the route change builds finds its tracks.
    navigation.setSuppressNextMainSurfaceEntrance(true);
    // On a miss the new route gets an empty track list, so the page never shows the previous
    // album's songs under the new title while its own are being read.
    navigation.setDrillContext(LibraryNavigation::DrillContext{route, cached.value_or(QList<Track>{})});
    AlbumGridLiveDebug::stamp(&AlbumGridLiveDebug::TimingStamps::lastAlbumDetailApplyUptime);
    navigation.setDrill(route);
    AlbumGridLiveDebug::log(u"albumDetail.apply", [&] {
        return LiveDebugEvents::albumDetailApply((KavroSupportLog::systemUptimeSeconds() - requested) * 1000,
                                                 cached ? cached->size() : 0, artist, album);
    });
    // Cleared before a load is started, so a message left by another page goes while one reported
    // by this load stays.
    setLastError(std::nullopt);

    if (cached) {
        AlbumGridLiveDebug::stamp(&AlbumGridLiveDebug::TimingStamps::lastAlbumDetailTracksApplyUptime);
        AlbumGridLiveDebug::log(u"albumDetail.tracksLoaded",
                                [&] { return LiveDebugEvents::albumDetailTracksFromCache(cached->size(), artist, album); });
        scheduleLoadMoreAlbumsByArtist();
        return;
    }

    // Supersedes an album read still under way. If album A was opened as 5 and B is opened now as
    // 6, A's result arrives carrying 5 and is dropped.
    const quint64 generation = ++albumDrillTracksLoadGeneration;
    const auto prefetch = expandedAlbumTracksPrefetchTasks.constFind(albumKey);
    if (!folder && prefetch != expandedAlbumTracksPrefetchTasks.cend()) {
        const QPointer<LibraryModel> self(this);
        const double began = KavroSupportLog::systemUptimeSeconds();
        // Joins the prefetch already reading this album instead of reading it twice. The callback
        // gets no list when the prefetch failed, and the page may have changed by then, so
        // generation and album are checked before either outcome is used. The same generation is
        // handed on to the second read, since the page has not changed.
        prefetch->joiners->append([self, albumId, albumKey, generation, began](const std::optional<QList<Track>>& tracks) {
            if (!self || self->albumDrillTracksLoadGeneration != generation || !self->isAlbumDrillOpen(albumId))
                return;
            // A failed prefetch is read again, so its error reaches the page.
            if (!tracks)
                return self->scheduleAlbumDrillTracksLoad(albumId, albumKey, generation, std::nullopt);
            self->applyAlbumDrillTracks(albumId, albumKey, *tracks, false, QStringLiteral("prefetch"), began);
        });
        return;
    }
    // Reached when neither the cache nor a prefetch can serve, and also whenever a folder limit is
    // set, because both of those were skipped for it.
    if (repository()) {
        scheduleAlbumDrillTracksLoad(albumId, albumKey, generation, folder);
        return;
    }
    AlbumGridLiveDebug::log(u"albumDetail.tracksFailed",
                            [&] { return LiveDebugEvents::expandTracksFailed(artist, album, QStringLiteral("libraryNotReady")); });
    setLastError(kLibraryNotReady);
}

// The caller raises `albumDrillTracksLoadGeneration` and passes the new value; this method only
// compares it. Passing a stale number would make the read land nowhere. `sayWhenEmptied` is for
// reloads after a library change, where an empty result is news to the user.
void LibraryModel::scheduleAlbumDrillTracksLoad(const ArtworkKey& albumId, const QString& albumKey, quint64 generation,
                                                std::optional<qint64> libraryFolderId, bool sayWhenEmptied)
{
    const QPointer<LibraryModel> self(this);
    // Noted before the read starts. Taken at landing it would always match, and a list read from
    // the library as it was would be stored as current. With 3 noted here and 4 found at landing,
    // the tracks are shown but not stored.
    const quint64 epoch = m_albumTracksCacheEpoch;
    const double began = KavroSupportLog::systemUptimeSeconds();
    landWhenFinished(readAlbumTracksDetached(albumId, libraryFolderId), mainThreadContext(),
        [self, albumId, albumKey, generation, libraryFolderId, epoch, began, sayWhenEmptied](const AlbumTracksRead& read) {
            if (!self || self->albumDrillTracksLoadGeneration != generation || !self->isAlbumDrillOpen(albumId))
                return;
            // On failure the context is left alone, so tracks already on the page stay visible
            // beside the message.
            if (read.error) {
                AlbumGridLiveDebug::log(u"albumDetail.tracksFailed",
                                        [&] { return LiveDebugEvents::expandTracksFailed(albumId.artist, albumId.album, *read.error); });
                self->setLastError(read.error);
                return;
            }
            if (sayWhenEmptied && read.tracks.isEmpty())
                self->setLastError(emptiedDrillSentence(DrillRoute::album(albumId)));
            // A read begun before the library changed still shows, but is not remembered.
            const bool cacheable = epoch == self->m_albumTracksCacheEpoch;
            // The flag named for the folder limit is what keeps a list out of the cache, so it is
            // also set for a read that the library outran.
            self->applyAlbumDrillTracks(albumId, albumKey, read.tracks, libraryFolderId.has_value() || !cacheable,
                                        QStringLiteral("db"), began);
        });
}

// The common end of a joined prefetch and a pool read. It does not check whether the album is
// still open; the callers do that just before, on the main thread.
void LibraryModel::applyAlbumDrillTracks(const ArtworkKey& albumId, const QString& albumKey, const QList<Track>& tracks,
                                         bool limitedToFolder, const QString& source, double loadBeganUptime)
{
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    // Empty lists are not stored, which agrees with `openAlbumDetail` treating an empty hit as a
    // miss.
    if (!limitedToFolder && !tracks.isEmpty())
        storeExpandedAlbumTracksCache(albumKey, tracks);
    AlbumGridLiveDebug::stamp(&AlbumGridLiveDebug::TimingStamps::lastAlbumDetailTracksApplyUptime);
    AlbumGridLiveDebug::log(u"albumDetail.tracksLoaded", [&] {
        return LiveDebugEvents::albumDetailTracksLoaded(source, (KavroSupportLog::systemUptimeSeconds() - loadBeganUptime) * 1000,
                                                        tracks.size(), artist, album);
    });
    // Replaces the context as a whole, route and tracks together, because
    // `followShownDrillAfterLibraryChange` trusts the tracks only when the context's route equals
    // the open one.
    navigation.setDrillContext(LibraryNavigation::DrillContext{DrillRoute::album(albumId), tracks});
    scheduleLoadMoreAlbumsByArtist();
}

// Takes the album from the open drill rather than from parameters, so it has to be called after
// the route is set. Both callers do so once the tracks are in the context, which puts this
// secondary read behind the songs in the queue.
void LibraryModel::scheduleLoadMoreAlbumsByArtist()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const auto& drill = navigation.drill();
    const auto* open = drill ? drill->as<DrillRoute::Album>() : nullptr;
    if (!repo || !open)
        return;
    const QString artist = open->artist;
    const QString album = open->album;
    const ArtworkKey albumId = open->key();
    // The reader, the repository pointer and the names are copied for the worker, so it does not
    // reach into the model, which may change or be destroyed meanwhile. When a reader is set, it
    // is used in place of the repository's own query.
    MoreAlbumsReader reader = m_moreAlbumsReader;
    const QPointer<LibraryModel> self(this);
    const quint64 generation = ++m_moreAlbumsByArtistGeneration;
    const double began = KavroSupportLog::systemUptimeSeconds();
    runOnPoolThenLand(m_albumTracksPool, mainThreadContext(),
          [repo, reader, artist, album, release = albumId.release] {
              try {
                  return reader ? reader(*repo, artist, album) : repo->albumsForArtist(artist, album, 12, release);
              } catch (const std::exception&) {
                  return QList<AlbumSummary>{}; // the row stays away, silently
              }
          },
        [self, artist, albumId, began, generation](const QList<AlbumSummary>& albums) {
            if (!self || self->m_moreAlbumsByArtistGeneration != generation || !self->isAlbumDrillOpen(albumId))
                return;
            // The repository query is already limited to 12, but a reader is given no limit, so
            // the cut is made here for both.
            const QList<AlbumSummary> shown = albums.mid(0, 12);
            AlbumGridLiveDebug::log(u"albumDetail.moreByArtistLoaded", [&] {
                return LiveDebugEvents::albumDetailMoreByArtistLoaded((KavroSupportLog::systemUptimeSeconds() - began) * 1000,
                                                                      shown.size(), artist);
            });
            self->setMoreAlbumsByArtist(shown);
        });
}

// Sets the seed and its key together, before any extraction is started. A key with no seed means
// that the album's colour is still awaited, and that is the state the landing step of
// `prefetchAlbumDetailAccent` looks for.
void LibraryModel::seedAlbumDetailAccent(const QString& albumKey, const QString& artist, const QString& album)
{
    const ColorScheme scheme = effectiveColorSchemeForAccent();
    // Only the memo is asked here: decoding the cover would hold the click's frame. A miss is seeded
    // as none and extracted off the main thread.
    const double began = AlbumGridLiveDebug::isEnabled() ? KavroSupportLog::systemUptimeSeconds() : 0.0;
    const std::optional<QColor> cached = ArtworkAccentExtractor::shared().cachedAccent(albumKey, scheme);
    setAlbumDetailAccentSeed(cached);
    setAlbumDetailAccentSeedKey(albumKey);
    // Without a memo nothing is decoded here (that happens off the main thread), so the seed is none.
    AlbumGridLiveDebug::log(u"albumDetail.accentSeed", [&] {
        const double elapsed = (KavroSupportLog::systemUptimeSeconds() - began) * 1000;
        return cached ? LiveDebugEvents::albumDetailAccentSeedFromCache(elapsed, artist, album)
                      : LiveDebugEvents::albumDetailAccentSeedComputed(elapsed, false, false, artist, album);
    });
    if (!cached)
        prefetchAlbumDetailAccent(albumKey, artist, album);
}

void LibraryModel::prefetchAlbumDetailAccent(const QString& albumKey, const QString& artist, const QString& album)
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    // The scheme is read here, on the main thread, and travels with the job. The worker extracts
    // for that scheme, and the landing step compares it with the scheme in force by then.
    const ColorScheme scheme = effectiveColorSchemeForAccent();
    if (!cache || ArtworkAccentExtractor::shared().cachedAccent(albumKey, scheme))
        return;
    Q_UNUSED(artist);
    Q_UNUSED(album);
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_albumTracksPool, mainThreadContext(),
          [cache, albumKey, scheme] {
              // Asks the artwork cache for bytes under the album's key. Missing or empty bytes
              // give no colour, and the page then simply keeps its unset seed.
              const std::optional<QByteArray> bytes = cache->cachedImageData(albumKey);
              if (!bytes || bytes->isEmpty())
                  return std::optional<QColor>{};
              return ArtworkAccentExtractor::shared().accentSync(bytes, scheme, albumKey);
          },
        [self, albumKey, scheme](const std::optional<QColor>& accent) {
            // The page seeded without a colour for this album takes it now; any other keeps its own.
            // A colour tuned for the scheme left meanwhile is not a seed for the new one.
            if (self && accent && self->albumDetailAccentSeedKey() == albumKey && !self->albumDetailAccentSeed()
                && effectiveColorSchemeForAccent() == scheme)
                self->setAlbumDetailAccentSeed(accent);
        });
}

void LibraryModel::closeDrill()
{
    // Looks at more than the route: a leftover context, headline, playlist rows or smart playlist
    // composer is enough to run the clearing below. With none of them set, nothing is touched, so
    // repeated calls do not collapse the expanded album or reset the genre list.
    const bool open = navigation.drill() || navigation.hasDrillContext() || navigation.browseArtistDrillHeadline()
        || !playlistEntries().isEmpty() || smartPlaylistComposer();
    if (!open)
        return;
    // The composer goes before the preview is refreshed, so that the refresh already sees it gone.
    setSmartPlaylistComposer(std::nullopt);
    refreshSmartPlaylistPreview();
    navigation.setSuppressNextMainSurfaceEntrance(true);
    navigation.setDrill(std::nullopt);
    navigation.setDrillContext(std::nullopt);
    navigation.setBrowseArtistDrillHeadline(std::nullopt);
    setAlbumDetailAccentSeed(std::nullopt);
    setAlbumDetailAccentSeedKey(std::nullopt);
    setPlaylistEntriesPendingTotal(std::nullopt);
    setPlaylistEntries({});
    setPlaylistEntriesLoading(false);
    setMoreAlbumsByArtist({});
    setArtistAlbums({});
    setArtistCompilationsAlbums({});
    setArtistAppearancesAlbums({});
    setArtistBrowseAlbumBucketCount(0);
    // Turns away song reads still under way; without this a playlist's rows could land after the
    // page was closed and reopened. The artist album lists and the row of other albums need no
    // raise here, as their landing steps compare the page they were read for with the open one.
    ++drillTracksLoadGeneration;
    ++albumDrillTracksLoadGeneration;
    collapseAlbumsExpansion(true);
    // In the genres section the split layout has a list beside the page, so a default selection is
    // applied, while the plain layout drops its genre state. From any other section that state is
    // dropped too, unless the genres section is being kept warm for a return.
    if (navigation.section() == Section::genres) {
        if (!genresListSplitActive())
            clearGenreListBrowseState();
        else
            applyDefaultGenreListSelectionIfNeeded();
    } else if (!BrowseKeepAliveRegistry::warm().contains(Section::genres)) {
        clearGenreListBrowseState();
    }
}

// Opens the page by name. The headline belongs to pages opened by id, so it is cleared before the
// route changes. Songs and album lists are then read as two separate loads with their own
// generations, and either may land first.
void LibraryModel::openArtistDetail(const QString& name)
{
    if (MainSurfaceNavigationPolicy::isRedundantArtistDrill(navigation.drill(), name,
                                                            navigation.browseArtistDrillHeadline().has_value()))
        return;
    navigation.setBrowseArtistDrillHeadline(std::nullopt);
    navigation.setDrill(DrillRoute::artist(name));
    setLastError(std::nullopt);
    loadDrillTracks();
    loadArtistAlbums();
}

// With an id the page is opened by id and the facet is merely a fallback headline. Without one,
// the facet text has to be turned into a name that has songs.
void LibraryModel::openArtistDetailFromBrowseFacet(const QString& facet, std::optional<qint64> browseArtistId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!browseArtistId) {
        navigation.setBrowseArtistDrillHeadline(std::nullopt);
        QString name = facet;
        if (repo) {
            // The name extracted from the facet is used only if the library has tracks under it. A
            // lookup that throws leaves `indexed` false, so the facet is then opened as it stands.
            if (const std::optional<QString> candidate = BrowseArtistNavigationAnchor::extractedCandidate(facet)) {
                bool indexed = false;
                try {
                    indexed = repo->browseFacetHasIndexedTracks(*candidate);
                } catch (const std::exception&) {
                }
                if (indexed)
                    name = *candidate;
            }
        }
        openArtistDetail(name);
        return;
    }
    if (MainSurfaceNavigationPolicy::isRedundantBrowseArtistDrill(navigation.drill(), *browseArtistId))
        return;
    QString headline;
    if (repo) {
        try {
            headline = repo->browseArtistDisplayName(*browseArtistId).value_or(QString());
        } catch (const std::exception&) {
        }
    }
    // Has to be set before `loadArtistAlbums` runs, which takes from the headline the name it
    // searches compilations and appearances by. A failed or empty lookup falls back to the facet's
    // text.
    navigation.setBrowseArtistDrillHeadline(headline.isEmpty() ? facet : headline);
    navigation.setDrill(DrillRoute::browseArtist(*browseArtistId));
    setLastError(std::nullopt);
    loadDrillTracks();
    loadArtistAlbums();
}

void LibraryModel::drillToPlaylist(const Playlist& playlist)
{
    if (MainSurfaceNavigationPolicy::isRedundantPlaylistDrill(navigation.drill(), playlist.id))
        return;
    navigation.setDrill(DrillRoute::playlist(playlist));
    setPlaylistEntriesPendingTotal(std::nullopt);
    // Emptying the rows does more than clear the last playlist: `loadDrillTracks` shows a first
    // screen early only when it finds no rows.
    setPlaylistEntries({});
    setPlaylistEntriesLoading(true);
    const qint64 id = playlist.id;
    const QPointer<LibraryModel> self(this);
    // The load is posted rather than run inside the click, after the route and the loading flag
    // are in place. The user may have gone elsewhere before it runs, so it starts only if this
    // playlist, matched by id, is still the open one.
    m_scheduler.post(
        [self, id] {
            if (!self)
                return;
            const auto& drill = self->navigation.drill();
            const auto* open = drill ? drill->as<DrillRoute::PlaylistDetail>() : nullptr;
            if (open && open->playlist.id == id)
                self->loadDrillTracks();
        },
        0, this);
}

// Chooses a read by the kind of page and lands them all in one place below. Album pages and the
// smart playlist composer leave early, since each has its own load. `sayWhenEmptied` asks for a
// message if a reload finds no songs.
void LibraryModel::loadDrillTracks(bool sayWhenEmptied)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const std::optional<DrillRoute> drill = navigation.drill();
    if (!repo || !drill)
        return;
    // A playlist's own reload leaves the pending total alone until its rows land; any other page
    // must not inherit it.
    if (!drill->as<DrillRoute::PlaylistDetail>())
        setPlaylistEntriesPendingTotal(std::nullopt);
    if (const auto* album = drill->as<DrillRoute::Album>()) {
        setPlaylistEntries({});
        const ArtworkKey albumId = album->key();
        // Album loads use their own generation, raised right here as the argument, and not the one
        // shared by the other pages.
        scheduleAlbumDrillTracksLoad(albumId, albumId.storageKey(), ++albumDrillTracksLoadGeneration,
                                     albumDrillLibraryFolderId(), sayWhenEmptied);
        return;
    }
    if (drill->as<DrillRoute::SmartPlaylistComposer>()) {
        setPlaylistEntries({});
        refreshSmartPlaylistPreview();
        return;
    }

    // The rows and their tracks are both built on the worker: copying a 5,000-entry playlist's
    // tracks on the main thread cost a frame.
    struct Rows {
        QList<PlaylistEntry> entries;
        QList<Track> tracks;
        QHash<qint64, ArtworkKey> coverKeys; // a playlist's
    };
    // Gives plain track lists the row shape of a playlist. The list's size is read before each
    // append, so rows are numbered 0, 1, 2. The tracks are moved in after the loop, as moving them
    // earlier would leave the loop nothing to walk.
    const auto fromTracks = [](QList<Track> tracks) {
        Rows rows;
        rows.entries.reserve(tracks.size());
        for (const Track& track : tracks)
            rows.entries.append(PlaylistEntry{0, 0, int(rows.entries.size()), track});
        rows.tracks = std::move(tracks);
        return rows;
    };
    // Each branch captures a name or id by value along with a shared repository pointer. The
    // pointers into `drill` must not be captured, since that local is gone by the time the worker
    // runs.
    std::function<Read<Rows>()> read;
    if (const auto* artist = drill->as<DrillRoute::Artist>()) {
        setPlaylistEntries({});
        const QString name = artist->name;
        read = [repo, name, fromTracks] { return guarded([&] { return fromTracks(repo->tracksForHotPerformer(name)); }); };
    } else if (const auto* browse = drill->as<DrillRoute::BrowseArtist>()) {
        setPlaylistEntries({});
        const qint64 id = browse->browseArtistId;
        read = [repo, id, fromTracks] { return guarded([&] { return fromTracks(repo->tracksForBrowseArtistId(id)); }); };
    } else if (const auto* composer = drill->as<DrillRoute::Composer>()) {
        setPlaylistEntries({});
        const QString name = composer->name;
        read = [repo, name, fromTracks] { return guarded([&] { return fromTracks(repo->tracksForComposer(name)); }); };
    } else if (const auto* genre = drill->as<DrillRoute::Genre>()) {
        // The page shows albums; its songs are what a rename of the genre is followed by.
        setPlaylistEntries({});
        const QString name = genre->name;
        read = [repo, name, fromTracks] { return guarded([&] { return fromTracks(repo->tracksForGenre(name)); }); };
    } else if (const auto* playlist = drill->as<DrillRoute::PlaylistDetail>()) {
        // A live smart playlist is evaluated with the favourites of now.
        const qint64 id = playlist->playlist.id;
        // Copied on the main thread, so the worker evaluates the playlist against a fixed set even
        // if a favourite is toggled meanwhile.
        const QSet<qint64> favourites = favouriteTrackIds();
        // Opening a long playlist shows its first screen while the rest is read. A reload keeps
        // the rows shown until the whole new list replaces them.
        // The head lands only for this load (it takes the next generation below).
        LibraryRepository::PlaylistEntriesHead onHead;
        // The increment happens further down, before the job is started: with the counter at 8,
        // the head carries 9 and the load then takes 9. Raising the counter anywhere in between
        // would make every head miss its own load.
        if (playlistEntries().isEmpty())
            onHead = [self = QPointer<LibraryModel>(this), repo, generation = drillTracksLoadGeneration + 1, id](
                         const QList<PlaylistEntry>& head, qint64 total) {
                QHash<qint64, ArtworkKey> coverKeys = coverArtworkKeys(repo.get(), head);
                // The head is built on the worker and handed to the main thread by a queued call.
                // The application object is the receiver, not the model, so the model's being
                // alive is checked inside through the QPointer.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [self, generation, id, head, total, coverKeys] {
                    // Rows read while an edit of the playlist is still being written may lack that
                    // edit, so they are dropped rather than shown over it.
                    if (!self || self->drillTracksLoadGeneration != generation || self->m_playlistEntryWritesPending > 0)
                        return;
                    const std::optional<DrillRoute> current = self->navigation.drill();
                    const auto* open = current ? current->as<DrillRoute::PlaylistDetail>() : nullptr;
                    if (!open || open->playlist.id != id)
                        return;
                    self->learnTrackArtworkKeys(coverKeys);
                    // The total is set before the rows, so whoever reacts to the rows can already
                    // tell that they are a part of the list.
                    self->setPlaylistEntriesPendingTotal(total);
                    self->setPlaylistEntriesLoading(false);
                    self->setPlaylistEntries(head);
                }, Qt::QueuedConnection);
            };
        read = [repo, id, favourites, onHead] {
            return guarded([&] {
                Rows rows;
                rows.entries = repo->entriesInPlaylist(id, favourites, kPlaylistFirstScreenEntries, onHead);
                // Worked out again over the whole list, because the first screen may have named
                // fewer than four albums.
                rows.coverKeys = coverArtworkKeys(repo.get(), rows.entries);
                rows.tracks.reserve(rows.entries.size());
                for (const PlaylistEntry& entry : rows.entries)
                    rows.tracks.append(entry.track);
                return rows;
            });
        };
    } else {
        return;
    }

    const bool isPlaylist = drill->as<DrillRoute::PlaylistDetail>() != nullptr;
    const quint64 generation = ++drillTracksLoadGeneration;
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_albumTracksPool, mainThreadContext(), std::move(read),
        [self, generation, route = *drill, isPlaylist, sayWhenEmptied](const Read<Rows>& result) {
            // A playlist result is also dropped while an entry write is pending, for the same
            // reason as its first screen. The loading flag is then left as it was.
            if (!self || self->drillTracksLoadGeneration != generation || (isPlaylist && self->m_playlistEntryWritesPending > 0))
                return;
            // A playlist's route carries its record, which a playlists reload may refresh while
            // the entries are read: the same playlist still takes them.
            const std::optional<DrillRoute> current = self->navigation.drill();
            const auto* openList = current ? current->as<DrillRoute::PlaylistDetail>() : nullptr;
            const bool samePage = isPlaylist ? openList && openList->playlist.id == route.as<DrillRoute::PlaylistDetail>()->playlist.id
                                             : current == route;
            if (!samePage)
                return;
            if (isPlaylist) {
                // Done before the error check, so the loading state ends on failure as well.
                self->setPlaylistEntriesLoading(false);
                // A first screen shown without the rest goes: the page holds whole lists only.
                if (result.error && self->playlistEntriesPendingTotal()) {
                    self->setPlaylistEntriesPendingTotal(std::nullopt);
                    self->setPlaylistEntries({});
                }
            }
            if (result.error) {
                self->setLastError(result.error); // the previous context stays
                return;
            }
            // A playlist may well be empty, so it gets no such message; the sentence is for pages
            // that exist because songs carry their name.
            if (sayWhenEmptied && !isPlaylist && result.value.tracks.isEmpty())
                self->setLastError(emptiedDrillSentence(route, self->navigation.browseArtistDrillHeadline()));
            if (isPlaylist) {
                self->learnTrackArtworkKeys(result.value.coverKeys);
                self->setPlaylistEntriesPendingTotal(std::nullopt);
                self->setPlaylistEntries(result.value.entries);
            }
            // Built from the route open now, not from the captured one: for a playlist the two may
            // differ in the refreshed record, and the context should match the page on screen.
            self->navigation.setDrillContext(LibraryNavigation::DrillContext{*current, result.value.tracks});
        });
}

void LibraryModel::loadArtistAlbums()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const std::optional<DrillRoute> drill = navigation.drill();
    if (!repo)
        return;
    struct Rows {
        QList<AlbumSummary> albums;
        QList<AlbumSummary> compilations;
        QList<AlbumSummary> appearances;
        int bucketCount = 0;
    };
    std::function<Read<Rows>()> read;
    if (const auto* artist = drill ? drill->as<DrillRoute::Artist>() : nullptr) {
        const QString name = artist->name;
        read = [repo, name] {
            return guarded([&] {
                Rows rows;
                // The lists are capped at 500, 120 and 120, while the bucket count is a query of
                // its own and so is not bound by the length of the capped album list.
                rows.albums = repo->albumsForArtist(name, std::nullopt, 500);
                rows.compilations = repo->albumsWhereCompiledBy(name, 120);
                rows.appearances = repo->albumsWhereHotPerformerNotBrowseHeadliner(name, 120);
                rows.bucketCount = repo->browseAlbumBucketCountForArtist(name);
                return rows;
            });
        };
    } else if (const auto* browse = drill ? drill->as<DrillRoute::BrowseArtist>() : nullptr) {
        const qint64 id = browse->browseArtistId;
        const QString name = navigation.browseArtistDrillHeadline().value_or(QString()).trimmed();
        read = [repo, id, name] {
            return guarded([&] {
                Rows rows;
                rows.albums = repo->albumsForBrowseArtistId(id, std::nullopt, 500);
                // The two extra lists are searched by name, and an id page has one only through
                // its headline. Without it they stay empty and the albums found by id are still
                // shown.
                if (!name.isEmpty()) {
                    rows.compilations = repo->albumsWhereCompiledBy(name, 120);
                    rows.appearances = repo->albumsWhereHotPerformerNotBrowseHeadliner(name, 120);
                }
                try {
                    // Has its own try so that a failed count does not cost the lists already read.
                    // The fallback is the number of albums listed, which is at most 500.
                    rows.bucketCount = repo->browseAlbumBucketCountForBrowseArtistId(id);
                } catch (const std::exception&) {
                    rows.bucketCount = int(rows.albums.size());
                }
                return rows;
            });
        };
    } else {
        setArtistAlbums({});
        setArtistAppearancesAlbums({});
        setArtistBrowseAlbumBucketCount(0);
        return;
    }
    const QPointer<LibraryModel> self(this);
    const quint64 generation = ++m_artistAlbumsLoadGeneration;
    runOnPoolThenLand(m_albumTracksPool, mainThreadContext(), std::move(read),
        [self, route = *drill, generation](const Read<Rows>& result) {
            // The route is compared as well as the generation, because `closeDrill` does not raise
            // this generation.
            if (!self || self->m_artistAlbumsLoadGeneration != generation || self->navigation.drill() != route)
                return;
            if (result.error) {
                self->setLastError(result.error);
                self->setArtistAlbums({});
                self->setArtistAppearancesAlbums({});
                self->setArtistBrowseAlbumBucketCount(0);
                return;
            }
            self->setArtistAlbums(result.value.albums);
            self->setArtistCompilationsAlbums(result.value.compilations);
            self->setArtistAppearancesAlbums(result.value.appearances);
            self->setArtistBrowseAlbumBucketCount(result.value.bucketCount);
        });
}

void LibraryModel::followShownDrillAfterLibraryChange()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const std::optional<DrillRoute> drill = navigation.drill();
    if (!repo || !drill)
        return;
    // Raised before anything is decided, so a follow started by an earlier library change is
    // superseded even when this one goes straight to a reload.
    ++m_drillFollowGeneration;
    const bool byName = drill->as<DrillRoute::Album>() || drill->as<DrillRoute::Artist>() || drill->as<DrillRoute::Composer>()
        || drill->as<DrillRoute::Genre>() || drill->as<DrillRoute::BrowseArtist>();
    QList<qint64> shownIds;
    // The tracks count as this page's only if the context was set for the very route now open.
    // Right after a page change the context can still be the last page's, and following those
    // songs would lead to the wrong place.
    if (const auto& context = navigation.drillContext(); byName && context && context->route == *drill)
        for (const Track& track : context->tracks)
            shownIds.append(track.id);
    // No songs were shown, so finding none is no change worth telling: the reload is asked to stay
    // quiet. Playlists come this way too, as they are not followed by name.
    if (shownIds.isEmpty()) {
        reloadShownDrill(false);
        return;
    }
    // Read under the old name, an album or artist whose own name the edit changed would go blank.
    const quint64 generation = m_drillFollowGeneration;
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_albumTracksPool, mainThreadContext(),
        [repo, shownIds, route = *drill]() -> std::optional<DrillRoute> {
            try {
                return followShownSongs(*repo, shownIds, route);
            } catch (const std::exception&) {
                return std::nullopt; // the page reads again under its name, which says its own error
            }
        },
        [self, generation, route = *drill](const std::optional<DrillRoute>& moved) {
            if (!self || self->m_drillFollowGeneration != generation || self->navigation.drill() != route)
                return;
            // The songs did not move as one, so the old name is read again. If twelve songs stood
            // under "Blue" and eleven are now under "Blue Hour", the page stays and shows the one
            // left; had all twelve moved, "Blue Hour" would open. The reload speaks up if nothing
            // is left.
            if (!moved)
                return self->reloadShownDrill(true);
            if (const auto* album = moved->as<DrillRoute::Album>())
                self->openAlbumDetail(album->key());
            else if (const auto* artist = moved->as<DrillRoute::Artist>())
                self->openArtistDetail(artist->name);
            else if (const auto* composer = moved->as<DrillRoute::Composer>())
                self->drillToComposer(composer->name);
            else if (const auto* genre = moved->as<DrillRoute::Genre>())
                self->drillToGenre(genre->name);
            else if (const auto* browse = moved->as<DrillRoute::BrowseArtist>())
                // The headline is the one the artist's id names now.
                self->openArtistDetailFromBrowseFacet(QString(), browse->browseArtistId);
        });
}

void LibraryModel::reloadExpandedAlbumAfterLibraryChange()
{
    // The panel keeps its rows until the new ones land; a read begun before is superseded.
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!albumsExpanded || !repo) {
        m_expandedAlbumFollowGeneration.reset();
        return;
    }
    const ArtworkKey open = *albumsExpanded;
    // The hold raises the generation, so it has to come before the generation is read below. A
    // hold already in force is kept and its number used again.
    if (!expandedAlbumFollowsLibraryChange())
        holdExpandedAlbumForLibraryChange();
    const quint64 generation = albumsExpandedTracksLoadGeneration;
    QList<qint64> shownIds;
    for (const Track& track : albumsExpandedTracks())
        shownIds.append(track.id);
    // With no rows there are no songs to follow, so the album is queued for reading under its own
    // key straight away.
    if (shownIds.isEmpty()) {
        pendingExpandedAlbumTracksLoad = ExpandedAlbumTracksLoadRequest{open, open.storageKey(), generation, true};
        ensureExpandedAlbumTracksLoadWorker();
        return;
    }
    // Like the album page: the panel moves with its songs to their new title, else reads its own
    // again and closes, saying so, once nothing is left there.
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_albumTracksPool, mainThreadContext(),
        [repo, shownIds, route = DrillRoute::album(open)]() -> std::optional<DrillRoute> {
            try {
                return followShownSongs(*repo, shownIds, route);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [self, generation, open](const std::optional<DrillRoute>& moved) {
            // Any expansion or collapse since then has raised the generation, and the album is
            // compared too, so a late answer cannot move a panel the user has changed.
            if (!self || self->albumsExpandedTracksLoadGeneration != generation || self->albumsExpanded != open)
                return;
            if (const auto* album = moved ? moved->as<DrillRoute::Album>() : nullptr) {
                self->cancelPendingAlbumExpansion();
                self->openExpandSequence(album->artist, album->album, false);
                self->performExpandAlbum(album->key(), nullptr, false, false);
                return;
            }
            self->pendingExpandedAlbumTracksLoad = ExpandedAlbumTracksLoadRequest{open, open.storageKey(), generation, true};
            self->ensureExpandedAlbumTracksLoadWorker();
        });
}

void LibraryModel::holdExpandedAlbumForLibraryChange()
{
    // A read begun before is superseded; any expansion or collapse after ends the hold.
    if (albumsExpanded)
        m_expandedAlbumFollowGeneration = ++albumsExpandedTracksLoadGeneration;
}

// Gives the expanded panel the same wording as the album page, as the function that builds it is
// local to this file.
QString LibraryModel::emptiedExpandedAlbumSentence(const ArtworkKey& album)
{
    return emptiedDrillSentence(DrillRoute::album(album));
}

// Reads the open page again under its present route, without closing it. The route is held as a
// copy, so `browse` stays valid while the navigation state is being changed.
void LibraryModel::reloadShownDrill(bool sayWhenEmptied)
{
    const std::optional<DrillRoute> drill = navigation.drill();
    if (!drill)
        return;
    // A fix of the artist's case keeps its id, and so its page: the headline is the id's name of now.
    const std::shared_ptr<LibraryRepository> repo = repository();
    // The headline is renewed before the loads below, since both use it: the album lists search by
    // it and the message for an emptied page quotes it. An empty or missing name leaves the old
    // headline in place.
    if (const auto* browse = drill->as<DrillRoute::BrowseArtist>(); browse && repo) {
        try {
            if (const std::optional<QString> name = repo->browseArtistDisplayName(browse->browseArtistId); name && !name->isEmpty())
                navigation.setBrowseArtistDrillHeadline(*name);
        } catch (const std::exception&) {
            // The page keeps the headline it had; its reload says the error.
        }
    }
    loadDrillTracks(sayWhenEmptied);
    // Artist pages show album lists beside their songs, and `loadDrillTracks` does not read those,
    // so they need this second load.
    if (drill->as<DrillRoute::Artist>() || drill->as<DrillRoute::BrowseArtist>())
        loadArtistAlbums();
}

} // namespace kavro
