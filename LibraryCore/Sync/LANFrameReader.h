// Gathers the frames of one incoming byte stream as they arrive (what QTcpSocket::readyRead
// brings), under a payload limit given per use: 0x20000000 for a blob reply, a small one for a
// hub's requests. The buffer grows with the bytes that came, never with the length announced, so a
// peer's four bytes cannot make it hold more than it sent. Never asks the device for more than the
// rest of the current frame. One stream's object; not thread-safe.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include "LibraryCore/Sync/LANFramedTransport.h"

class QIODevice;

namespace kavro {

class LANFrameReader {
public:
    explicit LANFrameReader(quint32 maximumPayloadBytes = LANFramedTransport::maxPayloadBytes);

    // Takes bytes of the stream. A length of 0 or above the limit throws invalidLength(N) once the
    // four length bytes are in; the stream is then out of step and every later call throws the same.
    void append(QByteArrayView bytes);
    // Reads what the device holds, straight into the frame being gathered; throws as append does.
    void readAvailable(QIODevice& device);
    // The stream ended: throws connectionClosed when part of a frame was read (the parts are dropped).
    void finish();

    bool hasFrame() const noexcept { return !m_frames.isEmpty(); }
    // The oldest complete frame's payload; hasFrame() must be true.
    QByteArray takeFrame();

    // Bytes of an unfinished frame are held (length bytes included).
    bool isInsideFrame() const noexcept { return m_prefixHave > 0; }
    // The payload length announced for the frame being gathered; 0 while its length is incomplete.
    quint32 announcedLength() const noexcept { return m_prefixHave == 4 ? m_expected : 0; }
    // What the reader holds allocated for the frame being gathered.
    qsizetype bufferCapacity() const noexcept { return m_payload.capacity(); }
    quint32 maximumPayloadBytes() const noexcept { return m_limit; }

private:
    void takeLength();
    void growFor(qsizetype incoming);
    void completeIfWhole();
    void throwIfFailed() const;

    quint32 m_limit;
    unsigned char m_prefix[4] = {};
    int m_prefixHave = 0;
    quint32 m_expected = 0;
    QByteArray m_payload;
    QList<QByteArray> m_frames;
    std::optional<LANFramedTransportError> m_failure;
};

} // namespace kavro
