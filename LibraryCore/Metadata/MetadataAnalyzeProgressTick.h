// The small shared pieces of the Analyze action: one progress report of a running findings scan,
// why Analyze cannot run for a scope and what a finished empty Analyze shows, seven named groups
// of finding kinds, and the key the fix window groups one album's rows under. Plain values and
// pure functions; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Metadata/MetadataFindingKind.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

struct MetadataAnalyzeProgressTick {
    double fractionInAnalyze = 0; // the whole run, 0 to 1
    QString phaseTitle;
    std::optional<qint64> unitCompleted; // units of the current phase
    std::optional<qint64> unitTotal;

    MetadataAnalyzeProgressTick() = default;
    // The fraction clamped to 0...1 (not a number reads 0); later changes are not clamped.
    MetadataAnalyzeProgressTick(double fractionInAnalyze, QString phaseTitle, std::optional<qint64> unitCompleted = std::nullopt,
                                std::optional<qint64> unitTotal = std::nullopt);

    friend bool operator==(const MetadataAnalyzeProgressTick&, const MetadataAnalyzeProgressTick&) = default;

    // "(12,000 / 40,000 tracks)" in the user's locale; nothing unless both counts are known and
    // the total is at least 1.
    std::optional<QString> unitDetail(const QString& noun) const;
};

namespace MetadataAuditEmptyScope {
inline constexpr qint64 hardTrackCap = 40000;

// The reason shown in place of an enabled Analyze button, or nothing when Analyze may run. The
// first rule that applies decides: the library not ready, no folder and no unassigned tracks
// chosen, the count not known yet (nothing), more than hardCap tracks, an empty scope (while
// indexing runs, or not).
std::optional<QString> analyzeDisabledReason(bool selectedFolderEmpty, bool includeOrphans,
                                             std::optional<qint64> scopedTrackCount, bool isIndexing,
                                             bool repositoryReady, qint64 hardCap);
// The empty state after an Analyze that found nothing: one for an empty scope, one for a clean one.
QString postAnalyzeEmptyHeadline(qint64 trackCount);
QString postAnalyzeEmptyDetail(qint64 trackCount);
// A name of the symbol set ("music.note.list", "checkmark.circle").
QString postAnalyzeEmptySystemImage(qint64 trackCount);
} // namespace MetadataAuditEmptyScope

// Disjoint groups of finding kinds; uiAggregatedTrackRepair belongs to none.
enum class MetadataAuditKindGroup {
    structureAndNumbering,
    tagsWhitespaceAndYear,
    artworkCache,
    duplicatesInSelection,
    tagGaps,
    durationAnomalies,
    canonicalFacetsConsistency,
};

QString toText(MetadataAuditKindGroup group); // the case name, also its id
template <> std::optional<MetadataAuditKindGroup> fromText(QStringView text);
const QList<MetadataAuditKindGroup>& allMetadataAuditKindGroups();
QString title(MetadataAuditKindGroup group);
const QSet<MetadataFindingKind>& kinds(MetadataAuditKindGroup group);

inline size_t qHash(MetadataAuditKindGroup group, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(group), seed);
}

struct Track;

namespace MetadataAuditAlbumGrouping {
// artist, U+001F, "|", U+00B7, "|", album; nothing trimmed or folded. Not an artwork album key.
QString albumKey(const QString& artist, const QString& album);
// The artist a track's album is counted, listed and fixed under, as browse shows the album: its
// album artist, trimmed, where it has one (a cast recording billed to its cast, a band's album with
// a guest's track), and for a flagged compilation without one "Various Artists"; otherwise the
// track's artist. One album, whatever its track artists.
QString albumArtist(const Track& track);
// albumKey of albumArtist(track) and the track's album.
QString albumKey(const Track& track);
} // namespace MetadataAuditAlbumGrouping

} // namespace kavro
