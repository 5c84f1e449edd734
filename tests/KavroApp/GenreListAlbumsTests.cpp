// The genre list's albums column and its parts: the panel's layout metrics and texts, the track
// area a panel shows for its block's state, the block's loading through the model (a left block
// drops its result, and comes back to the cache without a second fetch), the model's eight-slot
// fetch line, the placeholders' geometry and their stillness under reduce motion, the column's
// displays, and its Play pressed twice.
#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Model/GenreListTrackFetchGate.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreListAlbumBlock.h"
#include "KavroApp/Tags/GenreListAlbumPanel.h"
#include "KavroApp/Tags/GenreListAlbumsColumn.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Audio/AudioOutput.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <condition_variable>
#include <mutex>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace kavro;

namespace {

AlbumSummary listAlbum(const QString& title, qint64 trackCount = 5)
{
    AlbumSummary album;
    album.artist = u"Band"_qs;
    album.album = title;
    album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
    album.trackCount = trackCount;
    return album;
}

QList<Track> listTracks(const QString& album, int count, qint64 firstId = 1)
{
    QList<Track> tracks;
    for (int i = 0; i < count; ++i) {
        Track track;
        track.id = firstId + i;
        track.album = album;
        track.artist = u"Band"_qs;
        track.title = u"%1 %2"_qs.arg(album).arg(i + 1);
        track.durationSeconds = 60;
        tracks.append(track);
    }
    return tracks;
}

// Album reads held on their worker until the test lets them go; counts every read.
class HeldAlbumReads {
public:
    LibraryModel::AlbumTracksReader reader()
    {
        return [this](LibraryRepository&, const ArtworkKey& named, std::optional<qint64>) {
            const QString& album = named.album;
            std::unique_lock lock(m_mutex);
            ++m_started;
            m_cv.notify_all();
            m_cv.wait(lock, [&] { return m_released; });
            return listTracks(album, 3);
        };
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    int started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_started = 0;
    bool m_released = false;
};

class GenreListAlbumsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        model->setDb(database);
        model->setRepository(std::make_shared<LibraryRepository>(database));
    }
    void TearDown() override
    {
        reads.release();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }
    struct JazzRow {
        QString album, title;
        std::optional<int> disc, number;
    };
    // The rows as an indexed folder of the genre Jazz, browsed as the library's only genre.
    void insertJazz(const QList<JazzRow>& rows)
    {
        const qint64 folder = database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/music', x'00', 'Music', 0, 1)"_qs);
            return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
        });
        for (const JazzRow& row : rows) {
            TrackRecord record;
            record.path = u"/music/%1/%2.mp3"_qs.arg(row.album, row.title);
            record.title = row.title;
            record.artist = u"Miles"_qs;
            record.album = row.album;
            record.genre = u"Jazz"_qs;
            record.discNumber = row.disc;
            record.trackNumber = row.number;
            record.durationSeconds = 100;
            record.libraryFolderId = folder;
            database->dbWriter->write([&](Connection& db) { record.insert(db); });
        }
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model->repository()->invalidateBrowseForeignKeyCoverageCache();
        model->setGenres({BrowseTagSummary{u"Jazz"_qs, qint64(rows.size()), qint64(rows.size())}});
    }
    BrowseTagsServices columnServices()
    {
        BrowseTagsServices s;
        s.model = model.get();
        s.settings = &settings;
        s.scheduler = &scheduler;
        s.motion = &motion;
        return s;
    }
    GenreListAlbumPanelServices panelServices()
    {
        GenreListAlbumPanelServices s;
        s.model = model.get();
        s.scheduler = &scheduler;
        s.settings = &settings;
        s.ticker = &ticker;
        return s;
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    ManualClock clock;
    FixedMotionPreference motion{true};
    BrowseSkeletonTicker ticker{clock, motion};
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::unique_ptr<LibraryModel> model;
    HeldAlbumReads reads;
};

} // namespace

TEST(GenreListAlbumPanelLayoutTest, MetricsFollowTheWidthWithTheirBoundariesIncluded)
{
    struct Case {
        double contentWidth;
        int trackCount;
        double layoutWidth, artSize;
        int columns, skeletonRows;
        bool large, medium;
    };
    const Case cases[] = {
        {1048, 20, 1000, 380, 2, 8, true, false},
        {1047.9, 20, 999.9, 380, 1, 12, false, true},
        {688, 2, 640, 380, 1, 3, false, true}, // 592 lowered to 380
        {400, 0, 352, 304, 1, 3, false, false},
        {100, 5, 52, 120, 1, 5, false, false}, // raised to the minimum
        {30, 5, 0, 120, 1, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentWidth);
        const GenreListAlbumPanelLayout::Metrics m = GenreListAlbumPanelLayout::metrics(c.contentWidth, c.trackCount);
        EXPECT_NEAR(m.layoutWidth, c.layoutWidth, 1e-9);
        EXPECT_NEAR(m.artSize, c.artSize, 1e-9);
        EXPECT_EQ(m.columnCount, c.columns);
        EXPECT_EQ(m.skeletonRowCount, c.skeletonRows);
        EXPECT_EQ(m.usesLargeLayout, c.large);
        EXPECT_EQ(m.usesMediumLayout, c.medium);
    }
}

