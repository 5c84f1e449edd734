/*
 * Drives a LibraryModel through section switches and checks the sidebar highlight, the navigation
 * store and the shown content separately, since they can change in different turns. The fixture
 * replaces real timing with a manual scheduler and held page reads, so a test can look at the
 * model between a click, the deferred commit and the arrival of a page. Warmth lives in two
 * registries outside the model, which the fixture resets around each test and the table tests
 * reset again for each row. Most tests follow one order: start in a section, mark others warm,
 * click, then settle or step single turns. The last test needs no model and compares SidebarPanel
 * snapshots field by field.
 */
#include "KavroApp/Model/SidebarDiagnostics.h"
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Support/FakeLibraryReading.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootModelSources.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "TemporaryLibraryTest.h"
#include "Support/QtPrinting.h"
#include "tests/KavroApp/HeldReads.h"

using namespace kavro;
using namespace kavro::testing;
using LibraryNavigation::DrillRoute;
using LibraryNavigation::Section;

namespace {

// Every page is full of made-up songs; each read's offset is recorded.
class CountingSongs final : public test::FakeLibraryReading {
public:
    LibraryPage tracksPage(qint64 offset, qint64 limit, SongsSortKey, bool) override
    {
        // Recorded before the page is built, so a read past the end, which returns no tracks,
        // still counts as a read.
        offsets.append(offset);
        QList<Track> tracks;
        // Stops at the total, so the last page may be short: with a limit of 200, offset 0 gives
        // ids 1 to 200 and offset 200 gives ids 201 to 300. Ids are one above the position, so
        // none is 0.
        for (qint64 i = offset; i < std::min<qint64>(offset + limit, total); ++i) {
            Track t;
            t.id = i + 1;
            t.title = QStringLiteral("Song %1").arg(i + 1);
            tracks.append(t);
        }
        return {tracks, total, offset, limit};
    }
    // The count alone reads no page.
    TrackListTotals trackTotals(const QString&) override { return {total, 0}; }
    // More than one page and less than two: the first page brings 200 songs and leaves 100 for a
    // second, which is what keeps hasMore() true after the first load.
    qint64 total = 300;
    QList<qint64> offsets;
};

// Marks each section in both registries, so a test need not know which of the two a section is
// looked up in. It only adds marks; fresh() or TearDown removes them. Call it after fresh(), which
// would wipe them.
void markSectionsWarm(const QSet<Section>& sections)
{
    for (const Section section : sections) {
        BrowseKeepAliveRegistry::markWarm(section);
        BrowseEphemeralParkRegistry::markWarm(section);
    }
}

} // namespace

class SectionSelectionTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        fresh();
    }
    // A new model over cold registries; table cases each start from one.
    void fresh()
    {
        // The old model goes first, so nothing it does while being destroyed can leave marks or
        // reads behind in what is cleared next. Without this, the assignment below would also
        // build the new model while the old one still existed. The scheduler and the settings are
        // not renewed here.
        model.reset();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        reads.clear();
        songs->offsets.clear();
        model = std::make_unique<LibraryModel>(scheduler);
        model->songsBrowse.bind(songs);
        // Page reads now queue in reads and finish only when a test runs them, which settle()
        // does.
        model->songsBrowse.setPageRunnerForTesting(reads.runner());
    }
    void TearDown() override
    {
        // Destroyed before the base class tears down the library and settings the model was
        // working with. The registries outlive the model, so they are reset too, or later tests
        // would start with warm sections.
        model.reset();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        test::TemporaryLibraryTest::TearDown();
    }

    // Puts the model in a section as a finished earlier switch would have left it.
    void startIn(Section section)
    {
        model->selectSection(section, true);
        settle();
        // Entering the start section may have stored it, and fresh() keeps the settings of the
        // previous table row. With the key removed, a later std::nullopt from lastSection() proves
        // that the switch under test stored nothing.
        settings.remove(u"lastSidebarSection"_qs);
    }
    // Runs scheduled turns first and the held page reads after them, so a read started by a
    // deferred commit is finished too. The limit of ten turns keeps work that schedules itself
    // again from hanging the test.
    void settle()
    {
        for (int turn = 0; turn < 10 && scheduler.pendingCount() > 0; ++turn)
            scheduler.runTurn();
        reads.runAll(scheduler);
    }
    // sidebar / navigation / content
    QString state() const
    {
        // A cold switch from Albums to Songs reads Songs/Albums/Albums after the click,
        // Songs/Songs/Albums after one turn and Songs/Songs/Songs after the second.
        return toText(model->sidebarSelection.section()) + u'/' + toText(model->navigation.section()) + u'/'
               + toText(model->contentSection());
    }
    std::optional<QString> lastSection() const { return settings.stringValue(u"lastSidebarSection"_qs); }

    ManualScheduler scheduler;
    std::shared_ptr<CountingSongs> songs = std::make_shared<CountingSongs>();
    HeldReads reads;
    // Declared last and so destroyed first, while the scheduler, songs and reads it was given
    // still exist, even if TearDown did not get to reset it.
    std::unique_ptr<LibraryModel> model;
};

