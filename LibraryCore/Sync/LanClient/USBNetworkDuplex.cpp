#include "LibraryCore/Sync/LanClient/USBNetworkDuplex.h"

#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LanClient/LANClientError.h"

namespace kavro {

USBNetworkDuplex::USBNetworkDuplex(QTcpSocket* socket, QObject* parent) : QObject(parent), m_socket(socket)
{
    socket->setParent(this);
    connect(socket, &QTcpSocket::connected, this, &USBNetworkDuplex::becameReady);
    connect(socket, &QTcpSocket::readyRead, this, &USBNetworkDuplex::readReply);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            fail(std::make_exception_ptr(LANFramedTransportError::connectionClosed()), true);
        else
            fail(std::make_exception_ptr(LANNetworkError::socket(error, m_socket ? m_socket->errorString() : QString())), true);
    });
    connect(socket, &QTcpSocket::disconnected, this,
            [this] { fail(std::make_exception_ptr(LANFramedTransportError::connectionClosed()), true); });
    if (socket->state() == QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &USBNetworkDuplex::becameReady, Qt::QueuedConnection);
}

USBNetworkDuplex::~USBNetworkDuplex()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void USBNetworkDuplex::performRPC(const QByteArray& request, Done done)
{
    m_pending.push_back({request, std::move(done)});
    QMetaObject::invokeMethod(this, &USBNetworkDuplex::pump, Qt::QueuedConnection);
}

void USBNetworkDuplex::close()
{
    if (m_closed)
        return;
    m_closed = true;
    std::deque<Pending> waiting;
    waiting.swap(m_pending);
    for (Pending& pending : waiting)
        pending.done({}, std::make_exception_ptr(LANFramedTransportError::connectionClosed()));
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
            pending.done({}, error);
        return;
    }
    if (!m_ready)
        return;
    m_inFlight = std::move(m_pending.front());
    m_pending.pop_front();
    try {
        LANFramedTransport::sendFrame(*m_socket, m_inFlight->request);
    } catch (...) {
        finishCurrent({}, std::current_exception());
        return;
    }
    readReply(); // a reply may already wait
}

void USBNetworkDuplex::readReply()
{
    if (!m_inFlight || !m_socket)
        return;
    try {
        m_reader.readAvailable(*m_socket);
    } catch (...) {
        // Out of step: nothing later on this stream can be trusted.
        const std::exception_ptr error = std::current_exception();
        finishCurrent({}, error);
        fail(error, true);
        return;
    }
    if (m_reader.hasFrame())
        finishCurrent(m_reader.takeFrame(), nullptr);
}

void USBNetworkDuplex::finishCurrent(const QByteArray& reply, std::exception_ptr error)
{
    if (!m_inFlight)
        return;
    Pending current = std::move(*m_inFlight);
    m_inFlight.reset();
    if (!error)
        ++m_completed;
    current.done(reply, error);
    QMetaObject::invokeMethod(this, &USBNetworkDuplex::pump, Qt::QueuedConnection);
}

void USBNetworkDuplex::fail(std::exception_ptr error, bool notifyDisconnect)
{
    const bool skipNotification = m_failure && m_closed;
    const bool alreadyFailed = bool(m_failure);
    if (!alreadyFailed)
        m_failure = error;
    m_ready = false;
    finishCurrent({}, m_failure);
    std::deque<Pending> waiting;
    waiting.swap(m_pending);
    for (Pending& pending : waiting)
        pending.done({}, m_closed ? std::make_exception_ptr(LANFramedTransportError::connectionClosed()) : m_failure);
    if (notifyDisconnect && !skipNotification && !alreadyFailed && onDisconnected)
        onDisconnected();
}

} // namespace kavro
