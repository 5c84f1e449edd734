// The lean stress tile: the full tile's footprint without artwork or controls, and no pointer target,
// both as a widget and as the painted tiles row draws it.
#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"
#include "KavroApp/AlbumGrid/AlbumGridLeanStressTile.h"
#include "KavroTheme/ThemeTokens.h"

#include <gtest/gtest.h>
#include <QPushButton>

using namespace kavro;

namespace {

AlbumSummary leanAlbum(const QString& title)
{
    AlbumSummary album;
    album.albumKey = title;
    album.album = title;
    album.artist = u"Artist"_qs;
    return album;
}

TEST(AlbumGridLeanStressTile, KeepsTheFootprintCutsTheTitleAndLetsClicksThrough)
{
    ThemeTokens tokens;
    QWidget host;
    host.resize(400, 300);
    auto* behind = new QPushButton(&host);
    behind->setGeometry(0, 0, 400, 300);
    const AlbumSummary album = leanAlbum(u"A title far too long to fit on a single line of a 160 tile"_qs);
    auto* tile = new AlbumGridLeanStressTile(album, 160, tokens, &host);
    tile->move(10, 10);
    host.show();
    EXPECT_EQ(tile->width(), 160);
    EXPECT_EQ(AlbumGridLeanStressTile::placeholderRect({0, 0}, 160), QRectF(0, 0, 160, 160));
    const QString shown = AlbumGridLeanStressTile::shownTitle(album, 160);
    EXPECT_TRUE(shown.endsWith(u'…'));
    EXPECT_LE(QFontMetricsF(tile->font()).horizontalAdvance(shown), 200);
    // The point over the tile belongs to what lies behind it.
    EXPECT_EQ(host.childAt(QPoint(90, 90)), behind);

    // The painted row: lean cells hit nothing.
    AlbumGridRowGeometry geometry;
    geometry.metrics = AlbumGridMetrics{800, 3, 160, 16, 24};
    geometry.albumCount = 3;
    AlbumGridTilesRow::Context lean;
    lean.leanCells = true;
    AlbumGridTilesRow leanRow(0, {leanAlbum(u"A"_qs), leanAlbum(u"B"_qs), leanAlbum(u"C"_qs)}, lean);
    EXPECT_EQ(leanRow.cellAt(geometry, QPointF(geometry.tileX(1) + 20, 20)), std::nullopt);
    AlbumGridTilesRow fullRow(0, {leanAlbum(u"A"_qs), leanAlbum(u"B"_qs), leanAlbum(u"C"_qs)}, AlbumGridTilesRow::Context{});
    ASSERT_TRUE(fullRow.cellAt(geometry, QPointF(geometry.tileX(1) + 20, 20)));
    EXPECT_EQ(fullRow.cellAt(geometry, QPointF(geometry.tileX(1) + 20, 20))->first, 1);
}

} // namespace
