/*
 * Exercises how a library remembers which track a managed copy was imported from, and with which
 * encoding profile. Path pairs go in through applyImportLineage, which turns them into an origin
 * id and profile text on the copy's row. The tests then read the result back three ways: by raw
 * SQL, through the repository's lookups, and through the browse predicate that hides a copy behind
 * its visible origin. Rows must exist before a pair naming them can be recorded, so the tests add
 * tracks first. The last tests need no database and check the profile's JSON text and the choice
 * of track for playback and sync.
 */
#include "LibraryCore/BrowseSchemaFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sqlite3.h>
#include <QTemporaryDir>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Indexing/TrackImportLineageResolver.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryDatabaseTestSupport.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using Encoder = LibraryImportEncoderSettings;

// The profile of a plain file copy: no encoder at all, which is why its stored text is just
// {"reencoded":false}. It is also the default profile in link().
const TrackImportEncodingProfile kCopied{.reencoded = false, .encoder = std::nullopt};
const TrackImportEncodingProfile kMp3{.reencoded = true,
                                      .encoder = Encoder{Encoder::OutputFormat::mp3, Encoder::ChannelMode::mono, 192, 44100}};

// A library on the real schema with one visible folder for originals and one for managed copies.
class ImportLineage : public ::testing::Test {
protected:
    // An empty path selects a private in-memory database, and a non-empty one a file. GoogleTest
    // builds a new fixture object for each test, so rows, triggers and folder changes from one
    // test do not reach the next.
    explicit ImportLineage(const QString& path = {})
        : database(path.isEmpty() ? LibraryDatabase::openInMemoryForDiagnostics() : LibraryDatabase::open(path))
        , repository(database)
    {
        music = addFolder(QStringLiteral("/music"), true);
        managed = addFolder(QStringLiteral("/kavro"), true);
    }

    DatabasePool& pool() { return *database->dbWriter; }

    qint64 addFolder(const QString& prefix, bool visible)
    {
        return test::insertLibraryFolder(pool(), prefix, visible);
    }

    // Inserts one track and returns its new id, which can be read from the record only after
    // insert has run. The title is the last path section, so "/kavro/b.mp3" gets the title
    // "b.mp3", which the first test relies on.
    qint64 addTrack(const QString& path, std::optional<qint64> folder)
    {
        return pool().write([&](Connection& db) {
            TrackRecord record{.path = path, .title = path.section(u'/', -1), .artist = QStringLiteral("Artist"),
                               .album = QStringLiteral("Album"), .libraryFolderId = folder};
            record.insert(db);
            return *record.id;
        });
    }

    // Reads the column directly, so that what was stored is checked apart from the repository's
    // own reading code. A NULL column comes back as nullopt.
    std::optional<qint64> originColumn(qint64 id)
    {
        return pool().read([&](Connection& db) {
            return db.fetchOneInt64(QStringLiteral("SELECT origin_track_id FROM tracks WHERE id = ?"), id);
        });
    }

    // Ids passing the browse predicate, in id order.
    QList<qint64> listedIds()
    {
        return pool().read([&](Connection& db) {
            QList<qint64> ids;
            db.fetchAll(QStringLiteral("SELECT t.id FROM tracks AS t WHERE ")
                            + LibraryRepository::browseCanonicalTracksPredicate(QStringLiteral("t"))
                            + QStringLiteral(" ORDER BY t.id"),
                        [&](const Statement& row) { ids.append(row.columnInt64(0)); });
            return ids;
        });
    }

    static TrackImportLineageLink link(const QString& source, const QString& destination,
                                       const TrackImportEncodingProfile& profile = kCopied)
    {
        return {source, destination, profile};
    }

    // Declared before repository because members are initialised in declaration order, and the
    // repository is constructed from this pointer.
    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;
    qint64 music = 0;
    qint64 managed = 0;
};

// --- Recording links ---

