// Where the current play queue came from: the source list in the caller's order and whether its
// play order is fixed (an album in authored order, a pre-shuffled batch, a queue the user
// reordered), so that rebuilding the queue never shuffles it again. Plain value; main thread.
#pragma once

#include <optional>
#include <QList>
#include <QSet>

#include "LibraryCore/Model/Track.h"

namespace kavro {

class PlaybackQueueSession {
public:
    struct PlayOrder {
        QList<Track> tracks;
        int startIndex = 0;
    };

    // The list unchanged when the order is explicit or shuffle is off, else a uniform random
    // permutation. The start index is the first track with the start id (0 when none matches); in
    // the unchanged list a given startIndex holding that track wins, so a track listed twice (a
    // playlist) starts at the row asked for, not at its first copy.
    static PlayOrder playbackOrder(const QList<Track>& tracks, std::optional<qint64> startTrackId,
                                   bool shuffleEnabled, bool playOrderIsExplicit,
                                   std::optional<int> startIndex = std::nullopt);

    // True only when the request keeps authored order, the session's order is explicit and both
    // the source and the active queue hold the request's track ids in the same order.
    static bool matchesExistingAlbumSession(const QList<Track>& tracks, const QList<Track>& activeQueue,
                                            bool preserveAuthoredOrder, bool playOrderIsExplicit,
                                            const QList<Track>& sourceQueue);

    // What plays once the ids are removed: the first survivor after the current index, else the
    // nearest survivor before it; without a current index the first survivor. The index, when
    // given, must be valid for the queue.
    static std::optional<Track> nextSurvivingTrack(const QSet<qint64>& removedIds, const QList<Track>& queue,
                                                   std::optional<int> currentIndex);

    void setSource(const QList<Track>& tracks, bool explicitOrder);
    void clearSource();
    // Inserts the tracks after the first source entry with the anchor's id; without one (or with an
    // empty source) the source becomes the fallback list. The explicit flag is kept.
    void mergeIntoSource(const QList<Track>& tracks, const Track& anchor, const QList<Track>& fallbackActiveQueue);
    void appendToSource(const QList<Track>& tracks);
    void removeFromSource(const QSet<qint64>& ids);
    // The queue as the user reordered it becomes the source, in a fixed order.
    void markExplicitReorder(const QList<Track>& tracks);

    const QList<Track>& sourceQueue() const noexcept { return m_sourceQueue; }
    bool playOrderIsExplicit() const noexcept { return m_playOrderIsExplicit; }

private:
    QList<Track> m_sourceQueue;
    bool m_playOrderIsExplicit = false;
};

// A uniformly random permutation from the system random source.
QList<Track> randomlyPermuted(QList<Track> tracks);

} // namespace kavro