TEST(GenreListAlbumPanelTextTest, YearGenreAndSummaryLines)
{
    AlbumSummary album = listAlbum(u"A"_qs);
    album.year = 1999;
    album.representativeGenre = QString();
    EXPECT_EQ(GenreListAlbumPanelText::yearGenreLine(album, {}), u"1999"_qs) << "an empty genre counts as none";
    album.representativeGenre = u"Jazz"_qs;
    EXPECT_EQ(GenreListAlbumPanelText::yearGenreLine(album, {}), u"1999 \u2013 Jazz"_qs);

    // Neither on the album: the first year and the first non-empty genre of the loaded tracks.
    AlbumSummary bare = listAlbum(u"B"_qs);
    QList<Track> tracks = listTracks(u"B"_qs, 3);
    tracks[0].genre = QString();
    tracks[1].year = 2001;
    tracks[2].genre = u"Soul"_qs;
    EXPECT_EQ(GenreListAlbumPanelText::yearGenreLine(bare, tracks), u"2001 \u2013 Soul"_qs);
    EXPECT_EQ(GenreListAlbumPanelText::yearGenreLine(bare, {}), std::nullopt);

    // With no track loaded the summary reads the album's count (at least 1) and no length; a
    // negative duration counts as nothing.
    bare.trackCount = 5;
    EXPECT_EQ(GenreListAlbumPanelText::tracksSummaryLine(bare, {}), TrackListHelpers::albumTracksSummary(5, 0));
    bare.trackCount = 0;
    EXPECT_EQ(GenreListAlbumPanelText::tracksSummaryLine(bare, {}), TrackListHelpers::albumTracksSummary(1, 0));
    QList<Track> timed = listTracks(u"B"_qs, 3);
    timed[0].durationSeconds = 61;
    timed[1].durationSeconds = -3;
    timed[2].durationSeconds = 120;
    EXPECT_EQ(GenreListAlbumPanelText::tracksSummaryLine(bare, timed), TrackListHelpers::albumTracksSummary(3, 181));
}

TEST_F(GenreListAlbumsTest, APanelShowsNothingPlaceholdersTracksOrTheNoTracksNotice)
{
    GenreListAlbumPanel panel(panelServices());
    panel.resize(700, 400);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    const AlbumSummary album = listAlbum(u"Blue"_qs, 5);
    struct Case {
        QList<Track> tracks;
        bool loading, resolved;
        GenreListAlbumPanel::TrackArea area;
        bool shuffleEnabled;
    };
    const Case cases[] = {
        {{}, false, false, GenreListAlbumPanel::TrackArea::none, false},
        {{}, true, false, GenreListAlbumPanel::TrackArea::skeleton, false},
        {listTracks(u"Blue"_qs, 5), false, true, GenreListAlbumPanel::TrackArea::tracks, true},
        {{}, false, true, GenreListAlbumPanel::TrackArea::notLoaded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.area));
        panel.setInputs({album, c.tracks, c.loading, c.resolved});
        panel.resize(700, panel.heightForWidth(700));
        EXPECT_EQ(panel.trackArea(), c.area);
        EXPECT_EQ(panel.shuffleButton().isEnabled(), c.shuffleEnabled);
        EXPECT_EQ(panel.trackList() != nullptr, c.area == GenreListAlbumPanel::TrackArea::tracks);
        EXPECT_EQ(panel.trackSkeleton() != nullptr, c.area == GenreListAlbumPanel::TrackArea::skeleton);
        if (c.area == GenreListAlbumPanel::TrackArea::notLoaded) {
            ASSERT_TRUE(panel.notLoadedNotice());
            EXPECT_GE(panel.notLoadedNotice()->height(), 120);
            EXPECT_EQ(panel.notLoadedNotice()->accessibleName(), u"No tracks loaded"_qs);
        }
        if (c.area == GenreListAlbumPanel::TrackArea::skeleton)
            EXPECT_EQ(panel.trackSkeleton()->spec().rowCount, 5);
    }

    // Past 16 tracks the list builds lazily; the large arrangement splits it into two columns.
    panel.setInputs({album, listTracks(u"Blue"_qs, 16), false, true});
    EXPECT_FALSE(panel.trackList()->inputs().useLazyStack);
    panel.setInputs({album, listTracks(u"Blue"_qs, 17), false, true});
    EXPECT_TRUE(panel.trackList()->inputs().useLazyStack);
    EXPECT_EQ(panel.trackList()->inputs().columnCount, 1);
    panel.resize(1048, panel.heightForWidth(1048));
    EXPECT_EQ(panel.trackList()->inputs().columnCount, 2);
    EXPECT_EQ(panel.artworkRect().size(), QSizeF(380, 380));
}