TEST_F(ImportLineage, RecordsLinksAndSkipsThoseWithoutRows)
{
    const qint64 a = addTrack("/music/a.mp3", music);
    const qint64 aCopy = addTrack("/kavro/a.mp3", managed);
    const qint64 b = addTrack("/music/b.flac", music);
    const qint64 bCopy = addTrack("/kavro/b.mp3", managed);
    const qint64 c = addTrack("/music/c.mp3", music);

    // An empty list is valid input and counts as nothing recorded.
    EXPECT_EQ(repository.applyImportLineage({}), 0);

    // Starts with a dummy pair, so the later isEmpty check also proves that the call clears what
    // the caller's list held before.
    QList<TrackImportLineageLink> rejected{link("x", "y")};
    // Of these five links only the first and last find both rows. The second has no destination
    // row, the third no source row, and the fourth differs in letter case. Two of the skipped ones
    // name the same destination as the last link, and must not stop it from being recorded.
    const int recorded = repository.applyImportLineage(
        {
            link("/music/a.mp3", "/kavro/a.mp3"),
            link("/music/c.mp3", "/kavro/c-not-indexed-yet.mp3"),
            link("/music/gone.mp3", "/kavro/b.mp3"),
            link("/MUSIC/B.FLAC", "/kavro/b.mp3"), // paths compare exactly
            link("/music/b.flac", "/kavro/b.mp3", kMp3),
        },
        &rejected);
    EXPECT_EQ(recorded, 2);
    EXPECT_TRUE(rejected.isEmpty()); // skipped links are not refusals

    EXPECT_EQ(originColumn(aCopy), a);
    EXPECT_EQ(originColumn(bCopy), b);
    EXPECT_EQ(originColumn(c), std::nullopt);
    EXPECT_EQ(originColumn(a), std::nullopt);

    // Now the same row through the repository: the origin id and the decoded profile are filled
    // in, while the field for a copy of this track stays empty because nothing was imported from
    // it.
    const std::optional<Track> copy = repository.track(bCopy);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->originTrackId, b);
    EXPECT_EQ(copy->importEncodingProfile, kMp3);
    EXPECT_FALSE(copy->linkedKavroCopyTrackId);
    ASSERT_TRUE(copy->canonicalTags);
    EXPECT_EQ(copy->canonicalTags->title, QStringLiteral("b.mp3"));
}

// One link the database refuses must not take the good links of the same import down with it.
TEST_F(ImportLineage, RefusedLinkFailsAloneAndIsReported)
{
    const qint64 a = addTrack("/music/a.mp3", music);
    const qint64 aCopy = addTrack("/kavro/a.mp3", managed);
    const qint64 aSecondCopy = addTrack("/kavro/again/a.mp3", managed);
    const qint64 self = addTrack("/music/self.mp3", music);
    const qint64 b = addTrack("/music/b.mp3", music);
    const qint64 bCopy = addTrack("/kavro/b.mp3", managed);

    // Track a already has a copy from the first link, and one origin can have only one. This link
    // carries kMp3 rather than the default, so a profile left behind by the refusal would show up
    // in the check below.
    const TrackImportLineageLink secondImportOfA = link("/music/a.mp3", "/kavro/again/a.mp3", kMp3);
    const TrackImportLineageLink selfLink = link("/music/self.mp3", "/music/self.mp3");
    QList<TrackImportLineageLink> rejected;
    const int recorded = repository.applyImportLineage(
        {link("/music/a.mp3", "/kavro/a.mp3"), secondImportOfA, selfLink, link("/music/b.mp3", "/kavro/b.mp3", kMp3)},
        &rejected);

    EXPECT_EQ(recorded, 2);
    // Refused links are reported whole, profile included, and in the order they were given.
    EXPECT_EQ(rejected, (QList<TrackImportLineageLink>{secondImportOfA, selfLink}));
    EXPECT_EQ(originColumn(aCopy), a);
    EXPECT_EQ(originColumn(bCopy), b);
    EXPECT_EQ(originColumn(aSecondCopy), std::nullopt);
    EXPECT_EQ(originColumn(self), std::nullopt);
    const std::optional<Track> refused = repository.track(aSecondCopy);
    ASSERT_TRUE(refused);
    EXPECT_FALSE(refused->importEncodingProfile); // the refused link left no half-written profile
    // The two recorded copies are hidden behind their visible origins. The second copy of a has no
    // origin recorded, so it is listed as a track of its own, as is the track that was linked to
    // itself.
    EXPECT_EQ(listedIds(), (QList<qint64>{a, aSecondCopy, self, b}));
}

