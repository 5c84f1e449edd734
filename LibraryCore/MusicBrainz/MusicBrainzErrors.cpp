/*
 * Gives each client error its text: the HTTP error keeps its status and words it for the user on
 * request, the decoding error wraps its own description.
 */
#include "LibraryCore/MusicBrainz/MusicBrainzErrors.h"

namespace kavro {

MusicBrainzHTTPError::MusicBrainzHTTPError(int statusCode, std::optional<double> retryAfterSeconds)
    : Error(QStringLiteral("MusicBrainz HTTP status %1").arg(statusCode)),
      m_statusCode(statusCode),
      m_retryAfterSeconds(retryAfterSeconds)
{
}

std::optional<QString> MusicBrainzHTTPError::userFacingDescription() const
{
    // Tested before the 5xx range, which would otherwise report 503 as a server error. Codes that
    // match no test, such as 400, end in the general refusal.
    if (m_statusCode == 429 || m_statusCode == 503)
        return QStringLiteral("MusicBrainz is busy or limiting requests right now (HTTP %1).").arg(m_statusCode);
    if (m_statusCode >= 500 && m_statusCode <= 599)
        return QStringLiteral("MusicBrainz had a server error (HTTP %1).").arg(m_statusCode);
    if (m_statusCode == 404)
        return QStringLiteral("MusicBrainz does not know the requested recording or release (HTTP 404).");
    return QStringLiteral("MusicBrainz refused the request (HTTP %1).").arg(m_statusCode);
}

std::optional<QString> MusicBrainzDecodingError::userFacingDescription() const
{
    return QStringLiteral("MusicBrainz sent an answer Kavro could not read: %1.").arg(description());
}

} // namespace kavro
