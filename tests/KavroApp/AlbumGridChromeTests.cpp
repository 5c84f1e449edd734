// The album grid's chrome as the Albums surface holds it: under a year sort, header rows among the
// tile rows with their buttons, the panel under a sectioned row and the year index bar driving the
// scroll; the title header over the tiles; the artwork warm badge.
#include "KavroApp/AlbumGrid/AlbumGridArtworkWarmOverlay.h"
#include "KavroApp/AlbumGrid/AlbumGridContentTitleHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/AlbumGrid/AlbumGridYearIndexBar.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QPromise>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;

namespace {

// count albums for each year, in the given order; keys as the library makes them.
QList<AlbumSummary> yearAlbums(const QList<std::pair<std::optional<qint64>, int>>& runs)
{
    // The artist carries the year, so "Album 00" of 2001 and "Album 00" of 1999 get different
    // storage keys. The number is padded to two digits, which makes sorting by title agree with
    // the order of creation.
    QList<AlbumSummary> out;
    for (const auto& [year, count] : runs)
        for (int i = 0; i < count; ++i) {
            AlbumSummary album;
            album.artist = QStringLiteral("Artist %1").arg(year ? QString::number(*year) : u"none"_qs);
            album.album = QStringLiteral("Album %1").arg(i, 2, 10, QLatin1Char('0'));
            album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
            album.year = year;
            album.trackCount = 8;
            out.append(album);
        }
    return out;
}

// A viewport width packing these columns of 160 pt.
double columnsWidth(qint64 columns)
{
    // Asks the real layout code instead of repeating its arithmetic: widths are tried in steps of
    // 8 until one gives the wanted columns with tiles within 0.01 of 160. If none fits, 800 comes
    // back, so tests that depend on the column count assert it themselves.
    for (double width = 400; width < 3000; width += 8) {
        const AlbumGridMetrics m = AlbumGridMetrics::compute({.availableWidth = width, .preferredTileSize = 160});
        if (m.columnCount == columns && std::abs(m.tileSize - 160) < 0.01)
            return width;
    }
    return 800;
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    // In Qt a move event names no button of its own and reports only those held. A press or
    // release names the left button, and for a release the held set no longer contains it.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// Looks at direct children only and returns the first match. A null parent gives null, so the
// result of an interface lookup can be passed in unchecked.
QAccessibleInterface* childNamed(QAccessibleInterface* parent, const QString& name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (QAccessibleInterface* child = parent->child(i); child && child->text(QAccessible::Name) == name)
            return child;
    return nullptr;
}

class AlbumGridChromeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store and the sort key are in place before the model is built, so whatever reads
        // them during construction finds the year sort. Tests that want another order change the
        // key before they call makeView.
        SettingsStore::setStandard(&settings);
        settings.setString(QStringLiteral("albumBrowseSortKey"), QStringLiteral("yearDescending"));
        model = std::make_unique<LibraryModel>(scheduler);
        loader = std::make_unique<ArtworkBrowseLoader>(ArtworkBrowseLoader::Library{}, nullptr, &scheduler);
        // The default resolvers answer at once with no tracks. Tests that need real tracks replace
        // these callbacks before makeView, which copies the port into the view's services.
        port.resolveAlbumTracks = [](const ArtworkKey&) { return QtFuture::makeReadyFuture(QList<Track>()); };
        port.resolveAlbumsTracks = [](const QList<AlbumSummary>&) { return QtFuture::makeReadyFuture(QList<Track>()); };
        port.playAlbumTracks = [](const QList<Track>&, int, bool) {};
        port.appendToQueue = [](const QList<Track>&) {};
        port.shuffleAlbums = [this](const QList<AlbumSummary>& albums, bool) { shuffled.append(albums); };
        port.playAlbum = [this](const ArtworkKey& named) { const QString& artist = named.artist; const QString& album = named.album; played << artist + u'/' + album; };
    }
    void TearDown() override
    {
        // The view goes first because it was given a plain pointer to the model, and the model
        // goes before the standard store is cleared. The loader, scheduler and settings are
        // fixture members and outlive both.
        view.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // Fills the model, then builds and shows a view wide enough for four columns. Each call
    // replaces the view of the one before, so references into an earlier view are no longer valid
    // afterwards.
    AlbumGridView& makeView(const QList<AlbumSummary>& albums, int height, AlbumGridStateOptions options = {})
    {
        model->setAlbums(albums);
        AlbumGridView::Services services;
        services.model = model.get();
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.artworkLoader = loader.get();
        services.playbackPort = port;
        services.motion = &motion;
        // Both widths are reported exactly as measured, with no window frame or sidebar, so the
        // column count depends only on the size the test gives the view.
        services.layoutEnvironment.authoritySample = [](double measured) {
            return AlbumGridViewportWidthAuthority::Sample{.paneWidth = measured, .visibleDetailWidth = measured};
        };
        services.layoutEnvironment.hostWindowFrameWidth = [] { return 0.0; };
        services.layoutEnvironment.sidebarColumnWidth = [] { return std::optional<double>(); };
        view = std::make_unique<AlbumGridView>(std::move(services), std::move(options));
        // The scroll bar's width is added on top, because columnsWidth speaks of the viewport and
        // the bar takes its space from the view.
        view->resize(int(columnsWidth(4)) + view->verticalScrollBar()->sizeHint().width(), height);
        view->show();
        // Work on the manual scheduler runs only when the test moves its clock, and Qt's own
        // layout and paint events need the event loop. Both are run here so that the caller gets a
        // settled grid.
        scheduler.advance(1);
        QApplication::processEvents();
        return *view;
    }

    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    // true means reduced motion, so jumps to a year land at once and can be checked in the next
    // statement.
    FixedMotionPreference motion{true};
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ArtworkBrowseLoader> loader;
    std::unique_ptr<AlbumGridView> view;
    AlbumGridPlaybackPort port;
    QStringList played;
    QList<QList<AlbumSummary>> shuffled;
};

TEST_F(AlbumGridChromeTest, HeaderRowsStandAmongTheTileRowsAndPlayTheirSection)
{
    const QList<AlbumSummary> albums = yearAlbums({{2001, 5}, {1999, 3}, {std::nullopt, 2}});
    AlbumGridView& grid = makeView(albums, 1400);
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    ASSERT_EQ(g.metrics.columnCount, 4);
    ASSERT_TRUE(g.years);
    // 2001: header, 2 rows; 1999: header, 1 row; no year: header, 1 row.
    EXPECT_EQ(g.rowCount(), 7);
    // Headers and tile rows share one numbering. Rows 1, 2, 4 and 6 hold tiles and 0, 3 and 5 are
    // headers; the 1400 pt height keeps all of them live.
    EXPECT_EQ(grid.liveRowIndices(), (QList<qint64>{1, 2, 4, 6}));
    AlbumGridYearSectionsHost& years = grid.yearSections();
    EXPECT_EQ(years.liveHeaderRows(), (QList<qint64>{0, 3, 5}));
    EXPECT_EQ(grid.liveRow(4)->albums().first().year, 1999);

    AlbumGridYearSectionHeader* unknown = years.liveHeader(5);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->playButton()->accessibleName(), u"Play Unknown year"_qs);
    EXPECT_EQ(unknown->shuffleButton()->accessibleName(), u"Shuffle Unknown year"_qs);
    // The buttons sit on their header's line, the play button first.
    QAbstractButton* play2001 = years.liveHeader(0)->playButton();
    // Row tops are content coordinates while the buttons are placed in the viewport, so the scroll
    // offset has to be taken off before the two are compared.
    const double headerTop = g.rowTop(0) - grid.verticalScrollBar()->value();
    EXPECT_GE(play2001->y(), headerTop + 4);
    EXPECT_LE(play2001->geometry().bottom(), headerTop + g.rowHeight(0));
    EXPECT_LT(play2001->x(), years.liveHeader(0)->shuffleButton()->x());
    EXPECT_GT(play2001->x(), g.metrics.leadingPadding());

