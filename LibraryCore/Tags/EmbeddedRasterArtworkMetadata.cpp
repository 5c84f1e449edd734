/*
 * Judges picture data from two kinds of evidence: labels on the item, and JPEG or PNG signatures
 * in its bytes. The three item tests weigh them differently: presence accepts an artwork label
 * with any non-empty data, the largest pick wants at least 33 bytes in every case, and the
 * carry-over test accepts a label with no data at all. In all three the bytes are searched only
 * when the item has no identifier, so an identifier without an artwork word is not overruled by a
 * signature.
 */
#include "LibraryCore/Tags/EmbeddedRasterArtworkMetadata.h"

#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"

namespace kavro::EmbeddedRasterArtworkMetadata {

namespace {

constexpr char kJpegStart[] = {'\xFF', '\xD8', '\xFF'};
constexpr char kPngSignature[] = {'\x89', 'P', 'N', 'G', '\x0D', '\x0A', '\x1A', '\x0A'};

bool containsArtworkIgnoringCase(QStringView identifier)
{
    return Text::localeLowercased(identifier).contains(u"artwork");
}

bool labelledAsArtwork(const MetadataItem& item)
{
    return (item.commonKey && *item.commonKey == MetadataCommonKeys::kArtwork)
        || (item.identifier && *item.identifier == MetadataCommonKeys::kCommonIdentifierArtwork);
}

// The artwork words of the presence and largest-pick decisions; APIC, covr and PICT in their own case.
bool holdsArtworkWord(QStringView identifier)
{
    // Stricter than identifierSuggestsEmbeddedArtwork: "apic" or "COVR" fails here but passes
    // there, so such an item can be carried over without counting as a picture.
    return identifier.contains(u"APIC") || identifier.contains(u"covr") || containsArtworkIgnoringCase(identifier)
        || identifier.contains(u"PICT");
}

bool containsPattern(QByteArrayView data, QByteArrayView pattern)
{
    // The bound keeps sliced() in range, and a pattern longer than the data gives no pass at all.
    // An 8-byte pattern in 10 bytes is tried at 0, 1 and 2.
    for (qsizetype start = 0; start + pattern.size() <= data.size(); ++start) {
        if (data.sliced(start, pattern.size()) == pattern)
            return true;
    }
    return false;
}

} // namespace

bool identifierSuggestsEmbeddedArtwork(QStringView identifier)
{
    if (identifier.contains(u"PICT"))
        return true;
    const QString lowered = Text::lowercased(identifier);
    if (lowered.contains(u"covr") || lowered.contains(u"apic") || lowered.contains(u"itunesartwork"))
        return true;
    return containsArtworkIgnoringCase(identifier);
}

bool dataLooksLikeJpegOrPngPrefix(QByteArrayView data)
{
    const QByteArrayView prefix = data.first(qMin(data.size(), kPrefixBytes));
    const qsizetype k = prefix.size();
    if (k >= 3 && prefix.first(3) == QByteArrayView(kJpegStart, 3))
        return true;
    // With 4 to 7 bytes the full signature cannot be there, so its first four bytes decide. From 8
    // bytes on all eight must match: 89 50 4E 47 00 passes alone, but not as the start of longer
    // data.
    if (k >= 4 && k <= 7 && prefix.first(4) == QByteArrayView(kPngSignature, 4))
        return true;
    return k >= 8 && prefix.first(8) == QByteArrayView(kPngSignature, 8);
}

bool containsJpegStart(QByteArrayView data)
{
    return data.size() >= 4 && containsPattern(data, QByteArrayView(kJpegStart, 3));
}

bool containsPngStart(QByteArrayView data)
{
    return data.size() >= 8 && containsPattern(data, QByteArrayView(kPngSignature, 8));
}

bool dataContainsEmbeddedRasterImage(QByteArrayView data)
{
    if (dataLooksLikeJpegOrPngPrefix(data))
        return true;
    // The cap bounds the search cost on large values. A signature must lie wholly inside it, so
    // the last offset where a PNG start is found is 262136.
    const QByteArrayView scanned = data.first(qMin(data.size(), kScanBytes));
    if (scanned.size() < kMinimumScanBytes)
        return false;
    return containsJpegStart(scanned) || containsPngStart(scanned);
}

bool metadataItemIndicatesEmbeddedRasterPresence(const MetadataItem& item, const std::optional<QByteArray>& dataValue)
{
    if (!dataValue || dataValue->isEmpty())
        return false;
    if (labelledAsArtwork(item))
        return true;
    if (item.identifier)
        return holdsArtworkWord(*item.identifier) && dataValue->size() >= kLabelledMinimumBytes;
    return dataValue->size() >= kLabelledMinimumBytes && dataContainsEmbeddedRasterImage(*dataValue);
}

bool metadataItemQualifiesForLargestRasterDataPick(const MetadataItem& item,
                                                   const std::optional<QByteArray>& dataValue)
{
    // The size test comes before the label test, so a labelled item of 10 bytes proves presence
    // yet is never picked.
    if (!dataValue || dataValue->size() < kLabelledMinimumBytes)
        return false;
    if (labelledAsArtwork(item))
        return true;
    if (!item.identifier)
        return dataContainsEmbeddedRasterImage(*dataValue);
    return holdsArtworkWord(*item.identifier);
}

bool preservesAsOpaqueAttachment(const MetadataItem& item, const std::optional<QByteArray>& dataValue)
{
    if (labelledAsArtwork(item))
        return true;
    if (item.identifier && identifierSuggestsEmbeddedArtwork(*item.identifier))
        return true;
    if (!dataValue || dataValue->isEmpty())
        return false;
    if (!item.identifier)
        return dataContainsEmbeddedRasterImage(*dataValue);
    return false;
}

} // namespace kavro::EmbeddedRasterArtworkMetadata
