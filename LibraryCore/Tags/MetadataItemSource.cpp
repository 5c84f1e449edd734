#include "LibraryCore/Tags/MetadataItemSource.h"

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

} // namespace kavro
