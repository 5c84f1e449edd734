#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumExpandedPanelSections.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Artwork/BrowseArtworkSharpenScheduler.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/BrowseDockPlayback.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "KavroApp/DisabledLookProbe.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>

using namespace kavro;
using ContentCase = AlbumGridView::ContentCase;

namespace {

QList<AlbumSummary> viewAlbums(int count)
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

// A width whose packing has these columns at this tile size, as the grid would quantise it.
double widthFor(qint64 columns, double tile)
{
    for (double width = 400; width < 3000; width += 8) {
        const AlbumGridMetrics m = AlbumGridMetrics::compute({.availableWidth = width, .preferredTileSize = tile});
        if (m.columnCount == columns && std::abs(m.tileSize - tile) < 0.01)
            return width;
    }
    ADD_FAILURE() << "no width for " << columns << " columns of " << tile;
    return 800;
}

TEST(AlbumGridRowGeometryTest, RowsGapsAndPanel)
{
    AlbumGridRowGeometry g;
    g.metrics = {560, 3, 160, 16, 24};
    g.albumCount = 7;
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_DOUBLE_EQ(g.rowHeight(), 211);
    EXPECT_DOUBLE_EQ(g.rowTop(0), 28);
    EXPECT_DOUBLE_EQ(g.rowTop(2), 28 + 2 * 231);
    // No gap after the last row; 12 + 20 below it.
    EXPECT_DOUBLE_EQ(g.documentHeight(), 28 + 3 * 211 + 2 * 20 + 32);
    EXPECT_EQ(g.rowsMeeting(0, 30), (std::pair<qint64, qint64>{0, 0}));
    const auto inGap = g.rowsMeeting(240, 255); // between rows 0 and 1
    EXPECT_GT(inGap.first, inGap.second);
    EXPECT_EQ(g.rowsMeeting(200, 2000), (std::pair<qint64, qint64>{0, 2}));

    g.expandedRowIndex = 0;
    g.panelHeight = 240;
    EXPECT_DOUBLE_EQ(g.panelTop(), 28 + 211 + 6);
    EXPECT_DOUBLE_EQ(g.rowTop(0), 28);
    EXPECT_DOUBLE_EQ(g.rowTop(1), 28 + 231 + 246);
    const auto inPanel = g.rowsMeeting(300, 400);
    EXPECT_GT(inPanel.first, inPanel.second);
    EXPECT_EQ(g.rowsMeeting(300, 520), (std::pair<qint64, qint64>{1, 1}));
    g.expandedRowIndex = 9; // no such row: no panel
    EXPECT_DOUBLE_EQ(g.rowTop(1), 28 + 231);
}

// Previews in memory for every album; a full image only once the album's track was extracted.
// While held, decodes of full images wait on the pool.
class ExtractedFullArtworkSource final : public BrowseArtworkSource {
public:
    std::optional<QImage> cachedArtworkImageIfReady(const QString&) const override { return std::nullopt; }
    std::optional<QImage> cachedPreviewImageIfReady(const QString&) const override { return image(8, Qt::blue); }
    std::optional<QImage> cachedArtworkImage(const QString& key) const override
    {
        while (held.load())
            QThread::msleep(1);
        QMutexLocker locker(&lock);
        return extracted.contains(key) ? std::optional(image(64, Qt::red)) : std::nullopt;
    }
    std::optional<QImage> cachedPreviewImage(const QString&) const override { return image(8, Qt::blue); }
    bool ensureCached(const ArtworkKey&, const QString& path, const QString&) override
    {
        QMutexLocker locker(&lock);
        extracted.insert(path); // the album key stands for its track's path
        return true;
    }
    static QImage image(int side, Qt::GlobalColor color)
    {
        QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
        out.fill(color);
        return out;
    }

    std::atomic<bool> held{false};
    mutable QMutex lock;
    QSet<QString> extracted;
};

class AlbumGridViewTest : public ::testing::Test {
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

    // A long list's order lands from a worker: the view is handed back once it has, unless asked not to.
    AlbumGridView& makeView(const QList<AlbumSummary>& albums, double width, double height = 700,
                            bool awaitOrder = true)
    {
        model->setAlbums(albums);
        AlbumGridView::Services services;
        services.model = model.get();
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.artworkLoader = loader.get();
        services.playbackPort = port;
        services.motion = &motion;
        services.layoutEnvironment.authoritySample = [](double measured) {
            return AlbumGridViewportWidthAuthority::Sample{.paneWidth = measured, .visibleDetailWidth = measured};
        };
        services.layoutEnvironment.hostWindowFrameWidth = [] { return 0.0; };
        services.layoutEnvironment.sidebarColumnWidth = [] { return std::optional<double>(); };
        view = std::make_unique<AlbumGridView>(std::move(services));
        // The viewport, not the frame, is what the grid packs to; the first measurement applies at once.
        view->resize(int(width) + view->verticalScrollBar()->sizeHint().width(), int(height));
        view->show();
        scheduler.advance(1);
        QApplication::processEvents();
        if (awaitOrder)
            EXPECT_TRUE(QTest::qWaitFor([this] { return view->state().orderBuildsInFlight() == 0; }, 5000));
        return *view;
    }

    // Opens the album's panel under a row as the model does (a 4-column grid is too narrow for a click to).
    void expand(const AlbumSummary& album, qint64 row)
    {
        model->albumsExpanded = ArtworkKey{album.artist, album.album};
        model->albumGridExpansionPanelState.apply(LibraryNavigation::AlbumsExpansion{album.artist, album.album}, {},
                                                  false, false);
        model->albumGridSelectionState.setExpandedAlbumKey(album.albumKey);
        model->albumGridExpansionPanelState.setExpandedRowIndex(row);
        QApplication::processEvents();
    }

    // Mouse events straight to the viewport, as the scroll area receives them.
    void mouse(QEvent::Type type, const QPoint& at, Qt::MouseButton button = Qt::NoButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }

    bool sendEscape()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        press.setAccepted(false);
        QCoreApplication::sendEvent(view.get(), &press);
        return press.isAccepted();
    }

    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    FixedMotionPreference motion;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ArtworkBrowseLoader> loader;
    std::unique_ptr<AlbumGridView> view;
    std::optional<AlbumGridPlaybackPort> port;
};

TEST_F(AlbumGridViewTest, SevenAlbumsInThreeColumnsMakeThreeRowsTheLastShort)
{
    AlbumGridView& grid = makeView(viewAlbums(7), widthFor(3, 160));
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    ASSERT_EQ(grid.viewport()->width(), 560);
    ASSERT_EQ(g.metrics.columnCount, 3);
    EXPECT_EQ(g.rowCount(), 3);
    EXPECT_EQ(grid.liveRowIndices(), (QList<qint64>{0, 1, 2}));
    ASSERT_NE(grid.liveRow(2), nullptr);
    EXPECT_EQ(grid.liveRow(2)->cellCount(), 1);
    EXPECT_EQ(grid.liveRow(2)->cell(0).inputs().album.albumKey, QStringLiteral("k0006"));
    // The short row's tile sits in the first column, like every row's first tile.
    EXPECT_DOUBLE_EQ(g.tileX(0), g.metrics.leadingPadding());
    EXPECT_EQ(grid.verticalScrollBar()->maximum(),
              std::max(0, int(std::ceil(g.documentHeight())) - grid.viewport()->height()));
}

// Scrolled to its end, the last row's captions stand clear of the tile-size slider floating over
// the grid's foot, with a track loaded or not.
TEST_F(AlbumGridViewTest, TheLastRowEndsAboveTheTileSizeSlider)
{
    AlbumGridView& grid = makeView(viewAlbums(300), widthFor(4, 160), 600);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    QApplication::processEvents();
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    const qint64 last = g.rowCount() - 1;
    const double lastBottom = g.rowTop(last) + g.rowHeight(last) - grid.verticalScrollBar()->value();
    const double sliderTop = grid.viewport()->height()
        - BrowseKeepAliveTileSizeSliderOverlay::reservedHeight(false, u"bar"_qs, grid.viewport()->width())
        + BrowseKeepAliveTileSizeSliderOverlay::clearanceAbove;
    EXPECT_LE(lastBottom, sliderTop);
}

