// The album grid in a main window beside a 230 pt sidebar while the window is dragged: the window's
// chrome coordinator turns the resize burst into a live resize, as in the application.
#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/RunningAppTest.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"
#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/MainWindowChromeConfigurator.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <QApplication>
#include <QMouseEvent>
#include <QMainWindow>
#include <QScrollBar>
#include <QSplitter>
#include <QStyleFactory>
#include <QTest>

using namespace kavro;
namespace LiveGate = BrowseWindowLiveResizeGate;

namespace {

constexpr int kSidebar = 230;

QList<AlbumSummary> liveResizeAlbums(int count)
{
    QList<AlbumSummary> out;
    for (int i = 0; i < count; ++i) {
        AlbumSummary album;
        album.artist = QStringLiteral("Artist %1").arg(i / 3, 3, 10, QLatin1Char('0'));
        album.album = QStringLiteral("Album %1").arg(i, 4, 10, QLatin1Char('0'));
        album.albumKey = QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
        album.trackCount = 8;
        out.append(album);
    }
    return out;
}

class AlbumGridLiveResizeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        // The application's bars: overlays that leave the grid the detail column's whole width.
        previousStyle = QApplication::style()->name();
        OverlayScrollbarStyle::install();
        LiveGate::setSchedulerForTesting(&scheduler);
        LiveGate::resetForTesting();
        AlbumGridScrollAnchor::setSchedulerForTesting(&scheduler);
        AlbumGridScrollAnchor::resetForTesting();
        BrowseSidebarColumn::resetForTesting();
        AlbumGridLiveDebug::setSinkForTesting([this](const QString& event, const QString&) { events.append(event); });
        model = std::make_unique<LibraryModel>(scheduler);
        model->setAlbums(liveResizeAlbums(120));
        loader = std::make_unique<ArtworkBrowseLoader>(ArtworkBrowseLoader::Library{}, nullptr, &scheduler);

        window = std::make_unique<QMainWindow>();
        auto* split = new QSplitter(Qt::Horizontal);
        split->setHandleWidth(0); // the grid's left edge is the sidebar's width
        auto* sidebar = new QWidget;
        sidebar->setFixedWidth(kSidebar);
        split->addWidget(sidebar);
        AlbumGridView::Services services;
        services.model = model.get();
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.artworkLoader = loader.get();
        services.motion = &motion;
        grid = new AlbumGridView(std::move(services));
        split->addWidget(grid);
        split->setStretchFactor(1, 1);
        window->setCentralWidget(split);
        chrome = std::make_unique<MainWindowChromeConfigurator::Coordinator>(scheduler);
        chrome->bind(window.get());
        window->resize(1160, 700);
        window->show();
        settle();
    }
    void TearDown() override
    {
        chrome.reset();
        window.reset();
        loader.reset();
        model.reset();
        AlbumGridLiveDebug::setSinkForTesting({});
        AlbumGridScrollAnchor::resetForTesting();
        AlbumGridScrollAnchor::setSchedulerForTesting(nullptr);
        LiveGate::resetForTesting();
        LiveGate::setSchedulerForTesting(nullptr);
        QApplication::setStyle(QStyleFactory::create(previousStyle));
        SettingsStore::setStandard(nullptr);
    }

    void settle()
    {
        QApplication::processEvents();
        scheduler.advance(2);
        QApplication::processEvents();
    }
    // One frame of a drag: the window takes the width, the frame's events run, 16 ms pass.
    void dragTo(int width)
    {
        window->resize(width, window->height());
        QApplication::processEvents();
        scheduler.advance(0.016);
    }
    AlbumGridViewportLayout& layout() const { return grid->viewportLayout(); }
    void walkOverWidths(unsigned seed);
    int count(const char* event) const { return int(events.count(QString::fromLatin1(event))); }

    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    FixedMotionPreference motion;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ArtworkBrowseLoader> loader;
    std::unique_ptr<QMainWindow> window;
    std::unique_ptr<MainWindowChromeConfigurator::Coordinator> chrome;
    AlbumGridView* grid = nullptr;
    QStringList events;
    QString previousStyle;
};

