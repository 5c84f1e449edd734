/*
 * Pins down the text that NowPlayingHiFiStats::resolve derives from an optional track and an
 * optional tempo analysis, both as displayed and as spoken. Two builders make the tracks, one with
 * just a path and an optional tag tempo, the other with an import encoding profile as well. The
 * tables pair each input with its expected strings, where a null pointer stands for no stat. The
 * tests share no state, so rows can be added or reordered freely.
 */
#include "Playback/NowPlaying/NowPlayingHiFiStats.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

using Format = LibraryImportEncoderSettings::OutputFormat;

// Without a tag tempo, canonicalTags stays unset, whereas a tempo of 0 gives tags that hold a
// zero. The tempo table relies on that difference to cover both cases.
Track fileTrack(const QString& path, std::optional<qint64> tagBpm = std::nullopt)
{
    Track track;
    track.id = 1;
    track.path = path;
    if (tagBpm) {
        track.canonicalTags = CanonicalTrackTags{};
        track.canonicalTags->bpm = tagBpm;
    }
    return track;
}

// The path ends in .m4a whatever the format, so an expected "MP3" or "ALAC" can come only from the
// encoder profile and not from the extension.
Track managedCopy(Format format, int bitrateKbps, int sampleRateHz)
{
    Track track = fileTrack(QStringLiteral("/Kavro/Music/a.m4a"));
    LibraryImportEncoderSettings encoder;
    encoder.format = format;
    encoder.bitrateKbps = bitrateKbps;
    encoder.sampleRateHz = sampleRateHz;
    track.originTrackId = 9;
    track.importEncodingProfile = TrackImportEncodingProfile{true, encoder};
    return track;
}

// Turns null into an empty optional rather than an empty string, because the two compare as
// different.
std::optional<QString> text(const char* value)
{
    return value ? std::optional<QString>(QString::fromUtf8(value)) : std::nullopt;
}

TEST(NowPlayingHiFiStats, NoTrackShowsNothingWhateverTheAnalysis)
{
    // The analysis is complete and has a usable tempo, so only the absent track can account for
    // the empty result.
    const auto stats = NowPlayingHiFiStats::resolve(std::nullopt, TrackAnalysisSnapshot{TrackAnalysisStatus::complete, 120.0});
    EXPECT_EQ(stats, NowPlayingHiFiStats{});
    EXPECT_FALSE(stats.hasLeadingStat());
    EXPECT_FALSE(stats.hasTrailingStat());
    EXPECT_FALSE(stats.accessibilityTempo());
    EXPECT_FALSE(stats.accessibilityFormat());
}

