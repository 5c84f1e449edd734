// The browse status line as the window title shows it: the table of what each surface says, the
// settings that shape it, and the recomputation at most once a turn that tells only real changes.
#include "KavroApp/Model/BrowseStatusPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "tests/LibraryCore/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>
#include <functional>
#include <QCoreApplication>
#include <QSignalSpy>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// The default path ends in mp3 and matters only to cases that show the playing file's format or
// tell copies of a song apart; those pass their own. Fields not set here keep the defaults of
// Track.
Track timedTrack(qint64 id, double seconds, const QString& path = QStringLiteral("/music/a.mp3"))
{
    Track track;
    track.id = id;
    track.path = path;
    track.durationSeconds = seconds;
    return track;
}

// The track count is what a genre drill adds up: albums of 3 and 4 tracks read as "7 tracks". The
// key goes through the same ArtworkKey helper rather than being written out, so it always agrees
// with the artist and title given.
AlbumSummary albumOf(const QString& title, qint64 tracks)
{
    AlbumSummary album;
    album.artist = u"Band"_qs;
    album.album = title;
    album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
    album.trackCount = tracks;
    return album;
}

// Each test gets its own settings store, scheduler and in-memory database. Models are locals of
// the tests, so they are gone before TearDown and before the members they were built from.
class BrowseStatusLineTest : public ::testing::Test {
protected:
    // The model is never handed a store, so the fixture's store has to be the standard one before
    // any model is opened. Without this the settings written by the cases would not reach the
    // line.
    void SetUp() override { SettingsStore::setStandard(&settings); }
    // The standard store is a plain pointer to a member of this fixture, so it is withdrawn before
    // that member is destroyed.
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    // Supplies both the database and a repository over it. A model without them counts as not yet
    // open and answers only with a dash, as the end of the first test shows.
    std::unique_ptr<LibraryModel> openModel()
    {
        auto model = std::make_unique<LibraryModel>(scheduler);
        model->setDb(database);
        model->setRepository(std::make_shared<LibraryRepository>(database));
        return model;
    }

    // Removes the keys instead of writing default values, so the next case runs on the defaults
    // that absent keys give. A new status setting must be added to this list, or one case's value
    // leaks into the next.
    void clearStatusSettings()
    {
        for (const QString& key : {BrowseStatusPreferences::showTrackCountsKey, BrowseStatusPreferences::showDurationsKey,
                                   BrowseStatusPreferences::durationFormatKey, BrowseStatusPreferences::showNowPlayingFormatKey})
            settings.remove(key);
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
};

} // namespace

