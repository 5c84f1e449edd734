// The Songs surface over a real generated library: the title and count against sqlite3's own count,
// paging to the end through the table view, and a double-click playing the loaded list (offline
// engine).
#include "KavroApp/TrackList/TrackListTableRow.h"
#include <gtest/gtest.h>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QWheelEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QThreadPool>

#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Songs/TrackTableHeader.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "tests/KavroApp/PointerEvents.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"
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
    // The view shown, active and its first page in.
    bool showActive()
    {
        view->show();
        view->activateWindow();
        return QTest::qWaitForWindowActive(view.get()) && waitForPage();
    }
    ConfigurableTrackTable& table() const { return view->list().table(); }
    QPoint columnPoint(int row, TrackListColumnID column) const
    {
        const QRectF slot = TrackListRowPainter::slotRect(table().rowValue(row), table().rowRect(row), column);
        return slot.center().toPoint();
    }
    QPoint starPoint(int row, int star) const
    {
        const QRectF stars = TrackListRowPainter::starsRect(table().rowValue(row), table().rowRect(row));
        return QPoint(int(stars.left() + (star - 0.5) * TrackListRatingCell::starSide), int(stars.center().y()));
    }
    QPoint heartPoint(int row) const
    {
        return TrackListRowPainter::heartRect(table().rowValue(row), table().rowRect(row)).center().toPoint();
    }
    QString storedRating(qint64 id) const { return sqlite(QStringLiteral("SELECT IFNULL(rating, 'null') FROM tracks WHERE id = %1;").arg(id)); }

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
    view->show();
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Songs (%1)").arg(visible));
    EXPECT_EQ(view->content(), SongsListView::Content::list);
    EXPECT_EQ(view->subtitleLabel().text(), QStringLiteral("5000 songs"));
    // The bar spans the whole list from the first page on.
    EXPECT_EQ(rows.rowCount(), 5000);
    QScrollBar* bar = table().verticalScrollBar();
    EXPECT_GE(bar->maximum() + table().viewport()->height(), int(5000 * table().rowHeight()) - 1);

    const QStringList expected = sqlite(QStringLiteral(
        "SELECT t.id FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id WHERE f.is_visible = 1"
        " ORDER BY t.title COLLATE NOCASE, t.id;")).split(u'\n');
    const auto loadedMatch = [&] {
        for (const qint64 start = rows.windowStart(); const Track& t : rows.tracks())
            if (QString::number(t.id) != expected.at(start + (&t - rows.tracks().constData())))
                return false;
        return true;
    };
    // The thumb dragged to the bottom lands on the list's last rows, read where the view stands.
    bar->setValue(bar->maximum());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.trackAt(4999) && !model->songsBrowse.isLoading(); }, 10000));
    EXPECT_FALSE(model->lastError());
    EXPECT_LT(rows.tracks().size(), 1000) << "no read of every row between";
    EXPECT_TRUE(loadedMatch()) << "no repeat, no gap, in the list's order";
    // Back up in wheel-sized steps: the window grows towards the view, rows still in order.
    for (int step = 0; step < 10; ++step) {
        bar->setValue(bar->value() - 2000);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const auto [first, last] = std::pair{table().rowAt(0), table().rowAt(table().viewport()->height() - 1)};
            return rows.trackAt(first) && rows.trackAt(std::max(first, last)) && !model->songsBrowse.isLoading();
        }, 10000));
    }
    EXPECT_TRUE(loadedMatch());

    table().scrollTo(rows.index(300, 0), QAbstractItemView::PositionAtCenter);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.trackAt(300) && !model->songsBrowse.isLoading(); }, 10000));
    const int titleSection = int(rows.columns().indexOf(TrackListColumnID::title));
    ASSERT_GE(titleSection, 0);
    const QPoint atRow(table().horizontalHeader()->sectionViewportPosition(titleSection) + 8,
                       table().rowViewportPosition(300) + int(table().rowHeight()) / 2);
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, Qt::NoModifier, atRow);
    // The generated paths do not exist: running the engine's scheduler would skip through them all.
    // The whole list is read off the main thread, then played.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plays.isEmpty(); }, 10000));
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
// The two analysis columns read what analysis stored, as the editor does: tempo, mood, a pending
// track's ellipsis, and a dash where nothing was found.
TEST_F(SongsSurfaceTest, AnalysisColumnsShowTheStoredTempoAndMood)
{
    seed(3, 0);
    sqlite(QStringLiteral("INSERT INTO track_analysis (track_id, bpm_analyzed, analysis_mood, status) VALUES"
                          " (1, 128.6, 'party', 'complete'), (2, NULL, NULL, 'complete'), (3, NULL, NULL, 'pending');"));
    model->setTrackListColumn(TrackListColumnID::bpmAnalyzed, true);
    model->setTrackListColumn(TrackListColumnID::analysisMood, true);
    makeView();
    view->show();
    ASSERT_TRUE(waitForPage());
    TrackTableModel& rows = table().rows();
    const int bpm = int(rows.columns().indexOf(TrackListColumnID::bpmAnalyzed));
    const int mood = int(rows.columns().indexOf(TrackListColumnID::analysisMood));
    ASSERT_GE(bpm, 0);
    ASSERT_GE(mood, 0);
    const auto cells = [&](qint64 id) {
        for (int row = 0; row < rows.rowCount(); ++row)
            if (rows.track(row).id == id)
                return rows.data(rows.index(row, bpm), Qt::AccessibleTextRole).toString() + u'|'
                       + rows.data(rows.index(row, mood), Qt::AccessibleTextRole).toString();
        return QString();
    };
    // The snapshots load as the rows ask for them.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        view->repaint();
        return cells(1) == u"129|Party"_qs;
    }, 10000)) << qPrintable(cells(1));
    EXPECT_EQ(cells(2), u"\u2014|\u2014"_qs);
    EXPECT_EQ(cells(3), u"\u2026|\u2026"_qs);
}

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

