/*
 * Sends searches and lookups to the MusicBrainz service and turns the answers into hits and
 * details. Every public request builds its URL and goes through getWithRetries, which calls
 * getOnce for each try; getOnce waits for its turn, sends, and turns a bad answer into an
 * exception. The retry loop then decides by the type of that exception. The stamp of the last
 * request start is the one state that changes between calls, and m_pacing guards it.
 */
#include "LibraryCore/MusicBrainz/MusicBrainzWS2Client.h"

#include <cmath>
#include <QJsonDocument>
#include <QJsonObject>

#include "LibraryCore/MusicBrainz/MusicBrainzErrors.h"
#include "LibraryCore/MusicBrainz/MusicBrainzPayload.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/HttpGetter.h"
#include "LibraryCore/Support/Sleeper.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {
namespace {

// QUrlQuery leaves "+" raw, which the service reads as a blank; every value is encoded here.
QString queryItem(QStringView name, const QString& value)
{
    return name.toString() + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
}

std::optional<double> retryAfterSeconds(const std::optional<QByteArray>& header)
{
    if (!header)
        return std::nullopt;
    bool ok = false;
    const double seconds = header->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    return std::min(seconds, MusicBrainzWS2Client::maximumRetryAfterSeconds);
}

} // namespace

// The getter, clock and sleeper are held by reference and must outlive the client.
MusicBrainzWS2Client::MusicBrainzWS2Client(QString userAgent, QUrl baseUrl, HttpGetter& http, const Clock& clock,
                                           Sleeper& sleeper)
    : m_userAgent(std::move(userAgent)), m_baseUrl(std::move(baseUrl)), m_http(http), m_clock(clock), m_sleeper(sleeper)
{
}

QString MusicBrainzWS2Client::userAgent(QStringView version, QStringView contact)
{
    QString trimmed = Text::trimmed(version);
    if (trimmed.isEmpty())
        trimmed = QStringLiteral("0");
    return QStringLiteral("Kavro/") + trimmed + QStringLiteral(" ( ") + contact.toString() + QStringLiteral(" )");
}

bool MusicBrainzWS2Client::shouldRetry(const std::exception& error)
{
    if (const auto* http = dynamic_cast<const MusicBrainzHTTPError*>(&error))
        return http->statusCode() == 429 || (http->statusCode() >= 500 && http->statusCode() <= 599);
    if (const auto* transport = dynamic_cast<const HttpTransportError*>(&error)) {
        using Kind = HttpTransportError::Kind;
        switch (transport->kind()) {
        case Kind::badServerResponse:
        case Kind::timedOut:
        case Kind::cannotConnectToHost:
        case Kind::networkConnectionLost:
        case Kind::notConnectedToInternet: return true;
        default: return false;
        }
    }
    // Other exceptions, a cancel among them, end the call without another try.
    return false;
}

// The attempt counts from 0. A 503 waits 1.2 × 1.5 = 1.8 s, then 3.6 s; a 429 waits 1.2 s, then
// 2.4 s; a Retry-After of 10 raises any of these to 10 s. A null error gives the plain backoff,
// since a dynamic_cast of null is null.
double MusicBrainzWS2Client::retryBackoffSeconds(int attempt, const std::exception* error)
{
    double factor = 1.0;
    std::optional<double> asked;
    if (const auto* http = dynamic_cast<const MusicBrainzHTTPError*>(error)) {
        if (http->statusCode() >= 500 && http->statusCode() <= 599)
            factor = 1.5;
        asked = http->retryAfterSeconds();
    } else if (const auto* transport = dynamic_cast<const HttpTransportError*>(error)) {
        if (transport->kind() == HttpTransportError::Kind::badServerResponse)
            factor = 1.5;
    }
    const double backoff = std::pow(2.0, attempt) * 1.2 * factor;
    return asked ? std::max(backoff, *asked) : backoff;
}

QUrl MusicBrainzWS2Client::searchUrl(const QString& query) const
{
    QUrl url = m_baseUrl;
    url.setPath(QStringLiteral("/ws/2/recording/"));
    url.setQuery(queryItem(u"query", query) + u'&' + queryItem(u"limit", QString::number(searchResultLimit)) + u'&'
                     + queryItem(u"fmt", QStringLiteral("json")),
                 QUrl::StrictMode);
    return url;
}

// Strict mode takes the path as already encoded. setPath's default mode would encode the percent
// signs again, so an MBID "a/b" would go out as "a%252Fb" and not "a%2Fb".
QUrl MusicBrainzWS2Client::lookupUrl(QStringView kind, const QString& mbid, QStringView inc) const
{
    QUrl url = m_baseUrl;
    // The MBID is one path segment, whatever it holds.
    url.setPath(QStringLiteral("/ws/2/") + kind.toString() + u'/' + QString::fromLatin1(QUrl::toPercentEncoding(mbid)),
                QUrl::StrictMode);
    url.setQuery(queryItem(u"fmt", QStringLiteral("json")) + u'&' + queryItem(u"inc", inc.toString()), QUrl::StrictMode);
    return url;
}

