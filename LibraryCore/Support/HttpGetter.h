// The house HTTP GET: one request, the whole of it under one timer, answered with the status, the
// body and the Retry-After header. A transport failure (no HTTP answer) throws HttpTransportError.
// QNetworkHttpGetter makes its QNetworkAccessManager in the thread that first calls it and runs a
// local event loop per request, so it serves a worker thread that has none of its own; one thread.
#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QList>
#include <QUrl>

#include "LibraryCore/Support/Error.h"

class QNetworkAccessManager;

namespace kavro {

struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
    std::optional<QByteArray> retryAfter; // the raw header value
};

class HttpTransportError : public Error {
public:
    enum class Kind { badURL, timedOut, cannotConnectToHost, networkConnectionLost, notConnectedToInternet,
                      badServerResponse, cancelled, tooLarge, other };
    HttpTransportError(Kind kind, const QString& detail) : Error(detail), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }
    std::optional<QString> userFacingDescription() const override;

private:
    Kind m_kind;
};

class HttpGetter {
public:
    virtual ~HttpGetter() = default;
    virtual HttpResponse get(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers,
                             int timeoutMilliseconds) = 0;
};

class QNetworkHttpGetter final : public HttpGetter {
public:
    // Far above any real answer of the services Kavro asks; a larger one is stopped while it comes
    // in and fails with tooLarge, so it never fills the memory.
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

    explicit QNetworkHttpGetter(qint64 maxBodyBytes = kMaxBodyBytes);
    ~QNetworkHttpGetter() override;
    HttpResponse get(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers,
                     int timeoutMilliseconds) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
    qint64 m_maxBodyBytes;
};

} // namespace kavro
