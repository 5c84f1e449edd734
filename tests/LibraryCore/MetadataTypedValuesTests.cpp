// The values the user typed: which facets an audited apply typed, whether the track still holds
// them, and the findings without any change of them.
#include <gtest/gtest.h>

#include "LibraryCore/Metadata/MetadataTypedValues.h"
#include "LibraryCore/Model/Track.h"
#include "MetadataAnalyzerTestSupport.h"

namespace kavro {
namespace {

using analyzer_test::track;
namespace Typed = MetadataTypedValues;

TEST(MetadataTypedValues, TheAuditSourceSaysWhichFacetsWereTyped)
{
    // All five rows share this patch, but only the first reads its keys from it: a plain editor
    // save has no typed list, so the patched title and year both count.
    const MetadataPatchItem applied{.trackId = 1, .patch = {.title = u"Song"_qs, .year = 2018}};
    // Passed as year, album and returned as album, year: the suffix has an order of its own. No
    // keys add no text to the source.
    EXPECT_EQ(Typed::sourceSuffix({u"year"_qs, u"album"_qs}), u"|typed=album,year"_qs);
    EXPECT_EQ(Typed::sourceSuffix({}), QString());
    // The third row expects artist, which the patch lacks, so a typed list is taken as written and
    // not cut down to the patched fields.
    const struct {
        QString source;
        QSet<QString> keys;
    } cases[] = {
        {u"context_menu_edit"_qs, {u"title"_qs, u"year"_qs}}, // an editor save: all of it
        {u"metadata_fix_suggested|ui_agg_track|1|typed=year"_qs, {u"year"_qs}},
        {u"metadata_fix_suggested|ui_agg_section|s|x|seq|3|typed=artist,year"_qs, {u"artist"_qs, u"year"_qs}},
        {u"metadata_fix_suggested|ui_agg_track|1"_qs, {}}, // the suggestion taken as it was
        {u"post_index_low_risk"_qs, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Typed::typedFacetKeys(c.source, applied), c.keys) << c.source.toStdString();
}

TEST(MetadataTypedValues, FindingsKeepEveryChangeButOfATypedValueTheTrackStillHolds)
{
    Track typed = track(1, u"/m/Record/1.mp3"_qs, u"Song"_qs, u"Band"_qs, u"Record"_qs);
    typed.year = 2018;
    const MetadataPatchItem applied{.trackId = 1, .patch = {.year = 2018}};
    EXPECT_TRUE(Typed::stillHolds(typed, u"year"_qs, applied));
    Track restored = typed;
    restored.year = 1994;
    EXPECT_FALSE(Typed::stillHolds(restored, u"year"_qs, applied)) << "a restore or a later fix gave it another year";

    // Track 2 has no entry here, so its patches must come through whole.
    const QHash<qint64, QSet<QString>> holding{{1, {u"year"_qs}}};
    const MetadataFinding year{.id = u"yearMismatch|k"_qs, .kind = MetadataFindingKind::inconsistentYearInAlbum,
                               .affectedTrackIds = {1}, .suggestedPatches = {{.trackId = 1, .patch = {.year = 1994}}}};
    // Mixes both cases: track 1 loses year 1994 but keeps the genre, while track 2 keeps its year.
    MetadataFinding both = year;
    both.id = u"both"_qs;
    both.affectedTrackIds = {1, 2};
    both.suggestedPatches = {{.trackId = 1, .patch = {.year = 1994, .genre = u"Rock"_qs}}, {.trackId = 2, .patch = {.year = 1994}}};
    // Guards against dropping a finding merely because its patch list is empty; only one emptied
    // by the sparing goes.
    MetadataFinding plain = year;
    plain.id = u"plain"_qs;
    plain.suggestedPatches = {};
    const QList<MetadataFinding> kept = Typed::sparingTypedValues({year, both, plain}, holding);
    // Asserted rather than expected, because the lines below index kept[0] and kept[1].
    ASSERT_EQ(kept.size(), 2) << "the finding that only took the typed year back goes";
    EXPECT_EQ(kept[0].id, u"both"_qs);
    // Track 1 stays listed since its genre patch remains.
    EXPECT_EQ(kept[0].affectedTrackIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(kept[0].suggestedPatches[0].patch, (TrackMetadataPatch{.genre = u"Rock"_qs}));
    EXPECT_EQ(kept[0].suggestedPatches[1].patch.year, 1994);
    EXPECT_EQ(kept[1].id, u"plain"_qs) << "a finding without patches stays";
}

} // namespace
} // namespace kavro
