// Production MetadataItemSource: tags through TagLib (ID3v2 in MP3, AIFF and WAV; MP4 atoms;
// Xiph comments and pictures in FLAC and Ogg; RIFF INFO in WAV) and through libavformat for
// containers TagLib does not cover (CAF and the rest); the duration always through libavformat.
// Stateless; share one instance across threads. Each asset opens its file lazily, once per kind
// of load, and belongs to one thread.
#pragma once

#include "LibraryCore/Tags/MetadataItemSource.h"

namespace kavro {

class FileMetadataItemSource final : public MetadataItemSource {
public:
    std::unique_ptr<MetadataAsset> openAsset(const QString& filePath) const override;
};

} // namespace kavro