// The panel's title and artist read to a screen reader as links named by their texts, whose press
// opens the album and the artist as a click does.
TEST_F(GenreListAlbumsTest, ThePanelsTitleAndArtistReadAsLinksThatFollow)
{
    GenreListAlbumPanel panel(panelServices());
    panel.resize(700, 400);
    panel.setAttribute(Qt::WA_DontShowOnScreen);
    panel.show();
    const AlbumSummary album = listAlbum(u"Blue"_qs, 5);
    panel.setInputs({album, {}, false, false});
    struct Case {
        QWidget* link;
        QString name;
    };
    for (const Case& c : {Case{&panel.titleLink(), album.album}, Case{&panel.artistLink(), album.artist}}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(c.link);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->role(), QAccessible::Link) << c.name.toStdString();
        EXPECT_EQ(read->text(QAccessible::Name), c.name);
        ASSERT_TRUE(read->actionInterface());
        model->navigation.setDrill(std::nullopt);
        read->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(QTest::qWaitFor([&] { return model->navigation.drill().has_value(); }, 3000))
            << c.name.toStdString() << ": the press opened nothing";
    }
}

TEST_F(GenreListAlbumsTest, AClickedTrackPlaysTheWholeAlbumFromItsPlaceInAuthoredOrder)
{
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    GenreListAlbumPanelServices services = panelServices();
    services.engine = &engine;
    GenreListAlbumPanel panel(services);
    const QList<Track> tracks = listTracks(u"Blue"_qs, 5);
    panel.setInputs({listAlbum(u"Blue"_qs), tracks, false, true});
    panel.play(tracks[2]);
    EXPECT_EQ(engine.queue(), tracks);
    ASSERT_TRUE(engine.currentTrack());
    EXPECT_EQ(engine.currentTrack()->id, tracks[2].id);

    Track stranger = tracks[0];
    stranger.id = 99;
    panel.play(stranger); // not among the loaded ones: nothing
    EXPECT_EQ(engine.currentTrack()->id, tracks[2].id);
}

TEST(GenreListTrackFetchGateTest, TheNinthFetchWaitsAndWaitersStartInArrivalOrder)
{
    GenreListTrackFetchGate gate;
    QList<int> started;
    for (int i = 0; i < 10; ++i)
        gate.acquire([&started, i] { started.append(i); });
    EXPECT_EQ(started, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(gate.waiting(), 2);
    gate.release();
    EXPECT_EQ(started.last(), 8);
    gate.release();
    EXPECT_EQ(started.last(), 9);
    EXPECT_EQ(gate.inFlight(), 8);
}

TEST_F(GenreListAlbumsTest, ABlockThatLeavesDropsItsFetchAndComesBackToTheCacheWithoutASecondRead)
{
    model->setAlbumTracksReader(reads.reader());
    const AlbumSummary album = listAlbum(u"Blue"_qs, 3);
    GenreListAlbumBlock block(panelServices(), album);
    block.resize(700, 400);
    // First frame: nothing known, nothing loading.
    EXPECT_TRUE(block.displayTracks().isEmpty());
    EXPECT_FALSE(block.panelTracksLoading());
    EXPECT_FALSE(block.panelTracksResolved());

    block.appear();
    EXPECT_TRUE(block.panelTracksLoading());
    EXPECT_EQ(block.panel().trackArea(), GenreListAlbumPanel::TrackArea::skeleton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.started() == 1; }, 5000));

    // It leaves while the read runs: loading stops and the result is not applied to its state;
    // the model's cache keeps it (and what the panel shows reads it).
    block.disappear();
    EXPECT_FALSE(block.panelTracksLoading());
    EXPECT_EQ(block.panel().trackArea(), GenreListAlbumPanel::TrackArea::none);
    reads.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->instantGenreListAlbumTracks(album).has_value(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(block.isLoadingTracks());
    EXPECT_EQ(block.panel().trackArea(), GenreListAlbumPanel::TrackArea::tracks);

    // Back on screen: the cache answers, with no second fetch.
    block.appear();
    EXPECT_EQ(block.displayTracks().size(), 3);
    EXPECT_TRUE(block.panelTracksResolved());
    EXPECT_FALSE(block.panelTracksLoading());
    EXPECT_EQ(model->genreListTrackFetchCount(), 1u);
    EXPECT_EQ(reads.started(), 1);

    // An album of no tracks resolves at once and never fetches.
    GenreListAlbumBlock empty(panelServices(), listAlbum(u"Silence"_qs, 0));
    empty.appear();
    EXPECT_TRUE(empty.panelTracksResolved());
    EXPECT_FALSE(empty.panelTracksLoading());
    EXPECT_EQ(model->genreListTrackFetchCount(), 1u);
}

