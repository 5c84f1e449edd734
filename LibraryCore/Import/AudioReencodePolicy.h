// Whether an import transcodes a file or copies it unchanged: the source's audio properties
// (SourceAudioProfile, read with FFmpeg) and the pure decision over them. The policy never turns a
// lossy file into Apple Lossless, never raises the sample rate, never spreads mono to stereo, caps a
// lossy file's bit rate at the offered rate next below its own (96 kbps at least), and copies a
// file a transcode would leave as it is. Stateless; any thread.
#pragma once

#include <optional>
#include <variant>
#include <QString>

#include "LibraryCore/Model/LibraryImportEncoderSettings.h"

namespace kavro {

struct SourceAudioProfile {
    bool isLossless = false;
    // The source's codec when it is one of the three output formats; absent for any other or unknown.
    std::optional<LibraryImportEncoderSettings::OutputFormat> codec;
    std::optional<int> bitrateKbps;
    std::optional<int> sampleRateHz;
    std::optional<int> channels;
    friend bool operator==(const SourceAudioProfile&, const SourceAudioProfile&) = default;

    // The first audio stream's codec, bit rate (the stream's, else the container's), rate and
    // channels. A file that cannot be opened or has no audio gives the profile of its extension
    // alone (lossless for flac, wav, aiff, aif, caf and alac). Never throws.
    static SourceAudioProfile read(const QString& path);
    static bool hasLosslessExtension(const QString& path);
};

namespace AudioReencodePolicy {

struct CopyOriginal {
    friend bool operator==(const CopyOriginal&, const CopyOriginal&) = default;
};
using Decision = std::variant<LibraryImportEncoderSettings, CopyOriginal>;

Decision decide(const LibraryImportEncoderSettings& requested, const SourceAudioProfile& source);
// The settings to encode with, none for a copy.
inline std::optional<LibraryImportEncoderSettings> encoder(const Decision& decision)
{
    if (const auto* settings = std::get_if<LibraryImportEncoderSettings>(&decision))
        return *settings;
    return std::nullopt;
}

} // namespace AudioReencodePolicy
} // namespace kavro
