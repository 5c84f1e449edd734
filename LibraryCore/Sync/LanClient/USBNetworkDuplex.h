// The phone's end of the USB tunnel: the hub dialled the phone (through usbmuxd) and the host
// application accepted the connection, but the phone asks and the hub answers, one request frame
// and its one reply frame at a time, as on the network. Requests wait until the socket is
// connected, then run strictly in the order given; a lost connection fails the one in flight and
// every later request with the same error, and is reported once through onDisconnected. A failed
// or closed duplex stays so: a new tunnel needs a new duplex. Main thread; the duplex owns the
// socket and aborts it when it goes.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "LibraryCore/Sync/LANFrameReader.h"

namespace kavro {

class USBNetworkDuplex final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(const QByteArray& reply, std::exception_ptr error)>;

    explicit USBNetworkDuplex(QTcpSocket* socket, QObject* parent = nullptr);
    ~USBNetworkDuplex() override;

    // Queues the request; done runs once, with the reply or the error (never inside this call).
    void performRPC(const QByteArray& request, Done done);
    // Ends the duplex: waiting and later requests fail with connectionClosed.
    void close();

    bool isReady() const noexcept { return m_ready; }
    bool isClosed() const noexcept { return m_closed; }
    // Exchanges completed, in order; for tools that follow the tunnel.
    int completedCount() const noexcept { return m_completed; }

    // Called once when the connection is lost (not again after close() of a failed duplex).
    std::function<void()> onDisconnected;

private:
    struct Pending {
        QByteArray request;
        Done done;
    };
    void becameReady();
    void pump();
    void readReply();
    void fail(std::exception_ptr error, bool notifyDisconnect);
    void finishCurrent(const QByteArray& reply, std::exception_ptr error);

    QPointer<QTcpSocket> m_socket;
    LANFrameReader m_reader;
    std::deque<Pending> m_pending;
    std::optional<Pending> m_inFlight;
    std::exception_ptr m_failure;
    bool m_ready = false;
    bool m_closed = false;
    int m_completed = 0;
};

} // namespace kavro
