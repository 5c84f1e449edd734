// The errors of the MusicBrainz web-service client beside the transport's HttpTransportError, each
// with the sentence the user reads after "musicbrainz lookup failed: "
// (LibraryErrorDescription::userMessage). Plain values; any thread.
#pragma once

#include "LibraryCore/Support/Error.h"

namespace kavro {

// An unsuccessful HTTP status, or 503 for a successful answer whose JSON body carries "error".
class MusicBrainzHTTPError : public Error {
public:
    explicit MusicBrainzHTTPError(int statusCode, std::optional<double> retryAfterSeconds = std::nullopt);
    int statusCode() const noexcept { return m_statusCode; }
    // What a 429 or 503 answer's Retry-After asked for, in seconds.
    std::optional<double> retryAfterSeconds() const noexcept { return m_retryAfterSeconds; }
    std::optional<QString> userFacingDescription() const override;
    friend bool operator==(const MusicBrainzHTTPError& a, const MusicBrainzHTTPError& b)
    {
        return a.m_statusCode == b.m_statusCode;
    }

private:
    int m_statusCode;
    std::optional<double> m_retryAfterSeconds;
};

// A body that is not the JSON the request asks for; the description names the key and the cause.
class MusicBrainzDecodingError : public Error {
public:
    using Error::Error;
    std::optional<QString> userFacingDescription() const override;
};

} // namespace kavro
