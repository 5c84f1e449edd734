/*
 * Returns the dependency set in the environment, or else a default instance that is built at first
 * use and shared by later calls. A set one must outlive the returned reference.
 */
#include "LibraryCore/Tags/TagWriteEnvironment.h"

#include "LibraryCore/Tags/FileMetadataItemSource.h"
#include "LibraryCore/Tags/TagLibPassthroughExporter.h"

namespace kavro {

const MetadataItemSource& TagWriteEnvironment::resolvedItemSource() const
{
    static const FileMetadataItemSource production;
    return itemSource ? *itemSource : production;
}

const PassthroughExporter& TagWriteEnvironment::resolvedExporter() const
{
    static const TagLibPassthroughExporter production;
    return exporter ? *exporter : production;
}

} // namespace kavro
