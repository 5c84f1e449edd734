// The Songs surface over a real generated library: the title and count against sqlite3's own count,
// paging to the end through the table view, and a double-click playing the loaded list (offline
// engine).
#include "KavroApp/TrackList/TrackListTableRow.h"
#include <gtest/gtest.h>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/BrowseArtworkMemoryCache.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/FakeArtworkSource.h"

using namespace kavro;

namespace {

class SongsSurfaceTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        test::TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        engine->onInteractionEvent = [this](const QString& name, const PlaybackEngine::InteractionFields& fields) {
            if (name == u"playback.playAlbumTracks")
                plays.append(fields);
        };
    }
    void TearDown() override
    {
        view.reset();
        engine.reset();
        model.reset();
        test::TemporaryLibraryTest::TearDown();
    }

    // `shown` tracks in a visible folder and `hidden` in a hidden one.
    void seed(int shown, int hidden)
    {
        model->db()->dbWriter->write([&](Connection& db) {
            db.execute(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                      " VALUES ('/shown', x'00', 'Shown', 10, 1), ('/hidden', x'00', 'Hidden', 11, 0);"));
            const qint64 shownId = *db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = '/shown'"));
            const qint64 hiddenId = *db.fetchOneInt64(QStringLiteral("SELECT id FROM library_folders WHERE path_prefix = '/hidden'"));
            const int total = shown + hidden;
            for (int i = 0; i < total; ++i) {
                const bool inHidden = i % 50 == 7 && hidden-- > 0;
                TrackRecord r;
                r.path = QStringLiteral("%1/%2.mp3").arg(inHidden ? QStringLiteral("/hidden") : QStringLiteral("/shown")).arg(i);
                r.title = QStringLiteral("Title %1").arg((i * 37) % 997); // equal titles: the id breaks ties
                r.artist = QStringLiteral("Artist %1").arg(i % 13);
                r.album = QStringLiteral("Album %1").arg(i % 29);
                r.libraryFolderId = inHidden ? hiddenId : shownId;
                r.insert(db);
            }
        });
    }
    void makeView()
    {
        model->navigation.setSection(LibraryNavigation::Section::songs);
        view = std::make_unique<SongsListView>(*model, engine.get(), scheduler);
        view->resize(1280, 800);
    }
    bool waitForPage()
    {
        return QTest::qWaitFor([&] { return !model->songsBrowse.isLoading(); }, 10000);
    }
    ConfigurableTrackTable& table() const { return view->list().table(); }

    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<SongsListView> view;
    QList<PlaybackEngine::InteractionFields> plays;
};

