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

} // namespace KavroLANPairingQR

} // namespace kavro
