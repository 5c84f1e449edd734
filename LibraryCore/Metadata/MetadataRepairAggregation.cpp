/*
 * Folds the patch items that several findings suggest for a track into one item, and lays a user's
 * edits over the result. Every merge goes through laidOver, which merges the narrow fields and the
 * canonical facets apart from each other, so one item can hold a narrow and a canonical value for
 * the same field. mergedRepairs sorts the findings first, because the order of folding decides
 * which value survives. Only mergingOperatorOverlay settles a clash between the two halves. No
 * function keeps state between calls.
 */
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"

#include <algorithm>
#include <numeric>
#include <vector>
#include <QHash>

#include "LibraryCore/Model/CanonicalTagFacets.h"
#include "LibraryCore/Model/RecordHash.h"

namespace kavro::MetadataRepairAggregation {

namespace {

// Presence decides, not content: "Rock" under a later "" becomes "", and under an absent value
// stays "Rock".
template <typename T>
void laterWins(std::optional<T>& merged, const std::optional<T>& later)
{
    if (later)
        merged = later;
}

std::optional<TrackCanonicalTagPatch> mergingCanonical(const std::optional<TrackCanonicalTagPatch>& earlier,
                                                       const std::optional<TrackCanonicalTagPatch>& later)
{
    // A present patch that sets no facet counts as absent, so two such patches give nullopt.
    const bool earlierSets = earlier && !earlier->isEmpty();
    const bool laterSets = later && !later->isEmpty();
    if (!earlierSets && !laterSets)
        return std::nullopt;
    if (!laterSets)
        return earlier;
    if (!earlierSets)
        return later;
    TrackCanonicalTagPatch merged = *earlier;
// Expands to one laterWins per facet of the shared list, so a facet added to that list is merged
// here without an edit.
#define KAVRO_MERGE_FACET(name, jsonKey) laterWins(merged.name, later->name);
    KAVRO_CANONICAL_TAG_FACETS(KAVRO_MERGE_FACET)
#undef KAVRO_MERGE_FACET
    return merged;
}

// Takes the earlier item's track id without comparing the two; each caller has to make sure that
// they match.
MetadataPatchItem laidOver(const MetadataPatchItem& earlier, const MetadataPatchItem& later)
{
    return MetadataPatchItem{
        .trackId = earlier.trackId,
        .patch = mergeTrackMetadata(earlier.patch, later.patch),
        .canonicalPatch = mergingCanonical(earlier.canonicalPatch, later.canonicalPatch),
    };
}

} // namespace

TrackMetadataPatch mergeTrackMetadata(const TrackMetadataPatch& earlier, const TrackMetadataPatch& later)
{
    // Starting from a copy means that a field not named below keeps the earlier value even when
    // the later patch sets it, so a new patch field needs its own line here.
    TrackMetadataPatch merged = earlier;
    laterWins(merged.title, later.title);
    laterWins(merged.artist, later.artist);
    laterWins(merged.album, later.album);
    laterWins(merged.trackNumber, later.trackNumber);
    laterWins(merged.discNumber, later.discNumber);
    laterWins(merged.year, later.year);
    laterWins(merged.genre, later.genre);
    laterWins(merged.composer, later.composer);
    laterWins(merged.embedSiblingCoverArtIntoFileIfMissing, later.embedSiblingCoverArtIntoFileIfMissing);
    laterWins(merged.prefetchedCoverArtJPEGForEmbedIfMissing, later.prefetchedCoverArtJPEGForEmbedIfMissing);
    laterWins(merged.embeddedCoverArtReplacementJPEG, later.embeddedCoverArtReplacementJPEG);
    return merged;
}

size_t qHash(const MergedRepairRow& row, size_t seed) noexcept
{
    return RecordHasher(seed).add(row.trackId).add(row.mergedPatch).result();
}

// The gaps matter only as order: a genre from album peers (9) replaces one from a MusicBrainz fill
// (5), and a correction (15) replaces both. A kind without a case of its own folds after the peer
// genres and before corrections.
int mergeRank(MetadataFindingKind kind) noexcept
{
    switch (kind) {
    case MetadataFindingKind::trimmableWhitespace: return 0;
    case MetadataFindingKind::digitOnlyGenrePlaceholder: return 1;
    case MetadataFindingKind::musicBrainzFill: return 5;
    case MetadataFindingKind::sparseGenreSuggestedFromArtistPeers: return 8;
    case MetadataFindingKind::sparseGenreSuggestedFromAlbumPeers: return 9;
    case MetadataFindingKind::musicBrainzCorrection: return 15;
    default: return 10;
    }
}

QList<MergedRepairRow> mergedRepairs(const QList<MetadataFinding>& findings)
{
    // Ids order by the code points of their composed form (UTF-16 order differs above U+FFFF).
    std::vector<std::pair<int, QList<uint>>> keys;
    keys.reserve(findings.size());
    for (const MetadataFinding& finding : findings)
        keys.emplace_back(mergeRank(finding.kind), finding.id.normalized(QString::NormalizationForm_C).toUcs4());
    // Only indexes are sorted, so keys[i] keeps describing findings[i], and each id is normalized
    // once instead of at every comparison.
    std::vector<qsizetype> order(findings.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return keys[a] < keys[b]; });

