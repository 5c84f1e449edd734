// The only component that talks to the MusicBrainz web service (WS/2, JSON): a recording search, a
// recording lookup and a release lookup. Request starts stay at least 1.1 s apart (the service
// blocks faster addresses), 429, 5xx and transient transport failures are tried three times in all
// with growing waits (never sooner than a Retry-After asks, at most 60 s), and unsuccessful answers
// become MusicBrainzHTTPError. Synchronous: each call blocks its thread; the pacing holds for
// concurrent callers too. Waits go through the Sleeper, so a cancel ends them at once.
#pragma once

#include <mutex>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include "LibraryCore/MusicBrainz/MusicBrainzValues.h"
#include "LibraryCore/Support/Error.h"

namespace kavro {

class Clock;
class HttpGetter;
class Sleeper;

class MusicBrainzRecordingSearching {
public:
    virtual ~MusicBrainzRecordingSearching() = default;
    virtual QList<MusicBrainzRecordingHit> searchRecording(const QString& query) = 0;
};

class MusicBrainzDetailFetching {
public:
    virtual ~MusicBrainzDetailFetching() = default;
    virtual MusicBrainzRecordingDetail fetchRecordingDetail(const QString& recordingMBID) = 0;
    virtual MusicBrainzReleaseDetail fetchReleaseDetail(const QString& releaseMBID) = 0;
};

// Thrown when a wait of the client is cancelled; nothing more is sent.
class MusicBrainzCancelledError : public Error {
public:
    MusicBrainzCancelledError() : Error(QStringLiteral("cancelled")) {}
    std::optional<QString> userFacingDescription() const override
    {
        return QStringLiteral("The MusicBrainz lookup was stopped.");
    }
};

class MusicBrainzWS2Client final : public MusicBrainzRecordingSearching, public MusicBrainzDetailFetching {
public:
    static constexpr double minimumIntervalSeconds = 1.1;
    static constexpr int searchResultLimit = 25;
    static constexpr int requestTimeoutMilliseconds = 60000;
    static constexpr double maximumRetryAfterSeconds = 60;
    static constexpr int maximumTries = 3;

    // baseUrl: scheme and host of the service ("https://musicbrainz.org").
    MusicBrainzWS2Client(QString userAgent, QUrl baseUrl, HttpGetter& http, const Clock& clock, Sleeper& sleeper);

    // "Kavro/<version> ( <contact> )"; a blank version is "0".
    static QString userAgent(QStringView version, QStringView contact);
    // Retried: HTTP 429 and 500 to 599, and the transport's timed out, cannot connect, connection
    // lost, not connected and bad server response.
    static bool shouldRetry(const std::exception& error);
    // 2^attempt × 1.2 s, × 1.5 for 5xx and a bad server response; at least what Retry-After asks.
    static double retryBackoffSeconds(int attempt, const std::exception* error);

    QList<MusicBrainzRecordingHit> searchRecording(const QString& query) override;
    MusicBrainzRecordingDetail fetchRecordingDetail(const QString& recordingMBID) override;
    MusicBrainzReleaseDetail fetchReleaseDetail(const QString& releaseMBID) override;

    // The URLs as sent (query items in order, values percent-encoded).
    QUrl searchUrl(const QString& query) const;
    QUrl lookupUrl(QStringView kind, const QString& mbid, QStringView inc) const;

private:
    QByteArray getOnce(const QUrl& url);
    QByteArray getWithRetries(const QUrl& url, bool decodeAsSearch, QList<MusicBrainzRecordingHit>* hits);
    void waitForPacing();
    void sleepOrThrow(double seconds);

    QString m_userAgent;
    QUrl m_baseUrl;
    HttpGetter& m_http;
    const Clock& m_clock;
    Sleeper& m_sleeper;
    std::mutex m_pacing;
    std::optional<double> m_lastRequestStart; // monotonic seconds
};

} // namespace kavro
