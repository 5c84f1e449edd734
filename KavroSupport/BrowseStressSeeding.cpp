/*
 * Fills a library with repeatable stress data and takes the generated playlists out again. The
 * repository-level functions pick tracks through one shared query, so playlists, ratings and
 * favourite tracks draw on the same lowest track ids, and each write runs in a single writer
 * transaction. The model-level functions further down call them, merge the chosen favourites into
 * the model and the settings, and reload the affected lists. Seeding and purging are tied together
 * by the playlist name: the purge deletes only names of the exact form the seed writes.
 */
#include "KavroSupport/BrowseStressSeeding.h"

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/PlaylistRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <array>
#include <QDateTime>

namespace kavro::BrowseStressSeeding {
namespace {

// TRIM(path) != '' drops tracks with a blank path, and those with a NULL path too, since that
// comparison is not true in SQL. ORDER BY id makes repeated runs pick the same tracks. SQLite
// reads a negative LIMIT as no limit, so callers turn away limits of zero or less before they get
// here.
const QString kCandidates = QStringLiteral("SELECT id FROM tracks WHERE TRIM(path) != '' ORDER BY id LIMIT ?");

QList<qint64> candidateIds(Connection& db, qint64 limit)
{
    QList<qint64> ids;
    db.fetchAll(kCandidates, limit, [&](const Statement& row) { ids.append(row.columnInt64(0)); });
    return ids;
}

bool allDigits(QStringView text)
{
    // Without this an empty part would pass the loop, and a name ending in "12-" would count as
    // generated.
    if (text.isEmpty())
        return false;
    // Compares with ASCII 0 to 9 only; QChar::isDigit would also accept digits of other scripts,
    // which QString::number does not write here.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

BrowseStressSeedReport seedBrowseStressPlaylists(LibraryRepository& repository, int count, int tracksPerPlaylist,
                                                 const QString& namePrefix)
{
    BrowseStressSeedReport report;
    // With nothing to create, no write transaction is opened; the report still carries the
    // library's track and album counts.
    if (count <= 0) {
        report.availableTrackCount = int(repository.trackCount());
        report.availableAlbumCount = int(repository.albums(std::nullopt).size());
        return report;
    }
    // A negative count becomes 0, which still creates the playlists but leaves them without
    // tracks.
    const int perPlaylist = std::max(tracksPerPlaylist, 0);
    const QDateTime current = QDateTime::currentDateTimeUtc();
    // The time goes through its database text and back, so createdAt holds just what that text can
    // express. If the text does not parse, the unrounded time is used.
    const QDateTime now = DateText::fromDatabaseText(DateText::databaseText(current)).value_or(current);
    // The last five digits of the epoch seconds tell runs apart: at 1700000123 the stamp is 123,
    // without leading zeros, and the first name ends in "123-1". The value comes round again after
    // 100000 seconds, a little under 28 hours.
    const QString stamp = QString::number(current.toSecsSinceEpoch() % 100000);
    return repository.database().dbWriter->write([&](Connection& db) {
        const QList<qint64> candidates = candidateIds(db, 5000);
        // Counts distinct album and artist pairs under the same path condition as the candidates.
        const qint64 albums =
            db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM tracks WHERE TRIM(path) != '' GROUP BY album, artist)"))
                .value_or(0);
        // New playlists go after the existing ones: with a highest sort_order of 7 the first gets
        // 8, the second 9. An empty table gives 0, so numbering starts at 1.
        const qint64 highest = db.fetchOneInt64(QStringLiteral("SELECT COALESCE(MAX(sort_order), 0) FROM playlists")).value_or(0);
        BrowseStressSeedReport r;
        for (int i = 0; i < count; ++i) {
            PlaylistRecord record;
            record.name = namePrefix + stamp + u'-' + QString::number(i + 1);
            record.createdAt = now;
            record.sortOrder = int(highest + i + 1);
            record.kind = QStringLiteral("manual");
            record.isLive = true;
            // The insert has to come before the track links, which read the new row's id from the
            // record.
            record.insert(db);
            if (perPlaylist < 1 || candidates.isEmpty())
                continue;
            for (int j = 0; j < perPlaylist; ++j) {
                // Walks the candidates as a ring, so each playlist continues where the one before
                // stopped. With 7 candidates and 3 tracks each, the third playlist (i = 2) takes
                // indexes 6, 0 and 1. If a playlist is longer than the candidate list, tracks
                // repeat within it. The qint64 cast keeps the product from overflowing int.
                const qint64 track = candidates[(qint64(i) * perPlaylist + j) % candidates.size()];
                db.run(QStringLiteral("INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (?, ?, ?)"), *record.id,
                       track, qint64(j));
            }
            r.playlistTrackLinks += perPlaylist;
        }
        r.playlistsCreated = count;
        r.availableTrackCount = int(candidates.size());
        r.availableAlbumCount = int(albums);
        return r;
    });
}

int seedBrowseStressRatings(LibraryRepository& repository, int limit)
{
    if (limit <= 0)
        return 0;
    return repository.database().dbWriter->write([&](Connection& db) {
        const QList<qint64> ids = candidateIds(db, limit);
        // Bucket n holds the tracks that get n + 1 stars. Ids 10 to 15 put 10 and 15 in bucket 0,
        // so both get one star. Grouping by rating lets one UPDATE cover many tracks.
        std::array<QList<qint64>, 5> byRating;
        for (qsizetype k = 0; k < ids.size(); ++k)
            byRating[size_t(k % 5)].append(ids[k]);
        for (int rating = 1; rating <= 5; ++rating) {
            // SQLite limits the values bound to one statement, so the ids go in chunks. An IN list
            // has one placeholder per id, hence a statement prepared for each chunk's size.
            DatabaseChunking::forEachChunk(byRating[size_t(rating - 1)], [&](const QList<qint64>& chunk) {
                Statement update =
                    db.prepare(QStringLiteral("UPDATE tracks SET rating = ? WHERE id IN (") + DatabaseChunking::placeholders(chunk.size()) + u')');
                update.bind(1, qint64(rating));
                // Bind positions start at 1 and the rating holds the first, so id i goes to
                // position i + 2.
                for (qsizetype i = 0; i < chunk.size(); ++i)
                    update.bind(int(i) + 2, chunk[i]);
                update.run();
            });
        }
        return int(ids.size());
    });
}

// Splits what follows the prefix at its first dash and wants digits on both sides. After the
// prefix, "123-1" passes; "-1", "123-" and "1-2-3" fail, the last because "2-3" still holds a
// dash.
bool isGeneratedPlaylistName(const QString& name, const QString& namePrefix)
{
    if (!name.startsWith(namePrefix))
        return false;
    const QStringView rest = QStringView(name).mid(namePrefix.size());
    const qsizetype dash = rest.indexOf(u'-');
    // dash is -1 when there is none, so the test for dash > 0 must come before the text is cut at
    // that place.
    return dash > 0 && allDigits(rest.left(dash)) && allDigits(rest.mid(dash + 1));
}

int purgeBrowseStressPlaylists(LibraryRepository& repository, const QString& namePrefix)
{
    return repository.database().dbWriter->write([&](Connection& db) {
        // The prefix narrows the scan; the exact form decides (LIKE folds ASCII case).
        QList<qint64> ids;
        // substr counts characters and size() counts UTF-16 units. The two agree for the usual
        // prefix; a prefix with characters outside the Basic Multilingual Plane would match
        // nothing.
        db.fetchAll(QStringLiteral("SELECT id, name FROM playlists WHERE substr(name, 1, ?) = ?"), qint64(namePrefix.size()), namePrefix,
                    [&](const Statement& row) {
                        // Ids are only collected here, so no row is deleted while the SELECT is
                        // still stepping through the table.
                        if (isGeneratedPlaylistName(row.text(1), namePrefix))
                            ids.append(row.columnInt64(0));
                    });
        for (const qint64 id : std::as_const(ids)) {
            // Links go before their playlist, so at no point does a link row name a playlist that
            // is gone.
            db.run(QStringLiteral("DELETE FROM playlist_tracks WHERE playlist_id = ?"), id);
            db.run(QStringLiteral("DELETE FROM playlists WHERE id = ?"), id);
        }
        return int(ids.size());
    });
}

QList<qint64> browseStressFavouriteTrackIds(LibraryRepository& repository, int limit)
{
    if (limit <= 0)
        return {};
    return repository.database().dbWriter->read([&](Connection& db) { return candidateIds(db, limit); });
}

QList<QString> browseStressFavouriteAlbumKeys(LibraryRepository& repository, int limit)
{
    if (limit <= 0)
        return {};
    QList<QString> keys;
    // Takes the first albums in the order the repository returns them; the limit is applied after
    // the whole list is loaded.
    for (const AlbumSummary& album : repository.albums(std::nullopt)) {
        if (keys.size() >= limit)
            break;
        keys.append(album.albumKey);
    }
    return keys;
}

} // namespace kavro::BrowseStressSeeding

// ---- the model's seed and purge

namespace kavro::BrowseStressSeeding {
namespace {

const QString kNotOpen = QStringLiteral("Library isn\u2019t open yet.");

// Runs fn; an error becomes lastError and none.
template <typename F>
auto attempt(LibraryModel& library, F&& fn) -> std::optional<decltype(fn())>
{
    // Only exceptions derived from std::exception become lastError; anything else passes on to the
    // caller.
    try {
        return fn();
    } catch (const std::exception& error) {
        library.setLastError(LibraryErrorDescription::userMessage(error));
        return std::nullopt;
    }
}

void reloadPlaylists(LibraryModel& library)
{
    // Counts and covers come with the playlists, read on a worker as every playlist change does.
    library.reloadPlaylistsInBackground();
}

} // namespace

std::optional<BrowseStressSeedSummary> seedBrowseStressData(LibraryModel& library, SettingsStore& settings, int playlistCount,
                                                            int tracksPerPlaylist, int favouriteTrackCount, int favouriteAlbumCount,
                                                            int ratedTrackCount)
{
    // The local shared_ptr keeps the repository alive until the seed ends, even if the model lets
    // go of its own.
    const std::shared_ptr<LibraryRepository> repository = library.repository();
    if (!repository) {
        library.setLastError(kNotOpen);
        return std::nullopt;
    }
    return attempt(library, [&] {
        const BrowseStressSeedReport report =
            seedBrowseStressPlaylists(*repository, playlistCount, tracksPerPlaylist, browseStressPlaylistNamePrefix);
        const int rated = seedBrowseStressRatings(*repository, ratedTrackCount);

        const QList<qint64> trackIds = browseStressFavouriteTrackIds(*repository, favouriteTrackCount);
        // The set answers whether an id is already a favourite, the order list keeps the sequence,
        // and both must gain the same ids. With favourites 3 and 5 and seeded ids 1 to 4, only 1,
        // 2 and 4 are appended; the summary still reports 4, the number selected.
        QSet<qint64> ids = library.favouriteTrackIds();
        for (const qint64 id : trackIds) {
            if (ids.contains(id))
                continue;
            ids.insert(id);
            library.favouriteTrackIdOrder.append(id);
            library.favouriteFlag(id).setIsFavourite(true);
        }
        library.setFavouriteTrackIds(ids);
        // When no track was selected, the stored list is left as it is.
        if (!trackIds.isEmpty())
            settings.setIntList(QStringLiteral("favouriteTrackIds"), library.favouriteTrackIdOrder);

        const QList<QString> albumKeys = browseStressFavouriteAlbumKeys(*repository, favouriteAlbumCount);
        // Same merge as for the tracks, but on copies of both the set and the order, handed back
        // to the model once complete.
        QSet<QString> keys = library.favouriteAlbumKeys();
        QStringList order = library.favouriteAlbumKeyOrder();
        for (const QString& key : albumKeys) {
            if (keys.contains(key))
                continue;
            keys.insert(key);
            order.append(key);
        }
        library.setFavouriteAlbumKeyOrder(order);
        library.setFavouriteAlbumKeys(keys);
        if (!albumKeys.isEmpty())
            settings.setStringList(QStringLiteral("favouriteAlbumKeys"), order);

        reloadPlaylists(library);
        KavroPerf::measure(u"loadFavouriteBrowseAlbums", [&] { library.loadFavouriteBrowseAlbums(); });
        library.loadFavouriteBrowseTracks();
        const LibraryNavigation::Section section = library.navigation.section();
        // The songs page is read again only when it is the view on show, with no drill open.
        if (section == LibraryNavigation::Section::songs && !library.navigation.drill())
            library.loadSongsPage(true);
        if (section == LibraryNavigation::Section::home) {
            // Without songs or listening activity the home favourites are emptied instead of
            // refreshed.
            if (library.songsBrowse.totalCount() != 0 && library.homeHasListenActivity())
                KavroPerf::measure(u"refreshHomeFavouriteAlbums", [&] { library.refreshHomeFavouriteAlbums(); });
            else
                library.setHomeFavouriteAlbums({});
            library.reloadHomeHighlights();
        }
        return BrowseStressSeedSummary{report.playlistsCreated, report.playlistTrackLinks, int(trackIds.size()), int(albumKeys.size()),
                                       rated,
                                       report.availableTrackCount, report.availableAlbumCount};
    });
}

std::optional<int> purgeBrowseStressPlaylists(LibraryModel& library)
{
    const std::shared_ptr<LibraryRepository> repository = library.repository();
    if (!repository) {
        library.setLastError(kNotOpen);
        return std::nullopt;
    }
    return attempt(library, [&] {
        // If the purge throws, the reload below is skipped and the error text goes to lastError.
        const int removed = purgeBrowseStressPlaylists(*repository, browseStressPlaylistNamePrefix);
        reloadPlaylists(library);
        return removed;
    });
}

QString summaryText(const BrowseStressSeedSummary& s)
{
    // Each arg() call fills the lowest numbered marker still left, so the calls must stay in the
    // order %1 to %7, which is not the order of the struct's fields.
    return QStringLiteral("Playlists +%1 (%2 track links)\nFavourite tracks \u2192 %3 (of %4 available)\n"
                          "Favourite albums \u2192 %5 (of %6 available)\nRatings \u2192 %7 tracks (1\u20135 rotating)\n"
                          "Open All Playlists / Favourites / Songs (sort by rating), or run full browse stress check.")
        .arg(s.playlistsCreated)
        .arg(s.playlistTrackLinks)
        .arg(s.favouriteTrackCount)
        .arg(s.availableTrackCount)
        .arg(s.favouriteAlbumCount)
        .arg(s.availableAlbumCount)
        .arg(s.ratedTrackCount);
}

QString purgeText(int removed) { return QStringLiteral("Removed %1 Stress playlists.").arg(removed); }

} // namespace kavro::BrowseStressSeeding
