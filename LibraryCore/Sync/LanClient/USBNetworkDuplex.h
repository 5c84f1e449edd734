// The phone's end of the USB tunnel: the hub dialled the phone (through usbmuxd) and the host
// application accepted the connection, but the phone asks and the hub answers, one request frame
// and its one reply frame at a time, as on the network. Requests wait until the socket is
// connected, then run strictly in the order given; a lost connection fails the one in flight and
// every later request with the same error, and is reported once through onDisconnected. A reply
// that makes no progress for the progress deadline (no byte for that long, or too few over its
// window: LANProgressWatch) fails the duplex the same way: a tunnel that stopped carrying bytes
// without closing is as good as lost. A failed or
// closed duplex stays so: a new tunnel needs a new duplex. Main thread; the duplex owns the socket
// and aborts it when it goes.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>

#include "LibraryCore/Sync/LANReplySink.h"
#include "LibraryCore/Sync/LanClient/LANProgressWatch.h"

namespace kavro {

class Scheduler;

class USBNetworkDuplex final : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(std::exception_ptr error)>;
    using FrameDone = std::function<void(const QByteArray& reply, std::exception_ptr error)>;
    using Progress = std::function<void(qint64 received, qint64 expected)>;

    static inline constexpr double defaultProgressDeadlineSeconds = 20;

    // The scheduler's clock measures the deadline (Scheduler::main() when none).
    explicit USBNetworkDuplex(QTcpSocket* socket, QObject* parent = nullptr, Scheduler* scheduler = nullptr,
                              double progressDeadlineSeconds = defaultProgressDeadlineSeconds);
    ~USBNetworkDuplex() override;

    // Queues the request; its reply goes into the sink, and done runs once (never inside this call).
    void performRPC(const QByteArray& request, std::shared_ptr<LANReplySink> sink, Progress progress, Done done);
    // The same with the reply gathered whole.
    void performRPC(const QByteArray& request, FrameDone done);
    // Ends the duplex: waiting and later requests fail with connectionClosed.
    void close();

    bool isReady() const noexcept { return m_ready; }
    bool isClosed() const noexcept { return m_closed; }
    // Neither closed nor failed: requests may still be answered.
    bool isUsable() const noexcept { return !m_closed && !m_failure; }
    // Exchanges completed, in order; for tools that follow the tunnel.
    int completedCount() const noexcept { return m_completed; }

    // Called once when the connection is lost (not again after close() of a failed duplex).
    std::function<void()> onDisconnected;

private:
    struct Pending {
        QByteArray request;
        std::shared_ptr<LANReplySink> sink;
        Progress progress;
        Done done;
    };
    void becameReady();
    void pump();
    void readReply();
    void moved(qint64 bytes);
    void watch(double afterSeconds, quint64 exchange);
    void fail(std::exception_ptr error, bool notifyDisconnect);
    void finishCurrent(std::exception_ptr error);

    QPointer<QTcpSocket> m_socket;
    Scheduler& m_scheduler;
    LANProgressWatch m_watch;
    std::deque<Pending> m_pending;
    std::optional<Pending> m_inFlight;
    quint64 m_exchange = 0; // numbers the exchange in flight, for its deadline's checks
    std::exception_ptr m_failure;
    bool m_ready = false;
    bool m_closed = false;
    int m_completed = 0;
};

} // namespace kavro
