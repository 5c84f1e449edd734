// What a tag write uses from outside: the metadata item source for the artwork questions, the
// passthrough exporter, and a hook at the last moment before the target is replaced (tests use
// it to inject a failure). Default-constructed: the production source and exporter, no hook.
// A plain value handed to each write call; any thread.
#pragma once

#include <functional>
#include <memory>
#include <QString>

namespace kavro {

class MetadataItemSource;
class PassthroughExporter;

struct TagWriteEnvironment {
    std::shared_ptr<const MetadataItemSource> itemSource; // none: FileMetadataItemSource
    std::shared_ptr<const PassthroughExporter> exporter;  // none: TagLibPassthroughExporter
    // Called with the complete temporary file's path just before it replaces the target. When it
    // throws, the temporary file is removed, the target stays untouched and the exception passes on.
    std::function<void(const QString& temporaryPath)> beforeReplace;

    const MetadataItemSource& resolvedItemSource() const;
    const PassthroughExporter& resolvedExporter() const;
};

} // namespace kavro