TEST_F(AlbumGridLiveResizeTest, ADragFollowsTheWindowLessTheSidebarAndKeepsItsColumns)
{
    ASSERT_EQ(layout().viewportWidth, 1160 - kSidebar);
    const qint64 columns = layout().layout.columnCount;
    ASSERT_EQ(columns, 5);

    dragTo(1170);
    dragTo(1180); // the second resize of the burst starts the live resize
    ASSERT_TRUE(LiveGate::isActive());
    EXPECT_TRUE(AlbumGridScrollAnchor::freezeActive());
    ASSERT_TRUE(grid->viewportLayout().livePaths().liveResizeStartSidebarWidth);
    EXPECT_EQ(*layout().livePaths().liveResizeStartSidebarWidth, kSidebar);

    // Frame moves: the sidebar comes off the window's width; a 1 px move changes nothing at all.
    const struct {
        int window;
        double viewport;
    } moves[] = {{1200, 970}, {1201, 970}, {1240, 1010}, {1241, 1010}, {1080, 850}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.window);
        const qint64 morphs = AlbumGridLiveMorphProbe::liveImmediateCount;
        const double tile = layout().layout.tileSize;
        dragTo(move.window);
        EXPECT_EQ(layout().viewportWidth, move.viewport);
        EXPECT_EQ(layout().layout.columnCount, columns) << "a live commit holds the column count";
        if (move.window % 10 == 1) {
            EXPECT_EQ(AlbumGridLiveMorphProbe::liveImmediateCount, morphs);
            EXPECT_EQ(layout().layout.tileSize, tile);
        } else {
            EXPECT_EQ(AlbumGridLiveMorphProbe::liveImmediateCount, morphs + 1);
            EXPECT_EQ(AlbumGridLiveMorphProbe::lastLiveColumnCount, columns);
        }
        if (move.window == 1080) // where a free packing would take a column away
            EXPECT_LT(AlbumGridMetrics::compute({.availableWidth = 850, .preferredTileSize = 160}).columnCount, columns);
        // What is painted follows the live layout, and the last column stays inside the viewport.
        EXPECT_EQ(grid->rowGeometry().metrics, layout().layout);
        EXPECT_LE(grid->tileRect(0, columns - 1).right(), grid->viewport()->width());
    }
    EXPECT_TRUE(layout().layoutResizePreviewOnly);
}

TEST_F(AlbumGridLiveResizeTest, TheDragsEndAdoptsTheLiveWidthWithoutAReflow)
{
    grid->verticalScrollBar()->setValue(900);
    // The album at the start of the row at the top edge, and the row that now holds it.
    const auto topAlbum = [&] {
        const double y = grid->verticalScrollBar()->value();
        return grid->rowGeometry().rowsMeeting(y, y + 1).first * grid->rowGeometry().metrics.columnCount;
    };
    const auto topRowHolds = [&](qint64 album) {
        const double y = grid->verticalScrollBar()->value();
        return grid->rowGeometry().rowsMeeting(y, y + 1).first == album / grid->rowGeometry().metrics.columnCount;
    };
    const qint64 pinned = topAlbum();
    for (int width = 1170; width <= 1400; width += 10)
        dragTo(width);
    ASSERT_TRUE(LiveGate::isActive());
    EXPECT_TRUE(AlbumGridScrollAnchor::freezeActive());
    const AlbumGridMetrics live = layout().layout;
    ASSERT_EQ(layout().viewportWidth, 1400 - kSidebar);
    EXPECT_TRUE(topRowHolds(pinned)) << "the frozen scroll keeps its albums while the tiles grow";

    // The gate ends 180 ms after the last frame; the flush follows 32 ms later.
    events.clear();
    scheduler.advance(0.25);
    QApplication::processEvents();
    ASSERT_FALSE(LiveGate::isActive());
    EXPECT_FALSE(AlbumGridScrollAnchor::freezeActive());
    ASSERT_EQ(count("viewport.adoptLive"), 1);
    EXPECT_EQ(count("layout.rebuild"), 0) << events.join(u' ').toStdString();
    EXPECT_EQ(layout().layout, live);
    EXPECT_EQ(grid->rowGeometry().metrics, live);
    EXPECT_EQ(layout().viewportWidth, 1400 - kSidebar);
    EXPECT_EQ(layout().pendingViewportWidth, layout().viewportWidth);
    EXPECT_FALSE(layout().layoutResizePreviewOnly);
    ASSERT_TRUE(model->albumGridLayoutSnapshot);
    EXPECT_EQ(model->albumGridLayoutSnapshot->columnCount, live.columnCount) << "the model hears the settled layout";
    EXPECT_TRUE(topRowHolds(pinned));

    // A width measured within the hold after the end does not reflow; nothing more runs later.
    layout().handleMeasuredViewport(1400 - kSidebar - 40, 600);
    EXPECT_EQ(count("viewport.postLiveHold"), 1);
    scheduler.advance(1);
    EXPECT_EQ(count("viewport.lateFlush"), 0);
    EXPECT_EQ(layout().viewportWidth, 1400 - kSidebar);
}

// A maximise and a restore back to back, as a window manager sends them on busy cores: the restore's
// two sizes land inside the hold after the first drag's end and start a second drag, whose frames
// the hold still keeps from the rows. Its end lays the rows out at the window's width, not at the
// wide one they kept.
TEST_F(AlbumGridLiveResizeTest, ADragThatStartsInsideTheHoldAfterAnotherEndsAtTheWindowsWidth)
{
    for (int width = 1180; width <= 1720; width += 30)
        dragTo(width);
    scheduler.advance(0.25);
    QApplication::processEvents();
    ASSERT_FALSE(LiveGate::isActive());
    ASSERT_EQ(layout().viewportWidth, 1720 - kSidebar);

    events.clear();
    dragTo(800);
    dragTo(1100);
    ASSERT_TRUE(LiveGate::isActive()) << events.join(u' ').toStdString();
    scheduler.advance(1);
    QApplication::processEvents();
    ASSERT_FALSE(LiveGate::isActive());
    const double width = AlbumGridMetrics::quantizedViewportWidth(grid->viewport()->width());
    ASSERT_EQ(width, 1100 - kSidebar);
    EXPECT_EQ(layout().viewportWidth, width) << events.join(u' ').toStdString();
    EXPECT_EQ(grid->rowGeometry().metrics, layout().layout);
    const qint64 columns = grid->rowGeometry().metrics.columnCount;
    EXPECT_LE(grid->tileRect(0, columns - 1).right(), grid->viewport()->width()) << "the first row ends inside the viewport";
}

