// The lookup cursor and finding cache on the migrated schema, read back with sqlite3: fingerprints,
// undecodable rows, invalidation, the trigger that drops a track's rows when its tags change, and
// where a re-run Analyze resumes.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimeZone>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/MusicBrainzResume.h"
#include "tests/LibraryCore/LibraryDatabaseTestSupport.h"

namespace kavro {
namespace {

// Exercises the stored state that lets an Analyze run continue where an earlier one stopped. Each
// test gets a fresh database in a temporary directory with tracks 1 to 3, writes cursor and
// finding rows through the repository, and then checks them both through the repository and with
// plain SQL on the same file. Rows belong to a pair of rules fingerprint and scope, and a track
// counts as looked up for that pair only when it has a finding row besides its cursor row.
class MusicBrainzLookupCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("library.sqlite"));
        database = LibraryDatabase::open(path);
        repository = std::make_unique<LibraryRepository>(database);
        // The year 1999 matters later: the trigger test writes the same year again to show that an
        // unchanged value drops nothing.
        database->dbWriter->write([](Connection& db) {
            for (int id = 1; id <= 3; ++id)
                db.run(QStringLiteral("INSERT INTO tracks (id, path, title, artist, album, duration_seconds, year) "
                                      "VALUES (?, ?, 'Song', 'Artist', 'Album', 120, 1999)"),
                       id, QStringLiteral("/m/%1.mp3").arg(id));
        });
    }
    // Goes to the database file directly instead of through the repository, so a mistake in the
    // repository's reads cannot hide one in its writes. The trim removes the line end after the
    // output.
    QString shell(const QString& sql) const { return test::sqliteShell({path, sql}).trimmed(); }
    void record(const QList<qint64>& ids, const QString& rules = QStringLiteral("R"), const QString& scope = QStringLiteral("full"))
    {
        QHash<qint64, QList<MetadataFinding>> cache;
        for (qint64 id : ids) {
            MetadataFinding finding;
            finding.id = QStringLiteral("musicBrainzFill-%1").arg(id);
            finding.kind = MetadataFindingKind::musicBrainzFill;
            finding.affectedTrackIds = {id};
            // Only track 1 has a finding. The others get an empty list, which is still stored: it
            // means "looked up, nothing found" and differs from having no row.
            cache.insert(id, id == 1 ? QList<MetadataFinding>{finding} : QList<MetadataFinding>{});
        }
        // The recording id for track 9 belongs to no looked-up track and must not create a row.
        // Track 2 has no recording id, so its column stays NULL.
        repository->recordMusicBrainzLookups(ids, {{1, QStringLiteral("rec-1")}, {9, QStringLiteral("x")}}, rules, scope, now);
        repository->cacheMusicBrainzFindings(cache, rules, scope, now);
    }

    // Declared before the database and the repository, so it is destroyed after them and the
    // directory is removed only once they are gone.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryRepository> repository;
    // The 5 ms show that stored times keep three digits of milliseconds, as in "10:00:00.005".
    const QDateTime now = QDateTime(QDate(2026, 12, 19), QTime(10, 0, 0, 5), Qt::UTC);
};

