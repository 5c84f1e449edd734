/*
 * Makes and checks the HMAC-SHA256 proofs of requests and replies, and remembers the request
 * proofs already served. make and check both go through mac, so the two sides hash the same text.
 * Reply proofs go through Builder: construct it, add the body in order, then call result once.
 * check does not consult LANRequestReplayGuard; the caller has to combine the two, with admit or
 * with wasServed and a later record.
 */
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Support/ConstantTimeEquals.h"

#include <cstdlib>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <QMessageAuthenticationCode>

#include "LibraryCore/Support/Error.h"

#include "LibraryCore/Support/DateText.h"

namespace kavro::LANRequestProof {

namespace {

QByteArray mac(const QString& deviceId, const QString& requestTime, qint64 target, const QByteArray& sharedSecret,
               std::optional<qint64> partOffset)
{
    // Device d1, time T and target 7 are hashed as d1, T and 7 with line feeds between. An offset
    // of 0 adds a line feed and 0, so it proves something other than no offset.
    QByteArray input = deviceId.toUtf8() + '\n' + requestTime.toUtf8() + '\n' + QByteArray::number(target);
    if (partOffset)
        input += '\n' + QByteArray::number(*partOffset);
    return QMessageAuthenticationCode::hash(input, sharedSecret, QCryptographicHash::Sha256);
}

} // namespace

QString make(const QString& deviceId, const QString& requestTime, qint64 target, const QByteArray& sharedSecret,
             std::optional<qint64> partOffset)
{
    return QString::fromLatin1(mac(deviceId, requestTime, target, sharedSecret, partOffset).toBase64());
}

bool constantTimeEquals(QByteArrayView a, QByteArrayView b) noexcept
{
    return kavro::constantTimeEquals(a, b);
}

QByteArray strictBase64Of32Bytes(QStringView text)
{
    // 32 bytes encode to 43 characters and one padding sign.
    if (text.size() != 44)
        return {};
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return {};
    const QByteArray ascii = text.toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    // 43 characters carry 258 bits for 256 bits of data, so texts differing in the two spare bits
    // could decode alike. Encoding back admits one spelling per proof, which matters because the
    // replay guard compares proofs as text.
    if (!decoded || decoded.decoded.size() != 32 || decoded.decoded.toBase64() != ascii)
        return {};
    return decoded.decoded;
}

Verdict check(QStringView proof, const QString& deviceId, const QString& requestTime, qint64 target,
              const QByteArray& sharedSecret, const QDateTime& now, std::optional<qint64> partOffset)
{
    // An HMAC can be computed with an empty key by anyone, so a device without a secret is refused
    // before any comparison.
    if (sharedSecret.isEmpty())
        return Verdict::mismatch;
    const QByteArray received = strictBase64Of32Bytes(proof);
    // The HMAC is computed whatever the received text, so a malformed proof costs what a wrong one does.
    const QByteArray expected = mac(deviceId, requestTime, target, sharedSecret, partOffset);
    if (received.isEmpty() || !constantTimeEquals(received, expected))
        return Verdict::mismatch;
    // The time is judged only after the proof has matched, so the two time verdicts are given only
    // for a request made with the secret.
    const std::optional<QDateTime> time = DateText::fromWholeSecondIso8601(requestTime);
    if (!time)
        return Verdict::invalidTime;
    // The bound is inclusive in both directions: 300000 ms passes, 300001 ms does not.
    if (std::llabs(time->msecsTo(now)) > qint64(windowSeconds) * 1000)
        return Verdict::outsideWindow;
    return Verdict::valid;
}

bool verify(QStringView proof, const QString& deviceId, const QString& requestTime, qint64 target,
            const QByteArray& sharedSecret, const QDateTime& now, std::optional<qint64> partOffset)
{
    return check(proof, deviceId, requestTime, target, sharedSecret, now, partOffset) == Verdict::valid;
}

} // namespace kavro::LANRequestProof

