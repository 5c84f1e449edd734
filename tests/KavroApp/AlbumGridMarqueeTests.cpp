// Rubber-band selection, the bulk selection bar and the bulk menu on the live album grid view,
// driven by mouse events on its viewport; and the band's hit test over laid-out rows.
#include "KavroApp/AlbumGrid/AlbumGridBulkSelectionBar.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridMarquee.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace kavro;

namespace {

QList<AlbumSummary> marqueeAlbums(int count)
{
    QList<AlbumSummary> out;
    for (int i = 0; i < count; ++i) {
        AlbumSummary album;
        album.artist = QStringLiteral("Artist");
        album.album = QStringLiteral("Album %1").arg(i, 4, 10, QLatin1Char('0'));
        album.albumKey = QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
        album.trackCount = 8;
        out.append(album);
    }
    return out;
}

QSet<QString> marqueeKeys(std::initializer_list<int> indices)
{
    QSet<QString> out;
    for (int i : indices)
        out.insert(QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0')));
    return out;
}

double marqueeWidthFor(qint64 columns, double tile)
{
    for (double width = 400; width < 3000; width += 8) {
        const AlbumGridMetrics m = AlbumGridMetrics::compute({.availableWidth = width, .preferredTileSize = tile});
        if (m.columnCount == columns && std::abs(m.tileSize - tile) < 0.01)
            return width;
    }
    ADD_FAILURE() << "no width for " << columns << " columns of " << tile;
    return 800;
}

class AlbumGridMarqueeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        loader = std::make_unique<ArtworkBrowseLoader>(ArtworkBrowseLoader::Library{}, nullptr, &scheduler);
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    AlbumGridView& makeView(int albums, double height = 700)
    {
        model->setAlbums(marqueeAlbums(albums));
        AlbumGridView::Services services;
        services.model = model.get();
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.artworkLoader = loader.get();
        services.playbackPort = AlbumGridPlaybackPort{};
        services.bulkPort = bulkPort;
        services.motion = &motion;
        services.layoutEnvironment.authoritySample = [](double measured) {
            return AlbumGridViewportWidthAuthority::Sample{.paneWidth = measured, .visibleDetailWidth = measured};
        };
        services.layoutEnvironment.hostWindowFrameWidth = [] { return 0.0; };
        services.layoutEnvironment.sidebarColumnWidth = [] { return std::optional<double>(); };
        view = std::make_unique<AlbumGridView>(std::move(services));
        const double width = marqueeWidthFor(4, 160);
        view->resize(int(width) + view->verticalScrollBar()->sizeHint().width(), int(height));
        view->show();
        scheduler.advance(1);
        QApplication::processEvents();
        return *view;
    }

    // Mouse events straight to the viewport, with the left button held while it is down.
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, held, modifiers);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }
    void press(QPointF at) { mouse(QEvent::MouseButtonPress, at); }
    void moveTo(QPointF at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { mouse(QEvent::MouseMove, at, modifiers); }
    void release(QPointF at) { mouse(QEvent::MouseButtonRelease, at); }

    QSet<QString> selected() const { return model->albumGridSelectionState.selectedAlbumKeys(); }
    // A point of tile (row, column) this far inside its top-left corner, in viewport coordinates.
    QPointF inside(qint64 row, qsizetype column, double by = 2) const
    {
        return view->tileRect(row, column).topLeft() + QPointF(by, by);
    }

    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    FixedMotionPreference motion;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ArtworkBrowseLoader> loader;
    std::unique_ptr<AlbumGridView> view;
    AlbumGridBulkPort bulkPort;
};

