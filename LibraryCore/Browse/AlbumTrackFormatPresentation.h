// An album whose songs may exist in several formats, as its track lists and pages show it: the songs'
// slots, the policy and per-song overrides that pick each song's playing copy, and what the views
// derive from them (the playing copy, the formats on offer, the dominant format, the per-song format
// menu and the overrides that switch the whole album to one format). An immutable value: a new policy
// or override table means a new presentation. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumTrackSlot.h"
#include "LibraryCore/Browse/TrackPlaybackVariantPolicy.h"
#include "LibraryCore/Browse/TrackPlaybackVariantResolver.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class AlbumTrackFormatPresentation {
public:
    using OverrideTable = TrackPlaybackVariantResolver::OverrideTable;

    // One song's copy to store as its override when the album switches to one format.
    struct AlbumWideSelection {
        QString slotId;
        qint64 trackId = 0;
        friend bool operator==(const AlbumWideSelection&, const AlbumWideSelection&) = default;
    };
    // One copy of a song in the song's format menu.
    struct FormatVariantOption {
        qint64 trackId = 0;
        QString label;
        bool isSelected = false;
        friend bool operator==(const FormatVariantOption&, const FormatVariantOption&) = default;
    };

    // The tracks in display order; the slots are their grouping.
    AlbumTrackFormatPresentation(const QList<Track>& tracks, QString albumKey, TrackPlaybackVariantPolicy policy,
                                 OverrideTable overrides);

    const QString& albumKey() const noexcept { return m_albumKey; }
    const QList<AlbumTrackSlot>& slots() const noexcept { return m_slots; }
    TrackPlaybackVariantPolicy policy() const noexcept { return m_policy; }
    const OverrideTable& overrides() const noexcept { return m_overrides; }

    // Some song has two or more copies.
    bool hasMergedDuplicates() const;
    QString overrideStorageKey(const AlbumTrackSlot& slot) const;
    // The stored override when it names a copy of the slot, else the policy's choice.
    Track playbackTrack(const AlbumTrackSlot& slot) const;
    // One copy per song, in slot order.
    QList<Track> playbackQueue() const;
    Track displayTrack(const AlbumTrackSlot& slot) const;
    // Whether any copy of the song has the id, so a row lights whichever of its copies plays.
    static bool slotContainsNowPlaying(const AlbumTrackSlot& slot, std::optional<qint64> trackId);
    // Each label once, sorted case-blind in the user's locale (equal ones keep their first-seen order).
    QStringList distinctFormatLabels() const;
    // The most frequent label of the queue that plays, and of the one the policy alone would play.
    std::optional<QString> dominantPlaybackFormatLabel() const;
    std::optional<QString> policyDefaultDominantFormatLabel() const;
    // For each song with a copy of the label (case-blind), its first such copy; others are left out so
    // their current choice stays.
    QList<AlbumWideSelection> albumWideOverrideSelections(const QString& formatLabel) const;
    // The song's copies in order, the playing one selected.
    QList<FormatVariantOption> formatVariantOptions(const AlbumTrackSlot& slot) const;

    // The most frequent label; of labels tied for it, the one met first. None for an empty list.
    static std::optional<QString> dominantLabel(const QStringList& labels);

private:
    QString m_albumKey;
    QList<AlbumTrackSlot> m_slots;
    TrackPlaybackVariantPolicy m_policy;
    OverrideTable m_overrides;
};

} // namespace kavro
