/*
 * Checks how albums are cut into year sections, laid out as rows, placed vertically and offered in
 * a year index. Albums flow one way: runs of equal years become sections, the sectioned layout
 * numbers headers and tile rows in one sequence, and the row geometry turns those numbers into
 * tops and heights. The index bar cases start from the same kind of sections, which the sections
 * host turns into entries. The cases share no state: they build their own values and compare plain
 * results, without a fixture.
 */
#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"
#include "KavroApp/AlbumGrid/AlbumGridYearIndexBar.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

// An album's key is the prefix plus its position, so five albums under "a" are a0 to a4. Sections
// that share one layout need different prefixes, or their keys would collide in
// albumRowIndexByKey.
QList<AlbumSummary> albumsWithYears(const QList<std::optional<qint64>>& years, const QString& prefix = QStringLiteral("y"))
{
    QList<AlbumSummary> out;
    for (qsizetype i = 0; i < years.size(); ++i) {
        AlbumSummary album;
        album.artist = QStringLiteral("Artist");
        album.album = prefix + QString::number(i);
        album.albumKey = prefix + QString::number(i);
        album.year = years[i];
        out.append(album);
    }
    return out;
}

QList<AlbumSummary> albumsOfYear(int count, std::optional<qint64> year, const QString& prefix)
{
    return albumsWithYears(QList<std::optional<qint64>>(count, year), prefix);
}

QStringList idsOf(const QList<AlbumBrowseYearSection>& sections)
{
    QStringList ids;
    for (const AlbumBrowseYearSection& section : sections)
        ids.append(section.id());
    return ids;
}

} // namespace

TEST(AlbumGridYearSectionsTest, ConsecutiveRunsOfOneYearFormSections)
{
    const auto none = std::optional<qint64>();
    EXPECT_TRUE(AlbumBrowseYearSection::sections({}).isEmpty());

    // Five albums in three runs: the two without a year are equal to each other and so share one
    // section under a fixed id.
    const QList<AlbumBrowseYearSection> sorted = AlbumBrowseYearSection::sections(albumsWithYears({2001, 2001, 1999, none, none}));
    EXPECT_EQ(idsOf(sorted), (QStringList{u"2001"_qs, u"1999"_qs, u"unknown-year"_qs}));
    EXPECT_EQ(sorted[0].albums.size(), 2);
    EXPECT_EQ(sorted[2].albums.size(), 2);
    EXPECT_EQ(sorted[2].headerLabel(), u"Unknown year"_qs);

    // Never sorts: a year in two runs is two sections.
    EXPECT_EQ(idsOf(AlbumBrowseYearSection::sections(albumsWithYears({2001, 1999, 2001}))),
              (QStringList{u"2001"_qs, u"1999"_qs, u"2001"_qs}));
    // No grouping separators, and year 0 is a year.
    EXPECT_EQ(idsOf(AlbumBrowseYearSection::sections(albumsWithYears({12345, 0}))), (QStringList{u"12345"_qs, u"0"_qs}));
}

TEST(AlbumGridYearSectionsTest, HeaderRowsCountInTheRowIds)
{
    using Kind = AlbumGridYearSectionedLayout::Row::Kind;
    // With 4 columns, 5 albums take 2 tile rows, none take 0 and 9 take 3. The empty year keeps
    // its header, which makes 3 + 5 = 8 rows.
    const QList<AlbumBrowseYearSection> sections{{2001, albumsOfYear(5, 2001, u"a"_qs)},
                                                 {2000, {}},
                                                 {1999, albumsOfYear(9, 1999, u"c"_qs)}};
    const AlbumGridYearSectionedLayout layout(sections, {800, 4, 160, 16, 24});
    ASSERT_EQ(layout.rows.size(), 8u);
    const QList<std::pair<Kind, qint64>> expected{{Kind::yearHeader, 0}, {Kind::albumTiles, 0}, {Kind::albumTiles, 1},
                                                  {Kind::yearHeader, 0}, {Kind::yearHeader, 0}, {Kind::albumTiles, 0},
                                                  {Kind::albumTiles, 1}, {Kind::albumTiles, 2}};
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        // The id is the position among headers and tiles together, whereas rowInSection starts
        // again at 0 after a header.
        EXPECT_EQ(layout.rows[i].id, qint64(i));
        EXPECT_EQ(layout.rows[i].kind, expected[qsizetype(i)].first) << i;
        if (layout.rows[i].kind == Kind::albumTiles)
            EXPECT_EQ(layout.rows[i].rowInSection, expected[qsizetype(i)].second) << i;
        EXPECT_EQ(layout.rows[i].isFirstInGrid, i == 0) << i;
    }
    EXPECT_EQ(layout.headerRowIds, (std::vector<qint64>{0, 3, 4}));
    // The header of 1999 is row 4, so its tiles start at row 5: c3 is in row 5, c4 in row 6 and c8
    // in row 7.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(layout.albumRowIndexByKey.value(u"c"_qs + QString::number(i)), 5 + i / 4) << i;
    EXPECT_EQ(layout.albumRowIndexByKey.value(u"a4"_qs), 2);
    // Row 7 is the third tile row of 9 albums, so 9 - 2 * 4 = 1 is left for it.
    EXPECT_EQ(layout.albumsForRow(7, 4).size(), 1);
    EXPECT_EQ(layout.albumsForRow(7, 4).first().albumKey, u"c8"_qs);
    // A header row and an id one past the end both give an empty list.
    EXPECT_TRUE(layout.albumsForRow(3, 4).isEmpty());
    EXPECT_TRUE(layout.albumsForRow(8, 4).isEmpty());

    // No columns: only the headers, and no album has a row.
    const AlbumGridYearSectionedLayout narrow(sections, {0, 0, 160, 16, 24});
    EXPECT_EQ(narrow.rows.size(), 3u);
    EXPECT_TRUE(narrow.albumRowIndexByKey.isEmpty());
    EXPECT_TRUE(AlbumGridYearSectionedLayout({}, {800, 4, 160, 16, 24}).rows.empty());
}

