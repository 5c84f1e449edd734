// The frame every message between the hub and a companion device travels in: a 4-byte big-endian
// payload length (1 to 0x20000000) and the payload, nothing between frames. Framing and sending on
// a QTcpSocket; LANFrameReader gathers incoming frames, LANSocketDuplex carries them on a plain
// socket descriptor. LANFramedTransportError is the one error of the frame layer and of the blob
// layout; its sentences reach the user on either side. Stateless; any thread (a socket on its own).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "LibraryCore/Support/Error.h"

class QTcpSocket;

namespace kavro {

class LANFramedTransportError : public Error {
public:
    enum class Kind {
        payloadTooLarge,  // length: the length refused
        invalidLength,    // length: the length read, or the one that did not fit
        connectionClosed, // the stream ended before the whole message
    };

    static LANFramedTransportError payloadTooLarge(qint64 length) { return {Kind::payloadTooLarge, length}; }
    static LANFramedTransportError invalidLength(qint64 length) { return {Kind::invalidLength, length}; }
    static LANFramedTransportError connectionClosed() { return {Kind::connectionClosed, 0}; }

    Kind kind() const noexcept { return m_kind; }
    qint64 length() const noexcept { return m_length; }
    std::optional<QString> userFacingDescription() const override { return description(); }

    friend bool operator==(const LANFramedTransportError& a, const LANFramedTransportError& b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_length == b.m_length;
    }

private:
    LANFramedTransportError(Kind kind, qint64 length);
    static QString describe(Kind kind, qint64 length);

    Kind m_kind;
    qint64 m_length;
};

namespace LANFramedTransport {

inline constexpr quint32 maxPayloadBytes = 0x20000000;

// The 4-byte big-endian length and a copy of the payload. An empty payload gives 00 00 00 00 (which
// every receiver refuses). Longer than maxPayloadBytes: payloadTooLarge, before anything is made.
QByteArray frame(QByteArrayView payload);
// Frames the payload and hands the whole frame to the socket in one write. payloadTooLarge leaves
// the socket untouched.
void sendFrame(QTcpSocket& socket, QByteArrayView payload);

} // namespace LANFramedTransport

} // namespace kavro
