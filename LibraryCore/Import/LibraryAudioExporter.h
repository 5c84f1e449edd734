// Transcodes one audio file into AAC or Apple Lossless (M4A) or MP3 with FFmpeg: the first audio
// stream is decoded and converted to 16-bit interleaved PCM at the resolved channel count and sample
// rate, then encoded and written. The source's text tags are carried over; artwork is not (the
// importer embeds the cover afterwards). Stateless; blocking, so call it off the main thread (the importer's worker).
#pragma once

#include <QString>

#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Support/Error.h"

namespace kavro {

class LibraryAudioExporterError : public Error {
public:
    enum class Kind { readerFailed, writerFailed, exportFailed, noAudioTrack, fileSystem };
    LibraryAudioExporterError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

namespace LibraryAudioExporter {

// The channel count and sample rate that decoding and encoding share.
struct ResolvedAudioFormat {
    int channels = 1;
    int sampleRate = 0;
    friend bool operator==(const ResolvedAudioFormat&, const ResolvedAudioFormat&) = default;
};
// "source" keeps the source's channels (at least 1), mono 1, stereo 2; a rate below 1 keeps the source's.
ResolvedAudioFormat resolveAudioFormat(int sourceChannels, int sourceSampleRate, const LibraryImportEncoderSettings& settings);
// FFmpeg's muxer and encoder for a format: "ipod" with "aac" or "alac", "mp3" with "libmp3lame".
const char* muxerName(LibraryImportEncoderSettings::OutputFormat format) noexcept;
const char* encoderName(LibraryImportEncoderSettings::OutputFormat format) noexcept;

// Writes the whole transcoded file at destination (its parent is created; a file already there is
// replaced). The settings are normalised first. Throws LibraryAudioExporterError: noAudioTrack
// before anything is written for a source without audio, fileSystem when the parent cannot be made;
// on any failure after the output was opened no file is left at destination.
void exportAudio(const QString& source, const QString& destination, const LibraryImportEncoderSettings& settings);

} // namespace LibraryAudioExporter
} // namespace kavro
