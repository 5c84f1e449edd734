// The Songs list store over a fake reader whose reads the test runs by hand: paging, failures, pages
// dropped by a sort, filter or list change, preview mode; and once over a real library with the
// store's own worker pool, checked against sqlite3.
#include "Support/FakeLibraryReading.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SongsBrowseStore.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/AudioFixtures.h"

#include <gtest/gtest.h>
#include <mutex>
#include <QSignalSpy>
#include <QTest>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

using namespace kavro;

namespace {

Track pagedSong(qint64 id)
{
    Track t;
    t.id = id;
    t.path = QStringLiteral("/m/%1.mp3").arg(id);
    t.title = QStringLiteral("Song %1").arg(id, 4, 10, QLatin1Char('0'));
    t.artist = QStringLiteral("Artist %1").arg(id % 7);
    t.album = QStringLiteral("Album %1").arg(id % 11);
    return t;
}

// N songs: title order is id order, every other sort the reverse; a search keeps titles containing it.
class PagedSongs final : public test::FakeLibraryReading {
public:
    struct Call {
        QString query;
        qint64 offset = 0;
        qint64 limit = 0;
        SongsSortKey sort = SongsSortKey::title;
        bool ascending = true;
        Qt::HANDLE thread = nullptr;
    };

    explicit PagedSongs(int count)
    {
        for (int id = 1; id <= count; ++id)
            all.append(pagedSong(id));
    }

    LibraryPage tracksPage(qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) override
    {
        return page({}, offset, limit, sort, ascending);
    }
    LibraryPage searchTracksPage(const QString& query, qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) override
    {
        return page(query, offset, limit, sort, ascending);
    }

    // The count and length alone: no page read, so no call recorded.
    TrackListTotals trackTotals(const QString& query) override
    {
        TrackListTotals totals;
        for (const Track& t : all)
            if (query.isEmpty() || t.title.contains(query)) {
                ++totals.count;
                totals.seconds += t.durationSeconds;
            }
        return totals;
    }

    QList<Call> takeCalls()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }

    QList<Track> all;
    std::atomic_bool failNext = false;

private:
    LibraryPage page(const QString& query, qint64 offset, qint64 limit, SongsSortKey sort, bool ascending)
    {
        {
            std::lock_guard lock(mutex);
            calls.append({query, offset, limit, sort, ascending, QThread::currentThreadId()});
        }
        if (failNext.exchange(false))
            throw LibraryRepositoryError(LibraryRepositoryError::Kind::trackNotFound);
        QList<Track> list;
        for (const Track& t : all)
            if (query.isEmpty() || t.title.contains(query))
                list.append(t);
        if (sort != SongsSortKey::title || !ascending)
            std::reverse(list.begin(), list.end());
        return {list.mid(offset, limit), list.size(), offset, limit};
    }

    std::mutex mutex;
    QList<Call> calls;
};

QList<qint64> songIds(const QList<Track>& tracks)
{
    QList<qint64> ids;
    for (const Track& t : tracks)
        ids.append(t.id);
    return ids;
}

QList<qint64> songIdRange(qint64 from, qint64 to) // inclusive, either direction
{
    QList<qint64> ids;
    for (qint64 id = from; from <= to ? id <= to : id >= to; id += from <= to ? 1 : -1)
        ids.append(id);
    return ids;
}

class SongsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.bind(reader);
        store.setPageRunnerForTesting([this](std::function<void()> read) { reads.append(std::move(read)); });
    }

    // Runs one waiting read (the oldest by default), then applies what it sent back.
    void runRead(int index = 0)
    {
        ASSERT_LT(index, reads.size());
        reads.takeAt(index)();
        scheduler.runDue();
    }
    void runReads()
    {
        while (!reads.isEmpty())
            runRead();
    }
    // A completion that records what it was called with.
    SongsBrowseStore::LoadCompletion record(QStringList& outcomes)
    {
        return [&outcomes](std::exception_ptr error) {
            if (!error)
                return outcomes.append(u"ok"_qs);
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                outcomes.append(LibraryErrorDescription::userMessage(e));
            }
        };
    }

    ManualScheduler scheduler;
    std::shared_ptr<PagedSongs> reader = std::make_shared<PagedSongs>(450);
    SongsBrowseStore store{scheduler};
    QList<std::function<void()>> reads;
};

