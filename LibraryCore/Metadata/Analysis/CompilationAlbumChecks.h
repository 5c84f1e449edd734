// The rule that spots tracks which look like one album (same album title, year and genre) while
// their album artists diverge, the shape of a compilation tagged per track. It reports each such
// group for review and hands the ids of their tracks to the album-artist consensus rule, which
// then withholds its low-risk fix from them. Pure (the current locale aside); any thread.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// Album token, year (or "null") and genre token (or "null"), joined with "||".
QString compilationFingerprint(const Track& track);

struct CompilationDiagnostics {
    QList<MetadataFinding> findings;   // compilationAlbumCandidate, one per fingerprint at most
    QSet<qint64> compilationFlaggedIds; // every track of every reported group
};

// Runs whatever kinds are enabled: the consensus rule needs the flagged ids.
CompilationDiagnostics compilationAlbumDiagnostics(const QList<Track>& tracks);

} // namespace kavro::MetadataAnalysis