TEST_F(AlbumGridViewTest, OnlyRowsInViewHaveCellsAndTheyFollowTheScroll)
{
    AlbumGridView& grid = makeView(viewAlbums(300), widthFor(4, 160), 600);
    const QList<qint64> top = grid.liveRowIndices();
    ASSERT_FALSE(top.isEmpty());
    EXPECT_EQ(top.first(), 0);
    EXPECT_LE(top.size(), 4);
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    const QList<qint64> bottom = grid.liveRowIndices();
    ASSERT_FALSE(bottom.isEmpty());
    EXPECT_EQ(bottom.last(), 74); // 300 albums / 4
    EXPECT_LE(bottom.size(), 4);
    EXPECT_EQ(grid.liveRow(0), nullptr);
    // Gone mid-scroll, the grid drops the process-wide scroll gate it raised.
    EXPECT_TRUE(BrowseGridScrollGate::isActive());
    view.reset();
    EXPECT_FALSE(BrowseGridScrollGate::isActive());
}

TEST_F(AlbumGridViewTest, ExpandedPanelSpansTheTileBandAndPushesLaterRows)
{
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(4, 160), 1400); // the panel's cover alone is 380 pt tall
    const AlbumGridRowGeometry& g = grid.rowGeometry();
    ASSERT_EQ(g.metrics.columnCount, 4);
    ASSERT_DOUBLE_EQ(g.metrics.tileSize, 160);
    const double rowOneBefore = g.rowTop(1);

    expand(grid.state().gridAlbums()[1], 0);

    ASSERT_TRUE(model->albumsExpanded);
    EXPECT_EQ(model->albumGridExpansionPanelState.expandedRowIndex(), 0);
    AlbumGridInlineExpansionPanel& panel = grid.expansionPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.width(), 688);
    EXPECT_EQ(panel.x(), qRound(g.metrics.leadingPadding()));
    const int height = panel.content().heightForWidth(688);
    EXPECT_GT(height, 200);
    EXPECT_EQ(panel.height(), height);
    EXPECT_EQ(panel.y(), qRound(g.rowTop(0) + g.rowHeight() + 6));
    EXPECT_DOUBLE_EQ(g.rowTop(1) - rowOneBefore, 6 + height);
    EXPECT_TRUE(grid.liveRow(1)->cell(1).inputs().isSelected == false);
    EXPECT_TRUE(grid.liveRow(0)->cell(1).inputs().isSelected);
}

// With no tracks to play the panel's Shuffle is disabled: in either scheme it must not read as one
// that answers a click.
TEST_F(AlbumGridViewTest, ThePanelsShuffleFadesWhileItHasNoTracksInEitherScheme)
{
    AlbumGridView& grid = makeView(viewAlbums(8), widthFor(4, 160), 1400);
    expand(grid.state().gridAlbums()[1], 0);
    ASSERT_TRUE(grid.expansionPanel().isVisible());
    QPushButton* shuffle = grid.expansionPanel().content().tracksSection().shuffleButton();
    ASSERT_TRUE(shuffle->isVisible());
    ASSERT_FALSE(shuffle->isEnabled());
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        FixedColorSchemeSource source(scheme);
        ThemeController theme{settings, source};
        ThemeApplication::apply(view.get(), theme.tokens(), scheme);
        grid.setTokens(theme.tokens());
        shuffle->setEnabled(true);
        const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*shuffle);
        shuffle->setEnabled(false);
        EXPECT_TRUE(look.fades()) << (scheme == ColorScheme::Dark ? "dark: " : "light: ") << look.enabledContrast
                                  << ":1 enabled, " << look.disabledContrast << ":1 disabled";
    }
}

TEST_F(AlbumGridViewTest, PanelFollowsItsAlbumAfterAListChangeAndAColumnChange)
{
    BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler); // the resize settles on the test's clock
    const struct Unset {
        ~Unset() { BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr); }
    } unset;
    QList<AlbumSummary> albums = viewAlbums(16);
    for (AlbumSummary& album : albums) // keys as the library makes them: the expansion names its album so
        album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
    AlbumGridView& grid = makeView(albums, widthFor(4, 160), 1400);
    ASSERT_EQ(grid.rowGeometry().metrics.columnCount, 4);
    const AlbumSummary opened = albums[5];
    expand(opened, 1);
    ASSERT_TRUE(grid.expansionPanel().isVisible());
    auto panelRow = [&] { return model->albumGridExpansionPanelState.expandedRowIndex(); };
    auto panelUnderRow = [&](qint64 row) {
        const AlbumGridRowGeometry& g = grid.rowGeometry();
        return grid.expansionPanel().isVisible()
            && grid.expansionPanel().y() == qRound(g.rowTop(row) + g.rowHeight() + 6) - grid.verticalScrollBar()->value();
    };
    ASSERT_TRUE(panelUnderRow(1));

    // A new sort puts the album in the third row (index 10 of 16, titles descending).
    grid.state().setAlbumSortRaw(u"albumTitleDescending"_qs);
    QApplication::processEvents();
    ASSERT_EQ(grid.state().gridAlbums()[10].albumKey, opened.albumKey);
    EXPECT_EQ(panelRow(), 2);
    EXPECT_TRUE(panelUnderRow(2));

    // Three columns: index 10 is in the fourth row.
    grid.resize(int(widthFor(3, 160)) + grid.verticalScrollBar()->sizeHint().width(), 1400);
    scheduler.advance(1);
    QApplication::processEvents();
    ASSERT_EQ(grid.rowGeometry().metrics.columnCount, 3);
    EXPECT_EQ(panelRow(), 3);
    EXPECT_TRUE(panelUnderRow(3));
}

// The grid's tiles over the source above; the sharpen scheduler on the test's clock.
class AlbumGridArtworkViewTest : public AlbumGridViewTest {
protected:
    void SetUp() override
    {
        AlbumGridViewTest::SetUp();
        BrowseArtworkMemoryCache::removeAll();
        BrowseGridScrollGate::resetForTesting();
        BrowseArtworkSharpenScheduler::setSchedulerForTesting(&scheduler);
        BrowseArtworkSharpenScheduler::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        ArtworkBrowseLoader::Library library;
        library.artworkSource = [source = source] { return std::static_pointer_cast<BrowseArtworkSource>(source); };
        library.representativeTrackPathReader = [] {
            return ArtworkBrowseLoader::TrackPathReader([](const ArtworkKey& album) {
                return std::optional(u"k"_qs + album.album.mid(6)); // "Album 0007" -> "k0007"
            });
        };
        loader = std::make_unique<ArtworkBrowseLoader>(library, nullptr, &scheduler);
    }
    void TearDown() override
    {
        source->held = false;
        view.reset();
        ArtworkBrowseLoader::artworkPool().waitForDone();
        QCoreApplication::processEvents();
        BrowseArtworkSharpenScheduler::resetForTesting();
        BrowseArtworkSharpenScheduler::setSchedulerForTesting(nullptr);
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        BrowseGridScrollGate::resetForTesting();
        BrowseArtworkMemoryCache::removeAll();
        AlbumGridViewTest::TearDown();
    }
    // Runs the pool, the main thread and the clock until the condition holds (5 s at most).
    bool runUntil(const std::function<bool()>& condition)
    {
        QDeadlineTimer deadline(5000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            scheduler.advance(0.02);
        }
        return true;
    }
    AlbumGridArtworkThumb& thumbAt(qint64 row, qsizetype index) { return view->liveRow(row)->cell(index).thumb(); }

    std::shared_ptr<ExtractedFullArtworkSource> source = std::make_shared<ExtractedFullArtworkSource>();
};