// A width change outside a drag, columns kept or not: the tile nearest the middle of the view stays
// where it was, the rows above it grown or shrunk with the tiles (the album at the top keeps its row
// when the columns stay).
TEST_F(AlbumGridLiveResizeTest, AWidthChangeOutsideADragKeepsTheTileBeingReadInPlace)
{
    const AlbumGridRowGeometry& rows = grid->rowGeometry();
    QScrollBar* bar = grid->verticalScrollBar();
    for (const int width : {1120, 1000, 760, 1500}) {
        SCOPED_TRACE(width);
        bar->setValue(bar->maximum() / 2);
        const double y = bar->value();
        const double middle = y + grid->viewport()->height() / 2.0;
        const auto [first, last] = rows.rowsMeeting(y, y + grid->viewport()->height());
        qint64 row = first;
        for (qint64 r = first; r <= last; ++r)
            if (std::abs(rows.rowTop(r) + rows.rowHeight() / 2 - middle) < std::abs(rows.rowTop(row) + rows.rowHeight() / 2 - middle))
                row = r;
        // Across, the tile nearest the middle.
        qint64 column = 0;
        for (qint64 c = 1; c < rows.metrics.columnCount; ++c)
            if (std::abs(grid->tileRect(row, c).center().x() - grid->viewport()->width() / 2.0)
                < std::abs(grid->tileRect(row, column).center().x() - grid->viewport()->width() / 2.0))
                column = c;
        const qint64 album = row * rows.metrics.columnCount + column;
        const double offset = rows.rowTop(row) - y;
        const double pitch = rows.rowPitch();
        const qint64 topAlbum = rows.rowsMeeting(y, y + 1).first * rows.metrics.columnCount;
        const AlbumGridMetrics before = rows.metrics;
        window->resize(width, window->height());
        settle();
        ASSERT_FALSE(AlbumGridScrollAnchor::freezeActive());
        ASSERT_NE(rows.metrics.tileSize, before.tileSize);
        const double now = bar->value();
        EXPECT_NEAR(rows.rowTop(album / rows.metrics.columnCount) - now, offset * rows.rowPitch() / pitch, 1.0);
        if (rows.metrics.columnCount == before.columnCount)
            EXPECT_EQ(rows.rowsMeeting(now, now + 1).first, topAlbum / rows.metrics.columnCount);
    }
}

// On busy cores the sidebar's collapse reaches the grid within the settle hold that opening Albums
// starts, as its single resize: the rows still widen to the detail column once the hold is over.
TEST_F(AlbumGridLiveResizeTest, ASidebarCollapsedDuringTheSettleHoldWidensTheRowsWhenItEnds)
{
    auto* split = static_cast<QSplitter*>(window->centralWidget());
    QWidget* sidebar = split->widget(0);
    sidebar->setMinimumWidth(200);
    sidebar->setMaximumWidth(400);
    split->setHandleWidth(4);
    window->resize(1280, window->height());
    settle();
    const int detail = split->sizes().value(1);
    ASSERT_EQ(split->sizes().value(0), kSidebar);
    ASSERT_EQ(layout().viewportWidth, AlbumGridMetrics::quantizedViewportWidth(detail));
    ASSERT_FALSE(AlbumGridExpansionPlacement::rowFitsInlineExpansion(grid->rowGeometry().metrics));

    // Albums opened: its flush settles the width and holds it for a moment.
    events.clear();
    model->setContentSection(LibraryModel::Section::albums);
    ASSERT_EQ(count("viewport.adoptLive"), 1);
    // Within the hold, before the clock moves: the handle dragged to the window's edge in one move.
    QSplitterHandle* handle = split->handle(1);
    const QPoint grab = handle->rect().center();
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
    send(QEvent::MouseMove, handle->mapFromGlobal(split->mapToGlobal(QPoint(0, grab.y()))), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, handle->mapFromGlobal(split->mapToGlobal(QPoint(0, grab.y()))), Qt::NoButton);
    QApplication::processEvents();
    ASSERT_EQ(split->sizes().value(0), 0) << "the splitter collapsed the sidebar";
    ASSERT_GE(count("viewport.postLiveHold"), 1) << events.join(u' ').toStdString();

    scheduler.advance(1);
    QApplication::processEvents();
    const double full = AlbumGridMetrics::quantizedViewportWidth(grid->viewport()->width());
    EXPECT_GT(full, detail + 200);
    EXPECT_EQ(layout().viewportWidth, full) << events.join(u' ').toStdString();
    EXPECT_EQ(grid->rowGeometry().metrics,
              AlbumGridMetrics::compute({.availableWidth = full, .preferredTileSize = 160, .layoutReferenceWidth = full}));
    EXPECT_TRUE(AlbumGridExpansionPlacement::rowFitsInlineExpansion(grid->rowGeometry().metrics));
    // Still the divider's move: one reflow at once, no freeze and re-pack after it.
    EXPECT_EQ(count("viewport.splitImmediate"), 1) << events.join(u' ').toStdString();
    EXPECT_EQ(count("viewport.softFreeze.begin"), 0);
}

