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
                      badServerResponse, cancelled, other };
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
    QNetworkHttpGetter();
    ~QNetworkHttpGetter() override;
    HttpResponse get(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers,
                     int timeoutMilliseconds) override;

private:
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace kavro
