// The suggested fixes as album sections: the row order, filler rows, the section order and the
// unloaded bucket, the section view window, the prefetch cap over a real library file, and the
// two banners' thresholds and texts.
#include "KavroApp/MetadataTools/MetadataFixRepairSections.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QTemporaryDir>

using namespace kavro;
using namespace kavro::MetadataFixRepairSections;

namespace {

// Checks how suggested repairs are ordered, grouped into album sections, paged and limited, mostly
// by comparing lists of track ids. The small builders below make tracks and patched rows in
// memory, and the first five tests feed these, or plain counts, to free functions without a
// database. Paging state lives with the caller: the test owns the shown counts and the collapsed
// set and passes them into each call. The last test needs the fixture, which fills a temporary
// library file whose ids follow album order, so expected ids can be worked out by arithmetic.
Track repairTrack(qint64 id, const QString& artist, const QString& album, std::optional<int> disc, std::optional<int> number,
            const QString& title = QStringLiteral("T"))
{
    Track t;
    t.id = id;
    t.artist = artist;
    t.album = album;
    t.discNumber = disc;
    t.trackNumber = number;
    t.title = title;
    return t;
}

// The patch title makes the row materially non-empty, which separates it from a filler, and
// differs for each id, so a row that ended up with another row's patch would compare unequal. The
// id is set on both the row and its patch.
MergedRepairRow repairRow(qint64 id)
{
    MergedRepairRow r;
    r.trackId = id;
    r.mergedPatch.trackId = id;
    r.mergedPatch.patch.title = QStringLiteral("Fixed %1").arg(id);
    return r;
}

QList<qint64> rowIds(const QList<RepairDisplayRow>& rows)
{
    QList<qint64> result;
    for (const RepairDisplayRow& r : rows)
        result.append(r.trackId);
    return result;
}

} // namespace

// Artists compare with numbers read as numbers, so "Band 2" comes before "Band 10". Within Band 2,
// tracks 8, 7 and 2 share disc 1 and number 1 and fall to their titles "a", "b" and the default
// "T". Then come number 5, number 12 and disc 2. Rows 10 and 20 have no track, so they go last, by
// id.
TEST(MetadataFixRepairSections, RowOrderByArtistAlbumDiscNumberTitleThenLoadedFirst)
{
    const RepairTracks tracks{
        {1, repairTrack(1, u"Band 10"_qs, u"A"_qs, 1, 1)},
        {2, repairTrack(2, u"Band 2"_qs, u"A"_qs, 1, 1)},
        {3, repairTrack(3, u"Band 2"_qs, u"A"_qs, 2, 1)},
        {4, repairTrack(4, u"Band 2"_qs, u"A"_qs, 1, 12)},
        {5, repairTrack(5, u"Band 2"_qs, u"A"_qs, std::nullopt, 5)},  // no disc: disc 1
        {6, repairTrack(6, u"Band 2"_qs, u"A"_qs, 1, std::nullopt)},  // no number: before track 1
        {7, repairTrack(7, u"band 2"_qs, u"A"_qs, 1, 1, u"b"_qs)},    // case ignored: title decides
        {8, repairTrack(8, u"Band 2"_qs, u"A"_qs, 1, 1, u"a"_qs)},
    };
    const QList<MergedRepairRow> rows{repairRow(20), repairRow(1), repairRow(3), repairRow(4), repairRow(5), repairRow(6), repairRow(7), repairRow(8), repairRow(2), repairRow(10)};
    EXPECT_EQ(rowIds(sortedMergedRepairRows(rows, tracks)), (QList<qint64>{6, 8, 7, 2, 5, 4, 3, 1, 10, 20}));
    EXPECT_TRUE(compareMergedRepairRows(repairRow(2), repairRow(1), tracks)); // Band 2 < Band 10
    EXPECT_FALSE(compareMergedRepairRows(repairRow(1), repairRow(2), tracks));
}