// The table the window shows takes clicks on its cells: the fifth star stores a rating of 5 (read
// back with sqlite3), a double click on a heart or a star toggles the cell and plays nothing, a
// double click elsewhere plays, and a secondary click opens the track menu whose Play plays the
// loaded rows from that track.
TEST_F(SongsSurfaceTest, RowCellsTakeClicksAndTheTrackMenuOpensOnTheLiveTable)
{
    seed(30, 0);
    makeView();
    view->show();
    ASSERT_TRUE(waitForPage());
    QWidget* viewport = table().viewport();
    const Track first = table().rows().track(0);
    ASSERT_EQ(storedRating(first.id), QStringLiteral("null"));

    QTest::mouseMove(viewport, starPoint(0, 5));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, starPoint(0, 5));
    ASSERT_NE(table().ratingCell(first.id), nullptr);
    EXPECT_EQ(table().ratingCell(first.id)->displayedRating(), 5); // at once, before the model hears
    EXPECT_EQ(storedRating(first.id), QStringLiteral("null"));
    scheduler.runDue();
    EXPECT_TRUE(QTest::qWaitFor([&] { return storedRating(first.id) == u"5"_qs; }, 3000)) << storedRating(first.id).toStdString();

    // A double click on a cell is that cell's two presses: the heart fills and empties, the star
    // sets and clears; the row does not play.
    test::doubleClick(viewport, heartPoint(1));
    test::doubleClick(viewport, starPoint(1, 2));
    EXPECT_EQ(table().favouriteCell(table().rows().track(1).id)->displayedFavourite(), false);
    scheduler.runDue();
    EXPECT_TRUE(plays.isEmpty());
    EXPECT_TRUE(model->favouriteTrackIds().isEmpty());
    EXPECT_EQ(table().ratingCell(table().rows().track(1).id)->displayedRating(), 0);
    EXPECT_EQ(storedRating(table().rows().track(1).id), QStringLiteral("null"));
    test::doubleClick(viewport, columnPoint(1, TrackListColumnID::title));
    ASSERT_TRUE(QTest::qWaitFor([&] { return plays.size() >= 1; }, 10000));
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].value(QStringLiteral("startAt")), QStringLiteral("1"));

    // The window system turns a right-click into this event (QTest's clicks on a widget do not).
    const QPoint menuAt = columnPoint(2, TrackListColumnID::artist);
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, menuAt, viewport->mapToGlobal(menuAt));
    QCoreApplication::sendEvent(viewport, &rightClick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().openMenu() && table().openMenu()->isVisible(); }, 3000));
    QMenu* menu = table().openMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    QAction* play = menu->actions().first();
    EXPECT_EQ(play->text(), QStringLiteral("Play"));
    play->trigger();
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plays.size() >= 2; }, 10000));
    ASSERT_EQ(plays.size(), 2);
    EXPECT_EQ(plays[1].value(QStringLiteral("startAt")), QStringLiteral("2"));
    EXPECT_EQ(plays[1].value(QStringLiteral("trackCount")), QStringLiteral("30"));
    EXPECT_EQ(plays[1].value(QStringLiteral("trackId")), QString::number(table().rows().track(2).id));
}