// A failure of the database itself (not of one link) still ends the call with nothing recorded.
TEST_F(ImportLineage, DatabaseFailureRollsTheWholeListBack)
{
    const qint64 aCopy = addTrack("/kavro/a.mp3", managed);
    const qint64 bCopy = addTrack("/kavro/b.mp3", managed);
    addTrack("/music/a.mp3", music);
    addTrack("/music/b.mp3", music);
    // Parsing '{' as JSON fails inside the trigger with an ordinary SQL error, not a constraint
    // error. That difference decides the outcome: a constraint failure refuses one link, while
    // this one ends the whole call. The trigger fires only for b, which stands second in the list,
    // so a's link is there to be undone.
    pool().write([](Connection& db) {
        db.execute(QStringLiteral("CREATE TRIGGER fail_on_b AFTER UPDATE OF origin_track_id ON tracks\n"
                                  "WHEN NEW.path = '/kavro/b.mp3' BEGIN SELECT json('{'); END"));
    });

    // Written as try and catch because the result code has to be examined. It confirms that the
    // trigger caused the intended kind of failure and not a constraint refusal.
    try {
        repository.applyImportLineage({link("/music/a.mp3", "/kavro/a.mp3"), link("/music/b.mp3", "/kavro/b.mp3")});
        FAIL() << "expected a database error";
    } catch (const DatabaseError& error) {
        EXPECT_NE(error.resultCode(), SQLITE_CONSTRAINT);
    }
    EXPECT_EQ(originColumn(aCopy), std::nullopt);
    EXPECT_EQ(originColumn(bCopy), std::nullopt);
}

// --- Across a cleared index ---

