// The proof that ties a sync or blob request to the secret its device got at pairing: the standard
// Base64 of HMAC-SHA256, keyed with the 32 secret bytes, over the device id, a line feed, the
// request time text exactly as sent, a line feed and the decimal target (the sync cursor's
// changeId, or the blob's macTrackId). The time text must be whole-second ISO 8601 within 300 s of
// the hub's clock. Because the body is not covered, the hub also refuses a proof it has already
// accepted while it could still pass the window (LANRequestReplayGuard).
//
// A reply to a proven request that asked for it ("proveReply") is proven back: its payload ends in
// the 32 bytes of HMAC-SHA256, keyed with the same secret, over "kavro-lan-reply", a line feed, the
// request's proof text, a line feed and the payload's other bytes. A host that does not hold the
// secret cannot answer in the hub's place, nor send the reply to another request. Stateless
// functions and small state objects; any thread (each object on one thread at a time).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>

namespace kavro {

namespace LANRequestProof {

inline constexpr int windowSeconds = 300;

enum class Verdict {
    valid,
    mismatch,     // absent, not 44 characters of canonical Base64 of 32 bytes, or another HMAC
    invalidTime,  // the proven text is not a whole-second ISO 8601 date
    outsideWindow // more than windowSeconds before or after now
};

// A request for a part of a file proves its offset too: a line feed and its decimal text after the
// target, so each part of one file has a proof of its own within one second.
QString make(const QString& deviceId, const QString& requestTime, qint64 target, const QByteArray& sharedSecret,
             std::optional<qint64> partOffset = std::nullopt);
// The proof is compared in constant time; a device with an empty secret never proves anything.
Verdict check(QStringView proof, const QString& deviceId, const QString& requestTime, qint64 target,
              const QByteArray& sharedSecret, const QDateTime& now, std::optional<qint64> partOffset = std::nullopt);
bool verify(QStringView proof, const QString& deviceId, const QString& requestTime, qint64 target,
            const QByteArray& sharedSecret, const QDateTime& now, std::optional<qint64> partOffset = std::nullopt);

// Equal lengths compared without an early exit.
bool constantTimeEquals(QByteArrayView a, QByteArrayView b) noexcept;
// Exactly 44 characters of standard Base64 (padded) that decode to 32 bytes and encode back the
// same; otherwise empty.
QByteArray strictBase64Of32Bytes(QStringView text);

} // namespace LANRequestProof

namespace LANReplyProof {

inline constexpr qsizetype size = 32;

// The proof of a reply body, bound to the request's proof.
QByteArray make(const QByteArray& sharedSecret, QStringView requestProof, QByteArrayView body);
// The body of a payload whose last 32 bytes prove it; none otherwise (compared in constant time).
std::optional<QByteArrayView> verifiedBody(QByteArrayView payload, const QByteArray& sharedSecret, QStringView requestProof);

// The same proof over a body that comes in pieces (a blob streamed from or to a file), at the
// speed of the processor's SHA-256 (libcrypto): a file's bytes cost the link nothing to prove.
class Builder {
public:
    Builder(const QByteArray& sharedSecret, QStringView requestProof);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    void add(QByteArrayView bytes);
    // The proof of what was added; the builder is spent.
    QByteArray result();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace LANReplyProof

// The served (device, proof) pairs still inside the window, so a captured request cannot be sent
// again with another body. A proof is recorded once its request was served, so a refused one may
// be sent again. Entries leave once their request time is more than the window behind, the
// earliest first: a check costs no pass over the thousands a sync of thousands of files records.
class LANRequestReplayGuard {
public:
    // The pair was recorded and could still pass the window.
    bool wasServed(const QString& deviceId, const QString& proof, const QDateTime& now);
    void record(const QString& deviceId, const QString& proof, const QDateTime& requestTime);
    // False when the pair was served before and could still pass the window; otherwise records it.
    bool admit(const QString& deviceId, const QString& proof, const QDateTime& requestTime, const QDateTime& now);
    qsizetype size() const noexcept { return m_expiries.size(); }

private:
    QHash<QString, qint64> m_expiries;       // "deviceId\nproof" -> when it can no longer pass (ms since 1970)
    std::multimap<qint64, QString> m_byExpiry; // the same by expiry; a key's older entries are left to pass
};

} // namespace kavro