// A clicked row takes the keys: Up and Down move the ringed row, Return plays it, Shift+F10 opens
// its menu.
TEST_F(SongsSurfaceTest, AClickedRowTakesUpDownReturnAndTheMenuKey)
{
    seed(30, 0);
    makeView();
    ASSERT_TRUE(showActive());
    ThemeTokens tokens;
    tokens.accent = QColor(200, 0, 0);
    table().setTokens(tokens);
    QWidget* viewport = table().viewport();
    const auto ringed = [&](int row) {
        const QRectF rect = table().rowRect(row);
        return viewport->grab().toImage().pixelColor(QPoint(int(rect.left()) + 1, int(rect.center().y()))) == tokens.accent;
    };

    QTest::mouseClick(viewport, Qt::LeftButton, {}, columnPoint(3, TrackListColumnID::title));
    EXPECT_TRUE(table().hasFocus());
    EXPECT_TRUE(ringed(3));
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_TRUE(ringed(4));
    EXPECT_FALSE(ringed(3));
    QTest::keyClick(&table(), Qt::Key_Up);
    QTest::keyClick(&table(), Qt::Key_Up);
    QTest::keyClick(&table(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return plays.size() >= 1; }, 10000));
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].value(QStringLiteral("startAt")), QStringLiteral("2"));

    QTest::keyClick(&table(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().openMenu() && table().openMenu()->isVisible(); }, 3000));
    QMenu* menu = table().openMenu();
    ASSERT_FALSE(menu->actions().isEmpty());
    menu->actions().first()->trigger(); // "Play": the ringed row
    menu->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return plays.size() >= 2; }, 10000));
    ASSERT_EQ(plays.size(), 2);
    EXPECT_EQ(plays[1].value(QStringLiteral("trackId")), QString::number(table().rows().track(2).id));
}

// What a screen reader reads of the live table: named for its page, every row of the list (asking
// its length reads the rest in), each cell in words ("4 stars", "Favourite"), the playing row's
// state, the current row selected; Tab and Ctrl+Tab leave the table.
TEST_F(SongsSurfaceTest, TheReaderGetsEveryRowInWordsAndTabLeavesTheTable)
{
    seed(450, 0);
    const qint64 rated = sqlite(QStringLiteral("SELECT min(id) FROM tracks;")).toLongLong();
    sqlite(QStringLiteral("UPDATE tracks SET rating = 4 WHERE id = %1;").arg(rated));
    makeView();
    model->setFavouriteTrackIds({rated});
    ASSERT_TRUE(showActive());
    ASSERT_EQ(model->songsBrowse.tracks().size(), 200);

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&table());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Table);
    EXPECT_EQ(reader->text(QAccessible::Name), u"Songs"_qs);
    QAccessibleTableInterface* cells = reader->tableInterface();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->rowCount(), 450) << "the whole list, loaded or not";

    const QList<TrackListColumnID> columns = table().rows().columns();
    const int rating = int(columns.indexOf(TrackListColumnID::rating));
    const int favourite = int(columns.indexOf(TrackListColumnID::favourite));
    const int title = int(columns.indexOf(TrackListColumnID::title));
    ASSERT_GE(rating, 0);
    ASSERT_GE(favourite, 0);
    ASSERT_GE(title, 0);
    int row = -1;
    for (int r = 0; r < table().rows().rowCount() && row < 0; ++r)
        if (table().rows().trackAt(r) && table().rows().trackAt(r)->id == rated)
            row = r;
    ASSERT_GE(row, 0);
    const int other = row == 0 ? 1 : 0;
    EXPECT_EQ(cells->cellAt(row, rating)->text(QAccessible::Name), u"4 stars"_qs);
    EXPECT_EQ(cells->cellAt(row, favourite)->text(QAccessible::Name), u"Favourite"_qs);
    EXPECT_EQ(cells->cellAt(other, rating)->text(QAccessible::Name), u"Not rated"_qs);
    EXPECT_EQ(cells->cellAt(other, favourite)->text(QAccessible::Name), u"Not favourite"_qs);
    // A row not read yet reads as empty until the reader's asking has it read.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        cells->cellAt(449, title)->text(QAccessible::Name);
        return table().rows().trackAt(449) != nullptr;
    }, 10000));
    EXPECT_EQ(cells->cellAt(449, title)->text(QAccessible::Name), table().rows().track(449).title);
    EXPECT_EQ(cells->cellAt(0, title)->tableCellInterface()->columnHeaderCells().first()->text(QAccessible::Name), u"Title"_qs);

    table().rows().setNowPlaying(rated);
    EXPECT_EQ(cells->cellAt(row, title)->text(QAccessible::Description), u"Paused"_qs);
    EXPECT_TRUE(cells->cellAt(other, title)->text(QAccessible::Description).isEmpty());
    EXPECT_TRUE(cells->cellAt(449, title)->state().offscreen) << "a row out of view is not showing";

    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, columnPoint(2, TrackListColumnID::title));
    ASSERT_TRUE(table().hasFocus());
    EXPECT_EQ(cells->selectedRows(), QList<int>{2});
    EXPECT_TRUE(cells->cellAt(2, title)->state().selected);
    QTest::keyClick(&table(), Qt::Key_Tab);
    EXPECT_FALSE(table().hasFocus()) << "Tab stayed in the table";
    table().setFocus();
    QTest::keyClick(&table(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_FALSE(table().hasFocus()) << "Ctrl+Tab stayed in the table";
}

// A reader reading every row of a long list before its later pages are read in: such a cell is
// busy rather than an empty answer (or a tempo's "—" for one not read yet) until its words came.
TEST_F(SongsSurfaceTest, ACellStillBeingReadIsBusyUntilItsWordsCome)
{
    seed(450, 0);
    model->setTrackListColumn(TrackListColumnID::bpmAnalyzed, true);
    makeView();
    ASSERT_TRUE(showActive());
    ASSERT_EQ(model->songsBrowse.tracks().size(), 200);
    QAccessibleTableInterface* cells = QAccessible::queryAccessibleInterface(&table())->tableInterface();
    const QList<TrackListColumnID> columns = table().rows().columns();
    const int title = int(columns.indexOf(TrackListColumnID::title));
    const int bpm = int(columns.indexOf(TrackListColumnID::bpmAnalyzed));
    ASSERT_GE(bpm, 0);
    QAccessibleInterface* late = cells->cellAt(449, title);
    QAccessibleInterface* tempo = cells->cellAt(0, bpm);
    EXPECT_TRUE(late->state().busy) << "a row not read yet gave an empty name as its answer";
    EXPECT_TRUE(late->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(tempo->state().busy) << "a tempo not read yet read as an answer";
    EXPECT_FALSE(cells->cellAt(0, title)->state().busy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !late->state().busy && !tempo->state().busy; }, 10000));
    EXPECT_EQ(late->text(QAccessible::Name), table().rows().track(449).title);
    EXPECT_EQ(tempo->text(QAccessible::Name), table().rows().data(table().rows().index(0, bpm), Qt::AccessibleTextRole).toString());
}

