/*
 * Turns a track count into a duration estimate in seconds, then into a timing class or a phrase.
 * Both the local and the MusicBrainz path start from localSeconds; the MusicBrainz path adds the
 * paced look-ups on top. The class and the phrase are worked out separately from the unrounded
 * seconds, so 119.9 seconds is still short while its phrase reads "About 2 minutes". The functions
 * that take an optional count check it first and return nothing, so a caller never gets an
 * estimate for an empty library.
 */
#include "LibraryCore/Metadata/MetadataFixAnalyzeDurationEstimate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "LibraryCore/Metadata/MetadataAuditLimits.h"

namespace kavro {

QString toText(MetadataFixAnalyzeTimingStatus status)
{
    switch (status) {
    case MetadataFixAnalyzeTimingStatus::short_: return QStringLiteral("short");
    case MetadataFixAnalyzeTimingStatus::medium: return QStringLiteral("medium");
    case MetadataFixAnalyzeTimingStatus::long_: return QStringLiteral("long");
    }
    return {};
}

template <> std::optional<MetadataFixAnalyzeTimingStatus> fromText(QStringView text)
{
    for (const auto status : {MetadataFixAnalyzeTimingStatus::short_, MetadataFixAnalyzeTimingStatus::medium,
                              MetadataFixAnalyzeTimingStatus::long_})
        if (text == toText(status))
            return status;
    return std::nullopt;
}

namespace MetadataFixAnalyzeDurationEstimate {

namespace {

constexpr double kSecondsPerLookup = 1.1;
constexpr qint64 kMinimumLookupCap = 100;
constexpr qint64 kMaximumLookupCap = 5000;

qint64 roundedAwayFromZero(double value)
{
    return std::llround(value);
}

} // namespace

double localSeconds(qint64 trackCount)
{
    if (trackCount < 1)
        return 0;
    // With 1200 tracks this is 1200 * 0.0006 + 0.7 = 1.42 seconds; below the probe threshold, 100
    // album probes run six at a time add about 1.33 more.
    const double base = double(trackCount) * localSecondsPerTrack + localOverheadSeconds;
    if (trackCount >= MetadataAuditLimits::skipLiveArtworkProbeThreshold)
        return base;
    // Fewer than 12 tracks still count as one album, where the division would give 0. The cap of
    // 2000 probes is reached at 24000 tracks.
    const qint64 probes = trackCount < tracksPerEstimatedAlbum ? 1 : std::min(trackCount / tracksPerEstimatedAlbum, maxArtworkProbes);
    return base + double(probes) * artworkProbeSeconds / double(artworkProbeConcurrency);
}

qint64 estimatedLookupCount(qint64 trackCount, qint64 lookupCap)
{
    if (trackCount < 0)
        return 0;
    // The cap is clamped before it meets the track count, so a cap of 20 still allows 100 look-ups
    // for 500 tracks, while 60 tracks never need more than 60.
    return std::min(std::clamp(lookupCap, kMinimumLookupCap, kMaximumLookupCap), trackCount);
}

double musicBrainzExtraSeconds(qint64 trackCount, qint64 lookupCap)
{
    return double(estimatedLookupCount(trackCount, lookupCap)) * kSecondsPerLookup;
}

double musicBrainzSeconds(qint64 trackCount, qint64 lookupCap)
{
    if (trackCount < 1)
        return 0;
    // For 200 tracks and a cap of 150 the look-ups take 165 seconds and the local pass about one
    // more, which is medium and reads "Up to about 3 minutes".
    return musicBrainzExtraSeconds(trackCount, lookupCap) + localSeconds(trackCount);
}

MetadataFixAnalyzeTimingStatus timingStatus(double seconds)
{
    if (seconds < shortTimingUpperBoundSeconds)
        return MetadataFixAnalyzeTimingStatus::short_;
    if (seconds < mediumTimingUpperBoundSeconds)
        return MetadataFixAnalyzeTimingStatus::medium;
    return MetadataFixAnalyzeTimingStatus::long_; // also what is not a number
}

std::optional<MetadataFixAnalyzeTimingStatus> localTimingStatus(std::optional<qint64> trackCount)
{
    if (!trackCount || *trackCount < 1)
        return std::nullopt;
    return timingStatus(localSeconds(*trackCount));
}

std::optional<MetadataFixAnalyzeTimingStatus> musicBrainzTimingStatus(std::optional<qint64> trackCount, qint64 lookupCap)
{
    if (!trackCount || *trackCount < 1)
        return std::nullopt;
    return timingStatus(musicBrainzSeconds(*trackCount, lookupCap));
}

QString roundedPhrase(double seconds, bool upTo)
{
    // Not a number and negatives become 0 and read as "Under 2 seconds", although timingStatus
    // calls not a number long.
    const double s = std::isnan(seconds) || seconds < 0 ? 0.0 : seconds;
    QString phrase;
    if (s < 1.5) {
        phrase = QStringLiteral("Under 2 seconds");
    } else if (s < 10) {
        phrase = QStringLiteral("About %1 seconds").arg(std::max<qint64>(roundedAwayFromZero(s), 2));
    } else if (s < 90) {
        // Rounds to steps of five seconds: 12.4 gives 10 and 89 gives 90.
        phrase = QStringLiteral("About %1 seconds").arg(std::max<qint64>(roundedAwayFromZero(s / 5) * 5, 10));
    } else if (s < 5400) {
        const qint64 minutes = roundedAwayFromZero(s / 60);
        phrase = minutes >= 2 ? QStringLiteral("About %1 minutes").arg(minutes) : QStringLiteral("About a minute");
    } else {
        // Infinity has no meaningful rounded integer, so it takes the largest qint64 instead of
        // going through llround.
        const qint64 hours = std::isfinite(s) ? roundedAwayFromZero(s / 3600) : std::numeric_limits<qint64>::max();
        phrase = hours >= 2 ? QStringLiteral("About %1 hours").arg(hours) : QStringLiteral("About an hour");
    }
    if (!upTo)
        return phrase;
    // The "Under" phrase holds no "About " to replace, so it needs its own wording.
    if (phrase.startsWith(QLatin1String("Under")))
        return QStringLiteral("Up to about 2 seconds");
    return phrase.replace(QLatin1String("About "), QLatin1String("Up to about "));
}

std::optional<QString> localPhrase(std::optional<qint64> trackCount)
{
    if (!trackCount || *trackCount < 1)
        return std::nullopt;
    return roundedPhrase(localSeconds(*trackCount), false);
}

std::optional<QString> musicBrainzPhrase(std::optional<qint64> trackCount, qint64 lookupCap)
{
    if (!trackCount || *trackCount < 1)
        return std::nullopt;
    return roundedPhrase(musicBrainzSeconds(*trackCount, lookupCap), true);
}

} // namespace MetadataFixAnalyzeDurationEstimate
} // namespace kavro
