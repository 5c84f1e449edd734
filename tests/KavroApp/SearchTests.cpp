// The Search section: the model's debounced grouped search with its apply generation, the screen's
// pending flag and layers on a manual scheduler (reads run when the test says), the query field,
// the top-track row and the result tiles; and one search over a real library on the worker.
#include "tests/KavroApp/PointerEvents.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QAccessible>
#include <QMap>
#include <QTest>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Artwork/ScrollViewScrollActivityReporter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Search/SearchResultCells.h"
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Search/SearchView.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/TrackList/BrowseTopTrackRow.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Support/FakeLibraryReading.h"
#include "tests/KavroApp/HeldReads.h"

using namespace kavro;
using Shown = SearchView::Shown;

namespace {

// The default artist matters: the Tab test looks up the second track by the accessible name
// "Beatles Medley, Artist", which is built from it.
Track track(qint64 id, const QString& title, const QString& artist = QStringLiteral("Artist"))
{
    Track t;
    t.id = id;
    t.title = title;
    t.artist = artist;
    t.album = QStringLiteral("Album");
    t.durationSeconds = 200;
    return t;
}

// Answers "beat" with two tracks, an artist and an album; anything else with nothing. "boom" throws.
class SearchReading final : public test::FakeLibraryReading {
public:
    SearchResults searchGrouped(const QString& query) override
    {
        // Recorded before the throw and the empty answers, so the list counts failed and fruitless
        // searches too.
        queries.append(query);
        if (query == u"boom")
            throw std::runtime_error("disk I/O error");
        // "beat it" gets the same answer as "beat", so a test can change the query and still have
        // results to show.
        if (query != u"beat" && query != u"beat it")
            return {};
        SearchResults results;
        results.topTracks = {track(1, QStringLiteral("Beat It"), QStringLiteral("Michael Jackson")),
                             track(2, QStringLiteral("Beatles Medley"))};
        // The best result is also the first top track. The screen shows it in the card and leaves
        // it out of the rows, so two top tracks make one row.
        results.bestResult = results.topTracks.first();
        ArtistSummary artist;
        artist.artist = QStringLiteral("The Beatles");
        artist.trackCount = 12;
        results.artists = {artist};
        AlbumSummary album;
        // The album menu test expects exactly this key among the model's favourites.
        album.albumKey = QStringLiteral("k");
        album.album = QStringLiteral("Beat Album");
        album.artist = QStringLiteral("Various Artists");
        album.trackCount = 1;
        results.albums = {album};
        return results;
    }
    QStringList queries;
};

// Nothing here opens a database: the model reads from the fake. A search takes two steps that a
// test drives by hand, the read itself, held in `reads`, and the applying of its answer, which
// waits on the manual scheduler. Running one without the other lets a test stop a search halfway.
class SearchTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        model->searchReader = reading;
        // Holds each read instead of sending it to a worker, so tests choose when and in which
        // order searches are answered.
        model->setGroupedSearchRunnerForTesting([this](std::function<void()> read) { reads.append(std::move(read)); });
        // Debounced searches are refused outside the Search section, so without this typing would
        // never lead to a read.
        model->navigation.setSection(LibraryNavigation::Section::search);
        model->setContentSection(LibraryNavigation::Section::search);
    }
    void TearDown() override
    {
        // The view works on a reference to the model, so it goes first, and both go before the
        // base class tears down the library they were set up on.
        view.reset();
        model.reset();
        test::TemporaryLibraryTest::TearDown();
    }
    // Runs the reads asked for so far (in order unless told), then what they posted back.
    void runReads()
    {
        // Taking the list out first leaves `reads` empty during the loop, so a read asked for
        // meanwhile is held for the next call and does not change the list being walked.
        for (auto& read : std::exchange(reads, {}))
            read();
        // The answers reach the model only here; until then a finished read has changed nothing.
        scheduler.runDue();
    }
    void makeView()
    {
        // Building a view again on the same model stands for leaving Search and coming back, as
        // the draft and the results live in the model.
        view = std::make_unique<SearchView>(*model, nullptr, scheduler, motion);
        view->resize(1000, 700);
        view->show();
    }
    // Sends one key at a time, so each character is a text change of its own and restarts the
    // debounce.
    void type(const QString& text) { QTest::keyClicks(&view->queryRow().field(), text); }

    // Declared before the model and the view, which both keep using it, so it is destroyed after
    // them.
    ManualScheduler scheduler;
    FixedMotionPreference motion{true};
    // Shared with the model, so a test can take the reader away from the model, as a closed
    // library does, and still give it back or look at its queries.
    std::shared_ptr<SearchReading> reading = std::make_shared<SearchReading>();
    QList<std::function<void()>> reads;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<SearchView> view;
};

// ---- Model ----

TEST_F(SearchTest, ALateResultForAnOlderDraftIsDropped)
{
    model->setSearchInputDraft(QStringLiteral("bea"));
    model->performGroupedSearch();
    // The spaces check trimming: the query committed below is "beat".
    model->setSearchInputDraft(QStringLiteral(" beat "));
    model->performGroupedSearch();
    ASSERT_EQ(reads.size(), 2);
    // The newer read lands first, the older one after it.
    reads[1]();
    scheduler.runDue();
    reads[0]();
    scheduler.runDue();
    // Calling the reads by index does not take them off the list, so they are dropped by hand.
    reads.clear();
    EXPECT_EQ(model->searchQuery(), u"beat");
    EXPECT_EQ(model->searchResults().topTracks.size(), 2);
    // One, not two: a dropped answer must not count as a finished search, or a screen waiting on
    // the generation would take it for its own.
    EXPECT_EQ(model->groupedSearchFinishGeneration(), 1u);
    EXPECT_FALSE(model->isGroupedSearchRunning());
}