TEST_F(AlbumGridLiveResizeTest, ADividerDragReflowsAtOnceAndAHiddenGridIgnoresDrags)
{
    // The window keeps its width while the sidebar widens: applied at once, columns free to change.
    auto* sidebar = static_cast<QSplitter*>(window->centralWidget())->widget(0);
    sidebar->setFixedWidth(kSidebar + 250);
    QApplication::processEvents();
    EXPECT_EQ(count("viewport.splitImmediate"), 1);
    EXPECT_EQ(layout().viewportWidth, 1160 - kSidebar - 250);
    EXPECT_EQ(layout().layout,
              AlbumGridMetrics::compute({.availableWidth = 1160 - kSidebar - 250, .preferredTileSize = 160,
                                         .layoutReferenceWidth = 1160 - kSidebar - 250}));
    EXPECT_EQ(grid->rowGeometry().metrics, layout().layout);

    // Kept alive but not shown: a whole drag leaves it as it was.
    grid->hide();
    const AlbumGridMetrics before = layout().layout;
    const double width = layout().viewportWidth;
    events.clear();
    for (int w = 1170; w <= 1300; w += 10)
        dragTo(w);
    EXPECT_TRUE(LiveGate::isActive());
    scheduler.advance(1);
    EXPECT_EQ(layout().layout, before);
    EXPECT_EQ(layout().viewportWidth, width);
    EXPECT_EQ(count("viewport.liveImmediate"), 0);
    EXPECT_EQ(count("viewport.adoptLive"), 0);
}

// A walk over window widths, by drags and single resizes in random steps, often straight back to
// the width before: once each step settles, the columns are the ones the present width gives,
// whatever widths came before; the tile the user was reading (the one nearest the middle of the
// view) is still in view within a row of its place, and back at a width it was read at, it is at
// the same place to the pixel. KAVRO_GRID_WALK_SEED replays a walk.
TEST_F(AlbumGridLiveResizeTest, AWalkOverWidthsKeepsTheColumnsOfTheWidthAndTheTileInView)
{
    const char* given = std::getenv("KAVRO_GRID_WALK_SEED");
    walkOverWidths(given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device{}());
}

// A walk that once lost the tile read: read at 843 wide, a drag to 871, 1655 at once, a drag back
// to 843. The drag began with the anchor the last re-lay remembered, with the columns and pitch of
// 843; its end took them for the drag's own and left the tile where the freeze had carried it.
TEST_F(AlbumGridLiveResizeTest, AWalkOverWidthsThatOnceLostTheTileReadKeepsIt)
{
    walkOverWidths(1291346070);
}