// The pairs outlive the rows: a copy is tied again once both rows are back, in either order; a copy
// tied to another source since (a new import) keeps that tie, and its old pair is dropped.
TEST_F(ImportLineage, ClearedIndexKeepsThePairsByPathUntilBothRowsAreBack)
{
    addTrack("/music/a.wav", music);
    addTrack("/kavro/a.mp3", managed);
    addTrack("/music/b.mp3", music);
    addTrack("/kavro/b.mp3", managed);
    ASSERT_EQ(repository.applyImportLineage({link("/music/a.wav", "/kavro/a.mp3", kMp3), link("/music/b.mp3", "/kavro/b.mp3")}), 2);
    // Clearing the index removes the track rows but saves their pairs by path in
    // import_lineage_kept, because ids would mean nothing once the files are indexed again.
    repository.deleteAllTracksFromLibraryIndex();
    const auto kept = [&] {
        return pool().read([](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM import_lineage_kept")); });
    };
    EXPECT_EQ(kept(), 2);

    const qint64 aCopy = addTrack("/kavro/a.mp3", managed);
    const qint64 bCopy = addTrack("/kavro/b.mp3", managed);
    // Only the two copies are back, so neither pair can be tied yet. Both must stay stored for a
    // later attempt.
    EXPECT_EQ(repository.restoreKeptImportLineage(), 0);
    const qint64 a = addTrack("/music/a.wav", music);
    // With a.wav back, its pair is complete: the tie and its profile return under the new ids, and
    // the pair leaves the table. The pair for b still waits for its source, hence a count of one.
    EXPECT_EQ(repository.restoreKeptImportLineage(), 1);
    EXPECT_EQ(originColumn(aCopy), a);
    EXPECT_EQ(repository.track(aCopy)->importEncodingProfile, kMp3);
    EXPECT_EQ(kept(), 1);

    const qint64 c = addTrack("/music/c.mp3", music);
    // A new import ties b's copy to c while the old pair with b.mp3 is still waiting.
    ASSERT_EQ(repository.applyImportLineage({link("/music/c.mp3", "/kavro/b.mp3")}), 1);
    addTrack("/music/b.mp3", music);
    // Both rows of the old pair now exist, but the copy already has an origin. The newer tie wins,
    // nothing counts as restored, and the old pair is removed so that it is not tried again.
    EXPECT_EQ(repository.restoreKeptImportLineage(), 0);
    EXPECT_EQ(originColumn(bCopy), c);
    EXPECT_EQ(kept(), 0);
    // The copies are hidden behind a and c. The re-added b.mp3 has no copy any more and is listed
    // under c + 1, being the next row inserted after c.
    EXPECT_EQ(listedIds(), (QList<qint64>{a, c, c + 1}));
}

// --- Stored text, read by the sqlite3 shell ---

class ImportLineageOnFile : public ImportLineage {
protected:
    // The directory is shared by the tests of this process and removed when it ends, while the
    // counter gives each fixture its own file: library-1.sqlite, library-2.sqlite and so on. It
    // has to be static because the constructor calls it before the base class exists.
    static QString freshPath()
    {
        static QTemporaryDir dir;
        static int counter = 0;
        return dir.filePath(QStringLiteral("library-%1.sqlite").arg(++counter));
    }
    ImportLineageOnFile() : ImportLineage(freshPath()) {}
};

// Pins the exact stored bytes, including key order and the absence of spaces. A round trip through
// the repository's own encoder and decoder would not notice a change made to both.
TEST_F(ImportLineageOnFile, ProfileColumnsAsAnIndependentReaderSeesThem)
{
    addTrack("/music/a.mp3", music);
    addTrack("/kavro/a.mp3", managed);
    addTrack("/music/b.wav", music);
    addTrack("/kavro/b.mp3", managed);
    ASSERT_EQ(repository.applyImportLineage(
                  {link("/music/a.mp3", "/kavro/a.mp3"), link("/music/b.wav", "/kavro/b.mp3", kMp3)}),
              2);

    // The join through origin_track_id yields one line per copy, with the copy's path, the
    // origin's path and the profile text separated by the shell's default "|". Ordering by copy id
    // makes the two lines come out in insertion order.
    const QString output = test::sqliteShell(
        {pool().options().path,
         QStringLiteral("SELECT c.path, o.path, c.import_encoding_profile_json FROM tracks AS c "
                        "JOIN tracks AS o ON o.id = c.origin_track_id ORDER BY c.id")});
    if (output.isEmpty())
        GTEST_SKIP() << "sqlite3 shell not available";
    EXPECT_EQ(output,
              "/kavro/a.mp3|/music/a.mp3|{\"reencoded\":false}\n"
              "/kavro/b.mp3|/music/b.wav|{\"reencoded\":true,\"encoder\":{\"format\":\"mp3\",\"channelMode\":\"mono\","
              "\"bitrateKbps\":192,\"sampleRateHz\":44100}}\n");
}

// --- Reading the relation back ---

TEST_F(ImportLineage, LookupsFollowTheRelationBothWays)
{
    const qint64 a = addTrack("/music/a.mp3", music);
    const qint64 aCopy = addTrack("/kavro/a.mp3", managed);
    const qint64 lone = addTrack("/music/lone.mp3", music);
    ASSERT_EQ(repository.applyImportLineage({link("/music/a.mp3", "/kavro/a.mp3", kMp3)}), 1);

    EXPECT_EQ(repository.trackId("/music/a.mp3"), a);
    EXPECT_EQ(repository.trackId("/music/A.mp3"), std::nullopt);
    EXPECT_EQ(repository.track(a)->linkedKavroCopyTrackId, aCopy);
    EXPECT_EQ(repository.track(lone)->linkedKavroCopyTrackId, std::nullopt);
    EXPECT_EQ(repository.track(9999), std::nullopt);

    // The lookup from origin to copy and the one from copy to origin mirror each other. Asking in
    // the wrong direction, or for an unknown id, gives nullopt and not an error.
    EXPECT_EQ(repository.linkedKavroCopyTrack(a)->id, aCopy);
    EXPECT_EQ(repository.linkedKavroCopyTrack(a)->linkedKavroCopyTrackId, std::nullopt);
    EXPECT_EQ(repository.linkedKavroCopyTrack(lone), std::nullopt);
    EXPECT_EQ(repository.originTrack(aCopy)->id, a);
    EXPECT_EQ(repository.originTrack(a), std::nullopt);
    EXPECT_EQ(repository.originTrack(9999), std::nullopt);

    // Enrichment keeps order and fills only the origins.
    const QList<Track> tracks{*repository.track(lone), *repository.track(aCopy), Track{.id = a}};
    // The third input is a bare Track holding only an id, which shows that enrichment looks the
    // copy up by id and does not depend on other fields. The unlinked track and the copy must come
    // back equal to what went in.
    const QList<Track> enriched = repository.enrichTracksWithImportLineage(tracks);
    ASSERT_EQ(enriched.size(), 3);
    EXPECT_EQ(enriched[0], tracks[0]);
    EXPECT_EQ(enriched[1], tracks[1]);
    EXPECT_EQ(enriched[2].linkedKavroCopyTrackId, aCopy);
    EXPECT_TRUE(repository.enrichTracksWithImportLineage({}).isEmpty());
    EXPECT_EQ(repository.enrichTracksWithImportLineage({tracks[0]}), QList<Track>{tracks[0]});
}

// Browse lists show the origin while it is visible, and the copy once the origin is hidden or gone.
TEST_F(ImportLineage, DeduplicationFollowsTheOriginsVisibility)
{
    const qint64 a = addTrack("/music/a.mp3", music);
    const qint64 aCopy = addTrack("/kavro/a.mp3", managed);
    const qint64 b = addTrack("/music/b.mp3", music);
    const qint64 bCopy = addTrack("/kavro/b.mp3", managed);
    ASSERT_EQ(repository.applyImportLineage({link("/music/a.mp3", "/kavro/a.mp3"), link("/music/b.mp3", "/kavro/b.mp3")}), 2);
    EXPECT_EQ(listedIds(), (QList<qint64>{a, b}));

    // Origin removed: the copy stands alone, keeping its profile text.
    pool().write([&](Connection& db) { db.run(QStringLiteral("DELETE FROM tracks WHERE id = ?"), a); });
    // Deleting the origin's row clears the reference in the copy's row but does not delete the
    // copy.
    EXPECT_EQ(originColumn(aCopy), std::nullopt);
    EXPECT_EQ(repository.track(aCopy)->importEncodingProfile, kCopied);
    EXPECT_EQ(repository.originTrack(aCopy), std::nullopt);
    EXPECT_EQ(listedIds(), (QList<qint64>{aCopy, b}));

    // Origin's folder hidden: the copy shows instead.
    pool().write([&](Connection& db) {
        db.run(QStringLiteral("UPDATE library_folders SET is_visible = 0 WHERE id = ?"), music);
    });
    // b still exists and is still linked, but its folder is hidden, so it no longer stands in for
    // its copy. The copy of a was already listed and stays.
    EXPECT_EQ(listedIds(), (QList<qint64>{aCopy, bCopy}));
}

// Uses 401 origins, one more than fit in a statement, so the lookup has to run twice: 400 ids and
// then 1.
TEST_F(ImportLineage, CopyIdsGoFourHundredToAStatement)
{
    QList<qint64> origins;
    pool().write([&](Connection& db) {
        for (int i = 0; i < 401; ++i) {
            // Each copy is inserted directly after its origin, so a copy's id is its origin's id
            // plus one. The check on the last origin below depends on this order.
            TrackRecord origin{.path = QStringLiteral("/music/%1.mp3").arg(i), .libraryFolderId = music};
            origin.insert(db);
            TrackRecord copy{.path = QStringLiteral("/kavro/%1.mp3").arg(i), .libraryFolderId = managed,
                             .originTrackId = origin.id};
            copy.insert(db);
            origins.append(*origin.id);
        }
    });

    int statements = 0;
    // A lambda without captures is needed because SQLite takes a plain function pointer, so the
    // counter travels through the context argument. Matching the start of the SQL text keeps other
    // statements on the connection, such as those of the transaction, out of the count.
    const auto countLookups = [](unsigned, void* context, void* statement, void*) -> int {
        if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).startsWith("SELECT id, origin_track_id"))
            ++*static_cast<int*>(context);
        return 0;
    };
    const QHash<qint64, qint64> copies = pool().read([&](Connection& db) {
        // Tracing belongs to a single connection, so it is switched on for the same one that the
        // lookup uses.
        sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, countLookups, &statements);
        const auto result = LibraryRepository::linkedKavroCopyTrackIds(db, origins);
        // Must be switched off before the connection goes back to the pool, since the callback
        // holds a pointer to a local variable of this test.
        sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr);
        return result;
    });
    EXPECT_EQ(statements, 2);
    ASSERT_EQ(copies.size(), 401);
    // The last origin is alone in the second statement, so finding its copy shows that the results
    // of both statements are merged.
    EXPECT_EQ(copies.value(origins.last()), origins.last() + 1);
    EXPECT_TRUE(repository.linkedKavroCopyTrackIds({}).isEmpty());
}