TEST_F(SongsSurfaceTest, GeneratedLibraryTitlesPagesToTheEndAndPlaysFromADoubleClickedRow)
{
    seed(5000, 100);
    const QString visible = sqlite(QStringLiteral(
        "SELECT count(*) FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1;"));
    ASSERT_EQ(visible, QStringLiteral("5000"));

    makeView();
    TrackTableModel& rows = table().rows();
    QList<int> pageSizes;
    QObject::connect(&rows, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) {
        pageSizes.append(last - first + 1);
    });
    view->show();
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Songs (%1)").arg(visible));
    EXPECT_EQ(view->content(), SongsListView::Content::list);
    EXPECT_EQ(view->subtitleLabel().text(), QStringLiteral("5000 songs"));

    // The view asks for the next page itself each time it reaches the bottom.
    QScrollBar* bar = table().verticalScrollBar();
    for (int guard = 0; model->songsBrowse.hasMore() && guard < 40; ++guard) {
        const int before = rows.rowCount();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            bar->setValue(bar->maximum());
            return rows.rowCount() > before && !model->songsBrowse.isLoading();
        }, 10000)) << "stalled at " << before << " rows";
    }
    EXPECT_FALSE(model->lastError());
    EXPECT_EQ(pageSizes, QList<int>(25, 200));
    ASSERT_EQ(rows.rowCount(), 5000);
    const QStringList expected = sqlite(QStringLiteral(
        "SELECT t.id FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1"
        " ORDER BY t.title COLLATE NOCASE, t.id;")).split(u'\n');
    QStringList loaded;
    for (const Track& t : rows.tracks())
        loaded.append(QString::number(t.id));
    EXPECT_EQ(loaded, expected) << "no repeat, no gap, in the list's order";

    table().scrollTo(rows.index(300, 0), QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    const int titleSection = int(rows.columns().indexOf(TrackListColumnID::title));
    ASSERT_GE(titleSection, 0);
    const QPoint atRow(table().horizontalHeader()->sectionViewportPosition(titleSection) + 8,
                       table().rowViewportPosition(300) + int(table().rowHeight()) / 2);
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, Qt::NoModifier, atRow);
    // The generated paths do not exist: running the engine's scheduler would skip through them all.
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].value(QStringLiteral("trackCount")), QStringLiteral("5000"));
    EXPECT_EQ(plays[0].value(QStringLiteral("startAt")), QStringLiteral("300"));
    EXPECT_EQ(plays[0].value(QStringLiteral("trackId")), expected.at(300));
    QStringList queued;
    for (const Track& t : engine->queue())
        queued.append(QString::number(t.id));
    EXPECT_EQ(queued, expected);
    ASSERT_TRUE(engine->currentTrack());
    EXPECT_EQ(QString::number(engine->currentTrack()->id), expected.at(300));
}

// Covers in the table: a thumbnail per row in view only, disk reads on the pool, a changed cover
// repaints its own row alone, and hiding the table lets every thumbnail go.
TEST_F(SongsSurfaceTest, CoversLoadForTheRowsInViewOnly)
{
    using kavro::testing::FakeArtworkSource;
    BrowseArtworkMemoryCache::removeAll();
    auto source = std::make_shared<FakeArtworkSource>();
    for (int a = 0; a < 13; ++a)
        for (int b = 0; b < 29; ++b)
            source->fullDisk.insert(ArtworkKey::storageKey(QStringLiteral("Artist %1").arg(a), QStringLiteral("Album %1").arg(b)),
                                    kavro::testing::solid(64, Qt::red));
    QThreadPool pool;
    ManualScheduler artScheduler;
    ArtworkBrowseLoader loader{{[source]() -> std::shared_ptr<BrowseArtworkSource> { return source; }, {}, {}},
                               &pool, &artScheduler};
    BrowseArtworkEnvironment environment;
    const auto settle = [&] {
        for (int i = 0; i < 20; ++i) {
            pool.waitForDone();
            artScheduler.advance(0.5);
            QCoreApplication::processEvents();
        }
    };

    seed(600, 0);
    model->setTrackListArtworkMode(TrackListArtworkMode::large);
    makeView();
    int made = 0;
    table().setArtworkFactory([&](const Track& track, double size) {
        ++made;
        TrackArtworkThumb::Inputs inputs;
        inputs.track = track;
        inputs.displaySize = size;
        inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        return std::make_unique<TrackArtworkThumb>(loader, environment, inputs);
    });
    view->show();
    ASSERT_TRUE(waitForPage());
    table().viewport()->repaint();
    settle();
    table().viewport()->repaint();

    const int inView = table().rowAt(table().viewport()->height() - 1) - table().rowAt(0) + 1;
    ASSERT_GT(inView, 3);
    EXPECT_EQ(table().artworkThumbCount(), inView) << "one thumbnail per row in view, not per loaded row";
    EXPECT_EQ(source->guiThreadFileReads.load(), 0) << "the main thread never reads artwork from disk";
    EXPECT_GT(source->fileReads.load(), 0);
    const TrackListTableRow first = table().rowValue(0);
    const QRectF cover = TrackListRowPainter::artworkRect(
        first, QRectF(0, table().rowViewportPosition(0), table().totalTableWidth(), table().rowHeight()));
    ASSERT_FALSE(cover.isEmpty());
    EXPECT_EQ(QColor(table().viewport()->grab().toImage().pixel(cover.center().toPoint())), QColor(Qt::red))
        << "the row paints its cover";

    // A cover that changes repaints its row, not the viewport.
    QRegion painted;
    struct Spy : QObject {
        QRegion* region;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                *region += static_cast<QPaintEvent*>(e)->region();
            return false;
        }
    } spy;
    spy.region = &painted;
    table().viewport()->installEventFilter(&spy);
    const qint64 secondId = table().rowValue(1).track.id;
    Q_EMIT const_cast<TrackArtworkThumb*>(table().artworkThumb(secondId))->changed();
    QCoreApplication::processEvents();
    table().viewport()->removeEventFilter(&spy);
    EXPECT_EQ(painted.boundingRect(), QRect(0, table().rowViewportPosition(1), table().viewport()->width(),
                                            int(table().rowHeight())));

    // Scrolling away drops the rows that left and makes only the ones that came.
    const int madeBefore = made;
    table().verticalScrollBar()->setValue(int(150 * table().rowHeight()));
    table().viewport()->repaint();
    EXPECT_EQ(table().artworkThumb(first.track.id), nullptr);
    EXPECT_NE(table().artworkThumb(table().rowValue(table().rowAt(0)).track.id), nullptr);
    EXPECT_LE(table().artworkThumbCount(), inView + 1);
    EXPECT_LE(made - madeBefore, inView + 1);

    view->hide();
    EXPECT_EQ(table().artworkThumbCount(), 0);
    settle();
    BrowseArtworkMemoryCache::removeAll();
}