// The screen drops its pending state when the generation moves, so a search that ends without
// results must advance it too; otherwise the skeleton would stay.
TEST_F(SearchTest, SearchesThatNeedNoReadOrFailSettleAndAdvanceTheGeneration)
{
    struct Case {
        const char* name;
        QString draft;
        bool library;
        QString expectedQuery;
        bool expectsError;
    };
    const Case cases[] = {
        {"blank draft", QStringLiteral("   "), true, QString(), false},
        // A closed library leaves the committed query as it was.
        {"no library", QStringLiteral("beat"), false, QStringLiteral("before"), false},
        {"failing read", QStringLiteral("boom"), true, QStringLiteral("boom"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null reader is how the model sees a closed library.
        model->searchReader = c.library ? reading : nullptr;
        // A marker query tells the outcomes apart: a blank draft empties it, a closed library
        // leaves it, and a failed read replaces it with "boom".
        model->setSearchQuery(QStringLiteral("before"));
        // Starts each case with results held, so finding them empty afterwards proves that the
        // search cleared them.
        model->setSearchResults(reading->searchGrouped(QStringLiteral("beat")));
        model->setLastError(std::nullopt);
        // The model is shared by the cases and its generation keeps growing, so each case compares
        // with its own starting value.
        const quint64 before = model->groupedSearchFinishGeneration();
        model->setSearchInputDraft(c.draft);
        model->performGroupedSearch();
        runReads();
        EXPECT_EQ(model->searchQuery(), c.expectedQuery);
        EXPECT_TRUE(model->searchResults().isEmpty());
        EXPECT_EQ(model->groupedSearchFinishGeneration(), before + 1);
        EXPECT_EQ(model->lastError().has_value(), c.expectsError);
    }
}

TEST_F(SearchTest, TheDebounceRunsOnlyInTheSearchSection)
{
    model->navigation.setSection(LibraryNavigation::Section::songs);
    // The return value tells the caller whether a search will follow; the screen needs it to know
    // whether to wait.
    EXPECT_FALSE(model->scheduleGroupedSearch(QStringLiteral("beat")));
    // Well past the 0.3 s debounce, so an empty list means that nothing was scheduled, not that it
    // is still to come.
    scheduler.advance(1);
    EXPECT_TRUE(reads.isEmpty());
    model->navigation.setSection(LibraryNavigation::Section::search);
    EXPECT_TRUE(model->scheduleGroupedSearch(QStringLiteral("beat")));
    scheduler.advance(0.3);
    // Scheduling takes the text as an argument, and by the time the read is asked for it has
    // become the model's draft.
    EXPECT_EQ(model->searchInputDraft(), u"beat");
    EXPECT_EQ(reads.size(), 1);
}

// ---- Screen ----

TEST_F(SearchTest, ATypingBurstRunsOneSearchThreeHundredMillisecondsAfterTheLastKey)
{
    makeView();
    EXPECT_EQ(view->shown(), Shown::invitation);
    type(QStringLiteral("be"));
    // The second burst comes before the first 0.3 s are over and restarts the wait: the search is
    // due at 0.5 s, not at 0.3 s.
    scheduler.advance(0.2);
    type(QStringLiteral("at"));
    // The skeleton shows from the first key: no results are held yet.
    EXPECT_EQ(view->shown(), Shown::skeleton);
    // Now at 0.49 s, past the point where an unrestarted debounce would have fired; the last 0.01
    // s completes the wait.
    scheduler.advance(0.29);
    EXPECT_TRUE(reads.isEmpty());
    scheduler.advance(0.01);
    ASSERT_EQ(reads.size(), 1);
    runReads();
    // One query with the whole text shows that "b", "be" and "bea" were never searched.
    EXPECT_EQ(reading->queries, QStringList{QStringLiteral("beat")});
    EXPECT_FALSE(view->isSearchPending());
    EXPECT_EQ(view->shown(), Shown::results);
}

TEST_F(SearchTest, ReturnSearchesAtOnceAndCancelsTheDebounce)
{
    makeView();
    type(QStringLiteral("beat"));
    QTest::keyClick(&view->queryRow().field(), Qt::Key_Return);
    ASSERT_EQ(reads.size(), 1);
    runReads();
    EXPECT_EQ(view->shown(), Shown::results);
    // If Return had left the debounce running, it would fire in this second and search "beat"
    // again.
    scheduler.advance(1);
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(reading->queries.size(), 1);
}

TEST_F(SearchTest, AnOlderDraftsFinishKeepsTheSkeleton)
{
    makeView();
    type(QStringLiteral("be"));
    // Lets the debounce for "be" fire, but its read is held, so that search is still under way
    // when the typing goes on.
    scheduler.advance(0.3);
    ASSERT_EQ(reads.size(), 1);
    type(QStringLiteral("at"));
    runReads(); // the search for "be" ends while "beat" waits for its debounce
    // Unlike the late answer in the model test, this one is applied, since no newer search has
    // started yet. The fake finds nothing for "be", so if the screen stopped waiting here it would
    // flash "no results" in the middle of typing.
    EXPECT_EQ(model->searchQuery(), u"be");
    EXPECT_TRUE(view->isSearchPending());
    EXPECT_EQ(view->shown(), Shown::skeleton);
    scheduler.advance(0.3);
    runReads();
    EXPECT_EQ(view->shown(), Shown::results);
}

TEST_F(SearchTest, HeldResultsForTheSameQueryStayWhileTheDebounceRuns)
{
    makeView();
    type(QStringLiteral("beat"));
    scheduler.advance(0.3);
    runReads();
    // The text is now "beats" while the results held are for "beat", so they may not be shown.
    type(QStringLiteral("s"));
    EXPECT_EQ(view->shown(), Shown::skeleton);
    // Back to "beat", the text matches the held results again and they return at once, before the
    // restarted debounce has run.
    QTest::keyClick(&view->queryRow().field(), Qt::Key_Backspace);
    EXPECT_EQ(view->shown(), Shown::results);
    scheduler.advance(0.3);
    runReads();
    EXPECT_EQ(view->shown(), Shown::results);
}

TEST_F(SearchTest, NoResultsAndClearingShowTheirPlaceholders)
{
    makeView();
    // The fake knows no "zzz" and answers with an empty result, which differs from having no query
    // at all.
    type(QStringLiteral("zzz"));
    scheduler.advance(0.3);
    runReads();
    EXPECT_EQ(view->shown(), Shown::noResults);
    // Clearing works without moving the scheduler on: the draft and the committed query are both
    // empty when the call returns.
    view->queryRow().clear();
    EXPECT_EQ(view->shown(), Shown::invitation);
    EXPECT_TRUE(model->searchInputDraft().isEmpty());
    EXPECT_TRUE(model->searchQuery().isEmpty());
}

TEST_F(SearchTest, WhenNoSearchWillFollowTheSkeletonDoesNotStay)
{
    struct Case {
        const char* name;
        bool library;
        LibraryNavigation::Section section;
        Shown expected;
    };
    const Case cases[] = {
        {"no library open", false, LibraryNavigation::Section::search, Shown::noLibrary},
        {"nothing scheduled outside Search", true, LibraryNavigation::Section::songs, Shown::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old view goes before the model is changed under it, so it cannot react to the next
        // case's setup.
        view.reset();
        model->searchReader = c.library ? reading : nullptr;
        model->navigation.setSection(c.section);
        // A new view restores the model's draft, so the text typed in the previous case would
        // otherwise be in the field already.
        model->setSearchInputDraft(QString());
        model->setSearchQuery(QString());
        makeView();
        type(QStringLiteral("beat"));
        scheduler.advance(0.3);
        runReads();
        // No search will advance the generation for a text that was refused, so the view must stop
        // waiting by itself.
        EXPECT_FALSE(view->isSearchPending());
        EXPECT_EQ(view->shown(), c.expected);
    }
}

TEST_F(SearchTest, LeavingAndComingBackRestoresTheDraftAndItsResults)
{
    makeView();
    type(QStringLiteral("beat"));
    scheduler.advance(0.3);
    runReads();
    // Only the view goes; the draft, the query and the results stay with the model, and the next
    // view picks them up without a new read.
    view.reset();
    EXPECT_EQ(model->searchInputDraft(), u"beat");
    makeView();
    EXPECT_EQ(view->queryRow().field().text(), u"beat");
    EXPECT_EQ(view->shown(), Shown::results);
    EXPECT_FALSE(view->isSearchPending());
}

TEST_F(SearchTest, HighlightsLeaveTheBestResultOutOfTheRowsAndQueueItFirst)
{
    makeView();
    type(QStringLiteral("beat"));
    QTest::keyClick(&view->queryRow().field(), Qt::Key_Return);
    runReads();
    ASSERT_EQ(view->topTrackRows().size(), 1);
    // Track 1 is the best result and is shown in the card, so the one row left is track 2.
    EXPECT_EQ(view->topTrackRows().first()->inputs().track.id, 2);
    EXPECT_EQ(view->artistGrid().tiles().size(), 1);
    EXPECT_EQ(view->albumGrid().tiles().size(), 1);

    // Here the best result is not among the top tracks; the queue must still start with it, giving
    // 9, 1, 2.
    SearchResults results;
    results.bestResult = track(9, QStringLiteral("Elsewhere"));
    results.topTracks = {track(1, QStringLiteral("A")), track(2, QStringLiteral("B"))};
    QList<qint64> ids;
    for (const Track& t : SearchView::searchTrackQueue(results))
        ids.append(t.id);
    EXPECT_EQ(ids, (QList<qint64>{9, 1, 2}));
}

// From the keyboard: Tab goes from the field through every result, each named for a screen reader,
// and back; Return or Space on an artist or album tile opens it, on a top track plays it.
TEST_F(SearchTest, TabReachesEveryResultAndReturnOpensOrPlaysIt)
{
    makeView();
    QStringList opened;
    view->onOpenArtist = [&](const QString& artist, std::optional<qint64>) { opened.append(u"artist "_qs + artist); };
    view->onOpenAlbum = [&](const ArtworkKey& named) { const QString& album = named.album; opened.append(u"album "_qs + album); };
    // Keyboard focus moves only in an active window, so the Tab walk cannot start before this.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    type(QStringLiteral("beat"));
    QTest::keyClick(&view->queryRow().field(), Qt::Key_Return);
    runReads();
    ASSERT_EQ(view->topTrackRows().size(), 1);
    int plays = 0;
    // Replaces the row's own play action, so Return is counted and no playback starts.
    view->topTrackRows().first()->onPlay = [&] { ++plays; };

    QWidget* field = &view->queryRow().field();
    field->setFocus(Qt::TabFocusReason);
    QMap<QString, QWidget*> stops;
    int bestStops = 0;
    // The limit ends the walk if Tab gets caught in a loop that misses the field; the check after
    // the loop then fails and lists the stops seen.
    for (int i = 0; i < 40; ++i) {
        // The key goes to whichever widget has the focus, as from a real keyboard, since that
        // widget decides where Tab leads.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && view->isAncestorOf(focus)) << "Tab left the page";
        if (focus == field)
            break;
        const QString name = QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << focus->metaObject()->className();
        stops.insert(name, focus);
        // The card or anything inside it counts, so a focusable label within the card would show
        // up as a second stop.
        if (focus == &view->bestResultCard() || view->bestResultCard().isAncestorOf(focus))
            ++bestStops;
    }
    EXPECT_LE(bestStops, 1) << "the Best Result card is one stop";
    ASSERT_EQ(QApplication::focusWidget(), field) << "Tab never came back: " << stops.keys().join(u", ").toStdString();
    // A name that was not met gives a null pointer, caught by the check below before any key is
    // sent to it.
    QWidget* artist = stops.value(u"The Beatles"_qs);
    QWidget* album = stops.value(u"Beat Album"_qs);
    QWidget* song = stops.value(u"Beatles Medley, Artist"_qs);
    ASSERT_TRUE(artist && album && song) << stops.keys().join(u", ").toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(album)->role(), QAccessible::Button);
    // The song reads as a row of the list, with its album and time; the artist with its matches.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(song)->role(), QAccessible::ListItem);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(song)->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(artist)->text(QAccessible::Description).contains(u" matching"))
        << qPrintable(QAccessible::queryAccessibleInterface(artist)->text(QAccessible::Description));
    // One tile gets Return and the other Space, so both keys are covered in one pass.
    QTest::keyClick(artist, Qt::Key_Return);
    QTest::keyClick(album, Qt::Key_Space);
    EXPECT_EQ(opened, (QStringList{u"artist The Beatles"_qs, u"album Beat Album"_qs}));
    QTest::keyClick(song, Qt::Key_Return);
    EXPECT_EQ(plays, 1);
}

// A right click on an album result opens that album's menu.
TEST_F(SearchTest, AnAlbumResultsRightClickOpensItsAlbumMenu)
{
    makeView();
    view->resize(1000, 1400); // the album row in view
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    type(QStringLiteral("beat"));
    QTest::keyClick(&view->queryRow().field(), Qt::Key_Return);
    runReads();
    ASSERT_EQ(view->albumGrid().tiles().size(), 1);
    QWidget* cell = view->albumGrid().tiles().first();
    // The click goes to the middle of the cell, which means nothing until the layout has given the
    // cell a size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell->isVisible() && cell->width() > 0; }, 3000));

    QMenu* menu = test::rightClickMenu(cell, cell->rect().center());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), QStringLiteral("Album menu"));
    QAction* favourite = test::menuEntry(menu, QStringLiteral("Add to Favourite Albums"));
    ASSERT_NE(favourite, nullptr);
    favourite->trigger();
    menu->close();
    // Checked in the model and not in the menu, to show that the entry acts on the album under the
    // pointer.
    EXPECT_EQ(model->favouriteAlbumKeys(), QSet<QString>{QStringLiteral("k")});
}

