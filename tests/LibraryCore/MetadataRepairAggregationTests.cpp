/*
 * Checks how repair findings for music metadata are folded into one patch per track, and which
 * table columns such a patch touches. Small builders make findings and single-field patch items.
 * The tests pass these to mergedRepairs, then compare the resulting rows with hand-built items, or
 * feed them on to the overlay, the aggregated finding and the facet key functions. The low-risk
 * filter is checked on the same kind of findings. The last test covers how tag values are
 * displayed and what a track's tags would be after a patch. Nothing is shared between tests except
 * the builders, so each test can run alone.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "LibraryCore/Metadata/MetadataLowRiskApply.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/CanonicalTagFacets.h"
#include "LibraryCore/Model/Track.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using namespace MetadataRepairAggregation;

// The defaults make a finding that the low-risk filter accepts, so a test names risk or
// autoFixable only when that gate matters. Members not named here, such as affectedTrackIds, keep
// their own defaults.
MetadataFinding repairFinding(MetadataFindingKind kind, const QString& id, QList<MetadataPatchItem> patches,
                              MetadataAutoFixRisk risk = MetadataAutoFixRisk::low, bool autoFixable = true)
{
    return MetadataFinding{.id = id, .kind = kind, .suggestedPatches = std::move(patches), .isAutoFixable = autoFixable,
                           .autoFixRisk = risk};
}

// Only the year is set and the other fields stay unset. That lets the same builder supply both
// input and expected value, because whole items are compared and a stray extra field in a merge
// result would fail the comparison.
MetadataPatchItem yearItem(qint64 trackId, qint64 year)
{
    MetadataPatchItem item{.trackId = trackId};
    item.patch.year = year;
    return item;
}

MetadataPatchItem genreItem(qint64 trackId, const QString& genre)
{
    MetadataPatchItem item{.trackId = trackId};
    item.patch.genre = genre;
    return item;
}

MetadataPatchItem titleItem(qint64 trackId, const QString& title)
{
    MetadataPatchItem item{.trackId = trackId};
    item.patch.title = title;
    return item;
}

// Every pair of findings is merged in both input orders and must give the same row, so precedence
// has to come from the finding's kind and id, not from its position in the list.
TEST(MetadataRepairAggregation, LaterRanksWinWhateverTheInputOrder)
{
    using K = MetadataFindingKind;
    struct Case {
        const char* name;
        MetadataFinding first;
        MetadataFinding second;
        MetadataPatchItem expected;
    };
    MetadataPatchItem titleAndArtist = titleItem(1, QStringLiteral("Song"));
    titleAndArtist.patch.artist = QStringLiteral("Artist");
    MetadataPatchItem artistOnly{.trackId = 1};
    artistOnly.patch.artist = QStringLiteral("Artist");
    // In the first case "mb|1" sorts before "year|1", so choosing by greater id alone would give
    // 2001; the expected 1999 shows that rank is compared before id. The id decides only between
    // equal ranks, as with "b|1" over "a|1" in the third case.
    const QList<Case> cases{
        {"correction 1999 beats missing-year 2001", repairFinding(K::musicBrainzCorrection, "mb|1", {yearItem(1, 1999)}),
         repairFinding(K::missingYearOnTracks, "year|1", {yearItem(1, 2001)}), yearItem(1, 1999)},
        {"a fill loses to missing-year", repairFinding(K::musicBrainzFill, "mb|1", {yearItem(1, 1999)}),
         repairFinding(K::missingYearOnTracks, "year|1", {yearItem(1, 2001)}), yearItem(1, 2001)},
        {"equal ranks: the greater id wins", repairFinding(K::genreVocabularyAliasSuggestion, "b|1", {genreItem(1, "Jazz")}),
         repairFinding(K::missingGenreOnTracks, "a|1", {genreItem(1, "Blues")}), genreItem(1, "Jazz")},
        {"album peers beat artist peers", repairFinding(K::sparseGenreSuggestedFromAlbumPeers, "z|1", {genreItem(1, "Soul")}),
         repairFinding(K::sparseGenreSuggestedFromArtistPeers, "a|1", {genreItem(1, "Funk")}), genreItem(1, "Soul")},
        {"different fields both stay", repairFinding(K::trimmableWhitespace, "trim|1", {titleItem(1, "Song")}),
         repairFinding(K::placeholderArtist, "ph|1", {artistOnly}), titleAndArtist},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QList<MetadataFinding>& findings : {QList{c.first, c.second}, QList{c.second, c.first}}) {
            const QList<MergedRepairRow> rows = mergedRepairs(findings);
            // ASSERT rather than EXPECT, because rows[0] below must not be read from an empty
            // list. A failure leaves the whole test, and the scoped trace tells which case it was.
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(rows[0].trackId, 1);
            EXPECT_EQ(rows[0].mergedPatch, c.expected);
        }
    }
}

// The merge works field by field: a later item replaces the fields it sets and leaves the others
// alone. An item that changes nothing takes no part, even if one of its fields holds a value.
TEST(MetadataRepairAggregation, FieldRuleWithinAFindingAndAcrossCanonicalPatches)
{
    using K = MetadataFindingKind;
    // Two items of one track in one finding: the later one wins what it sets.
    MetadataPatchItem embedOn{.trackId = 4};
    embedOn.patch.embedSiblingCoverArtIntoFileIfMissing = true;
    // The title makes this item material, so its false counts and overrides the true from embedOn.
    // The same false without a title, in embedOffOnly further down, is ignored and the true
    // survives.
    MetadataPatchItem embedOffWithTitle = titleItem(4, QStringLiteral("T"));
    embedOffWithTitle.patch.embedSiblingCoverArtIntoFileIfMissing = false;
    QList<MergedRepairRow> rows = mergedRepairs({repairFinding(K::missingAlbumArtwork, "art|4", {embedOn, embedOffWithTitle})});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].mergedPatch.patch.embedSiblingCoverArtIntoFileIfMissing, false);
    EXPECT_EQ(rows[0].mergedPatch.patch.title, QStringLiteral("T"));

    MetadataPatchItem embedOffOnly{.trackId = 4};
    embedOffOnly.patch.embedSiblingCoverArtIntoFileIfMissing = false;
    rows = mergedRepairs({repairFinding(K::missingAlbumArtwork, "art|4", {embedOn, embedOffOnly})});
    EXPECT_EQ(rows[0].mergedPatch.patch.embedSiblingCoverArtIntoFileIfMissing, true) << "a materially empty item changes nothing";

    // Builds an item for track 5 whose canonical patch already exists, since the setter receives a
    // reference to its contents and dereferencing an absent optional would be undefined.
    const auto canonical = [](auto set) {
        MetadataPatchItem item{.trackId = 5, .canonicalPatch = TrackCanonicalTagPatch{}};
        set(*item.canonicalPatch);
        return item;
    };
    // Both findings have the same kind, so "b" ranks after "a" by id. They set different facets,
    // and both must survive: the later canonical patch is merged into the earlier one rather than
    // replacing it whole.
    rows = mergedRepairs({repairFinding(K::titleRemixerCreditSuggestion, "a", {canonical([](auto& p) { p.remixer = "DJ"; })}),
                          repairFinding(K::titleRemixerCreditSuggestion, "b", {canonical([](auto& p) { p.title = "Song"; })})});
    EXPECT_EQ(rows[0].mergedPatch.canonicalPatch->remixer, QStringLiteral("DJ"));
    EXPECT_EQ(rows[0].mergedPatch.canonicalPatch->title, QStringLiteral("Song"));

    // An empty list that is set differs from a list that is not set. Finding "b" wins by id, so
    // {"A", "B"} becomes {}, where joining the lists would have kept both names.
    rows = mergedRepairs({repairFinding(K::titleFeaturedPerformerArtistsSuggestion, "a",
                                        {canonical([](auto& p) { p.artists = QStringList{"A", "B"}; })}),
                          repairFinding(K::titleFeaturedPerformerArtistsSuggestion, "b",
                                        {canonical([](auto& p) { p.artists = QStringList{}; })})});
    EXPECT_EQ(rows[0].mergedPatch.canonicalPatch->artists, QStringList{}) << "lists are replaced whole";

    // Canonical patches setting nothing merge to none; a later absent one keeps the earlier.
    MetadataPatchItem emptyCanonical = titleItem(6, QStringLiteral("X"));
    emptyCanonical.canonicalPatch = TrackCanonicalTagPatch{};
    rows = mergedRepairs({repairFinding(K::trimmableWhitespace, "a", {emptyCanonical, titleItem(6, QStringLiteral("Y"))})});
    EXPECT_EQ(rows[0].mergedPatch.canonicalPatch, std::nullopt);
    const MetadataPatchItem remixed = canonical([](auto& p) { p.remixer = "DJ"; });
    // Calls the pairwise merge directly, with the earlier item first and the later one second;
    // mergedRepairs would leave out the second item, which sets nothing.
    EXPECT_EQ(mergePatchItemsForSameTrack(remixed, MetadataPatchItem{.trackId = 5}).canonicalPatch, remixed.canonicalPatch);
}

// The input names tracks 250, 3, 17 and 99 in that order. Track 99 has an item without any change
// and gets no row, and the finding without patches adds none either, which leaves 3, 17, 250.
TEST(MetadataRepairAggregation, RowsAscendByTrackAndSkipWhatChangesNothing)
{
    using K = MetadataFindingKind;
    const QList<MergedRepairRow> rows = mergedRepairs({
        repairFinding(K::missingYearOnTracks, "y", {yearItem(250, 2000), yearItem(3, 2000)}),
        repairFinding(K::zeroDurationTracks, "zero", {}),
        repairFinding(K::missingGenreOnTracks, "g", {genreItem(17, "Rock"), MetadataPatchItem{.trackId = 99}}),
    });
    QList<qint64> ids;
    for (const MergedRepairRow& row : rows)
        ids.append(row.id());
    EXPECT_EQ(ids, (QList<qint64>{3, 17, 250}));
    EXPECT_TRUE(mergedRepairs({}).isEmpty());
}

// An overlay holds what the user typed for one track and is laid over the merged suggestion. It
// has no effect if it is absent, belongs to another track (41 against 42) or sets nothing.
TEST(MetadataRepairAggregation, OperatorOverlayAndAggregatedFinding)
{
    const MetadataPatchItem base = yearItem(42, 1999);
    EXPECT_EQ(mergingOperatorOverlay(base, std::nullopt), base);
    EXPECT_EQ(mergingOperatorOverlay(base, titleItem(41, QStringLiteral("Other track"))), base);
    EXPECT_EQ(mergingOperatorOverlay(base, MetadataPatchItem{.trackId = 42}), base);
    MetadataPatchItem expected = base;
    expected.patch.title = QStringLiteral("Edited");
    EXPECT_EQ(mergingOperatorOverlay(base, titleItem(42, QStringLiteral("Edited"))), expected);

    // A typed artist wins over the suggestion's canonical artist and list: applied, the track reads
    // the typed name as artist, canonical artist and artists[0].
    const MetadataPatchItem suggested{.trackId = 7,
                                      .patch = {.artist = QStringLiteral("Unknown Artist")},
                                      .canonicalPatch = TrackCanonicalTagPatch{.artist = QStringLiteral("Unknown Artist"),
                                                                               .artists = QStringList{QStringLiteral("Unknown Artist")},
                                                                               .albumArtist = QStringLiteral("Loose")}};
    // Only the narrow artist is typed, while the suggestion also carries the old name in its
    // canonical artist and artists list. Replacing patch.artist alone would leave "Unknown Artist"
    // in those two, so the result is checked after application, not just in the patch.
    const MetadataPatchItem typed{.trackId = 7, .patch = {.artist = QStringLiteral("Loose Cannon")}};
    const MetadataPatchItem effective = mergingOperatorOverlay(suggested, typed);
    const CanonicalTrackTags after = effective.appliedTo(CanonicalTrackTags{});
    EXPECT_EQ(after.artist, QStringLiteral("Loose Cannon"));
    EXPECT_EQ(after.artists, QStringList{QStringLiteral("Loose Cannon")});
    EXPECT_EQ(after.albumArtist, QStringLiteral("Loose")) << "facets the user did not type stay suggested";

    // The second pass pairs row id -5 with a patch for track 42. The finding id,
    // "ui_agg_track|-5", and the affected track must come from the row, while the patch is passed
    // on unchanged. The negative id also shows that the sign is kept in the text.
    for (const qint64 trackId : {qint64(42), qint64(-5)}) {
        const MetadataFinding finding = aggregatedFinding(MergedRepairRow{.trackId = trackId, .mergedPatch = base});
        EXPECT_EQ(finding.id, QStringLiteral("ui_agg_track|") + QString::number(trackId));
        EXPECT_EQ(finding.kind, MetadataFindingKind::uiAggregatedTrackRepair);
        // Medium risk matters beyond display: MetadataLowRiskApply leaves out medium findings even
        // if they are auto-fixable.
        EXPECT_EQ(finding.autoFixRisk, MetadataAutoFixRisk::medium);
        EXPECT_TRUE(finding.isAutoFixable);
        EXPECT_EQ(finding.affectedTrackIds, QList<qint64>{trackId});
        EXPECT_EQ(finding.suggestedPatches, QList<MetadataPatchItem>{base});
    }
}

// Three of the findings each fail one condition: mediumGenre its risk, notAutoFixable its flag,
// and onlyEmpty the need for a real change. The genre items share track 2 with trim, so a leak
// through the filter would show up as a genre in the expected title-only patch.
TEST(MetadataLowRiskApply, OnlyAutoFixableLowRiskMaterialFindingsTakePart)
{
    using K = MetadataFindingKind;
    const MetadataFinding trim = repairFinding(K::trimmableWhitespace, "trim|2", {titleItem(2, QStringLiteral("Song"))});
    const MetadataFinding mediumGenre =
        repairFinding(K::sparseGenreSuggestedFromAlbumPeers, "g|2", {genreItem(2, "Rock")}, MetadataAutoFixRisk::medium);
    const MetadataFinding notAutoFixable =
        repairFinding(K::placeholderArtist, "p|2", {genreItem(2, "Pop")}, MetadataAutoFixRisk::low, false);
    const MetadataFinding onlyEmpty = repairFinding(K::placeholderAlbum, "e|2", {MetadataPatchItem{.trackId = 2}});
    const MetadataFinding otherTrack = repairFinding(K::missingYearOnTracks, "y|1", {yearItem(1, 1990)});

    EXPECT_TRUE(MetadataLowRiskApply::mergedPatchItems({}).isEmpty());
    EXPECT_TRUE(MetadataLowRiskApply::mergedPatchItems({mediumGenre, notAutoFixable, onlyEmpty}).isEmpty());
    // otherTrack is passed last but comes out first, because the merged items are ordered by track
    // id.
    EXPECT_EQ(MetadataLowRiskApply::mergedPatchItems({mediumGenre, trim, notAutoFixable, otherTrack}),
              (QList<MetadataPatchItem>{yearItem(1, 1990), titleItem(2, QStringLiteral("Song"))}));
}

// A patch field can touch more than one column key, and a key counts as touched when its field is
// set, whatever the value: a false embed flag and an empty genres list both count. The composer
// touches "performers" as well, while prefetched cover bytes have no key.
TEST(MetadataRepairFacets, TouchedKeysAndTheirColumnOrder)
{
    MetadataPatchItem composer{.trackId = 1};
    composer.patch.composer = QStringLiteral("Bach");
    EXPECT_EQ(touchedFacadeKeys(composer), (QSet<QString>{"composer", "performers"}));
    MetadataPatchItem embedOff{.trackId = 1};
    embedOff.patch.embedSiblingCoverArtIntoFileIfMissing = false;
    EXPECT_EQ(touchedFacadeKeys(embedOff), QSet<QString>{"embedSiblingCoverArt"});
    MetadataPatchItem jpegOnly{.trackId = 1};
    jpegOnly.patch.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("j");
    EXPECT_TRUE(touchedFacadeKeys(jpegOnly).isEmpty());
    MetadataPatchItem emptyGenres{.trackId = 1, .canonicalPatch = TrackCanonicalTagPatch{}};
    emptyGenres.canonicalPatch->genres = QStringList{};
    EXPECT_EQ(touchedFacadeKeys(emptyGenres), QSet<QString>{"genres"});

    MetadataPatchItem yearAndArtists = yearItem(2, 1999);
    yearAndArtists.canonicalPatch = TrackCanonicalTagPatch{};
    yearAndArtists.canonicalPatch->artist = QStringLiteral("A");
    const QList<MergedRepairRow> rows{{1, titleItem(1, QStringLiteral("T"))}, {2, yearAndArtists}, {3, emptyGenres}};
    // The union follows the fixed column order, not the row order: "title" comes from the first
    // row yet stands last. A canonical artist touches only "artist", not "artists".
    EXPECT_EQ(unionTouchedFacetKeys(rows), (QStringList{"artist", "year", "genres", "title"}));
    EXPECT_TRUE(unionTouchedFacetKeys({}).isEmpty());

    const QStringList withLabel = repairTableSupplementalFacetKeys(true);
    EXPECT_EQ(withLabel.size(), 30);
    EXPECT_EQ(withLabel.first(), QStringLiteral("subtitle"));
    const QStringList withoutLabel = repairTableSupplementalFacetKeys(false);
    // Passing false leaves out both "label" and "bpm", hence 28 keys instead of 30. These sizes
    // are exact, so adding or removing a column key means updating them here.
    EXPECT_EQ(withoutLabel.size(), 28);
    EXPECT_FALSE(withoutLabel.contains(QStringLiteral("label")) || withoutLabel.contains(QStringLiteral("bpm")));
    EXPECT_EQ(withoutLabel.last(), QStringLiteral("embedSiblingCoverArt"));
    EXPECT_EQ(facadeColumnOrdering().size(), 30);
    EXPECT_EQ(repairTableCoreFacetKeys().size(), 5);

    EXPECT_EQ(facetTitle(QStringLiteral("trackTotal")), QStringLiteral("Tracks"));
    EXPECT_EQ(facetTitle(QStringLiteral("isCompilation")), QStringLiteral("Compilation"));
    // An unknown key is returned as its own title, so a column still gets a heading.
    EXPECT_EQ(facetTitle(QStringLiteral("notAKey")), QStringLiteral("notAKey"));
}

// Keys can be obtained straight from the findings or by merging first and asking the rows. Both
// ways must give the same list in the same order, including for items that the merge skips.
TEST(MetadataRepairFacets, FindingsTouchTheKeysOfTheirMergedRows)
{
    using K = MetadataFindingKind;
    MetadataPatchItem embedOff{.trackId = 3};
    embedOff.patch.embedSiblingCoverArtIntoFileIfMissing = false;
    MetadataPatchItem jpegOnly{.trackId = 3};
    jpegOnly.patch.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("j");
    const MetadataPatchItem emptyCanonical{.trackId = 3, .canonicalPatch = TrackCanonicalTagPatch{}};
    MetadataPatchItem titleEmbedOff = titleItem(4, QStringLiteral("T"));
    titleEmbedOff.patch.embedSiblingCoverArtIntoFileIfMissing = false;
    MetadataPatchItem remixer{.trackId = 5, .canonicalPatch = TrackCanonicalTagPatch{}};
    remixer.canonicalPatch->remixer = QStringLiteral("DJ");
    struct Case {
        const char* name;
        QList<MetadataFinding> findings;
        QStringList keys;
    };
    const QList<Case> cases{
        {"none", {}, {}},
        {"only items that change nothing", {repairFinding(K::missingAlbumArtwork, "a", {embedOff, jpegOnly, emptyCanonical})}, {}},
        {"an embed switched off beside a title", {repairFinding(K::missingAlbumArtwork, "a", {embedOff, titleEmbedOff})},
         {"embedSiblingCoverArt", "title"}},
        {"fields of several findings and tracks",
         {repairFinding(K::titleRemixerCreditSuggestion, "r", {remixer}), repairFinding(K::missingYearOnTracks, "y", {yearItem(1, 1990)}),
          repairFinding(K::sparseGenreSuggestedFromAlbumPeers, "g", {genreItem(1, QStringLiteral("Jazz"))})},
         {"year", "remixer", "genre", "genres"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unionTouchedFacetKeysOfFindings(c.findings), c.keys) << c.name;
        EXPECT_EQ(unionTouchedFacetKeysOfFindings(c.findings), unionTouchedFacetKeys(mergedRepairs(c.findings))) << c.name;
    }

    // Small random sets, so a field left out or an empty item counted shows in the union.
    std::mt19937 random(96);
    // Sets a field in about one of nine calls, so many items have few fields or none, which is
    // where skipping empty items matters.
    const auto maybe = [&](auto& field, auto value) {
        if (random() % 9 == 0)
            field = value;
    };
    for (int trial = 0; trial < 300; ++trial) {
        QList<MetadataFinding> findings;
        // The bound is drawn again at each check. The first finding is certain, a second needs a
        // remainder of at least 1 and a third needs 2, so a set has one to three findings. The
        // items loop below works the same way.
        for (int f = 0; f < 1 + int(random() % 3); ++f) {
            QList<MetadataPatchItem> items;
            for (int i = 0; i < 1 + int(random() % 3); ++i) {
                // Only four track ids are used, so items from different findings often meet on one
                // track and really have to be merged.
                MetadataPatchItem item{.trackId = 1 + qint64(random() % 4)};
                TrackMetadataPatch& patch = item.patch;
                maybe(patch.title, QStringLiteral("t"));
                maybe(patch.artist, QStringLiteral("a"));
                maybe(patch.album, QStringLiteral("b"));
                maybe(patch.trackNumber, qint64(1));
                maybe(patch.discNumber, qint64(1));
                maybe(patch.year, qint64(2000));
                maybe(patch.genre, QStringLiteral("g"));
                maybe(patch.composer, QStringLiteral("c"));
                maybe(patch.embedSiblingCoverArtIntoFileIfMissing, random() % 2 == 0);
                maybe(patch.prefetchedCoverArtJPEGForEmbedIfMissing, QByteArray("j"));
                if (random() % 2 == 0) {
                    TrackCanonicalTagPatch canonical;
// Expands once for each facet in the shared list, so a facet added there is tested without a
// change here. The value is the type's default, such as an empty string or list, which is still
// set and therefore differs from an absent facet.
#define KAVRO_MAYBE_FACET(name, jsonKey) maybe(canonical.name, decltype(canonical.name)::value_type{});
                    KAVRO_CANONICAL_TAG_FACETS(KAVRO_MAYBE_FACET)
#undef KAVRO_MAYBE_FACET
                    item.canonicalPatch = canonical;
                }
                items.append(item);
            }
            // The ids "0", "1" and "2" are distinct within a set, so two findings of equal rank
            // still have a definite order.
            findings.append(repairFinding(MetadataFindingKind(random() % 10), QString::number(f), items));
        }
        ASSERT_EQ(unionTouchedFacetKeysOfFindings(findings), unionTouchedFacetKeys(mergedRepairs(findings))) << "trial " << trial;
    }
}

// Title and track number fall back to the track's own values when the tags lack them, while other
// absent facets mostly show a dash. A title set to an empty string is shown empty and does not
// fall back to "Hot Title".
TEST(MetadataRepairFacets, DisplayValuesAndTheTagsAfterAFix)
{
    Track track;
    track.title = QStringLiteral("Hot Title");
    track.artist = QStringLiteral("Hot Artist");
    track.trackNumber = 4;
    CanonicalTrackTags tags;
    const QString dash = QStringLiteral("\u2014");
    struct Case {
        const char* key;
        std::function<void(CanonicalTrackTags&)> set;
        QString shown;
    };
    const QList<Case> cases{
        {"title", [](auto&) {}, "Hot Title"},
        {"title", [](auto& t) { t.title = QString(); }, ""},
        {"albumArtist", [](auto&) {}, dash},
        {"isCompilation", [](auto&) {}, dash},
        {"isCompilation", [](auto& t) { t.isCompilation = false; }, "No"},
        {"artists", [](auto& t) { t.artists = {" A ", "", "B"}; }, "A; B"},
        {"artists", [](auto&) {}, ""},
        {"year", [](auto&) {}, dash},
        {"track", [](auto&) {}, "4"},
        {"trackTotal", [](auto&) {}, dash},
        {"bpm", [](auto& t) { t.bpm = -3; }, "-3"},
        {"embedSiblingCoverArt", [](auto&) {}, dash},
        {"notAKey", [](auto&) {}, dash},
    };
    for (const Case& c : cases) {
        // Each case changes its own copy, so a value set for one case cannot leak into the next.
        CanonicalTrackTags shownTags = tags;
        c.set(shownTags);
        EXPECT_EQ(displayFacet(QLatin1String(c.key), shownTags, track), c.shown) << c.key;
    }
    TrackMetadataPatch embed;
    embed.embedSiblingCoverArtIntoFileIfMissing = true;
    EXPECT_EQ(displayNarrowPatchFacet(QStringLiteral("embedSiblingCoverArt"), embed), QStringLiteral("Embed sibling cover"));
    // This display sees only the patch, with no track to fall back on, so a title the patch does
    // not set is a dash.
    EXPECT_EQ(displayNarrowPatchFacet(QStringLiteral("title"), embed), dash);

    // A track without stored tags: the narrow genre first, the canonical genres list last.
    MetadataPatchItem item = genreItem(1, QStringLiteral("Jazz"));
    item.canonicalPatch = TrackCanonicalTagPatch{};
    item.canonicalPatch->genres = QStringList{"Jazz", "Bebop"};
    // The result starts from the track's own values, which is why "Hot Title" appears although the
    // patch has no title. The track itself must stay untouched: its canonicalTags are still absent
    // afterwards.
    const CanonicalTrackTags after = simulatedCanonicalAfterApply(track, item);
    EXPECT_EQ(after.genre, QStringLiteral("Jazz"));
    EXPECT_EQ(after.genres, (QStringList{"Jazz", "Bebop"}));
    EXPECT_EQ(after.title, QStringLiteral("Hot Title"));
    EXPECT_EQ(track.canonicalTags, std::nullopt);
}

} // namespace
} // namespace kavro
