// Judges the copies of one song by what the library record says: the encoder settings of a managed copy
// we transcoded ourselves, else the file name extension (the audio file is never opened). Gives the
// quality score, the lossless test, the short format label and the standard best-first order of copies.
// Stateless and pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"

namespace kavro::TrackPlaybackFormatRank {

// Higher is better. A managed copy's encoder profile decides over the extension.
int qualityScore(const Track& track);
bool isLosslessContainer(const Track& track);
// "ALAC", "AAC 256", "MP3 320" for managed copies; else the extension upper-cased, or "AUDIO" without one.
QString displayLabel(const Track& track);
// Stable: higher score first, equal scores by ascending id.
QList<Track> sortedVariants(QList<Track> tracks);

} // namespace kavro::TrackPlaybackFormatRank