// ---- Query field ----

TEST_F(SearchTest, TheFieldIsNeverRewrittenWhileEditingAndTakesFocusOncePerEpoch)
{
    makeView();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    SearchTextField& field = view->queryRow().field();
    const quint64 epoch = view->searchFieldFocusEpoch();
    EXPECT_GE(epoch, 1u);
    // The focus request goes through the scheduler, so the field may not have the focus before
    // this runs.
    scheduler.runDue();
    EXPECT_TRUE(field.hasFocus());
    type(QStringLiteral("abc"));
    // Setting a line edit's text moves the cursor to its end, so a cursor still at 1 shows that
    // the text was not even rewritten with the same value.
    field.setCursorPosition(1);
    EXPECT_FALSE(field.setTextUnlessEditing(QStringLiteral("xyz")));
    EXPECT_EQ(field.text(), u"abc");
    EXPECT_EQ(field.cursorPosition(), 1);
    field.clearFocus();
    // Without the focus nobody is typing, so text from the model may replace what is there.
    EXPECT_TRUE(field.setTextUnlessEditing(QStringLiteral("xyz")));

    // The same epoch asks nothing; a new one asks now and again 50 ms later.
    scheduler.advance(1);
    // Counted after all delayed focus requests have run, so the differences below come from the
    // epoch calls alone.
    const int idle = scheduler.pendingCount();
    field.setFocusEpoch(field.focusEpoch());
    EXPECT_EQ(scheduler.pendingCount(), idle);
    field.setFocusEpoch(field.focusEpoch() + 1);
    // Two more entries: the request for now and the repeat 50 ms later.
    EXPECT_EQ(scheduler.pendingCount(), idle + 2);
    scheduler.runDue();
    EXPECT_TRUE(field.hasFocus());
    // Takes the focus away after the first request, so getting it back can only be the work of the
    // second.
    field.clearFocus();
    scheduler.advance(0.05);
    EXPECT_TRUE(field.hasFocus());
}

