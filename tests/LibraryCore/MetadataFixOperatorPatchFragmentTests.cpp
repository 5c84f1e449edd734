// What a typed cell becomes: the one-facet patch of each kind of facet, the texts refused, and how
// the overrides gather per track, are cleared and are committed for a whole column.
#include "LibraryCore/Metadata/MetadataFixOperatorPatchFragment.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

namespace Fragment = MetadataFixOperatorPatchFragment;
namespace Overlay = MetadataFixOperatorOverlay;

TEST(MetadataFixOperatorPatchFragment, NumbersFlagsListsAndTextsByFacet)
{
    struct NumberCase {
        const char16_t* key;
        const char16_t* text;
        std::optional<qint64> value;
    };
    // Track, disc and track total start at 1, while bpm accepts 0. The text is trimmed and must
    // then be a whole number to its end: "  12 " gives 12 and "+7" gives 7, but "12a", "1.5" and a
    // lone "+" are refused. The twenty nines do not fit in 64 bits and are refused, not cut down.
    const NumberCase numbers[] = {
        {u"track", u"  12 ", 12},    {u"track", u"+7", 7},         {u"track", u"-3", {}},     {u"track", u"0", {}},
        {u"track", u"12a", {}},      {u"track", u"1.5", {}},       {u"track", u"", {}},       {u"track", u"+", {}},
        {u"track", u"99999999999999999999", {}},                   {u"disc", u"2", 2},        {u"disc", u"0", {}},
        {u"year", u"1999", 1999},    {u"year", u"-1", {}},         {u"trackTotal", u"14", 14}, {u"trackTotal", u"0", {}},
        {u"discTotal", u"-2", {}},   {u"bpm", u"0", 0},            {u"bpm", u"-1", {}},       {u"bpm", u"128", 128},
    };
    for (const NumberCase& c : numbers) {
        const auto item = Fragment::build(7, QString::fromUtf16(c.key), QString::fromUtf16(c.text));
        SCOPED_TRACE((QString::fromUtf16(c.key) + QStringLiteral(" \u00ab") + QString::fromUtf16(c.text) + QStringLiteral("\u00bb")).toStdString());
        // Stops at the first mismatch, since the lines below read the item.
        ASSERT_EQ(item.has_value(), c.value.has_value());
        if (!item)
            continue;
        EXPECT_EQ(item->trackId, 7);
        const QString key = QString::fromUtf16(c.key);
        // Reads back the one field the key should have set. Any key not named here falls through
        // to bpm, so a row with a new key needs its own branch.
        const std::optional<qint64> got = key == u"track"        ? item->patch.trackNumber
                                          : key == u"disc"       ? item->patch.discNumber
                                          : key == u"year"       ? item->patch.year
                                          : key == u"trackTotal" ? item->canonicalPatch->trackTotal
                                          : key == u"discTotal"  ? item->canonicalPatch->discTotal
                                                                 : item->canonicalPatch->bpm;
        EXPECT_EQ(got, c.value);
        // Narrow numbers carry no canonical patch, canonical ones an empty narrow patch.
        EXPECT_EQ(item->canonicalPatch.has_value(), key == u"trackTotal" || key == u"discTotal" || key == u"bpm");
    }

    // Splits at semicolons, trims each part and drops blank ones. Order and duplicates are kept,
    // as the artists case with "a" twice shows.
    const auto genres = Fragment::build(1, u"genres"_qs, u" Rock ; ;Pop;  "_qs);
    ASSERT_TRUE(genres);
    EXPECT_EQ(genres->canonicalPatch->genres, (QStringList{u"Rock"_qs, u"Pop"_qs}));
    EXPECT_EQ(Fragment::build(1, u"genres"_qs, u";;"_qs)->canonicalPatch->genres, QStringList()) << "an empty list clears";
    EXPECT_EQ(Fragment::build(1, u"artists"_qs, u"a; b ;a"_qs)->canonicalPatch->artists, (QStringList{u"a"_qs, u"b"_qs, u"a"_qs}));

    EXPECT_EQ(Fragment::build(1, u"isCompilation"_qs, u"YES"_qs)->canonicalPatch->isCompilation, true);
    EXPECT_EQ(Fragment::build(1, u"isCompilation"_qs, u"Off"_qs)->canonicalPatch->isCompilation, false);
    EXPECT_FALSE(Fragment::build(1, u"isCompilation"_qs, u"maybe"_qs));
    // The word "embed" means yes for the cover art flag only. Flag words are matched without
    // regard to case.
    EXPECT_FALSE(Fragment::build(1, u"isCompilation"_qs, u"embed"_qs));
    EXPECT_EQ(Fragment::build(1, u"embedSiblingCoverArt"_qs, u"Embed"_qs)->patch.embedSiblingCoverArtIntoFileIfMissing, true);
    EXPECT_FALSE(Fragment::build(1, u"embedSiblingCoverArt"_qs, u""_qs));

    // Narrow texts take the empty text; canonical texts take it as no change.
    EXPECT_EQ(Fragment::build(1, u"title"_qs, u"   "_qs)->patch.title, QString());
    // A blank label gives an item that sets nothing, not a refusal. Callers can therefore tell it
    // from an invalid text, which gives no item at all.
    const auto label = Fragment::build(1, u"label"_qs, u""_qs);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->materiallyEmpty());
    EXPECT_EQ(Fragment::build(1, u"label"_qs, u" Warp "_qs)->canonicalPatch->label, u"Warp"_qs);
    EXPECT_EQ(Fragment::build(1, u"remixer"_qs, u"X"_qs)->canonicalPatch->remixer, u"X"_qs);
    // build() still handles label, as shown above, but by another route than this helper.
    EXPECT_TRUE(Fragment::canonicalStringFacet(u"label"_qs, u"X"_qs).isEmpty()) << "not one of the plain text facets";
    EXPECT_FALSE(Fragment::build(1, u"Title"_qs, u"x"_qs)) << "keys compare exactly";
}

