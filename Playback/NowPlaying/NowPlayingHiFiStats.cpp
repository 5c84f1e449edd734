/*
 * Turns a library record and its optional analysis into the short tempo and format texts.
 * resolve() asks one helper per figure, and each helper tries its sources in order of preference,
 * leaving the value unset when none applies. The format and its caption both look first at the
 * encoder settings kept from the import, then fall back to what the file itself suggests.
 */
#include "Playback/NowPlaying/NowPlayingHiFiStats.h"

#include <cmath>

#include "LibraryCore/Browse/TrackPlaybackFormatRank.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

using Format = LibraryImportEncoderSettings::OutputFormat;

// Points into the track passed in, so the result is valid only while that track lives and is
// unchanged. Null when either the profile or its encoder is unset.
const LibraryImportEncoderSettings* hiFiEncoder(const Track& track)
{
    if (track.importEncodingProfile && track.importEncodingProfile->encoder)
        return &*track.importEncodingProfile->encoder;
    return nullptr;
}

// The text after the last "." of the file name, lower-cased; empty when there is none.
QString hiFiExtension(const QString& path)
{
    // Cutting to the file name first keeps a dot in a folder from counting: "/a.b/song" has no
    // extension. Without a slash lastIndexOf gives -1, and the whole path is the name.
    const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : Text::lowercased(name.mid(dot + 1));
}

std::optional<double> hiFiTempo(const Track& track, const std::optional<TrackAnalysisSnapshot>& analysis)
{
    // Status, presence and sign must all hold, otherwise the tag gets its turn. A measured 127.6
    // becomes 128.
    if (analysis && analysis->status == TrackAnalysisStatus::complete && analysis->bpmAnalyzed
        && *analysis->bpmAnalyzed > 0)
        return std::round(*analysis->bpmAnalyzed); // halves away from zero
    if (track.canonicalTags && track.canonicalTags->bpm && *track.canonicalTags->bpm >= 1)
        return double(*track.canonicalTags->bpm);
    return std::nullopt;
}

std::optional<QString> formatValueFor(const Track& track)
{
    // The encoder goes first because an extension can be ambiguous: an .m4a file may hold AAC or
    // ALAC. Without encoder settings such a file reads "M4A".
    if (const LibraryImportEncoderSettings* encoder = hiFiEncoder(track)) {
        switch (encoder->format) {
        case Format::aac: return QStringLiteral("AAC");
        case Format::alac: return QStringLiteral("ALAC");
        case Format::mp3: return QStringLiteral("MP3");
        }
    }
    const QString ext = hiFiExtension(track.path);
    if (ext.isEmpty())
        return std::nullopt;
    // Both spellings of AIFF read as one format; every other extension names itself.
    if (ext == u"aif")
        return QStringLiteral("AIFF");
    return ext.toUpper();
}

std::optional<QString> formatCaptionFor(const Track& track)
{
    const LibraryImportEncoderSettings* encoder = hiFiEncoder(track);
    if (!encoder) {
        if (TrackPlaybackFormatRank::isLosslessContainer(track))
            return QStringLiteral("Lossless");
        return std::nullopt;
    }
    // The bit rate is not shown for ALAC; its caption is the sample rate, or "Lossless" when the
    // rate is 0 or below.
    if (encoder->format == Format::alac)
        return NowPlayingHiFiStats::sampleRateCaption(encoder->sampleRateHz).value_or(QStringLiteral("Lossless"));
    // A bit rate of 256 gives "256 kbps"; below 1 it counts as unknown and the sample rate stands
    // in, which may be unset as well.
    if (encoder->bitrateKbps >= 1)
        return QString::number(encoder->bitrateKbps) + QStringLiteral(" kbps");
    return NowPlayingHiFiStats::sampleRateCaption(encoder->sampleRateHz);
}

} // namespace

std::optional<QString> NowPlayingHiFiStats::accessibilityTempo() const
{
    if (!bpmValue)
        return std::nullopt;
    return *bpmValue + QStringLiteral(" BPM");
}

std::optional<QString> NowPlayingHiFiStats::accessibilityFormat() const
{
    if (!formatValue)
        return std::nullopt;
    if (formatCaption && !formatCaption->isEmpty())
        return *formatValue + u' ' + *formatCaption;
    return *formatValue;
}

const NowPlayingHiFiStats& NowPlayingHiFiStats::stylePreview()
{
    // Filled by position, so the values must follow the field order of the struct.
    static const NowPlayingHiFiStats preview{QStringLiteral("128"), 128.0, QStringLiteral("FLAC"),
                                             QStringLiteral("Lossless")};
    return preview;
}

NowPlayingHiFiStats NowPlayingHiFiStats::resolve(const std::optional<Track>& track,
                                                 const std::optional<TrackAnalysisSnapshot>& analysis)
{
    if (!track)
        return {};
    NowPlayingHiFiStats stats;
    stats.bpm = hiFiTempo(*track, analysis);
    // The number is already whole here, so the text and bpm agree, and both are set or both unset.
    if (stats.bpm)
        stats.bpmValue = QString::asprintf("%.0f", *stats.bpm);
    stats.formatValue = formatValueFor(*track);
    stats.formatCaption = formatCaptionFor(*track);
    return stats;
}

std::optional<QString> NowPlayingHiFiStats::sampleRateCaption(int sampleRateHz)
{
    if (sampleRateHz <= 0)
        return std::nullopt;
    // 22050 has to be caught before the general rule below, which works to one decimal.
    switch (sampleRateHz) {
    case 22050: return QStringLiteral("22 kHz"); // by custom, not 22.1
    case 44100: return QStringLiteral("44.1 kHz");
    case 48000: return QStringLiteral("48 kHz");
    case 96000: return QStringLiteral("96 kHz");
    default: break;
    }
    if (sampleRateHz % 1000 == 0)
        return QString::number(sampleRateHz / 1000) + QStringLiteral(" kHz");
    // 88200 Hz ends here as "88.2 kHz", while 192000 Hz has left above as "192 kHz".
    return QString::asprintf("%.1f kHz", sampleRateHz / 1000.0);
}

} // namespace kavro