TEST(NowPlayingHiFiStats, TempoPrefersACompleteMeasuredAnalysisOverTheTag)
{
    struct Case {
        std::optional<TrackAnalysisSnapshot> analysis;
        std::optional<qint64> tagBpm;
        const char* shown;
    };
    using S = TrackAnalysisStatus;
    // A measured tempo wins only when the analysis is complete and its value is present and above
    // zero: 127.6 then shows as 128 despite the tag's 120. A tag of 0 counts as no tempo.
    const Case cases[] = {
        {TrackAnalysisSnapshot{S::complete, 127.6}, 120, "128"},
        {TrackAnalysisSnapshot{S::complete, 127.5}, 120, "128"}, // halves away from zero
        {TrackAnalysisSnapshot{S::pending, 127.6}, 120, "120"},
        {TrackAnalysisSnapshot{S::failed, 127.6}, 120, "120"},
        {TrackAnalysisSnapshot{S::complete, 0.0}, 120, "120"},
        {TrackAnalysisSnapshot{S::complete, std::nullopt}, 120, "120"},
        {std::nullopt, 120, "120"},
        {std::nullopt, 0, nullptr},
        {std::nullopt, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        const auto stats = NowPlayingHiFiStats::resolve(fileTrack(QStringLiteral("/m/a.flac"), c.tagBpm), c.analysis);
        EXPECT_EQ(stats.bpmValue, text(c.shown)) << c.shown;
        EXPECT_EQ(stats.bpm.has_value(), c.shown != nullptr);
        EXPECT_EQ(stats.accessibilityTempo(), c.shown ? text(c.shown).value() + QStringLiteral(" BPM") : std::optional<QString>());
    }
}

TEST(NowPlayingHiFiStats, FormatAndCaptionFromTheFileOrTheManagedCopy)
{
    struct Case {
        Track track;
        const char* value;
        const char* caption;
        const char* spoken;
    };
    // Managed copies caption a set bitrate or sample rate, so ALAC at 96000 reads "96 kHz" and
    // falls back to "Lossless" only with both at 0. The dot in "/m.d/noext" belongs to the folder
    // and must not yield a format.
    const Case cases[] = {
        {fileTrack(QStringLiteral("/m/a.flac")), "FLAC", "Lossless", "FLAC Lossless"},
        {fileTrack(QStringLiteral("/m/a.MP3")), "MP3", nullptr, "MP3"},
        {fileTrack(QStringLiteral("/m/a.m4a")), "M4A", nullptr, "M4A"}, // not a managed copy: no lossless claim
        {fileTrack(QStringLiteral("/m/a.wv")), "WV", "Lossless", "WV Lossless"},
        {fileTrack(QStringLiteral("/m/a.aif")), "AIFF", "Lossless", "AIFF Lossless"},
        {fileTrack(QStringLiteral("/m/a.mp4")), "MP4", nullptr, "MP4"},
        {fileTrack(QStringLiteral("/m.d/noext")), nullptr, nullptr, nullptr},
        {managedCopy(Format::aac, 256, 0), "AAC", "256 kbps", "AAC 256 kbps"},
        {managedCopy(Format::aac, 0, 44100), "AAC", "44.1 kHz", "AAC 44.1 kHz"},
        {managedCopy(Format::mp3, 0, 0), "MP3", nullptr, "MP3"},
        {managedCopy(Format::alac, 0, 96000), "ALAC", "96 kHz", "ALAC 96 kHz"},
        {managedCopy(Format::alac, 0, 0), "ALAC", "Lossless", "ALAC Lossless"},
    };
    for (const Case& c : cases) {
        const auto stats = NowPlayingHiFiStats::resolve(c.track, std::nullopt);
        EXPECT_EQ(stats.formatValue, text(c.value)) << c.track.path.toStdString();
        EXPECT_EQ(stats.formatCaption, text(c.caption)) << c.track.path.toStdString();
        EXPECT_EQ(stats.accessibilityFormat(), text(c.spoken)) << c.track.path.toStdString();
        // The stat depends on the format value alone: an MP3 without a caption still has one.
        EXPECT_EQ(stats.hasTrailingStat(), c.value != nullptr);
    }
}

TEST(NowPlayingHiFiStats, SampleRateCaptions)
{
    // Whole kilohertz drop the decimal, while 47999 is rounded but keeps it, as "48.0 kHz". 22050
    // is expected as plain "22 kHz", and zero or negative rates give no caption.
    const std::pair<int, const char*> cases[] = {
        {22050, "22 kHz"}, {44100, "44.1 kHz"}, {48000, "48 kHz"}, {32000, "32 kHz"}, {88200, "88.2 kHz"},
        {176400, "176.4 kHz"}, {192000, "192 kHz"}, {11025, "11.0 kHz"}, {47999, "48.0 kHz"},
        {0, nullptr}, {-44100, nullptr},
    };
    for (const auto& [rate, caption] : cases)
        EXPECT_EQ(NowPlayingHiFiStats::sampleRateCaption(rate), text(caption)) << rate;
}

TEST(NowPlayingHiFiStats, EmptyCaptionIsNotSpoken)
{
    // The caption here is present but empty, unlike the missing captions above, and must not leave
    // a trailing space after "FLAC".
    const NowPlayingHiFiStats stats{std::nullopt, std::nullopt, QStringLiteral("FLAC"), QString()};
    EXPECT_EQ(stats.accessibilityFormat(), text("FLAC"));
    EXPECT_EQ(NowPlayingHiFiStats::stylePreview().accessibilityFormat(), text("FLAC Lossless"));
}

} // namespace