void AlbumGridLiveResizeTest::walkOverWidths(unsigned seed)
{
    model->setAlbums(liveResizeAlbums(900));
    settle();
    std::cout << "grid width walk: KAVRO_GRID_WALK_SEED=" << seed << std::endl;
    SCOPED_TRACE(testing::Message() << "KAVRO_GRID_WALK_SEED=" << seed);
    std::mt19937 random(seed);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    const int narrowest = window->minimumWidth();
    ASSERT_GE(narrowest, 700);

    const AlbumGridRowGeometry& rows = grid->rowGeometry();
    QScrollBar* bar = grid->verticalScrollBar();
    // Where a live row shows the album, in the viewport.
    const auto tileOf = [&](const QString& key) -> std::optional<QRectF> {
        for (const qint64 row : grid->liveRowIndices()) {
            const QList<AlbumSummary>& albums = grid->liveRow(row)->albums();
            for (qsizetype i = 0; i < albums.size(); ++i)
                if (albums[i].albumKey == key)
                    return grid->tileRect(row, i);
        }
        return std::nullopt;
    };
    // The album read: on the row whose middle is nearest the view's, the tile nearest the middle
    // across (a tie within half a pixel: the upper row, the left tile).
    const auto reading = [&] {
        const double middle = bar->value() + grid->viewport()->height() / 2.0;
        std::optional<qint64> nearest;
        for (const qint64 row : grid->liveRowIndices())
            if (!nearest || std::abs(rows.rowTop(row) + rows.rowHeight() / 2 - middle)
                    < std::abs(rows.rowTop(*nearest) + rows.rowHeight() / 2 - middle) - 0.5)
                nearest = row;
        const QList<AlbumSummary>& albums = grid->liveRow(*nearest)->albums();
        const qint64 columns = rows.metrics.columnCount;
        const double across = (grid->tileRect(*nearest, 0).left() + grid->tileRect(*nearest, columns - 1).right()) / 2;
        qsizetype column = 0;
        for (qsizetype i = 1; i < albums.size(); ++i)
            if (std::abs(grid->tileRect(*nearest, i).center().x() - across)
                < std::abs(grid->tileRect(*nearest, column).center().x() - across) - 0.5)
                column = i;
        return albums.at(column).albumKey;
    };
    const auto moveTo = [&](int to, bool drags) {
        if (drags) {
            int width = window->width();
            while (width != to) {
                const int move = between(4, 60);
                width = to > width ? std::min(width + move, to) : std::max(width - move, to);
                dragTo(width);
            }
            scheduler.advance(0.25);
            QApplication::processEvents();
        } else {
            window->resize(to, window->height());
        }
        settle();
        settle();
    };

    QString read = reading();
    std::map<int, QRectF> placeAt; // where the album read was shown at each width since it was read
    for (int step = 0; step < 24; ++step) {
        if (step % 6 == 0) {
            bar->setValue(between(bar->maximum() / 5, bar->maximum() * 4 / 5));
            QApplication::processEvents();
            read = reading();
            placeAt.clear();
        }
        const std::optional<QRectF> before = tileOf(read);
        ASSERT_TRUE(before);
        const double pitchBefore = rows.rowPitch();
        const int from = window->width();
        placeAt.emplace(from, *before);
        // A width anywhere, one near, or one the album was read at already.
        int to = between(narrowest, 1920);
        if (const int kind = between(0, 2); kind == 1) {
            to = std::clamp(from + between(-90, 90), narrowest, 1920);
        } else if (kind == 2 && placeAt.size() > 1) {
            auto back = placeAt.begin();
            std::advance(back, between(0, int(placeAt.size()) - 1));
            to = back->first == from ? std::next(back) == placeAt.end() ? placeAt.begin()->first : std::next(back)->first : back->first;
        }
        const bool drags = between(0, 2) != 0;
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << from << " to " << to << (drags ? " by a drag" : " at once"));
        moveTo(to, drags);
        ASSERT_FALSE(LiveGate::isActive());
        ASSERT_FALSE(AlbumGridScrollAnchor::freezeActive());

        const double width = AlbumGridMetrics::quantizedViewportWidth(grid->viewport()->width());
        const AlbumGridMetrics fresh
            = AlbumGridMetrics::compute({.availableWidth = width, .preferredTileSize = 160, .layoutReferenceWidth = width});
        EXPECT_EQ(rows.metrics.columnCount, fresh.columnCount) << "at " << width << " wide, laid out at " << layout().viewportWidth << "; " << events.join(u' ').toStdString();
        EXPECT_EQ(layout().layout.columnCount, fresh.columnCount);
        if (model->albumGridLayoutSnapshot)
            EXPECT_EQ(model->albumGridLayoutSnapshot->columnCount, rows.metrics.columnCount) << "the model hears the count shown";

        const std::optional<QRectF> after = tileOf(read);
        ASSERT_TRUE(after) << "album " << read.toStdString() << " left the view; " << events.join(u' ').toStdString();
        EXPECT_GE(after->top(), -rows.rowHeight() / 2) << "album " << read.toStdString() << " went above the view";
        EXPECT_LE(after->top() + rows.rowHeight() / 2, grid->viewport()->height()) << "album " << read.toStdString() << " went below the view";
        EXPECT_LE(std::abs(after->top() - before->top()), std::max(pitchBefore, rows.rowPitch()))
            << "album " << read.toStdString() << " moved from " << before->top() << " to " << after->top() << "; "
            << events.join(u' ').toStdString();
        // Its row at the same height (a drag's end and a resize at once may size the tiles a pixel
        // apart at the same width, which moves a column a few pixels across and the rows above the
        // tile as many pixels down).
        if (const auto seen = placeAt.find(window->width()); seen != placeAt.end())
            EXPECT_NEAR(after->top(), seen->second.top(), 6) << "back at " << window->width() << " wide";
        events.clear();
    }
}

// The tile-size slider: each new size re-lays the rows (animated while the columns stay) and the
// tile nearest the middle of the view stays in view within a row of its place.
TEST_F(AlbumGridLiveResizeTest, ATileSizeChangeKeepsTheTileBeingReadInView)
{
    model->setAlbums(liveResizeAlbums(600));
    window->resize(1500, window->height());
    settle();
    const AlbumGridRowGeometry& rows = grid->rowGeometry();
    QScrollBar* bar = grid->verticalScrollBar();
    for (const double size : {176.0, 300.0, 400.0, 130.0, 160.0}) {
        SCOPED_TRACE(size);
        bar->setValue(bar->maximum() / 2);
        const double y = bar->value();
        const double middle = y + grid->viewport()->height() / 2.0;
        const auto [first, last] = rows.rowsMeeting(y, y + grid->viewport()->height());
        qint64 row = first;
        for (qint64 r = first; r <= last; ++r)
            if (std::abs(rows.rowTop(r) + rows.rowHeight() / 2 - middle) < std::abs(rows.rowTop(row) + rows.rowHeight() / 2 - middle))
                row = r;
        const qint64 album = row * rows.metrics.columnCount;
        const double offset = rows.rowTop(row) - y;
        const double pitch = rows.rowPitch();

        settings.setDouble(QStringLiteral("albumGridPreferredTileSize"), size);
        scheduler.advance(0.1);
        QApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !grid->isAnimatingTileSize(); }, 5000));
        settle();
        const double width = layout().viewportWidth;
        EXPECT_EQ(rows.metrics.columnCount,
                  AlbumGridMetrics::compute({.availableWidth = width, .preferredTileSize = size, .layoutReferenceWidth = width})
                      .columnCount);
        const double top = rows.rowTop(album / rows.metrics.columnCount) - bar->value();
        EXPECT_GE(top, -rows.rowHeight() / 2) << "album " << album << " went above the view";
        EXPECT_LE(top + rows.rowHeight() / 2, grid->viewport()->height()) << "album " << album << " went below the view";
        EXPECT_LE(std::abs(top - offset), std::max(pitch, rows.rowPitch())) << "album " << album << " moved from " << offset << " to " << top;
    }
}

} // namespace

