// The small technical caption of the playing track: a tempo figure on the leading side and a format
// figure with a short qualifier on the trailing side ("128" beside "FLAC" and "Lossless"), with the
// texts a screen reader speaks. Derived from the library record and its analysis only; no audio file
// is opened. Pure; any thread.
//
// The playback bar's format readout reads it; the tempo readout and the visualizer take it up when
// they are built.
#pragma once

#include <optional>
#include <QString>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"

namespace kavro {

struct NowPlayingHiFiStats {
    std::optional<QString> bpmValue;      // the tempo as shown, a whole number
    std::optional<double> bpm;            // beats per minute
    std::optional<QString> formatValue;   // "FLAC", "AAC", "MP4"...
    std::optional<QString> formatCaption; // "Lossless", "256 kbps", "44.1 kHz"

    friend bool operator==(const NowPlayingHiFiStats&, const NowPlayingHiFiStats&) = default;

    bool hasLeadingStat() const { return bpmValue.has_value(); }
    bool hasTrailingStat() const { return formatValue.has_value(); }
    // "128 BPM"; none without a tempo.
    std::optional<QString> accessibilityTempo() const;
    // "FLAC Lossless", or the format alone when the caption is unset or empty; none without a format.
    std::optional<QString> accessibilityFormat() const;

    // What a bar style preview shows: 128 beside FLAC and Lossless.
    static const NowPlayingHiFiStats& stylePreview();

    // No track: all unset. A complete analysis with a measured tempo above 0 wins over the bpm tag.
    static NowPlayingHiFiStats resolve(const std::optional<Track>& track,
                                       const std::optional<TrackAnalysisSnapshot>& analysis);

    // "22 kHz", "44.1 kHz", "48 kHz", "96 kHz"; other whole kHz as such, else one decimal ("11.0 kHz");
    // none at 0 Hz or below.
    static std::optional<QString> sampleRateCaption(int sampleRateHz);
};

} // namespace kavro