TEST_F(SongsStoreTest, PagesLoadAs200Then400Then450WithNoRepeatOrGap)
{
    QSignalSpy tracksChanged(&store, &SongsBrowseStore::tracksChanged);
    store.loadPage(true);
    EXPECT_TRUE(store.isLoading());
    EXPECT_TRUE(store.isRefreshing());
    EXPECT_TRUE(store.tracks().isEmpty()) << "nothing lands before the read comes back";
    runReads();

    const struct {
        qsizetype rows;
        bool hasMore;
    } steps[] = {{200, true}, {400, true}, {450, false}};
    for (const auto& step : steps) {
        if (step.rows > 200) {
            store.loadMoreIfNeeded(store.tracks().first()); // not the last row: nothing
            EXPECT_TRUE(reads.isEmpty()) << step.rows;
            store.loadMoreIfNeeded(pagedSong(store.tracks().last().id)); // ids are compared, not whole tracks
            EXPECT_TRUE(store.isLoading());
            EXPECT_FALSE(store.isRefreshing());
            store.loadMoreIfNeeded(store.tracks().last()); // already loading: nothing more
            EXPECT_EQ(reads.size(), 1) << step.rows;
            runReads();
        }
        EXPECT_EQ(store.tracks().size(), step.rows);
        EXPECT_EQ(store.offset(), step.rows);
        EXPECT_EQ(store.totalCount(), 450);
        EXPECT_EQ(store.hasMore(), step.hasMore) << step.rows;
        EXPECT_FALSE(store.isLoading());
        EXPECT_FALSE(store.isRefreshing());
    }
    EXPECT_EQ(songIds(store.tracks()), songIdRange(1, 450));
    EXPECT_EQ(tracksChanged.count(), 3) << "one change per page";

    QList<std::pair<qint64, qint64>> asked;
    for (const auto& call : reader->takeCalls())
        asked.append({call.offset, call.limit});
    EXPECT_EQ(asked, (QList<std::pair<qint64, qint64>>{{0, 200}, {200, 200}, {400, 200}}));

    store.loadMoreIfNeeded(store.tracks().last()); // the end: nothing
    EXPECT_TRUE(reads.isEmpty());
}