TEST_F(GenreListAlbumsTest, AFetchThatFindsNoTracksResolvesTheBlockEmpty)
{
    model->setAlbumTracksReader([](LibraryRepository&, const ArtworkKey&, std::optional<qint64>) {
        return QList<Track>{};
    });
    GenreListAlbumBlock block(panelServices(), listAlbum(u"Ghost"_qs, 4));
    block.resize(700, 400);
    block.appear();
    // The block's own landing ends its loading, a turn after the model's read resolved the album.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !block.panelTracksLoading(); }, 5000));
    EXPECT_TRUE(block.panelTracksResolved());
    EXPECT_EQ(block.panel().trackArea(), GenreListAlbumPanel::TrackArea::notLoaded);
}

TEST(GenreListSkeletonGeometryTest, TrackRowsSplitIntoColumnsWithPeriodicTitleBars)
{
    using S = GenreListAlbumTrackSkeleton;
    const auto columnSizes = [](const S::Geometry& g) {
        QList<int> sizes(g.columns.size(), 0);
        for (const S::RowBars& row : g.rows)
            for (int c = 0; c < g.columns.size(); ++c)
                if (g.columns[c].contains(row.number.center()))
                    ++sizes[c];
        return sizes;
    };
    struct Case {
        int rows, columns;
        QList<int> sizes;
    };
    const Case cases[] = {{7, 2, {4, 3}}, {4, 3, {2, 2, 0}}, {5, 0, {5}}, {5, 1, {5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << "/" << c.columns);
        const S::Geometry g = S::geometry({c.rows, c.columns, TrackRowDensity::readable, false}, 800);
        EXPECT_EQ(columnSizes(g), c.sizes);
    }
    // No rows and no header: nothing at all, no filler.
    EXPECT_EQ(S::geometry({0, 1, TrackRowDensity::readable, false}, 800).height, 0);
    EXPECT_EQ(S::geometry({0, 1, TrackRowDensity::readable, true}, 800).height, 14);
    // Readable rows: 34 tall, a divider between them, a 40-point filler under the column.
    const S::Geometry readable = S::geometry({3, 1, TrackRowDensity::readable, false}, 800);
    EXPECT_EQ(readable.height, 3 * 34 + 2 + 40);
    EXPECT_EQ(readable.dividers.size(), 2);
    // Title bars repeat 88, 72, 80, 58 % of the slot, never under 48; only row 0 is strong.
    const double slot = 800 - 8 - 8 - 38 - 12 - 52 - 12;
    const double fractions[] = {0.88, 0.72, 0.80, 0.58, 0.88};
    const S::Geometry five = S::geometry({5, 1, TrackRowDensity::readable, false}, 800);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(five.rows[i].title.width(), fractions[i] * slot, 1e-9) << i;
        EXPECT_EQ(five.rows[i].strong, i == 0) << i;
    }
    EXPECT_EQ(S::geometry({4, 1, TrackRowDensity::readable, false}, 100).rows[3].title.width(), 48);
    // Density changes the measures, not the rows.
    EXPECT_EQ(S::geometry({3, 1, TrackRowDensity::compact, false}, 800).rows.size(), 3);
    EXPECT_EQ(S::geometry({3, 1, TrackRowDensity::compact, false}, 800).height, 3 * 22 + 2 + 28);
}