// Ctrl+End goes to the list's last row, not the last one loaded: the rest is read in one go. The
// tag editor opened on a row steps through every row of the table likewise: it opens at once on the
// rows loaded, and the same session takes the rest once read.
TEST_F(SongsSurfaceTest, CtrlEndAndTheTagEditorReachTheListsLastRow)
{
    seed(1000, 0);
    makeView();
    ASSERT_TRUE(showActive());
    ASSERT_EQ(table().rows().rowCount(), 1000);
    ASSERT_EQ(model->songsBrowse.tracks().size(), 200);

    const QList<TrackListMenuItem> items = table().contextMenuItems(1);
    const TrackListMenuItem* edit = TrackListMenuItem::find(items, {QStringLiteral("Edit Track Metadata\u2026")});
    ASSERT_NE(edit, nullptr);
    edit->action();
    ASSERT_TRUE(model->metadataEditorSession().has_value()) << "the editor waited for the rest of the list";
    const QUuid opened = model->metadataEditorSession()->id;
    EXPECT_EQ(model->metadataEditorSession()->tracks.size(), 200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->metadataEditorSession()->tracks.size() == 1000; }, 10000));
    EXPECT_EQ(model->metadataEditorSession()->id, opened);
    EXPECT_EQ(model->metadataEditorSession()->initialIndex, 1);
    EXPECT_EQ(QString::number(model->metadataEditorSession()->tracks.last().id),
              sqlite(QStringLiteral("SELECT t.id FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id"
                                    " WHERE f.is_visible = 1 ORDER BY t.title COLLATE NOCASE DESC, t.id DESC LIMIT 1;")));
    model->setMetadataEditorSession(std::nullopt);

    model->setTrackListSort(TrackListColumnID::duration, true); // a fresh list: one page again
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->songsBrowse.tracks().size() == 200 && !model->songsBrowse.isLoading(); }, 10000));
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, columnPoint(3, TrackListColumnID::title));
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().currentIndex().row() == 999 && table().rows().trackAt(999); }, 10000))
        << table().currentIndex().row();
    EXPECT_EQ(table().rows().rowCount(), 1000);
    const int bottom = table().rowViewportPosition(999) + int(table().rowHeight());
    EXPECT_GT(table().rowViewportPosition(999), 0);
    EXPECT_LE(bottom, table().viewport()->height());
}