// A list that moved under the loaded rows between two pages (tracks added ahead of them, or one
// moved up with the count unchanged): the next page is not appended to it; the loaded range and
// that page are read again in one go, so no row repeats and every track lists once. A reload after
// a library change reads the loaded range again in place, without the refresh state.
TEST_F(SongsStoreTest, AListThatMovedUnderTheLoadedRowsIsReadAgainNotAppended)
{
    QStringList outcomes;
    store.loadPage(true);
    runReads();
    store.loadPage(false);
    runReads();
    ASSERT_EQ(store.tracks().size(), 400);
    for (int i = 0; i < 50; ++i) {
        Track added = pagedSong(1000 + i);
        added.title = QStringLiteral("A %1").arg(i);
        reader->all.prepend(added); // sorts first
    }
    reader->takeCalls();
    store.loadPage(false, record(outcomes));
    runReads();
    const QList<PagedSongs::Call> calls = reader->takeCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(std::make_pair(calls[0].offset, calls[0].limit), std::make_pair(qint64(400), qint64(200)));
    EXPECT_EQ(std::make_pair(calls[1].offset, calls[1].limit), std::make_pair(qint64(0), qint64(600)));
    EXPECT_EQ(songIds(store.tracks()), songIds(reader->all)) << "500 rows, each once";
    EXPECT_EQ(store.totalCount(), 500);
    EXPECT_FALSE(store.hasMore());
    EXPECT_EQ(outcomes, QStringList{u"ok"_qs});

    // Same count, one track moved to the top: the next page would repeat a loaded row.
    store.reset();
    store.loadPage(true);
    runReads();
    reader->all.move(300, 0);
    store.loadPage(false);
    runReads();
    EXPECT_EQ(songIds(store.tracks()), songIds(reader->all.mid(0, 400)));

    // After a library change: the loaded range again, in place.
    reader->all.move(450, 0);
    QSignalSpy refreshing(&store, &SongsBrowseStore::isRefreshingChanged);
    reader->takeCalls();
    store.reloadLoadedRange();
    runReads();
    ASSERT_EQ(reader->takeCalls().size(), 1);
    EXPECT_EQ(songIds(store.tracks()), songIds(reader->all.mid(0, 400)));
    EXPECT_TRUE(refreshing.isEmpty());
    EXPECT_TRUE(store.hasMore());

    // A reload landing while the next page is read, after a track was added: that page is dropped,
    // and paging from the reloaded rows still reaches every track.
    reader->all.prepend(pagedSong(1001));
    store.loadPage(false);
    store.reloadLoadedRange();
    runReads();
    EXPECT_EQ(songIds(store.tracks()), songIds(reader->all.mid(0, 400)));
    ASSERT_TRUE(store.hasMore());
    store.loadPage(false);
    runReads();
    EXPECT_EQ(songIds(store.tracks()), songIds(reader->all)) << "501 rows, each once";
    EXPECT_FALSE(store.hasMore());
}

TEST_F(SongsStoreTest, AFailingPageKeepsRowsOffsetAndCount)
{
    QStringList outcomes;
    store.loadPage(true);
    runReads();
    store.loadPage(false);
    runReads();

    reader->failNext = true;
    store.loadPage(false, record(outcomes));
    runReads();
    EXPECT_EQ(outcomes, QStringList{u"That track is no longer in the library."_qs});
    EXPECT_EQ(songIds(store.tracks()), songIdRange(1, 400));
    EXPECT_EQ(store.offset(), 400);
    EXPECT_EQ(store.totalCount(), 450);
    EXPECT_TRUE(store.hasMore());
    EXPECT_FALSE(store.isLoading());

    // The same page asked again carries on where the rows end.
    store.loadPage(false, record(outcomes));
    runReads();
    EXPECT_EQ(outcomes.last(), u"ok"_qs);
    EXPECT_EQ(songIds(store.tracks()), songIdRange(1, 450));

    // A failed reset keeps the rows but asks for no more until a reset succeeds.
    reader->failNext = true;
    store.loadPage(true, record(outcomes));
    runReads();
    EXPECT_EQ(outcomes.size(), 3);
    EXPECT_EQ(store.tracks().size(), 450);
    EXPECT_FALSE(store.hasMore());
    EXPECT_FALSE(store.isLoading());
    EXPECT_FALSE(store.isRefreshing());
}