TEST_F(AlbumGridArtworkViewTest, EveryTileGetsPreviewsWhileIndexingOrResizingAndOneSharpenAfter)
{
    AlbumGridView& grid = makeView(viewAlbums(40), widthFor(4, 160), 600);
    auto everyTile = [&](const std::function<bool(const BrowseArtworkEnvironment&)>& holds) {
        for (qint64 row : grid.liveRowIndices())
            for (qsizetype i = 0; i < grid.liveRow(row)->cellCount(); ++i) {
                const BrowseArtworkEnvironment* environment = thumbAt(row, i).environment();
                if (!environment || !holds(*environment))
                    return false;
            }
        return !grid.liveRowIndices().isEmpty();
    };
    using Mode = BrowseArtworkLoadMode;
    auto mode = [&](Mode m) { return [m](const BrowseArtworkEnvironment& e) { return e.browseArtworkLoadMode() == m; }; };
    ASSERT_TRUE(everyTile(mode(Mode::previewAndFull)));
    const quint64 token = thumbAt(0, 0).environment()->browseArtworkSharpenToken();

    model->setIsIndexing(true);
    EXPECT_TRUE(everyTile(mode(Mode::previewOnly)));
    EXPECT_TRUE(everyTile([](const BrowseArtworkEnvironment& e) {
        return e.browseArtworkTaskPriority() == BrowseArtworkEnvironment::kUtilityPriority;
    }));
    model->setIsIndexing(false);
    EXPECT_TRUE(everyTile(mode(Mode::previewAndFull)));
    EXPECT_TRUE(everyTile([&](const BrowseArtworkEnvironment& e) { return e.browseArtworkSharpenToken() == token + 1; }));

    // A resize previews until it settles, then sharpens.
    grid.resize(int(widthFor(3, 160)) + grid.verticalScrollBar()->sizeHint().width(), 600);
    EXPECT_TRUE(everyTile(mode(Mode::previewOnly)));
    scheduler.advance(1);
    QApplication::processEvents();
    EXPECT_TRUE(everyTile(mode(Mode::previewAndFull)));
    EXPECT_TRUE(everyTile([&](const BrowseArtworkEnvironment& e) { return e.browseArtworkSharpenToken() > token + 1; }));
}

TEST_F(AlbumGridArtworkViewTest, UpgradesGoOnAfterTheirTilesAreDestroyedMidBatch)
{
    AlbumGridView& grid = makeView(viewAlbums(400), widthFor(4, 160), 600);
    ASSERT_TRUE(runUntil([&] { return !thumbAt(0, 0).image().isNull(); }));
    ASSERT_FALSE(thumbAt(0, 0).imageIsFullQuality()) << "full images come only from the upgrade's extraction";
    QSignalSpy prefetched(&BrowseArtworkSharpenScheduler::notifier(), &BrowseArtworkSharpenSchedulerNotifier::didPrefetchAlbum);

    // A scroll comes to rest: the tiles in view queue their upgrades and the first batch starts, its decode held.
    source->held = true;
    grid.verticalScrollBar()->setValue(60);
    scheduler.advance(1);
    QApplication::processEvents();
    EXPECT_TRUE(prefetched.isEmpty());
    // Scrolled far away mid-batch: the batch's tiles are destroyed.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    ASSERT_FALSE(grid.liveRowIndices().contains(0));
    scheduler.advance(1);
    source->held = false;

    const qint64 last = grid.liveRowIndices().last();
    const QString lastKey = grid.liveRow(last)->cell(0).inputs().album.albumKey;
    EXPECT_TRUE(runUntil([&] { return grid.liveRow(last) && thumbAt(last, 0).imageIsFullQuality(); }))
        << "the tiles in view now still sharpen";
    bool announced = false;
    for (const QList<QVariant>& signal : std::as_const(prefetched))
        announced = announced || signal.value(0).toString() == lastKey;
    EXPECT_TRUE(announced);
}

// Every album's own opaque full cover ready in memory, off-square so the fill crops, with detail
// fine enough that a draft and a smooth scale differ.
class DistinctCoverSource final : public BrowseArtworkSource {
public:
    std::optional<QImage> cachedArtworkImageIfReady(const QString& key) const override { return cover(key); }
    std::optional<QImage> cachedPreviewImageIfReady(const QString& key) const override { return cover(key); }
    std::optional<QImage> cachedArtworkImage(const QString& key) const override { return cover(key); }
    std::optional<QImage> cachedPreviewImage(const QString& key) const override { return cover(key); }
    bool ensureCached(const ArtworkKey&, const QString&, const QString&) override { return true; }