TEST(GenreListSkeletonGeometryTest, PanelPlaceholdersVaryTheirBarsByIndexAndMatchThePanelsShape)
{
    namespace S = GenreListAlbumPanelSkeleton;
    const double w = 600;
    EXPECT_EQ(S::titleBarWidth(0, w), std::min(0.55 * w, 280.0));
    EXPECT_EQ(S::subtitleBarWidth(0, w), std::min(0.38 * w, 180.0));
    EXPECT_EQ(S::titleBarWidth(1, w), std::min(0.48 * w, 220.0));
    EXPECT_EQ(S::subtitleBarWidth(1, w), std::min(0.32 * w, 140.0));
    EXPECT_EQ(S::titleBarWidth(3, w), std::min(0.48 * w, 220.0));
    EXPECT_EQ(S::subtitleBarWidth(3, w), std::min(0.38 * w, 180.0));

    // A layout width of 0: the three text bars vanish, the fourth keeps its 96.
    const S::Parts zero = S::parts(0, GenreListAlbumPanelLayout::metrics(30, 8));
    EXPECT_EQ(zero.metadataBars[0].width(), 0);
    EXPECT_EQ(zero.metadataBars[2].width(), 0);
    EXPECT_EQ(zero.metadataBars[3].width(), 96);

    // Large: artwork beside the text, the rows in the metrics' two columns; medium: one column.
    const S::Parts large = S::parts(0, GenreListAlbumPanelLayout::metrics(1100, 8));
    EXPECT_EQ(large.tracks.columnCount, 2);
    EXPECT_EQ(large.artwork, QRectF(24, 30, 380, 380));
    EXPECT_GT(large.metadataBars[0].left(), large.artwork.right());
    const S::Parts medium = S::parts(0, GenreListAlbumPanelLayout::metrics(800, 8));
    EXPECT_EQ(medium.tracks.columnCount, 1);
    EXPECT_GT(medium.tracksOrigin.y(), medium.artwork.bottom());
    // Small: the artwork centred above the text.
    const S::Parts small = S::parts(0, GenreListAlbumPanelLayout::metrics(400, 8));
    EXPECT_NEAR(small.artwork.center().x(), 200, 1e-9);
    EXPECT_GT(small.metadataBars[0].top(), small.artwork.bottom());
}

TEST(GenreListSkeletonMotionTest, NoPlaceholderShimmersUnderReduceMotion)
{
    ManualClock clock;
    FixedMotionPreference motion{false};
    BrowseSkeletonTicker ticker{clock, motion};
    GenreListAlbumTrackSkeleton rows(ticker, {6, 1, TrackRowDensity::readable, true});
    GenreListAlbumsSkeleton albums(ticker, 2, 8);
    ThemeTokens tokens;
    tokens.background = Qt::black;
    tokens.surface = Qt::darkGray;
    tokens.border = Qt::gray;
    albums.setTokens(tokens);
    QList<QWidget*> views{&rows, &albums};
    for (QWidget* view : views) {
        view->resize(900, 700);
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        EXPECT_TRUE(view->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    EXPECT_EQ(rows.accessibleName(), u"Loading tracks"_qs);
    EXPECT_EQ(albums.accessibleName(), u"Loading albums for this genre"_qs);
    // With motion the sweep moves between frames (1.6 s is mid-sweep).
    clock.advance(1.0);
    const QImage rowsBefore = rows.grab().toImage();
    const QImage albumsBefore = albums.grab().toImage();
    clock.advance(0.6);
    EXPECT_NE(rows.grab().toImage(), rowsBefore);
    EXPECT_NE(albums.grab().toImage(), albumsBefore);

    motion.set(true);
    EXPECT_FALSE(ticker.isRunning());
    EXPECT_EQ(rows.shimmerSeconds(), std::nullopt);
    EXPECT_EQ(albums.shimmerSeconds(), std::nullopt);
    const QImage rowsResting = rows.grab().toImage();
    const QImage albumsResting = albums.grab().toImage();
    clock.advance(0.9);
    EXPECT_EQ(rows.grab().toImage(), rowsResting);
    EXPECT_EQ(albums.grab().toImage(), albumsResting);
}

TEST_F(GenreListAlbumsTest, TheColumnSaysWhyItIsEmptyAndListsTheAlbumsAsBlocks)
{
    model->setGenres({BrowseTagSummary{u"Jazz"_qs, 1, 1}});
    BrowseTagsConfig config;
    config.showsGenrePinning = true;
    GenreListAlbumsColumn column(columnServices(), config, &ticker);
    column.resize(800, 600);
    column.setAttribute(Qt::WA_DontShowOnScreen);
    column.show();
    using C = GenreListAlbumsColumn::ContentCase;
    EXPECT_EQ(column.contentCase(), C::noSelection);
    column.setAlbums({}, u"   "_qs);
    EXPECT_EQ(column.emptyState().content().title, u"No genre selected"_qs) << "blank is no search";
    column.setAlbums({}, u"j"_qs);
    EXPECT_EQ(column.contentCase(), C::searchMiss);
    EXPECT_EQ(column.emptyState().content().title, u"No matching search"_qs);

    // An empty genre (the library has none of its albums).
    model->setGenreListSelection(u"Jazz"_qs);
    EXPECT_EQ(column.contentCase(), C::loading) << "loading with nothing shown yet";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->genreListAlbumsLoading(); }, 5000));
    EXPECT_EQ(column.contentCase(), C::emptyGenre);
    EXPECT_EQ(column.emptyState().content().description, u"This genre has no indexed albums yet."_qs);
}

