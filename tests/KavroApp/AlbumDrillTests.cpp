// The model's drill pages: opening an album's page (cache, prefetch, read, late reads, the artist's
// other albums, the accent seed), the artist page, and closing a drill.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroTheme/ArtworkAccentExtractor.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;
using DrillRoute = LibraryNavigation::DrillRoute;

namespace {

// The order of the list is kept, so comparing the result checks the order of a page's tracks as
// well as which tracks it holds.
QStringList drillTitles(const QList<Track>& tracks)
{
    QStringList list;
    for (const Track& track : tracks)
        list.append(track.title);
    return list;
}

QStringList drillAlbumTitles(const QList<AlbumSummary>& albums)
{
    QStringList list;
    for (const AlbumSummary& album : albums)
        list.append(album.album);
    return list;
}

// The id of -1 belongs to no inserted row and no path is set, so a page showing this title can
// only have taken it from a list that was handed to the model, not from the database.
Track drillFakeTrack(const QString& title)
{
    Track track;
    track.id = -1;
    track.title = title;
    return track;
}

// Runs the model against a real in-memory database and repository. Tests insert rows with add(),
// call finalize() once after the last one, and then open pages. Reads finish off the calling
// thread, so results that come from the database are waited for with qWaitFor, while anything
// checked straight after an open call has to be set within that call.
class AlbumDrillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings store is put in place before the model is built and taken away after the
        // model is destroyed, so the model never runs without it.
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>();
        model->setDb(database);
        model->setRepository(repository);
        // The row id is fetched inside the same write because last_insert_rowid() belongs to the
        // connection that did the insert. The id is kept in music, and the inserted tracks are
        // tied to it.
        music = database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/music', x'00', 'Music', 0, 1)"_qs);
            return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
        });
        model->navigation.setSection(Section::albums);
    }
    void TearDown() override
    {
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // Writes the bare track row; the columns that browsing relies on are filled in by finalize().
    // The path is made of artist, album and title, so repeating all three would give two records
    // the same path.
    void add(const QString& artist, const QString& album, const QString& title, int number)
    {
        TrackRecord record;
        record.path = u"/music/%1/%2/%3.mp3"_qs.arg(artist, album, title);
        record.title = title;
        record.artist = artist;
        record.album = album;
        record.durationSeconds = 200;
        record.trackNumber = number;
        record.libraryFolderId = music;
        database->dbWriter->write([&](Connection& db) { record.insert(db); });
    }

    // Fills in the display artists and browse keys for the rows added so far, then drops what the
    // repository and the model remembered from before. Because it ends by invalidating the model's
    // expanded tracks, a test that plants a cached list has to do so after this call.
    void finalize()
    {
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        repository->invalidateBrowseForeignKeyCoverageCache();
        model->invalidateExpandedAlbumTracks();
    }

    // Gives an empty list both when no drill is open and when the open page has no tracks yet. A
    // test that must tell the two apart looks at the route or the context itself.
    QList<Track> drillTracks() const
    {
        const auto& context = model->navigation.drillContext();
        return context ? context->tracks : QList<Track>{};
    }

    static QString key(const QString& artist, const QString& album) { return ArtworkKey::storageKey(artist, album); }

    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::shared_ptr<LibraryRepository> repository = std::make_shared<LibraryRepository>(database);
    std::unique_ptr<LibraryModel> model;
    qint64 music = 0;
};

