/*
 * Picks copies out of a slot by format score and by a richness figure that adds tag points to that
 * score. The queue builder looks up the override for each slot and leaves the choice to
 * preferredTrack, which weighs override, policy and rank in turn. The display choice uses richness
 * alone and ignores both override and policy.
 */
#include "LibraryCore/Browse/TrackPlaybackVariantResolver.h"

#include <algorithm>
#include <vector>

#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Model/PlaceholderNames.h"

namespace kavro::TrackPlaybackVariantResolver {

namespace {

// The placeholders the library stores for a missing artist or album; compared exactly.
const QString kUnknownArtist = PlaceholderNames::unknownArtist.toString();
const QString kUnknownAlbum = PlaceholderNames::unknownAlbum.toString();

// The format score is the base, so tags decide only between copies of near quality: a fully tagged
// mp3 reaches 420 + 80 = 500, still below an untagged flac at 1000.
int metadataRichness(const Track& track)
{
    int richness = TrackPlaybackFormatRank::qualityScore(track);
    if (track.artist != kUnknownArtist)
        richness += 50;
    if (track.album != kUnknownAlbum)
        richness += 20;
    if (!Text::isBlank(track.genre))
        richness += 10;
    return richness;
}

void requireVariants(const AlbumTrackSlot& slot)
{
    if (slot.variants.isEmpty())
        throw Error(QStringLiteral("The track slot \"%1\" holds no copy to choose from.").arg(slot.id));
}

} // namespace

Track preferredTrack(const AlbumTrackSlot& slot, std::optional<qint64> overrideTrackId,
                     TrackPlaybackVariantPolicy policy)
{
    requireVariants(slot);
    if (overrideTrackId) {
        const auto chosen = std::find_if(slot.variants.cbegin(), slot.variants.cend(),
                                         [&](const Track& variant) { return variant.id == *overrideTrackId; });
        if (chosen != slot.variants.cend())
            return *chosen;
    }

    // Scores are computed once per copy before sorting, and position points back into
    // slot.variants so no track is copied while ranking.
    struct Ranked {
        int score;
        int richness;
        qsizetype position;
    };
    std::vector<Ranked> ranked;
    ranked.reserve(size_t(slot.variants.size()));
    for (qsizetype i = 0; i < slot.variants.size(); ++i) {
        const Track& variant = slot.variants[i];
        ranked.push_back({TrackPlaybackFormatRank::qualityScore(variant), metadataRichness(variant), i});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.score != b.score)
            return a.score > b.score;
        // At equal scores richness differs only by the tag points, so the better tagged copy wins;
        // a full tie keeps the slot's order.
        return a.richness > b.richness;
    });

    // The first lossless entry is also the best ranked one. A managed AAC copy at 700 kbps scores
    // 1100 and beats a flac at 1000 under highestQuality, but here the flac plays. With no
    // lossless copy the top score is used.
    if (policy == TrackPlaybackVariantPolicy::preferLossless) {
        for (const Ranked& entry : ranked) {
            if (TrackPlaybackFormatRank::isLosslessContainer(slot.variants[entry.position]))
                return slot.variants[entry.position];
        }
    }
    return slot.variants[ranked.front().position];
}

QList<Track> playbackQueue(const QList<AlbumTrackSlot>& slots, const QString& albumKey,
                           const OverrideTable& overrides, TrackPlaybackVariantPolicy policy)
{
    QList<Track> queue;
    queue.reserve(slots.size());
    for (const AlbumTrackSlot& slot : slots) {
        std::optional<qint64> overrideTrackId;
        // A slot without a stored choice passes an empty override, which leaves the decision to
        // the policy.
        if (const auto found = overrides.constFind(overrideStorageKey(albumKey, slot.id)); found != overrides.cend())
            overrideTrackId = *found;
        queue.append(preferredTrack(slot, overrideTrackId, policy));
    }
    return queue;
}

Track displayTrack(const AlbumTrackSlot& slot)
{
    // Must come first, as front() below needs at least one variant.
    requireVariants(slot);
    qsizetype best = 0;
    int bestRichness = metadataRichness(slot.variants.front());
    for (qsizetype i = 1; i < slot.variants.size(); ++i) {
        const int richness = metadataRichness(slot.variants[i]);
        if (richness > bestRichness) {
            best = i;
            bestRichness = richness;
        }
    }
    return slot.variants[best];
}

QString overrideStorageKey(const QString& albumKey, const QString& slotId)
{
    return albumKey + u'|' + slotId;
}

} // namespace kavro::TrackPlaybackVariantResolver
