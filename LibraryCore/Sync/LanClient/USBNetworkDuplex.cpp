/*
 * Runs queued requests one at a time over a socket and hands each caller its outcome. A request
 * goes from m_pending through pump into m_inFlight; readReply feeds incoming bytes to its sink
 * until the sink wants no more, then finishCurrent reports it and queues the next pump. Errors
 * from the socket, the progress watch or the sink meet in fail, which keeps the first as m_failure
 * and empties the queue. Callbacks may add requests, so waiting lists are swapped out before their
 * callbacks run.
 */
#include "LibraryCore/Sync/LanClient/USBNetworkDuplex.h"

#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LanClient/LANClientError.h"

namespace kavro {

USBNetworkDuplex::USBNetworkDuplex(QTcpSocket* socket, QObject* parent, Scheduler* scheduler, double progressDeadlineSeconds)
    : QObject(parent), m_socket(socket), m_scheduler(scheduler ? *scheduler : Scheduler::main()), m_watch(progressDeadlineSeconds)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::connected, this, &USBNetworkDuplex::becameReady);
    connect(socket, &QTcpSocket::readyRead, this, &USBNetworkDuplex::readReply);
    connect(socket, &QTcpSocket::bytesWritten, this, &USBNetworkDuplex::moved);
    // A lost connection can bring both errorOccurred and disconnected: the first to come sets the
    // error and notifies the owner, the second changes neither.
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            fail(std::make_exception_ptr(LANClientError::connectionLost()), true);
        else
            fail(std::make_exception_ptr(LANNetworkError::socket(error, m_socket ? m_socket->errorString() : QString())), true);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { fail(std::make_exception_ptr(LANClientError::connectionLost()), true); });
    // A socket already connected will not emit connected again. The call is queued, so the owner
    // can set onDisconnected and add requests first.
    if (socket->state() == QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &USBNetworkDuplex::becameReady, Qt::QueuedConnection);
}