    // Then a third of the albums has no cover and a third a translucent one.
    bool mixedOpacity = false;

private:
    std::optional<QImage> cover(const QString& key) const
    {
        QMutexLocker locker(&m_lock);
        if (mixedOpacity && qHash(key) % 3 == 0)
            return std::nullopt;
        auto held = m_covers.find(key);
        if (held == m_covers.end()) {
            const int seed = int(qHash(key) % 200);
            QImage image(301, 233, QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    image.setPixel(x, y, qRgb((x * 7 + seed) % 256, (y * 5 + (x ^ y)) % 256, (seed * 3 + x * y) % 256));
            if (mixedOpacity && qHash(key) % 3 == 1) {
                image = image.convertToFormat(QImage::Format_ARGB32);
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        image.setPixel(x, y, (image.pixel(x, y) & 0x00ffffff) | 0x80000000);
            }
            held = m_covers.insert(key, image); // one image per album, so its cache key stays
        }
        return *held;
    }
    mutable QMutex m_lock;
    mutable QHash<QString, QImage> m_covers;
};

class AlbumGridCoverPixelsTest : public AlbumGridArtworkViewTest {
protected:
    void SetUp() override
    {
        AlbumGridArtworkViewTest::SetUp();
        ArtworkBrowseLoader::Library library;
        library.artworkSource = [covers = covers] { return std::static_pointer_cast<BrowseArtworkSource>(covers); };
        loader = std::make_unique<ArtworkBrowseLoader>(library, nullptr, &scheduler);
        tokens.background = QColor(30, 30, 34);
        tokens.foreground = Qt::white;
        tokens.muted = Qt::gray;
        tokens.accent = QColor(0x3b, 0x82, 0xf6);
    }
    bool anyDraftInView() const
    {
        for (qint64 row : view->liveRowIndices())
            for (qsizetype i = 0; i < view->liveRow(row)->cellCount(); ++i)
                if (view->liveRow(row)->cell(i).thumb().showsDraftCover())
                    return true;
        return false;
    }
    // The tiles in view painted straight from their inputs by cells of their own, each cover scaled
    // in the paint, over the grid's background.
    QImage directDraw() const
    {
        QImage out(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(tokens.background);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double now = scheduler.clock().monotonicSeconds();
        for (qint64 row : view->liveRowIndices())
            for (qsizetype i = 0; i < view->liveRow(row)->cellCount(); ++i) {
                const AlbumGridCell& live = view->liveRow(row)->cell(i);
                AlbumGridCell cell(live.inputs(), AlbumGridCell::Actions{}, loader.get(), nullptr, const_cast<ManualScheduler*>(&scheduler));
                cell.thumb().seedArtworkSynchronously();
                cell.paint(painter, view->tileRect(row, i), tokens, now);
            }
        return out;
    }
    // The viewport's own paint: the header's child widgets are left out, as the direct draw has none.
    QImage painted() const
    {
        QImage out(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        view->viewport()->render(&out, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return out;
    }

    std::shared_ptr<DistinctCoverSource> covers = std::make_shared<DistinctCoverSource>();
    ThemeTokens tokens;
};

// A sort and a window drag each bring a screen of covers the grid has not scaled at that size: it
// shows drafts at once, and once the smooth scales land the frame is the one a direct draw paints.
TEST_F(AlbumGridCoverPixelsTest, AfterANewSortOrALiveResizeTheSettledTilesAreADirectDraw)
{
    AlbumGridView& grid = makeView(viewAlbums(60), widthFor(5, 160), 600);
    grid.setTokens(tokens);
    painted();
    ASSERT_GT(grid.liveRowIndices().size(), 1);
    ASSERT_TRUE(grid.liveRow(grid.liveRowIndices().first())->cell(0).thumb().paintsOpaqueCover());

    grid.state().setAlbumSortRaw(toText(AlbumBrowseSortKey::albumTitleDescending));
    painted();
    ASSERT_TRUE(runUntil([&] { return !anyDraftInView(); }));
    EXPECT_EQ(grid.liveRow(0)->cell(0).inputs().album.albumKey, u"k0059"_qs);
    EXPECT_TRUE(painted() == directDraw()) << "after the sort";

    // While the drag lasts no smooth scale runs; its end scales the settled width.
    BrowseWindowLiveResizeGate::beginLiveResize(false, nullptr);
    const int bar = grid.verticalScrollBar()->sizeHint().width();
    for (double width : {widthFor(5, 160) + 13, widthFor(5, 160) + 29, widthFor(4, 160) + 41}) {
        grid.resize(int(width) + bar, 600);
        QApplication::processEvents();
        painted();
    }
    EXPECT_TRUE(anyDraftInView()) << "the drag's widths are drafted";
    BrowseWindowLiveResizeGate::endLiveResize();
    ASSERT_TRUE(runUntil([&] { return !anyDraftInView(); }));
    EXPECT_TRUE(painted() == directDraw()) << "after the drag";
}

// The background is painted only where no opaque cover goes over it: under a translucent cover,
// a tile without one and between the tiles it is there, whatever the frame held before.
TEST_F(AlbumGridCoverPixelsTest, TheBackgroundIsLeftOutOnlyUnderOpaqueCovers)
{
    covers->mixedOpacity = true;
    AlbumGridView& grid = makeView(viewAlbums(60), widthFor(5, 160), 600);
    grid.setTokens(tokens);
    painted();
    ASSERT_TRUE(runUntil([&] { return !anyDraftInView(); }));
    int opaque = 0, other = 0;
    for (qint64 row : grid.liveRowIndices())
        for (qsizetype i = 0; i < grid.liveRow(row)->cellCount(); ++i)
            ++(grid.liveRow(row)->cell(i).thumb().paintsOpaqueCover() ? opaque : other);
    ASSERT_GT(opaque, 0);
    ASSERT_GT(other, 1);
    QImage out(grid.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::magenta);
    grid.viewport()->render(&out, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    EXPECT_TRUE(out == directDraw());
}

// A long list's new order is made ready a turn before it lands: the landing's tiles already hold
// their covers at the tile size (no screen of covers scaled in the landing's frame), and once the
// smooth scales land the frame is the one a direct draw paints.
TEST_F(AlbumGridCoverPixelsTest, ALongListsNewOrderLandsWithItsFirstScreenAlreadyDrawn)
{
    AlbumGridView& grid = makeView(viewAlbums(int(AlbumGridState::orderedInPlace) * 2), widthFor(5, 160), 600);
    grid.setTokens(tokens);
    painted();
    ASSERT_TRUE(runUntil([&] { return !anyDraftInView(); }));

    AlbumGridState& state = grid.state();
    state.setAlbumSortRaw(toText(AlbumBrowseSortKey::albumTitleDescending));
    // Only the state's own turns, no paint between: what the landing hands the frame. The worker's
    // order reaches the state through the application object.
    QDeadlineTimer deadline(5000);
    while (state.orderBuildsInFlight() > 0 && !deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(&state, QEvent::MetaCall);
    }
    ASSERT_EQ(state.orderBuildsInFlight(), 0);
    const QList<AlbumSummary> byTitleDown = AlbumBrowseSort::sorted(grid.state().displayedAlbums(),
                                                                    AlbumBrowseSortKey::albumTitleDescending);
    const double side = grid.rowGeometry().metrics.tileSize;
    const qreal dpr = grid.viewport()->devicePixelRatioF();
    ASSERT_GT(grid.liveRowIndices().size(), 1);
    for (qint64 row : grid.liveRowIndices())
        for (qsizetype i = 0; i < grid.liveRow(row)->cellCount(); ++i) {
            const AlbumGridCell& cell = grid.liveRow(row)->cell(i);
            EXPECT_EQ(cell.inputs().album.albumKey, byTitleDown[row * 5 + i].albumKey);
            EXPECT_FALSE(cell.thumb().needsCoverScaled(QSizeF(side, side), dpr)) << "row " << row << " tile " << i;
        }

    painted();
    ASSERT_TRUE(runUntil([&] { return !anyDraftInView(); }));
    EXPECT_TRUE(painted() == directDraw());
}

TEST_F(AlbumGridViewTest, EscapeCollapsesThenClearsThenPassesOn)
{
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(4, 160));
    const QList<AlbumSummary> albums = grid.state().gridAlbums();
    model->albumGridSelectionState.toggleBulkSelection(albums[5], 5);
    expand(albums[0], 0);
    ASSERT_TRUE(model->albumsExpanded);

    EXPECT_TRUE(sendEscape());
    EXPECT_FALSE(model->albumsExpanded);
    EXPECT_TRUE(model->albumGridSelectionState.hasSelection());
    EXPECT_TRUE(sendEscape());
    EXPECT_FALSE(model->albumGridSelectionState.hasSelection());
    EXPECT_FALSE(sendEscape());
}

// The open panel stands in the accessibility tree right after the tiles of the row it opened under
// (left out, a screen reader never met it), and Escape pressed within it closes it with the keys
// back on the grid, not on whatever followed the panel.
TEST_F(AlbumGridViewTest, TheOpenPanelIsReadAfterItsRowAndEscapeInItGivesTheKeysBackToTheGrid)
{
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(4, 160), 1400);
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    expand(grid.state().gridAlbums()[1], 0);
    AlbumGridInlineExpansionPanel& panel = grid.expansionPanel();
    ASSERT_TRUE(panel.isVisible());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid.viewport());
    const int lead = grid.contentTitleHeader() && grid.contentTitleHeader()->isVisible() ? 1 : 0;
    const int firstRow = int(grid.liveRow(0)->cellCount());
    ASSERT_GT(list->childCount(), lead + firstRow);
    QAccessibleInterface* read = list->child(lead + firstRow);
    EXPECT_EQ(read->object(), &panel);
    EXPECT_EQ(list->indexOfChild(read), lead + firstRow);
    EXPECT_EQ(read->parent(), list);

    QWidget* artist = panel.content().metadataSection().artistLink();
    artist->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(artist->hasFocus());
    QTest::keyClick(artist, Qt::Key_Escape);
    EXPECT_FALSE(model->albumsExpanded);
    EXPECT_EQ(QApplication::focusWidget(), &grid);
}

TEST_F(AlbumGridViewTest, AGridBuiltWithAnotherListKeepsTheSelectionUntilItsListChanges)
{
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(4, 160));
    const QList<AlbumSummary> albums = grid.state().gridAlbums();
    model->albumGridSelectionState.toggleBulkSelection(albums[5], 5);
    expand(albums[6], 1);

    // A parked section's grid, built behind the Albums grid with a list of its own.
    AlbumGridView::Services services;
    services.model = model.get();
    services.settings = &settings;
    services.scheduler = &scheduler;
    services.artworkLoader = loader.get();
    services.motion = &motion;
    AlbumGridStateOptions options;
    options.albums = QList<AlbumSummary>{albums[0]};
    AlbumGridView other(std::move(services), options);
    QApplication::processEvents();
    EXPECT_EQ(model->albumGridSelectionState.selectedAlbumKeys(), QSet<QString>{albums[5].albumKey});

    // A change of a grid's list drops what it no longer shows.
    other.state().setCustomAlbums(QList<AlbumSummary>{albums[1]});
    EXPECT_FALSE(model->albumGridSelectionState.hasSelection());
    // The panel open on screen is the shown grid's: the hidden one, built or changed, leaves it open
    // under its row.
    ASSERT_TRUE(model->albumsExpanded);
    EXPECT_EQ(model->albumGridExpansionPanelState.expandedRowIndex(), 1);
    // Shown, the grid squares the panel with its own list, which lacks the album.
    other.resize(grid.size());
    other.show();
    QApplication::processEvents();
    EXPECT_FALSE(model->albumsExpanded);
}

// A list change that moves albums to other tiles: each album's cell goes with it (its cover and
// captions ready), but the pointer's chrome stays with the pointer, and a selected album the list
// lost is no longer selected while the one it kept is.
TEST_F(AlbumGridViewTest, AShiftedListMovesTheCellsWithTheirAlbumsButNotThePointersChromeOrALostSelection)
{
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(4, 160));
    const QList<AlbumSummary> albums = grid.state().gridAlbums();
    AlbumGridSelectionState& selection = model->albumGridSelectionState;
    selection.toggleBulkSelection(albums[1], 1);
    selection.toggleBulkSelection(albums[2], 2);
    AlbumGridCell* moving = &grid.liveRow(0)->cell(1);
    mouse(QEvent::MouseMove, grid.tileRect(0, 1).topLeft().toPoint() + moving->coverRect().center().toPoint());
    ASSERT_TRUE(moving->isArtworkHovered());