TEST(GenreListAlbumsColumnTest, WidthsPaddingsAndArtworkModeFollowTheirInputs)
{
    EXPECT_EQ(GenreListAlbumsColumn::blockContentWidth(300), 252);
    EXPECT_EQ(GenreListAlbumsColumn::blockContentWidth(40), 0);
    EXPECT_EQ(GenreListAlbumsColumn::bottomPadding(u"compact"_qs, true), 112);
    EXPECT_EQ(GenreListAlbumsColumn::bottomPadding(u"compact"_qs, false), 20);
    EXPECT_EQ(GenreListAlbumsColumn::bottomPadding(u"bar"_qs, true), 20);
    EXPECT_EQ(GenreListAlbumsColumn::albumCountText(1), u"1 album"_qs);
    EXPECT_EQ(GenreListAlbumsColumn::albumCountText(0), u"0 albums"_qs);
    using M = BrowseArtworkLoadMode;
    EXPECT_EQ(GenreListAlbumsColumn::effectiveBrowseArtworkLoadMode(true, true), M::disabled);
    EXPECT_EQ(GenreListAlbumsColumn::effectiveBrowseArtworkLoadMode(false, true), M::previewOnly);
    EXPECT_EQ(GenreListAlbumsColumn::effectiveBrowseArtworkLoadMode(false, false), M::previewAndFull);
}

TEST_F(GenreListAlbumsTest, PlayPressedTwiceQueuesTheFollowingAlbumsOnce)
{
    GenreListAlbumsColumn column(columnServices(), BrowseTagsConfig{}, &ticker);

    // Resolutions held until the test answers them, so two presses overlap.
    struct Held {
        std::shared_ptr<QPromise<QList<Track>>> promise;
        QList<Track> tracks;
    };
    QList<Held> held;
    QList<Track> queue;
    int plays = 0;
    const auto hold = [&held](QList<Track> tracks) {
        auto promise = std::make_shared<QPromise<QList<Track>>>();
        promise->start();
        held.append({promise, std::move(tracks)});
        return promise->future();
    };
    AlbumGridPlaybackPort port;
    port.resolveAlbumTracks = [&](const ArtworkKey& named) { const QString& album = named.album; return hold(listTracks(album, 12)); };
    port.resolveAlbumsTracks = [&](const QList<AlbumSummary>& albums) {
        QList<Track> tracks;
        for (const AlbumSummary& album : albums)
            tracks += listTracks(album.album, 12);
        return hold(tracks);
    };
    port.playAlbumTracks = [&](const QList<Track>& tracks, int, bool) {
        queue = tracks;
        ++plays;
    };
    port.appendToQueue = [&](const QList<Track>& tracks) { queue += tracks; };
    column.setPlaybackPortForTesting(port);

    QList<AlbumSummary> albums;
    for (int i = 1; i <= 40; ++i)
        albums.append(listAlbum(u"A%1"_qs.arg(i), 12));
    const auto answerAll = [&] {
        while (!held.isEmpty()) {
            Held next = held.takeFirst();
            next.promise->addResult(next.tracks);
            next.promise->finish();
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        }
    };
    const auto albumsIn = [&] {
        QStringList names;
        for (const Track& track : queue)
            if (names.isEmpty() || names.last() != track.album)
                names.append(track.album);
        return names;
    };

    struct Case {
        const char* name;
        bool secondPressBeforeAnswers;
    };
    for (const Case c : {Case{"one press", false}, Case{"two quick presses", true}}) {
        SCOPED_TRACE(c.name);
        queue.clear();
        plays = 0;
        column.playFirstVisibleGenreAlbum(albums, u"Jazz"_qs);
        if (c.secondPressBeforeAnswers)
            column.playFirstVisibleGenreAlbum(albums, u"Jazz"_qs);
        answerAll();
        EXPECT_EQ(plays, 1);
        // The first album's 12 play, then 238 tracks of albums 2 to 32 (no duplicates, none past 32).
        EXPECT_EQ(queue.size(), 250);
        const QStringList names = albumsIn();
        EXPECT_EQ(names.first(), u"A1"_qs);
        EXPECT_EQ(names.size(), int(QSet<QString>(names.cbegin(), names.cend()).size()));
        EXPECT_FALSE(names.contains(u"A33"_qs));
    }
}

TEST_F(GenreListAlbumsTest, PlaceholdersShowOnlyForALoadStillRunningAfterTheRevealDelay)
{
    model->setGenres({BrowseTagSummary{u"Jazz"_qs, 1, 1}, BrowseTagSummary{u"Rock"_qs, 1, 1}});
    // A load still running at 0.12 s (its result waits for the event loop) shows placeholders
    // until it ends.
    model->setGenreListSelection(u"Jazz"_qs);
    ASSERT_TRUE(model->genreListAlbumsLoading());
    scheduler.advance(0.11);
    EXPECT_FALSE(model->genreListAlbumsShowsSkeleton());
    scheduler.advance(0.02);
    EXPECT_TRUE(model->genreListAlbumsShowsSkeleton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->genreListAlbumsLoading(); }, 5000));
    EXPECT_FALSE(model->genreListAlbumsShowsSkeleton());

    // One that ends first never shows them.
    model->setGenreListSelection(u"Rock"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->genreListAlbumsLoading(); }, 5000));
    scheduler.advance(0.2);
    EXPECT_FALSE(model->genreListAlbumsShowsSkeleton());
}

