/*
 * Refuses an analysis scope above the hard cap by throwing an error that carries the count, the
 * cap and a finished message. The constructor is private, so scopeTooLarge keeps the numbers and
 * the text in step.
 */
#include "LibraryCore/Metadata/MetadataAuditLimits.h"

namespace kavro {

MetadataAuditScopeError::MetadataAuditScopeError(Kind kind, qint64 trackCount, qint64 cap, QString description)
    : Error(std::move(description))
    , m_kind(kind)
    , m_trackCount(trackCount)
    , m_cap(cap)
{
}

MetadataAuditScopeError MetadataAuditScopeError::scopeTooLarge(qint64 trackCount, qint64 cap)
{
    return MetadataAuditScopeError(Kind::scopeTooLarge, trackCount, cap,
                                   QStringLiteral("Metadata audit scope has ") + QString::number(trackCount)
                                       + QStringLiteral(" tracks (limit ") + QString::number(cap)
                                       + QStringLiteral("). Deselect hidden or duplicate library folders and try again."));
}

void MetadataAuditLimits::requireWithinHardTrackCap(qint64 loadedTrackCount)
{
    // The cap itself is allowed: 40000 tracks pass and 40001 throw.
    if (loadedTrackCount > hardTrackCap)
        throw MetadataAuditScopeError::scopeTooLarge(loadedTrackCount, hardTrackCap);
}

} // namespace kavro