TEST(MetadataFixRepairSections, ALongListSortsAsThePairwiseOrderAndEachRowKeepsItsPatch)
{
    // Long enough that the sort partitions rather than inserting.
    RepairTracks tracks;
    QList<MergedRepairRow> rows;
    for (qint64 id = 1; id <= 300; ++id) {
        // 37 shares no factor with 301, so ids 1 to 300 give 300 different values. The remainders
        // by 5, 3, 11 and 4 together repeat only after 660, so no two loaded tracks agree on every
        // sort key and the expected order doesn't rest on ties between them.
        const qint64 mixed = (id * 37) % 301;
        if (id % 7 != 0) // every seventh row's track is not loaded
            tracks.insert(id, repairTrack(id, QStringLiteral("Band %1").arg(mixed % 5), QStringLiteral("Album %1").arg(mixed % 3),
                                          int(mixed % 2) + 1, int(mixed % 11), QStringLiteral("T%1").arg(mixed % 4)));
        rows.append(repairRow(id));
    }
    QList<MergedRepairRow> expected = rows;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const MergedRepairRow& a, const MergedRepairRow& b) { return compareMergedRepairRows(a, b, tracks); });
    // Whole rows are compared, not just ids, so this also covers the patch each row carries.
    EXPECT_EQ(sortedMergedRepairRows(rows, tracks), expected);
}

TEST(MetadataFixRepairSections, SectionsByCodePointWithFillersAndTheUnloadedBucketLast)
{
    RepairTracks tracks;
    // Track numbers run against the ids: id 1 gets number 5 and id 5 gets number 1. A section left
    // in id order would therefore fail the check for 5, 4, 3, 2, 1.
    for (qint64 id = 1; id <= 5; ++id)
        tracks.insert(id, repairTrack(id, u"abba"_qs, u"Gold"_qs, 1, int(6 - id)));
    tracks.insert(9, repairTrack(9, u"Zed"_qs, u"Z"_qs, 1, 1));
    // Two of the five album tracks carry patches; 77 has no track record; 88 was applied and is gone.
    const QList<MergedRepairRow> rows{repairRow(4), repairRow(2), repairRow(9), repairRow(77)};
    const QList<RepairFixSectionModel> sections = repairSections(rows, {88}, tracks);
    ASSERT_EQ(sections.size(), 3);
    // Sections sort by code point, where "Z" (0x5A) precedes "a" (0x61), unlike the row order,
    // which ignores case.
    EXPECT_EQ(sections[0].title, u"Z"_qs); // "Zed" before "abba"
    EXPECT_EQ(sections[0].subtitle, u"Zed"_qs);
    EXPECT_EQ(sections[1].id, AlbumBrowseIdentity({u"abba"_qs, u"Gold"_qs}).id());
    EXPECT_EQ(sections[1].browseAlbum, (AlbumBrowseIdentity{u"abba"_qs, u"Gold"_qs}));
    EXPECT_EQ(rowIds(sections[1].rows), (QList<qint64>{5, 4, 3, 2, 1})); // track order; 3 fillers
    EXPECT_TRUE(sections[1].rows[0].mergedPatch.materiallyEmpty());
    EXPECT_FALSE(sections[1].rows[1].mergedPatch.materiallyEmpty());
    EXPECT_EQ(sections[2].id, unloadedSectionId);
    EXPECT_EQ(sections[2].title, u"Unknown album"_qs);
    EXPECT_EQ(sections[2].subtitle, std::nullopt);
    EXPECT_EQ(sections[2].browseAlbum, std::nullopt);
    // 88 comes from the applied ids alone, with neither a patch row nor a track, yet it still gets
    // a row beside 77.
    EXPECT_EQ(rowIds(sections[2].rows), (QList<qint64>{77, 88}));
    // One row for Zed, five for Gold and two unloaded; fillers count towards the total.
    EXPECT_EQ(surfaceRowTotal(sections), 8);
    // Only patched rows come back here, without the album's fillers. The album is read from the
    // track record, so with no tracks loaded nothing matches.
    EXPECT_EQ(rowIds(repairRowsMatchingAlbum(sortedMergedRepairRows(rows, tracks), tracks, {u"abba"_qs, u"Gold"_qs})),
              (QList<qint64>{4, 2}));
    EXPECT_TRUE(repairRowsMatchingAlbum(rows, {}, {u"abba"_qs, u"Gold"_qs}).isEmpty());
    EXPECT_TRUE(repairSections({}, {}, {}).isEmpty());
}