// A new list shows from its first row: a search typed at the end of the list, and the whole list read
// again when Songs is entered after it, each kept the old list's place in the middle of the new one,
// where Ctrl+End and a reader's row never loaded.
TEST_F(SongsSurfaceTest, ANewListShowsFromItsFirstRow)
{
    seed(1000, 0);
    makeView();
    ASSERT_TRUE(showActive());
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, columnPoint(3, TrackListColumnID::title));
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().rows().trackAt(999) && table().rowAt(0) > 900; }, 10000));
    const auto showsFirstRow = [&] {
        return !model->songsBrowse.isLoading() && table().rowAt(0) == 0 && table().rows().trackAt(0);
    };

    QTest::keyClicks(&view->searchField(), u"Artist 1"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->songsBrowse.filterQuery() == u"Artist 1"_qs && showsFirstRow(); }, 10000))
        << "first row in view: " << table().rowAt(0) << " of " << table().rows().rowCount();
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, columnPoint(3, TrackListColumnID::title));
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    const int results = table().rows().rowCount();
    ASSERT_GT(results, 60) << "more results than a screen holds";
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().rowAt(0) > 0 && table().rows().trackAt(results - 1); }, 10000));

    model->selectSection(LibraryNavigation::Section::albums, true);
    model->selectSection(LibraryNavigation::Section::songs, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().rows().rowCount() == 1000 && showsFirstRow(); }, 10000))
        << "first row in view: " << table().rowAt(0) << " of " << table().rows().rowCount();
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, columnPoint(3, TrackListColumnID::title));
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return table().rows().trackAt(999) != nullptr; }, 10000));
}

// The keys sent to a row not read yet stay there once it is read: the song clicked before, read
// again beside it (the first page again after Ctrl+Home, or the window grown to a near end after
// Ctrl+End), took the keys back, out of view in a short table.
TEST_F(SongsSurfaceTest, CtrlHomeAndCtrlEndStayOnTheRowTheyReach)
{
    seed(1000, 0);
    makeView();
    ASSERT_TRUE(showActive());
    const auto clickBelowTheFirstScreen = [&] {
        const int clicked = 150; // in the first page
        table().scrollTo(table().rows().index(clicked, 0), QAbstractItemView::PositionAtCenter);
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, columnPoint(clicked, TrackListColumnID::title));
        ASSERT_EQ(table().currentIndex().row(), clicked);
    };
    const auto settle = [&](int row) {
        return QTest::qWaitFor([&] { return table().rows().trackAt(row) && !model->songsBrowse.isLoading(); }, 10000);
    };

    clickBelowTheFirstScreen();
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(settle(999));
    ASSERT_FALSE(table().rows().trackAt(150)) << "the end is read as a window of its own";
    QTest::keyClick(&table(), Qt::Key_Home, Qt::ControlModifier);
    ASSERT_TRUE(settle(0));
    QCoreApplication::processEvents(); // the queued pass after the rows came
    EXPECT_EQ(table().currentIndex().row(), 0);
    EXPECT_EQ(table().rowAt(0), 0);
    QTest::keyClick(&table(), Qt::Key_Down);
    EXPECT_EQ(table().currentIndex().row(), 1) << "the keys follow the song read on their row";

    // A list whose end is near its first page: the window grows to the end, the clicked row kept.
    QTest::keyClicks(&view->searchField(), u"Artist 1"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->songsBrowse.filterQuery() == u"Artist 1"_qs && settle(0); }, 10000));
    const int last = table().rows().rowCount() - 1;
    ASSERT_GT(last, 250);
    ASSERT_LT(last, 150 + PagedTrackList::kJumpRows);
    clickBelowTheFirstScreen();
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(settle(last));
    QCoreApplication::processEvents();
    ASSERT_TRUE(table().rows().trackAt(150));
    EXPECT_EQ(table().currentIndex().row(), last);
    EXPECT_LE(table().rowViewportPosition(last) + int(table().rowHeight()), table().viewport()->height());
}