TEST(AlbumGridYearSectionsTest, HeaderInsetsAndHeights)
{
    namespace H = AlbumGridYearSectionHeaderGeometry;
    // Only the trailing side turns 24.4 into 24; the leading side keeps it as it is. The header
    // width is that of the tiles and their gaps, 688, whatever the padding.
    for (const auto& [padding, trailing] : QList<std::pair<double, double>>{{24, 24}, {24.4, 24}, {30, 30}}) {
        const AlbumGridMetrics metrics{800, 4, 160, 16, padding};
        EXPECT_DOUBLE_EQ(H::leadingPadding(metrics), padding);
        EXPECT_DOUBLE_EQ(H::trailingPadding(metrics), trailing) << padding;
        EXPECT_DOUBLE_EQ(H::width(metrics), 4 * 160 + 3 * 16);
    }
    // The 12 between these two paddings is also the difference between the 36 and 48 header
    // heights.
    EXPECT_DOUBLE_EQ(H::topPadding(true), 4);
    EXPECT_DOUBLE_EQ(H::topPadding(false), 16);
}

// The row tops the grid paints, hit-tests and scrolls by: headers 36 (first) or 48 high, every row
// 20 apart, the panel pushing the rows under its tile row.
TEST(AlbumGridYearSectionsTest, SectionedGeometryStacksHeadersAndTileRows)
{
    const QList<AlbumBrowseYearSection> sections{{2001, albumsOfYear(5, 2001, u"a"_qs)},
                                                 {1999, albumsOfYear(3, 1999, u"b"_qs)}};
    AlbumGridRowGeometry g;
    g.metrics = {800, 4, 160, 16, 24};
    g.albumCount = 8;
    // The layout takes the geometry's own metrics, so both pack by 4 columns, and albumCount
    // matches the 5 + 3 albums in the sections.
    g.years = std::make_shared<const AlbumGridYearSectionedLayout>(sections, g.metrics);
    const double tile = 160 + 6 + 45;
    ASSERT_EQ(g.rowCount(), 5); // header, tiles, tiles, header, tiles
    EXPECT_DOUBLE_EQ(g.rowTop(0), 28);
    EXPECT_DOUBLE_EQ(g.rowHeight(0), 36);
    EXPECT_DOUBLE_EQ(g.rowTop(1), 28 + 36 + 20);
    // 28 + 36 + 2 * 211 + 60 = 546; row 4 then follows at 546 + 48 + 20 = 614.
    EXPECT_DOUBLE_EQ(g.rowTop(3), 28 + 36 + 2 * tile + 3 * 20);
    EXPECT_DOUBLE_EQ(g.rowHeight(3), 48);
    EXPECT_DOUBLE_EQ(g.rowTop(4), 28 + 36 + 48 + 2 * tile + 4 * 20);
    EXPECT_DOUBLE_EQ(g.documentHeight(), g.rowTop(4) + tile + 12 + 20);
    EXPECT_TRUE(g.isHeaderRow(3));
    EXPECT_EQ(g.headerSection(3)->id(), u"1999"_qs);
    EXPECT_EQ(g.headerSection(4), nullptr);
    EXPECT_EQ(g.rowsMeeting(0, 30), (std::pair<qint64, qint64>{0, 0}));
    EXPECT_EQ(g.rowsMeeting(g.rowTop(3), g.rowTop(3) + 1), (std::pair<qint64, qint64>{3, 3}));
    // Row 2 ends at 526 and row 3 starts at 546, so 536 to 541 meets no row. The result is then a
    // pair whose first exceeds its second, and a loop from first to second runs zero times.
    const auto gap = g.rowsMeeting(g.rowTop(3) - 10, g.rowTop(3) - 5);
    EXPECT_GT(gap.first, gap.second);

    g.expandedRowIndex = 2;
    g.panelHeight = 300;
    // The open panel takes 6 more than its own height, moving row 3 from 546 to 852.
    EXPECT_DOUBLE_EQ(g.rowTop(3), 28 + 36 + 2 * tile + 3 * 20 + 306);
    g.expandedRowIndex = 3; // a header never carries the panel
    EXPECT_DOUBLE_EQ(g.panelBlockHeight(), 0);
}