    // Play starts only the section's first album, whereas shuffle hands over the whole section,
    // here the 3 albums of 1999.
    QTest::mouseClick(play2001, Qt::LeftButton, {}, play2001->rect().center());
    EXPECT_EQ(played, QStringList{u"Artist 2001/Album 00"_qs});
    QAbstractButton* shuffle1999 = years.liveHeader(3)->shuffleButton();
    QTest::mouseClick(shuffle1999, Qt::LeftButton, {}, shuffle1999->rect().center());
    ASSERT_EQ(shuffled.size(), 1);
    EXPECT_EQ(shuffled.first().size(), 3);
    EXPECT_EQ(shuffled.first().first().year, 1999);

    // The header's buttons are read out with the tiles.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid.viewport());
    ASSERT_NE(list, nullptr);
    EXPECT_NE(childNamed(list, u"Shuffle 1999"_qs), nullptr);
}

TEST_F(AlbumGridChromeTest, OneYearGetsItsHeaderButNoIndexBar)
{
    // A single year leaves nothing to jump to, so the bar must be missing both on screen and in
    // the accessibility tree, while the section header stays.
    AlbumGridView& grid = makeView(yearAlbums({{2001, 6}}), 800);
    ASSERT_TRUE(grid.rowGeometry().years);
    EXPECT_EQ(grid.yearSections().liveHeaderRows(), QList<qint64>{0});
    EXPECT_FALSE(grid.yearSections().indexBar()->isVisible());
    EXPECT_EQ(childNamed(QAccessible::queryAccessibleInterface(grid.viewport()), u"Jump to year"_qs), nullptr);
}

