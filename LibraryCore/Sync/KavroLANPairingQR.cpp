/*
 * Turns a pairing offer into a URL and its QR image, and reads such a URL, or a bare code, back
 * into its parts. On the way out each step builds on the one before: payloadURL, payloadString,
 * moduleImage, image; a step that fails returns none, which the later ones pass on. parse is the
 * way back, so the item names and the encoding must stay matched between it and payloadURL.
 */
#include "LibraryCore/Sync/KavroLANPairingQR.h"

#include <cmath>
#include <memory>
#include <QSet>
#include <QStringList>
#include <QUrlQuery>

#include <qrencode.h>

namespace kavro {

namespace {

struct QRcodeDeleter {
    void operator()(QRcode* code) const noexcept { QRcode_free(code); }
};

bool isSixNumbers(QStringView text)
{
    // Counted in code points, so a digit that takes two UTF-16 units still counts as one
    // character.
    const QList<uint> characters = text.toUcs4();
    if (characters.size() != 6)
        return false;
    for (uint character : characters)
        if (!QChar::isNumber(char32_t(character)))
            return false;
    return true;
}

} // namespace

std::optional<KavroLANPairingQR::Parsed> KavroLANPairingQR::parse(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (isSixNumbers(trimmed))
        return Parsed{trimmed, std::nullopt, std::nullopt};
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != urlScheme || url.host().toLower() != urlHost || !url.hasQuery())
        return std::nullopt;
    QHash<QString, QString> values;
    QSet<QString> names;
    // Items are split while still percent-encoded and decoded only then, so a hub name sent as
    // "A%26B" arrives as "A&B" instead of being cut at the ampersand.
    for (const auto& [name, value] : QUrlQuery(url.query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded)) {
        // Which of two values would count is anyone's guess: refuse the payload.
        if (names.contains(name))
            return std::nullopt;
        names.insert(name);
        values.insert(name, value);
    }
    // An item written without "=" has no value.
    for (const QString& item : url.query(QUrl::FullyEncoded).split(u'&'))
        if (!item.contains(u'='))
            values.remove(QUrl::fromPercentEncoding(item.toUtf8()));
    const QString code = values.value(QStringLiteral("code"));
    if (!values.contains(QStringLiteral("code")) || !isSixNumbers(code))
        return std::nullopt;
    // A missing item and an empty one both come back as none.
    const auto nonEmpty = [&](const QString& name) -> std::optional<QString> {
        const QString value = values.value(name);
        return value.isEmpty() ? std::nullopt : std::optional(value);
    };
    return Parsed{code, nonEmpty(QStringLiteral("hub")), nonEmpty(QStringLiteral("hubId"))};
}

std::optional<QUrl> KavroLANPairingQR::payloadURL(const KavroLANPairingOffer& offer)
{
    QUrl url;
    url.setScheme(urlScheme);
    url.setHost(urlHost);
    // Every value fully percent-encoded, so that "&", "=", "+" or a space in a hub name cannot end
    // or change an item.
    auto item = [](QStringView name, const QString& value) {
        return name.toString() + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    const QString query = QStringList{item(u"v", QString::number(version)), item(u"code", offer.code),
                                      item(u"hub", offer.hubName), item(u"hubId", offer.hubDeviceId)}
                              .join(u'&');
    // The query is encoded already; strict mode makes a malformed one an invalid URL, caught
    // below, rather than repairing it.
    url.setQuery(query, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> KavroLANPairingQR::payloadString(const KavroLANPairingOffer& offer)
{
    const std::optional<QUrl> url = payloadURL(offer);
    if (!url)
        return std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

std::optional<QImage> KavroLANPairingQR::moduleImage(const KavroLANPairingOffer& offer)
{
    const std::optional<QString> text = payloadString(offer);
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    // Version 0 lets the library pick the smallest symbol that holds the bytes; a null result
    // means it could not encode them. The deleter frees the symbol on every return path.
    const std::unique_ptr<QRcode, QRcodeDeleter> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0)
        return std::nullopt;
    const int width = code->width;
    QImage image(width, width, QImage::Format_Grayscale8);
    for (int y = 0; y < width; ++y) {
        // Image rows are padded to a multiple of four bytes (33 modules take 36), while the
        // symbol's data is packed, so each row's start is asked of the image.
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            line[x] = (code->data[y * width + x] & 1) ? 0 : 255; // the low bit marks a dark module
    }
    return image;
}

std::optional<QImage> KavroLANPairingQR::image(const KavroLANPairingOffer& offer, double dimension)
{
    std::optional<QImage> modules = moduleImage(offer);
    if (!modules)
        return std::nullopt;
    // With 33 modules, a dimension of 200 gives a side of 200, so some modules are 7 pixels wide
    // and the others 6; a dimension of 20 keeps 33. An infinite or NaN dimension also keeps the
    // module size.
    const double factor = std::isfinite(dimension) ? std::max(dimension / modules->width(), 1.0) : 1.0;
    const int side = int(std::lround(modules->width() * factor));
    if (side == modules->width())
        return modules;
    return modules->scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace kavro
