/*
 * Pins in three tables how artwork is told from other tag data: by a whole item, by the identifier
 * alone and by raw bytes. The item checks read the identifier and common key from the item but
 * take the data as a separate argument, so a row can pair one identifier with different bytes. The
 * byte scan stops at kScanBytes, and the helpers build buffers that end just inside or just
 * outside that limit.
 */
#include <gtest/gtest.h>

#include "FakeMetadataItemSource.h"
#include "LibraryCore/Tags/EmbeddedRasterArtworkMetadata.h"

namespace kavro {
namespace {

using namespace EmbeddedRasterArtworkMetadata;
using test::makeItem;

const QByteArray kJpegStart("\xFF\xD8\xFF", 3);
const QByteArray kPngSignature("\x89PNG\r\n\x1A\n", 8);

QByteArray filler(qsizetype size) { return QByteArray(size, 'x'); }
// The start bytes count towards the size, so jpeg(100) is 3 + 97 bytes. A size under 3 still gives
// three bytes, as qMax keeps the count of zeros from going negative.
QByteArray jpeg(qsizetype size) { return kJpegStart + QByteArray(qMax<qsizetype>(0, size - 3), '\0'); }
// Overwrites filler instead of inserting, so the size holds as long as offset + 3 does not pass
// it.
QByteArray withJpegAt(qsizetype size, qsizetype offset) { QByteArray d = filler(size); d.replace(offset, 3, kJpegStart); return d; }

TEST(EmbeddedArtworkDetection, ItemDecisions)
{
    // A known artwork identifier needs more than 32 bytes: 33 count, 32 do not. With the common
    // key one byte is enough for presence, but not for the largest pick. The opaque answer can be
    // true without presence, as for id3/apic or an item with no data. JPEG bytes under an
    // unrelated identifier change nothing; bytes decide only where there is no identifier.
    const struct {
        const char* label;
        std::optional<QString> identifier;
        std::optional<QString> commonKey;
        std::optional<QByteArray> data;
        bool presence, largest, opaque;
    } cases[] = {
        {"common key, 1 byte", "id3/APIC", "artwork", QByteArray(1, 'x'), true, false, true},
        {"common key, no data", "itsk/covr", "artwork", std::nullopt, false, false, true},
        {"common key, empty data", std::nullopt, "artwork", QByteArray(), false, false, true},
        {"common identifier, 40 bytes", "common/artwork", std::nullopt, filler(40), true, true, true},
        {"APIC, 20 bytes", "id3/APIC", std::nullopt, filler(20), false, false, true},
        {"APIC, 33 bytes", "id3/APIC", std::nullopt, filler(33), true, true, true},
        {"APIC, 32 bytes", "id3/APIC", std::nullopt, filler(32), false, false, true},
        {"apic lower case, JPEG", "id3/apic", std::nullopt, jpeg(100), false, false, true},
        {"covr", "itsk/covr", std::nullopt, filler(50), true, true, true},
        {"Artwork in any case", "lavf/CoverArtWork", std::nullopt, filler(50), true, true, true},
        {"PICT", "caaf/PICT", std::nullopt, filler(50), true, true, true},
        {"pict lower case", "caaf/pict", std::nullopt, filler(50), false, false, false},
        {"iTunesArtwork", "lavf/iTunesArtwork", std::nullopt, filler(50), true, true, true},
        {"other identifier, JPEG", "id3/PRIV", std::nullopt, jpeg(5000), false, false, false},
        {"no identifier, 16 bytes, JPEG at 5", std::nullopt, std::nullopt, withJpegAt(16, 5), false, false, false},
        {"no identifier, 40 bytes, JPEG at 5", std::nullopt, std::nullopt, withJpegAt(40, 5), true, true, true},
        {"no identifier, text", std::nullopt, std::nullopt, filler(500), false, false, false},
        {"no identifier, no data", std::nullopt, std::nullopt, std::nullopt, false, false, false},
    };
    for (const auto& c : cases) {
        const MetadataItem item = makeItem({.identifier = c.identifier, .commonKey = c.commonKey});
        EXPECT_EQ(metadataItemIndicatesEmbeddedRasterPresence(item, c.data), c.presence) << c.label;
        EXPECT_EQ(metadataItemQualifiesForLargestRasterDataPick(item, c.data), c.largest) << c.label;
        EXPECT_EQ(preservesAsOpaqueAttachment(item, c.data), c.opaque) << c.label;
    }
}

TEST(EmbeddedArtworkDetection, IdentifierSuggestsArtwork)
{
    // Letter case does not matter for APIC, covr and the artwork names, but PICT must be upper
    // case.
    const struct { const char* id; bool expected; } cases[] = {
        {"id3/APIC", true}, {"id3/apic", true}, {"itsk/COVR", true}, {"lavf/ITUNESARTWORK", true},
        {"lavf/Artwork", true}, {"caaf/PICT", true}, {"caaf/pict", false}, {"id3/PIC", false}, {"id3/TPE2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identifierSuggestsEmbeddedArtwork(QString::fromUtf8(c.id)), c.expected) << c.id;
}

TEST(EmbeddedArtworkDetection, Signatures)
{
    // The explicit lengths keep the zero bytes, at which a plain C string would end.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00", 19);
    const QByteArray webp = QByteArray("RIFF\x24\x00\x00\x00WEBPVP8 ", 16) + filler(30);
    // A piece of four or seven bytes passes on a matching PNG start, but eight bytes must match
    // the whole signature. An image away from the start needs more than 16 bytes of data: 17 pass,
    // 16 fail. A JPEG start at kScanBytes - 3 ends on the last scanned byte; at kScanBytes - 2 its
    // third byte lies one beyond.
    const struct { const char* label; QByteArray data; bool prefix, raster; } cases[] = {
        {"empty", QByteArray(), false, false},
        {"JPEG start alone", kJpegStart, true, true},
        {"two JPEG bytes", kJpegStart.left(2), false, false},
        {"four PNG bytes", kPngSignature.left(4), true, true},
        {"seven PNG bytes", kPngSignature.left(7), true, true},
        {"eight bytes, PNG start, wrong tail", kPngSignature.left(4) + QByteArray("abcd"), false, false},
        {"full PNG signature", kPngSignature + filler(100), true, true},
        {"PNG signature at 20", filler(20) + kPngSignature + filler(10), false, true},
        {"JPEG at 5 of 17 bytes", withJpegAt(17, 5), false, true},
        {"JPEG at 5 of 16 bytes", withJpegAt(16, 5), false, false},
        {"JPEG ending at the scan limit", withJpegAt(kScanBytes, kScanBytes - 3), false, true},
        {"JPEG just past the scan limit", withJpegAt(kScanBytes + 3, kScanBytes - 2), false, false},
        {"GIF", gif, false, false},
        {"WebP", webp, false, false},
        {"text", filler(4096), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dataLooksLikeJpegOrPngPrefix(c.data), c.prefix) << c.label;
        EXPECT_EQ(dataContainsEmbeddedRasterImage(c.data), c.raster) << c.label;
    }
}

} // namespace
} // namespace kavro
