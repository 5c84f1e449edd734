// Where an exchange puts its reply's bytes as they arrive: gathered into one frame in memory
// (LANFrameSink), or a blob written to its file as it comes (DeviceLibraryBlobReceiver). The
// exchange never reads more than the sink still wants, so what follows the reply on a stream
// stays there. One exchange's object; not thread-safe.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "LibraryCore/Sync/LANFrameReader.h"

namespace kavro {

class LANReplySink {
public:
    virtual ~LANReplySink() = default;
    // The bytes still to come before the reply is whole (the rest of the length while it is not in);
    // 0 once it is.
    virtual qint64 wanted() const = 0;
    // At most wanted() bytes of the stream. Throws to end the exchange (the stream is then out of step).
    virtual void take(QByteArrayView bytes) = 0;
    // The reply's bytes taken so far, and its whole length once its length is in (0 before).
    virtual qint64 receivedBytes() const = 0;
    virtual qint64 expectedBytes() const = 0;
};

// The reply as one frame's payload, under a payload limit.
class LANFrameSink final : public LANReplySink {
public:
    explicit LANFrameSink(quint32 maximumPayloadBytes = LANFramedTransport::maxPayloadBytes) : m_reader(maximumPayloadBytes) {}

    qint64 wanted() const override
    {
        if (m_reader.hasFrame())
            return 0;
        return m_taken < 4 ? 4 - m_taken : expectedBytes() - m_taken;
    }
    void take(QByteArrayView bytes) override
    {
        for (qsizetype i = 0; i < bytes.size() && m_taken + i < 4; ++i)
            m_length = (m_length << 8) | quint8(bytes[i]);
        m_reader.append(bytes);
        m_taken += bytes.size();
    }
    qint64 receivedBytes() const override { return m_taken; }
    qint64 expectedBytes() const override { return m_taken < 4 ? 0 : 4 + qint64(m_length); }

    bool hasFrame() const noexcept { return m_reader.hasFrame(); }
    QByteArray takeFrame() { return m_reader.takeFrame(); }

private:
    LANFrameReader m_reader;
    qint64 m_taken = 0;
    quint32 m_length = 0; // announced, once its four bytes are in
};

} // namespace kavro
