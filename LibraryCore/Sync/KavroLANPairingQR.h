// The pairing URL a hub shows as a QR code beside its six-digit code, and the code's image. The
// phone scans the URL to pair without typing. Stateless; any thread.
#pragma once

#include <optional>
#include <QImage>
#include <QString>
#include <QUrl>

#include "LibraryCore/Sync/KavroLANPairing.h"

namespace kavro {

namespace KavroLANPairingQR {

inline const QString urlScheme = QStringLiteral("kavro");
inline const QString urlHost = QStringLiteral("lan-pair");
inline constexpr int version = 1;

// kavro://lan-pair?v=1&code=…&hub=…&hubId=…, names and values percent-encoded (a space is %20); the
// expiry is not part of it. None when no valid URL can be made.
std::optional<QUrl> payloadURL(const KavroLANPairingOffer& offer);
// The URL's text, or none.
std::optional<QString> payloadString(const KavroLANPairingOffer& offer);
// The QR code of that text (error correction M), one pixel per module with no quiet zone, black on
// white; none when the text cannot be encoded.
std::optional<QImage> moduleImage(const KavroLANPairingOffer& offer);
// The code scaled up uniformly by max(dimension / its width in modules, 1), nearest-neighbour so the
// module edges stay hard; never scaled down. None as above.
std::optional<QImage> image(const KavroLANPairingOffer& offer, double dimension);

// What a phone reads from a scanned text.
struct Parsed {
    QString code;
    std::optional<QString> hubName;
    std::optional<QString> hubDeviceId;

    friend bool operator==(const Parsed&, const Parsed&) = default;
};
// Six number characters (any script's digits) alone, with white space around them; or a
// kavro://lan-pair URL (scheme and host in any case) whose "code" is six number characters, with
// "hub" and "hubId" when not empty. A query naming an item twice is refused. None otherwise.
std::optional<Parsed> parse(const QString& text);

} // namespace KavroLANPairingQR

} // namespace kavro
