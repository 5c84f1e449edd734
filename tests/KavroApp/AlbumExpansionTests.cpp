// Opening an album in the grid: the model's coalescing, cache and generation rules on a manual
// clock, and the panel the grid shows for it (arrangement, texts, tracks section states).
#include "KavroApp/AlbumGrid/AlbumExpandedPanelPresentation.h"
#include "KavroApp/AlbumGrid/AlbumExpandedPanelSections.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/BrowsePanelAlbumArtwork.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <atomic>
#include "tests/KavroApp/PointerEvents.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>

using namespace kavro;
namespace P = AlbumExpandedPanelPresentation;

namespace {

// Two calls that differ only in id and format give the same song in two files: title, artist,
// album, number and length agree, and the path differs in its extension. The two-format test of
// the panel builds its songs this way.
Track panelSong(qint64 id, const QString& album, int number, const QString& format = QStringLiteral("flac"))
{
    Track t;
    t.id = id;
    t.title = QStringLiteral("Song %1").arg(number);
    t.artist = QStringLiteral("Band");
    t.album = album;
    t.trackNumber = number;
    t.durationSeconds = 180;
    t.path = QStringLiteral("/music/Band/%1/%2.%3").arg(album).arg(number).arg(format);
    return t;
}

// Ids run on from firstId and track numbers from 1, so 5 tracks from 900 have the ids 900 to 904
// and the numbers 1 to 5. With the default start, id and track number are equal.
QList<Track> panelAlbum(const QString& name, int count, qint64 firstId = 1)
{
    QList<Track> out;
    for (int i = 0; i < count; ++i)
        out.append(panelSong(firstId + i, name, i + 1));
    return out;
}

// Reads the state the panel is shown from and gives no value when nothing is expanded, so a
// collapsed grid differs from an album with an empty name.
std::optional<QString> panelShownAlbum(const LibraryModel& model)
{
    const auto expansion = model.albumGridExpansionPanelState.expansion();
    return expansion ? std::optional(expansion->album) : std::nullopt;
}

// Two kinds of time meet here. The model's waits run on the manual scheduler and move only when a
// test advances it, while track reads run on real threads and are waited for with qWaitFor. The
// model has no library until openLibrary() is called, so tests of the timing alone work from
// cached albums.
class AlbumExpansionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        model->setAlbumTracksReader([this](LibraryRepository&, const ArtworkKey& named, auto) {
            const QString& name = named.album;
            ++reads;
            // A read of the held album first announces itself through held and then blocks on
            // release. A test can thus wait until the read is really under way before it moves on
            // to another album.
            if (name == holdAlbum) {
                held.release();
                release.acquire();
            }
            // The ids tell where a list came from: reads give 500 to 504 for Late and 900 to 904
            // for the others, while cached lists start at 1.
            return panelAlbum(name, 5, name == u"Late" ? 500 : 900);
        });
    }
    void TearDown() override
    {
        release.release(8); // nothing may stay blocked on the pool
        model.reset();
        SettingsStore::setStandard(nullptr);
    }
    void openLibrary()
    {
        model->setDb(database);
        model->setRepository(std::make_shared<LibraryRepository>(database));
    }
    // Puts a list where expandAlbum() looks first, so the album opens in the same call, without a
    // read and without a library.
    void cache(const QString& name, int count)
    {
        model->storeExpandedAlbumTracksCache(ArtworkKey::storageKey(u"Band"_qs, name), panelAlbum(name, count));
    }
    void expand(const QString& name) { model->expandAlbum({u"Band"_qs, name}); }

    InMemorySettingsStore settings;
    // Declared before the model that is built on it, so it is destroyed after it.
    ManualScheduler scheduler;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::unique_ptr<LibraryModel> model;
    std::atomic_int reads = 0;
    // Read by the reader on another thread, so it is set before the album is expanded.
    QString holdAlbum;
    QSemaphore held;
    QSemaphore release;
};