// The Albums grid of the application's own window keeps its place through every re-lay: the
// focused tile, else the open album, else the tile being read stays where it was, and after any
// number of resizes back to a width the same album is at the same place.
namespace album_grid_place_tests {

QList<AlbumSummary> placeAlbums(int count, const QString& prefix = u"Artist"_qs)
{
    QList<AlbumSummary> out;
    for (int i = 0; i < count; ++i) {
        AlbumSummary album;
        album.artist = QStringLiteral("%1 %2").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
        album.album = QStringLiteral("Album %1").arg(i, 4, 10, QLatin1Char('0'));
        album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
        album.trackCount = 6;
        out.append(album);
    }
    return out;
}

class AlbumGridPlaceTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        // No one-time spotlight takes the keys from the grid.
        settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(),
                               {FeatureSpotlightPreferences::toText(FeatureSpotlightID::trackAnalysis),
                                FeatureSpotlightPreferences::toText(FeatureSpotlightID::playbackFlowWidget)});
        RunningAppTest::SetUp();
        if (HasFatalFailure())
            return;
        app->library().setAlbums(placeAlbums(300));
        window->resize(1290, 800);
        QWidget* row = window->findChild<RootView*>()->sidebar()->row(u"Albums"_qs);
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
        ASSERT_TRUE(settle([&] {
            grid = albumsGrid();
            return grid && grid->isVisible() && grid->rowGeometry().metrics.columnCount > 1;
        }));
    }
    AlbumGridView* albumsGrid() const
    {
        for (AlbumGridView* each : window->findChildren<AlbumGridView*>())
            if (each->parentWidget() && each->parentWidget()->inherits("kavro::BrowseSectionStack"))
                return each;
        return nullptr;
    }
    // The grid's clock and the real one both run while waiting: each step's work may set the next.
    bool settle(const std::function<bool()>& done = [] { return true; })
    {
        return QTest::qWaitFor([&] {
            scheduler.advance(0.1);
            return done() && !BrowseWindowLiveResizeGate::isActive() && !AlbumGridScrollAnchor::freezeActive()
                && !grid_animating();
        }, 5000);
    }
    bool grid_animating() const { return grid && grid->isAnimatingTileSize(); }
    // Until the rows are laid out at the width the window now gives the grid (a hold after the
    // resize, then a measure after it, on the grid's clock and on real timers).
    void resizeTo(int width)
    {
        QStringList seen;
        AlbumGridLiveDebug::setSinkForTesting([&](const QString& event, const QString& detail) { seen.append(event + u'(' + detail.left(90) + u')'); });
        window->resize(width, 800);
        for (int step = 0; step < 50; ++step) {
            scheduler.advance(0.1);
            QApplication::processEvents();
        }
        ASSERT_TRUE(settle([&] {
            const double shown = AlbumGridMetrics::quantizedViewportWidth(grid->viewport()->width());
            // Within the couple of pixels the layout ignores on purpose (a soft round of the width).
            return window->width() == width && std::abs(grid->viewportLayout().viewportWidth - shown) <= 2
                && grid->rowGeometry().metrics == grid->viewportLayout().layout
                && grid->rowGeometry().metrics.columnCount
                == AlbumGridMetrics::compute({.availableWidth = shown, .preferredTileSize = 160, .layoutReferenceWidth = shown})
                       .columnCount;
        })) << width << " wide: the grid is " << grid->viewport()->width() << ", laid out at " << grid->viewportLayout().viewportWidth << "\n" << seen.join(u"\n").toStdString();
        AlbumGridLiveDebug::setSinkForTesting({});
    }
    // Where the grid shows the album now (in the viewport), if it shows it.
    std::optional<QRect> tileOf(const QString& albumKey) const
    {
        for (const qint64 row : grid->liveRowIndices()) {
            const QList<AlbumSummary>& albums = grid->liveRow(row)->albums();
            for (qsizetype i = 0; i < albums.size(); ++i)
                if (albums[i].albumKey == albumKey)
                    return grid->tileRect(row, i).toRect();
        }
        return std::nullopt;
    }
    // The album under the middle of the view (the nearest tile).
    QString albumAtMiddle() const
    {
        const QPointF middle(grid->viewport()->width() / 2.0, grid->viewport()->height() / 2.0);
        QString best;
        double distance = 1e9;
        for (const qint64 row : grid->liveRowIndices()) {
            const QList<AlbumSummary>& albums = grid->liveRow(row)->albums();
            for (qsizetype i = 0; i < albums.size(); ++i) {
                const QPointF c = grid->tileRect(row, i).center();
                if (const double d = std::hypot(c.x() - middle.x(), c.y() - middle.y()); d < distance) {
                    distance = d;
                    best = albums[i].albumKey;
                }
            }
        }
        return best;
    }
    // The same place, give or take the pixel a soft round of the width may size the tiles by.
    static bool samePlace(const std::optional<QRect>& a, const std::optional<QRect>& b)
    {
        return a && b && std::abs(a->left() - b->left()) <= 2 && std::abs(a->top() - b->top()) <= 2;
    }
    bool wholyInView(const QRect& tile) const { return tile.top() >= 0 && tile.bottom() < grid->viewport()->height(); }
    void scrollTo(int value)
    {
        grid->verticalScrollBar()->setValue(value);
        ASSERT_TRUE(settle());
    }

    AlbumGridView* grid = nullptr;
};

