// Track list queries on the real migrated schema: Songs order and paging for every sort key, the
// library source filters, artist and album lists in both SQL forms, and lookups by id.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sqlite3.h>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

namespace kavro {
namespace {

// Checks the repository's list queries by asking for the same rows in more than one way: pages
// against a sort done in memory, pages against the unpaged list, and one SQL form against the
// other. Every test starts with an empty in-memory database holding one visible folder, into which
// new records go unless a test says otherwise. Tracks enter through the repository's batch upsert,
// while later changes are often made by direct SQL, so the repository must pick up commits it did
// not make itself. Expected ids such as 1, 2, 3 follow the order of the records in the first
// batch.
class TrackListQueries : public ::testing::Test {
protected:
    // The order matters: the repository needs the open database, and adding the folder writes
    // through it. The folder id must be known before any record is built.
    void SetUp() override
    {
        database = LibraryDatabase::openInMemoryForDiagnostics();
        repository = std::make_unique<LibraryRepository>(database);
        folderId = addFolder(true);
    }

    qint64 addFolder(bool visible)
    {
        // The row id is read inside the same write as the insert, so no other insert can come
        // between them. Every folder gets the same prefix; tests place a track by its folder id,
        // not by its path.
        return database->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES ('/m', x'00', 'M', 0, ?)"),
                   visible);
            return db.lastInsertRowId();
        });
    }

    TrackRecord record(const QString& path, const QString& title, const QString& artist = QStringLiteral("Artist"),
                       const QString& album = QStringLiteral("Album")) const
    {
        // Fields not set here, such as year, disc and track number, stay unset unless the test
        // fills them in, which is how missing values get into the sorts.
        TrackRecord r;
        r.path = path;
        r.title = title;
        r.artist = artist;
        r.album = album;
        r.libraryFolderId = folderId;
        return r;
    }

    QList<qint64> ids(const QList<Track>& tracks) const
    {
        QList<qint64> result;
        for (const Track& track : tracks)
            result.append(track.id);
        return result;
    }

    void exec(const QString& sql)
    {
        // Goes straight to the writer and past the repository's own methods, so a later read is
        // right only if the repository notices the commit from the database side.
        database->dbWriter->write([&](Connection& db) { db.execute(sql); });
    }

    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryRepository> repository;
    qint64 folderId = 0;
};

// --- Songs order, from the sort model rather than from the SQL ---

QList<qint64> expectedOrder(QList<Track> tracks, SongsSortKey key, bool ascending)
{
    // The tracks come in by value, so the caller's list is left alone. std::sort is not stable, so
    // the result is well defined only if the terms separate every pair of different tracks; with
    // this many ties, the last term has to settle them.
    const QList<SongsSortTerm> terms = songsSortOrdering(key, ascending);
    std::sort(tracks.begin(), tracks.end(), [&](const Track& a, const Track& b) { return compareSongs(a, b, terms) < 0; });
    QList<qint64> result;
    for (const Track& track : tracks)
        result.append(track.id);
    return result;
}

