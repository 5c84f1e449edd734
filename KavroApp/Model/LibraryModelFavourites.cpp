// LibraryModel: the favourite albums (kept as album keys in the settings store, oldest first) and
// the lists built from the favourites: Home's favourite-albums row and the Favourites surface's
// albums and songs.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

constexpr QStringView favouriteAlbumKeysKey = u"favouriteAlbumKeys";

QHash<QString, const AlbumSummary*> albumsByKey(const QList<AlbumSummary>& albums)
{
    QHash<QString, const AlbumSummary*> byKey;
    byKey.reserve(albums.size());
    for (const AlbumSummary& album : albums)
        byKey.insert(album.albumKey, &album); // one album per key; a repeat keeps the first
    return byKey;
}

// Newest favourite first; a key stored twice lists its album once, where it was hearted last. The
// albums are walked once against the keys (no table of every album).
QList<AlbumSummary> favouriteBrowseAlbumsFrom(const QList<AlbumSummary>& albums, const QStringList& order)
{
    if (order.isEmpty())
        return {};
    QHash<QString, qsizetype> place;
    place.reserve(order.size());
    for (auto key = order.crbegin(); key != order.crend(); ++key)
        if (!place.contains(*key))
            place.insert(*key, place.size());
    QList<const AlbumSummary*> byPlace(place.size(), nullptr);
    for (const AlbumSummary& album : albums)
        if (const auto found = place.constFind(album.albumKey); found != place.cend())
            byPlace[*found] = &album; // two albums under one key: the later, as Home's row picks
    QList<AlbumSummary> newestFirst;
    for (const AlbumSummary* album : byPlace)
        if (album)
            newestFirst.append(*album);
    return newestFirst;
}

// The album each of the keys now names, by the fold the library groups names by: the headliner's
// and the title's keys, and the release. A key whose album is gone maps to nothing.
QHash<QString, QString> albumKeysFollowingTheirAlbums(const QList<AlbumSummary>& albums, const QSet<QString>& keys)
{
    using namespace MetadataUnicodeNormalization;
    const auto identity = [](const QString& artist, const QString& album) {
        return browseArtistCompareKey(artist) + QChar(0x1F) + browseAlbumCompareKey(album);
    };
    QHash<QString, ArtworkKey> wanted;
    QSet<QString> names;
    for (const QString& key : keys)
        if (const std::optional<ArtworkKey> parts = ArtworkKey::fromStorageKey(key)) {
            wanted.insert(key, *parts);
            names.insert(identity(parts->artist, parts->album));
        }
    if (wanted.isEmpty())
        return {};
    // Each named album by its release; a release no longer told apart falls back to the only album
    // of that name.
    QHash<QString, QHash<QString, QString>> byName;
    for (const AlbumSummary& album : albums)
        if (const QString name = identity(album.artist, album.album); names.contains(name))
            byName[name].insert(album.release, album.albumKey);
    QHash<QString, QString> followed;
    for (auto entry = wanted.cbegin(); entry != wanted.cend(); ++entry) {
        const QHash<QString, QString> releases = byName.value(identity(entry->artist, entry->album));
        if (const auto exact = releases.constFind(entry->release); exact != releases.cend())
            followed.insert(entry.key(), *exact);
        else if (releases.size() == 1)
            followed.insert(entry.key(), *releases.cbegin());
    }
    return followed;
}

struct FavouriteTracksRead {
    QList<Track> tracks;
    std::optional<QString> error;
};

} // namespace

void LibraryModel::loadFavouriteAlbums()
{
    const QStringList order = m_settings.stringListValue(favouriteAlbumKeysKey.toString()).value_or(QStringList());
    setFavouriteAlbumKeyOrder(order);
    setFavouriteAlbumKeys(QSet<QString>(order.cbegin(), order.cend()));
}

void LibraryModel::toggleFavouriteAlbum(const QString& albumKey)
{
    KavroPerf::measure(u"toggleFavouriteAlbum", [&] {
        QSet<QString> keys = favouriteAlbumKeys();
        QStringList order = favouriteAlbumKeyOrder();
        if (keys.remove(albumKey)) {
            order.removeAll(albumKey);
        } else {
            keys.insert(albumKey);
            order.append(albumKey);
        }
        setFavouriteAlbumKeyOrder(order);
        setFavouriteAlbumKeys(keys);
        m_settings.setStringList(favouriteAlbumKeysKey.toString(), order);
    });
    // Home's row is made from the loaded albums, so it follows at once (Home shown again keeps the
    // rows it has, so it is not left to the next visit).
    refreshHomeFavouriteAlbums();
    if (navigation.section() == Section::favourites)
        KavroPerf::measure(u"loadFavouriteBrowseAlbums", [this] { loadFavouriteBrowseAlbums(); });
}

