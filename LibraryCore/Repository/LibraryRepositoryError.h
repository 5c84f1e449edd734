// The failures the library repository raises itself, each with the one sentence the user sees.
// A plain exception value; thrown on whichever thread ran the repository operation.
#pragma once

#include <optional>
#include <QHashFunctions>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class LibraryRepositoryError : public Error {
public:
    // The position is the error's numeric code.
    enum class Kind {
        trackNotFound = 0,
        playlistNotFound = 1,
        libraryFolderPersistFailed = 2,
        importEncodingProfileEncodeFailed = 3,
        // A read or playlist operation whose storage or query this build does not have.
        operationUnavailable = 4,
        // A stored smart playlist whose rules text no longer reads as a rule set.
        playlistRulesUnreadable = 5,
        // Tracks added to a live smart playlist, whose rules choose its tracks.
        playlistTakesNoTracks = 6,
    };

    explicit LibraryRepositoryError(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    int code() const noexcept { return static_cast<int>(m_kind); }

    static QString errorDescription(Kind kind);
    QString errorDescription() const { return errorDescription(m_kind); }
    std::optional<QString> userFacingDescription() const override { return errorDescription(); }

    friend bool operator==(const LibraryRepositoryError& a, const LibraryRepositoryError& b) noexcept
    {
        return a.m_kind == b.m_kind;
    }

private:
    Kind m_kind;
};

inline size_t qHash(const LibraryRepositoryError& error, size_t seed = 0) noexcept
{
    return ::qHash(error.code(), seed);
}

} // namespace kavro