// With no stored count a section shows 200 rows. Each increase adds 200 and stops at the section's
// size: 200, 400, then 450 rather than 600. Collapsing overrides the stored count, and remaining
// is then 0 too, although all 450 rows are hidden.
TEST(MetadataFixRepairSections, PagingCollapseAndTheResetAfterAnalyze)
{
    RepairFixSectionModel big{u"big"_qs, u"Big"_qs, std::nullopt, std::nullopt, {}};
    for (qint64 id = 1; id <= 450; ++id)
        big.rows.append(repairRow(id));
    QHash<QString, int> counts;
    QSet<QString> collapsed;
    EXPECT_EQ(shownRows(big, collapsed, counts).size(), 200);
    EXPECT_EQ(shownRowCount(big, collapsed, counts), 200);
    EXPECT_EQ(remainingRows(big, collapsed, counts), 250);
    counts[big.id] = increasedShownCount(big, counts);
    EXPECT_EQ(counts[big.id], 400);
    counts[big.id] = increasedShownCount(big, counts);
    EXPECT_EQ(counts[big.id], 450);
    EXPECT_EQ(shownRowCount(big, collapsed, counts), 450);
    EXPECT_EQ(remainingRows(big, collapsed, counts), 0);
    collapsed.insert(big.id);
    EXPECT_TRUE(shownRows(big, collapsed, counts).isEmpty());
    EXPECT_EQ(shownRowCount(big, collapsed, counts), 0);
    EXPECT_EQ(remainingRows(big, collapsed, counts), 0);

    // The two sizes pin the limit: 37 rows start collapsed after an Analyze, 36 stay open.
    RepairFixSectionModel of37{u"37"_qs, {}, {}, {}, big.rows.mid(0, 37)};
    RepairFixSectionModel of36{u"36"_qs, {}, {}, {}, big.rows.mid(0, 36)};
    EXPECT_EQ(collapsedAfterAnalyze({of37, of36, big}), (QSet<QString>{u"37"_qs, u"big"_qs}));
}

