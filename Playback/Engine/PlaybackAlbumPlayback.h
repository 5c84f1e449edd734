// Serialisation of album play requests: a request made while another is being applied (say from a
// host callback the load raised) waits, and of several waiting ones only the latest is applied.
// Plain values; main thread.
#pragma once

#include <optional>
#include <QList>

#include "LibraryCore/Model/Track.h"

namespace kavro {

namespace PlaybackAlbumPlaybackPolicy {

struct Request {
    QList<Track> tracks;
    int startAt = 0; // already in range
    bool preserveAuthoredOrder = false;
    bool useJumpPath = false; // satisfied by a jump within the loaded queue

    friend bool operator==(const Request&, const Request&) = default;
};

inline bool useJumpPath(bool matchesExistingAlbumSession) { return matchesExistingAlbumSession; }
inline bool shouldMarkInteractionQueued(bool isApplying, bool hasPending) { return isApplying || hasPending; }

} // namespace PlaybackAlbumPlaybackPolicy

class PlaybackAlbumPlaybackCoalescer {
public:
    using Request = PlaybackAlbumPlaybackPolicy::Request;

    bool hasPending() const noexcept { return m_pending.has_value(); }
    bool isApplying() const noexcept { return m_isApplying; }
    bool shouldMarkInteractionQueued() const noexcept
    {
        return PlaybackAlbumPlaybackPolicy::shouldMarkInteractionQueued(m_isApplying, hasPending());
    }

    // Replaces any waiting request.
    void enqueue(Request request) { m_pending = std::move(request); }
    // The waiting request when none is being applied (it stops waiting); otherwise none.
    std::optional<Request> takePendingIfReady();
    void beginApplying() noexcept { m_isApplying = true; }
    void endApplying() noexcept { m_isApplying = false; }

private:
    std::optional<Request> m_pending;
    bool m_isApplying = false;
};

} // namespace kavro
