// What a pairing handshake is made of: the six-digit code a phone sends back, the offer the hub
// shows (code, expiry, hub id and name), the ids and the 32-byte shared secret pairing hands out,
// and what the pairing sheet shows for an offer. Every random value comes from the system's secure
// generator. Plain values and stateless functions; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace kavro {

class Clock;

struct KavroLANPairingOffer {
    QString code;         // six digits, leading zeros kept
    QDateTime expiresAt;  // from this instant the code is refused
    QString hubDeviceId;
    QString hubName;

    bool isExpired(const QDateTime& now) const { return now >= expiresAt; }

    friend bool operator==(const KavroLANPairingOffer&, const KavroLANPairingOffer&) = default;
};

namespace KavroLANPairing {

inline constexpr int codeLength = 6;
inline constexpr int defaultTTL = 120; // seconds an offer lives
inline constexpr int maxIdentityTextLength = 256; // a device's name and platform, in UTF-16 units

// A uniform draw from 0 to bound - 1 (bound > 0): words of the secure generator that would favour
// the low values are drawn again.
quint32 uniformBelow(quint32 bound);
// "%06d" of a uniform draw from 0 to 999999: 7 gives "000007".
QString makePairingCode();
// A new random UUID, 36 characters, lower case.
QString makeDeviceId();
// True for exactly that form (8-4-4-4-12 lower-case hexadecimal digits).
bool isDeviceId(QStringView text);
// 32 random bytes.
QByteArray makeSharedSecret();

struct OfferAndCode {
    KavroLANPairingOffer offer;
    QString expectedCode;
};
// A new code, valid from the clock's now for ttl seconds.
OfferAndCode offer(const QString& hubDeviceId, const QString& hubName, int ttl, const Clock& clock);

} // namespace KavroLANPairing

// What the pairing sheet shows.
struct KavroLANPairingSheetPresentation {
    enum class Case { active, paired, preparing, expired, withdrawn };

    Case kind = Case::preparing;
    std::optional<KavroLANPairingOffer> offer; // with active only
    QString deviceName;                         // with paired only

    friend bool operator==(const KavroLANPairingSheetPresentation&, const KavroLANPairingSheetPresentation&) = default;

    // A non-empty newly paired name gives paired whatever the offer; no offer, withdrawn when the
    // last one was withdrawn (like expired: nothing is on its way), else preparing; an offer at or
    // past its expiry, expired; otherwise active.
    static KavroLANPairingSheetPresentation resolve(const std::optional<KavroLANPairingOffer>& offer,
                                                     const std::optional<QString>& newlyPairedDeviceName, const QDateTime& now,
                                                     bool offerWithdrawn = false);
};

} // namespace kavro
