// Decides whether one metadata item (with its loaded data value) is embedded picture data: for
// artwork presence, for the largest-picture pick, and for carrying an item over unchanged when
// tags are rewritten. Also the shared identifier and byte-signature tests. Pure; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include "LibraryCore/Tags/MetadataItem.h"

namespace kavro::EmbeddedRasterArtworkMetadata {

inline constexpr qsizetype kPrefixBytes = 12;
inline constexpr qsizetype kScanBytes = 262144; // 256 KiB
inline constexpr qsizetype kMinimumScanBytes = 17;
inline constexpr qsizetype kLabelledMinimumBytes = 33; // labelled items need more than 32 bytes

bool metadataItemIndicatesEmbeddedRasterPresence(const MetadataItem& item, const std::optional<QByteArray>& dataValue);
bool metadataItemQualifiesForLargestRasterDataPick(const MetadataItem& item,
                                                   const std::optional<QByteArray>& dataValue);
bool preservesAsOpaqueAttachment(const MetadataItem& item, const std::optional<QByteArray>& dataValue);

// PICT, or plain-lower-cased covr / apic / itunesartwork, or "artwork" in any case.
bool identifierSuggestsEmbeddedArtwork(QStringView identifier);
// A JPEG or PNG signature at the start, or anywhere in the first 256 KiB (at least 17 bytes).
bool dataContainsEmbeddedRasterImage(QByteArrayView data);

bool dataLooksLikeJpegOrPngPrefix(QByteArrayView data);
bool containsJpegStart(QByteArrayView data);
bool containsPngStart(QByteArrayView data);

} // namespace kavro::EmbeddedRasterArtworkMetadata