    QList<AlbumSummary> shifted = albums;
    shifted.removeAt(2);
    shifted.removeAt(0); // every album a tile to the left, the selected albums[2] gone
    model->setAlbums(shifted);
    QApplication::processEvents();

    const AlbumGridCell& first = grid.liveRow(0)->cell(0);
    EXPECT_EQ(first.inputs().album.albumKey, albums[1].albumKey);
    EXPECT_EQ(&first, moving) << "the album's cell went with it";
    EXPECT_FALSE(first.isArtworkHovered()) << "the hover stayed under the pointer, not with the album";
    EXPECT_TRUE(first.inputs().isBulkSelected);
    EXPECT_EQ(selection.selectedAlbumKeys(), QSet<QString>{albums[1].albumKey});
    for (qint64 row : grid.liveRowIndices())
        for (qsizetype i = 0; i < grid.liveRow(row)->cellCount(); ++i)
            EXPECT_EQ(grid.liveRow(row)->cell(i).inputs().album.albumKey, shifted[row * 4 + i].albumKey);
}

TEST_F(AlbumGridViewTest, AnAnimatedCloseShrinksThePanelAwayButNotUnderReduceMotion)
{
    const struct {
        const char* name;
        bool reduceMotion;
        bool escape; // Escape closes animated; the other close here does not
        bool animates;
    } cases[] = {
        {"Escape", false, true, true},
        {"Escape under reduce motion", true, true, false},
        {"a close without animation", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        motion.set(c.reduceMotion);
        AlbumGridView& grid = makeView(viewAlbums(12), widthFor(4, 160), 1400);
        const double rowOneClosed = grid.rowGeometry().rowTop(1);
        expand(grid.state().gridAlbums()[1], 0);
        const double openHeight = grid.rowGeometry().panelHeight;
        ASSERT_GT(openHeight, 200);
        const AlbumGridInlineExpansionPanel* openPanel = &grid.expansionPanel();
        ASSERT_TRUE(openPanel->isVisible());

        if (c.escape)
            ASSERT_TRUE(sendEscape());
        else
            model->collapseAlbumsExpansion(false);
        ASSERT_FALSE(model->albumsExpanded);

        EXPECT_EQ(grid.isAnimatingPanelCollapse(), c.animates);
        if (c.animates) {
            // The shrink starts from the open height: nothing jumps on the close itself.
            EXPECT_EQ(&grid.expansionPanel(), openPanel);
            EXPECT_TRUE(openPanel->isVisible());
            EXPECT_DOUBLE_EQ(grid.rowGeometry().panelHeight, openHeight);
            EXPECT_EQ(openPanel->height(), qRound(openHeight));
            ASSERT_TRUE(QTest::qWaitFor([&] { return !grid.isAnimatingPanelCollapse(); }, 5000));
        }
        // Collapsed: no panel shown, no room kept for it.
        EXPECT_FALSE(grid.expansionPanel().isVisible());
        EXPECT_DOUBLE_EQ(grid.rowGeometry().panelHeight, 0);
        EXPECT_DOUBLE_EQ(grid.rowGeometry().rowTop(1), rowOneClosed);
        EXPECT_FALSE(grid.rowGeometry().expandedRowIndex);
    }
}

TEST_F(AlbumGridViewTest, ContentCasesSkeletonEmptyMissAndGrid)
{
    AlbumGridView& grid = makeView({}, 900);
    EXPECT_EQ(grid.contentCase(), ContentCase::libraryEmpty);
    auto* empty = qobject_cast<BrowseEmptyStateView*>(grid.contentCaseWidget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content(), BrowseEmptyStateContent::albumsEmptyLibrary());
    EXPECT_EQ(empty->content().title, QStringLiteral("No albums"));

    grid.setForceBrowseSkeletons(true); // forced wins over every other case
    EXPECT_EQ(grid.contentCase(), ContentCase::skeleton);
    EXPECT_EQ(grid.contentCaseWidget()->accessibleName(), QStringLiteral("Loading albums"));
    grid.setForceBrowseSkeletons(false);

    model->setAlbums(viewAlbums(5));
    QApplication::processEvents();
    EXPECT_EQ(grid.contentCase(), ContentCase::grid);
    EXPECT_EQ(grid.contentCaseWidget(), nullptr);
    EXPECT_FALSE(grid.liveRowIndices().isEmpty());

    grid.state().setSearchQuery(QStringLiteral("zzz"));
    model->setBrowseSurfaceQueryMatch(BrowseSurfaceQueryMatch{});
    model->setBrowseSurfaceQueryMatchedText(QStringLiteral("zzz"));
    QApplication::processEvents();
    EXPECT_EQ(grid.contentCase(), ContentCase::searchMiss);
    empty = qobject_cast<BrowseEmptyStateView*>(grid.contentCaseWidget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content(), BrowseEmptyStateContent::albumsSearchMiss());
    EXPECT_EQ(empty->content().title, QStringLiteral("No matching albums"));
    EXPECT_TRUE(grid.liveRowIndices().isEmpty());
}

// Tiles stretch over the width, so a slider step changes the tiles only by changing the column
// count; the layout then says not to animate, and the view follows what the layout says every time.
TEST_F(AlbumGridViewTest, TileSizeChangeAnimatesOnlyWhenTheLayoutSaysSo)
{
    AlbumGridView& grid = makeView(viewAlbums(20), 1200);
    AlbumGridViewportLayout& layout = grid.viewportLayout();
    const auto step = [&](double tileSize) {
        layout.scheduleLayoutTileSize(tileSize);
        scheduler.advance(1);
        QApplication::processEvents();
    };
    const AlbumGridMetrics before = grid.rowGeometry().metrics;
    ASSERT_EQ(before.columnCount, 6);

    // A step that keeps six columns: the stretched tiles keep their size; nothing moves.
    step(before.tileSize - 2);
    EXPECT_DOUBLE_EQ(layout.layoutTileSize, before.tileSize - 2);
    EXPECT_EQ(layout.layout, before);
    EXPECT_FALSE(layout.animatesTileGeometryOnLayout);
    EXPECT_FALSE(grid.isAnimatingTileSize());

    // A step to fewer, larger tiles: the new metrics land at once, without animation.
    step(before.tileSize * 1.5);
    EXPECT_LT(layout.layout.columnCount, before.columnCount);
    EXPECT_GT(layout.layout.tileSize, before.tileSize);
    EXPECT_FALSE(layout.animatesTileGeometryOnLayout);
    EXPECT_FALSE(grid.isAnimatingTileSize());
    EXPECT_EQ(grid.rowGeometry().metrics, layout.layout);

    // A width change never animates either.
    grid.resize(700, 700);
    scheduler.advance(1);
    QApplication::processEvents();
    EXPECT_FALSE(layout.animatesTileGeometryOnLayout);
    EXPECT_FALSE(grid.isAnimatingTileSize());
    EXPECT_EQ(grid.rowGeometry().metrics, layout.layout);
}

// A cover's click waits out the double-click window before it opens the album; the list landing
// again meanwhile (a playlist added, a filter's second pass, a busy machine's late turn) rebuilds
// the rows but keeps the album on screen, and the click still opens it.
TEST_F(AlbumGridViewTest, ACoverClickOpensItsAlbumThoughTheListLandsAgainInItsDoubleClickWindow)
{
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(7, 160)); // wide enough to open in place
    const QList<AlbumSummary> albums = grid.state().gridAlbums();
    AlbumGridCell& tile = grid.liveRow(0)->cell(1);
    const QPoint cover = grid.tileRect(0, 1).topLeft().toPoint() + tile.coverRect().center().toPoint();
    mouse(QEvent::MouseMove, cover);
    mouse(QEvent::MouseButtonPress, cover, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, cover, Qt::LeftButton);

    QList<AlbumSummary> again = albums;
    again.removeFirst(); // every tile a place back: the first row is made again
    model->setAlbums(again);
    QApplication::processEvents();
    ASSERT_EQ(grid.liveRow(0)->cell(0).inputs().album.albumKey, albums[1].albumKey);

    const ArtworkKey opened = ArtworkKey::from(albums[1]);
    EXPECT_TRUE(QTest::qWaitFor([&] { scheduler.advance(0.1); return model->albumsExpanded == opened; }, 5000))
        << "the click was dropped with the rows it was made on";
}