namespace kavro::LANReplyProof {

namespace {

// Fetched once for the process: a fetch looks the algorithm up among the providers under a lock,
// which cost more than the proof of a small file.
EVP_MAC* hmac()
{
    // A failed fetch is kept too: the null stays for the life of the process, and Builder's
    // constructor then throws on each use.
    static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}

} // namespace

// Owns the libcrypto state, so it is also released when Builder's constructor throws. Freeing a
// null state does nothing.
struct Builder::Context {
    EVP_MAC_CTX* state = nullptr;
    ~Context() { EVP_MAC_CTX_free(state); }
};

Builder::Builder(const QByteArray& sharedSecret, QStringView requestProof) : m_context(std::make_unique<Context>())
{
    // The parameter keeps a pointer to this array, which must therefore live until EVP_MAC_init
    // returns; the size 0 below has the length measured from the text.
    char digest[] = "SHA256";
    const OSSL_PARAM parameters[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    m_context->state = hmac() ? EVP_MAC_CTX_new(hmac()) : nullptr;
    if (!m_context->state
        || !EVP_MAC_init(m_context->state, reinterpret_cast<const unsigned char*>(sharedSecret.constData()), size_t(sharedSecret.size()),
                         parameters))
        throw Error(QStringLiteral("The reply's proof could not be made (libcrypto has no HMAC-SHA256)."));
    // Hashed ahead of the body, so callers add body bytes only.
    add(QByteArrayLiteral("kavro-lan-reply\n") + requestProof.toUtf8() + '\n');
}

// Defined here because unique_ptr needs the complete Context to delete it.
Builder::~Builder() = default;

void Builder::add(QByteArrayView bytes)
{
    EVP_MAC_update(m_context->state, reinterpret_cast<const unsigned char*>(bytes.data()), size_t(bytes.size()));
}

QByteArray Builder::result()
{
    QByteArray proof(size, Qt::Uninitialized);
    size_t length = 0;
    if (!EVP_MAC_final(m_context->state, reinterpret_cast<unsigned char*>(proof.data()), &length, size_t(proof.size())) || length != size_t(size))
        throw Error(QStringLiteral("The reply's proof could not be made."));
    return proof;
}

QByteArray make(const QByteArray& sharedSecret, QStringView requestProof, QByteArrayView body)
{
    Builder builder(sharedSecret, requestProof);
    builder.add(body);
    return builder.result();
}

std::optional<QByteArrayView> verifiedBody(QByteArrayView payload, const QByteArray& sharedSecret, QStringView requestProof)
{
    if (sharedSecret.isEmpty() || payload.size() < size)
        return std::nullopt;
    // A 100-byte payload splits into 68 bytes of body and 32 of proof. The returned view points
    // into the payload, whose bytes must outlive it. A proven payload of exactly 32 bytes gives an
    // empty body, which is not the same as none.
    const QByteArrayView body = payload.first(payload.size() - size);
    if (!LANRequestProof::constantTimeEquals(make(sharedSecret, requestProof, body), payload.last(size)))
        return std::nullopt;
    return body;
}

} // namespace kavro::LANReplyProof

namespace kavro {

bool LANRequestReplayGuard::wasServed(const QString& deviceId, const QString& proof, const QDateTime& now)
{
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The map is ordered by expiry, so the loop stops at the first entry still current. An entry
    // expiring exactly now is kept, matching the inclusive window in check.
    while (!m_byExpiry.empty() && m_byExpiry.begin()->first < nowMs) {
        const auto oldest = m_byExpiry.begin();
        // A key recorded again later lives on under its later expiry.
        if (const auto held = m_expiries.constFind(oldest->second); held != m_expiries.cend() && *held == oldest->first)
            m_expiries.erase(held);
        m_byExpiry.erase(oldest);
    }
    return m_expiries.contains(deviceId + u'\n' + proof);
}

void LANRequestReplayGuard::record(const QString& deviceId, const QString& proof, const QDateTime& requestTime)
{
    const QString key = deviceId + u'\n' + proof;
    // Counted from the request's own time, not from now: a request stamped 200 s ahead is
    // remembered for 500 s.
    const qint64 expiry = requestTime.addSecs(LANRequestProof::windowSeconds).toMSecsSinceEpoch();
    m_expiries.insert(key, expiry);
    m_byExpiry.emplace(expiry, key);
}

bool LANRequestReplayGuard::admit(const QString& deviceId, const QString& proof, const QDateTime& requestTime, const QDateTime& now)
{
    // The lookup comes first, since after recording it would find the pair just added.
    if (wasServed(deviceId, proof, now))
        return false;
    record(deviceId, proof, requestTime);
    return true;
}

} // namespace kavro
