// The Songs table's pieces: live-resize switches and counters, settled chrome sizing on a manual
// clock, the painted scrollbar's seek, and the paged table model.
#include <atomic>
#include <gtest/gtest.h>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QCoreApplication>

#include "KavroApp/Songs/SongsLiveResizePolicy.h"
#include "KavroApp/Songs/TrackTableAlwaysVisibleScrollbar.h"
#include "KavroApp/Songs/TrackTableChromeSizing.h"
#include "KavroApp/Model/PagedTrackList.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;
using Bisect = SongsLiveResizePolicy::TableBisect;
using Mode = SongsLiveResizePolicy::Mode;

namespace {

// Sets one environment variable for a scope; a null value means unset. The destructor unsets it
// whatever it held before the guard, so the next loop pass or test starts without it. Only the
// pointer to the key is kept, so the key must outlive the guard.
struct EnvGuard {
    explicit EnvGuard(const char* key, const char* value) : key(key)
    {
        if (value)
            qputenv(key, value);
        else
            qunsetenv(key);
    }
    ~EnvGuard() { qunsetenv(key); }
    const char* key;
};

// An empty title becomes "Song " plus the id, so a test can tell from the text alone which track a
// row shows.
Track track(qint64 id, const QString& title = {})
{
    Track t;
    t.id = id;
    t.title = title.isEmpty() ? QStringLiteral("Song %1").arg(id) : title;
    return t;
}

// The range is half-open: tracks(0, 200) holds ids 0 to 199, so a following tracks(200, 400)
// neither overlaps it nor leaves a gap.
QList<Track> tracks(qint64 from, qint64 to)
{
    QList<Track> list;
    for (qint64 id = from; id < to; ++id)
        list.append(track(id));
    return list;
}

// sendEvent delivers before it returns, so the widget's state can be checked on the next line. The
// fixed y of 6 is the middle of a bar 12 pixels high. A release passes no held buttons because Qt
// leaves the button just released out of buttons().
void send(QWidget& widget, QEvent::Type type, double x)
{
    const QPointF point(x, 6);
    QMouseEvent event(type, point, widget.mapToGlobal(point), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

} // namespace

TEST(SongsLiveResizePolicy, ModeIsTrimmedCaseBlindAndFallsBackToLive)
{
    // "width32" has the form of a real mode but is not one, so it must fall back to live just as
    // empty and unset do.
    const struct { const char* text; Mode mode; } cases[] = {
        {" Width16\n", Mode::width16}, {"width32", Mode::live}, {"", Mode::live}, {nullptr, Mode::live},
        {"FREEZE", Mode::freeze},
    };
    for (const auto& c : cases) {
        // The guard lives for one pass, so the unset case does not see the value of the case
        // before it.
        EnvGuard env(SongsLiveResizePolicy::modeEnvironmentKey, c.text);
        EXPECT_EQ(SongsLiveResizePolicy::mode(), c.mode) << (c.text ? c.text : "(unset)");
    }
}

TEST(SongsLiveResizePolicy, FreezeChromeOnlyForExactlyOne)
{
    // Unlike the mode, this value is not trimmed: " 1" does not count as "1". The last row is
    // frozen all the same, because freeze mode freezes the chrome whatever this variable says.
    const struct { const char* value; const char* mode; bool frozen; } cases[] = {
        {"1", "live", true}, {"1", "width8", true}, {"true", "live", false}, {" 1", "width16", false},
        {" 1", "freeze", true},
    };
    for (const auto& c : cases) {
        EnvGuard env(SongsLiveResizePolicy::freezeChromeEnvironmentKey, c.value);
        EnvGuard mode(SongsLiveResizePolicy::modeEnvironmentKey, c.mode);
        EXPECT_EQ(SongsLiveResizePolicy::freezesChromeDuringLiveResize(), c.frozen) << c.value << " " << c.mode;
    }
}

TEST(SongsLiveResizePolicy, BisectsSplitOnMixedSeparatorsAndIgnoreUnknownNames)
{
    // Comma, bar and plus all separate names, alone or mixed, and the empty pieces between them
    // are dropped. The result is a set, so the order of the names has no effect.
    const struct { const char* text; QSet<Bisect> expected; } cases[] = {
        {"parentGeo", {Bisect::parentGeo}},
        {"PARENTGEO", {Bisect::parentGeo}},
        {"clipOnly|leanbars,,nope", {Bisect::clipOnly, Bisect::leanBars}},
        {" clipOnly | leanbars , , nope ", {Bisect::clipOnly, Bisect::leanBars}},
        {"parentGeo+clipOnly,leanBars", {Bisect::parentGeo, Bisect::clipOnly, Bisect::leanBars}},
        {",+|", {}},
    };
    for (const auto& c : cases) {
        EnvGuard env(SongsLiveResizePolicy::tableBisectEnvironmentKey, c.text);
        EXPECT_EQ(SongsLiveResizePolicy::tableBisects(), c.expected) << c.text;
    }
}

TEST(SongsLiveResizeDiagnostics, SummaryLineAndTrackingVerdict)
{
    SongsLiveResizeDiagnostics none;
    EXPECT_EQ(none.summaryLine(), QStringLiteral("songsTrack wCommits=0 wSpan=0 hCommits=0 hSpan=0"));
    EXPECT_FALSE(none.tracksLiveWidthAndHeight());

    SongsLiveResizeDiagnostics swept;
    // Both ends are sampled: i = 11 gives 560 + 240 = 800, a span of 240 over 12 commits. The
    // heights run from 400 to 496, a span of 96 over 9.
    for (int i = 0; i < 12; ++i)
        swept.recordWidth(560 + i * 240.0 / 11);
    for (int i = 0; i < 9; ++i)
        swept.recordHeight(400 + i * 12.0);
    EXPECT_EQ(swept.summaryLine(), QStringLiteral("songsTrack wCommits=12 wSpan=240 hCommits=9 hSpan=96"));
    EXPECT_TRUE(swept.tracksLiveWidthAndHeight());

    // In live mode a span of 8 is enough and 7.5 is not, and height movement does not make up for
    // a width that stands still. In freeze mode a still width is expected, so the same numbers
    // pass.
    const struct { double widthSpan; double heightSpan; const char* mode; bool tracks; } cases[] = {
        {0, 96, "live", false}, {0, 96, "freeze", true}, {8, 8, "live", true}, {7.5, 7.5, "live", false},
    };
    for (const auto& c : cases) {
        EnvGuard mode(SongsLiveResizePolicy::modeEnvironmentKey, c.mode);
        SongsLiveResizeDiagnostics d;
        // Only the fourth sample moves, so the span comes from that single step while the number
        // of samples is the same in each case.
        for (int i = 0; i < 4; ++i) {
            d.recordWidth(800 + (i == 3 ? c.widthSpan : 0));
            d.recordHeight(400 + (i == 3 ? c.heightSpan : 0));
        }
        EXPECT_EQ(d.tracksLiveWidthAndHeight(), c.tracks) << c.widthSpan << " " << c.mode;
    }
}

// Runs the sizing on a clock that moves only when a test advances it, so each delay can be checked
// from both sides without waiting.
class ChromeSizingTest : public ::testing::Test {
protected:
    // The probe reads the flag each time it is called, so a test can start a live resize halfway
    // through by setting it.
    ChromeSizingTest() { sizing.setLiveResizeProbeForTesting([this] { return live; }); }
    ManualScheduler scheduler;
    // Must stay below the scheduler: members are built in order of declaration, and this one is
    // handed a reference to it.
    TrackTableChromeSizing sizing{scheduler};
    bool live = false;
};

TEST_F(ChromeSizingTest, BurstCommitsOnlyTheLastStepAfterThePause)
{
    // The true flag commits at once, without the clock. Lengths are rounded down to a multiple of
    // 8, so 1003.7 settles at 1000.
    sizing.schedule({1003.7, 600}, true);
    EXPECT_EQ(sizing.settledWidth(), 1000);
    // 1004 also rounds down to 1000, the size already settled, so there is nothing to wait for.
    sizing.schedule({1004, 600}, false);
    EXPECT_FALSE(sizing.hasPendingCommit());
    sizing.schedule({1012, 600}, false);
    // 39 ms after the last step nothing has changed; at 41 ms the width is committed as 1008,
    // which is 1012 rounded down to a multiple of 8. The delay lies between the two.
    scheduler.advance(0.039);
    EXPECT_EQ(sizing.settledWidth(), 1000);
    scheduler.advance(0.002);
    EXPECT_EQ(sizing.settledWidth(), 1008);
    EXPECT_EQ(sizing.settledHeight(), 600);
}

TEST_F(ChromeSizingTest, ReturningToTheSettledSizeCancelsThePendingCommit)
{
    sizing.schedule({1000, 600}, true);
    sizing.schedule({1008, 600}, false);
    // Without the cancel, the waiting 1008 would still be committed when the clock moves on,
    // although the view is back at 1000.
    sizing.schedule({1000, 600}, false);
    scheduler.advance(1);
    EXPECT_EQ(sizing.settledWidth(), 1000);
    EXPECT_FALSE(sizing.hasPendingCommit());
}

TEST_F(ChromeSizingTest, TinyLengthsAndDisappearanceCommitNothing)
{
    sizing.schedule({1000, 600}, true);
    // 7.9 is less than one step of 8 and would round down to 0, so it is refused even with the
    // immediate flag, and the earlier width stays.
    sizing.schedule({7.9, 600}, true);
    EXPECT_EQ(sizing.settledWidth(), 1000);
    sizing.schedule({1200, 600}, false);
    sizing.cancelPending();
    scheduler.advance(1);
    EXPECT_EQ(sizing.settledWidth(), 1000);
}

TEST_F(ChromeSizingTest, LiveResizeModes)
{
    sizing.schedule({1000, 600}, true);
    live = true;
    {
        EnvGuard mode(SongsLiveResizePolicy::modeEnvironmentKey, "width16");
        // The width now moves in steps of 16, so 1030 becomes 1024, and it settles between 23 and
        // 25 ms, sooner than outside a live resize. The height stays at 600 although 611 would
        // round down to 608: this mode commits the width alone.
        sizing.schedule({1030, 611}, false);
        scheduler.advance(0.023);
        EXPECT_EQ(sizing.settledWidth(), 1000);
        scheduler.advance(0.002);
        EXPECT_EQ(sizing.settledWidth(), 1024);
        EXPECT_EQ(sizing.settledHeight(), 600);
    }
    {
        EnvGuard mode(SongsLiveResizePolicy::modeEnvironmentKey, "freeze");
        // While frozen, even an immediate request commits nothing, and the layout keeps the
        // settled 1024 by 600 from the block above. The blocks therefore depend on their order.
        sizing.schedule({700, 300}, true);
        scheduler.advance(1);
        EXPECT_EQ(sizing.layoutSize({700, 300}, true), QSizeF(1024, 600));
    }
    {
        EnvGuard bisect(SongsLiveResizePolicy::tableBisectEnvironmentKey, "directChrome");
        // With this switch the layout follows the given size instead of the settled one, in steps
        // finer than 8, which would have given 896 by 328.
        EXPECT_EQ(sizing.layoutSize({901, 333}, true), QSizeF(900, 332));
        // With the flag off, the width is the settled one again and the height is passed through
        // unrounded.
        EXPECT_EQ(sizing.layoutSize({901, 333}, false), QSizeF(1024, 333));
    }
}

TEST(TrackTableScrollbar, PressSeeksWithTheThumbCentredOnThePointer)
{
    TrackTableAlwaysVisibleScrollbar bar(Qt::Horizontal);
    bar.resize(200, 12);
    bar.setRange(0, 750);
    bar.setPageStep(250);
    bar.setValue(375);
    // The whole content is 750 + 250 = 1000, so a page of 250 takes a quarter of the 200-pixel
    // track. That leaves 150 pixels of travel, and value 375 of 750 puts the thumb halfway, at 75.
    EXPECT_DOUBLE_EQ(bar.geometry().thumbLength(), 50);
    EXPECT_DOUBLE_EQ(bar.geometry().thumbPosition(), 75);

    // The thumb's start is x minus half its length. 100 gives 75, and 75 / 150 * 750 = 375. 10
    // gives -15, held at 0, and 199 gives 174, held at the end of the travel, 150, which is value
    // 750.
    const struct { double x; int value; } presses[] = {{100, 375}, {10, 0}, {199, 750}};
    for (const auto& p : presses) {
        send(bar, QEvent::MouseButtonPress, p.x);
        EXPECT_TRUE(bar.isDragging());
        EXPECT_EQ(bar.value(), p.value) << p.x;
        send(bar, QEvent::MouseButtonRelease, p.x);
        EXPECT_FALSE(bar.isDragging());
    }

    TrackTableAlwaysVisibleScrollbar tall(Qt::Vertical);
    tall.resize(12, 200);
    tall.setRange(0, 9900);
    tall.setPageStep(100);
    // In proportion the thumb would be 200 * 100 / 10000 = 2 pixels long; a minimum of 18 keeps it
    // big enough to grab.
    EXPECT_DOUBLE_EQ(tall.geometry().thumbLength(), 18);
}

TEST(TrackTableModel, PagesLandAsOneInsertionAndOnlyChangedRowsAnnounce)
{
    TrackTableModel model;
    model.setColumns({TrackListColumnID::title, TrackListColumnID::artist});
    // The spies are attached after setColumns, so whatever it emits is not counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    model.setTracks(tracks(0, 200));
    model.setTracks(tracks(0, 400));
    ASSERT_EQ(inserted.size(), 2);
    // Arguments 1 and 2 of rowsInserted are the first and last new row, both inclusive. The first
    // 200 tracks match what the model holds, so only 200 to 399 are inserted.
    EXPECT_EQ(inserted.at(1).at(1).toInt(), 200);
    EXPECT_EQ(inserted.at(1).at(2).toInt(), 399);
    EXPECT_EQ(changed.size(), 0);

    QList<Track> edited = tracks(0, 400);
    edited[7].title = QStringLiteral("Renamed");
    edited[9].path = QStringLiteral("/moved.flac"); // not a shown column
    model.setTracks(edited);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 7);
    EXPECT_EQ(changed.at(0).at(1).value<QModelIndex>().row(), 7);

    // These ids do not continue the rows held, so the model resets once. The count is still 1 at
    // this point, so filling the empty model earlier was an insertion and not a reset.
    model.setTracks(tracks(400, 600)); // a new order
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.rowCount(), 200);
}

