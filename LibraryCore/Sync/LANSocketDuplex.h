// Frames over a plain connected socket descriptor (the USB tunnel), with blocking POSIX reads and
// writes; owns the descriptor from construction and closes it once. Every operation holds the
// duplex's lock for its whole length, so a send and a receive from different threads never mix
// their bytes and performRPC keeps a request with its reply; a receive waiting for its peer holds it
// too. Blocks its caller: run it on QThreadPool workers only, never the main thread.
#pragma once

#include <functional>
#include <mutex>
#include <QByteArray>
#include <QByteArrayView>

#include "LibraryCore/Sync/LANFramedTransport.h"

namespace kavro {

class LANSocketDuplex {
public:
    explicit LANSocketDuplex(int fileDescriptor) noexcept : m_fd(fileDescriptor) {}
    ~LANSocketDuplex();
    LANSocketDuplex(const LANSocketDuplex&) = delete;
    LANSocketDuplex& operator=(const LANSocketDuplex&) = delete;

    // Every operation on a closed duplex throws connectionClosed without touching the descriptor.
    void sendFrame(QByteArrayView payload);
    // A whole frame made as it is written: the bytes of head (the frame's length first), then each
    // piece next gives until it gives none; next's error is thrown, the frame left cut.
    void sendStreamed(QByteArrayView head, const std::function<QByteArray()>& next);
    // A send that makes no progress for this long fails with connectionClosed (0: it waits for
    // ever): a peer that stops reading holds no sender for good.
    void setSendDeadline(int milliseconds) noexcept;
    // A length outside 1..limit throws invalidLength; the end of the stream or a read error,
    // connectionClosed. A read a signal interrupts is taken up again.
    QByteArray receiveFrame(quint32 maximumPayloadBytes = LANFramedTransport::maxPayloadBytes);
    // The request's frame and its reply's, with no other send or receive between them.
    QByteArray performRPC(QByteArrayView request, quint32 maximumReplyBytes = LANFramedTransport::maxPayloadBytes);
    // Closes the descriptor the first time; later calls do nothing.
    void close();
    // Shuts the socket down in both directions without waiting for the lock, so a receive or send
    // blocked on another thread ends (with connectionClosed) and the peer sees the end. Any thread.
    void interrupt() noexcept;

private:
    void requireOpen() const;
    void writeAll(QByteArrayView data);
    QByteArray readExact(qsizetype count);
    QByteArray receiveLocked(quint32 maximumPayloadBytes);

    const int m_fd;
    std::mutex m_lock;
    bool m_closed = false; // guarded by m_lock; also by m_descriptorLock where it is set
    // Held by close() while the descriptor goes and by interrupt(), so a shutdown never reaches a
    // number the system has handed out again.
    std::mutex m_descriptorLock;
};

} // namespace kavro