TEST_F(AlbumExpansionTest, ABurstOpensItsFirstAlbumAtOnceAndThenOnlyItsLast)
{
    for (const QString name : {u"A"_qs, u"B"_qs, u"C"_qs})
        cache(name, 5);

    expand(u"A"_qs);
    EXPECT_EQ(panelShownAlbum(*model), u"A"_qs) << "the first request of a burst opens at once";
    EXPECT_FALSE(model->albumsExpandedTracksLoading());
    EXPECT_EQ(model->albumsExpandedTracks().size(), 5);
    EXPECT_EQ(model->albumGridSelectionState.expandedAlbumKey(), ArtworkKey::storageKey(u"Band"_qs, u"A"_qs));

    // Connected after A has opened, so the list starts with the next change. A collapse would be
    // recorded as an empty string and would spoil the comparison too.
    QList<QString> seen;
    QObject::connect(&model->albumGridExpansionPanelState, &AlbumGridExpansionPanelState::expansionChanged,
                     [&] { seen.append(panelShownAlbum(*model).value_or(QString())); });
    // B 0.1 s after A waits 72 ms (an album is open); C 50 ms after B restarts the wait.
    scheduler.advance(0.1);
    expand(u"B"_qs);
    scheduler.advance(0.05);
    expand(u"C"_qs);
    // C was asked for at 0.15 s, so its 72 ms end at 0.222 s. This stops at 0.221 s with nothing
    // opened, although B's own wait would have ended at 0.172 s; the next step to 0.223 s opens C.
    scheduler.advance(0.071);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(panelShownAlbum(*model), u"A"_qs);
    scheduler.advance(0.002);
    EXPECT_EQ(seen, QList<QString>{u"C"_qs}) << "only the last album of the burst opens";

    // Requests 0.1 s apart each outlive the 72 ms wait of the one before: each opens in turn.
    seen.clear();
    scheduler.advance(0.1);
    expand(u"A"_qs);
    scheduler.advance(0.1);
    // A's wait has ended within the 0.1 s before this call, so B replaces an album that is already
    // open and not a waiting request. B then needs its own 72 ms, which the step of 0.073 s just
    // covers.
    expand(u"B"_qs);
    EXPECT_EQ(seen, QList<QString>{u"A"_qs});
    scheduler.advance(0.073);
    EXPECT_EQ(seen, (QList<QString>{u"A"_qs, u"B"_qs}));
}

TEST_F(AlbumExpansionTest, RequestsCloserThanTheirTimerOpenOnlyTheLastAndKeepAnEngineOrDeferral)
{
    for (const QString name : {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs})
        cache(name, 5);
    // From nothing open, the wait is 120 ms.
    expand(u"A"_qs);
    // Collapsing also forgets when the last request was made, so the second request for A opens at
    // once although no time has passed.
    model->collapseAlbumsExpansion(false);
    EXPECT_FALSE(model->lastExpandAlbumInvocationAt) << "after a collapse the next request is never rapid";
    expand(u"A"_qs);
    ASSERT_EQ(panelShownAlbum(*model), u"A"_qs);
    model->collapseAlbumsExpansion(false);
    // Set by hand, because the collapse has just cleared it and a real request would open an
    // album. This is how a rapid request with nothing open, the case with the longer wait, is
    // brought about.
    model->lastExpandAlbumInvocationAt = scheduler.clock().monotonicSeconds(); // a click just before

    QList<QString> seen;
    QObject::connect(&model->albumGridExpansionPanelState, &AlbumGridExpansionPanelState::expansionChanged,
                     [&] { seen.append(panelShownAlbum(*model).value_or(QString())); });
    scheduler.advance(0.05);
    // The last argument asks for the panel's content to be deferred. This request comes 0.05 s
    // after the pretended click, so it waits and is still pending when C arrives.
    model->expandAlbum({u"Band"_qs, u"B"_qs}, nullptr, true);
    scheduler.advance(0.05);
    expand(u"C"_qs);
    // C was requested without a deferral, so the flag found on the pending request was carried
    // over from B.
    EXPECT_TRUE(model->pendingAlbumExpansion->deferPanelContentForCrossRow) << "a deferral survives the burst";
    // Counted from the pretended click, C was asked for at 0.1 s and is due at 0.22 s. At 0.219 s
    // nothing may have opened, although B's wait would have ended at 0.17 s; 2 ms later C opens.
    scheduler.advance(0.119);
    EXPECT_TRUE(seen.isEmpty());
    scheduler.advance(0.002);
    EXPECT_EQ(seen, QList<QString>{u"C"_qs}) << "B never opened";

    // A request 0.2 s after the previous one is not coalesced: the waiting one is dropped.
    scheduler.advance(0.05);
    expand(u"D"_qs);
    scheduler.advance(0.2);
    expand(u"A"_qs);
    EXPECT_EQ(panelShownAlbum(*model), u"A"_qs);
    scheduler.advance(1);
    EXPECT_EQ(panelShownAlbum(*model), u"A"_qs) << "D's timer was dropped";
}

