// The album rule that checks track numbering: tracks without a number, two tracks on one slot
// (disc, number), and likely duplicate tracks of one album. Numbers are chosen with care for the
// files on disk: a file-name index is preferred, and on a disc whose numbers already follow the
// file order, the file order decides. The helpers that establish this serve the embedded-tag number
// rule too. Pure (the current locale aside); any thread, one run at a time per LibraryTracks.
#pragma once

#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// All tracks of one run, with the look-ups the numbering rules make among them built on first use:
// the numbering peers of a track are the run's tracks of its folder and album text, so they are
// found through one index instead of a walk over the whole run each time.
class LibraryTracks {
public:
    explicit LibraryTracks(const QList<Track>& tracks);
    ~LibraryTracks();
    LibraryTracks(const LibraryTracks&) = delete;
    LibraryTracks& operator=(const LibraryTracks&) = delete;

    const QList<Track>& tracks() const noexcept { return m_tracks; }

    // trackNumberPeerTracks(for: track, among: all tracks).
    TrackRefs numberingPeers(const Track& track) const;
    // The disc peers of the track (its numbering peers on its disc) in path order, and whether their
    // numbering is coherent.
    struct DiscPeers {
        TrackRefs pathOrdered;
        bool coherent = false;
    };
    const DiscPeers& discPeers(const Track& track) const;

private:
    struct Index;
    const QList<Track>& m_tracks;
    mutable std::unique_ptr<Index> m_index;
};

// The disc of a track: its disc number, or 1 when it has none.
int discOf(const Track& track);

// Findings of one album group: at most one missing-number finding, then the duplicate-slot findings,
// then the duplicate-candidate findings.
QList<MetadataFinding> albumLevelFindings(const QString& artist, const QString& album, const TrackRefs& tracks,
                                          const QString& key, const LibraryTracks& libraryTracks, const KindGate& allows);

// Patches for every track without a number of the album-ordered tracks, by ascending disc.
QList<MetadataPatchItem> missingTrackPatches(const TrackRefs& sorted, const LibraryTracks& libraryTracks);
// Patches for the tracks sharing one slot: one keeps the number, the others move to numbers not in
// occupied (the disc's numbers as earlier patches leave them), which gains what they take.
QList<MetadataPatchItem> duplicateTrackNumberPatches(const TrackRefs& sameSlot, int disc, int duplicateSlot,
                                                     QSet<int>& occupied, const LibraryTracks& libraryTracks);
// The album's tracks lie in two or more folders and none has a clash of numbers within its folder.
bool foldersNumberApart(const TrackRefs& tracks);

// The tracks of the list with the track's album text and folder, in list order; the track alone
// when fewer than two.
TrackRefs trackNumberPeerTracks(const Track& track, const TrackRefs& among);
// At least two files carry positive numbers, each equal to the file's position in path order, and
// those positions form one unbroken run.
bool discTrackOrderNumberingIsCoherent(const TrackRefs& tracks);
// 1-based position of the track (by id) in the path order of the list.
std::optional<int> pathOrderedOrdinal(const Track& track, const TrackRefs& among);
// The file-name index of the track, unless its disc is numbered in file order and the index
// contradicts the file's position.
std::optional<int> metadataFixStemTrackNumberHint(const Track& track, const LibraryTracks& libraryTracks);
// Stable sort by path in path order.
TrackRefs discTracksSortedByPath(const TrackRefs& tracks);

} // namespace kavro::MetadataAnalysis