TEST_F(BrowseStatusLineTest, EachSurfaceSaysWhatItShows)
{
    // 200 loaded rows of 3 h 5 min 20 s in all.
    QList<Track> page;
    // Half the rows carry 111.2 s and half carry none: 100 × 111.2 = 11,120 s, which is 3 h 5 min
    // 20 s. Rows of zero length still count as tracks.
    for (int i = 0; i < 200; ++i)
        page.append(timedTrack(i + 1, i < 100 ? 111.2 : 0)); // 11,120 s
    // One row of the table: arrange brings a newly opened model, and the store if needed, into a
    // state, and expected is the whole line, separators included. An empty QString means the line
    // says nothing.
    struct Case {
        const char* name;
        std::function<void(LibraryModel&, InMemorySettingsStore&)> arrange;
        QString expected;
    };
    const QList<Case> cases{
        {"albums, one", [](LibraryModel& m, auto&) { m.navigation.setSection(Section::albums); m.setAlbums({albumOf(u"A"_qs, 1)}); },
         u"1 album"_qs},
        {"albums, none", [](LibraryModel& m, auto&) { m.navigation.setSection(Section::albums); }, u"0 albums"_qs},
        {"albums, two of three through the grid's filter",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::albums);
             m.setAlbums({albumOf(u"A"_qs, 1), albumOf(u"B"_qs, 1), albumOf(u"C"_qs, 1)});
             // The published count wins over the three albums in the list.
             m.publishBrowseShownCount(Section::albums, 2);
         },
         u"2 albums"_qs},
        {"albums, a filter matching none",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::albums);
             m.setAlbums({albumOf(u"A"_qs, 1), albumOf(u"B"_qs, 1)});
             // Zero is a real count here, not a sign that nothing was published; otherwise the
             // line would fall back to "2 albums".
             m.publishBrowseShownCount(Section::albums, 0);
         },
         u"0 albums"_qs},
        {"artists filtered to one of two; the albums' count is not theirs",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::artists);
             m.setArtists({{u"One"_qs, 1}, {u"Two"_qs, 1}});
             // Counts are kept per section. If the last one published, or any one, were used for
             // every surface, this zero would show up in the artists' line.
             m.publishBrowseShownCount(Section::albums, 0);
             m.publishBrowseShownCount(Section::artists, 1);
         },
         u"1 artist"_qs},
        {"genres, a surface that no longer tells",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::genres);
             m.setGenres({{u"Rock"_qs}, {u"Jazz"_qs}, {u"Pop"_qs}});
             m.publishBrowseShownCount(Section::genres, 1);
             // Publishing nullopt withdraws the earlier 1, so the count comes from the list of
             // three again.
             m.publishBrowseShownCount(Section::genres, std::nullopt);
         },
         u"3 genres"_qs},
        {"composers filtered",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::composers);
             m.setComposers({{u"Bach"_qs}, {u"Byrd"_qs}});
             m.publishBrowseShownCount(Section::composers, 1);
         },
         u"1 composer"_qs},
        {"an album page of two songs kept in two formats counts and times one copy each",
         [](LibraryModel& m, auto&) {
             const auto route = LibraryNavigation::DrillRoute::album({u"Band"_qs, u"Record"_qs});
             m.navigation.setDrill(route);
             QList<Track> copies;
             for (int n = 1; n <= 2; ++n)
                 for (const char* extension : {"flac", "mp3"}) {
                     // The ids are 11 and 12 for the first song, 21 and 22 for the second, so the
                     // four copies are distinct tracks that share title, artist, album and number
                     // in pairs. One copy each gives 90 + 180 = 270 s, 4.5 minutes, shown as 5
                     // min; counting all four would give 4 tracks and 9 min.
                     Track track = timedTrack(n * 10 + (QLatin1String(extension) == u"flac" ? 1 : 2), 90 * n,
                                              u"/m/Band/Record/%1.%2"_qs.arg(n).arg(QLatin1String(extension)));
                     track.title = u"Song %1"_qs.arg(n);
                     track.artist = u"Band"_qs;
                     track.album = u"Record"_qs;
                     track.trackNumber = n;
                     copies << track;
                 }
             m.navigation.setDrillContext(LibraryNavigation::DrillContext{route, copies});
         },
         u"2 tracks · 5 min"_qs},
        // The whole list is timed, not the 200 rows loaded (3 h 5 min 20 s of them).
        {"songs",
         [&](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::songs);
             m.songsBrowse.setTotalCount(1234);
             // 40,000 s is 11 h and 400 s; the 6 min 40 s left over are shown as 7 min, so minutes
             // are rounded, not cut off.
             m.songsBrowse.setTotalSeconds(40000);
             m.songsBrowse.setTracks(page);
         },
         u"1234 tracks · 11 h 7 min"_qs},
        {"songs as a clock",
         [&](LibraryModel& m, InMemorySettingsStore& s) {
             // The key is spelt out rather than taken from BrowseStatusPreferences, so renaming
             // the stored key, which would lose users' saved choice, fails here.
             s.setString(u"browseStatusDurationFormat"_qs, u"clock"_qs);
             m.navigation.setSection(Section::songs);
             m.songsBrowse.setTotalCount(1234);
             // The clock form keeps the seconds and pads the minutes: 11,120 s gives 3:05:20.
             m.songsBrowse.setTotalSeconds(11120);
         },
         u"1234 tracks · 3:05:20"_qs},
        {"the library source, timed whole",
         [&](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::library);
             m.librarySourceTracks.applyPreview(page);
             m.librarySourceTracks.setTotalCount(300);
             // Both totals differ from the 200 rows previewed, so a line built from the rows would
             // fail. Exactly two hours drops the minutes part instead of saying "0 min".
             m.librarySourceTracks.setTotalSeconds(7200);
         },
         u"300 tracks · 2 h"_qs},
        {"songs, counts and durations off",
         [&](LibraryModel& m, InMemorySettingsStore& s) {
             s.setBool(u"browseStatusShowTrackCounts"_qs, false);
             s.setBool(u"browseStatusShowDurations"_qs, false);
             m.navigation.setSection(Section::songs);
             m.songsBrowse.setTotalCount(1234);
         },
         QString()},
        {"songs, none", [](LibraryModel& m, auto&) { m.navigation.setSection(Section::songs); }, u"0 tracks · 0 min"_qs},
        {"search of spaces", [](LibraryModel& m, auto&) { m.navigation.setSection(Section::search); m.setSearchQuery(u"   "_qs); }, QString()},
        {"search without results", [](LibraryModel& m, auto&) { m.navigation.setSection(Section::search); m.setSearchQuery(u"zz"_qs); },
         u"No results"_qs},
        {"search, a best result of 59.6 s",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::search);
             m.setSearchQuery(u"a"_qs);
             SearchResults results;
             // The best result alone makes up the count of one, with the other result fields left
             // at their defaults. Its 59.6 s round up to a minute.
             results.bestResult = timedTrack(1, 59.6);
             m.setSearchResults(results);
         },
         u"1 result · 1 min"_qs},
        {"home, empty", [](LibraryModel& m, auto&) { m.navigation.setSection(Section::home); }, u"Get started"_qs},
        {"home, one track", [](LibraryModel& m, auto&) { m.navigation.setSection(Section::home); m.setLibraryTrackCount(1); },
         u"1 track"_qs},
        {"home counts the library, not what the Songs filter leaves",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::home);
             m.setLibraryTrackCount(1274);
             // A filtered Songs total of 2 sits beside the library's 1274; home must take the
             // latter.
             m.songsBrowse.setTotalCount(2);
             m.setAlbums({albumOf(u"A"_qs, 1)});
         },
         u"1274 tracks · 1 album"_qs},
        {"favourite albums only",
         [](LibraryModel& m, auto&) {
             m.navigation.setSection(Section::favourites);
             // The albums hold 2 + 3 tracks, yet the line names only the albums.
             m.setFavouriteBrowseAlbums({albumOf(u"A"_qs, 2), albumOf(u"B"_qs, 3)});
         },
         u"2 albums"_qs},
        {"genre drill", [](LibraryModel& m, auto&) { m.navigation.setDrill(LibraryNavigation::DrillRoute::genre(u"Rock"_qs)); },
         u"2 albums · 7 tracks"_qs},
        {"genre drill, counts off",
         [](LibraryModel& m, InMemorySettingsStore& s) {
             // Switching track counts off removes the tracks part only; the album count stays.
             s.setBool(u"browseStatusShowTrackCounts"_qs, false);
             m.navigation.setDrill(LibraryNavigation::DrillRoute::genre(u"Rock"_qs));
         },
         u"2 albums"_qs},
        {"the playing file's format",
         [](LibraryModel& m, InMemorySettingsStore& s) {
             s.setBool(u"browseStatusShowNowPlayingFormat"_qs, true);
             m.navigation.setSection(Section::artists);
             QList<ArtistSummary> five;
             for (int i = 0; i < 5; ++i)
                 five.append({u"Artist %1"_qs.arg(i), 1});
             m.setArtists(five);
             // The format comes from the path's extension in capitals and follows the surface's
             // own text, whatever section is open.
             m.setNowPlayingTrack(timedTrack(1, 10, u"/music/x.flac"_qs));
         },
         u"5 artists · FLAC"_qs},
        {"a file without an extension",
         [](LibraryModel& m, InMemorySettingsStore& s) {
             s.setBool(u"browseStatusShowNowPlayingFormat"_qs, true);
             m.navigation.setSection(Section::playlists);
             // With no extension there is nothing to add, so no separator is left dangling either.
             m.setNowPlayingTrack(timedTrack(1, 10, u"/music/noext"_qs));
         },
         u"0 playlists"_qs},
    };
    // The line is computed directly, so no event loop turn is needed and each failure is traced to
    // its row by name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearStatusSettings();
        auto model = openModel();
        // Replaces the reading of a genre's albums, since the in-memory database is given none. It
        // ignores the genre asked for and always returns 3 + 4 tracks, the source of "2 albums · 7
        // tracks".
        model->setGenreAlbumsReader([](LibraryRepository&, const QString&) {
            return QList<AlbumSummary>{albumOf(u"One"_qs, 3), albumOf(u"Two"_qs, 4)};
        });
        c.arrange(*model, settings);
        EXPECT_EQ(model->computeBrowseStatusLine(), c.expected);
    }

    // Before the library opens: a dash, never the format.
    settings.setBool(u"browseStatusShowNowPlayingFormat"_qs, true);
    // Built without openModel, so it has neither database nor repository. Both the computed line
    // and the stored one must be the dash, even with a FLAC playing and the format switched on.
    LibraryModel closed(scheduler);
    closed.setNowPlayingTrack(timedTrack(1, 10, u"/music/x.flac"_qs));
    EXPECT_EQ(closed.computeBrowseStatusLine(), u"—"_qs);
    EXPECT_EQ(closed.browseStatusLine(), u"—"_qs);

    // Set before the model is opened and held until the test ends; its value 3 is what comes back
    // as "L3".
    const test::ScopedEnvironmentVariable layer("KAVRO_TEST4_LAYER", QByteArray("3"));
    clearStatusSettings();
    auto sandbox = openModel();
    sandbox->navigation.setSection(Section::test4);
    EXPECT_EQ(sandbox->computeBrowseStatusLine(), u"ladder L3"_qs);
}

