// Production passthrough exporter: the session copies the source file beside the target and
// rewrites only its tags with TagLib (ID3v2 in MP3, AIFF and WAV, RIFF INFO in WAV, MP4 atoms),
// so the audio bytes are carried over unchanged; the copy is synced and keeps the source's mode.
// Files of other containers get a session that offers only their own type, which nothing writes.
// Stateless; share one exporter across threads, one session per write.
#pragma once

#include "LibraryCore/Tags/PassthroughExportSession.h"

namespace kavro {

class TagLibPassthroughExporter final : public PassthroughExporter {
public:
    std::unique_ptr<PassthroughExportSession> createSession(const QString& sourcePath,
                                                            MetadataAsset& sourceAsset) const override;
};

} // namespace kavro