TEST_F(GenreListAlbumsTest, ANewGenreDropsTheRunningFetchesWhoseResultsAreNotCached)
{
    model->setAlbumTracksReader(reads.reader());
    model->setGenres({BrowseTagSummary{u"Jazz"_qs, 1, 1}});
    const AlbumSummary album = listAlbum(u"Blue"_qs, 3);
    QFuture<QList<Track>> first = model->fetchGenreListAlbumTracks(album);
    QFuture<QList<Track>> joined = model->fetchGenreListAlbumTracks(album);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reads.started() == 1; }, 5000));
    EXPECT_EQ(model->genreListTrackFetchCount(), 1u) << "the second request joins the first";

    model->setGenreListSelection(u"Jazz"_qs); // a new albums load resets the track fetches
    reads.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished() && joined.isFinished(); }, 5000));
    EXPECT_EQ(first.resultCount(), 0);
    EXPECT_EQ(joined.resultCount(), 0);
    EXPECT_FALSE(model->instantGenreListAlbumTracks(album).has_value());
    EXPECT_EQ(model->genreListTrackFetchGate().inFlight(), 0) << "its slot is free again";
}

// A block scrolled out of reach goes at once, though its deletion waits for the event loop: one left
// showing kept its old width and place over the blocks laid out after it (a narrower window).
TEST_F(GenreListAlbumsTest, ABlockScrolledOutOfReachLeavesTheColumnWhileTheRestFollowItsWidth)
{
    QList<JazzRow> rows;
    for (int album = 1; album <= 12; ++album)
        for (int track = 1; track <= 6; ++track)
            rows.append({u"Album %1"_qs.arg(album, 2, 10, QChar(u'0')), u"Track %1"_qs.arg(track), 1, track});
    insertJazz(rows);
    model->setGenreListSelection(u"Jazz"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->genreDrillAlbums().size() == 12; }, 5000));
    GenreListAlbumsColumn column(columnServices(), BrowseTagsConfig{}, &ticker);
    column.resize(800, 600);
    column.setAttribute(Qt::WA_DontShowOnScreen);
    column.show();
    column.setAlbums(model->genreDrillAlbums(), {});
    ASSERT_EQ(column.contentCase(), GenreListAlbumsColumn::ContentCase::albums);
    const QWidget& content = *column.scrollArea().widget();
    const auto shownBlocks = [&] {
        QList<const GenreListAlbumBlock*> shown;
        for (const GenreListAlbumBlock* block : content.findChildren<GenreListAlbumBlock*>(Qt::FindDirectChildrenOnly))
            if (block->isVisible())
                shown.append(block);
        return shown;
    };
    ASSERT_FALSE(shownBlocks().isEmpty());
    ASSERT_LT(column.blocks().size(), 12) << "the last albums have no block yet";

    // Called outside any event, as a model change is: its deferred deletions wait.
    QScrollBar& bar = *column.scrollArea().verticalScrollBar();
    bar.setValue(bar.maximum());
    column.resize(360, 600);
    QCoreApplication::processEvents();
    const int width = int(GenreListAlbumsColumn::blockContentWidth(column.scrollArea().viewport()->width()));
    const QList<const GenreListAlbumBlock*> shown = shownBlocks();
    ASSERT_FALSE(shown.isEmpty());
    for (const GenreListAlbumBlock* block : shown) {
        EXPECT_TRUE(column.blocks().contains(block)) << "a dropped block still shows at " << block->y();
        EXPECT_EQ(block->width(), width);
    }
}

