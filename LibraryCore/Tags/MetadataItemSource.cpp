/*
 * Builds the filtered and the non-throwing tag loads on a subclass's loadMetadata(), caching
 * nothing here.
 */
#include "LibraryCore/Tags/MetadataItemSource.h"

#include "LibraryCore/Support/Error.h"

namespace kavro {

QList<MetadataItem> MetadataAsset::loadCommonMetadata()
{
    QList<MetadataItem> common;
    for (MetadataItem& item : loadMetadata()) {
        if (item.commonKey)
            common.append(std::move(item));
    }
    return common;
}

std::optional<QList<MetadataItem>> MetadataAsset::loadMetadataIfReadable()
{
    try {
        return loadMetadata();
    } catch (const Error&) {
        // Other exception types still propagate; a readable file without tags gives an empty list
        // instead.
        return std::nullopt;
    }
}

} // namespace kavro