TEST_F(AlbumDrillTest, CachedAlbumOpensWithItsTracksInTheSameUpdateAndNoRead)
{
    std::atomic_int reads = 0;
    // Stands in for the model's usual track read and counts the calls. The counter is atomic
    // because the reader does not run on the test's thread.
    model->setAlbumTracksReader([&](LibraryRepository& repo, const ArtworkKey& named, auto folder) {
        ++reads;
        return repo.tracksForAlbumArtist(named, folder);
    });
    // Gives the artist a second album for the row of other albums. Album B itself is never
    // inserted, so its track can come from the cache alone.
    add(u"A"_qs, u"Other"_qs, u"o1"_qs, 1);
    finalize();
    model->storeExpandedAlbumTracksCache(key(u"A"_qs, u"B"_qs), {drillFakeTrack(u"cached"_qs)});

    // The page the route change builds must already see the tracks.
    QStringList seenByRoute;
    // The titles are taken inside the signal handler, at the moment a listener is told of the new
    // route. If the context were filled after the signal, this would record an empty list even
    // though a later look would find the tracks.
    QObject::connect(&model->navigation, &MainSurfaceNavigationStore::drillChanged, [&] { seenByRoute = drillTitles(drillTracks()); });
    model->openAlbumDetail({u"A"_qs, u"B"_qs});

    EXPECT_EQ(seenByRoute, QStringList{u"cached"_qs});
    EXPECT_EQ(model->navigation.drill(), DrillRoute::album({u"A"_qs, u"B"_qs}));
    // The artist's other albums arrive later even when the tracks were cached. Waiting for them
    // first also gives a stray track read time to show up in the count checked below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->moreAlbumsByArtist().isEmpty(); }, 5000));
    EXPECT_EQ(drillAlbumTitles(model->moreAlbumsByArtist()), QStringList{u"Other"_qs});
    EXPECT_EQ(reads.load(), 0);

    // Opening it again does nothing at all.
    QSignalSpy contextChanges(&model->navigation, &MainSurfaceNavigationStore::drillContextChanged);
    model->openAlbumDetail({u"A"_qs, u"B"_qs});
    EXPECT_EQ(contextChanges.count(), 0);
}

// Two releases of one artist's title, in folders of their own years: each tile's page holds only
// its own release's tracks, and opening the other release is a new page, not the same one.
TEST_F(AlbumDrillTest, EachReleaseOfASharedTitleOpensOnItsOwnTracks)
{
    // Does not use add(), since the year has to be set and has to be part of the folder. Artist
    // and album are the same for both releases; for 1973 the first path is "/music/Bruno/1973 -
    // Velvet/1.mp3".
    const auto addRelease = [&](int year, int count) {
        for (int n = 1; n <= count; ++n) {
            TrackRecord record;
            record.path = u"/music/Bruno/%1 - Velvet/%2.mp3"_qs.arg(year).arg(n);
            record.title = u"Song %1 %2"_qs.arg(year).arg(n);
            record.artist = u"Bruno"_qs;
            record.album = u"Velvet"_qs;
            record.year = year;
            record.trackNumber = n;
            record.libraryFolderId = music;
            database->dbWriter->write([&](Connection& db) { record.insert(db); });
        }
    };
    // The counts differ on purpose: a page mixing both releases would hold 5 tracks and match
    // neither 2 nor 3, and the tracks of the page opened before cannot satisfy the wait for the
    // next one.
    addRelease(1973, 2);
    addRelease(2004, 3);
    finalize();
    const QList<AlbumSummary> albums = repository->albums();
    ASSERT_EQ(albums.size(), 2);
    for (const AlbumSummary& album : albums) {
        // The key is made from the whole summary, because artist and album alone are the same for
        // the two releases and could not name one of them.
        model->openAlbumDetail(ArtworkKey::from(album));
        // The older release is the one expected to have an empty release field; the 2004 one must
        // carry a value there.
        const int year = album.release.isEmpty() ? 1973 : 2004;
        ASSERT_TRUE(QTest::qWaitFor([&] { return drillTracks().size() == album.trackCount; }, 5000)) << year;
        for (const Track& track : drillTracks())
            EXPECT_EQ(track.year, year) << track.path.toStdString();
        EXPECT_EQ(model->navigation.drill(), DrillRoute::album(ArtworkKey::from(album)));
    }
}