// The list landing again between a cover's press and its release (a filter's second pass on a busy
// machine) keeps the album where it was: the release still opens it.
TEST_F(AlbumGridViewTest, ACoverPressedAsTheListLandsAgainOpensOnItsRelease)
{
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(7, 160));
    const QList<AlbumSummary> albums = grid.state().gridAlbums();
    AlbumGridCell& tile = grid.liveRow(0)->cell(1);
    const QPoint cover = grid.tileRect(0, 1).topLeft().toPoint() + tile.coverRect().center().toPoint();
    mouse(QEvent::MouseMove, cover);
    mouse(QEvent::MouseButtonPress, cover, Qt::LeftButton);

    QList<AlbumSummary> again = albums;
    again[0].albumKey += QStringLiteral("-again"); // the first row made again, the pressed album in its place
    model->setAlbums(again);
    QApplication::processEvents();
    ASSERT_EQ(grid.liveRow(0)->cell(1).inputs().album.albumKey, albums[1].albumKey);

    mouse(QEvent::MouseButtonRelease, cover, Qt::LeftButton);
    const ArtworkKey opened = ArtworkKey::from(albums[1]);
    EXPECT_TRUE(QTest::qWaitFor([&] { scheduler.advance(0.1); return model->albumsExpanded == opened; }, 5000))
        << "the press was dropped with the rows it was made on";
}

TEST_F(AlbumGridViewTest, PointerReachesTheTileUnderItAndAClickActsOnRelease)
{
    QStringList played;
    port = AlbumGridPlaybackPort{};
    port->playAlbum = [&played](const ArtworkKey& named) { const QString& artist = named.artist; const QString& album = named.album; played << artist + u'/' + album; };
    AlbumGridView& grid = makeView(viewAlbums(12), widthFor(4, 160));
    QWidget* viewport = grid.viewport();
    AlbumGridCell& first = grid.liveRow(0)->cell(0);
    AlbumGridCell& second = grid.liveRow(0)->cell(1);
    const QPoint firstAt = grid.tileRect(0, 0).topLeft().toPoint();
    const QPoint secondAt = grid.tileRect(0, 1).topLeft().toPoint();
    ASSERT_FALSE(BrowseGridScrollGate::isActive());
    ASSERT_FALSE(BrowseWindowLiveResizeGate::isActive());

    mouse(QEvent::MouseMove, firstAt + first.coverRect().center().toPoint());
    EXPECT_TRUE(first.isArtworkHovered());
    mouse(QEvent::MouseMove, secondAt + second.coverRect().center().toPoint()); // moving on leaves the first
    scheduler.advance(1);
    EXPECT_FALSE(first.isArtworkHovered());
    EXPECT_TRUE(second.isArtworkHovered());

    const QPoint play = secondAt + second.playRect().center().toPoint();
    mouse(QEvent::MouseMove, play);
    ASSERT_EQ(second.hitTest(second.playRect().center()), AlbumGridCell::Region::play);
    mouse(QEvent::MouseButtonPress, play, Qt::LeftButton);
    EXPECT_TRUE(played.isEmpty()); // not on press
    mouse(QEvent::MouseButtonRelease, play, Qt::LeftButton);
    EXPECT_EQ(played, QStringList{QStringLiteral("Artist 000/Album 0001")});

    // Pressed on the play button, released over the next tile: nothing.
    mouse(QEvent::MouseButtonPress, play, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, play + QPoint(int(grid.rowGeometry().metrics.tileSize) + 16, 0), Qt::LeftButton);
    EXPECT_EQ(played.size(), 1);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(viewport, &leave);
    scheduler.advance(1);
    EXPECT_FALSE(second.isArtworkHovered());
}

// A large list's captions are built on a worker: the tiles show the same strings before and after
// they land, and after the abbreviation is switched the tiles read the new form at once.
TEST_F(AlbumGridViewTest, ALargeListsCaptionsLandFromAWorkerAsTheTilesShowThem)
{
    QList<AlbumSummary> albums = viewAlbums(int(AlbumGridState::captionsBuiltInPlace) * 2);
    for (AlbumSummary& album : albums)
        album.artist = QStringLiteral("Various Artists");
    AlbumGridView& grid = makeView(albums, widthFor(4, 160));
    AlbumGridState& state = grid.state();
    const auto tilesShow = [&](bool abbreviate) {
        qsizetype tiles = 0;
        for (qint64 row : grid.liveRowIndices())
            for (qsizetype i = 0; i < grid.liveRow(row)->cellCount(); ++i, ++tiles) {
                const AlbumGridCell& cell = grid.liveRow(row)->cell(i);
                if (cell.inputs().presentation != AlbumGridTilePresentation::build(cell.inputs().album, abbreviate))
                    return false;
            }
        return tiles > 0;
    };
    EXPECT_TRUE(tilesShow(false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.captionBuildsInFlight() == 0; }, 5000));
    EXPECT_EQ(state.tilePresentations(), AlbumGridTilePresentation::buildMap(state.gridAlbums(), false));
    EXPECT_TRUE(tilesShow(false));

    // Most often the worker has not landed yet here (it may have, when it finished before the
    // landing was attached): either way the tiles read the new form.
    state.setAbbreviateVariousArtistsArtistLabel(true);
    EXPECT_TRUE(tilesShow(true));
    EXPECT_TRUE(grid.liveRow(grid.liveRowIndices().first())->cell(0).inputs().presentation.artistLine.startsWith(u"V.A"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.captionBuildsInFlight() == 0; }, 5000));
    EXPECT_EQ(state.tilePresentations(), AlbumGridTilePresentation::buildMap(state.gridAlbums(), true));
    EXPECT_TRUE(tilesShow(true));
}

