// One audio file decoded by FFmpeg into interleaved float frames at the file's own rate and channel
// layout, exactly as the ffmpeg tool decodes it (encoder delay and padding trimmed), with seeks that
// land on the exact frame. Used by one thread at a time (a player item's decoding thread, an analysis job).
#pragma once

#include "LibraryCore/Support/Error.h"

#include <memory>
#include <vector>
#include <QString>
#include <QtGlobal>

struct AVChannelLayout;

namespace kavro {

class AudioDecoderError : public Error {
public:
    using Error::Error;
};

class AudioDecoder {
public:
    // Opens the file and decodes its first frames; throws AudioDecoderError when that fails.
    explicit AudioDecoder(const QString& path);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int sampleRate() const noexcept;
    int channels() const noexcept;
    const AVChannelLayout& channelLayout() const noexcept;
    // Seconds; NaN when the file does not say.
    double durationSeconds() const noexcept;

    // Decodes the next frames into samples(); returns how many, 0 at the end. Throws on a decoding error.
    int read();
    // The frames of the last read(), interleaved.
    const float* samples() const noexcept;
    // The file position of the first frame of the last read(), in frames of the file's rate.
    qint64 position() const noexcept;

    // The next read() starts exactly at this frame (past the end: read() returns 0). Throws when the
    // file cannot be repositioned.
    void seek(qint64 frame);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kavro