TEST_F(MusicBrainzLookupCache, FingerprintsRowsAndDecoding)
{
    repository->recordMusicBrainzLookups({3}, {}, u"R"_qs, u"full"_qs, now); // a cursor row alone counts for nothing
    record({1, 2});
    EXPECT_EQ(repository->musicBrainzLookedUpTrackIds(u"R"_qs, u"full"_qs), (QSet<qint64>{1, 2}));
    // Same rules but another scope: lookups made for the full library do not count for a folder
    // selection.
    EXPECT_TRUE(repository->musicBrainzLookedUpTrackIds(u"R"_qs, u"folders:|orphans:0"_qs).isEmpty());
    // Joining NULL to text gives NULL in SQL, so without ifnull the whole line of track 2 would be
    // lost.
    EXPECT_EQ(shell(u"SELECT track_id || ' ' || ifnull(recording_mbid, 'NULL') || ' ' || looked_up_at FROM musicbrainz_lookup_cursor ORDER BY track_id"_qs),
              u"1 rec-1 2026-12-19 10:00:00.005\n2 NULL 2026-12-19 10:00:00.005\n3 NULL 2026-12-19 10:00:00.005"_qs);
    EXPECT_EQ(shell(u"SELECT findings_json FROM musicbrainz_finding_cache WHERE track_id = 2"_qs), u"[]"_qs);
    EXPECT_EQ(shell(u"SELECT count(*) FROM musicbrainz_lookup_cursor WHERE track_id = 9"_qs), u"0"_qs);

    // This is valid JSON but not a list. Such a row is skipped without an error and without losing
    // the finding of track 1.
    shell(u"UPDATE musicbrainz_finding_cache SET findings_json = '{\"not\": \"a list\"}' WHERE track_id = 2"_qs);
    const QList<MetadataFinding> cached = repository->cachedMusicBrainzFindings(u"R"_qs, u"full"_qs);
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached[0].id, u"musicBrainzFill-1"_qs);

    repository->clearMusicBrainzLookupCursor(u"S"_qs, u"full"_qs); // other rules: everything goes
    EXPECT_EQ(shell(u"SELECT (SELECT count(*) FROM musicbrainz_lookup_cursor) + (SELECT count(*) FROM musicbrainz_finding_cache)"_qs), u"0"_qs);
    record({1, 2});
    // The rules given match the stored rows, yet they are deleted all the same because the scope
    // is missing.
    repository->clearMusicBrainzLookupCursor(u"R"_qs, std::nullopt); // one fingerprint alone is a reset
    EXPECT_EQ(shell(u"SELECT count(*) FROM musicbrainz_finding_cache"_qs), u"0"_qs);
}

TEST_F(MusicBrainzLookupCache, ManyRowsDecodeInTheirOrderAndSkipOnlyTheUndecodable)
{
    // Enough rows to be decoded in several runs side by side; bad rows sit at run edges and inside.
    QList<qint64> ids;
    // Starts at 4 because the fixture has already inserted tracks 1 to 3.
    for (qint64 id = 4; id <= 700; ++id)
        ids.append(id);
    database->dbWriter->write([&](Connection& db) {
        for (qint64 id : ids)
            db.run(QStringLiteral("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES (?, ?, 'Song', 'A', 'B', 120)"),
                   id, QStringLiteral("/m/%1.mp3").arg(id));
    });
    QHash<qint64, QList<MetadataFinding>> cache;
    for (qint64 id : ids) {
        QList<MetadataFinding> row;
        // Every third track has two findings, so the number of findings differs from the number of
        // rows and the order within a row is checked too.
        for (int n = 0; n < (id % 3 == 0 ? 2 : 1); ++n) {
            MetadataFinding finding;
            finding.id = QStringLiteral("musicBrainzFill-%1-%2").arg(id).arg(n);
            finding.kind = MetadataFindingKind::musicBrainzFill;
            finding.affectedTrackIds = {id};
            row.append(finding);
        }
        cache.insert(id, row);
    }
    // No cursor rows are written here: reading cached findings needs only the finding rows.
    repository->cacheMusicBrainzFindings(cache, u"R"_qs, u"full"_qs, now);
    // Row index is id - 4. Ids 259 and 260 are indexes 255 and 256, on either side of a multiple
    // of 256, and 515 is index 511, just before the next. Ids 4 and 700 are the first and last
    // rows. Id 600 holds two findings, which must both go.
    const QSet<qint64> bad{4, 259, 260, 515, 600, 700};
    for (qint64 id : bad)
        shell(QStringLiteral("UPDATE musicbrainz_finding_cache SET findings_json = '[1]' WHERE track_id = %1").arg(id));

    QStringList expected;
    // Walks the ids in ascending order rather than the hash, whose iteration order is unspecified.
    for (qint64 id : ids)
        if (!bad.contains(id))
            for (const MetadataFinding& finding : cache.value(id))
                expected.append(finding.id);
    QStringList read;
    for (const MetadataFinding& finding : repository->cachedMusicBrainzFindings(u"R"_qs, u"full"_qs))
        read.append(finding.id);
    EXPECT_EQ(read, expected);
    EXPECT_TRUE(repository->cachedMusicBrainzFindings(u"S"_qs, u"full"_qs).isEmpty());
}

