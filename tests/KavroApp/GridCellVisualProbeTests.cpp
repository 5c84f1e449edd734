// The resize stress's visual probe on the artist and tag grids' cells: a drawn cell reports where it
// lies in its window under "artist:" or "tag:" and its name, and a hidden or rebound one is forgotten.
#include <gtest/gtest.h>

#include <QTest>

#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "KavroApp/Tags/TagGridCell.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

namespace kavro {
namespace {

namespace Probe = AlbumGridVisualProbe;

TEST(GridCellVisualProbe, ArtistAndTagCellsReportWhereTheyAreDrawnAndAreForgottenWhenGone)
{
    Probe::resetForTesting(true);
    LibraryModel model;
    InMemorySettingsStore settings;
    QWidget window;
    window.resize(600, 400);
    ArtistSummary artist;
    artist.artist = QStringLiteral("Nova Circuit");
    auto* artistCell = new ArtistGridCell(artist, 120, [] {}, model, nullptr, nullptr, &window);
    artistCell->setGeometry(40, 30, 120, 150);
    auto* tagCell = new TagGridCell(TagGridCell::Look::genreCell, TagTileArtwork::Look{}, &model, nullptr, &window, &settings);
    BrowseTagSummary tag;
    tag.name = QStringLiteral("Jazz");
    tagCell->bind(tag, false, 100, {});
    tagCell->setGeometry(300, 60, 100, 140);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.repaint();

    EXPECT_EQ(Probe::minYByKey().value(QStringLiteral("artist:Nova Circuit"), -1), 30);
    EXPECT_EQ(Probe::xRangeByKey().value(QStringLiteral("artist:Nova Circuit")).lower, 40);
    EXPECT_EQ(Probe::xRangeByKey().value(QStringLiteral("artist:Nova Circuit")).upper, 160);
    EXPECT_EQ(Probe::minYByKey().value(QStringLiteral("tag:Jazz"), -1), 60);

    // A pooled cell bound to another tag, and a hidden cell, leave the probe.
    BrowseTagSummary other;
    other.name = QStringLiteral("Folk");
    tagCell->bind(other, false, 100, {});
    EXPECT_FALSE(Probe::minYByKey().contains(QStringLiteral("tag:Jazz")));
    artistCell->hide();
    EXPECT_FALSE(Probe::minYByKey().contains(QStringLiteral("artist:Nova Circuit")));

    // Disarmed, nothing is reported.
    Probe::resetForTesting(false);
    artistCell->show();
    window.repaint();
    EXPECT_TRUE(Probe::minYByKey().isEmpty());
    Probe::resetForTesting();
}

} // namespace
} // namespace kavro
