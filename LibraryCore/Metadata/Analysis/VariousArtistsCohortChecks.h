// The rule that completes the compiler of a Various Artists release: within one release folder
// and album title, the tracks with a Various Artists album artist that credit no compiler (or
// another one) get the compiler most of them credit, with the compilation flag. Pure; any thread.
#pragma once

#include <QList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// The folder that holds a release: the track's folder, or its parent when that is a disc folder
// ("CD2", "Disc 1").
QString releaseFolderOf(QStringView path);

// Sorted by id in text order.
QList<MetadataFinding> vaCompiledByAlbumCohortFindings(const QList<Track>& tracks, const KindGate& allows);

} // namespace kavro::MetadataAnalysis