// The window's own frame: the update request paints what the widgets asked for into its backing
// store; the screen's grab reads that store back, as painted step by step.
QImage windowFrame(QWidget& window)
{
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

QImage freshPaint(QWidget& window)
{
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Rects laid out from the geometry alone: a corner counts, gaps hit nothing, rows below an open
// panel move down by its block, and rows far out of view are hit like any other.
TEST(AlbumGridMarqueeHitTest, HitsEveryLaidOutTileTheBandMeets)
{
    AlbumGridRowGeometry g;
    g.metrics = {760, 4, 160, 16, 24};
    g.albumCount = 40;
    const QList<AlbumSummary> albums = marqueeAlbums(40);
    const double pitch = g.rowPitch(); // 231
    struct Case {
        const char* name;
        std::optional<qint64> expandedRow;
        QRectF band;
        QSet<QString> hits;
    };
    const Case cases[] = {
        {"corner of the first tile", {}, QRectF(QPointF(10, 10), QPointF(26, 30)), marqueeKeys({0})},
        {"the top padding only", {}, QRectF(QPointF(10, 5), QPointF(700, 27)), {}},
        {"the gap between two columns", {}, QRectF(QPointF(185, 40), QPointF(199, 600)), {}},
        {"the gap under row 0", {}, QRectF(QPointF(0, 28 + 212), QPointF(760, 28 + pitch - 1)), {}},
        {"two columns of two rows", {}, QRectF(QPointF(100, 100), QPointF(250, 300)), marqueeKeys({0, 1, 4, 5})},
        {"row 8, far below any view", {}, QRectF(QPointF(30, 28 + 8 * pitch + 5), QPointF(40, 28 + 8 * pitch + 20)), marqueeKeys({32})},
        {"under an open panel: row 1's old place is the panel", 0, QRectF(QPointF(30, 28 + pitch + 5), QPointF(40, 28 + pitch + 20)), {}},
        {"under an open panel: row 1 moved down by it", 0,
         QRectF(QPointF(30, 28 + pitch + 246 + 5), QPointF(40, 28 + pitch + 246 + 20)), marqueeKeys({4})},
    };
    for (const Case& c : cases) {
        g.expandedRowIndex = c.expandedRow;
        g.panelHeight = c.expandedRow ? 240 : 0;
        EXPECT_EQ(AlbumGridMarquee::albumsMeeting(g, albums, c.band), c.hits) << c.name;
    }

    // Year sections: 5 albums of 2001 then 3 of 1999 make rows header, 4 tiles, 1 tile, header, 3 tiles;
    // a band over the last row's first tile hits the 1999 section's first album.
    QList<AlbumSummary> dated = albums.mid(0, 8);
    for (qsizetype i = 0; i < dated.size(); ++i)
        dated[i].year = i < 5 ? 2001 : 1999;
    g.albumCount = 8;
    g.expandedRowIndex.reset();
    g.years = std::make_shared<AlbumGridYearSectionedLayout>(AlbumBrowseYearSection::sections(dated), g.metrics);
    ASSERT_EQ(g.rowCount(), 5);
    const double lastTop = g.rowTop(4);
    EXPECT_EQ(AlbumGridMarquee::albumsMeeting(g, dated, QRectF(QPointF(30, lastTop + 5), QPointF(40, lastTop + 20))),
              marqueeKeys({5}));
    const double header = g.rowTop(3);
    EXPECT_TRUE(AlbumGridMarquee::albumsMeeting(g, dated, QRectF(QPointF(30, header + 1), QPointF(40, header + 10))).isEmpty());
}

TEST_F(AlbumGridMarqueeViewTest, ABandStartsAfterFourteenPointsAtThePressAndSelectsWhatItMeets)
{
    AlbumGridView& grid = makeView(12);
    EXPECT_EQ(model->albumGridVisibleAlbums().size(), 12); // the menu bar's bulk items read these
    model->albumGridSelectionState.toggleBulkSelection(marqueeAlbums(12)[11], 11);
    const double left = grid.rowGeometry().metrics.leadingPadding();
    const QPointF start(left / 2, 10); // the top-left margin: no tile there

    press(start);
    moveTo(start + QPointF(13, 13));
    EXPECT_FALSE(grid.marquee().isDragging());
    EXPECT_EQ(selected(), marqueeKeys({11}));
    EXPECT_FALSE(grid.bulkSelectionBar().isHidden()); // the selection's bar, already there

    moveTo(start + QPointF(14, 13));
    ASSERT_TRUE(grid.marquee().isDragging());
    EXPECT_TRUE(selected().isEmpty()); // a plain band starts from nothing
    ASSERT_TRUE(grid.marquee().band());
    EXPECT_EQ(grid.marquee().band()->topLeft(), start); // where the button went down

    moveTo(inside(0, 0)); // only the first tile's corner
    EXPECT_EQ(selected(), marqueeKeys({0}));
    moveTo(inside(1, 1));
    EXPECT_EQ(selected(), marqueeKeys({0, 1, 4, 5}));
    moveTo(start + QPointF(20, 20)); // back over nothing: the last hits stay while dragging
    EXPECT_EQ(selected(), marqueeKeys({0, 1, 4, 5}));
    release(inside(0, 1));
    EXPECT_EQ(selected(), marqueeKeys({0, 1}));
    EXPECT_FALSE(grid.marquee().band());
    EXPECT_EQ(model->albumGridSelectionState.selectionAnchorVisibleIndex(), std::optional<qint64>(0));

    // Ending over nothing empties a plain selection.
    press(start);
    moveTo(start + QPointF(30, 0));
    moveTo(start + QPointF(14, 14));
    release(start + QPointF(14, 14));
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(AlbumGridMarqueeViewTest, ShiftOrCtrlAtTheStartKeepTheEarlierSelectionWhateverHappensLater)
{
    AlbumGridView& grid = makeView(12);
    const QPointF start(grid.rowGeometry().metrics.leadingPadding() / 2, 10);
    for (const Qt::KeyboardModifier modifier : {Qt::ControlModifier, Qt::ShiftModifier}) {
        model->albumGridSelectionState.clearBulkSelection();
        model->albumGridSelectionState.toggleBulkSelection(marqueeAlbums(12)[11], 11);
        press(start);
        moveTo(inside(0, 0), modifier);
        EXPECT_EQ(selected(), marqueeKeys({0, 11}));
        moveTo(start + QPointF(15, 15)); // the key let go, the band over nothing: the base stays
        EXPECT_EQ(selected(), marqueeKeys({11}));
        release(inside(0, 1));
        EXPECT_EQ(selected(), marqueeKeys({0, 1, 11}));
    }
    // Alt alone is a plain band.
    press(start);
    moveTo(inside(0, 0), Qt::AltModifier);
    release(inside(0, 0));
    EXPECT_EQ(selected(), marqueeKeys({0}));
}

TEST_F(AlbumGridMarqueeViewTest, RowsBelowAnOpenPanelAreHitWhereTheyMovedTo)
{
    AlbumGridView& grid = makeView(12);
    const AlbumSummary first = marqueeAlbums(12).first();
    model->albumsExpanded = ArtworkKey{first.artist, first.album};
    model->albumGridExpansionPanelState.apply(LibraryNavigation::AlbumsExpansion{first.artist, first.album}, {}, false, false);
    model->albumGridSelectionState.setExpandedAlbumKey(first.albumKey);
    model->albumGridExpansionPanelState.setExpandedRowIndex(0);
    QApplication::processEvents();
    ASSERT_GT(grid.rowGeometry().panelBlockHeight(), 0);
    const QPointF start(grid.rowGeometry().metrics.leadingPadding() / 2, 10);
    const double unshiftedRow1 = grid.rowGeometry().firstRowTop() + grid.rowGeometry().rowPitch();

    press(start);
    moveTo(QPointF(inside(0, 0).x(), unshiftedRow1 + 4)); // where row 1 was: the panel
    EXPECT_EQ(selected(), marqueeKeys({0}));
    moveTo(inside(1, 0));
    EXPECT_EQ(selected(), marqueeKeys({0, 4}));
    release(inside(1, 0));
}

// The band keeps the rows it grew over after they scrolled out of view (and their tiles went).
TEST_F(AlbumGridMarqueeViewTest, RowsScrolledOutOfViewStayHitAndTheBandIsDrawnOnlyWhereItShows)
{
    AlbumGridView& grid = makeView(40, 600);
    QScrollBar* bar = grid.verticalScrollBar();
    const QPointF start(grid.rowGeometry().metrics.leadingPadding() / 2, 10);
    // Held in the middle of row 5 once the grid has scrolled 800 down; above row 2 before.
    const double pointerY = grid.rowGeometry().rowTop(5) + 50 - 800;
    ASSERT_LT(pointerY, grid.rowGeometry().rowTop(2));
    press(start);
    moveTo(QPointF(inside(0, 0).x(), pointerY));
    EXPECT_EQ(selected(), marqueeKeys({0, 4}));

    bar->setValue(800); // a wheel turn mid-drag: the far corner stays under the still pointer
    QApplication::processEvents();
    EXPECT_FALSE(grid.liveRow(0));
    EXPECT_EQ(selected(), marqueeKeys({0, 4, 8, 12, 16, 20}));
    ASSERT_TRUE(grid.marquee().band());
    EXPECT_DOUBLE_EQ(grid.marquee().band()->top(), 800);

    // Held in the bottom band, the grid scrolls by itself and the band grows with it.
    moveTo(QPointF(inside(0, 0).x(), 595));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->value() > 900; }, 5000));
    moveTo(QPointF(inside(0, 0).x(), 250)); // out of the band: it stops
    release(QPointF(inside(0, 0).x(), 250));
    EXPECT_TRUE(selected().contains(marqueeKeys({0, 4, 16})));
    EXPECT_FALSE(grid.marqueeAutoScroll().isRunning());
}