TEST(MetadataFixRepairSections, BannersFromTheirThresholdsAndTheCappedTextWithoutTheMissingSetting)
{
    // Either limit alone raises the banner: 1000 merged or 1500 surface rows, both inclusive. When
    // both are met, the merged sentence comes first.
    struct Case {
        int merged;
        int surface;
        const char* explanation; // null: no banner
    } cases[] = {
        {999, 1499, nullptr},
        {1000, 1200, "1000 tracks carry merged patches (threshold 1000+)."},
        {10, 1500, "1500 rows in the repair surface \u2014 including fillers when exposing whole albums/folders."},
        {1200, 2000,
         "1200 tracks carry merged patches (threshold 1000+). 2000 rows in the repair surface \u2014 including fillers when "
         "exposing whole albums/folders."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(showsLargeWorkloadBanner(c.merged, c.surface), c.explanation != nullptr) << c.merged;
        if (c.explanation)
            EXPECT_EQ(largeWorkloadBannerExplanation(c.merged, c.surface), QString::fromUtf8(c.explanation));
    }
    // The capped text groups its digits by the default locale, so "8,000" needs a fixed one. The
    // default is process-wide, hence the reset to the system locale afterwards.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(cappedBannerText(), u"Loaded 8,000 tracks into memory. Narrow scope if previews look incomplete."_qs);
    QLocale::setDefault(QLocale::system());
}

// 10,000 tracks, ten to an album, ids 1…10,000 in album order.
class RepairPrefetchCapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        database = LibraryDatabase::open(dir.filePath(QStringLiteral("library.sqlite")));
        repository = std::make_shared<LibraryRepository>(database);
        database->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES ('/music', x'00', 'Music', 0, 1)"));
            const qint64 folder = db.lastInsertRowId();
            // In the new file, track i gets id i + 1. Integer division puts ten tracks in an album
            // and a hundred under an artist: i = 7999 is id 8000, track 10 of "Album 799" by
            // "Artist 79".
            for (int i = 0; i < 10000; ++i) {
                TrackRecord record;
                record.path = QStringLiteral("/music/%1.mp3").arg(i);
                record.title = QStringLiteral("Song %1").arg(i);
                record.artist = QStringLiteral("Artist %1").arg(i / 100);
                record.album = QStringLiteral("Album %1").arg(i / 10);
                record.trackNumber = i % 10 + 1;
                record.durationSeconds = 180;
                record.libraryFolderId = folder;
                record.insert(db);
            }
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
    }
    static QSet<qint64> range(qint64 from, qint64 to)
    {
        QSet<qint64> set;
        for (qint64 id = from; id <= to; ++id)
            set.insert(id);
        return set;
    }

    // Declared first and so destroyed last: the fixture lets go of the repository and database
    // before the folder is removed.
    QTemporaryDir dir;
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
};

TEST_F(RepairPrefetchCapTest, TheLowestIdsWinWantedOnesFirstAndExactlyTheCapIsNotCapped)
{
    // 9,000 merged rows: the 8,000 lowest, no filler beyond them.
    RepairPrefetchResult nineThousand = fetchRepairTracks(*repository, range(1, 9000));
    EXPECT_TRUE(nineThousand.wereCapped);
    EXPECT_EQ(QSet<qint64>(nineThousand.tracksById.keyBegin(), nineThousand.tracksById.keyEnd()), range(1, 8000));

    // 7,000 wanted (seven of every album) whose albums add 3,000: all wanted plus the 1,000 lowest others.
    QSet<qint64> seven;
    QList<qint64> others;
    // Ids ending in 8, 9 or 0 become the others, in ascending order. The first 1,000 of them end
    // at 3338 (333 albums of three, plus one), while wanted ids as high as 9997 must still be
    // kept.
    for (qint64 id = 1; id <= 10000; ++id) {
        if ((id - 1) % 10 < 7)
            seven.insert(id);
        else
            others.append(id);
    }
    RepairPrefetchResult sevenThousand = fetchRepairTracks(*repository, seven);
    EXPECT_TRUE(sevenThousand.wereCapped);
    QSet<qint64> expected = seven;
    for (int i = 0; i < 1000; ++i)
        expected.insert(others[i]);
    EXPECT_EQ(QSet<qint64>(sevenThousand.tracksById.keyBegin(), sevenThousand.tracksById.keyEnd()), expected);

    // One track of each of 800 albums: exactly 8,000 after the expansion.
    QSet<qint64> onePerAlbum;
    // Asks for ids 1, 11, up to 7991; their whole albums make up ids 1 to 8000. Reaching the cap
    // exactly drops nothing, so the flag stays false.
    for (qint64 album = 0; album < 800; ++album)
        onePerAlbum.insert(album * 10 + 1);
    RepairPrefetchResult exact = fetchRepairTracks(*repository, onePerAlbum);
    EXPECT_FALSE(exact.wereCapped);
    EXPECT_EQ(exact.tracksById.size(), 8000);
    // Id 8000 was not asked for, so finding it shows that the last album was filled in.
    EXPECT_EQ(exact.tracksById.value(8000).album, u"Album 799"_qs);
}
