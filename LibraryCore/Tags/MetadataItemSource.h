// The seam between the tag rules and the files: a MetadataItemSource opens an audio file as a
// MetadataAsset, which loads the file's duration and its tags as an ordered list of metadata
// items. Production: FileMetadataItemSource (TagLib and libavformat); tests use a fake.
// A source is stateless and shared by any number of threads; an asset belongs to the one call
// that opened it and is used from that call's thread only.
#pragma once

#include <memory>
#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Tags/MetadataItem.h"

namespace kavro {

class MetadataAsset {
public:
    virtual ~MetadataAsset() = default;

    // Seconds; NaN or infinite when the container gives no usable length.
    // Throws TagReadingError (DurationUnavailable) when the file cannot be opened as media.
    virtual double loadDuration() = 0;
    // Every item of every tag format the file carries, in the file's order.
    // Throws TagReadingError (MetadataUnavailable) when the file cannot be read.
    virtual QList<MetadataItem> loadMetadata() = 0;
    // The items of loadMetadata() that carry a common key, in the same order. Throws as it does.
    virtual QList<MetadataItem> loadCommonMetadata();
    // loadMetadata(), or nothing when the file cannot be read.
    std::optional<QList<MetadataItem>> loadMetadataIfReadable();
};

class MetadataItemSource {
public:
    virtual ~MetadataItemSource() = default;
    // Never fails: problems surface when a value is loaded from the asset.
    virtual std::unique_ptr<MetadataAsset> openAsset(const QString& filePath) const = 0;
};

} // namespace kavro