TEST(AlbumGridYearIndexBarTest, WindowFollowsTheFocusAndStopsAtTheEnds)
{
    struct Case {
        qsizetype focused, count;
        std::pair<qsizetype, qsizetype> window;
    };
    // The window's end is exclusive. Focus 4 of 10 sits in the middle of 2 to 7; at either end the
    // window shifts inward to keep its 5 entries, and a shorter list is shown whole.
    for (const Case& c : QList<Case>{{0, 10, {0, 5}}, {9, 10, {5, 10}}, {4, 10, {2, 7}}, {1, 3, {0, 3}}, {0, 0, {0, 0}}})
        EXPECT_EQ(AlbumGridYearIndexBar::windowIndices(c.focused, c.count, 5), c.window) << c.focused << "/" << c.count;
}

TEST(AlbumGridYearIndexBarTest, DragStepsRoundHalvesAwayFromZero)
{
    // 17 / 36 is under a half and gives 0, 18 / 36 is exactly a half and gives 1, and 90 / 36 =
    // 2.5 gives 3; negative drags mirror this.
    for (const auto& [dx, steps] : QList<std::pair<double, qint64>>{{17, 0}, {18, 1}, {90, 3}, {-18, -1}, {-90, -3}, {0, 0}})
        EXPECT_EQ(AlbumGridYearIndexBar::dragSteps(dx, 36), steps) << dx;
    // A step width of 0 yields no steps instead of a division by zero.
    EXPECT_EQ(AlbumGridYearIndexBar::dragSteps(90, 0), 0);
}

TEST(AlbumGridYearIndexBarTest, EntriesAscendWithTheUnknownYearLast)
{
    const auto none = std::optional<qint64>();
    const QList<AlbumBrowseYearSection> descending = AlbumBrowseYearSection::sections(albumsWithYears({2003, 1999, 1980, none}));
    const QList<AlbumGridYearIndexBar::Entry> entries = AlbumGridYearSectionsHost::indexEntries(descending);
    QStringList labels, ids;
    for (const auto& entry : entries) {
        labels.append(entry.label);
        ids.append(entry.id);
    }
    EXPECT_EQ(labels, (QStringList{u"1980"_qs, u"1999"_qs, u"2003"_qs, u"\u2014"_qs}));
    EXPECT_EQ(ids.last(), u"unknown-year"_qs);

    // A focus that is among the entries stays, an absent one falls to the first entry, and with no
    // entries it is returned unchanged.
    EXPECT_EQ(AlbumGridYearIndexBar::reconciledFocus(u"1999"_qs, entries), u"1999"_qs);
    EXPECT_EQ(AlbumGridYearIndexBar::reconciledFocus(u"2050"_qs, entries), u"1980"_qs);
    EXPECT_EQ(AlbumGridYearIndexBar::reconciledFocus(u"2050"_qs, {}), u"2050"_qs);

    // Sections need a year order and a false flag; the flag turns them off even when sorted by
    // year.
    EXPECT_TRUE(AlbumGridYearSectionsHost::sectionsFor(u"yearAscending"_qs, false));
    EXPECT_TRUE(AlbumGridYearSectionsHost::sectionsFor(u"yearDescending"_qs, false));
    EXPECT_FALSE(AlbumGridYearSectionsHost::sectionsFor(u"yearDescending"_qs, true));
    EXPECT_FALSE(AlbumGridYearSectionsHost::sectionsFor(u"artistAlbum"_qs, false));
}