TEST_F(SearchTest, TheClearButtonReportsTheEmptyTextThenClearsAndIsHiddenWhileEmpty)
{
    // The row is tested without the screen, so the callbacks record exactly what it reports and in
    // which order.
    SearchQueryInputRow row(scheduler);
    QStringList events;
    row.onTextChange = [&](const QString& text) { events.append(QStringLiteral("text:") + text); };
    row.onClear = [&] { events.append(QStringLiteral("clear")); };
    // A child of a hidden widget never counts as visible, so the button checks need the row on
    // show.
    row.show();
    EXPECT_FALSE(row.clearButton().isVisible());
    QTest::keyClicks(&row.field(), QStringLiteral("ab"));
    EXPECT_TRUE(row.clearButton().isVisible());
    QTest::mouseClick(&row.clearButton(), Qt::LeftButton);
    // Each key reports the whole text so far. The button first reports the empty text like any
    // other edit, then the clear itself, so a listener sees the text gone before it handles the
    // clear.
    EXPECT_EQ(events, (QStringList{QStringLiteral("text:a"), QStringLiteral("text:ab"), QStringLiteral("text:"),
                                   QStringLiteral("clear")}));
    EXPECT_FALSE(row.clearButton().isVisible());
}

// ---- Top-track row and tiles ----