TEST_F(SongsStoreTest, AChangeOfSortFilterOrListDropsThePagesAskedBeforeIt)
{
    const struct {
        const char* name;
        std::function<void(SongsBrowseStore&)> change;
        QList<qint64> firstPageAfter;
    } changes[] = {
        {"sort", [](SongsBrowseStore& s) { s.setSort(SongsSortKey::artist, false); }, songIdRange(450, 251)},
        {"filter", [](SongsBrowseStore& s) { s.setFilterQuery(u" Song 01 \n"_qs); }, songIdRange(100, 199)},
        {"reset", [](SongsBrowseStore& s) { s.reset(); }, songIdRange(1, 200)},
    };
    for (const auto& c : changes) {
        SongsBrowseStore s{scheduler};
        s.bind(reader);
        s.setPageRunnerForTesting([this](std::function<void()> read) { reads.append(std::move(read)); });
        QStringList outcomes;
        s.loadPage(true);
        runReads();
        s.loadPage(false, record(outcomes)); // in flight when the change comes
        s.loadPage(false, record(outcomes)); // waiting behind it
        c.change(s);
        EXPECT_FALSE(s.isLoading()) << c.name;
        EXPECT_FALSE(s.hasMore()) << c.name;
        s.loadPage(true, record(outcomes));
        ASSERT_EQ(reads.size(), 2) << c.name;

        runRead(1); // the new list's page comes back first
        EXPECT_EQ(songIds(s.tracks()), c.firstPageAfter) << c.name;
        runRead(0); // the stale page, after it: dropped
        EXPECT_EQ(songIds(s.tracks()), c.firstPageAfter) << c.name;
        EXPECT_EQ(s.offset(), c.firstPageAfter.size()) << c.name;
        EXPECT_EQ(outcomes, QStringList{u"ok"_qs}) << c.name << ": only the new page reports";
        EXPECT_TRUE(reads.isEmpty()) << c.name << ": the waiting page went with the old list";
        EXPECT_FALSE(s.isLoading()) << c.name;
    }
    reader->takeCalls();

    // Stale page first: it is dropped and does not end the new load.
    store.loadPage(true);
    runReads();
    store.loadPage(false);
    store.setSort(SongsSortKey::album, true);
    store.loadPage(true);
    runRead(0);
    EXPECT_EQ(songIds(store.tracks()), songIdRange(1, 200));
    EXPECT_TRUE(store.isLoading());
    runRead(0);
    EXPECT_EQ(songIds(store.tracks()), songIdRange(450, 251));
    const auto calls = reader->takeCalls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ((std::tuple{calls[2].offset, calls[2].sort, calls[2].ascending}), (std::tuple{qint64(0), SongsSortKey::album, true}));
}

TEST_F(SongsStoreTest, NextPagesAskedTogetherRunOneAfterTheOther)
{
    store.loadPage(true);
    store.loadPage(false);
    store.loadPage(false);
    EXPECT_EQ(reads.size(), 1) << "a reset load has no stale page to wait for; next pages wait for it";
    runReads();
    EXPECT_EQ(songIds(store.tracks()), songIdRange(1, 450));
    QList<qint64> offsets;
    for (const auto& call : reader->takeCalls())
        offsets.append(call.offset);
    EXPECT_EQ(offsets, (QList<qint64>{0, 200, 400}));
}

TEST_F(SongsStoreTest, AFilterIsTrimmedAndReadThroughTheSearchPages)
{
    store.setFilterQuery(u"  Song 02\n\t"_qs);
    EXPECT_EQ(store.filterQuery(), u"Song 02"_qs);
    store.loadPage(true);
    runReads();
    EXPECT_EQ(songIds(store.tracks()), songIdRange(200, 299));
    EXPECT_FALSE(store.hasMore());
    auto calls = reader->takeCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].query, u"Song 02"_qs);

    store.setFilterQuery(u" \n"_qs);
    store.loadPage(true);
    runReads();
    calls = reader->takeCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].query.isEmpty()) << "a blank filter reads the whole list";
    EXPECT_EQ(store.totalCount(), 450);
}