// Warmth belongs to the target section alone: Composers stays deferred although Songs and Albums
// are warm. Home and Search show at once even when cold, and the sandbox section test3 appears as
// Albums in all three places.
TEST_F(SectionSelectionTest, WarmSectionsShowInTheClicksTurnColdOnesCommitATurnLaterAndShowOneMore)
{
    const struct {
        const char* name;
        Section from;
        Section target;
        QSet<Section> warm;
        QStringList turns; // after the click, after one turn, after a second turn
    } cases[] = {
        {"warm albums", Section::home, Section::albums, {Section::albums},
         {u"Albums/Albums/Albums"_qs, u"Albums/Albums/Albums"_qs, u"Albums/Albums/Albums"_qs}},
        {"warm songs", Section::albums, Section::songs, {Section::songs},
         {u"Songs/Songs/Songs"_qs, u"Songs/Songs/Songs"_qs, u"Songs/Songs/Songs"_qs}},
        {"cold songs", Section::albums, Section::songs, {},
         {u"Songs/Albums/Albums"_qs, u"Songs/Songs/Albums"_qs, u"Songs/Songs/Songs"_qs}},
        {"cold composers, another section warm", Section::home, Section::composers, {Section::songs, Section::albums},
         {u"Composers/Home/Home"_qs, u"Composers/Composers/Home"_qs, u"Composers/Composers/Composers"_qs}},
        {"cold home", Section::albums, Section::home, {}, {u"Home/Home/Home"_qs, u"Home/Home/Home"_qs, u"Home/Home/Home"_qs}},
        {"cold search", Section::albums, Section::search, {},
         {u"Search/Search/Search"_qs, u"Search/Search/Search"_qs, u"Search/Search/Search"_qs}},
        {"sandbox highlights albums", Section::home, Section::test3, {Section::albums},
         {u"Albums/Albums/Albums"_qs, u"Albums/Albums/Albums"_qs, u"Albums/Albums/Albums"_qs}},
    };
    for (const auto& c : cases) {
        fresh();
        startIn(c.from);
        markSectionsWarm(c.warm);
        model->selectSection(c.target, false);
        QStringList turns{state()};
        // Single turns instead of settle(), which would run through the middle state where
        // navigation has moved but the content has not.
        scheduler.runTurn();
        turns.append(state());
        scheduler.runTurn();
        turns.append(state());
        EXPECT_EQ(turns, c.turns) << c.name;
    }
}

TEST_F(SectionSelectionTest, TwoQuickClicksCommitOnlyTheSecond)
{
    startIn(Section::albums);
    QList<Section> committed;
    // Connected after startIn, so the switch that set up Albums is not in the list.
    QObject::connect(&model->navigation, &MainSurfaceNavigationStore::sectionChanged,
                     [&] { committed.append(model->navigation.section()); });
    model->selectSection(Section::songs, false);
    model->selectSection(Section::composers, false);
    // Both clicks have moved the highlight, the second over the first, while navigation and
    // content still show Albums because both targets are cold.
    EXPECT_EQ(state(), u"Composers/Albums/Albums"_qs);
    settle();
    EXPECT_EQ(committed, QList<Section>{Section::composers});
    EXPECT_EQ(state(), u"Composers/Composers/Composers"_qs);
    EXPECT_EQ(lastSection(), u"Composers"_qs);
    EXPECT_TRUE(songs->offsets.isEmpty()) << "the cancelled Songs switch loaded nothing";

    // A deferred commit whose target the sidebar no longer shows does nothing.
    model->selectSection(Section::playlists, false);
    // The highlight moves away between the click and its commit. The commit to Playlists then
    // finds Albums in the sidebar and leaves navigation on Composers.
    model->sidebarSelection.setSection(Section::albums);
    settle();
    EXPECT_EQ(model->navigation.section(), Section::composers);
}