void LibraryModel::pruneStaleFavouriteAlbumKeys()
{
    if (favouriteAlbumKeys().isEmpty())
        return;
    QSet<QString> present;
    present.reserve(albums().size());
    for (const AlbumSummary& album : albums())
        present.insert(album.albumKey);
    QSet<QString> stale;
    for (const QString& key : favouriteAlbumKeys())
        if (!present.contains(key))
            stale.insert(key);
    if (stale.isEmpty())
        return;
    // A key is the exact spelling its album had when it was hearted; a retag or a regrouping can
    // respell that album (or merge it with another spelling) without it leaving the library.
    const QHash<QString, QString> followed = albumKeysFollowingTheirAlbums(albums(), stale);
    // In place: two keys that now name one album list it once, where it was hearted last.
    QStringList order;
    for (const QString& key : favouriteAlbumKeyOrder())
        if (const QString now = stale.contains(key) ? followed.value(key) : key; !now.isEmpty())
            order.append(now);
    const QSet<QString> kept(order.cbegin(), order.cend());
    setFavouriteAlbumKeyOrder(order);
    setFavouriteAlbumKeys(kept);
    m_settings.setStringList(favouriteAlbumKeysKey.toString(), order);
}

void LibraryModel::refreshHomeFavouriteAlbums()
{
    if (libraryTrackCount() == 0 || !homeHasListenActivity()) {
        setHomeFavouriteAlbums({});
        return;
    }
    KavroPerf::measure(u"refreshHomeFavouriteAlbums", [this] {
        const QHash<QString, const AlbumSummary*> byKey = albumsByKey(albums());
        const QStringList& order = favouriteAlbumKeyOrder();
        // The window of keys is taken first: keys without an album leave the row shorter.
        QList<AlbumSummary> row;
        for (const QString& key : order.mid(std::max<qsizetype>(0, order.size() - kHomeRowLimit)))
            if (const AlbumSummary* album = byKey.value(key))
                row.append(*album);
        setHomeFavouriteAlbums(row);
    });
}

void LibraryModel::loadFavouriteBrowseAlbums()
{
    ++m_favouriteBrowseAlbumsGeneration;
    m_favouriteBrowseAlbumsBuiltFrom = m_favouriteBrowseInputsRevision;
    setFavouriteBrowseAlbums(favouriteBrowseAlbumsFrom(albums(), favouriteAlbumKeyOrder()));
    setFavouriteBrowseAlbumsLoading(false);
}

void LibraryModel::refreshFavouriteBrowseAlbums()
{
    if (m_favouriteBrowseAlbumsBuiltFrom == m_favouriteBrowseInputsRevision)
        return;
    if (favouriteAlbumKeyOrder().isEmpty()) {
        loadFavouriteBrowseAlbums();
        return;
    }
    m_favouriteBrowseAlbumsBuiltFrom = m_favouriteBrowseInputsRevision;
    const quint64 generation = ++m_favouriteBrowseAlbumsGeneration;
    setFavouriteBrowseAlbumsLoading(true);
    // Lands in a later turn, never inside the visit that asked for it.
    runOnPoolThenLand(
        m_favouritesPool, this,
        [albums = albums(), order = favouriteAlbumKeyOrder()] { return favouriteBrowseAlbumsFrom(albums, order); },
        [this, generation](const QList<AlbumSummary>& built) {
            if (m_favouriteBrowseAlbumsGeneration != generation)
                return;
            setFavouriteBrowseAlbums(built);
            setFavouriteBrowseAlbumsLoading(false);
        });
}

void LibraryModel::loadFavouriteBrowseTracks()
{
    const quint64 generation = ++m_favouriteBrowseTracksGeneration;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || favouriteTrackIdOrder.isEmpty()) {
        setFavouriteBrowseTracks({});
        setFavouriteBrowseLoading(false);
        return;
    }
    // The skeleton shows only while there is nothing to show; a reload keeps the list until it lands.
    if (favouriteBrowseTracks().isEmpty())
        setFavouriteBrowseLoading(true);
    QList<qint64> newestFirst(favouriteTrackIdOrder.crbegin(), favouriteTrackIdOrder.crend());
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(m_favouritesPool, mainThreadContext(),
              [repo, ids = std::move(newestFirst)] {
                  FavouriteTracksRead read;
                  try {
                      read.tracks = repo->tracksMatchingOrderedIds(ids);
                  } catch (const std::exception& error) {
                      read.error = LibraryErrorDescription::userMessage(error);
                  }
                  return read;
              },
        [self, generation](const FavouriteTracksRead& read) {
            if (!self || self->m_favouriteBrowseTracksGeneration != generation)
                return;
            if (read.error) {
                self->setFavouriteBrowseTracks({});
                self->setLastError(read.error);
            } else {
                self->setFavouriteBrowseTracks(read.tracks);
            }
            self->setFavouriteBrowseLoading(false);
        });
}

} // namespace kavro