USBNetworkDuplex::~USBNetworkDuplex()
{
    if (m_socket) {
        // Disconnected first, because abort can emit disconnected, which would run fail and the
        // owner's callbacks from inside the destructor.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void USBNetworkDuplex::performRPC(const QByteArray& request, std::shared_ptr<LANReplySink> sink, Progress progress, Done done)
{
    m_pending.push_back({request, std::move(sink), std::move(progress), std::move(done)});
    // Queued even on a closed or failed duplex, so a refusal too reaches done after this call has
    // returned.
    QMetaObject::invokeMethod(this, &USBNetworkDuplex::pump, Qt::QueuedConnection);
}

void USBNetworkDuplex::performRPC(const QByteArray& request, FrameDone done)
{
    auto sink = std::make_shared<LANFrameSink>();
    performRPC(request, sink, {}, [sink, done = std::move(done)](std::exception_ptr error) {
        done(error ? QByteArray() : sink->takeFrame(), error);
    });
}

void USBNetworkDuplex::close()
{
    if (m_closed)
        return;
    // Set before the callbacks, so a request that one of them adds is refused by the next pump
    // with connectionClosed.
    m_closed = true;
    std::deque<Pending> waiting;
    waiting.swap(m_pending);
    for (Pending& pending : waiting)
        pending.done(std::make_exception_ptr(LANFramedTransportError::connectionClosed()));
    if (m_socket)
        m_socket->abort(); // its disconnection fails what is in flight and tells the owner
}

void USBNetworkDuplex::becameReady()
{
    if (m_failure || m_closed || m_ready)
        return;
    m_ready = true;
    pump();
}

void USBNetworkDuplex::moved(qint64 bytes)
{
    m_watch.moved(m_scheduler.clock().monotonicSeconds(), bytes);
}

void USBNetworkDuplex::watch(double afterSeconds, quint64 exchange)
{
    // The number ties a look to its exchange: once that one is over, a leftover look returns and
    // its chain ends. With a 20-second deadline the first look is at 20; if the last byte came at
    // 15, the next is at 35, and with nothing since then it finds 20 silent seconds and fails the
    // duplex.
    m_scheduler.post(
        [this, exchange] {
            if (!m_inFlight || exchange != m_exchange)
                return;
            const LANProgressWatch::Look look = m_watch.look(m_scheduler.clock().monotonicSeconds());
            if (look.verdict == LANProgressWatch::Verdict::moving)
                return watch(look.nextInSeconds, exchange);
            // Half-open or trickling: nothing later on this tunnel would come either.
            fail(std::make_exception_ptr(look.verdict == LANProgressWatch::Verdict::silent
                                             ? LANClientError::hubStoppedAnswering(int(m_watch.deadlineSeconds()))
                                             : LANClientError::linkTooSlow(int(m_watch.windowSeconds()), m_watch.floorBytes())),
                 true);
            // After fail, so m_failure already holds the reason and the disconnection that abort
            // causes cannot put connectionLost in its place.
            if (m_socket)
                m_socket->abort();
        },
        afterSeconds, this);
}

void USBNetworkDuplex::pump()
{
    if (m_inFlight || m_pending.empty())
        return;
    if (m_closed || m_failure) {
        const std::exception_ptr error =
            m_closed ? std::make_exception_ptr(LANFramedTransportError::connectionClosed()) : m_failure;
        std::deque<Pending> waiting;
        waiting.swap(m_pending);
        for (Pending& pending : waiting)
            pending.done(error);
        return;
    }
    if (!m_ready)
        return;
    m_inFlight = std::move(m_pending.front());
    m_pending.pop_front();
    ++m_exchange;
    m_watch.start(m_scheduler.clock().monotonicSeconds());
    watch(m_watch.deadlineSeconds(), m_exchange);
    try {
        LANFramedTransport::sendFrame(*m_socket, m_inFlight->request);
    } catch (...) {
        finishCurrent(std::current_exception());
        return;
    }
    readReply(); // a reply may already wait
}

void USBNetworkDuplex::readReply()
{
    if (!m_inFlight || !m_socket)
        return;
    LANReplySink& sink = *m_inFlight->sink;
    try {
        char buffer[65536];
        // Never past the reply: what follows it on the stream is the next one's.
        while (m_socket->bytesAvailable() > 0 && sink.wanted() > 0) {
            // With 25 bytes waiting and 10 wanted to end the reply, 10 are read and 15 stay in the
            // socket for the next request.
            const qint64 n = m_socket->read(buffer, std::min<qint64>({qint64(sizeof buffer), m_socket->bytesAvailable(), sink.wanted()}));
            if (n <= 0)
                break;
            sink.take(QByteArrayView(buffer, n));
            moved(n);
        }
    } catch (...) {
        // Out of step (or the reply given up on): nothing later on this stream can be trusted, and
        // the hub's end learns it at once, so it dials again.
        const std::exception_ptr error = std::current_exception();
        finishCurrent(error);
        fail(error, true);
        if (m_socket)
            m_socket->abort();
        return;
    }
    if (m_inFlight->progress)
        m_inFlight->progress(sink.receivedBytes(), sink.expectedBytes());
    if (sink.wanted() == 0)
        finishCurrent(nullptr);
}

void USBNetworkDuplex::finishCurrent(std::exception_ptr error)
{
    if (!m_inFlight)
        return;
    // Taken out and cleared before done runs: if done closes the duplex, the abort leads to fail,
    // which then finds nothing in flight and cannot report this request twice.
    Pending current = std::move(*m_inFlight);
    m_inFlight.reset();
    if (!error)
        ++m_completed;
    current.done(error);
    QMetaObject::invokeMethod(this, &USBNetworkDuplex::pump, Qt::QueuedConnection);
}

void USBNetworkDuplex::fail(std::exception_ptr error, bool notifyDisconnect)
{
    const bool skipNotification = m_failure && m_closed;
    const bool alreadyFailed = bool(m_failure);
    if (!alreadyFailed)
        m_failure = error;
    m_ready = false;
    // Comes before the swap below, so requests that this done adds are failed in the same pass.
    finishCurrent(m_failure);
    std::deque<Pending> waiting;
    waiting.swap(m_pending);
    for (Pending& pending : waiting)
        pending.done(m_closed ? std::make_exception_ptr(LANFramedTransportError::connectionClosed()) : m_failure);
    if (notifyDisconnect && !skipNotification && !alreadyFailed && onDisconnected)
        onDisconnected();
}

} // namespace kavro
