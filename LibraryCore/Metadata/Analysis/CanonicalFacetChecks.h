// The rule that checks, track by track, that the canonical tags agree with themselves and with the
// indexed columns: the first of several artists or genres against the one the track shows, the
// indexed year against the release date, and sort keys for tracks with several artists or genres.
// Pure (the current locale aside); any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// Per track in input order: artist, genre, year, sort.
QList<MetadataFinding> canonicalFacetConsistencyFindings(const QList<Track>& tracks, const KindGate& allows);
// The first non-blank entry, trimmed.
std::optional<QString> multisHeadString(const QStringList& values);
// Sort keys for the sort facets the tags lack (title, artist, album, album artist), each only where
// it sorts otherwise than the text itself ("Beatles, The" for "The Beatles").
TrackCanonicalTagPatch heuristicSortPatches(const Track& track, const CanonicalTrackTags& canonical);
// The trimmed text with a leading "The" moved behind it ("The Beatles" is "Beatles, The"); every
// letter, case and accent kept.
QString asciiSortKey(QStringView text);

} // namespace kavro::MetadataAnalysis
