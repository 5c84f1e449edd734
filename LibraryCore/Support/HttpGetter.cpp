#include "LibraryCore/Support/HttpGetter.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace kavro {

std::optional<QString> HttpTransportError::userFacingDescription() const
{
    switch (m_kind) {
    case Kind::badURL: return QStringLiteral("The web address of the service is not usable.");
    case Kind::timedOut: return QStringLiteral("The service did not answer within 60 seconds.");
    case Kind::cannotConnectToHost: return QStringLiteral("Kavro could not connect to the service.");
    case Kind::networkConnectionLost: return QStringLiteral("The connection to the service was lost.");
    case Kind::notConnectedToInternet: return QStringLiteral("This computer is not connected to the internet.");
    case Kind::badServerResponse: return QStringLiteral("The service sent a broken answer.");
    case Kind::cancelled: return QStringLiteral("The request was cancelled.");
    case Kind::tooLarge: return QStringLiteral("The service sent an answer far larger than any real one, so Kavro stopped reading it.");
    case Kind::other: break;
    }
    return QStringLiteral("The request failed: %1.").arg(description());
}

QNetworkHttpGetter::QNetworkHttpGetter(qint64 maxBodyBytes) : m_maxBodyBytes(maxBodyBytes) {}
QNetworkHttpGetter::~QNetworkHttpGetter() = default;

HttpResponse QNetworkHttpGetter::get(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& headers,
                                     int timeoutMilliseconds)
{
    using Kind = HttpTransportError::Kind;
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw HttpTransportError(Kind::badURL, QStringLiteral("bad URL %1").arg(url.toString()));
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(m_manager->get(request));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (!tooLarge && (received > m_maxBodyBytes || total > m_maxBodyBytes)) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMilliseconds);
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    if (tooLarge)
        throw HttpTransportError(Kind::tooLarge, QStringLiteral("answer over %1 bytes").arg(m_maxBodyBytes));
    // An HTTP answer, whatever its status, is an answer: Qt reports 4xx and 5xx as errors too.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !timedOut) {
        HttpResponse response;
        response.statusCode = status.toInt();
        response.body = reply->readAll();
        if (reply->hasRawHeader("Retry-After"))
            response.retryAfter = reply->rawHeader("Retry-After");
        return response;
    }
    if (timedOut)
        throw HttpTransportError(Kind::timedOut, QStringLiteral("timed out after %1 ms").arg(timeoutMilliseconds));
    const QString detail = reply->errorString();
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError: throw HttpTransportError(Kind::cannotConnectToHost, detail);
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError: throw HttpTransportError(Kind::networkConnectionLost, detail);
    case QNetworkReply::NetworkSessionFailedError: throw HttpTransportError(Kind::notConnectedToInternet, detail);
    case QNetworkReply::TimeoutError: throw HttpTransportError(Kind::timedOut, detail);
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownServerError: throw HttpTransportError(Kind::badServerResponse, detail);
    case QNetworkReply::OperationCanceledError: throw HttpTransportError(Kind::cancelled, detail);
    default: throw HttpTransportError(Kind::other, detail);
    }
}

} // namespace kavro
