/*
 * Groups an album's tracks into slots once, at construction, and answers the views' questions from
 * those slots, the policy and the override table. Choosing a copy is left to
 * TrackPlaybackVariantResolver and naming its format to TrackPlaybackFormatRank, so menus, queues
 * and dominant labels rest on the same choices and the same label text. Nothing is cached after
 * construction: each call derives its answer again from the stored members.
 */
#include "LibraryCore/Browse/AlbumTrackFormatPresentation.h"

#include <algorithm>
#include <QCollator>
#include <QHash>
#include <QSet>

#include "LibraryCore/Browse/TrackAlbumVariantGrouping.h"
#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"

namespace kavro {

namespace {

// Keeps repeated labels, one per track, because dominantLabel counts them.
QStringList labelsOf(const QList<Track>& tracks)
{
    QStringList labels;
    labels.reserve(tracks.size());
    for (const Track& track : tracks)
        labels.append(TrackPlaybackFormatRank::displayLabel(track));
    return labels;
}

} // namespace

AlbumTrackFormatPresentation::AlbumTrackFormatPresentation(const QList<Track>& tracks, QString albumKey,
                                                           TrackPlaybackVariantPolicy policy, OverrideTable overrides)
    : m_albumKey(std::move(albumKey))
    , m_slots(TrackAlbumVariantGrouping::slots(tracks))
    , m_policy(policy)
    , m_overrides(std::move(overrides))
{
}

bool AlbumTrackFormatPresentation::hasMergedDuplicates() const
{
    return std::any_of(m_slots.cbegin(), m_slots.cend(), [](const AlbumTrackSlot& slot) { return slot.variants.size() > 1; });
}

// The key depends only on the album key and the slot id, so two slots of the album that share an
// id also share one override.
QString AlbumTrackFormatPresentation::overrideStorageKey(const AlbumTrackSlot& slot) const
{
    return TrackPlaybackVariantResolver::overrideStorageKey(m_albumKey, slot.id);
}

Track AlbumTrackFormatPresentation::playbackTrack(const AlbumTrackSlot& slot) const
{
    std::optional<qint64> overrideId;
    // A missing entry leaves the id unset, and the resolver then goes by the policy alone.
    if (const auto found = m_overrides.constFind(overrideStorageKey(slot)); found != m_overrides.cend())
        overrideId = *found;
    return TrackPlaybackVariantResolver::preferredTrack(slot, overrideId, m_policy);
}

QList<Track> AlbumTrackFormatPresentation::playbackQueue() const
{
    return TrackPlaybackVariantResolver::playbackQueue(m_slots, m_albumKey, m_overrides, m_policy);
}

Track AlbumTrackFormatPresentation::displayTrack(const AlbumTrackSlot& slot) const
{
    return TrackPlaybackVariantResolver::displayTrack(slot);
}

bool AlbumTrackFormatPresentation::slotContainsNowPlaying(const AlbumTrackSlot& slot, std::optional<qint64> trackId)
{
    // With nothing playing no row lights; this also guards the dereference below.
    if (!trackId)
        return false;
    return std::any_of(slot.variants.cbegin(), slot.variants.cend(), [&](const Track& variant) { return variant.id == *trackId; });
}

QStringList AlbumTrackFormatPresentation::distinctFormatLabels() const
{
    QStringList labels;
    QSet<QString> seen;
    for (const AlbumTrackSlot& slot : m_slots) {
        for (const Track& variant : slot.variants) {
            QString label = TrackPlaybackFormatRank::displayLabel(variant);
            if (!seen.contains(label)) {
                // The set takes its copy before the label is moved into the list; the other order
                // would store a moved-from string. The set is case-sensitive, so labels differing
                // only in case both stay.
                seen.insert(label);
                labels.append(std::move(label));
            }
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(labels.begin(), labels.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return labels;
}

std::optional<QString> AlbumTrackFormatPresentation::dominantLabel(const QStringList& labels)
{
    QHash<QString, int> counts;
    for (const QString& label : labels)
        ++counts[label];
    std::optional<QString> best;
    int bestCount = 0;
    // Walks the list and not the hash, whose iteration order is unspecified. With the strict
    // comparison this settles ties by first appearance: for A, B, B, A both count 2, A is taken
    // first and B cannot replace it.
    for (const QString& label : labels) {
        const int count = counts.value(label);
        if (count > bestCount) {
            best = label;
            bestCount = count;
        }
    }
    return best;
}

std::optional<QString> AlbumTrackFormatPresentation::dominantPlaybackFormatLabel() const
{
    return dominantLabel(labelsOf(playbackQueue()));
}

std::optional<QString> AlbumTrackFormatPresentation::policyDefaultDominantFormatLabel() const
{
    // The empty override table is what separates this from dominantPlaybackFormatLabel; slots,
    // album key and policy are the same.
    return dominantLabel(labelsOf(TrackPlaybackVariantResolver::playbackQueue(m_slots, m_albumKey, {}, m_policy)));
}

QList<AlbumTrackFormatPresentation::AlbumWideSelection>
AlbumTrackFormatPresentation::albumWideOverrideSelections(const QString& formatLabel) const
{
    QList<AlbumWideSelection> selections;
    for (const AlbumTrackSlot& slot : m_slots) {
        for (const Track& variant : slot.variants) {
            if (TrackPlaybackFormatRank::displayLabel(variant).compare(formatLabel, Qt::CaseInsensitive) == 0) {
                selections.append({slot.id, variant.id});
                // Stops at the first match, so a slot yields at most one selection. As variants
                // are ordered best first, that is its best copy with the label. Slots already
                // playing that copy are listed too.
                break;
            }
        }
    }
    return selections;
}

QList<AlbumTrackFormatPresentation::FormatVariantOption>
AlbumTrackFormatPresentation::formatVariantOptions(const AlbumTrackSlot& slot) const
{
    // An empty slot has no copy to choose, so it must return before playbackTrack is called.
    if (slot.variants.isEmpty())
        return {};
    const qint64 chosen = playbackTrack(slot).id;
    QList<FormatVariantOption> options;
    options.reserve(slot.variants.size());
    for (const Track& variant : slot.variants)
        options.append({variant.id, TrackPlaybackFormatRank::displayLabel(variant), variant.id == chosen});
    return options;
}

} // namespace kavro
