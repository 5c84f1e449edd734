// One request and its reply over a TCP connection of its own, finished exactly once by the first of
// the whole reply, a connection or framing error, and the progress watch: the connection must be
// made within the deadline, then no byte may take longer than it to come, nor any deadline's
// window carry less than the floor.
#include <QTcpSocket>

#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANReplySink.h"
#include "LibraryCore/Sync/LanClient/KavroLANClientController.h"
#include "LibraryCore/Sync/LanClient/LANProgressWatch.h"

namespace kavro {

namespace {

// An exchange is a child of the controller that ends its own life: sendFramed creates it, socket
// signals and booked looks drive it, and finish() schedules its deletion. Once connected it sends
// the request, then feeds incoming bytes to the sink until the sink wants no more. Success, errors
// and an early close all meet in finish(). m_done doubles as the state: while it is set the
// exchange runs, and once it is empty late signals and looks do nothing.
class FramedExchange final : public QObject {
public:
    FramedExchange(const LANHubEndpoint& endpoint, QByteArray request, std::shared_ptr<LANReplySink> sink, Scheduler& scheduler,
                   double deadlineSeconds, KavroLANClientController::Progress progress, KavroLANClientController::ExchangeDone done,
                   QObject* parent)
        : QObject(parent), m_request(std::move(request)), m_sink(std::move(sink)), m_scheduler(scheduler), m_watch(deadlineSeconds),
          m_progress(std::move(progress)), m_done(std::move(done))
    {
        m_socket = new QTcpSocket(this);
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            m_connected = true;
            // Starts the watch afresh, so time spent connecting is not charged to the request and
            // its reply.
            m_watch.start(now());
            try {
                LANFramedTransport::sendFrame(*m_socket, m_request);
            } catch (...) {
                // Qt slots must not let exceptions escape into the event loop, so a failed send
                // ends the exchange here.
                finish(std::current_exception());
            }
            m_request.clear();
        });
        // Sent bytes count as progress too; otherwise a long request still going out would look
        // like silence.
        connect(m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { m_watch.moved(now(), bytes); });
        connect(m_socket, &QTcpSocket::readyRead, this, &FramedExchange::readReply);
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            // A close and a reset both read as the remote host closing: the reply ended early.
            if (error == QAbstractSocket::RemoteHostClosedError)
                closedByHub();
            else
                finish(std::make_exception_ptr(LANNetworkError::socket(error, m_socket->errorString())));
        });
        // Can follow errorOccurred for the same close; the m_done check in closedByHub makes the
        // second call harmless.
        connect(m_socket, &QTcpSocket::disconnected, this, &FramedExchange::closedByHub);
        // Runs before connectToHost, so the connection attempt itself is timed.
        m_watch.start(now());
        watch(m_watch.deadlineSeconds());
        m_socket->connectToHost(endpoint.host, endpoint.port);
    }

private:
    double now() const { return m_scheduler.clock().monotonicSeconds(); }

    // Each look at the progress books the next when it is due.
    void watch(double afterSeconds)
    {
        m_scheduler.post(
            [this] {
                // A look booked before finish() can still come due before the deferred deletion;
                // it must neither report nor book another.
                if (!m_done)
                    return;
                const LANProgressWatch::Look look = m_watch.look(now());
                const int seconds = int(m_watch.deadlineSeconds());
                switch (look.verdict) {
                case LANProgressWatch::Verdict::moving: return watch(look.nextInSeconds);
                case LANProgressWatch::Verdict::silent:
                    return finish(std::make_exception_ptr(m_connected ? LANClientError::hubStoppedAnswering(seconds)
                                                                      : LANClientError::connectionTimedOut()));
                case LANProgressWatch::Verdict::tooSlow:
                    return finish(std::make_exception_ptr(m_connected ? LANClientError::linkTooSlow(int(m_watch.windowSeconds()), m_watch.floorBytes())
                                                                      : LANClientError::connectionTimedOut()));
                }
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
                // Capped by what the sink wants, so bytes past the reply's end are never handed to
                // it. With 100000 bytes available and 200000 wanted, the passes read 65536 and
                // then 34464.
                const qint64 n = m_socket->read(buffer, std::min<qint64>({qint64(sizeof buffer), m_socket->bytesAvailable(), m_sink->wanted()}));
                if (n <= 0)
                    break;
                m_sink->take(QByteArrayView(buffer, n));
                m_watch.moved(now(), n);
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
        // Bytes that came before the close may still be buffered and may complete the reply; then
        // readReply finishes with success and m_done is empty below.
        readReply();
        if (m_done)
            finish(std::make_exception_ptr(LANClientError::connectionLost()));
    }

    void finish(std::exception_ptr error)
    {
        if (!m_done)
            return;
        const KavroLANClientController::ExchangeDone done = std::move(m_done);
        // A moved-from callable need not test as empty, so it is cleared explicitly.
        m_done = nullptr;
        m_progress = nullptr;
        // Must precede abort(), whose own signals would otherwise come back into this object.
        m_socket->disconnect(this);
        m_socket->abort();
        // Deferred because finish() usually runs inside a signal of the socket this object owns.
        deleteLater();
        // Comes last, from a local copy, so whatever the callback does finds the exchange already
        // closed.
        done(error);
    }

    QByteArray m_request;
    std::shared_ptr<LANReplySink> m_sink;
    Scheduler& m_scheduler;
    LANProgressWatch m_watch;
    KavroLANClientController::Progress m_progress;
    KavroLANClientController::ExchangeDone m_done;
    QTcpSocket* m_socket = nullptr;
    bool m_connected = false;
};

} // namespace

void KavroLANClientController::sendFramed(const QByteArray& request, const std::optional<LANHubEndpoint>& endpoint,
                                          std::shared_ptr<LANReplySink> sink, Progress progress, ExchangeDone done)
{
    if (!endpoint) {
        // Here done runs before sendFramed returns, so callers must be ready for that.
        done(std::make_exception_ptr(LANClientError::connectionTimedOut()));
        return;
    }
    new FramedExchange(*endpoint, request, std::move(sink), m_scheduler, progressDeadlineSeconds, std::move(progress), std::move(done), this);
}

void KavroLANClientController::sendFramed(const QByteArray& request, const std::optional<LANHubEndpoint>& endpoint, FrameDone done)
{
    auto sink = std::make_shared<LANFrameSink>();
    // The callback shares the sink, which keeps it alive to hand over the frame; on error no frame
    // is taken.
    sendFramed(request, endpoint, sink, {}, [sink, done = std::move(done)](std::exception_ptr error) {
        done(error ? QByteArray() : sink->takeFrame(), error);
    });
}

} // namespace kavro