TEST_F(SearchTest, TheTopTrackRowOpensItsControlsForHoverFavouritesAndRatings)
{
    // The controls take 48 px closed and 152 px open; hovering, a favourite mark or a rating is
    // each enough alone to open them, so what is set stays visible without the pointer.
    struct Case {
        const char* name;
        bool favourite;
        std::optional<int> rating;
        bool hovered;
        double width;
    };
    const Case cases[] = {
        {"plain", false, std::nullopt, false, 48},
        {"hovered", false, std::nullopt, true, 152},
        {"favourite", true, std::nullopt, false, 152},
        {"rated 1", false, 1, false, 152},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowseTopTrackRow row(*model, scheduler, nullptr);
        row.resize(500, 52);
        BrowseTopTrackRow::Inputs inputs;
        inputs.track = track(5, QStringLiteral("Song"));
        // An absent rating differs from a low one: a rating of 1 already opens the controls.
        inputs.track.rating = c.rating;
        inputs.isFavourite = c.favourite;
        row.setInputs(inputs);
        row.setRowHovered(c.hovered);
        EXPECT_EQ(row.controlsWidth(), c.width);
    }
}

TEST_F(SearchTest, TheTopTrackRowPlaysFromItsTextAndRedrawsOnlyForWhatItShows)
{
    BrowseTopTrackRow row(*model, scheduler, nullptr);
    row.resize(500, 52);
    int plays = 0;
    row.onPlay = [&] { ++plays; };
    BrowseTopTrackRow::Inputs inputs;
    inputs.track = track(5, QStringLiteral("Song"));
    inputs.albumTitleLine = QStringLiteral("Album");
    row.setInputs(inputs);
    // Taken after the first inputs, whose own repaint must not count.
    const int repaints = row.repaintCount();
    // The queue and the artwork size are inputs that the row does not count as a visible change,
    // so new values for them must not repaint it; the album line does show and costs exactly one
    // repaint.
    inputs.queueTracks = {inputs.track};
    inputs.artworkSize = 44;
    row.setInputs(inputs);
    EXPECT_EQ(row.repaintCount(), repaints);
    inputs.albumTitleLine = QStringLiteral("Other");
    row.setInputs(inputs);
    EXPECT_EQ(row.repaintCount(), repaints + 1);

    QTest::mouseClick(&row, Qt::LeftButton, {}, row.textRect().center().toPoint());
    EXPECT_EQ(plays, 1);
    // The controls lie inside the row but are not part of its play area, so the count stays at 1.
    QTest::mouseClick(&row, Qt::LeftButton, {}, row.controlsRect().center().toPoint());
    EXPECT_EQ(plays, 1);
}

TEST_F(SearchTest, TileCountLabels)
{
    // The suffix needs both conditions: the artist matched as a track performer and has no artist
    // id to browse to. With id 3 the same 7 tracks read "7 matching".
    struct Case {
        qint64 count;
        bool performer;
        std::optional<qint64> browseId;
        const char* expected;
    };
    const Case cases[] = {
        {1, false, std::nullopt, "1 matching"},
        {0, false, std::nullopt, "0 matching"},
        {12, false, 3, "12 matching"},
        {1, true, std::nullopt, "1 matching \u00b7 compilations & appearances"},
        {7, true, std::nullopt, "7 matching \u00b7 compilations & appearances"},
        {7, true, 3, "7 matching"},
    };
    for (const Case& c : cases) {
        ArtistSummary artist;
        artist.trackCount = c.count;
        artist.matchesAsTrackPerformer = c.performer;
        artist.browseArtistId = c.browseId;
        // The middle dot takes more than one byte in the narrow literal, so the text is decoded as
        // UTF-8 before comparing.
        EXPECT_EQ(SearchArtistGridCell::trackCountLabel(artist), QString::fromUtf8(c.expected));
    }
    EXPECT_EQ(SearchAlbumGridCell::trackCountLabel(1), u"1 track");
}

TEST_F(SearchTest, AlbumTileClicksOpenTheAlbumOrTheArtistButNotFromTheCountLine)
{
    int albums = 0;
    int artists = 0;
    AlbumSummary album;
    album.trackCount = 3;
    // The first callback opens the album, the second the artist; keeping two counters shows which
    // one a click reached.
    SearchAlbumGridCell cell(album, QStringLiteral("Title"), QStringLiteral("Artist"), nullptr, [&] { ++albums; },
                             [&] { ++artists; });
    // The tile's height follows from its width, and without a real size the title, artist and
    // count areas would not be where the clicks go.
    cell.resize(160, cell.heightForWidth(160));
    QTest::mouseClick(&cell, Qt::LeftButton, {}, cell.titleRect().center().toPoint());
    QTest::mouseClick(&cell, Qt::LeftButton, {}, cell.artistRect().center().toPoint());
    QTest::mouseClick(&cell, Qt::LeftButton, {}, cell.countRect().center().toPoint());
    EXPECT_EQ(albums, 1);
    EXPECT_EQ(artists, 1);
}

// ---- Real library ----