// What decides is the length of the album being left, not of the one being opened: leaving 12
// tracks switches within the call, leaving 13 puts the switch off by one turn of the scheduler.
TEST_F(AlbumExpansionTest, LeavingAnAlbumOfThirteenTracksWaitsOneTurnAndANewRequestCancelsIt)
{
    cache(u"Twelve"_qs, 12);
    cache(u"Thirteen"_qs, 13);
    cache(u"Next"_qs, 3);
    cache(u"Other"_qs, 3);

    expand(u"Twelve"_qs);
    // A full second takes the next request out of the burst rules, so a delay seen afterwards can
    // only come from the size of the album being left.
    scheduler.advance(1);
    expand(u"Next"_qs);
    EXPECT_EQ(panelShownAlbum(*model), u"Next"_qs) << "12 tracks switch at once";

    scheduler.advance(1);
    expand(u"Thirteen"_qs);
    scheduler.advance(1);
    expand(u"Next"_qs);
    EXPECT_EQ(panelShownAlbum(*model), u"Thirteen"_qs) << "13 tracks: the switch yields first";
    // The put-off switch is held here until its turn comes. The old album stays on show meanwhile.
    ASSERT_TRUE(model->expandApplyTask);
    scheduler.runTurn();
    EXPECT_EQ(panelShownAlbum(*model), u"Next"_qs);

    scheduler.advance(1);
    expand(u"Thirteen"_qs);
    scheduler.advance(1);
    expand(u"Next"_qs);
    // The switch to Next is still waiting at this point. If it outlived the collapse, Next would
    // be open after the second that follows.
    model->collapseAlbumsExpansion(true); // a collapse cancels the waiting apply
    scheduler.advance(1);
    EXPECT_FALSE(panelShownAlbum(*model));
}

TEST_F(AlbumExpansionTest, ACachedAlbumOpensWithoutAReadAndAnUncachedOneLoads)
{
    openLibrary();
    cache(u"Cached"_qs, 4);
    // Counting starts here, so whatever happened while the library was being set does not matter.
    reads = 0;
    expand(u"Cached"_qs);
    EXPECT_EQ(model->albumsExpandedTracks().size(), 4);
    EXPECT_FALSE(model->albumsExpandedTracksLoading());
    // An unwanted read would run on another thread, so it gets real time to start before the count
    // is checked.
    QTest::qWait(20);
    EXPECT_EQ(reads.load(), 0) << "a cached album needs no database read";

    scheduler.advance(1);
    expand(u"Fresh"_qs);
    EXPECT_EQ(panelShownAlbum(*model), u"Fresh"_qs);
    // The panel opens before its tracks are there, with the loading flag set and an empty list.
    // The read then ends in real time, which is why the wait below does not use the manual clock.
    EXPECT_TRUE(model->albumsExpandedTracksLoading());
    EXPECT_TRUE(model->albumGridExpansionPanelState.tracks().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->albumsExpandedTracksLoading(); }, 10000));
    EXPECT_EQ(model->albumsExpandedTracks().size(), 5);
    // The model's own list and the state the panel is shown from are separate, and both have to
    // receive the result.
    EXPECT_EQ(model->albumGridExpansionPanelState.tracks().size(), 5);
}

TEST_F(AlbumExpansionTest, WithoutALibraryThePanelOpensEmptyAndSaysWhy)
{
    expand(u"Any"_qs);
    EXPECT_EQ(panelShownAlbum(*model), u"Any"_qs);
    // With no library no read can start, so a loading flag left on would never be cleared. The
    // reason goes to the last error instead.
    EXPECT_FALSE(model->albumsExpandedTracksLoading());
    EXPECT_FALSE(model->albumGridExpansionPanelState.tracksLoading());
    EXPECT_EQ(model->lastError(), u"Library isn\u2019t ready yet. Wait for indexing to finish, then try again."_qs);
}

