// The rules for files in a Various Artists release folder: the index read a "Title - Artist" file
// name as "Artist - Title" (the file's own tags say so), or the folder and file naming gives other
// artist, album, title, number, year or compilation facets than the index holds. Also the test
// whether a performer name is itself a Various Artists label. Pure; any thread.
#pragma once

#include <functional>
#include <optional>
#include <QHash>
#include <QList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro::MetadataAnalysis {

// "VA", "va - Something", "Various Artists Vol. 2", " Vá " (folded); not "Vader", "Variety" or "".
// "VA-Dub" or "Va Va Voom" only on a song flagged a compilation (a folder passes false).
bool isVariousArtistsStylePerformerName(QStringView name, bool compilationFlag);

// The song's own compilation flag.
inline bool compilationFlagged(const Track& track)
{
    return track.canonicalTags && track.canonicalTags->isCompilation.value_or(false);
}

// In track order.
QList<MetadataFinding> vaIndexedStemEmbeddedVersusConventionFindings(
    const QList<Track>& tracks, const std::optional<QHash<qint64, EmbeddedTagPayload>>& snapshots, const KindGate& allows);

// Called with (i, n) before the i-th of the n tracks is looked at.
using TrackProgressCallback = std::function<void(qint64 done, qint64 total)>;
// By id in text order. The callback runs only when the kind is allowed.
QList<MetadataFinding> vaPathVersusIndexedHotFindings(const QList<Track>& tracks, const KindGate& allows,
                                                      const TrackProgressCallback& onTrackProgress);

} // namespace kavro::MetadataAnalysis