TEST_F(AlbumGridMarqueeViewTest, TheBarCountsShowsAtOnceForADragAndDoneClears)
{
    AlbumGridView& grid = makeView(12);
    AlbumGridBulkSelectionBar& bar = grid.bulkSelectionBar();
    const auto label = [&bar] { return bar.findChild<QLabel*>()->text(); };
    EXPECT_TRUE(bar.isHidden());
    const QPointF start(grid.rowGeometry().metrics.leadingPadding() / 2, 10);

    press(start);
    moveTo(start + QPointF(14, 0));
    EXPECT_TRUE(bar.isVisible());
    EXPECT_EQ(label(), u"0 albums selected"_qs);
    moveTo(inside(0, 0));
    EXPECT_EQ(label(), u"1 album selected"_qs);
    release(inside(0, 1));
    EXPECT_EQ(label(), u"2 albums selected"_qs);
    const QRect area = grid.viewport()->geometry();
    EXPECT_EQ(bar.geometry().bottom(), area.bottom() - 16); // nothing loaded in the player
    EXPECT_EQ(bar.button(u"Play Selected"_qs)->toolTip(), u"Play Selected (Ctrl+Return)"_qs);
    EXPECT_TRUE(bar.button(u"Remove"_qs)->isEnabled());

    QTest::mouseClick(bar.doneButton(), Qt::LeftButton);
    EXPECT_TRUE(selected().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar.isHidden(); }, 3000));
}