TEST_F(AlbumExpansionTest, ALateLoadNeverLandsInALaterExpansion)
{
    openLibrary();
    holdAlbum = u"Late"_qs;
    cache(u"Now"_qs, 2);
    expand(u"Late"_qs);
    ASSERT_TRUE(model->albumsExpandedTracksLoading());
    // The read must have entered the reader before the next album is opened. Otherwise it might
    // not have started by then, and no late result would be put to the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.available() > 0; }, 10000)); // Late's read is running
    // Moves past the burst window so that Now opens within its own call and does not wait for a
    // timer.
    scheduler.advance(1);
    expand(u"Now"_qs);
    ASSERT_EQ(panelShownAlbum(*model), u"Now"_qs);
    // More permits than a single read needs, so a repeated read of Late would not stay blocked
    // either.
    release.release(4);
    QTest::qWait(100); // let Late's reads finish and their follow-ups run
    QCoreApplication::processEvents();
    EXPECT_EQ(panelShownAlbum(*model), u"Now"_qs);
    // Now has two cached tracks and Late's read returns five, so the size alone would give a late
    // result away.
    ASSERT_EQ(model->albumsExpandedTracks().size(), 2);
    EXPECT_EQ(model->albumsExpandedTracks().first().album, u"Now"_qs);
    EXPECT_FALSE(model->albumsExpandedTracksLoading());
}

TEST_F(AlbumExpansionTest, ToggleCollapsesTheOpenAlbumAndTheSummaryFallsBackToTheExpandedTracks)
{
    cache(u"A"_qs, 3);
    model->toggleAlbumExpansion({u"Band"_qs, u"A"_qs});
    EXPECT_EQ(panelShownAlbum(*model), u"A"_qs);
    // No library is open, so there is no stored summary to find and it has to be made from the
    // three expanded tracks. It is asked for while the album is still open for that reason.
    const AlbumSummary made = model->albumSummary({u"Band"_qs, u"A"_qs});
    EXPECT_EQ(made.trackCount, 3);
    EXPECT_EQ(made.albumKey, ArtworkKey::storageKey(u"Band"_qs, u"A"_qs));
    model->toggleAlbumExpansion({u"Band"_qs, u"A"_qs});
    EXPECT_FALSE(panelShownAlbum(*model));
    // The open album is recorded in the panel state, in this flag and in the grid's selection, and
    // a collapse has to clear all three.
    EXPECT_FALSE(model->albumsExpanded);
    EXPECT_FALSE(model->albumGridSelectionState.expandedAlbumKey());
}

// ---- The panel ----

TEST(AlbumExpandedPanelLayoutTest, ArrangementFollowsTheContentWidth)
{
    struct Case {
        double contentWidth;
        P::Arrangement arrangement;
        double artSize;
        int columns;
        // No value means that the tracks' width is not capped, as in the cases with one column.
        std::optional<double> tracksCap;
    };
    // The widths come in pairs around the two limits: 639.5 is still narrow and 640 is medium,
    // 999.5 is still medium and 1000 is wide. The artwork is 120 at no width, 252 at 300 and 380
    // in the wider cases.
    const QList<Case> cases = {
        {0, P::Arrangement::narrow, 120, 1, std::nullopt},      // 40 or less available
        {300, P::Arrangement::narrow, 252, 1, std::nullopt},
        {639.5, P::Arrangement::narrow, 380, 1, std::nullopt},
        {640, P::Arrangement::medium, 380, 1, std::nullopt},
        {999.5, P::Arrangement::medium, 380, 1, std::nullopt},
        {1000, P::Arrangement::wide, 380, 2, 592},
        {2100, P::Arrangement::wide, 380, 2, 1680},
    };
    for (const Case& c : cases) {
        // The layout takes the available width, which is 40 more than the content width listed in
        // the table; the first case therefore passes exactly 40.
        const P::Layout layout = P::layout(c.contentWidth + 40);
        EXPECT_EQ(layout.arrangement, c.arrangement) << c.contentWidth;
        EXPECT_DOUBLE_EQ(layout.artSize, c.artSize) << c.contentWidth;
        EXPECT_EQ(layout.trackColumns, c.columns) << c.contentWidth;
        EXPECT_EQ(layout.tracksWidthCap, c.tracksCap) << c.contentWidth;
    }
    // 12 less 40 would be negative, so the content width is held at zero.
    EXPECT_DOUBLE_EQ(P::layout(12).contentWidth, 0);
}