// Two pages left while their reads hang (a slow disk): the next page's read runs at once, whatever
// the number of cores, and the late reads never land on it.
TEST_F(AlbumDrillTest, LateReadsOfEarlierAlbumsNeverLandOnTheNextPage)
{
    add(u"A"_qs, u"First"_qs, u"f1"_qs, 1);
    add(u"A"_qs, u"Between"_qs, u"b1"_qs, 1);
    // The album that is finally shown has two tracks and the two before it have one each, so a
    // list of two cannot be a late result of the others.
    add(u"A"_qs, u"Second"_qs, u"s1"_qs, 1);
    add(u"A"_qs, u"Second"_qs, u"s2"_qs, 2);
    finalize();
    // Starts with no permits, so a read that reaches acquire() stays blocked until the test hands
    // permits out.
    QSemaphore release;
    std::atomic_int held = 0;
    model->setAlbumTracksReader([&](LibraryRepository& repo, const ArtworkKey& named, auto folder) {
        const QString& album = named.album;
        // The two earlier albums hang here while the third passes straight through. The held count
        // goes up before the block, which lets the test know that a read has really begun.
        if (album == u"First" || album == u"Between") {
            ++held;
            release.acquire();
        }
        return repo.tracksForAlbumArtist(named, folder);
    });

    model->openAlbumDetail({u"A"_qs, u"First"_qs});
    EXPECT_TRUE(drillTracks().isEmpty()) << "the route shows at once, before its tracks";
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() == 1; }, 5000));
    model->openAlbumDetail({u"A"_qs, u"Between"_qs});
    // Reaching 2 while the first read is still blocked proves that the second did not queue behind
    // it. A reader limited to one thread would time out here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.load() == 2; }, 5000));
    model->openAlbumDetail({u"A"_qs, u"Second"_qs});
    ASSERT_TRUE(QTest::qWaitFor([&] { return drillTracks().size() == 2; }, 5000));
    // One permit for each blocked read, given only after the third album's tracks are on the page,
    // so both earlier results are sure to be late.
    release.release(2);
    // The earlier reads end now; give their continuations every chance to land (they must not).
    QTest::qWait(50);
    EXPECT_EQ(drillTitles(drillTracks()), (QStringList{u"s1"_qs, u"s2"_qs}));
    EXPECT_EQ(model->navigation.drillContext()->route, DrillRoute::album({u"A"_qs, u"Second"_qs}));
    // The read that did belong to the open page is also remembered under its own album's key.
    EXPECT_TRUE(model->expandedAlbumTracksCache.contains(key(u"A"_qs, u"Second"_qs)));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return drillAlbumTitles(model->moreAlbumsByArtist()) == (QStringList{u"Between"_qs, u"First"_qs});
    }, 5000));
}

// Opens a page once without a repository and once with a reader that throws, and expects both to
// set the model's last error while the page itself still opens, without tracks.
TEST_F(AlbumDrillTest, FailuresReachLastErrorAsASentence)
{
    struct Case {
        const char* name;
        bool hasRepository;
        std::optional<QString> readError;
        // An empty text means that some error must be reported but its wording is not checked.
        QString expected;
    };
    const QList<Case> cases = {
        {"no library", false, std::nullopt,
         u"Library isn’t ready yet. Wait for indexing to finish, then try again."_qs},
        {"read fails", true, u"disk gone"_qs, {}},
    };
    for (const Case& c : cases) {
        // The page and the error of the previous case are cleared first; otherwise the old error
        // would satisfy the wait below at once.
        model->closeDrill();
        model->setLastError(std::nullopt);
        model->setRepository(c.hasRepository ? repository : nullptr);
        model->setAlbumTracksReader([&](LibraryRepository&, const ArtworkKey&, auto) -> QList<Track> {
            throw std::runtime_error(c.readError.value_or(QString()).toStdString());
        });
        model->openAlbumDetail({u"A"_qs, c.name});
        EXPECT_TRUE(model->navigation.drill().has_value()) << c.name << ": the page opens anyway";
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastError().has_value(); }, 5000)) << c.name;
        if (!c.expected.isEmpty())
            EXPECT_EQ(*model->lastError(), c.expected) << c.name;
        EXPECT_TRUE(drillTracks().isEmpty()) << c.name;
    }
}

