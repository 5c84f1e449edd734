/*
 * Lays out outgoing frames and words the errors of the frame layer. The error's constructor passes
 * the sentence from describe to its base class, so the text is fixed when the error is made.
 */
#include "LibraryCore/Sync/LANFramedTransport.h"

#include <QTcpSocket>
#include <QtEndian>

namespace kavro {

LANFramedTransportError::LANFramedTransportError(Kind kind, qint64 length)
    : Error(describe(kind, length)), m_kind(kind), m_length(length)
{
}

QString LANFramedTransportError::describe(Kind kind, qint64 length)
{
    switch (kind) {
    case Kind::payloadTooLarge: return QStringLiteral("LAN message too large (%1 bytes).").arg(length);
    case Kind::invalidLength: return QStringLiteral("Invalid LAN frame length (%1).").arg(length);
    case Kind::connectionClosed: return QStringLiteral("LAN connection closed before the full message arrived.");
    }
    return {};
}

namespace LANFramedTransport {

QByteArray frame(QByteArrayView payload)
{
    // Checked before the size is narrowed to 32 bits below, which would cut off larger values.
    if (payload.size() > qsizetype(maxPayloadBytes))
        throw LANFramedTransportError::payloadTooLarge(payload.size());
    // Left uninitialized because the two writes below cover it whole: 5 payload bytes make 9,
    // beginning 00 00 00 05.
    QByteArray framed(4 + payload.size(), Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), framed.data());
    std::copy(payload.begin(), payload.end(), framed.begin() + 4);
    return framed;
}

void sendFrame(QTcpSocket& socket, QByteArrayView payload)
{
    socket.write(frame(payload));
}

} // namespace LANFramedTransport

} // namespace kavro
