/*
 * Draws the random values a pairing needs from the system generator, builds the offer the hub
 * shows, and picks what the pairing sheet presents. A code goes through uniformBelow, and offer
 * stamps it with an expiry from the given clock. Nothing is kept between calls, so the caller
 * holds the offer and passes it back to resolve.
 */
#include "LibraryCore/Sync/KavroLANPairing.h"

#include <QRandomGenerator>
#include <QUuid>

#include "LibraryCore/Support/Clock.h"

namespace kavro::KavroLANPairing {

// Negating an unsigned bound gives 2^32 - bound, whose remainder equals that of 2^32. For 1000000
// that is 967296: smaller words are redrawn, and the 4294000000 left give each value exactly 4294
// words. A bound of 0 would divide by zero.
quint32 uniformBelow(quint32 bound)
{
    // 2^32 mod bound words at the bottom would make the low values likelier: they are redrawn.
    const quint32 rejectBelow = quint32(-bound) % bound;
    for (;;) {
        const quint32 word = QRandomGenerator::system()->generate();
        if (word >= rejectBelow)
            return word % bound;
    }
}

QString makePairingCode()
{
    return QStringLiteral("%1").arg(uniformBelow(1000000), codeLength, 10, QLatin1Char('0'));
}

QString makeDeviceId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

bool isDeviceId(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) {
            return false;
        }
    }
    return true;
}

QByteArray makeSharedSecret()
{
    QByteArray secret(32, Qt::Uninitialized);
    // Eight 32-bit words fill all 32 bytes, so none stays uninitialized; size and count must
    // change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(secret.data()), 8);
    return secret;
}

OfferAndCode offer(const QString& hubDeviceId, const QString& hubName, int ttl, const Clock& clock)
{
    const QString code = makePairingCode();
    return {KavroLANPairingOffer{code, clock.now().addSecs(ttl), hubDeviceId, hubName}, code};
}

} // namespace kavro::KavroLANPairing

namespace kavro {

KavroLANPairingSheetPresentation KavroLANPairingSheetPresentation::resolve(const std::optional<KavroLANPairingOffer>& offer,
                                                                           const std::optional<QString>& newlyPairedDeviceName,
                                                                           const QDateTime& now, bool offerWithdrawn)
{
    // Checked first, so a finished pairing shows even when its offer is gone or expired.
    if (newlyPairedDeviceName && !newlyPairedDeviceName->isEmpty())
        return {Case::paired, std::nullopt, *newlyPairedDeviceName};
    if (!offer)
        return {offerWithdrawn ? Case::withdrawn : Case::preparing, std::nullopt, {}};
    if (offer->isExpired(now))
        return {Case::expired, std::nullopt, {}};
    return {Case::active, offer, {}};
}

} // namespace kavro
