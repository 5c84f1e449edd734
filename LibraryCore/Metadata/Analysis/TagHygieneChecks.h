// The album rules of simple tag hygiene: leading or trailing white space in the indexed texts
// (with a low-risk fix), the default "Unknown Artist" and "Unknown Album" placeholders still in
// place, and tracks of one album that carry different years (with a fix to the album's most
// common year). Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// Zero to three patches: title, artist and album together; the genre; the composer.
QList<TrackMetadataPatch> trimPatch(const Track& track);
// Later fields overwrite earlier ones.
TrackMetadataPatch mergePatches(const QList<TrackMetadataPatch>& patches);

// At most one finding per track, in track order. Not gated: called only when trimmableWhitespace is allowed.
QList<MetadataFinding> trimFindings(const TrackRefs& tracks, const QString& artist, const QString& album);
// Per track, the artist placeholder finding before the album one.
QList<MetadataFinding> placeholderFindings(const TrackRefs& tracks, const QString& artist, const QString& album,
                                           const KindGate& allows);

// The most common year of the tracks (ties: the earliest); at least one track must have a year.
int canonicalAlbumYear(const TrackRefs& tracks);
// One finding when the tracks carry two or more years. Not gated.
QList<MetadataFinding> inconsistentYearFindings(const QString& artist, const QString& album, const TrackRefs& tracks,
                                                const QString& key);

} // namespace kavro::MetadataAnalysis