// Across a column step and back, small and large, many times: the tile read in the middle keeps its
// place at each width, and comes back to the same pixel at the width it was read at.
TEST_F(AlbumGridPlaceTest, ResizesBackAndForthBringTheTileBeingReadBackToItsPlace)
{
    struct Case {
        int from, to;
    };
    for (const Case turn : {Case{1290, 1320}, Case{1290, 1000}, Case{1290, 1920}}) {
        SCOPED_TRACE(::testing::Message() << turn.from << " <-> " << turn.to);
        resizeTo(turn.from);
        scrollTo(grid->verticalScrollBar()->maximum() / 2);
        const qint64 columns = grid->rowGeometry().metrics.columnCount;
        const QString read = albumAtMiddle();
        const std::optional<QRect> at = tileOf(read);
        ASSERT_TRUE(at);
        for (int trip = 0; trip < 4; ++trip) {
            SCOPED_TRACE(trip);
            resizeTo(turn.to);
            ASSERT_NE(grid->rowGeometry().metrics.columnCount, columns) << "the case crosses a column step";
            const std::optional<QRect> there = tileOf(read);
            ASSERT_TRUE(there) << "the album read left the view";
            EXPECT_TRUE(wholyInView(*there)) << there->y();
            resizeTo(turn.from);
            EXPECT_TRUE(samePlace(tileOf(read), at)) << tileOf(read).value_or(QRect()).y() << " for " << at->y();
        }
    }
}

// The tile the keys stand on stays in view through every resize, low in the view too, and is back at
// its place at the width it was focused at.
TEST_F(AlbumGridPlaceTest, TheFocusedTileStaysInViewThroughResizes)
{
    scrollTo(grid->verticalScrollBar()->maximum() / 3);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(settle([&] { return grid->hasFocus(); }));
    // Down to the lowest row wholly in view, then one tile right.
    for (int step = 0; step < 12; ++step) {
        QTest::keyClick(grid, Qt::Key_Down);
        QApplication::processEvents();
    }
    QTest::keyClick(grid, Qt::Key_Right);
    ASSERT_TRUE(settle());
    const std::optional<QString> focused = app->library().albumGridSelectionState.focusedAlbumKey();
    ASSERT_TRUE(focused);
    ASSERT_TRUE(grid->isKeyTile(*focused));
    const std::optional<QRect> at = tileOf(*focused);
    ASSERT_TRUE(at);
    ASSERT_GT(at->center().y(), grid->viewport()->height() / 2) << "focused below the middle";
    for (const int width : {1000, 1320, 1290, 1320, 1290, 1920, 1290}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        ASSERT_TRUE(grid->isKeyTile(*focused));
        const std::optional<QRect> there = tileOf(*focused);
        ASSERT_TRUE(there) << "the focused tile left the view";
        EXPECT_TRUE(wholyInView(*there)) << there->y();
    }
    EXPECT_TRUE(samePlace(tileOf(*focused), at)) << tileOf(*focused).value_or(QRect()).y() << " for " << at->y();
}

// An album open in place: narrowing the window, at the same column count or across a step, keeps its
// row and the top of its panel in view.
TEST_F(AlbumGridPlaceTest, AnOpenAlbumStaysInViewWhenTheWindowNarrows)
{
    resizeTo(1500);
    LibraryModel& model = app->library();
    const AlbumSummary album = grid->state().gridAlbums().at(2);
    model.expandAlbum(ArtworkKey::from(album));
    ASSERT_TRUE(settle([&] { return grid->expansionPanel().isVisible(); }));
    for (const int width : {1320, 1290, 1320, 1100, 1500}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        ASSERT_TRUE(grid->expansionPanel().isVisible());
        const std::optional<QRect> tile = tileOf(album.albumKey);
        ASSERT_TRUE(tile) << "the open album left the view";
        EXPECT_GE(tile->top(), 0);
        const QRect panel = grid->expansionPanel().geometry();
        EXPECT_GT(panel.top(), tile->top());
        EXPECT_LT(panel.top(), grid->viewport()->height());
    }
}

