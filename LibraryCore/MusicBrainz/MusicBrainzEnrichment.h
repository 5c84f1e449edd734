// The pure rules of the MusicBrainz step of Analyze: the one normal form of names, which tracks are
// worth a lookup and in which album-aware batches, the search text and which hit is the track's, the
// release that stands for it, the planned fills and corrections and the findings made of them.
// Stateless functions; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/MusicBrainz/MusicBrainzFixRules.h"
#include "LibraryCore/MusicBrainz/MusicBrainzValues.h"

namespace kavro::MusicBrainzEnrichment {

// --- Names ---
// Case and diacritics folded, trimmed, "’" as "'", runs of blanks as one, a leading "the " dropped.
QString canonicalName(QStringView text);
bool namesMatch(QStringView a, QStringView b);

// --- Eligibility, priority and batches ---
// Trimmed, empty or exactly "Unknown Artist" / "Unknown Album".
bool isPlaceholderArtist(QStringView artist);
bool isPlaceholderAlbum(QStringView album);
// Not both the artist and the album placeholders.
bool hasSearchAnchor(const Track& track);
bool hasFillableGap(const Track& track, const MusicBrainzFixRules& rules);
bool isEligible(const Track& track, const MusicBrainzFixRules& rules);
// The eligible tracks, most gaps first (stable).
QList<Track> eligibleTracksPrioritized(const QList<Track>& tracks, const MusicBrainzFixRules& rules);

struct AlbumAwareBatch {
    QList<Track> batch;
    qint64 remainingEligible = 0;
};
// Whole albums (artist and album by canonical name) up to the cap; an album larger than the cap
// alone gives its first cap tracks. Excluded ids never enter or use up the cap.
AlbumAwareBatch albumAwareBatch(const QList<Track>& eligible, qint64 cap, const QSet<qint64>& excludingTrackIds);
// "full", or "folders:3,12|orphans:0".
QString scopeFingerprint(bool fullIndex, const QSet<qint64>& folderIds, bool includeOrphans);

// --- Release choice ---
qint64 scoreRelease(const MusicBrainzReleaseHint& release, const Track& track, const MusicBrainzFixRules& rules);
bool looksLikeCompilationOrMiscTitle(QStringView canonicalTitle);
// The best release of the hit (the lowest integer when it has none).
qint64 releasePreferenceScore(const Track& track, const MusicBrainzRecordingHit& hit, const MusicBrainzFixRules& rules);
// A release named like the track's known album wins while the album is kept; else the best scored.
std::optional<MusicBrainzReleaseHint> chosenRelease(const Track& track, const MusicBrainzRecordingHit& hit,
                                                    const MusicBrainzFixRules& rules);

// --- Search and acceptance ---
inline constexpr qint64 minimumScore = 85;
inline constexpr double durationToleranceSeconds = 4.0;
bool artistsNearlyMatch(QStringView a, QStringView b);
// A backslash before each of + - & | ! ( ) { } [ ] ^ " ~ * ? : \ /
QString luceneEscape(QStringView text);
std::optional<QString> artistFuzzyLuceneClause(QStringView artist);
// None for a track that is not eligible.
std::optional<QString> searchQuery(const Track& track, const MusicBrainzFixRules& rules);
bool durationCompatible(const Track& track, const MusicBrainzRecordingHit& hit);
std::optional<MusicBrainzRecordingHit> acceptedHit(const Track& track, const QList<MusicBrainzRecordingHit>& hits,
                                                   const MusicBrainzFixRules& rules);

// --- Findings ---
// At most a musicBrainzFill and a musicBrainzCorrection finding for the track, fill first, each
// with one patch item; medium risk, so the one-click low-risk apply never takes them.
QList<MetadataFinding> findings(const Track& track, const QList<MusicBrainzRecordingHit>& hits,
                                const MusicBrainzFixRules& rules);
std::optional<MetadataFinding> finding(const Track& track, const QList<MusicBrainzRecordingHit>& hits,
                                       const MusicBrainzFixRules& rules);
// "MusicBrainz can fill artist, year / release date, credits"
QString summary(MetadataFindingKind kind, const QList<MusicBrainzFieldDiff>& diffs);
// Local suggestions win over MusicBrainz fills of the same field of the same track unless the user
// asked MusicBrainz to correct that family; corrections pass untouched, other kinds are dropped.
QList<MetadataFinding> reconcilingWithLocalFindings(const QList<MetadataFinding>& musicBrainzFindings,
                                                    const QList<MetadataFinding>& localFindings,
                                                    const MusicBrainzFixRules& rules);
QList<MetadataFinding> suppressingLocalFieldConflicts(const QList<MetadataFinding>& musicBrainzFindings,
                                                      const QList<MetadataFinding>& localFindings);

} // namespace kavro::MusicBrainzEnrichment