TEST(AlbumExpandedPanelTextsTest, YearGenreLineAndLoadingCounts)
{
    AlbumSummary summary;
    summary.year = 2003;
    // An empty genre is set rather than left unset, to check that both count as having no genre.
    summary.representativeGenre = QString();
    Track none, y1999, y2001;
    y1999.year = 1999;
    y1999.genre = QString();
    y2001.year = 2001;
    y2001.genre = u"Jazz"_qs;
    // The tracks win over the summary's 2003. The first track has neither value, the second gives
    // the year but has an empty genre, and the third gives Jazz, so the line may join values of
    // different tracks.
    EXPECT_EQ(P::yearGenreLine(summary, {none, y1999, y2001}, false), u"1999 \u2013 Jazz"_qs);
    EXPECT_EQ(P::yearGenreLine(summary, {}, true), u"2003"_qs) << "loading: the summary's year, an empty genre absent";
    // Once loading is over, the summary no longer stands in for missing tracks, so its year is not
    // used and there is no line at all.
    EXPECT_EQ(P::yearGenreLine(summary, {}, false), std::nullopt);
    EXPECT_EQ(P::yearGenreLine(summary, {none}, false), std::nullopt);
    // With the year gone the genre stands alone, without the dash.
    summary.year.reset();
    summary.representativeGenre = u"Soul"_qs;
    EXPECT_EQ(P::yearGenreLine(summary, {}, true), u"Soul"_qs);

    struct Case {
        P::TrackCounts counts;
        QString line;
        int skeletonRows;
    };
    // The first count wins when it is above zero, as 2 does over 12; then comes the second, and
    // the third is used when the second is 0. With none of them known the line says 6. The
    // skeleton follows that number but stays between 3 and 4 rows: 1 gives 3 and 12 gives 4.
    const QList<Case> cases = {
        {{0, 12, 0}, u"12 tracks"_qs, 4},
        {{0, 1, 0}, u"1 track"_qs, 3},
        {{0, 3, 0}, u"3 tracks"_qs, 3},
        {{0, std::nullopt, 0}, u"6 tracks"_qs, 4},
        {{0, 0, 7}, u"7 tracks"_qs, 4},
        {{2, 12, 0}, u"2 tracks"_qs, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(P::loadingTracksSummaryLine(c.counts), c.line);
        EXPECT_EQ(P::skeletonRowCount(c.counts), c.skeletonRows) << c.line.toStdString();
    }
    // A known count of zero settles it, whatever the second number is. With no known count the
    // second number decides, so the last case, with 4 there, reads as a failed load.
    EXPECT_EQ(P::emptyNotice(0, 5).title, u"No tracks"_qs);
    EXPECT_EQ(P::emptyNotice(0, 5).description, u"This album has no indexed tracks yet."_qs);
    const P::EmptyNotice failed = P::emptyNotice(9, 0);
    EXPECT_EQ(failed.title, u"No tracks loaded"_qs);
    EXPECT_TRUE(failed.description.startsWith(u"The album grid shows 9 indexed tracks, but none could be loaded."_qs));
    EXPECT_EQ(P::emptyNotice(std::nullopt, 4).title, u"No tracks loaded"_qs);
}

// Feeds the panel its inputs directly, without a grid or a database. The services hold plain
// pointers to the model, the scheduler, the settings and the formats, so those have to outlive the
// panel.
class AlbumExpandedPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        services.model = model.get();
        services.scheduler = &scheduler;
        services.settings = &settings;
        services.formats = &formats;
        panel = std::make_unique<AlbumExpandedPanel>(services);
    }
    void TearDown() override
    {
        // The panel goes first because it still points at the model through its services.
        panel.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }
    // Fills in the inputs and gives the panel its size, but does not put it on the screen; tests
    // that need a window also call show() on the panel itself. Without a grid count no album
    // summary is passed, which is not the same as a summary with a count of zero.
    void show(const QList<Track>& tracks, bool loading, std::optional<qint64> gridCount, double width = 1100)
    {
        AlbumExpandedPanel::Inputs inputs;
        inputs.artist = u"Band"_qs;
        inputs.album = u"Record"_qs;
        inputs.tracks = tracks;
        inputs.tracksLoading = loading;
        if (gridCount) {
            AlbumSummary summary;
            summary.artist = inputs.artist;
            summary.album = inputs.album;
            summary.albumKey = ArtworkKey::storageKey(inputs.artist, inputs.album);
            summary.trackCount = *gridCount;
            inputs.browseAlbumSummary = summary;
        }
        inputs.availableWidth = width;
        panel->setInputs(inputs);
        // The height is asked for after the inputs are set, since it depends on the content as
        // well as on the width.
        panel->resize(int(width), panel->heightForWidth(int(width)));
    }
    // Gives -1 when there is no track list at all, so that case cannot pass for a list with no
    // rows.
    int rowCount() const
    {
        auto* list = panel->inlineTrackList();
        return list ? list->rowCount() : -1;
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    PlaybackFormatPreferencesStore formats{settings};
    std::unique_ptr<LibraryModel> model;
    AlbumExpandedPanelServices services;
    std::unique_ptr<AlbumExpandedPanel> panel;
};

