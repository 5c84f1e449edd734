// One request and its reply over a TCP connection of its own, finished exactly once by the first of
// the reply, a connection or framing error, and the time limit.
#include <QTcpSocket>

#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Sync/LANFrameReader.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"

namespace kavro {

namespace {

class FramedExchange final : public QObject {
public:
    FramedExchange(const LANHubEndpoint& endpoint, QByteArray request, Scheduler& scheduler, double timeoutSeconds,
                   KavroLANClientController::ExchangeDone done, QObject* parent)
        : QObject(parent), m_request(std::move(request)), m_done(std::move(done))
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            try {
                LANFramedTransport::sendFrame(*m_socket, m_request);
            } catch (...) {
                finish({}, std::current_exception());
            }
            m_request.clear();
        });
        connect(m_socket, &QTcpSocket::readyRead, this, &FramedExchange::readReply);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                closedByHub();
            else
                finish({}, std::make_exception_ptr(LANNetworkError::socket(error, m_socket->errorString())));
        });
        connect(m_socket, &QTcpSocket::disconnected, this, &FramedExchange::closedByHub);
        // The limit covers connecting, sending and receiving together.
        scheduler.post([this] { finish({}, std::make_exception_ptr(LANClientError::connectionTimedOut())); }, timeoutSeconds, this);
        m_socket->connectToHost(endpoint.host, endpoint.port);
    }

private:
    void readReply()
    {
        if (!m_done)
            return;
        try {
            m_reader.readAvailable(*m_socket);
        } catch (...) {
            finish({}, std::current_exception());
            return;
        }
        if (m_reader.hasFrame())
            finish(m_reader.takeFrame(), nullptr);
    }

    void closedByHub()
    {
        if (!m_done)
            return;
        readReply();
        if (!m_done)
            return;
        try {
            m_reader.finish();
        } catch (...) {
            finish({}, std::current_exception());
            return;
        }
        finish({}, std::make_exception_ptr(LANFramedTransportError::connectionClosed()));
    }

    void finish(const QByteArray& reply, std::exception_ptr error)
    {
        if (!m_done)
            return;
        const KavroLANClientController::ExchangeDone done = std::move(m_done);
        m_done = nullptr;
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
        done(reply, error);
    }

    QByteArray m_request;
    KavroLANClientController::ExchangeDone m_done;
    QTcpSocket* m_socket = nullptr;
    LANFrameReader m_reader{LANFramedTransport::maxPayloadBytes};
};

} // namespace

void KavroLANClientController::sendFramed(const QByteArray& request, const std::optional<LANHubEndpoint>& endpoint, ExchangeDone done)
{
    if (!endpoint) {
        done({}, std::make_exception_ptr(LANClientError::connectionTimedOut()));
        return;
    }
    new FramedExchange(*endpoint, request, m_scheduler, exchangeTimeoutSeconds, std::move(done), this);
}

} // namespace kavro