TEST(MetadataFixOperatorOverlay, OverridesGatherPerTrackAndLinkedCommitsNeedAValue)
{
    // Each row suggests the same title, so a result shows at once whether the suggestion or the
    // operator's text won.
    const auto row = [](qint64 id) {
        MetadataPatchItem suggestion{id, {}, std::nullopt};
        suggestion.patch.title = u"Suggested"_qs;
        return Overlay::Row{id, suggestion};
    };
    MetadataFixOperatorOverlays overlays;
    Overlay::mergeOperatorFragment(overlays, row(1), *Fragment::build(1, u"label"_qs, u""_qs));
    EXPECT_TRUE(overlays.isEmpty()) << "a fragment that sets nothing makes no entry";

    // All fragments for track 1 gather in one entry: the later year replaces 1999, the title stays
    // beside it, and the blank label at the end removes nothing.
    Overlay::mergeOperatorFragment(overlays, row(1), *Fragment::build(1, u"year"_qs, u"1999"_qs));
    Overlay::mergeOperatorFragment(overlays, row(1), *Fragment::build(1, u"title"_qs, u"Mine"_qs));
    Overlay::mergeOperatorFragment(overlays, row(1), *Fragment::build(1, u"year"_qs, u"2001"_qs));
    Overlay::mergeOperatorFragment(overlays, row(1), *Fragment::build(1, u"label"_qs, u""_qs));
    const MetadataPatchItem effective = Overlay::effectiveMerged(overlays, row(1));
    EXPECT_EQ(effective.patch.title, u"Mine"_qs);
    EXPECT_EQ(effective.patch.year, 2001);
    // Without an entry the row's own suggestion comes back unchanged.
    EXPECT_EQ(Overlay::effectiveMerged(overlays, row(2)), row(2).mergedPatch);
    // Drops the track's whole entry, title and year together. The check for an empty collection
    // after the invalid commit below relies on this.
    Overlay::clearOperatorOverlay(overlays, row(1));
    EXPECT_EQ(Overlay::effectiveMerged(overlays, row(1)).patch.title, u"Suggested"_qs);

    // At most one column is open for bulk editing: its own key closes it, another key moves the
    // edit there.
    EXPECT_EQ(Overlay::toggledBulkEdit(std::nullopt, u"year"_qs), u"year"_qs);
    EXPECT_EQ(Overlay::toggledBulkEdit(u"year"_qs, u"year"_qs), std::nullopt);
    EXPECT_EQ(Overlay::toggledBulkEdit(u"year"_qs, u"genre"_qs), u"genre"_qs);

    const QList<Overlay::Row> rows{row(1), row(2), row(3)};
    // Track 2 is displayed but has no cached track, so the commit below has a row to pass over.
    const QHash<qint64, Track> cached{{1, Track{.id = 1}}, {3, Track{.id = 3}}};
    Overlay::commitLinkedBulk(overlays, {}, rows, cached, u"year"_qs, u"abc"_qs);
    EXPECT_TRUE(overlays.isEmpty()) << "an invalid text changes no row";
    // With no targets given, the commit goes to the displayed rows: of 1, 2 and 3, tracks 1 and 3
    // get the year.
    Overlay::commitLinkedBulk(overlays, {}, rows, cached, u"year"_qs, u"1999"_qs);
    EXPECT_EQ(overlays.keys().size(), 2) << "the displayed rows with a cached track";
    EXPECT_EQ(overlays.value(3).patch.year, 1999);
    EXPECT_FALSE(overlays.contains(2));
    // Given targets replace the displayed rows as the ones to change, so track 3 gets the genre
    // and track 1 does not.
    Overlay::commitLinkedBulk(overlays, {row(3)}, rows, cached, u"genre"_qs, u"Jazz"_qs);
    EXPECT_EQ(overlays.value(3).patch.genre, u"Jazz"_qs);
    EXPECT_FALSE(overlays.value(1).patch.genre) << "only the targets";
}

} // namespace