TEST_F(TrackListQueries, SongsPagesFollowEverySortKeyAndPageWithoutGapsOrRepeats)
{
    // Few distinct values, so ties and missing values are everywhere; titles differ only in case.
    std::mt19937 random(11);
    // The generator has a fixed seed, so its sequence of numbers is the same on each run.
    const QStringList words{"alpha", "Alpha", "beta", "BETA", "gamma", "_under", "Zed", "zed"};
    QList<TrackRecord> batch;
    for (int i = 0; i < 450; ++i) {
        TrackRecord r = record(QStringLiteral("/m/%1.flac").arg(i), words.at(random() % words.size()),
                               words.at(random() % words.size()), words.at(random() % words.size()));
        // Gives 0, 60.5, 121 or 181.5 seconds, so about a quarter of the tracks share each
        // duration.
        r.durationSeconds = static_cast<double>(random() % 4) * 60.5;
        // About one track in three gets no track number. Disc number and year below are drawn
        // separately, so a track can lack any mix of the three.
        if (random() % 3)
            r.trackNumber = static_cast<int>(random() % 4);
        if (random() % 3)
            r.discNumber = static_cast<int>(random() % 2 + 1);
        if (random() % 3)
            r.year = 1990 + static_cast<int>(random() % 3);
        batch.append(r);
    }
    repository->upsertTracksBatch(batch, false);
    // Runs after the upsert because the values derive from the assigned ids. Id 7 gets one play,
    // rating 1 and day 2; id 20 gets two plays but neither a rating nor a last play, as it divides
    // by both 4 and 5.
    exec(QStringLiteral("UPDATE tracks SET play_count = id % 3, rating = CASE WHEN id % 4 = 0 THEN NULL ELSE id % 3 END,"
                        " last_played_at = CASE WHEN id % 5 = 0 THEN NULL ELSE '2024-01-0' || (id % 3 + 1) || ' 10:00:00.000' END"));

    // Serves only as the full set of rows, fetched in one page larger than the table. Its title
    // order does not matter, since expectedOrder sorts a copy for each key.
    const QList<Track> all = repository->tracksPage(0, 1000, SongsSortKey::title, true).tracks;
    ASSERT_EQ(all.size(), 450);
    for (SongsSortKey key : allSongsSortKeys()) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(toText(key).toStdString() + (ascending ? " ascending" : " descending"));
            QList<Track> paged;
            // Offsets 0, 200 and 400 give pages of 200, 200 and 50 tracks. The last one still
            // reports the limit that was asked for and the total of the whole list.
            for (qint64 offset = 0; offset < 600; offset += 200) {
                const LibraryPage page = repository->tracksPage(offset, 200, key, ascending);
                EXPECT_EQ(page.totalCount, 450);
                EXPECT_EQ(page.offset, offset);
                EXPECT_EQ(page.limit, 200);
                paged += page.tracks;
            }
            // Comparing the joined pages as one exact list exposes a track lost or repeated at a
            // page border, not just a wrong order within a page.
            EXPECT_EQ(ids(paged), expectedOrder(all, key, ascending));
            EXPECT_EQ(ids(repository->tracks(std::nullopt, 1000, key, ascending)), ids(paged));
        }
    }
}

TEST_F(TrackListQueries, PageAfterTheEndIsEmptyWithTheFullTotal)
{
    repository->upsertTracksBatch({record("/m/a.flac", "A"), record("/m/b.flac", "B")}, false);
    // Offset 2 is the first position past the two tracks, so this is the nearest empty page.
    const LibraryPage page = repository->tracksPage(2, 200, SongsSortKey::title, true);
    EXPECT_TRUE(page.tracks.isEmpty());
    EXPECT_EQ(page.totalCount, 2);
    EXPECT_FALSE(page.hasMore());
}