TEST_F(AlbumGridMarqueeViewTest, ABackgroundClickClearsTheSelectionAndClosesThePanel)
{
    AlbumGridView& grid = makeView(12);
    model->albumGridSelectionState.toggleBulkSelection(marqueeAlbums(12)[1], 1);
    const QPointF background(grid.rowGeometry().metrics.leadingPadding() / 2, 10);

    press(inside(0, 1, 40)); // on the selected tile: not the background, and nothing happens
    release(inside(0, 1, 40));
    EXPECT_FALSE(selected().isEmpty());

    press(background);
    release(background + QPointF(5, 5));
    EXPECT_TRUE(selected().isEmpty());
}

TEST_F(AlbumGridMarqueeViewTest, AnyTileOffersTheBulkMenuWhileTwoAlbumsAreSelected)
{
    AlbumGridView& grid = makeView(12);
    std::optional<QString> singleMenuFor;
    grid.setContextMenuHook([&](const AlbumSummary& album, const auto&, const QPoint&) { singleMenuFor = album.albumKey; });
    const auto rightClick = [&](qsizetype column) {
        const QPoint at = inside(0, column, 40).toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(grid.viewport(), &event);
    };
    const auto openBulkMenu = []() -> QMenu* {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible() && menu->windowTitle() == u"Albums menu")
                return menu;
        return nullptr;
    };

    model->albumGridSelectionState.toggleBulkSelection(marqueeAlbums(12)[0], 0);
    rightClick(2);
    EXPECT_EQ(singleMenuFor, u"k0002"_qs); // one selected album: the tile's own menu
    EXPECT_FALSE(openBulkMenu());

    model->albumGridSelectionState.toggleBulkSelection(marqueeAlbums(12)[1], 1);
    singleMenuFor.reset();
    rightClick(2); // not selected itself
    QMenu* menu = openBulkMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(singleMenuFor);
    EXPECT_EQ(menu->actions().first()->text(), u"2 Albums"_qs);
    menu->close();
}

