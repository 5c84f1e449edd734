// How long Analyze will take, before the user starts it: the local pass alone, and with MusicBrainz
// look-ups, as a phrase ("About 3 minutes", "Up to about 2 hours") and a timing class that colours
// the hint. Mirrors the scan: a fixed overhead, a cost per track, an embedded-artwork probe per
// album below the probe threshold, look-ups paced 1.1 s apart. Constants and pure functions; any thread.
#pragma once

#include <optional>
#include <QString>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class MetadataFixAnalyzeTimingStatus { short_, medium, long_ };

// "short", "medium", "long".
QString toText(MetadataFixAnalyzeTimingStatus status);
template <> std::optional<MetadataFixAnalyzeTimingStatus> fromText(QStringView text);

namespace MetadataFixAnalyzeDurationEstimate {

inline constexpr double localOverheadSeconds = 0.7;
inline constexpr double localSecondsPerTrack = 0.0006;
inline constexpr qint64 tracksPerEstimatedAlbum = 12;
inline constexpr double artworkProbeSeconds = 0.08;
inline constexpr qint64 artworkProbeConcurrency = 6;
inline constexpr qint64 maxArtworkProbes = 2000;
inline constexpr double shortTimingUpperBoundSeconds = 120;
inline constexpr double mediumTimingUpperBoundSeconds = 900;

double localSeconds(qint64 trackCount);
// The smaller of the track count and the cap (held to 100...5000); 0 for a negative count.
qint64 estimatedLookupCount(qint64 trackCount, qint64 lookupCap);
double musicBrainzExtraSeconds(qint64 trackCount, qint64 lookupCap);
double musicBrainzSeconds(qint64 trackCount, qint64 lookupCap);
// Not a number counts as long.
MetadataFixAnalyzeTimingStatus timingStatus(double seconds);
// Nothing for an absent count or one below 1.
std::optional<MetadataFixAnalyzeTimingStatus> localTimingStatus(std::optional<qint64> trackCount);
std::optional<MetadataFixAnalyzeTimingStatus> musicBrainzTimingStatus(std::optional<qint64> trackCount, qint64 lookupCap);
// Rounded to the nearest, halves away from zero; upTo turns "Under 2 seconds" into "Up to about 2
// seconds" and every "About " into "Up to about ".
QString roundedPhrase(double seconds, bool upTo);
std::optional<QString> localPhrase(std::optional<qint64> trackCount);
std::optional<QString> musicBrainzPhrase(std::optional<qint64> trackCount, qint64 lookupCap);

} // namespace MetadataFixAnalyzeDurationEstimate
} // namespace kavro