TEST_F(GenreListAlbumsTest, AShownGenreWarmsItsAlbumsTracksWithOneReadInAlbumOrder)
{
    // Stored out of order: disc 2 first, a track without a number, two without either.
    insertJazz({{u"Kind"_qs, u"d2t1"_qs, 2, 1},   {u"Kind"_qs, u"d1t2"_qs, 1, 2},   {u"Kind"_qs, u"d1none"_qs, 1, {}},
                {u"Kind"_qs, u"d1t1"_qs, 1, 1},   {u"Plain"_qs, u"beta"_qs, {}, {}}, {u"Plain"_qs, u"Alpha"_qs, {}, {}}});
    const quint64 revision = model->genreListTracksCacheRevision();
    model->setGenreListSelection(u"Jazz"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->genreDrillAlbums().size() == 2; }, 5000));
    scheduler.advance(0.1); // the genre's read starts after the turn that shows its albums
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->genreListTracksCacheRevision() > revision; }, 5000));
    const auto titles = [&](const QString& album) {
        QStringList list;
        for (const AlbumSummary& summary : model->genreDrillAlbums())
            if (summary.album == album)
                for (const Track& track : model->instantGenreListAlbumTracks(summary).value_or(QList<Track>{}))
                    list.append(track.title);
        return list;
    };
    EXPECT_EQ(titles(u"Kind"_qs), (QStringList{u"d1none"_qs, u"d1t1"_qs, u"d1t2"_qs, u"d2t1"_qs}));
    EXPECT_EQ(titles(u"Plain"_qs), (QStringList{u"Alpha"_qs, u"beta"_qs}));
    EXPECT_EQ(model->genreListTrackFetchCount(), 0u) << "a small genre needs no per-album fetch";
}

TEST_F(GenreListAlbumsTest, AGenresWarmStoresAStrideOfAlbumsATurnAndStopsForANewGenre)
{
    const qint64 folder = database->dbWriter->write([&](Connection& db) {
        db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/music', x'00', 'Music', 0, 1)"_qs);
        return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
    });
    // Two strides of one-track albums: still a small genre, so no album is fetched on its own.
    const qsizetype albumCount = 2 * LibraryModel::kGenreListWarmStoreStride;
    database->dbWriter->write([&](Connection& db) {
        for (qsizetype i = 0; i < albumCount; ++i) {
            TrackRecord record;
            record.path = u"/music/%1.mp3"_qs.arg(i);
            record.title = u"Song %1"_qs.arg(i);
            record.artist = u"Miles"_qs;
            record.album = u"Album %1"_qs.arg(i);
            record.genre = u"Jazz"_qs;
            record.durationSeconds = 100;
            record.libraryFolderId = folder;
            record.insert(db);
        }
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    for (const bool newGenreBetween : {false, true}) {
        SCOPED_TRACE(newGenreBetween ? "another genre chosen between the strides" : "the genre stays");
        model = std::make_unique<LibraryModel>(scheduler);
        model->setDb(database);
        model->setRepository(std::make_shared<LibraryRepository>(database));
        model->setGenres({BrowseTagSummary{u"Jazz"_qs, albumCount, albumCount}, BrowseTagSummary{u"Blues"_qs, 1, 1}});
        model->setGenreListSelection(u"Jazz"_qs);
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->genreDrillAlbums().size() == albumCount; }, 5000));
        const QList<AlbumSummary> albums = model->genreDrillAlbums();
        const auto stored = [&] {
            return std::count_if(albums.cbegin(), albums.cend(),
                                 [&](const AlbumSummary& album) { return model->instantGenreListAlbumTracks(album).has_value(); });
        };
        const quint64 revision = model->genreListTracksCacheRevision();
        scheduler.advance(0.1); // the genre's read starts after the turn that shows its albums
        ASSERT_TRUE(QTest::qWaitFor([&] { return stored() > 0; }, 5000));
        QCoreApplication::processEvents();
        EXPECT_EQ(stored(), LibraryModel::kGenreListWarmStoreStride) << "one stride in the turn the read landed";
        EXPECT_EQ(model->genreListTracksCacheRevision(), revision) << "counted once the last stride is in";
        // A block of an album the first stride did not reach, as the column makes it.
        const auto waiting = std::find_if(albums.cbegin(), albums.cend(),
                                          [&](const AlbumSummary& album) { return !model->instantGenreListAlbumTracks(album); });
        ASSERT_NE(waiting, albums.cend());
        GenreListAlbumBlock block(panelServices(), *waiting);
        block.resize(700, 400);
        block.setAttribute(Qt::WA_DontShowOnScreen);
        block.show();
        EXPECT_NE(block.panel().trackArea(), GenreListAlbumPanel::TrackArea::tracks);
        if (newGenreBetween)
            model->setGenreListSelection(u"Blues"_qs);
        scheduler.runTurn();
        if (newGenreBetween) {
            EXPECT_EQ(stored(), LibraryModel::kGenreListWarmStoreStride) << "the old genre's rest is not stored";
            EXPECT_EQ(model->genreListTracksCacheRevision(), revision);
            continue;
        }
        EXPECT_EQ(stored(), albumCount);
        EXPECT_EQ(model->genreListTracksCacheRevision(), revision + 1);
        EXPECT_EQ(block.panel().trackArea(), GenreListAlbumPanel::TrackArea::tracks);
        ASSERT_TRUE(block.panel().trackList());
        EXPECT_EQ(block.panel().trackList()->inputs().tracks.size(), 1);
    }
}