TEST_F(AlbumGridChromeTest, ThePanelOpensUnderTheSectionedRowOfItsAlbum)
{
    const QList<AlbumSummary> albums = yearAlbums({{2001, 5}, {1999, 3}, {std::nullopt, 2}});
    AlbumGridView& grid = makeView(albums, 1400);
    const AlbumSummary opened = albums[4]; // the fifth of 2001
    model->albumsExpanded = ArtworkKey{opened.artist, opened.album};
    model->albumGridExpansionPanelState.apply(LibraryNavigation::AlbumsExpansion{opened.artist, opened.album}, {},
                                              false, false);
    model->albumGridSelectionState.setExpandedAlbumKey(opened.albumKey);
    // Row 0 is not where the album stands: in the descending order it is in row 2. The sort change
    // below has to work the row out anew from the album's key and arrive at 4.
    model->albumGridExpansionPanelState.setExpandedRowIndex(0);
    QApplication::processEvents();

    // Ascending: 1999 (header 0, row 1), 2001 (header 2, rows 3 and 4), then the albums without a year.
    grid.state().setAlbumSortRaw(u"yearAscending"_qs);
    QApplication::processEvents();
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    ASSERT_TRUE(g.years);
    EXPECT_EQ(model->albumGridExpansionPanelState.expandedRowIndex(), 4);
    ASSERT_TRUE(grid.expansionPanel().isVisible());
    // The panel is a widget in the viewport, so its content position is rounded to whole pixels
    // and then shifted by the scroll offset.
    EXPECT_EQ(grid.expansionPanel().y(), qRound(g.rowTop(4) + g.rowHeight() + 6) - grid.verticalScrollBar()->value());
    // The header under the panel moved down with it.
    EXPECT_DOUBLE_EQ(g.rowTop(5), g.rowTop(4) + g.rowHeight() + 20 + 6 + g.panelHeight);

    // Back to a flat sort: rows are tile rows only again.
    grid.state().setAlbumSortRaw(u"albumTitle"_qs);
    QApplication::processEvents();
    EXPECT_FALSE(grid.rowGeometry().years);
    EXPECT_TRUE(grid.yearSections().liveHeaderRows().isEmpty());
    // Without headers the 10 albums fill rows of 4, 4 and 2.
    EXPECT_EQ(grid.rowGeometry().rowCount(), 3);
}