// Clearing the field while a search reads: its late answer is dropped, so the old search does not
// come back under the empty field, now or on the next visit. Both ways of clearing.
TEST_F(SearchTest, ClearingWhileASearchReadsDropsItsLateAnswer)
{
    for (const bool clearButton : {true, false}) {
        makeView();
        type(QStringLiteral("beat"));
        QTest::keyClick(&view->queryRow().field(), Qt::Key_Return);
        // Return has started the search and its read is held, so the field is cleared while the
        // answer is still on its way.
        ASSERT_EQ(reads.size(), 1);
        if (clearButton) {
            view->queryRow().clear();
        } else {
            // Selecting all and deleting empties the field as an ordinary edit, without the row's
            // clear call, so the blank text itself has to abandon the search.
            QTest::keyClick(&view->queryRow().field(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(&view->queryRow().field(), Qt::Key_Backspace);
        }
        // The answer for "beat" comes now, after the clearing, and must find no taker.
        runReads();
        EXPECT_EQ(view->shown(), Shown::invitation) << clearButton;
        EXPECT_TRUE(model->searchQuery().isEmpty()) << clearButton;
        EXPECT_TRUE(model->searchResults().isEmpty()) << clearButton;
        // Had the late answer been kept in the model, it would surface only here, when a new view
        // restores its state from it.
        view.reset(); // leave Search, then come back
        makeView();
        EXPECT_EQ(view->shown(), Shown::invitation) << clearButton;
        EXPECT_TRUE(view->queryRow().field().text().isEmpty()) << clearButton;
        EXPECT_TRUE(reads.isEmpty()) << clearButton;
        view.reset();
    }
}

TEST_F(SearchTest, ASearchCollapsesAnOpenAlbumExpansion)
{
    // Any open album will do; this one has nothing to do with the query.
    model->albumsExpanded = ArtworkKey{QStringLiteral("Queen"), QStringLiteral("Jazz")};
    model->setSearchInputDraft(QStringLiteral("beat"));
    model->performGroupedSearch();
    // The read has not run yet, so it is the start of the search that closes the expansion, not
    // its answer.
    EXPECT_FALSE(model->albumsExpanded);
}

// The results scroll clear of the floating playback bar, a new query starts at the top, and their
// artwork loads previews while they scroll and sharpens once scrolling stops.
TEST_F(SearchTest, ResultsScrollClearOfTheBarFromTheTopWithPreviewsWhileScrolling)
{
    makeView();
    // Low enough for the results to overflow, as there must be something to scroll.
    view->resize(1000, 260);
    type(QStringLiteral("beat"));
    QTest::keyClick(&view->queryRow().field(), Qt::Key_Return);
    runReads();
    ASSERT_EQ(view->shown(), Shown::results);
    QScrollBar* bar = view->resultsScroll().verticalScrollBar();
    QApplication::processEvents();
    // The range without the bar is the baseline: an inset of 84 must add exactly 84 to it, so the
    // last result can be scrolled out from under the bar.
    const int plainRange = bar->maximum();
    ASSERT_GT(plainRange, 0);
    FloatingPlaybackBarInset::shared().setBottom(84);
    QApplication::processEvents();
    view->resultsScroll().widget()->adjustSize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() == plainRange + 84; }, 5000)) << bar->maximum();
    // The inset is shared by the whole program, so leaving it set would shift the layout in later
    // tests.
    FloatingPlaybackBarInset::shared().setBottom(0);

    BrowseArtworkEnvironment& artwork = view->resultsArtwork();
    // Runs out the delay that follows attaching to the scroll area, before the token is noted, so
    // the changes below come from the scrolling.
    scheduler.advance(ScrollViewScrollActivityReporter::kAttachSettleSeconds);
    const quint64 token = artwork.browseArtworkSharpenToken();
    // A moved scroll bar counts as scrolling. Full artwork waits until the bar has been still for
    // the idle delay, and the token then grows by one to tell the tiles to sharpen.
    bar->setValue(bar->maximum());
    EXPECT_EQ(artwork.browseArtworkLoadMode(), BrowseArtworkLoadMode::previewOnly);
    scheduler.advance(ScrollViewScrollActivityReporter::kDefaultIdleDelaySeconds);
    EXPECT_EQ(artwork.browseArtworkLoadMode(), BrowseArtworkLoadMode::previewAndFull);
    EXPECT_EQ(artwork.browseArtworkSharpenToken(), token + 1);

    // The field now holds "beat it", a different query that also has results, while the bar still
    // stands at its end; a value of 0 afterwards is therefore a real jump to the top.
    type(QStringLiteral(" it"));
    QTest::keyClick(&view->queryRow().field(), Qt::Key_Return);
    runReads();
    EXPECT_EQ(model->searchQuery(), u"beat it");
    EXPECT_EQ(bar->value(), 0);
}

// ---- The best result card in the window ----

class SearchWindowTest : public test::LibraryWindowTest {};

