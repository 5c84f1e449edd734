// The failures of the playback engine, kept for the application edge; no engine operation throws
// them (a failing item is reported through the engine's failure callback). A plain exception value.
#pragma once

#include <QHashFunctions>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class PlaybackEngineError : public Error {
public:
    enum class Kind { noURLForTrack, assetLoadFailed };

    explicit PlaybackEngineError(Kind kind) : m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

    friend bool operator==(const PlaybackEngineError& a, const PlaybackEngineError& b) noexcept
    {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

inline size_t qHash(const PlaybackEngineError& error, size_t seed = 0) noexcept
{
    return ::qHash(int(error.kind()), seed);
}

} // namespace kavro