TEST_F(AlbumExpandedPanelTest, TracksSectionStatesShowWhatTheUserReads)
{
    using State = AlbumExpandedPanelTracksSection::State;
    AlbumExpandedPanelTracksSection& tracks = panel->tracksSection();

    // There are no tracks yet, so the 12 in the header comes from the grid's summary. The skeleton
    // stops at 4 rows.
    show({}, true, 12);
    EXPECT_EQ(tracks.state(), State::loading);
    EXPECT_EQ(tracks.summaryLabel()->text(), u"12 tracks"_qs);
    EXPECT_FALSE(tracks.shuffleButton()->isEnabled());
    ASSERT_TRUE(tracks.skeleton());
    EXPECT_EQ(tracks.content().skeletonRows, 4);

    // The two cases differ only in the grid's count: with 0 the album really is empty, with 9 the
    // missing tracks mean that loading failed.
    show({}, false, 0);
    EXPECT_EQ(tracks.state(), State::empty);
    EXPECT_EQ(tracks.content().noticeTitle, u"No tracks"_qs);
    show({}, false, 9);
    EXPECT_EQ(tracks.state(), State::notLoaded);

    // 70 songs: 64 rows in two columns and the link naming all 70.
    show(panelAlbum(u"Record"_qs, 70), false, 70);
    EXPECT_EQ(tracks.state(), State::loaded);
    // The default width of 1100 leaves 1060 for the content, which is past the limit of 1000 for
    // two columns. The 64 rows split into 32 and 32.
    EXPECT_EQ(panel->layout().trackColumns, 2);
    EXPECT_EQ(rowCount(), 64);
    ASSERT_TRUE(tracks.overflowButton());
    EXPECT_TRUE(tracks.overflowButton()->text().startsWith(u"View all 70 tracks in album detail"_qs));
    EXPECT_EQ(panel->preparedColumns().size(), 2);
    EXPECT_EQ(panel->preparedColumns()[0].size(), 32);
    EXPECT_TRUE(tracks.summaryLabel()->text().startsWith(u"70 tracks"_qs)) << "the header counts every song";

    // Exactly 64 songs still fit, so there is nothing left over for a link to name.
    show(panelAlbum(u"Record"_qs, 64), false, 64);
    EXPECT_EQ(rowCount(), 64);
    EXPECT_FALSE(tracks.overflowButton());
}