TEST_F(AlbumGridChromeTest, AColumnChangeKeepsTheAlbumAtTheTopInPlace)
{
    // Twenty years of 7 albums. At four columns a year takes a header and 2 tile rows, 3 rows in
    // all; at three columns it takes a header and 3 tile rows, 4 in all. Row numbers therefore
    // shift with the column count, and only the album can serve as the anchor.
    QList<std::pair<std::optional<qint64>, int>> runs;
    for (int year = 1999; year >= 1980; --year)
        runs.append({year, 7});
    BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler); // the resize settles on the test's clock
    // The scheduler override is static and would outlast the fixture's scheduler. A destructor
    // clears it even when a failed ASSERT leaves the test early.
    const struct Unset {
        ~Unset() { BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr); }
    } unset;
    AlbumGridView& grid = makeView(yearAlbums(runs), 600);
    QScrollBar* scroll = grid.verticalScrollBar();
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    // 1990's second tile row (albums 4 to 6 of the year) starts 30 pt above the view's top.
    const qint64 row = 9 * 3 + 2;
    // 1990 is the tenth year down, so nine years of 3 rows come before it: row 27 is its header
    // and row 29 its second tile row. That is far below a 600 pt view, so the row is not live
    // until the scroll brings it in.
    ASSERT_EQ(grid.liveRow(row) ? 1 : 0, 0);
    scroll->setValue(qRound(g.rowTop(row)) + 30);
    ASSERT_EQ(grid.liveRow(row)->albums().first().album, u"Album 04"_qs);
    ASSERT_EQ(grid.liveRow(row)->albums().first().year, 1990);

    // Three columns push the content above 1990 from 27 rows to 36, so a scroll value left as it
    // was would show a different year.
    grid.resize(int(columnsWidth(3)) + scroll->sizeHint().width(), 600);
    scheduler.advance(1);
    QApplication::processEvents();
    ASSERT_EQ(grid.rowGeometry().metrics.columnCount, 3);
    // Now 1990's second row holds albums 3 to 5: album 4 is in it, and the view starts 30 pt into it.
    const qint64 moved = grid.rowGeometry().years->albumRowIndexByKey.value(grid.state().gridAlbums()[9 * 7 + 4].albumKey);
    // The anchor album has index 9 * 7 + 4 = 67. It is now in row 38, after the header at 36 and a
    // first tile row at 37, and the 30 pt offset into its row has to survive the move.
    EXPECT_EQ(scroll->value(), qRound(grid.rowGeometry().rowTop(moved)) + 30);
}

TEST_F(AlbumGridChromeTest, AListShownAsReceivedStaysFlat)
{
    AlbumGridStateOptions options;
    // The stored sort is still by year, yet the given order wins: no sections are made, and 4
    // albums fill a single row of four.
    options.albums = yearAlbums({{2001, 2}, {1999, 2}});
    options.skipsBrowseReorder = true;
    AlbumGridView& grid = makeView({}, 800, options);
    EXPECT_FALSE(grid.rowGeometry().years);
    EXPECT_EQ(grid.rowGeometry().rowCount(), 1);
}