// Pages over Songs (an artist's, a composer's, a playlist's) read lists of their own: back on Songs
// the list still counts and reaches every row.
TEST_F(SongsSurfaceTest, AfterAnArtistPageSongsStillReachesItsLastRow)
{
    seed(1000, 0);
    makeView();
    ASSERT_TRUE(showActive());
    model->openArtistDetail(u"Artist 3"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto& context = model->navigation.drillContext();
        return context && !context->tracks.isEmpty();
    }, 10000));
    model->closeDrill();
    EXPECT_TRUE(model->songsBrowse.hasMore());
    EXPECT_EQ(table().rows().rowCount(), 1000);
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, columnPoint(3, TrackListColumnID::title));
    QTest::keyClick(&table(), Qt::Key_End, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().currentIndex().row() == 999 && table().rows().trackAt(999); }, 10000))
        << table().currentIndex().row();
    const QString last = sqlite(QStringLiteral("SELECT id FROM tracks ORDER BY title COLLATE NOCASE DESC, id DESC LIMIT 1;"));
    EXPECT_EQ(QString::number(table().rows().trackAt(999)->id), last);
}

// Play and Shuffle under "N songs" take the whole list, not the rows read so far.
TEST_F(SongsSurfaceTest, PlayQueuesTheWholeListAndShuffleDrawsFromAllOfIt)
{
    seed(900, 0);
    makeView();
    view->show();
    ASSERT_TRUE(waitForPage());
    ASSERT_EQ(model->songsBrowse.tracks().size(), 200);
    view->playAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plays.isEmpty(); }, 10000));
    EXPECT_EQ(plays[0].value(QStringLiteral("trackCount")), QStringLiteral("900"));
    EXPECT_EQ(engine->queue().size(), 900);

    // Shuffles from all of it: over a few draws some track comes from past the first page.
    QSet<qint64> firstPage;
    for (const Track& t : model->songsBrowse.tracks())
        firstPage.insert(t.id);
    bool pastFirstPage = false;
    for (int draw = 0; draw < 5 && !pastFirstPage; ++draw) {
        const QList<Track> before = engine->queue();
        view->shuffleAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->queue() != before; }, 10000));
        EXPECT_EQ(engine->queue().size(), PlaybackEngine::shufflePlayQueueLimit);
        for (const Track& t : engine->queue())
            pastFirstPage = pastFirstPage || !firstPage.contains(t.id);
    }
    EXPECT_TRUE(pastFirstPage) << "every shuffled track came from the first 200 rows";
}