// --- Profile JSON ---

TEST(ImportEncodingProfileText, EncodesInKeyOrderAndDecodesLeniently)
{
    EXPECT_EQ(LibraryRepository::encodeImportEncodingProfile(kCopied), QStringLiteral(R"({"reencoded":false})"));
    EXPECT_EQ(LibraryRepository::encodeImportEncodingProfile(kMp3),
              QStringLiteral(R"({"reencoded":true,"encoder":{"format":"mp3","channelMode":"mono","bitrateKbps":192,"sampleRateHz":44100}})"));
    // A sample rate of 0 and the channel mode "source" are written out like any other value, not
    // left out of the text.
    EXPECT_EQ(Encoder::defaults().jsonText(),
              QByteArray(R"({"format":"aac","channelMode":"source","bitrateKbps":256,"sampleRateHz":0})"));

    struct Case {
        std::optional<QString> text;
        std::optional<TrackImportEncodingProfile> expected;
    };
    // Unreadable input gives no profile at all, never a partial one: an unknown format or a
    // missing sampleRateHz rejects the whole text, even though "reencoded" is valid. Key order,
    // unknown extra keys and an explicit null encoder make no difference. The last case is a round
    // trip.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
        {"[true]", std::nullopt},
        {"{}", std::nullopt},
        {R"({"reencoded":"yes"})", std::nullopt},
        {R"({"reencoded":true,"encoder":{"format":"flac","channelMode":"mono","bitrateKbps":192,"sampleRateHz":0}})", std::nullopt},
        {R"({"reencoded":true,"encoder":{"format":"mp3","channelMode":"mono","bitrateKbps":192}})", std::nullopt},
        {R"({"reencoded":false})", kCopied},
        {R"({"encoder":null,"reencoded":false,"extra":[1]})", kCopied},
        {R"({"encoder":{"sampleRateHz":44100,"bitrateKbps":192,"channelMode":"mono","format":"mp3"},"reencoded":true})", kMp3},
        {LibraryRepository::encodeImportEncodingProfile(kMp3), kMp3},
    };
    // The "(absent)" label tells the case with no text apart from the one with empty text when a
    // check fails.
    for (const Case& c : cases)
        EXPECT_EQ(LibraryRepository::decodeImportEncodingProfile(c.text), c.expected) << c.text.value_or("(absent)").toStdString();
}