TEST_F(AlbumGridChromeTest, TheYearBarFollowsTheScrollAndScrollsToAPickedYear)
{
    QList<std::pair<std::optional<qint64>, int>> runs;
    for (int year = 1999; year >= 1990; --year)
        runs.append({year, 12}); // three rows each
    AlbumGridView& grid = makeView(yearAlbums(runs), 600);
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    AlbumGridYearSectionsHost& years = grid.yearSections();
    AlbumGridYearIndexBar* bar = years.indexBar();
    QScrollBar* scroll = grid.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->parentWidget(), grid.viewport());
    // The widget is larger than the visible capsule by the shadow margin on each side, so the 16
    // pt distance is measured to the capsule.
    EXPECT_EQ(bar->y() + AlbumGridYearIndexBar::kShadowMargin, 16);
    EXPECT_LE(std::abs(bar->x() + bar->width() / 2 - grid.viewport()->width() / 2), 1);
    EXPECT_EQ(bar->entries().first().id, u"1990"_qs); // ascending, though the grid runs down
    EXPECT_EQ(years.focusedYearSectionId(), u"1999"_qs);
    // The entries run from 1990 at index 0 to 1999 at index 9. With the last one focused, the
    // window of five cannot be centred on it and stops at the end of the list.
    EXPECT_EQ(bar->visibleWindow(), (std::pair<qsizetype, qsizetype>{5, 10}));

    // Scrolling: the last header at or above 72 pt into the view is the focus.
    const qint64 header1996 = 12; // 4 rows per year
    ASSERT_EQ(g.headerSection(header1996)->id(), u"1996"_qs);
    // The header now stands 60 pt into the view, above the 72 pt line, so its year has the focus.
    // With 80 below it has not reached the line yet, and the year before it in the grid keeps the
    // focus.
    scroll->setValue(qRound(g.rowTop(header1996)) - 60);
    EXPECT_EQ(years.focusedYearSectionId(), u"1996"_qs);
    scroll->setValue(qRound(g.rowTop(header1996)) - 80);
    EXPECT_EQ(years.focusedYearSectionId(), u"1997"_qs);
    EXPECT_EQ(bar->focusedId(), u"1997"_qs);

    // A click on a year (reduce motion: at once) puts its header at the top.
    const QRectF item1995 = bar->itemRect(5);
    ASSERT_FALSE(item1995.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, {}, item1995.center().toPoint());
    EXPECT_EQ(bar->focusedId(), u"1995"_qs);
    EXPECT_EQ(scroll->value(), qRound(g.rowTop(16)));
    EXPECT_EQ(years.focusedYearSectionId(), u"1995"_qs);

    // Dragging steps from the year focused when the drag began: 18 pt one year, 90 pt three.
    QSignalSpy picks(bar, &AlbumGridYearIndexBar::selected);
    // The drag starts with 1995 focused, and dragging right leads to later years. 17 pt already
    // counts as scrubbing but picks nothing; 18 pt gives 1996 and 90 pt gives 1998, both measured
    // from the start and not from the last pick.
    const QPointF start = bar->rect().center();
    sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, start + QPointF(17, 0), Qt::LeftButton);
    EXPECT_TRUE(years.isYearScrubbing());
    EXPECT_EQ(picks.count(), 0);
    sendMouse(bar, QEvent::MouseMove, start + QPointF(18, 3), Qt::LeftButton);
    EXPECT_EQ(bar->focusedId(), u"1996"_qs);
    sendMouse(bar, QEvent::MouseMove, start + QPointF(20, 0), Qt::LeftButton); // same year: no second pick
    EXPECT_EQ(picks.count(), 1);
    sendMouse(bar, QEvent::MouseMove, start + QPointF(90, 0), Qt::LeftButton);
    EXPECT_EQ(bar->focusedId(), u"1998"_qs);
    // 1998 is the second year in the grid, so its header is row 4.
    EXPECT_EQ(scroll->value(), qRound(g.rowTop(4)));
    // The scroll under the drag leaves the focus alone.
    EXPECT_EQ(years.focusedYearSectionId(), u"1998"_qs);
    sendMouse(bar, QEvent::MouseMove, start - QPointF(400, 0), Qt::LeftButton);
    EXPECT_EQ(bar->focusedId(), u"1990"_qs); // stops at the first year
    sendMouse(bar, QEvent::MouseButtonRelease, start - QPointF(400, 0), Qt::NoButton);
    EXPECT_FALSE(years.isYearScrubbing());
    // The picks are 1996, 1998 and 1990. The repeated move within 1996 and the release add none.
    EXPECT_EQ(picks.count(), 3);

    // Assistive technology reads one "Jump to year" group of year buttons, the focused one selected.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid.viewport());
    QAccessibleInterface* jump = childNamed(list, u"Jump to year"_qs);
    ASSERT_NE(jump, nullptr);
    // Assistive technology gets all ten years, not just the five in the bar's visible window.
    ASSERT_EQ(jump->childCount(), 10);
    EXPECT_EQ(jump->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(jump->child(0)->text(QAccessible::Value), u"1990"_qs);
    EXPECT_TRUE(jump->child(0)->state().selected);
    EXPECT_FALSE(jump->child(1)->state().selected);
}

TEST_F(AlbumGridChromeTest, APickScrollsWithAnEasedAnimationUnlessMotionIsReduced)
{
    // Turns animation on, which the fixture's motion preference otherwise suppresses.
    motion.set(false);
    QList<std::pair<std::optional<qint64>, int>> runs;
    for (int year = 1990; year < 2000; ++year)
        runs.append({year, 12});
    // Replaces the key that SetUp stored, before the view is built. With ascending years, 1992 is
    // third in both bar and grid: index 2 in the bar and header row 2 * 4 = 8.
    settings.setString(QStringLiteral("albumBrowseSortKey"), QStringLiteral("yearAscending"));
    AlbumGridView& grid = makeView(yearAlbums(runs), 600);
    AlbumGridYearSectionsHost& years = grid.yearSections();
    QScrollBar* scroll = grid.verticalScrollBar();
    AlbumGridYearIndexBar* bar = years.indexBar();
    const int target = qRound(grid.rowGeometry().rowTop(8)); // 1992's header
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->itemRect(2).center().toPoint());
    // Straight after the click the scroll must still be on its way; a value already at the target
    // would mean that the jump was not animated.
    EXPECT_TRUE(years.isJumping());
    EXPECT_LT(scroll->value(), target);
    // The manual clock is not moved here: the animation runs in real time while qWaitFor spins the
    // event loop, for at most 5 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !years.isJumping(); }, 5000));
    EXPECT_EQ(scroll->value(), target);
    EXPECT_EQ(years.focusedYearSectionId(), u"1992"_qs);
}

