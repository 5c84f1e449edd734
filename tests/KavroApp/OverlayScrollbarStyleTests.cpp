// The application's overlay scroll bars: scroll areas keep their whole width for content, track
// tables keep their painted bars, and the album grid packs its columns to the full width.
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>

using namespace kavro;

namespace {

class OverlayScrollbarStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        m_previous = QApplication::style()->name();
        OverlayScrollbarStyle::install();
    }
    void TearDown() override
    {
        QApplication::setStyle(QStyleFactory::create(m_previous));
        SettingsStore::setStandard(nullptr);
    }

    // A shown scroll area over content twice its height.
    static std::unique_ptr<QScrollArea> tallArea(const QString& name = {})
    {
        auto area = std::make_unique<QScrollArea>();
        area->setObjectName(name);
        area->setFrameShape(QFrame::NoFrame);
        auto* content = new QLabel(QStringLiteral("content"));
        content->setFixedSize(300, 1200);
        area->setWidget(content);
        area->resize(400, 600);
        area->show();
        QApplication::processEvents();
        return area;
    }

    InMemorySettingsStore settings;
    QString m_previous;
};

TEST_F(OverlayScrollbarStyleTest, ScrollAreasLendNoWidthToTheirBarsButTrackTablesKeepTheirs)
{
    QStyle* installed = QApplication::style();
    ASSERT_TRUE(qobject_cast<OverlayScrollbarStyle*>(installed));
    OverlayScrollbarStyle::install();
    EXPECT_EQ(QApplication::style(), installed) << "a second install wraps nothing more";

    const auto plain = tallArea();
    EXPECT_EQ(plain->viewport()->width(), plain->width());
    EXPECT_TRUE(plain->verticalScrollBar()->isVisible());
    EXPECT_GT(plain->verticalScrollBar()->maximum(), 0);

    // By name alone, or nested inside a marked table: the name holds, the nesting does not.
    const auto named = tallArea(QStringLiteral("KavroTrackTableScrollView"));
    EXPECT_LT(named->viewport()->width(), named->width());
    ManualScheduler scheduler;
    LibraryModel model(scheduler);
    ConfigurableTrackTable table(model, nullptr, scheduler);
    EXPECT_TRUE(OverlayScrollbarStyle::isTrackTableScrollView(table));
    EXPECT_FALSE(OverlayScrollbarStyle::overlaysScrollBar(table.verticalScrollBar()));
    auto* nested = new QScrollArea(table.viewport());
    EXPECT_TRUE(OverlayScrollbarStyle::overlaysScrollBar(nested->verticalScrollBar()));
    EXPECT_EQ(QApplication::style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarOverlap, nullptr, table.verticalScrollBar()),
              0);

    // The table's own gutters still take their width beside the rows.
    table.resize(600, 400);
    table.show();
    QApplication::processEvents();
    EXPECT_TRUE(table.verticalScrollBar()->isVisible());
    EXPECT_EQ(table.viewport()->width(), table.width() - table.verticalScrollBar()->width());
}

// The album grid over 200 albums, shown at 1000x700.
struct ShownAlbumGrid {
    explicit ShownAlbumGrid(SettingsStore& settings)
    {
        QList<AlbumSummary> albums;
        for (int i = 0; i < 200; ++i) {
            AlbumSummary album;
            album.album = QStringLiteral("Album %1").arg(i);
            album.artist = QStringLiteral("Artist");
            album.albumKey = QStringLiteral("k%1").arg(i);
            albums.append(album);
        }
        model.setAlbums(albums);
        AlbumGridView::Services services;
        services.model = &model;
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.artworkLoader = &loader;
        services.layoutEnvironment.authoritySample = [](double m) {
            return AlbumGridViewportWidthAuthority::Sample{.paneWidth = m, .visibleDetailWidth = m};
        };
        services.layoutEnvironment.hostWindowFrameWidth = [] { return 0.0; };
        services.layoutEnvironment.sidebarColumnWidth = [] { return std::optional<double>(); };
        grid = std::make_unique<AlbumGridView>(std::move(services));
        grid->resize(1000, 700);
        grid->show();
        scheduler.advance(1);
        QApplication::processEvents();
    }

    ManualScheduler scheduler;
    LibraryModel model{scheduler};
    ArtworkBrowseLoader loader{ArtworkBrowseLoader::Library{}, nullptr, &scheduler};
    std::unique_ptr<AlbumGridView> grid;
};

TEST_F(OverlayScrollbarStyleTest, TheAlbumGridPacksToItsFullWidth)
{
    ShownAlbumGrid shown(settings);
    AlbumGridView& grid = *shown.grid;

    ASSERT_GT(grid.verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(grid.verticalScrollBar()->isVisible());
    EXPECT_EQ(grid.viewport()->width(), 1000);
    EXPECT_EQ(grid.viewportLayout().viewportWidth, 1000);
    const AlbumGridMetrics& metrics = grid.rowGeometry().metrics;
    EXPECT_EQ(metrics, AlbumGridMetrics::compute({.availableWidth = 1000, .preferredTileSize = 160,
                                                  .layoutReferenceWidth = 1000}));
    // The bar floats over the trailing padding, never over a tile.
    const QRectF lastTile = grid.tileRect(0, metrics.columnCount - 1);
    EXPECT_LE(lastTile.right(), grid.verticalScrollBar()->mapTo(&grid, QPoint(0, 0)).x());
}

// A transient bar's fade ends by hiding the bar (as Qt's scroll bar animation does); the next
// flash shows it again. It must come back at the grid's full height, where the user and the
// accessibility tree find it.
TEST_F(OverlayScrollbarStyleTest, ABarThatFadedOutShowsAgainAtItsFullHeight)
{
    ShownAlbumGrid shown(settings);
    AlbumGridView& grid = *shown.grid;
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->height(), 700);

    bar->setProperty("visible", false); // the fade's end
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(bar->parentWidget()->height(), 700) << "the holder of a faded bar keeps its height";

    bar->show(); // the next flash
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), 700);
    EXPECT_EQ(bar->mapTo(&grid, QPoint(0, 0)).y(), 0);
}

} // namespace