TEST_F(AlbumExpandedPanelTest, SongsInTwoFormatsShowOneRowEachAndThePanelPlaysOneCopyPerSong)
{
    // Makes 80 files of 40 songs, with ids 101 to 140 for m4a and 201 to 240 for flac. The rows,
    // the queue and the header must all count 40, even though the grid's summary is given as 80.
    QList<Track> tracks;
    for (int n = 1; n <= 40; ++n)
        tracks << panelSong(100 + n, u"Record"_qs, n, u"m4a"_qs) << panelSong(200 + n, u"Record"_qs, n, u"flac"_qs);
    // A width of 800 leaves 760 for the content, which is below the limit for two columns.
    show(tracks, false, 80, 800);
    EXPECT_EQ(panel->layout().trackColumns, 1);
    EXPECT_EQ(rowCount(), 40);
    EXPECT_EQ(panel->resolvedQueue().size(), 40);
    EXPECT_FALSE(panel->tracksSection().overflowButton());
    EXPECT_TRUE(panel->tracksSection().summaryLabel()->text().startsWith(u"40 tracks"_qs));
    // The cover plays the same one-copy queue as the rows, not every file.
    ASSERT_TRUE(panel->artworkSection());
    EXPECT_EQ(panel->artworkSection()->inputs().tracks, panel->resolvedQueue());

    // Choosing the other copy of song 1 changes the rows' ids.
    const qint64 before = panel->resolvedQueue().first().id;
    const AlbumTrackSlot slot = panel->formatPresentation()->slots().first();
    // Picks whichever copy is not in the queue now, so the check does not depend on which format
    // is preferred by default.
    const qint64 other = slot.variants.first().id == before ? slot.variants.last().id : slot.variants.first().id;
    panel->trackCallbacks().selectFormatVariant(slot, other);
    EXPECT_EQ(panel->resolvedQueue().first().id, other);
    EXPECT_EQ(panel->inlineTrackList()->inlineRows().first().row.track.id, other);
    // Clearing the choice has to bring back the default copy, which shows that the choice was kept
    // apart from the default and did not replace it.
    panel->trackCallbacks().clearFormatVariantOverride(slot);
    EXPECT_EQ(panel->resolvedQueue().first().id, before);
}

// A right click on the panel's cover opens the album's menu.
TEST_F(AlbumExpandedPanelTest, TheCoverAndTheLoadingRowsLieInsideThePanel)
{
    namespace P = AlbumExpandedPanelPresentation;
    // The checks below compare positions on the laid-out panel, so it needs to be a real, exposed
    // window.
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    for (const bool loading : {true, false}) {
        SCOPED_TRACE(loading ? "loading" : "loaded");
        show(loading ? QList<Track>{} : panelAlbum(u"Record"_qs, 3), loading, 3);
        // Lets pending layout work run first; the geometry read before it could be that of the
        // previous pass.
        QCoreApplication::processEvents();
        BrowsePanelAlbumArtwork* artwork = panel->artworkSection();
        ASSERT_TRUE(artwork);
        EXPECT_TRUE(panel->rect().contains(artwork->geometry())) << artwork->x() << "," << artwork->y();
        // The cover itself stays at the panel's insets; only the shadow's room is cut at the edge.
        EXPECT_EQ(artwork->cover().mapTo(panel.get(), QPoint(0, 0)), QPoint(int(P::kInsetLeading), int(P::kOuterTop + P::kInsetTop)));
        const QList<BrowseTrackListSkeletonView*> columns = panel->findChildren<BrowseTrackListSkeletonView*>();
        // Skeleton columns must exist while loading and be gone afterwards. This also keeps the
        // loop below from passing merely because it found no columns.
        EXPECT_EQ(columns.isEmpty(), !loading);
        for (BrowseTrackListSkeletonView* column : columns)
            EXPECT_TRUE(column->parentWidget()->rect().contains(column->geometry())) << column->y() << " + " << column->height();
    }
}

TEST_F(AlbumExpandedPanelTest, TheCoversRightClickOpensItsAlbumMenu)
{
    show(panelAlbum(u"Record"_qs, 3), false, 3);
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    ASSERT_TRUE(panel->artworkSection());
    // The click goes to the middle of the whole artwork section, whose area also includes the room
    // for the cover's shadow.
    QWidget* cover = panel->artworkSection();
    QMenu* menu = test::rightClickMenu(cover, cover->rect().center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), u"Album menu"_qs);
    QAction* favourite = test::menuEntry(menu, u"Add to Favourite Albums"_qs);
    ASSERT_NE(favourite, nullptr);
    favourite->trigger();
    menu->close();
    // The whole set is compared, so the entry must have added this album's key and nothing else.
    EXPECT_EQ(model->favouriteAlbumKeys(), QSet<QString>{ArtworkKey::storageKey(u"Band"_qs, u"Record"_qs)});
}

