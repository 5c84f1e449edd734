// Where a re-run Analyze's MusicBrainz batch starts from: the lookup rows of other rules or scopes
// dropped, the tracks already looked up under these, the eligible tracks in their order and the next
// album-aware batch, and the findings cached for the looked-up ones. Best effort, as the batch's
// bookkeeping is: a read that fails reads as nothing (those tracks are looked up again). Any thread.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"

namespace kavro {

class LibraryRepository;

struct MusicBrainzResume {
    QSet<qint64> lookedUpTrackIds;
    QList<Track> eligible;
    MusicBrainzEnrichment::AlbumAwareBatch batch;
    QList<MetadataFinding> cachedFindings;

    static MusicBrainzResume read(LibraryRepository& repository, const QList<Track>& tracks, const MusicBrainzFixRules& rules,
                                  const QString& rulesFingerprint, const QString& scopeFingerprint);
};

} // namespace kavro