TEST(ImportLineageResolver, PicksTheTrackForPlaybackAndSync)
{
    const Track origin{.id = 1};
    const Track originWithCopy{.id = 1, .linkedKavroCopyTrackId = 2};
    const Track copy{.id = 2, .originTrackId = 1};

    // Having an origin id is what makes a track a copy, whatever the id is.
    EXPECT_TRUE(TrackImportLineageResolver::isKavroLibraryCopy(7));
    EXPECT_FALSE(TrackImportLineageResolver::isKavroLibraryCopy(std::nullopt));

    // Sync works with the copy: an origin gives its copy's id, a copy gives its own id, and an
    // origin without a copy has nothing to sync.
    EXPECT_EQ(TrackImportLineageResolver::syncCorpusTrackId(origin), std::nullopt);
    EXPECT_EQ(TrackImportLineageResolver::syncCorpusTrackId(originWithCopy), 2);
    EXPECT_EQ(TrackImportLineageResolver::syncCorpusTrackId(copy), 2);

    // Playback prefers the origin. A copy plays its origin when one is passed in and itself
    // otherwise, while a track that is not a copy plays itself even if another track is passed.
    EXPECT_EQ(TrackImportLineageResolver::playbackTrack(copy, origin), origin);
    EXPECT_EQ(TrackImportLineageResolver::playbackTrack(copy, std::nullopt), copy);
    EXPECT_EQ(TrackImportLineageResolver::playbackTrack(originWithCopy, copy), originWithCopy);
}

} // namespace
} // namespace kavro