TEST_F(TrackListQueries, PagesFollowEveryCommitThatReordersOrRefilters)
{
    repository->upsertTracksBatch({record("/m/a.flac", "A"), record("/m/b.flac", "B"), record("/m/c.flac", "C")}, false);
    // Asks the repository again on every call, so each check sees the state after the latest
    // commit.
    auto page = [&] { return ids(repository->tracksPage(0, 10, SongsSortKey::plays, false).tracks); };
    EXPECT_EQ(page(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(page(), (QList<qint64>{1, 2, 3})); // from the kept ordering
    // Raises track 3 from no plays to five, which must move it ahead of the other two; they keep
    // their order.
    exec(QStringLiteral("UPDATE tracks SET play_count = 5 WHERE id = 3"));
    EXPECT_EQ(page(), (QList<qint64>{3, 1, 2}));
    // The new track has no plays, so it joins the tied ones and comes last, as id 4.
    repository->upsertTracksBatch({record("/m/d.flac", "D")}, false);
    EXPECT_EQ(page(), (QList<qint64>{3, 1, 2, 4}));
    // Has no WHERE clause, so every folder is hidden and the total must drop to zero although the
    // tracks still exist.
    exec(QStringLiteral("UPDATE library_folders SET is_visible = 0"));
    EXPECT_EQ(repository->tracksPage(0, 10, SongsSortKey::plays, false).totalCount, 0);
}

// A seeded walk of small commits (plays, ratings, titles, years, removals, additions, a folder
// hidden and shown, an imported copy) between page reads in every sort: the pages, from orderings
// kept through the commits, always equal a fresh ORDER BY of the rows.
TEST_F(TrackListQueries, OrderingsKeptThroughSmallCommitsEqualAFreshOrdering)
{
    // KAVRO_TEST_SEED=N replays the walk that failed with seed N.
    const unsigned seed = qEnvironmentVariableIsSet("KAVRO_TEST_SEED") ? qEnvironmentVariable("KAVRO_TEST_SEED").toUInt()
                                                                       : std::random_device{}();
    // Adds the seed to each failure message, which is the only way to learn a randomly chosen one.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const QStringList words{"alpha", "Alpha", "beta", "gamma", "Zed"};
    const qint64 other = addFolder(true);
    QList<TrackRecord> batch;
    for (int i = 0; i < 120; ++i) {
        TrackRecord r = record(QStringLiteral("/m/%1.flac").arg(i), words.at(random() % words.size()),
                               words.at(random() % words.size()), words.at(random() % words.size()));
        // Puts 30 of the 120 tracks in the second folder, so hiding or showing it moves a quarter
        // of the starting list in one commit.
        if (i % 4 == 0)
            r.libraryFolderId = other;
        if (random() % 2)
            r.year = 1990 + static_cast<int>(random() % 3);
        batch.append(r);
    }
    repository->upsertTracksBatch(batch, false);
    int added = 0;
    // Picks an existing track by its position among the ids. Deletions can shrink the table below
    // 100 rows, and an offset past the end then falls back to id 1; if that row is gone, an UPDATE
    // simply changes nothing.
    const auto someId = [&] {
        return database->dbWriter->read([&](Connection& db) {
            return db.fetchOneInt64(QStringLiteral("SELECT id FROM tracks ORDER BY id LIMIT 1 OFFSET ?"),
                                    qint64(random() % 100)).value_or(1);
        });
    };
    const QList<SongsSortKey>& keys = allSongsSortKeys();
    for (int step = 0; step < 50; ++step) {
        // Reads a few random orderings before the commit, so that there is something to carry
        // through it. Without these reads the comparison could end up testing only freshly built
        // orderings.
        for (int warm = 0; warm < 4; ++warm)
            repository->tracksPage(0, 10, keys.at(random() % keys.size()), random() % 2);
        const qint64 id = someId();
        // Nine equally likely steps: 0 to 7 have their own case and 8 lands in the default. Each
        // step makes its change before the checks below run.
        switch (random() % 9) {
        case 0: exec(QStringLiteral("UPDATE tracks SET play_count = play_count + 1 WHERE id = %1").arg(id)); break;
        case 1: exec(QStringLiteral("UPDATE tracks SET rating = %1 WHERE id = %2").arg(random() % 6).arg(id)); break;
        case 2: exec(QStringLiteral("UPDATE tracks SET title = '%1' WHERE id = %2").arg(words.at(random() % words.size())).arg(id)); break;
        case 3: exec(QStringLiteral("UPDATE tracks SET year = NULL, last_played_at = '2024-01-02 10:00:00.000' WHERE id = %1").arg(id)); break;
        case 4: repository->deleteTrack(id); break;
        // The counter goes up with each addition, so every path is new and the upsert inserts a
        // row instead of updating one.
        case 5: repository->upsertTracksBatch({record(QStringLiteral("/m/new%1.flac").arg(added++), words.at(random() % words.size()))}, false); break;
        case 6: exec(QStringLiteral("UPDATE library_folders SET is_visible = 1 - is_visible WHERE id = %1").arg(other)); break;
        // The NOT EXISTS guard links a track only while no other row names the same origin, so an
        // original has at most one copy. Both uses of the first marker take the same id, as
        // QString::arg replaces every occurrence.
        case 7: exec(QStringLiteral("UPDATE tracks SET origin_track_id = %1 WHERE id = %2 AND NOT EXISTS (SELECT 1 FROM tracks WHERE origin_track_id = %1)")
                         .arg(id).arg(someId())); break;
        default: exec(QStringLiteral("UPDATE tracks SET browse_album_display_artist = 'X' WHERE id = %1").arg(id)); break;
        }
        for (int check = 0; check < 6; ++check) {
            const SongsSortKey key = keys.at(random() % keys.size());
            const bool ascending = random() % 2;
            {
                // At most 50 additions to 120 tracks stay well below 1000, so both sides return
                // complete lists. The assertion ends the walk at the first difference, and the
                // message names the step that led to it.
                ASSERT_EQ(ids(repository->tracksPage(0, 1000, key, ascending).tracks),
                          ids(repository->tracks(std::nullopt, 1000, key, ascending)))
                    << "step " << step << ", " << toText(key).toStdString() << (ascending ? " ascending" : " descending");
                // Checks the folder totals against a separate count, also while the second folder
                // is hidden.
                for (const qint64 folder : {folderId, other})
                    ASSERT_EQ(repository->tracksPage(folder, 0, 1000, key, ascending).totalCount,
                              repository->trackCount(folder)) << "step " << step;
            }
        }
    }
}

TEST_F(TrackListQueries, SourcesHideOtherFoldersHiddenFoldersAndImportedCopies)
{
    const qint64 hidden = addFolder(false);
    const qint64 managed = addFolder(true);
    TrackRecord inHidden = record("/h/x.flac", "Hidden");
    inHidden.libraryFolderId = hidden;
    TrackRecord copy = record("/k/a.m4a", "A copy");
    copy.libraryFolderId = managed;
    // The batch order fixes the ids: 1 for the original, 2 for the track in the hidden folder, 3
    // for the copy.
    repository->upsertTracksBatch({record("/m/a.flac", "A"), inHidden, copy}, false);
    // Links the copy to the original by their paths and returns how many links were made.
    // Everything below depends on that one link, so the test stops if it is absent.
    ASSERT_EQ(repository->applyImportLineage({{QStringLiteral("/m/a.flac"), QStringLiteral("/k/a.m4a"), {}}}), 1);

    const LibraryPage all = repository->tracksPage(0, 10, SongsSortKey::title, true);
    EXPECT_EQ(ids(all.tracks), (QList<qint64>{1}));
    // The copy is left out of the full list, but its original still carries the copy's id, so a
    // caller can reach it from there.
    EXPECT_EQ(all.tracks.at(0).linkedKavroCopyTrackId, std::optional<qint64>(3));
    // Asking for the copy's own folder does list it, and there the link points the other way, to
    // track 1.
    const LibraryPage folder = repository->tracksPage(managed, 0, 10, SongsSortKey::title, true);
    EXPECT_EQ(ids(folder.tracks), (QList<qint64>{3}));
    EXPECT_EQ(folder.totalCount, 1);
    EXPECT_EQ(folder.tracks.at(0).originTrackId, std::optional<qint64>(1));
    // Naming a hidden folder explicitly does not bring its tracks back.
    EXPECT_EQ(repository->tracksPage(hidden, 0, 10, SongsSortKey::title, true).totalCount, 0);
    EXPECT_EQ(ids(repository->allTracksSortedByTitle()), (QList<qint64>{1}));
}

TEST_F(TrackListQueries, CanonicalTagsAreResolvedAndBrokenTextIsIgnored)
{
    TrackRecord tagged = record("/m/a.flac", "A", "Artist", "Album");
    // The JSON has an album artist but no title, so the checks below can tell a value taken from
    // the text from one filled in.
    tagged.canonicalTags = QStringLiteral(R"({"album_artist":"Someone Else","artists":[],"genres":[],"performers":[]})");
    TrackRecord broken = record("/m/b.flac", "B", "Artist", "Album");
    broken.canonicalTags = QStringLiteral("{not json");
    broken.genre = QStringLiteral("Jazz");
    repository->upsertTracksBatch({tagged, broken}, false);

    const QList<Track> tracks = repository->tracksPage(0, 10, SongsSortKey::title, true).tracks;
    ASSERT_EQ(tracks.size(), 2);
    // The optionals are dereferenced next, so both must hold a value, including the one whose
    // stored text cannot be parsed.
    ASSERT_TRUE(tracks.at(0).canonicalTags && tracks.at(1).canonicalTags);
    EXPECT_EQ(tracks.at(0).canonicalTags->albumArtist, std::optional<QString>("Someone Else"));
    EXPECT_EQ(tracks.at(0).canonicalTags->title, std::optional<QString>("A")); // filled from the columns
    // With unreadable text the tags must equal those built from the track's own columns, among
    // them the genre set above.
    EXPECT_EQ(*tracks.at(1).canonicalTags, CanonicalTrackTags::projectingHotTrack(repository->tracksMatchingOrderedIds({2}).at(0)));
}

TEST_F(TrackListQueries, ArtistListsInBothSqlFormsIgnoreLetterCase)
{
    // Goes into the batch before disc 1 and has the lower track number, so neither insertion order
    // nor track number alone gives the expected result.
    TrackRecord disc2 = record("/m/3.flac", "c", "Nina Simone", "Pastel Blues");
    disc2.discNumber = 2;
    disc2.trackNumber = 1;
    TrackRecord disc1 = record("/m/2.flac", "b", "Nina Simone", "Pastel Blues");
    disc1.discNumber = 1;
    disc1.trackNumber = 2;
    // The ids are 1 for Wild Is the Wind, 2 for disc 2 and 3 for disc 1. The expected 3, 2, 1
    // therefore means album first, then disc. The result is kept for its touched album titles,
    // which the finishing step needs.
    const UpsertTracksBatchResult result = repository->upsertTracksBatch(
        {record("/m/1.flac", "a", "Nina Simone", "Wild Is the Wind"), disc2, disc1, record("/m/4.flac", "x", "Other", "Other")},
        false);

    // Before the facets are finished the keys are missing: grouped form.
    EXPECT_EQ(ids(repository->tracksForArtist(QStringLiteral("NINA SIMONE"))), (QList<qint64>{3, 2, 1}));
    EXPECT_EQ(repository->cachedBrowseForeignKeyCoverage(), std::optional<bool>(false));
    EXPECT_EQ(ids(repository->tracksForAlbumArtist({QStringLiteral("nina simone"), QStringLiteral("PASTEL BLUES")})), (QList<qint64>{3, 2}));

    // From here on the keys are filled in, so the same questions go through the other SQL form and
    // must give the same ids. The coverage flag, read after a query each time, shows which state
    // applied.
    repository->finalizeBrowseAlbumFacets(result.touchedAlbumTitles);
    EXPECT_EQ(ids(repository->tracksForArtist(QStringLiteral("nina simone"))), (QList<qint64>{3, 2, 1}));
    EXPECT_EQ(repository->cachedBrowseForeignKeyCoverage(), std::optional<bool>(true));
    EXPECT_EQ(ids(repository->tracksForAlbumArtist({QStringLiteral("nina simone"), QStringLiteral("PASTEL BLUES")})), (QList<qint64>{3, 2}));
    EXPECT_TRUE(repository->tracksForAlbumArtist({QStringLiteral("Nina Simone"), QStringLiteral("Pastel Blues")}, 999).isEmpty());
    const std::optional<qint64> artistId = repository->browseArtistId(QStringLiteral("Nina Simone"));
    ASSERT_TRUE(artistId);
    EXPECT_EQ(ids(repository->tracksForBrowseArtistId(*artistId)), (QList<qint64>{3, 2, 1}));
}

TEST_F(TrackListQueries, HotPerformerMatchesTheTrimmedNameAndNeverBlankArtists)
{
    // Track 2 has an empty artist, the row that a blank search name could match by mistake.
    repository->upsertTracksBatch({record("/m/1.flac", "a", "Nina Simone"), record("/m/2.flac", "b", ""),
                                   record("/m/3.flac", "c", "nina simone")},
                                  false);
    EXPECT_EQ(ids(repository->tracksForHotPerformer(QStringLiteral("  NINA SIMONE \n"))), (QList<qint64>{1, 3}));
    // Trimmed, this name is empty, and the result must be an empty list, not track 2.
    EXPECT_TRUE(repository->tracksForHotPerformer(QStringLiteral(" \t")).isEmpty());
}

TEST_F(TrackListQueries, OrderedIdsKeepTheCallersOrderAndLargeSetsGoInChunks)
{
    QList<TrackRecord> batch;
    for (int i = 1; i <= 1001; ++i)
        batch.append(record(QStringLiteral("/m/%1.flac").arg(i), QStringLiteral("t%1").arg(i)));
    repository->upsertTracksBatch(batch, false);
    // The repeated 5 comes back twice, and 99999, which has no row, is dropped without leaving a
    // gap.
    EXPECT_EQ(ids(repository->tracksMatchingOrderedIds({5, 3, 5, 99999})), (QList<qint64>{5, 3, 5}));
    EXPECT_TRUE(repository->tracksMatchingOrderedIds({}).isEmpty());

    // The in-memory database reads on its one connection: cap it at 400 bound values.
    database->dbWriter->write([](Connection& db) { sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 400); });
    QSet<qint64> wanted;
    for (qint64 id = 1; id <= 1001; ++id)
        wanted.insert(id);
    wanted.insert(5000);
    const QList<TrackRecord> records = repository->fetchTrackRecords(wanted);
    // Stops here on a wrong count, because first() and last() must not be called on an empty list.
    // The total is 1001 and not 1002, since id 5000 has no row.
    ASSERT_EQ(records.size(), 1001);
    // A QSet has no fixed order, so finding 1 at the front and 1001 at the back shows that the
    // records do not come back in the set's own order.
    EXPECT_EQ(records.first().id, std::optional<qint64>(1));
    EXPECT_EQ(records.last().id, std::optional<qint64>(1001));
}

} // namespace
} // namespace kavro