TEST_F(MusicBrainzLookupCache, InvalidationAndTheTagTrigger)
{
    record({1, 2, 3});
    // An empty list invalidates nothing; it must not be taken to mean all tracks.
    repository->invalidateMusicBrainzLookups({});
    repository->invalidateMusicBrainzLookups({2});
    EXPECT_EQ(repository->musicBrainzLookedUpTrackIds(u"R"_qs, u"full"_qs), (QSet<qint64>{1, 3}));

    // Play counts are no tags; a year or a case-only title change is.
    shell(u"UPDATE tracks SET play_count = 4 WHERE id = 1; UPDATE tracks SET year = 1999 WHERE id = 3"_qs);
    // Track 3 already had the year 1999, so that update touched a tag column without changing its
    // value.
    EXPECT_EQ(repository->musicBrainzLookedUpTrackIds(u"R"_qs, u"full"_qs), (QSet<qint64>{1, 3}));
    shell(u"UPDATE tracks SET year = 2005 WHERE id = 1; UPDATE tracks SET title = 'SONG' WHERE id = 3"_qs);
    EXPECT_TRUE(repository->musicBrainzLookedUpTrackIds(u"R"_qs, u"full"_qs).isEmpty());
    // Counting both tables shows that the trigger deleted the rows, not merely that the lookup
    // query passes over them.
    EXPECT_EQ(shell(u"SELECT (SELECT count(*) FROM musicbrainz_lookup_cursor) + (SELECT count(*) FROM musicbrainz_finding_cache)"_qs), u"0"_qs);

    record({1, 2});
    shell(u"DELETE FROM tracks WHERE id = 1"_qs);
    repository->resetMusicBrainzLookupCursor();
    EXPECT_EQ(shell(u"SELECT count(*) FROM musicbrainz_lookup_cursor"_qs), u"0"_qs);
}

TEST_F(MusicBrainzLookupCache, ResumeDropsOtherRulesAndStartsAfterTheLookedUpTracks)
{
    record({1}, u"S"_qs); // other rules: dropped, and track 1 is looked up again
    record({2});
    QList<Track> tracks;
    // A placeholder artist and no year leave something to fill under the default rules, so all
    // three tracks are eligible.
    for (qint64 id = 1; id <= 3; ++id) {
        Track track;
        track.id = id;
        track.title = QStringLiteral("Song");
        track.artist = QStringLiteral("Unknown Artist");
        track.album = QStringLiteral("Album");
        tracks.append(track);
    }
    const MusicBrainzResume resume = MusicBrainzResume::read(*repository, tracks, MusicBrainzFixRules{}, u"R"_qs, u"full"_qs);
    EXPECT_EQ(resume.lookedUpTrackIds, (QSet<qint64>{2}));
    // Eligible still includes track 2, which is already looked up; it is taken out only when the
    // batch is formed.
    EXPECT_EQ(resume.eligible.size(), 3);
    QList<qint64> batch;
    for (const Track& track : resume.batch.batch)
        batch.append(track.id);
    EXPECT_EQ(batch, (QList<qint64>{1, 3}));
    EXPECT_TRUE(resume.cachedFindings.isEmpty()); // track 2 found nothing
    // Reading the resume state also deletes: the row of track 1 under rules S is gone from the
    // table.
    EXPECT_EQ(shell(u"SELECT group_concat(track_id || rules_fingerprint) FROM musicbrainz_lookup_cursor"_qs), u"2R"_qs);
}

} // namespace
} // namespace kavro