TEST_F(AlbumExpandedPanelTest, HeartsComeFromTheModelsFavourites)
{
    // Set before the panel gets its tracks, so the heart has to be read from the model while the
    // rows are prepared. Ids equal track numbers here, so this is the third song.
    model->setFavourite(3, true);
    show(panelAlbum(u"Record"_qs, 5), false, 5);
    const QList<TrackListPreparedRow>& rows = panel->preparedColumns().first();
    // Five songs split into 3 and 2, so the first column holds ids 1, 2 and 3, and index 2 is the
    // favourite.
    ASSERT_EQ(rows.size(), 3); // two columns at 1100 wide
    EXPECT_TRUE(rows[2].isFavourite);
    EXPECT_FALSE(rows[1].isFavourite);
    panel->trackCallbacks().toggleFavourite(2);
    EXPECT_TRUE(model->favouriteTrackIds().contains(2));
    // The columns are fetched again because the toggle may have rebuilt them, which could leave
    // the earlier reference stale.
    EXPECT_TRUE(panel->preparedColumns().first()[1].isFavourite);
}

TEST_F(AlbumExpandedPanelTest, TitleBlockResolvesTheSummaryAndClicksInsideStayInThePanel)
{
    show(panelAlbum(u"Record"_qs, 12), false, std::nullopt);
    EXPECT_EQ(panel->albumSummary().trackCount, 12) << "no summary anywhere: the tracks count";
    // Follows the 12 tracks shown just before, so it also checks that their count does not linger
    // once the inputs change.
    show({}, true, std::nullopt);
    EXPECT_EQ(panel->albumSummary().trackCount, 0);
    EXPECT_EQ(panel->metadataSection().key().displayedAlbumTitle, u"Record"_qs);
    EXPECT_EQ(panel->metadataSection().key().displayedAlbumArtist, u"Band"_qs);

    // The card's top margin takes the click.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 5), panel->mapToGlobal(QPointF(30, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // A new event counts as accepted from the start, so the flag is cleared first; otherwise the
    // check below would pass without the panel doing anything.
    press.setAccepted(false);
    QCoreApplication::sendEvent(panel.get(), &press);
    EXPECT_TRUE(press.isAccepted());
}

// The panel from the keys: Tab goes title, artist, Shuffle, then the track list (made as the tracks
// came in, it stood last in the window's order); title and artist read as links, and Return on
// each opens what a click opens.
TEST_F(AlbumExpandedPanelTest, TabWalksTheTitleArtistShuffleAndTracksAndTheLinksFollowOnReturn)
{
    show(panelAlbum(u"Record"_qs, 3), false, std::nullopt);
    panel->show();
    // Focus and the Tab order work only in the active window, so the wait that follows is a
    // precondition for the key presses.
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    AlbumExpandedPanelMetadataSection& title = panel->metadataSection();
    QWidget* shuffle = panel->findChild<QPushButton*>(u"albumPanelShuffle"_qs);
    QWidget* list = panel->inlineTrackList();
    ASSERT_TRUE(shuffle && list);
    title.titleLink()->setFocus(Qt::TabFocusReason);
    QList<QWidget*> order{QApplication::focusWidget()};
    for (int i = 0; i < 3; ++i) {
        // Each key goes to whatever has the focus at that moment, as a real press would. Three
        // presses after the title give the four stops compared below.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget());
    }
    EXPECT_EQ(order, (QList<QWidget*>{title.titleLink(), title.artistLink(), shuffle, list}));

    using Route = LibraryNavigation::DrillRoute;
    struct Case {
        QWidget* link;
        QString name;
        // The lambdas capture nothing, so they convert to a plain function pointer; each tells
        // whether a route is of the kind its link should open.
        bool (*opens)(const Route&);
    };
    for (const Case& c : {Case{title.titleLink(), u"Record"_qs, [](const Route& r) { return r.as<Route::Album>() != nullptr; }},
                          Case{title.artistLink(), u"Band"_qs, [](const Route& r) { return r.as<Route::Artist>() != nullptr; }}}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(c.link);
        EXPECT_EQ(read->role(), QAccessible::Link);
        EXPECT_EQ(read->text(QAccessible::Name), c.name);
        // Cleared for each link, so the artist's check cannot be met by the route that the title
        // opened.
        model->navigation.setDrill(std::nullopt);
        c.link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.link, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->navigation.drill() && c.opens(*model->navigation.drill()); }, 3000))
            << c.name.toStdString();
    }
}

} // namespace