TEST_F(SongsStoreTest, PreviewServesItsFixedListFilteredByTitleArtistOrAlbum)
{
    Track a = pagedSong(1), b = pagedSong(2), c = pagedSong(3);
    a.title = u"Blue Monday"_qs;
    b.artist = u"BLUR"_qs;
    c.album = u"Bluebird"_qs;
    store.applyPreview({a, b, c, pagedSong(4)});
    EXPECT_EQ(store.tracks().size(), 4);
    EXPECT_EQ(store.totalCount(), 4);

    store.setFilterQuery(u"blu"_qs);
    store.setSort(SongsSortKey::artist, false); // sort plays no part in preview
    store.loadPage(false);
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(songIds(store.tracks()), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(store.totalCount(), 3);
    EXPECT_EQ(store.offset(), 3);

    store.reset();
    EXPECT_EQ(store.filterQuery(), QString());
    EXPECT_EQ(store.tracks().size(), 4);

    store.clearPreview();
    store.loadPage(true);
    runReads();
    EXPECT_EQ(store.totalCount(), 450) << "back to the reader";
}

TEST_F(SongsStoreTest, WithoutAReaderALoadChangesNothing)
{
    SongsBrowseStore unbound{scheduler};
    QStringList outcomes;
    unbound.loadPage(true, record(outcomes));
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(outcomes, QStringList{u"ok"_qs});
    EXPECT_FALSE(unbound.isLoading());
    EXPECT_EQ(unbound.totalCount(), 0);
}

TEST_F(SongsStoreTest, PagesAreReadOnTheStoresPoolAndAppliedOnTheMainThread)
{
    SongsBrowseStore pooled; // the application's scheduler and the store's own workers
    pooled.bind(reader);
    QList<Qt::HANDLE> appliedOn;
    pooled.loadPage(true, [&](std::exception_ptr) { appliedOn.append(QThread::currentThreadId()); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !appliedOn.isEmpty(); }, 10000));
    EXPECT_EQ(appliedOn.first(), QThread::currentThreadId());
    EXPECT_EQ(pooled.tracks().size(), 200);
    const auto calls = reader->takeCalls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_NE(calls[0].thread, QThread::currentThreadId());
}

// --- The model's side ---

class SongsModelTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        model->songsBrowse.bind(reader);
        model->songsBrowse.setPageRunnerForTesting([this](std::function<void()> read) { reads.append(std::move(read)); });
        model->navigation.setSection(LibraryNavigation::Section::songs);
    }
    void runReads()
    {
        while (!reads.isEmpty()) {
            reads.takeFirst()();
            scheduler.runDue();
        }
    }

    ManualScheduler scheduler;
    std::shared_ptr<PagedSongs> reader = std::make_shared<PagedSongs>(450);
    QList<std::function<void()>> reads;
    std::unique_ptr<LibraryModel> model;
};

TEST_F(SongsModelTest, TheFilterWaitsForTypingToStopThenReloadsFromTheTop)
{
    LibraryModel& m = *model;
    m.scheduleSongsFilterUpdate(u"S"_qs);
    scheduler.advance(0.1);
    m.scheduleSongsFilterUpdate(u"Song 03 "_qs);
    EXPECT_EQ(m.songsFilterQuery(), u"Song 03 "_qs);
    scheduler.advance(0.179);
    EXPECT_TRUE(reads.isEmpty());
    EXPECT_EQ(m.songsBrowse.filterQuery(), QString());
    scheduler.advance(0.002);
    EXPECT_EQ(m.songsBrowse.filterQuery(), u"Song 03"_qs);
    runReads();
    EXPECT_EQ(songIds(m.songsBrowse.tracks()), songIdRange(300, 399));
    EXPECT_EQ(reader->takeCalls().size(), 1) << "the first keystroke never reached the library";

    // Clearing the field is debounced the same way and brings the whole list back.
    m.scheduleSongsFilterUpdate(QString());
    scheduler.advance(0.18);
    runReads();
    EXPECT_EQ(m.songsBrowse.totalCount(), 450);

    // Away from Songs the filter is stored but nothing loads.
    m.navigation.setSection(LibraryNavigation::Section::albums);
    m.scheduleSongsFilterUpdate(u"Song 1"_qs);
    scheduler.advance(0.2);
    EXPECT_EQ(m.songsBrowse.filterQuery(), u"Song 1"_qs);
    EXPECT_TRUE(reads.isEmpty());
}