TEST_F(BrowseStatusLineTest, ItFollowsItsInputsOnceATurnAndTellsOnlyChanges)
{
    auto model = openModel();
    // Lets any recomputation queued by opening the model finish before the spy starts counting.
    QCoreApplication::processEvents();
    QSignalSpy changed(model.get(), &LibraryModel::browseStatusLineChanged);
    model->navigation.setSection(Section::albums);
    model->setAlbums({albumOf(u"A"_qs, 1), albumOf(u"B"_qs, 1)});
    EXPECT_EQ(changed.count(), 0) << "not within the turn of the change";
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1) << "two inputs, one recomputation";
    EXPECT_EQ(model->browseStatusLine(), u"2 albums"_qs);

    // An input that changes nothing said tells nobody.
    model->setArtists({{u"Someone"_qs, 1}});
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 1);
    // A setting is an input too.
    model->navigation.setSection(Section::songs);
    // Spends the section change in a turn of its own. Otherwise the setting below would be picked
    // up by that pending recomputation, and the test would pass even if settings triggered none.
    QCoreApplication::processEvents();
    settings.setBool(u"browseStatusShowDurations"_qs, false);
    QCoreApplication::processEvents();
    EXPECT_EQ(model->browseStatusLine(), u"0 tracks"_qs);
}