TEST_F(AlbumGridViewTest, AWorkersCaptionsLandOverSeveralTurnsAndKeepWhatChangedMeanwhile)
{
    const qsizetype count = AlbumGridState::captionsLandedPerTurn * 2 + AlbumGridState::captionsBuiltInPlace;
    QList<AlbumSummary> albums = viewAlbums(int(count));
    AlbumGridView& grid = makeView(albums, widthFor(4, 160));
    AlbumGridState& state = grid.state();
    const auto tilesShowTheirCaptions = [&] {
        for (qint64 row : grid.liveRowIndices())
            for (qsizetype i = 0; i < grid.liveRow(row)->cellCount(); ++i) {
                const AlbumGridCell& cell = grid.liveRow(row)->cell(i);
                if (cell.inputs().presentation != AlbumGridTilePresentation::build(cell.inputs().album, false))
                    return false;
            }
        return true;
    };
    // One pass of the loop at a time: the landing takes a slice a pass, the tiles reading right in between.
    QDeadlineTimer deadline(5000);
    while (state.captionBuildsInFlight() > 0
           && (state.tilePresentations().isEmpty() || state.tilePresentations().size() >= count)) {
        ASSERT_FALSE(deadline.hasExpired());
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    ASSERT_GT(state.captionBuildsInFlight(), 0) << "the captions landed in one turn";
    EXPECT_LT(state.tilePresentations().size(), count);
    EXPECT_TRUE(tilesShowTheirCaptions());

    // An album still to land is renamed between two slices: its caption is built from the new name,
    // and the later slice does not put the worker's old one back.
    const auto waiting = std::find_if(state.gridAlbums().cbegin(), state.gridAlbums().cend(), [&](const AlbumSummary& album) {
        return !state.tilePresentations().contains(album.albumKey);
    });
    ASSERT_NE(waiting, state.gridAlbums().cend());
    const QString renamedKey = waiting->albumKey;
    for (AlbumSummary& album : albums)
        if (album.albumKey == renamedKey)
            album.artist = QStringLiteral("Renamed Artist");
    model->setAlbums(albums);
    QCoreApplication::processEvents();
    // A list this long is also ordered on a worker: its captions follow once its order lands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.orderBuildsInFlight() == 0 && state.captionBuildsInFlight() == 0; }, 5000));
    EXPECT_EQ(state.tilePresentations(), AlbumGridTilePresentation::buildMap(state.gridAlbums(), false));
    EXPECT_TRUE(state.tilePresentations().value(renamedKey).artistLine.contains(u"Renamed Artist"));
    EXPECT_TRUE(tilesShowTheirCaptions());
}

// Holds the grid's order worker until released: what the grid shows while an order is on its way.
class OrderWorkerHold {
public:
    OrderWorkerHold()
    {
        AlbumGridState::orderPool().start([this] { m_released.acquire(); });
    }
    ~OrderWorkerHold() { release(); }
    void release()
    {
        if (!std::exchange(m_done, true))
            m_released.release();
    }

private:
    QSemaphore m_released;
    bool m_done = false;
};

// A long list is ordered on a worker: the skeleton stands in for the first order, the order on show
// stays until a new one lands, and an order overtaken by a newer answer never lands over it.
TEST_F(AlbumGridViewTest, ALongListsOrderLandsFromAWorkerAndNeverOverAStaleOne)
{
    QList<AlbumSummary> albums = viewAlbums(int(AlbumGridState::orderedInPlace) * 2);
    std::reverse(albums.begin(), albums.end());
    const auto keysOf = [](const QList<AlbumSummary>& list) {
        QStringList keys;
        for (const AlbumSummary& album : list)
            keys << album.albumKey;
        return keys;
    };
    const auto firstKeys = [](const QList<AlbumSummary>& list) {
        QStringList keys;
        for (qsizetype i = 0; i < 4; ++i)
            keys << list[i].albumKey;
        return keys;
    };
    const auto tilesShow = [this] {
        QStringList keys;
        for (qsizetype i = 0; i < 4; ++i)
            keys << view->liveRow(0)->cell(i).inputs().album.albumKey;
        return keys;
    };
    const auto landed = [this] {
        return QTest::qWaitFor([this] { return view->state().orderBuildsInFlight() == 0; }, 5000);
    };
    auto hold = std::make_unique<OrderWorkerHold>();
    AlbumGridView& grid = makeView(albums, widthFor(4, 160), 700, false);
    AlbumGridState& state = grid.state();
    EXPECT_EQ(grid.contentCase(), ContentCase::skeleton);
    EXPECT_TRUE(grid.contentCaseWidget()->isVisible());
    EXPECT_EQ(state.gridContentSubtitle(), std::nullopt); // never "0 albums" over a full library
    hold->release();
    ASSERT_TRUE(landed());
    EXPECT_EQ(grid.contentCase(), ContentCase::grid);
    const QList<AlbumSummary> byArtist = AlbumBrowseSort::sorted(albums, AlbumBrowseSortKey::artistAlbum);
    EXPECT_EQ(keysOf(state.gridAlbums()), keysOf(byArtist));
    EXPECT_EQ(tilesShow(), firstKeys(byArtist));
    EXPECT_EQ(grid.contentTitleHeader()->titleRow().subtitleLabel().text(), u"1200 albums"_qs);

    // A new sort: the order on show stays until the new one lands, then the tiles follow it.
    hold = std::make_unique<OrderWorkerHold>();
    state.setAlbumSortRaw(QStringLiteral("albumTitleDescending"));
    QApplication::processEvents();
    EXPECT_EQ(tilesShow(), firstKeys(byArtist));
    hold->release();
    ASSERT_TRUE(landed());
    const QList<AlbumSummary> byTitleDown = AlbumBrowseSort::sorted(albums, AlbumBrowseSortKey::albumTitleDescending);
    EXPECT_EQ(keysOf(state.gridAlbums()), keysOf(byTitleDown));
    EXPECT_EQ(tilesShow(), firstKeys(byTitleDown));

    // Picked and taken back before it lands: the order on show answers the key at once, and the
    // order built for the key left behind is dropped when it comes.
    hold = std::make_unique<OrderWorkerHold>();
    state.setAlbumSortRaw(QStringLiteral("yearAscending"));
    state.setAlbumSortRaw(QStringLiteral("albumTitleDescending"));
    hold->release();
    ASSERT_TRUE(landed());
    QApplication::processEvents();
    EXPECT_EQ(keysOf(state.gridAlbums()), keysOf(byTitleDown));
    EXPECT_EQ(tilesShow(), firstKeys(byTitleDown));
}

// A long list's year sort is sectioned with its order on the worker: the grid lands the sections
// and rows a year sort of the list makes at its columns, also when the columns changed while the
// order was on its way.
TEST_F(AlbumGridViewTest, ALongListsYearSortLandsItsSectionsForTheColumnsShownThen)
{
    QList<AlbumSummary> albums = viewAlbums(int(AlbumGridState::orderedInPlace) * 2);
    for (qsizetype i = 0; i < albums.size(); ++i)
        if (i % 9 != 0) // a few without a year: their own section
            albums[i].year = 1970 + i % 37;
    AlbumGridView& grid = makeView(albums, widthFor(5, 160));
    AlbumGridState& state = grid.state();
    const auto landed = [&] { return QTest::qWaitFor([&] { return state.orderBuildsInFlight() == 0; }, 5000); };
    const auto expectSectionsAt = [&](qint64 columns, AlbumBrowseSortKey key) {
        ASSERT_EQ(grid.rowGeometry().metrics.columnCount, columns);
        ASSERT_TRUE(grid.rowGeometry().years);
        const AlbumGridYearSectionedLayout& years = *grid.rowGeometry().years;
        const AlbumGridYearSectionedLayout inPlace(
            AlbumBrowseYearSection::sections(AlbumBrowseSort::sorted(albums, key)), grid.rowGeometry().metrics);
        EXPECT_EQ(years.sections, inPlace.sections);
        EXPECT_EQ(years.rows, inPlace.rows);
        EXPECT_EQ(years.albumRowIndexByKey, inPlace.albumRowIndexByKey);
    };
    state.setAlbumSortRaw(toText(AlbumBrowseSortKey::yearDescending));
    ASSERT_TRUE(landed());
    expectSectionsAt(5, AlbumBrowseSortKey::yearDescending);

    auto hold = std::make_unique<OrderWorkerHold>();
    state.setAlbumSortRaw(toText(AlbumBrowseSortKey::yearAscending));
    grid.resize(int(widthFor(3, 160)) + grid.verticalScrollBar()->sizeHint().width(), grid.height());
    scheduler.advance(1);
    QApplication::processEvents();
    hold->release();
    ASSERT_TRUE(landed());
    QApplication::processEvents();
    expectSectionsAt(3, AlbumBrowseSortKey::yearAscending);
}

TEST_F(AlbumGridViewTest, AccessibleTilesAreTheViewportsChildren)
{
    AlbumGridView& grid = makeView(viewAlbums(30), widthFor(4, 160), 500);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(grid.viewport());
    ASSERT_NE(list, nullptr);
    qsizetype tilesInView = 0;
    for (qint64 row : grid.liveRowIndices())
        tilesInView += grid.liveRow(row)->cellCount();
    // The title header over the tiles comes first, as it stands on screen.
    const int lead = grid.contentTitleHeader() && grid.contentTitleHeader()->isVisible() ? 1 : 0;
    if (lead)
        EXPECT_EQ(list->child(0)->object(), grid.contentTitleHeader());
    ASSERT_EQ(list->childCount(), tilesInView + lead);
    ASSERT_LT(tilesInView, 30); // only what is in view
    QAccessibleInterface* tile = list->child(lead + 1);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->role(), QAccessible::Button);
    EXPECT_EQ(tile->text(QAccessible::Name), grid.liveRow(0)->cell(1).inputs().presentation.accessibilityLabel);
    EXPECT_FALSE(tile->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(tile->parent(), list);
    EXPECT_EQ(list->indexOfChild(tile), lead + 1);
    const QRect inView = grid.tileRect(0, 1).toAlignedRect();
    EXPECT_EQ(tile->rect(), QRect(grid.viewport()->mapToGlobal(inView.topLeft()), inView.size()));
    EXPECT_EQ(list->childAt(tile->rect().center().x(), tile->rect().center().y()), tile);

    // Scrolled away, the list holds the new rows' tiles.
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
    EXPECT_EQ(list->child(list->childCount() - 1)->text(QAccessible::Name),
              grid.state().tilePresentations().value(grid.state().gridAlbums().last().albumKey).accessibilityLabel);
}

// What stands in for the tiles must be reachable from the view's own interface, as a screen reader
// walks the tree from the window down, not only carry a name.
TEST_F(AlbumGridViewTest, SkeletonEmptyStateAndTilesAreInTheAccessibleTree)
{
    AlbumGridView& grid = makeView({}, 900);
    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(view, nullptr);
    const auto shownChild = [view](QObject* object) -> QAccessibleInterface* {
        for (int i = 0; i < view->childCount(); ++i)
            if (QAccessibleInterface* child = view->child(i); child && child->object() == object)
                return child->state().invisible ? nullptr : child;
        return nullptr;
    };

    QAccessibleInterface* empty = shownChild(grid.contentCaseWidget());
    ASSERT_NE(empty, nullptr) << "the empty state";
    EXPECT_EQ(empty->parent(), view);

    grid.setForceBrowseSkeletons(true);
    QAccessibleInterface* skeleton = shownChild(grid.contentCaseWidget());
    ASSERT_NE(skeleton, nullptr) << "the skeleton";
    EXPECT_EQ(skeleton->text(QAccessible::Name), QStringLiteral("Loading albums"));
    EXPECT_EQ(view->indexOfChild(skeleton), view->childCount() - 1);
    EXPECT_EQ(shownChild(grid.viewport()), nullptr);

    grid.setForceBrowseSkeletons(false);
    model->setAlbums(viewAlbums(5));
    // The new order is built on a worker: the tiles come once it is back, however busy the machine.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        QAccessibleInterface* shown = grid.state().orderBuildsInFlight() == 0 ? shownChild(grid.viewport()) : nullptr;
        return shown && shown->childCount() >= 5;
    }, 10000));
    QAccessibleInterface* list = shownChild(grid.viewport());
    ASSERT_NE(list, nullptr) << "the tiles' list";
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Albums"));
    EXPECT_EQ(list->childCount(), 5 + (grid.contentTitleHeader() && grid.contentTitleHeader()->isVisible() ? 1 : 0))
        << "the tiles and the title over them";
}