// Each line of the card shows inside it, under the cover and clear of the next line; a name too
// long for it ends its last shown line in "…" and keeps the whole name as its accessible name.
TEST_F(SearchWindowTest, TheBestResultCardCutsLongNamesWithAnEllipsisBelowItsCover)
{
    // All three names must be too long for the card even when wrapped, or the ellipsis checks
    // below would fail.
    const QString orchestra = u"The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists"_qs;
    const QString overture = u"Second Disc Opening: A Very Long Overture For Full Orchestra And Double Choir In Seven Parts"_qs;
    const QString works = u"Symphonies, Overtures, Interludes And Other Assorted Orchestral Works Recorded Live In Concert"_qs;
    seedTrack(u"Dawn"_qs, u"Early"_qs);
    const qint64 longId = seedTrack(overture, works);
    // Seeding takes only a title and an album, so the long artist is written straight into the
    // row; the model is loaded afterwards to pick it up.
    sqlite(u"UPDATE tracks SET artist = '%1' WHERE id = %2;"_qs.arg(orchestra).arg(longId));
    model->loadBrowseContentFromDatabase();
    showRouter();
    model->selectSection(LibraryNavigation::Section::search, true);
    SearchView* view = nullptr;
    // The screen is looked up again on each try, since it may not exist yet when the section has
    // just been selected.
    ASSERT_TRUE(settle([&] { return (view = router->findChild<SearchView*>()) && view->isVisible(); }));
    struct Case {
        QString query;
        QStringList lines; // title, artist, album as the card would show them whole
        bool cut;
    };
    for (const Case& c : {Case{u"dawn"_qs, {u"Dawn"_qs, u"Band"_qs, u"Early"_qs}, false},
                          Case{u"overture"_qs, {overture, orchestra, works}, true}}) {
        auto& field = view->queryRow().field();
        field.clear();
        QTest::keyClicks(&field, c.query);
        QTest::keyClick(&field, Qt::Key_Return);
        QWidget& card = view->bestResultCard();
        // The title is compared as well as the visibility, because in the second round the card of
        // the first may still be on show.
        ASSERT_TRUE(settle([&] {
            const auto& best = model->searchResults().bestResult;
            return best && best->title == c.lines.first() && card.isVisible();
        })) << c.query.toStdString();
        QCoreApplication::processEvents();
        // Takes only the card's own labels and relies on their order: title, artist, album.
        const QList<QLabel*> labels = card.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_GE(labels.size(), 3);
        // Moves down with each line: a label must start no higher than the previous one ends, the
        // first no higher than the cover's bottom.
        int below = 220; // the cover's bottom
        for (int i = 0; i < 3; ++i) {
            const QLabel* label = labels[i];
            const QString& full = c.lines[i];
            const QString shown = label->text();
            SCOPED_TRACE(shown.toStdString());
            EXPECT_GE(label->y(), below);
            below = label->geometry().bottom();
            EXPECT_LE(label->geometry().right(), card.width());
            // The height that the text needs at this width must fit the label, give or take 2 px,
            // or its last line would be clipped instead of shortened.
            EXPECT_LE(label->heightForWidth(label->width()), label->height() + 2);
            // Wrapped lines are separated by line breaks in the text itself, so each can be
            // measured against the label's width.
            for (const QString& line : shown.split(u'\n'))
                EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->contentsRect().width());
            if (c.cut) {
                ASSERT_TRUE(shown.endsWith(u'\u2026'));
                // Undoes the wrapping and takes off the "…"; what remains must be the beginning of
                // the full name, with nothing lost in the middle.
                EXPECT_TRUE(full.startsWith(QString(shown).replace(u'\n', u' ').chopped(1).trimmed()));
                EXPECT_EQ(label->accessibleName(), full);
            } else {
                EXPECT_EQ(shown, full);
            }
        }
        // The lines still open what they name.
        QStringList opened;
        // Set anew in each round so that the clicks are noted in this round's list.
        view->onOpenAlbum = [&](const ArtworkKey& named) { const QString& artist = named.artist; const QString& album = named.album; opened << artist + u" / "_qs + album; };
        view->onOpenArtist = [&](const QString& artist, std::optional<qint64>) { opened << artist; };
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(labels[i], Qt::LeftButton, {}, labels[i]->rect().center());
        // The title and the album line both open the album, and the artist line opens the artist,
        // hence album, artist, album.
        const QString album = model->searchResults().bestResult->artist + u" / "_qs + model->searchResults().bestResult->album;
        EXPECT_EQ(opened, (QStringList{album, c.lines[1], album}));
    }

    // The card is a Tab stop of its own, read as a button named by its track, and Return plays it.
    QWidget& card = view->bestResultCard();
    view->queryRow().field().setFocus(Qt::TabFocusReason);
    // The card must be reached within ten steps; the limit also keeps a missing stop from looping
    // for ever.
    for (int i = 0; i < 10 && QApplication::focusWidget() != &card; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &card) << "Tab never reached the best result";
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&card);
    EXPECT_EQ(read->role(), QAccessible::Button);
    EXPECT_EQ(read->text(QAccessible::Name), u"Best result: "_qs + overture + u", "_qs + orchestra);
    QTest::keyClick(&card, Qt::Key_Return);
    // The last query was "overture", so the card stands for the long-named track and that is the
    // one the engine must load.
    ASSERT_TRUE(settle([&] { return engine->currentTrack() && engine->currentTrack()->id == longId; }))
        << "Return on the best result did not play it";
}

// ---- Browse-surface query ----

class BrowseSurfaceQueryTest : public test::TemporaryLibraryTest {
protected:
    // The library core is not started here, so a test has no library unless it calls bootstrapCore
    // itself.
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        model->setGroupedSearchRunnerForTesting(reads.runner());
    }
    ManualScheduler scheduler;
    kavro::testing::HeldReads reads;
    std::unique_ptr<LibraryModel> model;
};