// Uses a local store passed in explicitly, so it needs neither the fixture nor the standard store.
TEST(BrowseStatusPreferences, AbsentKeysGiveTheDefaultsAndOnlyClockIsTheClock)
{
    InMemorySettingsStore settings;
    EXPECT_TRUE(BrowseStatusPreferences::resolvedShowTrackCounts(settings));
    EXPECT_TRUE(BrowseStatusPreferences::resolvedShowDurations(settings));
    EXPECT_FALSE(BrowseStatusPreferences::resolvedShowNowPlayingFormat(settings));
    EXPECT_EQ(BrowseStatusPreferences::resolvedDurationFormat(settings), BrowseStatusDurationFormat::human);
    settings.setBool(u"browseStatusShowTrackCounts"_qs, false);
    EXPECT_FALSE(BrowseStatusPreferences::resolvedShowTrackCounts(settings));
    // Matching is exact: "Clock" with a capital and an unknown word such as "minutes" both resolve
    // to human.
    for (const auto& [stored, expected] : {std::pair{u"Clock"_qs, BrowseStatusDurationFormat::human},
                                           std::pair{u"minutes"_qs, BrowseStatusDurationFormat::human},
                                           std::pair{u"clock"_qs, BrowseStatusDurationFormat::clock}}) {
        settings.setString(u"browseStatusDurationFormat"_qs, stored);
        EXPECT_EQ(BrowseStatusPreferences::resolvedDurationFormat(settings), expected) << stored.toStdString();
    }
    // The parser itself reports no match; falling back to human is the work of
    // resolvedDurationFormat.
    EXPECT_EQ(fromText<BrowseStatusDurationFormat>(u"Clock"), std::nullopt);
}