// Each committed switch and source choice leaves its "sidebar." line, and a routed surface its own.
TEST_F(SectionSelectionTest, CommittedSwitchesAndSourcesLeaveTheirLiveDebugLines)
{
    startIn(Section::albums);
    QStringList lines;
    // Capture begins after startIn, so the lines of the setup switch cannot satisfy the checks
    // below.
    SidebarDiagnosticsTesting::reset();
    SidebarDiagnosticsTesting::setSink([&](const QString& category, const QString& text) {
        if (category == u"Perf"_qs)
            lines.append(text);
    });
    model->selectSection(Section::home, false);
    settle();
    model->selectLibrarySource(std::nullopt);
    settle();
    // The sink holds a reference to the local lines list, so it must be removed before the test
    // returns.
    SidebarDiagnosticsTesting::setSink({});
    const QString joined = lines.join(u'\n');
    // The expected text ends at "syncMs=" because the measured time after it differs from run to
    // run.
    EXPECT_TRUE(joined.contains(u"sidebar.selectSection from=Albums to=Home syncMs="_qs)) << joined.toStdString();
    EXPECT_TRUE(joined.contains(u"closingDrill=false deferred=homeHighlights"_qs)) << joined.toStdString();
    EXPECT_TRUE(joined.contains(u"sidebar.librarySource title=All Libraries folderId=all"_qs)) << joined.toStdString();
}