TEST_F(AlbumGridChromeTest, WarmBadgeShowsWhileWarmingWithProgressOnly)
{
    AlbumGridView& grid = makeView(yearAlbums({{2001, 4}}), 800);
    AlbumGridArtworkWarmOverlay& badge = grid.artworkWarmOverlay();
    IndexingCoordinator& indexing = model->indexing;
    // The test keeps both promises, so indexing and warming each stay open until it finishes them,
    // and the badge can be looked at in between.
    std::shared_ptr<QPromise<IndexingResult>> index;
    std::shared_ptr<QPromise<void>> warm;
    std::function<void(int, int)> warmProgress;
    IndexingCoordinator::Services services;
    services.indexFolder = [&](const QString&, std::optional<qint64>, LibraryIndexer::ProgressHandler) {
        index = std::make_shared<QPromise<IndexingResult>>();
        index->start();
        return index->future();
    };
    services.replaceFailures = [](qint64, const QList<IndexingReadFailure>&) {};
    services.warmArtwork = [&](std::function<void(int, int)> progress) {
        warm = std::make_shared<QPromise<void>>();
        warm->start();
        // Keeps the callback given to the warm, so the test can report progress itself.
        warmProgress = std::move(progress);
        return warm->future();
    };
    indexing.setServices(services);
    IndexingCoordinator::Session session;
    // Already finished, so nothing delays the step from indexing to warming.
    session.onIndexed = [] { return QtFuture::makeReadyFuture(); };
    session.afterIndexed = [] {};
    session.onFinished = [](std::exception_ptr) {};
    indexing.indexAndWarm(u"/m"_qs, std::nullopt, false, CancelToken{}, session);
    index->addResult(IndexingResult{});
    index->finish();
    // The hand-over may need both the event loop and the scheduler, so each round of waiting also
    // runs the scheduler tasks that are due.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return indexing.isWarmingArtwork();
    }, 5000));
    EXPECT_TRUE(badge.isVisible()); // the warm starts with its progress at 0 of 0
    EXPECT_EQ(badge.currentText(), u"Caching artwork 0/0\u2026"_qs);

    // The new count is not expected on the badge at once, so the test waits for the text to change
    // before it compares the full string.
    warmProgress(0, 250);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return badge.currentText() != u"Caching artwork 0/0\u2026"_qs;
    }, 5000));
    EXPECT_EQ(badge.currentText(), u"Caching artwork 0/250\u2026"_qs);
    EXPECT_EQ(badge.parentWidget(), grid.viewport());
    EXPECT_LE(std::abs(badge.x() + badge.width() / 2 - grid.viewport()->width() / 2), 1);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge.
    EXPECT_EQ(badge.geometry().bottom() + 1, grid.viewport()->height() - AlbumGridArtworkWarmOverlay::kOuterPadding);
    // The badge floats over the tiles, so clicks on it have to go through to them.
    EXPECT_TRUE(badge.testAttribute(Qt::WA_TransparentForMouseEvents));

    warm->finish();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return !indexing.isWarmingArtwork();
    }, 5000));
    EXPECT_FALSE(badge.isVisible());
}