TEST_F(AlbumDrillTest, MoreByTheArtistShowsTwelveOthersAndIsReplacedNotEmptiedOnTheNextAlbum)
{
    // The numbers are padded to two digits, "Album 00" to "Album 19", so sorting by name gives the
    // same order as sorting by number.
    for (int i = 0; i < 20; ++i)
        add(u"Prolific"_qs, u"Album %1"_qs.arg(i, 2, 10, QChar(u'0')), u"t"_qs, 1);
    finalize();
    model->openAlbumDetail({u"Prolific"_qs, u"Album 00"_qs});
    // Nineteen other albums exist, so a count of 12 shows that the row is cut to its limit and not
    // simply complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->moreAlbumsByArtist().size() == 12; }, 5000));
    EXPECT_FALSE(drillAlbumTitles(model->moreAlbumsByArtist()).contains(u"Album 00"_qs));

    // While the next album's query runs the previous row stays.
    QSemaphore release;
    // Replaces the query behind the row with one that blocks, which holds open the time between
    // opening the next album and its result.
    model->setMoreAlbumsReaderForTesting([&](LibraryRepository& repo, const QString& artist, const QString& album) {
        release.acquire();
        return repo.albumsForArtist(artist, album, 12);
    });
    // Counts the change signals that arrive while the row is empty: the comparison adds 1 for an
    // empty row and 0 otherwise. A row that was cleared and refilled would pass the size checks
    // but be caught here.
    int emptied = 0;
    QObject::connect(model.get(), &LibraryModel::moreAlbumsByArtistChanged, [&] { emptied += model->moreAlbumsByArtist().isEmpty(); });
    model->openAlbumDetail({u"Prolific"_qs, u"Album 05"_qs});
    QTest::qWait(20);
    EXPECT_EQ(model->moreAlbumsByArtist().size(), 12);
    release.release(2);
    // Album 00 was missing from the first row because its own page was open, so its appearance
    // marks the arrival of the new row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drillAlbumTitles(model->moreAlbumsByArtist()).contains(u"Album 00"_qs); }, 5000));
    EXPECT_FALSE(drillAlbumTitles(model->moreAlbumsByArtist()).contains(u"Album 05"_qs));
    EXPECT_EQ(emptied, 0);
}

TEST_F(AlbumDrillTest, ChosenLibraryFolderReadsOnlyThatFolderAndSkipsTheCache)
{
    add(u"A"_qs, u"B"_qs, u"real"_qs, 1);
    finalize();
    // The cached title differs from the one in the database, so the title on the page tells which
    // of the two sources was used.
    model->storeExpandedAlbumTracksCache(key(u"A"_qs, u"B"_qs), {drillFakeTrack(u"cached"_qs)});
    std::optional<qint64> readFolder;
    model->setAlbumTracksReader([&](LibraryRepository& repo, const ArtworkKey& named, auto folder) {
        readFolder = folder;
        return repo.tracksForAlbumArtist(named, folder);
    });
    // The fixture starts in the albums section. Section and folder are both set before the album
    // is opened, since opening it is what starts the read.
    model->navigation.setSection(Section::library);
    model->setSelectedLibraryFolderId(music);
    model->openAlbumDetail({u"A"_qs, u"B"_qs});
    ASSERT_TRUE(QTest::qWaitFor([&] { return drillTitles(drillTracks()) == QStringList{u"real"_qs}; }, 5000));
    EXPECT_EQ(readFolder, music);
    // The planted entry must still be there. Had the folder's read been stored under the album's
    // key, the whole album would later open with that folder's tracks alone.
    EXPECT_EQ(drillTitles(model->expandedAlbumTracksCache.value(key(u"A"_qs, u"B"_qs))), QStringList{u"cached"_qs})
        << "a folder's read is not the album's list";
}