TEST_F(BrowseSurfaceQueryTest, BlankTextsClearAtOnceAndOnlyTheLatestTextIsMatched)
{
    model->scheduleBrowseSurfaceQueryUpdate(QStringLiteral("beat"));
    EXPECT_TRUE(model->browseSurfaceQueryIsUpdating());
    scheduler.advance(0.1);
    // Within the debounce, and the same text with a trailing space: one match, for the trimmed text.
    model->scheduleBrowseSurfaceQueryUpdate(QStringLiteral("beat "));
    // Now 0.27 s after the first text but 0.17 s after the second: the second call restarted the
    // wait, which ends with the next 0.01 s.
    scheduler.advance(0.17);
    EXPECT_TRUE(model->browseSurfaceQueryMatchedText().isEmpty());
    scheduler.advance(0.01);
    // Without a library the match settles empty, for the text.
    EXPECT_EQ(model->browseSurfaceQueryMatchedText(), u"beat");
    // A match that is present but empty means that the text was looked up and nothing was found,
    // unlike no match at all.
    ASSERT_TRUE(model->browseSurfaceQueryMatch());
    EXPECT_TRUE(model->browseSurfaceQueryMatch()->isEmpty());
    EXPECT_FALSE(model->browseSurfaceQueryIsUpdating());
    // The text is kept as typed, with its space, while the match is made for the trimmed "beat".
    EXPECT_EQ(model->browseSurfaceQueryText(), u"beat ");

    // The scheduler is not moved on here: a blank text needs no matching and takes effect within
    // the call.
    model->scheduleBrowseSurfaceQueryUpdate(QStringLiteral("   "));
    EXPECT_FALSE(model->browseSurfaceQueryIsUpdating());
    EXPECT_TRUE(model->browseSurfaceQueryMatchedText().isEmpty());

    model->scheduleBrowseSurfaceQueryUpdate(QStringLiteral("queen"));
    // Cancelling also forgets the text, so the second that follows must bring no match for
    // "queen".
    model->cancelBrowseSurfaceQueryUpdate();
    scheduler.advance(1);
    EXPECT_TRUE(model->browseSurfaceQueryText().isEmpty());
    EXPECT_TRUE(model->browseSurfaceQueryMatchedText().isEmpty());
    EXPECT_FALSE(model->browseSurfaceQueryIsUpdating());
    // Holds for the whole test: without a library no text, not even the matched "beat", asked for
    // a read.
    EXPECT_TRUE(reads.isEmpty());
}

TEST_F(BrowseSurfaceQueryTest, TheMatchIsReadOnTheWorkerAndAnOvertakenReadAppliesNothing)
{
    // Starts the real library, so a match now needs a read, which the fixture holds back.
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady());
    model->db()->dbWriter->write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES ('/m', x'00', 'Music', 10, 1);"));
        // The tracks refer to their folder by id, so the folder is inserted first and its id read
        // back.
        const qint64 folder = *db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = '/m'"));
        const char* rows[][3] = {{"Beat It", "Michael Jackson", "Thriller"}, {"Bicycle Race", "Queen", "Jazz"}};
        for (int i = 0; i < 2; ++i) {
            TrackRecord r;
            r.path = QStringLiteral("/m/%1.mp3").arg(i);
            r.title = QString::fromUtf8(rows[i][0]);
            r.artist = QString::fromUtf8(rows[i][1]);
            r.album = QString::fromUtf8(rows[i][2]);
            r.libraryFolderId = folder;
            r.insert(db);
        }
    });
    model->scheduleBrowseSurfaceQueryUpdate(QStringLiteral("beat"));
    scheduler.advance(LibraryModel::kBrowseSurfaceQueryDebounceSeconds);
    // The read for "beat" has been asked for but not run, which leaves room to replace the text in
    // between.
    ASSERT_EQ(reads.size(), 1);
    model->scheduleBrowseSurfaceQueryUpdate(QStringLiteral("bicycle"));
    reads.runAll(scheduler); // the read for "beat" answers after its text was replaced
    EXPECT_TRUE(model->browseSurfaceQueryMatchedText().isEmpty());
    EXPECT_TRUE(model->browseSurfaceQueryIsUpdating());
    scheduler.advance(LibraryModel::kBrowseSurfaceQueryDebounceSeconds);
    // Exactly one read: the overtaken "beat" is not tried again.
    EXPECT_EQ(reads.runAll(scheduler), 1);
    EXPECT_EQ(model->browseSurfaceQueryMatchedText(), u"bicycle");
    ASSERT_TRUE(model->browseSurfaceQueryMatch());
    // "bicycle" occurs only in a track title, yet the match names the artist Queen: a hit on a
    // track brings in its artist, and the artist of the other track stays out.
    EXPECT_EQ(model->browseSurfaceQueryMatch()->artistNames, QSet<QString>{QStringLiteral("Queen")});
    EXPECT_FALSE(model->browseSurfaceQueryIsUpdating());
}

// No read is held back here: the model keeps its own runner, so the search really runs beside the
// test.
class SearchLibraryTest : public test::TemporaryLibraryTest {};

TEST_F(SearchLibraryTest, AGroupedSearchRunsOnTheWorkerAndAppliesOnTheMainThread)
{
    ManualScheduler scheduler;
    LibraryModel model(scheduler);
    model.bootstrapCore();
    ASSERT_TRUE(model.isLibraryCoreReady());
    model.db()->dbWriter->write([](Connection& db) {
        db.execute(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES ('/m', x'00', 'Music', 10, 1);"));
        const qint64 folder = *db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = '/m'"));
        // Two titles contain "beat", one at its start and one inside a word, so the check on the
        // best result also tests the ranking.
        const char* titles[] = {"Beat It", "Heartbeat", "Other"};
        for (int i = 0; i < 3; ++i) {
            TrackRecord r;
            r.path = QStringLiteral("/m/%1.mp3").arg(i);
            r.title = QString::fromUtf8(titles[i]);
            r.artist = QStringLiteral("Someone");
            r.album = QStringLiteral("Record");
            r.libraryFolderId = folder;
            r.insert(db);
        }
    });
    model.setSearchInputDraft(QStringLiteral("beat"));
    model.performGroupedSearch();
    // Still 0 however fast the worker is, because an answer is applied only when this thread runs
    // the scheduler.
    EXPECT_EQ(model.groupedSearchFinishGeneration(), 0u);
    // The worker finishes in real time that the manual scheduler knows nothing about, so the wait
    // runs the due work again and again until the answer has been applied.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return model.groupedSearchFinishGeneration() == 1;
    }, 10000));
    ASSERT_TRUE(model.searchResults().bestResult);
    EXPECT_EQ(model.searchResults().bestResult->title, u"Beat It");
    EXPECT_EQ(model.searchQuery(), u"beat");
}

} // namespace