// A marquee step repaints only the tiles whose mark changed and the band's edges: the window's
// frames, painted step by step while the band grows and shrinks, show what a whole fresh paint shows.
TEST_F(AlbumGridMarqueeViewTest, TheWindowPaintedStepByStepShowsWhatAFreshPaintOfTheSelectionShows)
{
    AlbumGridView& grid = makeView(24);
    ASSERT_EQ(windowFrame(grid), freshPaint(grid));
    const QPointF start(grid.rowGeometry().metrics.leadingPadding() / 2, 6);
    press(start);
    const QPointF far = inside(1, 2, 60);
    for (int i = 1; i <= 12; ++i) { // down and across, over two rows and three columns
        moveTo(start + (far - start) * (i / 12.0));
        windowFrame(grid);
    }
    ASSERT_EQ(selected(), marqueeKeys({0, 1, 2, 4, 5, 6}));
    EXPECT_EQ(windowFrame(grid), freshPaint(grid)) << "the grown band";
    for (int i = 1; i <= 6; ++i) { // back up to a band over one row and two columns
        moveTo(far + (inside(0, 1, 60) - far) * (i / 6.0));
        windowFrame(grid);
    }
    ASSERT_EQ(selected(), marqueeKeys({0, 1}));
    EXPECT_EQ(windowFrame(grid), freshPaint(grid)) << "the shrunk band and the tiles it left";
    release(inside(0, 1, 60));
    EXPECT_EQ(windowFrame(grid), freshPaint(grid)) << "the band gone, the selection drawn";
}

// A long list's order comes from the worker with its keys: a new list drops the selected albums it
// lost, and the bar counts and acts on those it kept, in the list's order.
TEST_F(AlbumGridMarqueeViewTest, ALongListLandingKeepsOnlyTheSelectionItHoldsAndTheBarActsOnItInOrder)
{
    QList<AlbumSummary> played;
    bulkPort.resolveAlbumsTracks = [&played](const QList<AlbumSummary>& albums) {
        played = albums;
        return QtFuture::makeReadyFuture(QList<Track>());
    };
    bulkPort.playAlbumTracks = [](const QList<Track>&, int, bool) {};
    const int count = int(AlbumGridState::orderedInPlace) + 100;
    AlbumGridView& grid = makeView(count);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.state().gridAlbums().size() == count; }, 5000));
    const QList<AlbumSummary> albums = marqueeAlbums(count);
    AlbumGridSelectionState& selection = model->albumGridSelectionState;
    for (int i : {10, 650, 3})
        selection.toggleBulkSelection(albums[i], i);

    QList<AlbumSummary> next = albums;
    next.removeAt(650);
    model->setAlbums(next);
    EXPECT_GT(grid.state().orderBuildsInFlight(), 0) << "a list this long is ordered on the worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.state().orderBuildsInFlight() == 0; }, 5000));
    ASSERT_EQ(grid.state().gridAlbums().size(), count - 1);
    EXPECT_EQ(selected(), marqueeKeys({3, 10}));
    EXPECT_EQ(grid.bulkSelectionBar().findChild<QLabel*>()->text(), u"2 albums selected"_qs);
    grid.bulkSelectionBar().button(u"Play Selected"_qs)->click();
    ASSERT_EQ(played.size(), 2);
    EXPECT_EQ(played[0].albumKey, albums[3].albumKey); // the list's order
    EXPECT_EQ(played[1].albumKey, albums[10].albumKey);
}
