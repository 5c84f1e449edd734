// The rules for tracks whose title (or file name) still carries the file-name convention: an
// "Artist - Album - NN Title" stem, an "Artist - Title" stem, and a collaboration billed as one
// "A & B" performer string. Embedded tags veto changes to fields the file already agrees with.
// Pure (the current locale and the path texts aside); any thread.
#pragma once

#include <QList>
#include <QStringList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// Each returns its findings sorted by id in text order.
// libraryRoots: no folder at or above one of them is read as the Artist/Album folders.
QList<MetadataFinding> artistAmpersandCollaborationStemFindings(const QList<Track>& tracks, const KindGate& allows,
                                                                const QStringList& libraryRoots = {});
QList<MetadataFinding> artistAlbumTrackTitleStemFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> artistTitleStemFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                               const KindGate& allows, const QStringList& libraryRoots = {});

} // namespace kavro::MetadataAnalysis