// The header draws its own cells: the heart, star and logo columns show their pictures, the
// active text column an upward chevron when ascending (downward when descending), the rating
// column never a chevron; every cell and resize handle has its help text.
TEST_F(SongsSurfaceTest, HeaderDrawsIconsAnUpChevronForAscendingAndHelpTexts)
{
    using C = TrackListColumnID;
    seed(10, 0);
    makeView();
    ThemeTokens tokens;
    tokens.background = QColor(250, 250, 250);
    tokens.surface = QColor(250, 250, 250);
    tokens.foreground = QColor(0, 0, 0);
    tokens.muted = QColor(90, 90, 90);
    tokens.border = QColor(250, 250, 250);
    tokens.accent = QColor(200, 0, 0);
    view->setTokens(tokens);
    view->show();
    ASSERT_TRUE(waitForPage());
    TrackTableHeader& header = table().header();
    const QList<C> columns = table().rows().columns();
    const auto section = [&](C column) { return int(columns.indexOf(column)); };
    const auto sectionRect = [&](C column) {
        const int at = section(column);
        return QRect(header.sectionViewportPosition(at), 0, header.sectionSize(at), header.height() - 1);
    };
    // The rows of ink in a rectangle of the header, and the widest run of ink on one row.
    const auto ink = [&](const QRect& area) {
        const QImage image = header.viewport()->grab().toImage();
        QList<int> widths;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            int left = -1, right = -1;
            for (int x = area.left(); x <= area.right(); ++x) {
                if (qGray(image.pixel(x, y)) < 200) {
                    if (left < 0)
                        left = x;
                    right = x;
                }
            }
            widths.append(left < 0 ? 0 : right - left + 1);
        }
        return widths;
    };
    const auto hasInk = [&](C column) {
        const QList<int> rows = ink(sectionRect(column));
        return std::any_of(rows.cbegin(), rows.cend(), [](int w) { return w > 0; });
    };
    for (const C column : {C::favourite, C::rating, C::kavroLibrary})
        EXPECT_TRUE(hasInk(column)) << qPrintable(TrackListColumns::title(column));

    // Widest ink row of the chevron: at the bottom for "^", at the top for "v".
    const auto chevronWidestRowInLowerHalf = [&] {
        const QRect title = sectionRect(C::title);
        const QList<int> rows = ink(QRect(title.right() - 26, 0, 26, title.height()));
        const int widest = int(std::max_element(rows.cbegin(), rows.cend()) - rows.cbegin());
        EXPECT_GT(rows.at(widest), 0);
        return widest > title.height() / 2;
    };
    ASSERT_EQ(model->trackListViewOptions().normalized().sortColumn, C::title);
    ASSERT_TRUE(model->trackListViewOptions().normalized().sortAscending);
    EXPECT_TRUE(chevronWidestRowInLowerHalf()) << "ascending points up";
    table().clickHeader(section(C::title));
    QCoreApplication::processEvents();
    EXPECT_FALSE(chevronWidestRowInLowerHalf()) << "descending points down";

    table().clickHeader(section(C::rating));
    QCoreApplication::processEvents();
    ASSERT_EQ(model->trackListViewOptions().normalized().sortColumn, C::rating);
    const QList<int> ratingInk = ink(sectionRect(C::rating));
    const QRect titleRect = sectionRect(C::title);
    const QList<int> titleChevron = ink(QRect(titleRect.right() - 26, 0, 26, titleRect.height()));
    EXPECT_TRUE(std::all_of(titleChevron.cbegin(), titleChevron.cend(), [](int w) { return w == 0; })) << "no chevron off the sort";
    EXPECT_FALSE(header.showsChevron(section(C::rating)));
    EXPECT_EQ(ratingInk, [&] { // the star alone, as before the sort
        table().clickHeader(section(C::title));
        QCoreApplication::processEvents();
        return ink(sectionRect(C::rating));
    }());

    const auto helpAt = [&](C column, int fromRight) {
        const QRect r = sectionRect(column);
        return header.helpTextAt(QPoint(fromRight < 0 ? r.center().x() : r.right() - fromRight, r.center().y()));
    };
    EXPECT_EQ(helpAt(C::title, -1), QStringLiteral("Click to sort. Drag to reorder Title."));
    EXPECT_EQ(helpAt(C::title, 3), QStringLiteral("Drag to resize Title"));
    EXPECT_EQ(helpAt(C::trackNumber, -1), QStringLiteral("Drag to reorder %1.").arg(TrackListColumns::title(C::trackNumber)));
    EXPECT_EQ(helpAt(C::duration, 3), QStringLiteral("Click to sort. Drag to reorder %1.").arg(TrackListColumns::title(C::duration)));
    EXPECT_EQ(helpAt(C::rating, -1), QStringLiteral("Click to sort. Drag to reorder Rating."));
    QHelpEvent tip(QEvent::ToolTip, sectionRect(C::album).center(), header.viewport()->mapToGlobal(sectionRect(C::album).center()));
    QCoreApplication::sendEvent(header.viewport(), &tip);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QToolTip::text() == u"Click to sort. Drag to reorder Album."_qs; }, 2000))
        << QToolTip::text().toStdString();
    QToolTip::hideText();
}

// Only the mouse wheel, on the live view, reads every page of a 1,277-track library, each track once.
TEST_F(SongsSurfaceTest, TheWheelAloneLoadsEveryPage)
{
    seed(1277, 0);
    makeView();
    view->show();
    ASSERT_TRUE(waitForPage());
    QWidget* viewport = table().viewport();
    TrackTableModel& rows = table().rows();
    const QPointF at = QRectF(viewport->rect()).center();
    ASSERT_EQ(rows.rowCount(), 1277);
    // Turns the wheel towards the end until the last row is in, each turn delivered to the live viewport.
    const bool loadedAll = QTest::qWaitFor([&] {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -2400), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
        return rows.trackAt(1276) && !model->songsBrowse.isLoading();
    }, 10000);
    EXPECT_TRUE(loadedAll) << "stalled at row " << table().rowAt(0);
    // Every row the wheel went past was read, once.
    EXPECT_EQ(rows.windowStart(), 0);
    QSet<qint64> ids;
    for (const Track& t : rows.tracks())
        ids.insert(t.id);
    EXPECT_EQ(ids.size(), 1277);
}