// A reload of the list shown (albums added ahead of it, one taken out): the tile being read keeps its
// row's place.
TEST_F(AlbumGridPlaceTest, AReloadKeepsTheTileBeingReadInPlace)
{
    scrollTo(grid->verticalScrollBar()->maximum() / 2);
    const QString read = albumAtMiddle();
    const std::optional<QRect> at = tileOf(read);
    ASSERT_TRUE(at);
    LibraryModel& model = app->library();
    QList<AlbumSummary> more = placeAlbums(17, u"Aardvark"_qs) + placeAlbums(300);
    more.removeAt(20); // one ahead of the tile read went
    model.setAlbums(more);
    ASSERT_TRUE(settle([&] { return grid->state().gridAlbums().size() == more.size(); }));
    const std::optional<QRect> there = tileOf(read);
    ASSERT_TRUE(there) << "the album read left the view";
    EXPECT_NEAR(there->top(), at->top(), 2) << "its row stays where it was (its column moves with the albums before it)";
}

// A drag of the bottom edge changes no tile: up and back down, wherever the view was scrolled (the
// tile at the middle cut by the bottom edge too), the content stays exactly where it was through
// every frame and after the drag ends.
TEST_F(AlbumGridPlaceTest, ABottomEdgeDragMovesNoContent)
{
    resizeTo(1100);
    window->resize(1100, 545);
    for (int step = 0; step < 50; ++step) {
        scheduler.advance(0.1);
        QApplication::processEvents();
    }
    ASSERT_TRUE(settle());
    QScrollBar* bar = grid->verticalScrollBar();
    const int pitch = int(grid->rowGeometry().rowPitch());
    for (int value = bar->maximum() / 2; value < bar->maximum() / 2 + pitch; value += pitch / 8) {
        SCOPED_TRACE(value);
        scrollTo(value);
        ASSERT_EQ(bar->value(), value);
        const AlbumGridMetrics before = grid->rowGeometry().metrics;
        const int height = window->height();
        for (int step = 1; step <= 36; ++step) {
            window->resize(window->width(), height - int(std::lround(2 * 260 * std::min(step / 36.0, 1 - step / 36.0))));
            QApplication::processEvents();
            scheduler.advance(0.016);
            QApplication::processEvents();
            ASSERT_EQ(bar->value(), value) << "frame " << step;
        }
        ASSERT_TRUE(BrowseWindowLiveResizeGate::isActive());
        ASSERT_TRUE(settle());
        EXPECT_EQ(grid->rowGeometry().metrics, before);
        EXPECT_EQ(bar->value(), value) << "the drag's end moved the content";
    }
}

// Sorted by year, the tile the keys stand on stays wholly in view through resizes: the header rows
// between it and the view's top come and go with the columns, so the album at the top is no guide.
TEST_F(AlbumGridPlaceTest, AYearSectionedGridKeepsTheFocusedTileInView)
{
    QList<AlbumSummary> dated = placeAlbums(300);
    for (qsizetype i = 0; i < dated.size(); ++i)
        dated[i].year = 1960 + i / 7; // sections that fill no row evenly at any of the widths
    grid->state().setAlbumSortRaw(u"yearAscending"_qs);
    app->library().setAlbums(dated);
    ASSERT_TRUE(settle([&] { return grid->rowGeometry().years != nullptr && grid->state().gridAlbums().size() == dated.size(); }));
    scrollTo(grid->verticalScrollBar()->maximum() / 3);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(settle([&] { return grid->hasFocus(); }));
    // Down until the focused tile is below the middle, wholly in view.
    std::optional<QString> focused;
    for (int step = 0; step < 20; ++step) {
        focused = app->library().albumGridSelectionState.focusedAlbumKey();
        if (focused && tileOf(*focused) && wholyInView(*tileOf(*focused))
            && tileOf(*focused)->center().y() > grid->viewport()->height() / 2)
            break;
        QTest::keyClick(grid, Qt::Key_Down);
        ASSERT_TRUE(settle());
    }
    ASSERT_TRUE(focused && tileOf(*focused));
    ASSERT_GT(tileOf(*focused)->center().y(), grid->viewport()->height() / 2) << "focused below the middle";
    for (const int width : {1000, 1320, 1290, 1920, 1100, 1290}) {
        SCOPED_TRACE(width);
        resizeTo(width);
        ASSERT_TRUE(grid->rowGeometry().years);
        ASSERT_EQ(app->library().albumGridSelectionState.focusedAlbumKey(), focused);
        const std::optional<QRect> there = tileOf(*focused);
        ASSERT_TRUE(there) << "the focused tile left the view";
        EXPECT_TRUE(wholyInView(*there)) << there->y();
    }
}

} // namespace album_grid_place_tests