TEST_F(AlbumGridChromeTest, TitleHeaderStandsOverTheTilesAndPlaysTheDisplayedAlbums)
{
    QStringList resolved;
    QList<Track> started;
    // Set before makeView, since the view works with the port it was given when it was built. The
    // list of resolved names shows which album the play asked for first.
    port.resolveAlbumTracks = [&resolved](const ArtworkKey& named) {
        const QString& artist = named.artist;
        const QString& album = named.album;
        resolved << artist + u'/' + album;
        Track track;
        track.artist = artist;
        track.album = album;
        track.path = u"/m/"_qs + artist + u'/' + album;
        return QtFuture::makeReadyFuture(QList<Track>{track});
    };
    port.playAlbumTracks = [&started](const QList<Track>& tracks, int, bool) { started = tracks; };
    // The albums are given with 1999 first, but the stored sort is year descending, so Play has to
    // start with 2001.
    AlbumGridView& grid = makeView(yearAlbums({{1999, 3}, {2001, 5}}), 900);
    AlbumGridContentTitleHeader* header = grid.contentTitleHeader();
    ASSERT_NE(header, nullptr);
    ASSERT_TRUE(header->isVisible());
    BrowseHeadlineTitleRow& row = header->titleRow();
    EXPECT_EQ(row.titleText().accessibleName(), u"Albums"_qs);
    EXPECT_EQ(row.subtitleLabel().text(), u"8 albums"_qs);
    EXPECT_EQ(row.menuButton(), nullptr); // the library's albums have no headline menu

    // The title starts where the first tile does; the rows start under the header's bottom padding.
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    const QPoint titleAt = row.titleText().mapTo(grid.viewport(), QPoint(0, 0));
    EXPECT_EQ(titleAt.x(), qRound(g.tileX(0)));
    EXPECT_EQ(header->geometry().bottom() + 1, qRound(g.firstRowTop()) - grid.verticalScrollBar()->value());
    EXPECT_GE(g.firstRowTop() - AlbumGridRowGeometry::kTopPadding,
              row.height() + AlbumGridContentTitleHeader::kTopPadding + AlbumGridContentTitleHeader::kBottomPadding);
    EXPECT_EQ(row.geometry().bottom() + 1 + AlbumGridContentTitleHeader::kBottomPadding, header->height());
    // It scrolls with the content.
    const int before = header->y();
    // The header is compared in viewport coordinates, so scrolling 40 down must move it up by
    // exactly 40.
    grid.verticalScrollBar()->setValue(40);
    QApplication::processEvents();
    EXPECT_EQ(header->y(), before - 40);

    // Play starts from the first album of the current (year descending) order.
    ASSERT_NE(row.playButton(), nullptr);
    ASSERT_TRUE(row.playButton()->isEnabled());
    EXPECT_TRUE(row.playButton()->isVisible());
    EXPECT_TRUE(row.shuffleButton()->isVisible());
    EXPECT_EQ(row.form(), BrowseHeadlineLayout::Form::inlineRow);
    QTest::mouseClick(row.playButton(), Qt::LeftButton, {}, row.playButton()->rect().center());
    // The tracks come through a future, so the play is complete only after the event loop has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty(); }, 5000));
    EXPECT_EQ(resolved.first(), u"Artist 2001/Album 00"_qs);
    EXPECT_EQ(started.first().album, u"Album 00"_qs);
    QTest::mouseClick(row.shuffleButton(), Qt::LeftButton, {}, row.shuffleButton()->rect().center());
    // Shuffle gets every displayed album across the sections, 3 + 5 = 8, not just one year.
    ASSERT_EQ(shuffled.size(), 1);
    EXPECT_EQ(shuffled.first().size(), 8);
}

