/*
 * Cuts a byte stream into length-prefixed payloads with a two-stage state: while m_prefixHave is
 * below 4 the length is being read, at 4 the payload is. append and readAvailable both drive that
 * state through takeLength, growFor and completeIfWhole, and differ in where the bytes come from.
 * Whole payloads queue in m_frames until takeFrame removes them. A failure is stored before it is
 * thrown and then thrown again by later reads, while frames completed before it can still be
 * taken.
 */
#include "LibraryCore/Sync/LANFrameReader.h"

#include <algorithm>
#include <QIODevice>
#include <QtEndian>

namespace kavro {

LANFrameReader::LANFrameReader(quint32 maximumPayloadBytes) : m_limit(std::min(maximumPayloadBytes, LANFramedTransport::maxPayloadBytes)) {}

void LANFrameReader::throwIfFailed() const
{
    if (m_failure)
        throw *m_failure;
}

void LANFrameReader::takeLength()
{
    // The bytes 00 00 01 00 give 256. A length of 0 becomes 4294967295 after the subtraction
    // below, so it fails like one above the limit.
    m_expected = qFromBigEndian<quint32>(m_prefix);
    // 0 and anything above the limit in one unsigned test.
    if (m_expected - 1u >= m_limit) {
        m_failure = LANFramedTransportError::invalidLength(m_expected);
        throw *m_failure;
    }
    m_payload = QByteArray();
}

void LANFrameReader::growFor(qsizetype incoming)
{
    // With 1000 bytes filling a capacity of 1000 and 100 more arriving for a 5000-byte frame, 2000
    // is reserved.
    const qsizetype needed = m_payload.size() + incoming;
    if (needed <= m_payload.capacity())
        return;
    // At most twice what has arrived, and never past the frame's end.
    m_payload.reserve(std::min<qsizetype>(std::max(needed, m_payload.capacity() * 2), qsizetype(m_expected)));
}

void LANFrameReader::completeIfWhole()
{
    if (m_prefixHave == 4 && m_payload.size() == qsizetype(m_expected)) {
        m_frames.append(std::move(m_payload));
        m_payload = QByteArray();
        m_prefixHave = 0;
        m_expected = 0;
    }
}

void LANFrameReader::append(QByteArrayView bytes)
{
    throwIfFailed();
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (m_prefixHave < 4) {
            const qsizetype n = std::min<qsizetype>(4 - m_prefixHave, bytes.size() - at);
            std::copy_n(bytes.begin() + at, n, m_prefix + m_prefixHave);
            m_prefixHave += int(n);
            at += n;
            if (m_prefixHave == 4)
                takeLength();
            continue;
        }
        // At least 1 here, since completeIfWhole resets the state as soon as the payload is full;
        // the loop therefore always advances.
        const qsizetype n = std::min<qsizetype>(qsizetype(m_expected) - m_payload.size(), bytes.size() - at);
        growFor(n);
        m_payload.append(bytes.sliced(at, n));
        at += n;
        completeIfWhole();
    }
}

void LANFrameReader::readAvailable(QIODevice& device)
{
    throwIfFailed();
    while (device.bytesAvailable() > 0) {
        if (m_prefixHave < 4) {
            const qint64 n = device.read(reinterpret_cast<char*>(m_prefix) + m_prefixHave, 4 - m_prefixHave);
            if (n <= 0)
                return;
            m_prefixHave += int(n);
            if (m_prefixHave == 4)
                takeLength();
            continue;
        }
        const qsizetype want = std::min<qsizetype>(qsizetype(m_expected) - m_payload.size(), device.bytesAvailable());
        growFor(want);
        const qsizetype before = m_payload.size();
        m_payload.resize(before + want);
        const qint64 n = device.read(m_payload.data() + before, want);
        // A short or failed read must not leave unfilled bytes counted as payload: with 100 held
        // and 50 wanted, reading 20 leaves 120 and -1 leaves 100.
        m_payload.resize(before + std::max<qint64>(n, 0));
        if (n <= 0)
            return;
        completeIfWhole();
    }
}

void LANFrameReader::finish()
{
    throwIfFailed();
    // Even one length byte counts as a begun frame; a stream that ends between frames is no
    // failure.
    if (isInsideFrame()) {
        m_payload = QByteArray();
        m_prefixHave = 0;
        m_failure = LANFramedTransportError::connectionClosed();
        throw *m_failure;
    }
}

QByteArray LANFrameReader::takeFrame()
{
    return m_frames.takeFirst();
}

} // namespace kavro