TEST_F(AlbumDrillTest, AccentSeedComesFromTheMemoForTheSchemeInForce)
{
    // A red cover remembered for the light scheme only.
    QImage image(32, 32, QImage::Format_RGB32);
    // A single flat colour leaves no doubt about which accent the cover yields.
    image.fill(QColor(220, 20, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    const QString albumKey = key(u"Seeded"_qs, u"Album"_qs);
    // Computes the accent and leaves it remembered under this album's key for the light scheme.
    // The seed checked below has to be found there, as the album has no rows or artwork in the
    // database.
    ASSERT_TRUE(ArtworkAccentExtractor::shared().accentSync(jpeg, ColorScheme::Light, albumKey).has_value());
    // A precondition: with another scheme in force, the colour remembered for the light one would
    // not be the one to use, and the checks below would mean nothing.
    ASSERT_EQ(LibraryModel::effectiveColorSchemeForAccent(), ColorScheme::Light);

    model->openAlbumDetail({u"Seeded"_qs, u"Album"_qs});
    EXPECT_EQ(model->albumDetailAccentSeedKey(), albumKey);
    // Checked without waiting, so the seed must be set while the page opens. It is compared with
    // the remembered value and not with the red above, as JPEG and the extraction may shift the
    // colour.
    EXPECT_EQ(model->albumDetailAccentSeed(), ArtworkAccentExtractor::shared().cachedAccent(albumKey, ColorScheme::Light));

    // No artwork at all: the key is set, the colour none.
    model->openAlbumDetail({u"Plain"_qs, u"Album"_qs});
    EXPECT_EQ(model->albumDetailAccentSeedKey(), key(u"Plain"_qs, u"Album"_qs));
    EXPECT_FALSE(model->albumDetailAccentSeed().has_value());
}

TEST_F(AlbumDrillTest, CloseDrillResetsEveryDrillsStateAndNothingOpenChangesNothing)
{
    // Album C is there only so that B's page has another album to list, which gives closeDrill()
    // something to clear.
    add(u"A"_qs, u"B"_qs, u"b1"_qs, 1);
    add(u"A"_qs, u"C"_qs, u"c1"_qs, 1);
    finalize();
    {
        QSignalSpy drill(&model->navigation, &MainSurfaceNavigationStore::drillChanged);
        QSignalSpy suppress(&model->navigation, &MainSurfaceNavigationStore::suppressNextMainSurfaceEntranceChanged);
        model->closeDrill();
        // Counts cannot be negative, so a sum of zero means that neither signal was sent.
        EXPECT_EQ(drill.count() + suppress.count(), 0);
    }
    model->openAlbumDetail({u"A"_qs, u"B"_qs});
    // Waits for both late parts of the page, so that the checks after closing see state that was
    // really filled and then reset.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->moreAlbumsByArtist().isEmpty() && !drillTracks().isEmpty(); }, 5000));
    model->closeDrill();
    EXPECT_FALSE(model->navigation.drill().has_value());
    EXPECT_FALSE(model->navigation.hasDrillContext());
    EXPECT_FALSE(model->albumDetailAccentSeedKey().has_value());
    EXPECT_TRUE(model->moreAlbumsByArtist().isEmpty());

    // Only leftover playlist entries still count as open.
    model->setPlaylistEntries({PlaylistEntry{1, 1, 0, drillFakeTrack(u"x"_qs)}});
    model->setPlaylistEntriesLoading(true);
    model->closeDrill();
    EXPECT_TRUE(model->playlistEntries().isEmpty());
    EXPECT_FALSE(model->playlistEntriesLoading());
}

TEST_F(AlbumDrillTest, ArtistPageLoadsItsTracksAndAlbumsForTheOpenArtistOnly)
{
    add(u"Solo"_qs, u"One"_qs, u"s1"_qs, 1);
    add(u"Solo"_qs, u"Two"_qs, u"s2"_qs, 1);
    // A different artist with a single track, so neither its list nor its album can be mistaken
    // for Solo's two.
    add(u"Else"_qs, u"Three"_qs, u"e1"_qs, 1);
    finalize();
    model->openArtistDetail(u"Solo"_qs);
    EXPECT_EQ(model->navigation.drill(), DrillRoute::artist(u"Solo"_qs));
    // Tracks and albums are waited for together, since the arrival of one does not promise the
    // other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return drillTracks().size() == 2 && model->artistAlbums().size() == 2; }, 5000));
    EXPECT_EQ(model->artistBrowseAlbumBucketCount(), 2);

    // Another artist before the first one's reads land: only the second is applied.
    model->openArtistDetail(u"Solo"_qs);
    // No wait stands between the two calls, so the second artist replaces the first before the
    // event loop has had a turn.
    model->openArtistDetail(u"Else"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drillTitles(drillTracks()) == QStringList{u"e1"_qs}; }, 5000));
    // Leaves time for late results of the first artist to arrive; the checks after it would catch
    // them replacing the list.
    QTest::qWait(50);
    EXPECT_EQ(drillTitles(drillTracks()), QStringList{u"e1"_qs});
    EXPECT_EQ(drillAlbumTitles(model->artistAlbums()), QStringList{u"Three"_qs});
}

} // namespace
