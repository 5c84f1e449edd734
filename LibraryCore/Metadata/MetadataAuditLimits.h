// How large an analysis scope may be, and the error of one that is too large. Constants and a
// plain exception value; any thread.
#pragma once

#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

namespace MetadataAuditLimits {
// From this many loaded rows on, tracks are mapped from their columns without decoding each
// row's canonical tags (the audit scope loads of a scan).
inline constexpr qint64 hotOnlyTrackLoadThreshold = 12000;
// From this many tracks on, the scan skips its live probe of embedded artwork in the files.
inline constexpr qint64 skipLiveArtworkProbeThreshold = 8000;
// Above this many counted tracks, the fix window cautions that Analyze may take a while.
inline constexpr qint64 largeScopeWarningThreshold = 28000;
// A scan of more loaded tracks than this stops before any analysis (exactly this many still run).
inline constexpr qint64 hardTrackCap = 40000;
} // namespace MetadataAuditLimits

class MetadataAuditScopeError : public Error {
public:
    enum class Kind { scopeTooLarge };

    // "Metadata audit scope has N tracks (limit C). Deselect hidden or duplicate library folders and try again."
    static MetadataAuditScopeError scopeTooLarge(qint64 trackCount, qint64 cap);

    Kind kind() const noexcept { return m_kind; }
    qint64 trackCount() const noexcept { return m_trackCount; }
    qint64 cap() const noexcept { return m_cap; }
    std::optional<QString> userFacingDescription() const override { return description(); }

private:
    MetadataAuditScopeError(Kind kind, qint64 trackCount, qint64 cap, QString description);

    Kind m_kind;
    qint64 m_trackCount;
    qint64 m_cap;
};

namespace MetadataAuditLimits {
// What a scan does with its loaded scope before analysing it: more than hardTrackCap tracks throws
// MetadataAuditScopeError::scopeTooLarge with the count and the cap.
void requireWithinHardTrackCap(qint64 loadedTrackCount);
} // namespace MetadataAuditLimits

} // namespace kavro
