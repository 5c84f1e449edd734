/*
 * Moves length-prefixed frames over one blocking descriptor. Sends and receives take m_lock, check
 * m_closed, then use private helpers that lock nothing themselves. m_lock is not recursive, which
 * is why performRPC calls receiveLocked and not receiveFrame. interrupt() takes only
 * m_descriptorLock, so it can break a call that holds m_lock.
 */
#include "LibraryCore/Sync/LANSocketDuplex.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <QtEndian>

namespace kavro {

namespace {

constexpr qsizetype kScratchBytes = 65536;

} // namespace

LANSocketDuplex::~LANSocketDuplex()
{
    // No other user remains: no lock.
    if (!m_closed)
        ::close(m_fd);
}

void LANSocketDuplex::requireOpen() const
{
    if (m_closed)
        throw LANFramedTransportError::connectionClosed();
}

void LANSocketDuplex::writeAll(QByteArrayView data)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        // send() with MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE that ends
        // the process. A descriptor that is no socket takes a plain write.
        ssize_t n = ::send(m_fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(m_fd, data.constData() + sent, size_t(data.size() - sent));
        if (n < 0 && errno == EINTR)
            continue;
        // An expired send deadline ends here too: send() then returns -1 with EAGAIN.
        if (n <= 0)
            throw LANFramedTransportError::connectionClosed();
        sent += n;
    }
}

QByteArray LANSocketDuplex::readExact(qsizetype count)
{
    // The result grows with what arrives, not with what the peer announced.
    QByteArray result;
    if (count <= 0)
        return result;
    QByteArray scratch(std::min(count, kScratchBytes), Qt::Uninitialized);
    while (result.size() < count) {
        const size_t want = size_t(std::min<qsizetype>(scratch.size(), count - result.size()));
        const ssize_t n = ::read(m_fd, scratch.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        // 0 is the end of the stream; a partly gathered result is dropped with the throw.
        if (n <= 0)
            throw LANFramedTransportError::connectionClosed();
        result.append(scratch.constData(), n);
    }
    return result;
}

QByteArray LANSocketDuplex::receiveLocked(quint32 maximumPayloadBytes)
{
    requireOpen();
    const QByteArray prefix = readExact(4);
    const quint32 length = qFromBigEndian<quint32>(prefix.constData());
    const quint32 limit = std::min(maximumPayloadBytes, LANFramedTransport::maxPayloadBytes);
    // Unsigned wrap folds both bounds into one test. With a limit of 10, length 10 gives 9 and
    // passes, 11 gives 10 and fails, and 0 wraps to 4294967295 and fails. It runs before any
    // payload is read.
    if (length - 1u >= limit)
        throw LANFramedTransportError::invalidLength(length);
    return readExact(qsizetype(length));
}

void LANSocketDuplex::sendFrame(QByteArrayView payload)
{
    std::lock_guard lock(m_lock);
    requireOpen();
    writeAll(LANFramedTransport::frame(payload));
}

void LANSocketDuplex::sendStreamed(QByteArrayView head, const std::function<QByteArray()>& next)
{
    // next() runs with the lock held, so it must not call a locking method of this duplex: that
    // would deadlock.
    std::lock_guard lock(m_lock);
    requireOpen();
    writeAll(head);
    for (QByteArray piece = next(); !piece.isEmpty(); piece = next())
        writeAll(piece);
}

void LANSocketDuplex::setSendDeadline(int milliseconds) noexcept
{
    // 1500 ms becomes 1 s and 500000 µs.
    const timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

QByteArray LANSocketDuplex::receiveFrame(quint32 maximumPayloadBytes)
{
    std::lock_guard lock(m_lock);
    return receiveLocked(maximumPayloadBytes);
}

QByteArray LANSocketDuplex::performRPC(QByteArrayView request, quint32 maximumReplyBytes)
{
    std::lock_guard lock(m_lock);
    requireOpen();
    writeAll(LANFramedTransport::frame(request));
    return receiveLocked(maximumReplyBytes);
}

void LANSocketDuplex::close()
{
    // Waits for a send or receive in progress; to close while one is blocked, call interrupt()
    // first. m_closed stays false after interrupt(), so the descriptor is still closed here or in
    // the destructor.
    std::lock_guard lock(m_lock);
    std::lock_guard descriptor(m_descriptorLock);
    if (m_closed)
        return;
    ::close(m_fd);
    m_closed = true;
}

void LANSocketDuplex::interrupt() noexcept
{
    std::lock_guard descriptor(m_descriptorLock);
    if (!m_closed)
        ::shutdown(m_fd, SHUT_RDWR);
}

} // namespace kavro