    QHash<qint64, MetadataPatchItem> mergedByTrack;
    // Walking upward by rank makes the last write the winner. If a trim (0) sets title and artist
    // and a correction (15) sets only the title, the row ends with the corrected title and the
    // trimmed artist.
    for (const qsizetype index : order) {
        for (const MetadataPatchItem& item : findings[index].suggestedPatches) {
            if (item.materiallyEmpty())
                continue;
            const auto stored = mergedByTrack.find(item.trackId);
            if (stored == mergedByTrack.end())
                mergedByTrack.insert(item.trackId, item);
            else
                *stored = laidOver(*stored, item);
        }
    }

    QList<MergedRepairRow> rows;
    rows.reserve(mergedByTrack.size());
    for (auto it = mergedByTrack.cbegin(); it != mergedByTrack.cend(); ++it)
        rows.append(MergedRepairRow{.trackId = it.key(), .mergedPatch = it.value()});
    // QHash iterates in no defined order, so the rows are sorted; ids are unique keys there, so no
    // ties arise.
    std::sort(rows.begin(), rows.end(), [](const MergedRepairRow& a, const MergedRepairRow& b) { return a.trackId < b.trackId; });
    return rows;
}

MetadataPatchItem mergePatchItemsForSameTrack(const MetadataPatchItem& lhs, const MetadataPatchItem& rhs)
{
    Q_ASSERT(lhs.trackId == rhs.trackId);
    return laidOver(lhs, rhs);
}

MetadataPatchItem mergingOperatorOverlay(const MetadataPatchItem& base, const std::optional<MetadataPatchItem>& overlay)
{
    if (!overlay || overlay->trackId != base.trackId || overlay->materiallyEmpty())
        return base;
    MetadataPatchItem merged = laidOver(base, *overlay);
    // Without a canonical patch nothing is applied after the typed values, so there is nothing to
    // yield.
    if (!merged.canonicalPatch)
        return merged;
    // A typed narrow value wins over the suggestion's canonical facet (applied last) and the
    // companion list that facet carries, unless the override names those itself.
    TrackCanonicalTagPatch& canonical = *merged.canonicalPatch;
    // Read from the overlay, since the merged patch no longer tells whose facet it holds.
    const TrackCanonicalTagPatch own = overlay->canonicalPatch.value_or(TrackCanonicalTagPatch{});
    const TrackMetadataPatch& typed = overlay->patch;
    // With a suggested canonical artist "A" and a typed artist "B", the facet is cleared and "B"
    // stands; if the overlay sets the canonical artist too, that one stays.
    const auto yield = [](bool typedSets, auto& facet, const auto& ownFacet) {
        if (typedSets && !ownFacet)
            facet.reset();
    };
    yield(typed.title.has_value(), canonical.title, own.title);
    yield(typed.artist.has_value(), canonical.artist, own.artist);
    yield(typed.artist.has_value(), canonical.artists, own.artists);
    yield(typed.album.has_value(), canonical.album, own.album);
    yield(typed.trackNumber.has_value(), canonical.track, own.track);
    yield(typed.discNumber.has_value(), canonical.disc, own.disc);
    yield(typed.year.has_value(), canonical.year, own.year);
    yield(typed.genre.has_value(), canonical.genre, own.genre);
    yield(typed.genre.has_value(), canonical.genres, own.genres);
    yield(typed.composer.has_value(), canonical.composer, own.composer);
    yield(typed.composer.has_value(), canonical.performers, own.performers);
    // Yielding can clear the last facet; the patch then goes back to nullopt, the form
    // mergingCanonical gives for nothing set.
    if (canonical.isEmpty())
        merged.canonicalPatch.reset();
    return merged;
}

// A row keeps neither the kinds nor the risks of the findings it came from, so the risk is medium
// whatever was merged. The id depends on the track id alone and stays the same from scan to scan.
MetadataFinding aggregatedFinding(const MergedRepairRow& row)
{
    return MetadataFinding{
        .id = QStringLiteral("ui_agg_track|") + QString::number(row.trackId),
        .kind = MetadataFindingKind::uiAggregatedTrackRepair,
        .summary = QStringLiteral("Suggested edits for one track"),
        .detail = QStringLiteral("These patches consolidate every suggested fix touching this row from the current scan."),
        .albumArtist = std::nullopt,
        .albumTitle = std::nullopt,
        .affectedTrackIds = {row.trackId},
        .suggestedPatches = {row.mergedPatch},
        .isAutoFixable = true,
        .autoFixRisk = MetadataAutoFixRisk::medium,
    };
}

} // namespace kavro::MetadataRepairAggregation