void MusicBrainzWS2Client::sleepOrThrow(double seconds)
{
    if (!m_sleeper.sleepFor(seconds))
        throw MusicBrainzCancelledError();
}

// The caller must hold m_pacing. The first request finds no stamp and goes at once. With the last
// start at 10.0 and the clock at 10.4, it sleeps 0.7 s, then reads the clock again in case the
// sleep was short.
void MusicBrainzWS2Client::waitForPacing()
{
    // Held through the wait and the stamp: a second caller re-reads the stamp after the first one.
    while (m_lastRequestStart) {
        const double elapsed = m_clock.monotonicSeconds() - *m_lastRequestStart;
        if (elapsed >= minimumIntervalSeconds)
            break;
        sleepOrThrow(minimumIntervalSeconds - elapsed);
    }
    // Starts are stamped, not ends, so an answer that took 2 s leaves no wait for the next
    // request.
    m_lastRequestStart = m_clock.monotonicSeconds();
}

QByteArray MusicBrainzWS2Client::getOnce(const QUrl& url)
{
    {
        // The lock ends before the request is sent: concurrent requests may overlap, while their
        // starts stay apart.
        std::lock_guard lock(m_pacing);
        // Asked here because waitForPacing notices a cancel only when it has to sleep.
        if (m_sleeper.isCancelled())
            throw MusicBrainzCancelledError();
        waitForPacing();
    }
    if (!url.isValid() || url.host().isEmpty())
        throw HttpTransportError(HttpTransportError::Kind::badURL, QStringLiteral("bad URL %1").arg(url.toString()));
    const HttpResponse response = m_http.get(
        url, {{"User-Agent", m_userAgent.toUtf8()}, {"Accept", "application/json"}}, requestTimeoutMilliseconds);
    if (response.statusCode < 200 || response.statusCode > 299)
        throw MusicBrainzHTTPError(response.statusCode, retryAfterSeconds(response.retryAfter));
    // A successful status can still carry an error object. It is reported as a 503, which makes it
    // retryable with the longer backoff.
    const QJsonDocument document = QJsonDocument::fromJson(response.body);
    if (document.isObject() && document.object().contains(QLatin1String("error")))
        throw MusicBrainzHTTPError(503, retryAfterSeconds(response.retryAfter));
    return response.body;
}

// The hits pointer must not be null when decodeAsSearch is set. Parsing inside the try lets a
// parse error that shouldRetry accepts fetch the search again; the detail lookups parse after this
// returns, outside the loop.
QByteArray MusicBrainzWS2Client::getWithRetries(const QUrl& url, bool decodeAsSearch, QList<MusicBrainzRecordingHit>* hits)
{
    for (int attempt = 0;; ++attempt) {
        try {
            QByteArray body = getOnce(url);
            if (decodeAsSearch)
                *hits = MusicBrainzRecordingSearchPayload::parse(body);
            return body;
        } catch (const std::exception& error) {
            // Attempts 0, 1 and 2 are made; the third failure is passed on. The bare throw keeps
            // the exception's real type for the caller.
            if (!shouldRetry(error) || attempt + 1 >= maximumTries)
                throw;
            // The next getOnce still applies the pacing after this wait. A cancel throws out of
            // the handler and leaves the loop.
            sleepOrThrow(retryBackoffSeconds(attempt, &error));
        }
    }
}

QList<MusicBrainzRecordingHit> MusicBrainzWS2Client::searchRecording(const QString& query)
{
    QList<MusicBrainzRecordingHit> hits;
    getWithRetries(searchUrl(query), true, &hits);
    return hits;
}

MusicBrainzRecordingDetail MusicBrainzWS2Client::fetchRecordingDetail(const QString& recordingMBID)
{
    const QByteArray body = getWithRetries(lookupUrl(u"recording", recordingMBID, u"artist-rels+work-rels+tags+genres+isrcs"),
                                           false, nullptr);
    return MusicBrainzLookupPayload::parseRecordingDetail(body);
}

MusicBrainzReleaseDetail MusicBrainzWS2Client::fetchReleaseDetail(const QString& releaseMBID)
{
    const QByteArray body = getWithRetries(lookupUrl(u"release", releaseMBID, u"labels"), false, nullptr);
    return MusicBrainzLookupPayload::parseReleaseDetail(body);
}

} // namespace kavro