// Songs reads its first page when nothing is loaded or a reload is flagged, and otherwise reads
// nothing. The stored name follows the section really shown, so test4 is stored as Albums, while
// the device shelf and a click on the current section store nothing.
TEST_F(SectionSelectionTest, EnteringASectionRunsItsEntryWorkAndStoresItEvenWhenShownAtOnce)
{
    const struct {
        const char* name;
        Section from;
        Section target;
        QSet<Section> warm;
        bool songsLoaded;
        bool needsReload;
        std::optional<QString> stored;
        QList<qint64> reads; // offsets the Songs list read
    } cases[] = {
        {"warm songs after a rescan reloads its first page", Section::albums, Section::songs, {Section::songs}, true, true,
         u"Songs"_qs, {0}},
        {"warm songs already loaded", Section::albums, Section::songs, {Section::songs}, true, false, u"Songs"_qs, {}},
        {"cold songs, nothing loaded", Section::albums, Section::songs, {}, false, false, u"Songs"_qs, {0}},
        {"home", Section::albums, Section::home, {}, false, false, u"Home"_qs, {}},
        {"warm home", Section::albums, Section::home, {Section::home}, false, false, u"Home"_qs, {}},
        {"search", Section::home, Section::search, {}, false, false, u"Search"_qs, {}},
        {"warm albums", Section::home, Section::albums, {Section::albums}, false, false, u"Albums"_qs, {}},
        {"sandbox is stored as albums", Section::home, Section::test4, {Section::albums}, false, false, u"Albums"_qs, {}},
        {"device shelf is never stored", Section::home, Section::deviceLibrary, {}, false, false, std::nullopt, {}},
        {"the section shown is no switch", Section::genres, Section::genres, {}, false, false, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        fresh();
        startIn(c.from);
        if (c.songsLoaded) {
            // Loads the first page while another section is shown, so the click meets a list that
            // already has songs.
            model->songsBrowse.loadPage(true);
            settle();
        }
        // Drops the offsets read during setup, leaving only those caused by the click.
        songs->offsets.clear();
        // Set after the setup load, so that load cannot use up the flag before the click.
        model->songsBrowseNeedsReload = c.needsReload;
        markSectionsWarm(c.warm);
        model->setLastError(u"earlier failure"_qs);
        model->selectSection(c.target, false);
        settle();
        EXPECT_EQ(lastSection(), c.stored) << c.name;
        EXPECT_EQ(songs->offsets, c.reads) << c.name;
        EXPECT_FALSE(model->songsBrowseNeedsReload) << c.name;
        // The expected value is true only for the Genres to Genres row, where the error set above
        // must survive.
        EXPECT_EQ(model->lastError().has_value(), c.from == c.target) << c.name << ": a real switch clears the error";
    }
}

TEST_F(SectionSelectionTest, LeavingSongsKeepsItsPagesAndThePageBeingRead)
{
    startIn(Section::songs);
    settle();
    // An assertion, because the rest depends on exactly one page of the 300 songs being loaded.
    ASSERT_EQ(model->songsBrowse.tracks().size(), 200);
    markSectionsWarm({Section::albums, Section::songs});
    model->selectSection(Section::albums, false);
    settle();
    model->selectSection(Section::songs, false);
    settle();
    EXPECT_EQ(songs->offsets, (QList<qint64>{0})) << "no second read of the first page";
    EXPECT_TRUE(model->songsBrowse.hasMore()) << "the next page can still be asked for";

    // The second page is requested but still held when the section changes. settle() then
    // completes it while Albums is shown, and its 100 songs join the first 200.
    model->loadSongsPage(false);
    model->selectSection(Section::albums, false);
    settle();
    EXPECT_EQ(model->songsBrowse.tracks().size(), 300) << "the page read while leaving arrives";
}

TEST_F(SectionSelectionTest, LeavingSectionsCollapsesTheExpansionAndStopsTheGenreList)
{
    startIn(Section::albums);
    markSectionsWarm({Section::songs, Section::genres});
    // A default key is enough, since only the presence of a value is checked.
    model->albumsExpanded = ArtworkKey{};
    model->selectSection(Section::songs, false);
    settle();
    EXPECT_FALSE(model->albumsExpanded.has_value());

    // The split needs both this stored mode and Genres being shown: the setting stays "list"
    // below, yet the split is off once Home is entered.
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    model->selectSection(Section::genres, false);
    settle();
    EXPECT_TRUE(model->genresListSplitActive());
    // Sampled after Genres has settled, so the increase by one measures leaving it and not the
    // loads made on entry.
    const quint64 albumsGeneration = model->genreListAlbumsLoadGeneration;
    const quint64 tracksGeneration = model->genreListTracksLoadGeneration;
    model->selectSection(Section::home, false);
    settle();
    EXPECT_FALSE(model->genresListSplitActive());
    EXPECT_EQ(model->genreListAlbumsLoadGeneration, albumsGeneration + 1);
    EXPECT_EQ(model->genreListTracksLoadGeneration, tracksGeneration + 1);
}

TEST_F(SectionSelectionTest, ReselectingTheShownSectionClosesItsDrillATurnLater)
{
    startIn(Section::genres);
    // The drill is held in three separate values, the route, its context and the headline. All are
    // set here because closing must clear each of them.
    model->navigation.setDrill(DrillRoute::genre(u"Jazz"_qs));
    model->navigation.setDrillContext(LibraryNavigation::DrillContext{DrillRoute::genre(u"Jazz"_qs), {}});
    model->navigation.setBrowseArtistDrillHeadline(u"Jazz"_qs);
    model->selectSection(Section::genres, false);
    EXPECT_TRUE(model->navigation.drill().has_value()) << "closed one turn later";
    settle();
    EXPECT_FALSE(model->navigation.drill().has_value());
    EXPECT_FALSE(model->navigation.drillContext().has_value());
    EXPECT_FALSE(model->navigation.browseArtistDrillHeadline().has_value());
    EXPECT_EQ(state(), u"Genres/Genres/Genres"_qs);
    EXPECT_EQ(lastSection(), std::nullopt) << "closing a drill stores nothing";
}

TEST_F(SectionSelectionTest, PendingLibraryWorkIsCancelledByAnySwitchAndSourcesSelectLibrary)
{
    startIn(Section::albums);
    model->selectLibrarySource(7);
    EXPECT_EQ(model->selectedLibraryFolderId(), 7);
    EXPECT_EQ(model->sidebarSelection.section(), Section::library);
    settle();
    EXPECT_EQ(state(), u"Library/Library/Library"_qs);

    // Re-selecting Library still cancels the pending reload and drops its loading flag.
    const CancelToken pending;
    model->deferredSectionWorkTask = pending;
    model->setSourceContentLoading(true);
    model->selectSection(Section::library, false);
    // Checked without settling: the cancellation happens within the click, not in a later turn.
    EXPECT_TRUE(pending.isCancelled());
    EXPECT_FALSE(model->sourceContentLoading());
    EXPECT_FALSE(model->deferredSectionWorkTask.has_value());

    // Without a pending task the flag is left alone.
    model->setSourceContentLoading(true);
    model->selectSection(Section::home, false);
    EXPECT_TRUE(model->sourceContentLoading());

    // Another source while Library shows: the id changes, the surface keeps its section.
    startIn(Section::library);
    // Lowered first, so that finding it raised afterwards shows the source change did it.
    model->navigation.setSuppressNextMainSurfaceEntrance(false);
    model->selectLibrarySource(std::nullopt);
    EXPECT_EQ(model->selectedLibraryFolderId(), std::nullopt);
    EXPECT_TRUE(model->navigation.suppressNextMainSurfaceEntrance());
    EXPECT_EQ(state(), u"Library/Library/Library"_qs);
}

TEST_F(SectionSelectionTest, TheSidebarHighlightIsTheStoreAndClicksGoThroughTheSwitch)
{
    DefaultRootModelSources sources(*model);
    QSignalSpy changed(&sources, &RootModelSources::changed);
    QSignalSpy highlight(&model->sidebarSelection, &SidebarSelectionStore::sectionChanged);
    // A new model already highlights Home, so this sets the value it has and must not emit.
    model->sidebarSelection.setSection(Section::home);
    EXPECT_EQ(highlight.count(), 0) << "the same section notifies nobody";

    sources.selectSection(Section::songs);
    EXPECT_EQ(sources.sidebarSelection(), Section::songs) << "the highlight moves within the click";
    EXPECT_EQ(model->contentSection(), Section::home);
    EXPECT_EQ(highlight.count(), 1);
    // Only a lower bound, as other changes may also notify the sources; the highlight signal is
    // held to exactly one.
    EXPECT_GE(changed.count(), 1);
    settle();
    EXPECT_EQ(model->contentSection(), Section::songs);
}

TEST(SidebarPanelSnapshot, EqualOnlyWhenEveryFieldIs)
{
    // Positional initialisation, so these values must follow the order in which SidebarPanel
    // declares its fields.
    const SidebarPanel base{Section::songs, u"3:0:Road"_qs, std::nullopt, u"1:true:0:Music"_qs, u"0::Study::"_qs,
                            std::nullopt, {true, true, true, true, true}};
    const struct {
        const char* name;
        std::function<void(SidebarPanel&)> change;
        bool equal;
    } cases[] = {
        {"unchanged", [](SidebarPanel&) {}, true},
        {"selection", [](SidebarPanel& p) { p.selectedSection = Section::albums; }, false},
        {"playlist renamed", [](SidebarPanel& p) { p.playlistSignature = u"3:0:Trip"_qs; }, false},
        {"playlist drill opened", [](SidebarPanel& p) { p.selectedPlaylistId = 3; }, false},
        {"folder hidden", [](SidebarPanel& p) { p.libraryFoldersSignature = u"1:false:0:Music"_qs; }, false},
        {"hub advertising", [](SidebarPanel& p) { p.pairedDevicesSignature = u"1::Study::"_qs; }, false},
        {"device shelf opened", [](SidebarPanel& p) { p.selectedDeviceLibraryDeviceId = u"a1"_qs; }, false},
        {"device shelf of an empty id", [](SidebarPanel& p) { p.selectedDeviceLibraryDeviceId = QString(); }, false},
        {"one browse row off", [](SidebarPanel& p) { p.browse.showComposers = false; }, false},
        {"another browse row off", [](SidebarPanel& p) { p.browse.showFavourites = false; }, false},
    };
    for (const auto& c : cases) {
        SidebarPanel changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal) << c.name;
        // Compared in both directions, so an equality that favours one operand would fail. An
        // optional holding an empty id also differs from one holding nothing, as the empty id row
        // shows.
        EXPECT_EQ(base == changed, c.equal) << c.name;
    }
    // QString equality makes no difference between a null and an empty string, so a snapshot built
    // with either form does not count as a change.
    SidebarPanel empty = base;
    empty.playlistSignature.clear();
    empty.libraryFoldersSignature = QString(u""_qs);
    SidebarPanel nulls = base;
    nulls.playlistSignature = QString();
    nulls.libraryFoldersSignature = QString();
    EXPECT_EQ(empty, nulls) << "empty lists give equal empty signatures";
}