// At rest the floating year bar covers none of the controls under it, whatever the width: a click
// on the title's Shuffle All or a year's buttons reaches them, not the bar (which would jump to a year).
TEST_F(AlbumGridChromeTest, TheYearBarCoversNoControlOfTheTitleOrTheFirstYear)
{
    AlbumGridView& grid = makeView(yearAlbums({{1985, 3}, {1999, 3}, {2001, 5}, {2012, 2}}), 900);
    AlbumGridYearIndexBar* bar = grid.yearSections().indexBar();
    ASSERT_NE(grid.contentTitleHeader(), nullptr);
    BrowseHeadlineTitleRow& row = grid.contentTitleHeader()->titleRow();
    // The title row and the centred bar shift against each other as the width changes, so one
    // width would not be enough. Each round settles the layout and goes back to the top, because
    // only the resting position is covered by the rule.
    for (const int width : {560, 700, 850, 1000, 1300, 1700}) {
        SCOPED_TRACE(width);
        grid.resize(width, 900);
        scheduler.advance(1);
        QApplication::processEvents();
        grid.verticalScrollBar()->setValue(0);
        QApplication::processEvents();
        ASSERT_TRUE(bar->isVisible());
        const int m = AlbumGridYearIndexBar::kShadowMargin;
        // The shadow margin is taken off: the soft edge may lie over a control, the capsule itself
        // may not.
        const QRect capsule = bar->geometry().adjusted(m, m, -m, -m);
        QList<QAbstractButton*> controls{row.playButton(), row.shuffleButton()};
        // With no live header the fallback is -1, which the next check catches before the index is
        // used.
        const qint64 firstHeader = grid.yearSections().liveHeaderRows().value(0, -1);
        ASSERT_GE(firstHeader, 0);
        AlbumGridYearSectionHeader* header = grid.yearSections().liveHeader(firstHeader);
        ASSERT_NE(header, nullptr);
        controls << header->playButton() << header->shuffleButton();
        for (QAbstractButton* control : controls) {
            ASSERT_NE(control, nullptr);
            // A control that is hidden at this width cannot be covered, so it is passed over.
            if (!control->isVisible())
                continue;
            const QRect at(control->mapTo(grid.viewport(), QPoint(0, 0)), control->size());
            EXPECT_FALSE(capsule.intersects(at)) << control->accessibleName().toStdString();
            // childAt returns the topmost widget at the point, which would be the bar if it lay
            // above. A child inside the button is accepted as well, as it belongs to the control.
            QWidget* hit = grid.viewport()->childAt(at.center());
            EXPECT_TRUE(hit == control || control->isAncestorOf(hit)) << control->accessibleName().toStdString();
        }
    }
    QAbstractButton* shuffle = row.shuffleButton();
    const QPoint centre = shuffle->mapTo(grid.viewport(), shuffle->rect().center());
    // The click goes to whatever widget is found at that point. Sent straight to the shuffle
    // button it would succeed even with the bar lying on top.
    QTest::mouseClick(grid.viewport()->childAt(centre), Qt::LeftButton, {},
                      grid.viewport()->childAt(centre)->mapFrom(grid.viewport(), centre));
    EXPECT_EQ(shuffled.size(), 1) << "the click shuffled";
    EXPECT_EQ(grid.verticalScrollBar()->value(), 0) << "and jumped to no year";
}

TEST_F(AlbumGridChromeTest, TitleHeaderMenuFollowsItsSubjectAndABlankHeadlineHasNoHeader)
{
    AlbumGridStateOptions genre;
    // A list that is present but empty, which is different from no list: the grid shows nothing,
    // the header still appears, and its Play button is disabled.
    genre.albums = QList<AlbumSummary>{};
    genre.contentHeadline = u"Jazz"_qs;
    genre.contentHeadlineMenu = BrowseHeadlineMenuSubject{u"Jazz"_qs};
    AlbumGridView& jazz = makeView({}, 600, genre);
    ASSERT_NE(jazz.contentTitleHeader(), nullptr);
    BrowseHeadlineTitleRow& row = jazz.contentTitleHeader()->titleRow();
    ASSERT_NE(row.menuButton(), nullptr);
    EXPECT_EQ(row.menuButton()->accessibleName(), u"More actions for Jazz"_qs);
    EXPECT_FALSE(row.playButton()->isEnabled()); // nothing displayed

    AlbumGridStateOptions noSubject = genre;
    // Without a subject the header keeps its title and buttons and loses only the menu.
    noSubject.contentHeadlineMenu.reset();
    noSubject.albums = yearAlbums({{2001, 2}});
    // The view behind jazz and row is destroyed by this call; neither may be used from here on.
    AlbumGridView& plain = makeView(*noSubject.albums, 600, noSubject);
    ASSERT_NE(plain.contentTitleHeader(), nullptr);
    EXPECT_EQ(plain.contentTitleHeader()->titleRow().menuButton(), nullptr);
    EXPECT_TRUE(plain.contentTitleHeader()->titleRow().playButton()->isEnabled());

    AlbumGridStateOptions blank = noSubject;
    blank.contentHeadline = QString();
    AlbumGridView& none = makeView(*blank.albums, 600, blank);
    EXPECT_EQ(none.contentTitleHeader(), nullptr);
    // No room is reserved for the missing header: the rows start directly after the grid's own top
    // padding.
    EXPECT_DOUBLE_EQ(none.rowGeometry().firstRowTop(), AlbumGridRowGeometry::kTopPadding);
}

} // namespace
