// One request and its reply over a TCP connection of its own, finished exactly once by the first of
// the whole reply, a connection or framing error, and the progress deadline: the connection must
// be made within it, and then no byte may take longer than it to come.
#include <QTcpSocket>

#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANReplySink.h"
#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"

namespace kavro {

namespace {

class FramedExchange final : public QObject {
public:
    FramedExchange(const LANHubEndpoint& endpoint, QByteArray request, std::shared_ptr<LANReplySink> sink, Scheduler& scheduler,
                   double deadlineSeconds, KavroLANClientController::Progress progress, KavroLANClientController::ExchangeDone done,
                   QObject* parent)
        : QObject(parent), m_request(std::move(request)), m_sink(std::move(sink)), m_scheduler(scheduler), m_deadline(deadlineSeconds),
          m_progress(std::move(progress)), m_done(std::move(done))
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            m_connected = true;
            touch();
            try {
                LANFramedTransport::sendFrame(*m_socket, m_request);
            } catch (...) {
                finish(std::current_exception());
            }
            m_request.clear();
        });
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { touch(); });
        connect(m_socket, &QTcpSocket::readyRead, this, &FramedExchange::readReply);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // A close and a reset both read as the remote host closing: the reply ended early.
            if (error == QAbstractSocket::RemoteHostClosedError)
                closedByHub();
            else
                finish(std::make_exception_ptr(LANNetworkError::socket(error, m_socket->errorString())));
        });
        connect(m_socket, &QTcpSocket::disconnected, this, &FramedExchange::closedByHub);
        touch();
        watch(m_deadline);
        m_socket->connectToHost(endpoint.host, endpoint.port);
    }

private:
    void touch() { m_lastProgress = m_scheduler.clock().monotonicSeconds(); }

    // The deadline runs from the last sign of progress: each check looks again when it is due.
    void watch(double afterSeconds)
    {
        m_scheduler.post(
            [this] {
                if (!m_done)
                    return;
                const double idle = m_scheduler.clock().monotonicSeconds() - m_lastProgress;
                if (idle < m_deadline)
                    return watch(m_deadline - idle);
                finish(std::make_exception_ptr(m_connected ? LANClientError::hubStoppedAnswering(int(m_deadline))
                                                           : LANClientError::connectionTimedOut()));
            },
            afterSeconds, this);
    }

    void readReply()
    {
        if (!m_done)
            return;
        try {
            char buffer[65536];
            while (m_socket->bytesAvailable() > 0 && m_sink->wanted() > 0) {
                const qint64 n = m_socket->read(buffer, std::min<qint64>({qint64(sizeof buffer), m_socket->bytesAvailable(), m_sink->wanted()}));
                if (n <= 0)
                    break;
                m_sink->take(QByteArrayView(buffer, n));
                touch();
            }
        } catch (...) {
            finish(std::current_exception());
            return;
        }
        if (m_progress)
            m_progress(m_sink->receivedBytes(), m_sink->expectedBytes());
        if (m_sink->wanted() == 0)
            finish(nullptr);
    }

    void closedByHub()
    {
        if (!m_done)
            return;
        readReply();
        if (m_done)
            finish(std::make_exception_ptr(LANClientError::connectionLost()));
    }

    void finish(std::exception_ptr error)
    {
        if (!m_done)
            return;
        const KavroLANClientController::ExchangeDone done = std::move(m_done);
        m_done = nullptr;
        m_progress = nullptr;
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
        done(error);
    }

    QByteArray m_request;
    std::shared_ptr<LANReplySink> m_sink;
    Scheduler& m_scheduler;
    double m_deadline;
    KavroLANClientController::Progress m_progress;
    KavroLANClientController::ExchangeDone m_done;
    QTcpSocket* m_socket = nullptr;
    bool m_connected = false;
    double m_lastProgress = 0;
};

} // namespace

void KavroLANClientController::sendFramed(const QByteArray& request, const std::optional<LANHubEndpoint>& endpoint,
                                          std::shared_ptr<LANReplySink> sink, Progress progress, ExchangeDone done)
{
    if (!endpoint) {
        done(std::make_exception_ptr(LANClientError::connectionTimedOut()));
        return;
    }
    new FramedExchange(*endpoint, request, std::move(sink), m_scheduler, progressDeadlineSeconds, std::move(progress), std::move(done), this);
}

void KavroLANClientController::sendFramed(const QByteArray& request, const std::optional<LANHubEndpoint>& endpoint, FrameDone done)
{
    auto sink = std::make_shared<LANFrameSink>();
    sendFramed(request, endpoint, sink, {}, [sink, done = std::move(done)](std::exception_ptr error) {
        done(error ? QByteArray() : sink->takeFrame(), error);
    });
}

} // namespace kavro