TEST_F(AlbumGridViewTest, DockOfferWhileShownAndBottomFadeOverTheViewport)
{
    model->setContentSection(LibraryNavigation::Section::albums);
    AlbumGridView& grid = makeView(viewAlbums(5), widthFor(4, 160));
    EXPECT_TRUE(BrowseDockPlayback::hasOwner());
    EXPECT_EQ(BrowseDockPlayback::current().subject, QStringLiteral("Albums"));
    EXPECT_TRUE(BrowseDockPlayback::current().canPlay);
    ASSERT_NE(grid.bottomFade(), nullptr);
    EXPECT_EQ(grid.bottomFade()->geometry(),
              QRect(0, grid.viewport()->height() - BrowseContentBottomScrollFade::fadeHeight, grid.viewport()->width(),
                    BrowseContentBottomScrollFade::fadeHeight));
    grid.hide();
    EXPECT_FALSE(BrowseDockPlayback::hasOwner());
}

} // namespace

// A clicked tile takes the keys: the arrows move a ring from tile to tile (Up and Down by row, Left
// and Right in reading order across rows, holding at the ends), Return opens the ringed album as a
// click on its cover does, and Shift+F10 opens its menu.
// From the keyboard alone: Tab stands the focus on the first tile in view (announced to assistive
// technology as that tile), Shift+arrows extend a selection from it, Ctrl+Space takes one out,
// Ctrl+A takes all, Escape clears; with nothing selected the Controls' album commands act on the
// focused album, and on nothing once the focus left the grid.
TEST_F(AlbumGridViewTest, TabFocusStandsOnATileAndTheKeysSelect)
{
    AlbumGridView& grid = makeView(viewAlbums(14), widthFor(6, 160), 900);
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    AlbumGridSelectionState& selection = model->albumGridSelectionState;
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&grid, key, modifiers);
        scheduler.advance(1);
        QApplication::processEvents();
    };
    const auto focusedTiles = [&] {
        QStringList names;
        for (QAccessibleInterface* tile : grid.accessibleTiles())
            if (tile->state().focused)
                names.append(qobject_cast<AlbumGridCell*>(tile->object())->inputs().album.albumKey);
        return names;
    };
    EXPECT_TRUE(focusedTiles().isEmpty());
    grid.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(focusedTiles(), QStringList{u"k0000"_qs});
    EXPECT_EQ(selection.focusedAlbumKey(), u"k0000"_qs);
    EXPECT_TRUE(selection.hasCommandAlbums()) << "the focused album, with nothing selected";

    press(Qt::Key_Right, Qt::ShiftModifier);
    press(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selection.selectedAlbumKeys(), (QSet<QString>{u"k0000"_qs, u"k0001"_qs, u"k0002"_qs}));
    EXPECT_EQ(focusedTiles(), QStringList{u"k0002"_qs});
    press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(selection.selectedAlbumKeys(), (QSet<QString>{u"k0000"_qs, u"k0001"_qs}));
    const QList<AlbumSummary> albums = viewAlbums(14);
    EXPECT_EQ(selection.commandAlbums(albums).size(), 2) << "the selection, not the focused album";
    press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selection.selectedAlbumKeys().size(), 14);
    press(Qt::Key_Escape);
    EXPECT_FALSE(selection.hasSelection());
    ASSERT_EQ(selection.commandAlbums(albums).size(), 1);
    EXPECT_EQ(selection.commandAlbums(albums).first().albumKey, u"k0002"_qs);

    press(Qt::Key_End);
    EXPECT_EQ(focusedTiles(), QStringList{u"k0013"_qs});
    press(Qt::Key_Home);
    EXPECT_EQ(focusedTiles(), QStringList{u"k0000"_qs});

    grid.clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(selection.focusedAlbumKey().has_value());
    EXPECT_FALSE(selection.hasCommandAlbums());
}

TEST_F(AlbumGridViewTest, AClickedTileTakesTheArrowsReturnAndTheMenuKey)
{
    AlbumGridView& grid = makeView(viewAlbums(14), widthFor(6, 160), 900); // rows of 6, 6 and 2
    std::optional<QString> menuFor;
    grid.setContextMenuHook([&](const AlbumSummary& album, const auto&, const QPoint&) { menuFor = album.album; });
    grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
    AlbumGridCell& second = grid.liveRow(0)->cell(1);
    // Under the caption, past the title: no control, only the tile.
    const QPointF local(second.coverRect().right() - 4, AlbumGridCell::tileHeight(second.coverRect().width()) - 3);
    ASSERT_EQ(second.hitTest(local), AlbumGridCell::Region::none);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, (grid.tileRect(0, 1).topLeft() + local).toPoint());
    EXPECT_TRUE(grid.hasFocus());

    const auto ringAt = [&](qint64 row, qsizetype index) {
        const QImage shot = grid.viewport()->grab().toImage();
        const QRectF cover = grid.liveRow(row)->cell(index).coverRect().translated(grid.tileRect(row, index).topLeft());
        const QColor ring = grid.palette().color(QPalette::Highlight);
        // The ring is 2 px wide, 2 px off the cover: one of these pixels is solid whatever the rounding.
        for (int dx = 2; dx <= 4; ++dx) {
            const QColor c = shot.pixelColor(QPoint(int(cover.left()) - dx, int(cover.center().y())));
            if (std::abs(c.red() - ring.red()) + std::abs(c.green() - ring.green()) + std::abs(c.blue() - ring.blue()) < 40)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(ringAt(0, 1));
    EXPECT_FALSE(ringAt(0, 2));

    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&grid, key, modifiers);
        scheduler.advance(1);
        QApplication::processEvents();
    };
    press(Qt::Key_Right);
    EXPECT_TRUE(ringAt(0, 2));
    EXPECT_FALSE(ringAt(0, 1));
    press(Qt::Key_Down);
    press(Qt::Key_Down); // the last row is short: its last tile
    EXPECT_TRUE(ringAt(2, 1));
    press(Qt::Key_Down); // the last row holds
    press(Qt::Key_Up);
    EXPECT_TRUE(ringAt(1, 1));
    press(Qt::Key_Left);
    press(Qt::Key_Left); // past a row's start: the row above's last tile
    EXPECT_TRUE(ringAt(0, 5));

    press(Qt::Key_Return);
    ASSERT_TRUE(model->albumsExpanded);
    EXPECT_EQ(model->albumsExpanded->album, u"Album 0005"_qs);
    press(Qt::Key_Down);
    press(Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(menuFor, u"Album 0011"_qs);

    grid.clearFocus();
    QApplication::processEvents();
    EXPECT_FALSE(ringAt(1, 5)) << "no ring once the keys are elsewhere";
}
