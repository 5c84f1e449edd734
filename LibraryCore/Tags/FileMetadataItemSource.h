// Production MetadataItemSource: tags through TagLib (ID3v2 in MP3, AIFF and WAV, then APEv2 and
// ID3v1 in MP3; MP4 atoms in the file's order; Xiph comments and pictures in FLAC and Ogg; RIFF
// INFO in WAV) and through libavformat for containers TagLib does not cover (CAF and the rest);
// the duration through TagLib when it can measure the file, else libavformat.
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