// Where the two scrollbars meet the table shows its own background.
TEST_F(SongsSurfaceTest, ScrollbarCornerIsTheBackground)
{
    seed(300, 0);
    makeView();
    ThemeTokens tokens;
    tokens.background = QColor(20, 22, 26);
    view->setTokens(tokens);
    view->show();
    ASSERT_TRUE(waitForPage());
    QWidget* corner = table().cornerWidget();
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(corner->isVisible());
    const QImage frame = table().grab().toImage();
    EXPECT_EQ(QColor(frame.pixel(corner->geometry().center())), tokens.background);
}

// Rows follow the artwork size both ways: large covers, then none, give rows of the small height again.
TEST_F(SongsSurfaceTest, RowsShrinkWhenArtworkGoesFromLargeToOff)
{
    seed(40, 0);
    model->setTrackListArtworkMode(TrackListArtworkMode::large);
    makeView();
    view->show();
    ASSERT_TRUE(waitForPage());
    const int large = int(TrackListRowMetrics::forMode(TrackListArtworkMode::large).rowHeight);
    const int off = int(TrackListRowMetrics::forMode(TrackListArtworkMode::off).rowHeight);
    ASSERT_LT(off, large);
    EXPECT_EQ(table().verticalHeader()->sectionSize(3), large);
    model->setTrackListArtworkMode(TrackListArtworkMode::off);
    QCoreApplication::processEvents();
    EXPECT_EQ(table().verticalHeader()->sectionSize(3), off);
}

TEST_F(SongsSurfaceTest, ForcedSkeletonShowsSixteenPlaceholderRows)
{
    seed(20, 0);
    makeView();
    view->setForceSkeleton(true);
    view->show();
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(view->content(), SongsListView::Content::skeleton);
    EXPECT_TRUE(view->skeleton().isVisible());
    EXPECT_EQ(view->skeleton().rowCount(), 16);
    EXPECT_EQ(view->skeleton().accessibleName(), QStringLiteral("Loading tracks"));
    view->setForceSkeleton(false);
    EXPECT_EQ(view->content(), SongsListView::Content::list);
    EXPECT_FALSE(view->skeleton().isVisible());
}

} // namespace