// The store appends each page to its own list in place; the model takes only the new rows, so the
// rows on screen stay the same rows: the selection and a held index survive, and no reset happens.
TEST(TrackTableModel, PageAppendedInPlaceKeepsRowsAndSelection)
{
    TrackTableModel model;
    model.setColumns({TrackListColumnID::title});
    QItemSelectionModel selection(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QList<Track> store = tracks(0, 200);
    model.setTracks(store);
    // A reset would clear this selection and make the persistent index below invalid, so both show
    // whether the rows really stayed in place.
    selection.select(model.index(5, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QPersistentModelIndex held = model.index(150, 0);
    for (int page = 1; page < 4; ++page) {
        store.append(tracks(page * 200, page * 200 + 200));
        model.setTracks(store);
        model.setTracks(QList<Track>(store)); // the same rows again from another signal change nothing
    }
    // An edit to a row already handed over must still be noticed, and announced for row 3 alone.
    store[3].title = QStringLiteral("Renamed in place");
    model.setTracks(store);

    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 3);
    EXPECT_EQ(model.tracks(), store);
    EXPECT_EQ(model.data(model.index(3, 0)).toString(), QStringLiteral("Renamed in place"));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    EXPECT_EQ(selection.selectedRows().at(0).row(), 5);
    EXPECT_EQ(held.row(), 150);
}

// A list of 3,195 rows read by hand, 200 a page, in id order.
struct HandReadList {
    HandReadList()
    {
        list.setPageRunnerForTesting([this](std::function<void()> read) { reads.append(std::move(read)); });
        auto reading = std::make_shared<PagedTrackList::Reading>();
        reading->page = [](const QString&, qint64 offset, qint64 limit, SongsSortKey, bool) {
            // The last page is cut at the end of the list: offset 3000 with limit 200 gives ids
            // 3001 to 3195, which is 195 tracks.
            const qint64 end = std::min<qint64>(offset + limit, kRows);
            return LibraryPage{tracks(offset + 1, std::max(offset, end) + 1), kRows, offset, limit};
        };
        reading->totals = [this](const QString&) {
            ++totalsReads;
            return TrackListTotals{kRows, kRows * 60.0};
        };
        list.bindReading(reading);
    }
    void runReads()
    {
        // A read is taken off the queue before it runs, and the scheduler's due work follows it.
        // The loop goes on until the queue is empty, so reads queued along the way run too.
        while (!reads.isEmpty()) {
            reads.takeFirst()();
            scheduler.runDue();
        }
    }
    static constexpr qint64 kRows = 3195;
    ManualScheduler scheduler;
    PagedTrackList list{scheduler, QStringLiteral("test")};
    QList<std::function<void()>> reads;
    std::atomic<int> totalsReads = 0;
};

// The count and length are read over the whole list for a first page, a new filter and after a
// library change, but not for another order of the same tracks (a header click waited on them).
TEST(PagedTrackList, AResortKeepsTheCountAndLengthAndEveryOtherFirstPageReadsThem)
{
    HandReadList hand;
    // Returns how many times the totals were read during one change. Count and length are checked
    // every time, so a change that skips the read must still have kept the right values.
    const auto load = [&](const std::function<void()>& change) {
        const int before = hand.totalsReads;
        change();
        hand.runReads();
        EXPECT_EQ(hand.list.totalCount(), HandReadList::kRows);
        EXPECT_EQ(hand.list.totalSeconds(), HandReadList::kRows * 60.0);
        return hand.totalsReads - before;
    };
    // The calls build on one another: each starts from the list that the one before it left.
    EXPECT_EQ(load([&] { hand.list.loadPage(true); }), 1);
    EXPECT_EQ(load([&] { hand.list.setSort(SongsSortKey::artist, false); hand.list.loadPage(true); }), 0);
    EXPECT_EQ(load([&] { hand.list.setFilterQuery(u"a"_qs); hand.list.loadPage(true); }), 1);
    EXPECT_EQ(load([&] { hand.list.reloadLoadedRange(); }), 1);
    EXPECT_EQ(load([&] { hand.list.setSort(SongsSortKey::title, true); hand.list.loadPage(true); }), 0);
    // The re-sort before this spared only its own first page, so a plain reload reads the totals
    // again.
    EXPECT_EQ(load([&] { hand.list.loadPage(true); }), 1) << "a first page not after a re-sort";
}

TEST(TrackTableModel, ABoundListCountsEveryRowAndReadsOnlyWhereTheViewStands)
{
    HandReadList hand;
    // The first page is in place before the model is bound, so the model starts with rows 0 to 199
    // loaded and the full count known.
    hand.list.loadPage(true);
    hand.runReads();
    TrackTableModel model;
    model.setColumns({TrackListColumnID::title});
    model.bindList(&hand.list);
    EXPECT_EQ(model.rowCount(), 3195) << "the whole list from the first page on";
    ASSERT_NE(model.trackAt(199), nullptr);
    EXPECT_EQ(model.trackAt(200), nullptr);
    EXPECT_EQ(model.data(model.index(3194, 0)).toString(), QString()) << "a row not read yet is a placeholder";

    // The view at the end: a window of its own there, not every row between.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // Asks for the last 15 rows, far from the loaded page. Row 3194 then holds id 3195, since ids
    // start at 1.
    model.ensureRows(3180, 3194);
    hand.runReads();
    ASSERT_NE(model.trackAt(3194), nullptr);
    EXPECT_EQ(model.trackAt(3194)->id, 3195);
    EXPECT_EQ(model.data(model.index(3194, 0)).toString(), u"Song 3195"_qs);
    EXPECT_LT(hand.list.tracks().size(), 1000);
    EXPECT_EQ(resets.size(), 0) << "a window moving is rows changing, not a new list";

    // Just past the window's end the window grows, with no gap.
    const qint64 start = hand.list.windowStart();
    // These 20 rows end right before the window, so they must join it at the front.
    model.ensureRows(int(start) - 20, int(start) - 1);
    hand.runReads();
    EXPECT_LT(hand.list.windowStart(), start);
    // The window still reaches the end of the list, and the loop below proves it has no gap: each
    // row in it holds the id one above its row number.
    EXPECT_EQ(hand.list.offset(), 3195);
    for (qint64 row = hand.list.windowStart(); row < 3195; ++row)
        ASSERT_EQ(model.trackAt(int(row))->id, row + 1);

    // A new first page (a sort, a filter) is a new list.
    hand.list.loadPage(true);
    hand.runReads();
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(model.rowCount(), 3195);
    EXPECT_EQ(model.trackAt(0)->id, 1);
}