TEST_F(SongsModelTest, CancellingTheFilterAsksForAReloadOnlyWhenOneWasInForce)
{
    const struct {
        const char* name;
        QString typed;
        bool settle;
        bool needsReload;
    } cases[] = {
        {"nothing typed", QString(), true, false},
        {"blank typed", u"  "_qs, true, false},
        {"pending text", u"abc"_qs, false, true},
        {"settled filter", u"abc"_qs, true, true},
    };
    for (const auto& c : cases) {
        LibraryModel m(scheduler);
        m.songsBrowse.bind(reader);
        m.songsBrowse.setPageRunnerForTesting([](std::function<void()>) {});
        if (!c.typed.isNull())
            m.scheduleSongsFilterUpdate(c.typed);
        if (c.settle)
            scheduler.advance(0.2);
        m.cancelSongsFilterUpdate();
        scheduler.advance(0.2); // a cancelled debounce never fires
        EXPECT_EQ(m.songsBrowseNeedsReload, c.needsReload) << c.name;
        EXPECT_EQ(m.songsFilterQuery(), QString()) << c.name;
        EXPECT_EQ(m.songsBrowse.filterQuery(), QString()) << c.name;
    }
}

TEST_F(SongsModelTest, PagesLoadOnlyWhileSongsShowsAndFailuresBecomeTheLastError)
{
    LibraryModel& m = *model;
    m.navigation.setSection(LibraryNavigation::Section::albums);
    m.loadSongsPage(true);
    m.navigation.setSection(LibraryNavigation::Section::songs);
    m.navigation.setDrill(LibraryNavigation::DrillRoute::album({u"A"_qs, u"B"_qs}));
    m.loadSongsPage(true);
    EXPECT_TRUE(reads.isEmpty());

    m.navigation.setDrill(std::nullopt);
    m.loadSongsPage(true);
    runReads();
    EXPECT_EQ(m.songsBrowse.tracks().size(), 200);
    reader->failNext = true;
    m.loadSongsPage(false);
    runReads();
    EXPECT_EQ(m.lastError(), u"That track is no longer in the library."_qs);
    EXPECT_EQ(m.songsBrowse.tracks().size(), 200);
}

TEST(SongsSortKeys, TrackTableColumnsMapToSongsSortKeys)
{
    using C = TrackListColumnID;
    const std::pair<C, std::optional<SongsSortKey>> cases[] = {
        {C::title, SongsSortKey::title},         {C::artist, SongsSortKey::artist},
        {C::album, SongsSortKey::album},         {C::year, SongsSortKey::year},
        {C::trackNumber, SongsSortKey::trackNumber}, {C::discNumber, SongsSortKey::discNumber},
        {C::duration, SongsSortKey::duration},   {C::rating, SongsSortKey::rating},
        {C::plays, SongsSortKey::plays},         {C::lastPlayed, SongsSortKey::recentlyPlayed},
        {C::genre, std::nullopt},                {C::artwork, std::nullopt},
    };
    for (const auto& [column, key] : cases)
        EXPECT_EQ(LibraryModel::songsSortKey(column), key) << int(column);
}

// --- A real library, the store's own workers ---

class SongsLibraryTest : public test::TemporaryLibraryTest {};