// The Songs search field: typing filters the list after the pause, the save action shows
// (disabled while the app has no composer, enabled with one, and Continue hands it the rules),
// Escape clears; Play plays the loaded rows in their order; a first indexing shows the list.
TEST_F(SongsSurfaceTest, SearchFieldSaveActionPlayAndIndexing)
{
    makeView();
    model->setIsIndexing(true);
    view->show();
    ASSERT_TRUE(waitForPage());
    EXPECT_EQ(view->content(), SongsListView::Content::list) << "indexing with nothing loaded yet shows the list";
    model->setIsIndexing(false);
    EXPECT_EQ(view->content(), SongsListView::Content::empty);

    seed(40, 0);
    model->reloadBrowseMetadata(false);
    // The count can come in before the first page: 40 rows, all placeholders, and Play still off
    // until the page is in. The click waits for the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return table().rows().rowCount() == 40 && view->playButton().isEnabled(); }, 5000))
        << table().rows().rowCount();
    QTest::mouseClick(&view->playButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !plays.isEmpty(); }, 10000));
    ASSERT_EQ(plays.size(), 1);
    EXPECT_EQ(plays[0].value(QStringLiteral("startAt")), QStringLiteral("0"));
    EXPECT_EQ(plays[0].value(QStringLiteral("trackId")), QString::number(table().rows().track(0).id));
    QStringList queued, loaded;
    for (const Track& t : engine->queue())
        queued.append(QString::number(t.id));
    for (const Track& t : model->songsBrowse.tracks())
        loaded.append(QString::number(t.id));
    EXPECT_EQ(queued, loaded);

    QLineEdit& field = view->searchField();
    EXPECT_EQ(field.placeholderText(), QStringLiteral("Search in Songs"));
    // The cluster waits for the window's strip (BrowseToolbarTests drive it there): visibility within it.
    EXPECT_FALSE(view->saveSmartPlaylistButton().isVisibleTo(&view->toolbar()));
    QTest::keyClicks(&field, QStringLiteral("37"));
    EXPECT_EQ(model->songsFilterQuery(), QStringLiteral("37"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->songsBrowse.filterQuery() == u"37"_qs; }, 3000));
    ASSERT_TRUE(waitForPage());
    EXPECT_LT(table().rows().rowCount(), 40) << model->songsBrowse.totalCount();
    EXPECT_GT(table().rows().rowCount(), 0);
    for (const Track& t : table().rows().tracks())
        EXPECT_TRUE(t.title.contains(QStringLiteral("37"))) << t.title.toStdString();
    EXPECT_TRUE(view->saveSmartPlaylistButton().isVisibleTo(&view->toolbar()));
    EXPECT_FALSE(view->saveSmartPlaylistButton().isEnabled()) << "no composer yet: shown, but not inert";

    QString openedName;
    std::optional<SmartPlaylistRules> openedRules;
    view->setOnSaveSmartPlaylist([&](const QString& name, const SmartPlaylistRules& rules) {
        openedName = name;
        openedRules = rules;
    });
    EXPECT_TRUE(view->saveSmartPlaylistButton().isEnabled());
    EXPECT_EQ(LibraryModel::suggestedSmartPlaylistName(u"  37 "_qs), QStringLiteral("37"));
    EXPECT_EQ(LibraryModel::suggestedSmartPlaylistName(QString(41, u'a')), QString(37, u'a') + QStringLiteral("\u2026"));
    EXPECT_EQ(LibraryModel::suggestedSmartPlaylistName(QString(40, u'a')), QString(40, u'a'));
    EXPECT_EQ(LibraryModel::suggestedSmartPlaylistName(u" "_qs), QStringLiteral("Smart Playlist"));
    ASSERT_TRUE(view->continueSaveAsSmartPlaylist(QStringLiteral("Fives")));
    EXPECT_EQ(openedName, QStringLiteral("Fives"));
    // The filter the store applied and its sort (titles, ascending); each rule has an id of its own.
    ASSERT_TRUE(openedRules);
    const std::optional<SmartPlaylistRules> expected = SmartPlaylistRules::fromLibrarySearch(QStringLiteral("37"), SmartPlaylistSort{});
    ASSERT_TRUE(expected);
    EXPECT_EQ(openedRules->sort, expected->sort);
    EXPECT_EQ(openedRules->match, expected->match);
    ASSERT_EQ(openedRules->rules.size(), expected->rules.size());
    for (qsizetype i = 0; i < expected->rules.size(); ++i) {
        SmartPlaylistRule rule = openedRules->rules.at(i);
        rule.id = expected->rules.at(i).id;
        EXPECT_EQ(rule, expected->rules.at(i));
    }
    EXPECT_EQ(model->navigation.section(), LibraryNavigation::Section::playlists);

    model->navigation.setSection(LibraryNavigation::Section::songs);
    QTest::keyClick(&field, Qt::Key_Escape);
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model->songsBrowse.filterQuery().isEmpty(); }, 3000));
    EXPECT_FALSE(view->continueSaveAsSmartPlaylist(QStringLiteral("Nothing"))) << "no filter applied: nothing to save";
}

} // namespace