TEST_F(SongsLibraryTest, LoadingToTheEndListsExactlyTheTracksSqliteCountsAsVisible)
{
    LibraryModel m;
    m.bootstrapCore();
    ASSERT_TRUE(m.isLibraryCoreReady()) << m.lastError().value_or(QString()).toStdString();
    // 1,000 shown tracks, 50 in a hidden folder, and 40 imported copies of shown ones.
    m.db()->dbWriter->write([](Connection& db) {
        db.execute(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/shown', x'00', 'Shown', 10, 1), ('/hidden', x'00', 'Hidden', 11, 0);"_qs);
        const auto folder = [&](const char16_t* prefix) {
            return *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = ?"_qs, QString::fromUtf16(prefix));
        };
        const qint64 shown = folder(u"/shown"), hidden = folder(u"/hidden");
        for (int i = 0; i < 1090; ++i) {
            TrackRecord r;
            const bool inHidden = i >= 1000 && i < 1050;
            r.path = QStringLiteral("%1/%2.mp3").arg(inHidden ? u"/hidden"_qs : u"/shown"_qs).arg(i);
            r.title = QStringLiteral("Title %1").arg((i * 37) % 101); // many equal titles: the id breaks ties
            r.artist = QStringLiteral("Artist %1").arg(i % 13);
            r.album = QStringLiteral("Album %1").arg(i % 29);
            r.libraryFolderId = inHidden ? hidden : shown;
            r.durationSeconds = 60 + (i % 9) * 17.25;
            if (i >= 1050)
                r.originTrackId = i - 1050 + 1; // copies of the first shown rows
            r.insert(db);
        }
    });
    m.navigation.setSection(LibraryNavigation::Section::songs);
    const QString listed = u"FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1"
                           " AND NOT EXISTS (SELECT 1 FROM tracks o JOIN library_folders g ON g.id = o.library_folder_id"
                           " WHERE o.id = t.origin_track_id AND g.is_visible = 1)"_qs;

    const auto waitForPage = [&] { return QTest::qWaitFor([&] { return !m.songsBrowse.isLoading(); }, 10000); };
    m.loadSongsPage(true);
    ASSERT_TRUE(waitForPage());
    const QString visible = sqlite(
        u"SELECT count(*) FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1"
        " AND NOT EXISTS (SELECT 1 FROM tracks o JOIN library_folders g ON g.id = o.library_folder_id"
        " WHERE o.id = t.origin_track_id AND g.is_visible = 1);"_qs);
    EXPECT_EQ(visible, u"1000"_qs);
    EXPECT_EQ(QString::number(m.songsBrowse.totalCount()), visible);
    // The first page already times the whole list the count names, plain and filtered.
    EXPECT_EQ(QString::number(m.songsBrowse.totalSeconds(), 'f', 2), sqlite(u"SELECT printf('%.2f', SUM(t.duration_seconds)) "_qs + listed + u';'));
    // Filtered: what its first page says is what all its rows hold once read.
    m.songsBrowse.setFilterQuery(u"Album 1"_qs);
    m.loadSongsPage(true);
    ASSERT_TRUE(waitForPage());
    const qint64 filteredCount = m.songsBrowse.totalCount();
    const double filteredSeconds = m.songsBrowse.totalSeconds();
    ASSERT_TRUE(m.songsBrowse.hasMore());
    bool rest = false;
    m.loadSongsRest([&] { rest = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return rest; }, 10000));
    double summed = 0;
    for (const Track& t : m.songsBrowse.tracks())
        summed += t.durationSeconds;
    EXPECT_EQ(m.songsBrowse.tracks().size(), filteredCount);
    EXPECT_DOUBLE_EQ(summed, filteredSeconds);
    m.songsBrowse.setFilterQuery(QString());
    m.loadSongsPage(true);
    ASSERT_TRUE(waitForPage());

    int pages = 1;
    while (m.songsBrowse.hasMore() && pages < 20) {
        m.songsBrowse.loadMoreIfNeeded(m.songsBrowse.tracks().last());
        ASSERT_TRUE(waitForPage());
        ++pages;
    }
    EXPECT_FALSE(m.lastError());
    EXPECT_EQ(pages, 5);
    const QStringList expected = sqlite(
        u"SELECT t.id FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1"
        " AND NOT EXISTS (SELECT 1 FROM tracks o JOIN library_folders g ON g.id = o.library_folder_id"
        " WHERE o.id = t.origin_track_id AND g.is_visible = 1) ORDER BY t.title COLLATE NOCASE, t.id;"_qs)
                                     .split(u'\n');
    QStringList loaded;
    for (const Track& t : m.songsBrowse.tracks())
        loaded.append(QString::number(t.id));
    EXPECT_EQ(loaded, expected) << "every visible track once, in title order";

    // The rest in one read, as Ctrl+End asks: from the first page to the very last row.
    m.loadSongsPage(true);
    ASSERT_TRUE(waitForPage());
    bool done = false;
    m.loadSongsRest([&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_FALSE(m.songsBrowse.hasMore());
    loaded.clear();
    for (const Track& t : m.songsBrowse.tracks())
        loaded.append(QString::number(t.id));
    EXPECT_EQ(loaded, expected);
}

// Paging Songs across a real indexing run that adds tracks sorting before every loaded row: a page
// asked for while the run commits, then the rest of the list. No row repeats and every new track
// lists, in the order sqlite3 reads.
TEST_F(SongsLibraryTest, PagingAcrossAnIndexingRunRepeatsNothingAndMissesNoNewTrack)
{
    settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
    LibraryModel m;
    m.bootstrapCore();
    ASSERT_TRUE(m.isLibraryCoreReady()) << m.lastError().value_or(QString()).toStdString();
    m.db()->dbWriter->write([](Connection& db) {
        db.execute(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/shown', x'00', 'Shown', 10, 1);"_qs);
        const qint64 shown = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/shown'"_qs);
        for (int i = 0; i < 450; ++i) {
            TrackRecord r;
            r.path = QStringLiteral("/shown/%1.mp3").arg(i);
            r.title = QStringLiteral("Title %1").arg(i, 3, 10, QLatin1Char('0'));
            r.artist = u"Artist"_qs;
            r.album = u"Album"_qs;
            r.browseAlbumDisplayArtist = u"Artist"_qs; // stored as indexing stores it
            r.libraryFolderId = shown;
            r.insert(db);
        }
    });
    // The lists the app holds once these rows were indexed: with no albums known, the run's first
    // live refresh would take the window to Albums as it does for a first library.
    m.reloadBrowseMetadata(false);
    ASSERT_FALSE(m.albums().isEmpty());
    QTemporaryDir media;
    QDir dir(media.path());
    dir.mkpath(u"New/a"_qs);
    QList<test::AudioFileSpec> files;
    for (int i = 0; i < 2; ++i)
        files.append({QStringLiteral("%1.wav").arg(i), u"sine=frequency=440:duration=0.1"_qs,
                      {u"-metadata"_qs, QStringLiteral("title=0 New %1").arg(i)}});
    test::makeAudioFiles(QDir(dir.filePath(u"New/a"_qs)), files);
    m.navigation.setSection(LibraryNavigation::Section::songs);
    const auto waitForPage = [&] { return QTest::qWaitFor([&] { return !m.songsBrowse.isLoading(); }, 10000); };
    m.loadSongsPage(true);
    ASSERT_TRUE(waitForPage());
    m.loadSongsPage(false);
    ASSERT_TRUE(waitForPage());
    ASSERT_EQ(m.songsBrowse.tracks().size(), 400);

    bool indexed = false;
    m.addLibraryFolder(dir.filePath(u"New"_qs), [&] { indexed = true; });
    // The next page, asked for once the run has committed its first new track.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sqlite(u"SELECT count(*) FROM tracks WHERE title LIKE '0 New%'"_qs) != u"0"_qs; }, 20000));
    m.loadSongsPage(false);
    // The run's end reloads the lists and takes the window to Albums, where the new music shows; it
    // may land before, between or after the pages above. Back in Songs the rest pages on from
    // whatever that reload left: the rows it re-read, never fewer tracks than the library holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return indexed; }, 20000));
    ASSERT_TRUE(waitForPage());
    m.selectSection(LibraryNavigation::Section::songs, true);
    ASSERT_TRUE(waitForPage());
    for (int guard = 0; m.songsBrowse.hasMore() && guard < 10; ++guard) {
        m.loadSongsPage(false);
        ASSERT_TRUE(waitForPage());
    }
    EXPECT_FALSE(m.lastError());
    const QStringList expected = sqlite(u"SELECT id FROM tracks ORDER BY title COLLATE NOCASE, id;"_qs).split(u'\n');
    ASSERT_EQ(expected.size(), 452);
    QStringList loaded;
    for (const Track& t : m.songsBrowse.tracks())
        loaded.append(QString::number(t.id));
    EXPECT_EQ(loaded, expected) << "each track once, the new ones first";
    EXPECT_EQ(m.songsBrowse.totalCount(), 452);
}

} // namespace
