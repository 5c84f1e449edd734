/*
 * Supplies the values and texts around an Analyze run: a progress report, the messages for a scope
 * that cannot run or came back empty, the groups of finding kinds and the album key. The scope
 * functions work from counts and flags handed in by the caller and look nothing up themselves.
 * Group names, titles and kind sets are separate tables over one enum, so a new group has to be
 * added to each of them and to the list that fromText searches. The album key of a track is built
 * from albumArtist, so grouping follows the billed artist.
 */
#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"

#include <algorithm>
#include <cmath>
#include <QHash>
#include <QLocale>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// Whole numbers with the grouping of the current locale ("12,000" in English).
QString localeCount(qint64 count)
{
    return QLocale().toString(count);
}

} // namespace

// Not a number is tested first because std::clamp compares with less-than, which is false for it,
// and would hand it back unchanged. Infinite values do clamp, to 0 or 1.
MetadataAnalyzeProgressTick::MetadataAnalyzeProgressTick(double fraction, QString title, std::optional<qint64> completed,
                                                         std::optional<qint64> total)
    : fractionInAnalyze(std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0))
    , phaseTitle(std::move(title))
    , unitCompleted(completed)
    , unitTotal(total)
{
}

std::optional<QString> MetadataAnalyzeProgressTick::unitDetail(const QString& noun) const
{
    // A total below 1 gives no text, so a phase without units does not show "(0 / 0 tracks)". The
    // completed count is not checked against the total.
    if (!unitCompleted || !unitTotal || *unitTotal < 1)
        return std::nullopt;
    return u'(' + localeCount(*unitCompleted) + QStringLiteral(" / ") + localeCount(*unitTotal) + u' ' + noun + u')';
}

// The checks run from the broadest obstacle to the narrowest, and the first match is the one
// message shown. With a hardCap of 40000, a count of 40000 passes and 40001 gives "Scope has
// 40,001 tracks (limit 40,000)" in an English locale.
std::optional<QString> MetadataAuditEmptyScope::analyzeDisabledReason(bool selectedFolderEmpty, bool includeOrphans,
                                                                      std::optional<qint64> scopedTrackCount,
                                                                      bool isIndexing, bool repositoryReady, qint64 hardCap)
{
    if (!repositoryReady)
        return QStringLiteral("Library is not ready yet.");
    if (selectedFolderEmpty && !includeOrphans)
        return QStringLiteral("Select at least one folder, or enable Include unassigned.");
    // An unknown count does not block Analyze. This must come before the checks below, which
    // dereference the count.
    if (!scopedTrackCount)
        return std::nullopt;
    if (*scopedTrackCount > hardCap)
        return QStringLiteral("Scope has ") + localeCount(*scopedTrackCount) + QStringLiteral(" tracks (limit ")
            + localeCount(hardCap) + QStringLiteral("). Deselect hidden or duplicate folders.");
    // Indexing changes the wording for an empty scope; it does not by itself stop Analyze on a
    // scope that already has tracks.
    if (*scopedTrackCount == 0) {
        return isIndexing ? QStringLiteral("Indexing is still running. Wait until it finishes, then Analyze.")
                          : QStringLiteral("No indexed tracks in this scope. Rescan the folder from Settings \u2192 Library "
                                           "if it contains music.");
    }
    return std::nullopt;
}

QString MetadataAuditEmptyScope::postAnalyzeEmptyHeadline(qint64 trackCount)
{
    return trackCount == 0 ? QStringLiteral("No indexed music") : QStringLiteral("No issues found");
}

QString MetadataAuditEmptyScope::postAnalyzeEmptyDetail(qint64 trackCount)
{
    return trackCount == 0 ? QStringLiteral("This scope has no indexed tracks. If the folder contains audio, rescan it "
                                            "from Settings \u2192 Library first.")
                           : QStringLiteral("Indexed metadata passes the current checks.");
}

QString MetadataAuditEmptyScope::postAnalyzeEmptySystemImage(qint64 trackCount)
{
    return trackCount == 0 ? QStringLiteral("music.note.list") : QStringLiteral("checkmark.circle");
}

// These strings are what fromText reads back, so changing one breaks any text written with the old
// name. The empty return is reached for a value outside the enum.
QString toText(MetadataAuditKindGroup group)
{
    switch (group) {
    case MetadataAuditKindGroup::structureAndNumbering: return QStringLiteral("structureAndNumbering");
    case MetadataAuditKindGroup::tagsWhitespaceAndYear: return QStringLiteral("tagsWhitespaceAndYear");
    case MetadataAuditKindGroup::artworkCache: return QStringLiteral("artworkCache");
    case MetadataAuditKindGroup::duplicatesInSelection: return QStringLiteral("duplicatesInSelection");
    case MetadataAuditKindGroup::tagGaps: return QStringLiteral("tagGaps");
    case MetadataAuditKindGroup::durationAnomalies: return QStringLiteral("durationAnomalies");
    case MetadataAuditKindGroup::canonicalFacetsConsistency: return QStringLiteral("canonicalFacetsConsistency");
    }
    return {};
}

// Searches the list through toText, so both directions share one set of names. The match is exact
// and case-sensitive: "tagGaps" is found, "taggaps" is not.
template <> std::optional<MetadataAuditKindGroup> fromText(QStringView text)
{
    for (const MetadataAuditKindGroup group : allMetadataAuditKindGroups())
        if (text == toText(group))
            return group;
    return std::nullopt;
}

const QList<MetadataAuditKindGroup>& allMetadataAuditKindGroups()
{
    // Built once on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<MetadataAuditKindGroup> groups{
        MetadataAuditKindGroup::structureAndNumbering, MetadataAuditKindGroup::tagsWhitespaceAndYear,
        MetadataAuditKindGroup::artworkCache,          MetadataAuditKindGroup::duplicatesInSelection,
        MetadataAuditKindGroup::tagGaps,               MetadataAuditKindGroup::durationAnomalies,
        MetadataAuditKindGroup::canonicalFacetsConsistency,
    };
    return groups;
}

// Wording for display, kept apart from toText so that it can change without touching the ids.
QString title(MetadataAuditKindGroup group)
{
    switch (group) {
    case MetadataAuditKindGroup::structureAndNumbering: return QStringLiteral("Structure and numbering");
    case MetadataAuditKindGroup::tagsWhitespaceAndYear: return QStringLiteral("Tags, whitespace, and year consistency");
    case MetadataAuditKindGroup::artworkCache: return QStringLiteral("Cached artwork");
    case MetadataAuditKindGroup::duplicatesInSelection: return QStringLiteral("Possible duplicate files (selection)");
    case MetadataAuditKindGroup::tagGaps: return QStringLiteral("Missing year or genre");
    case MetadataAuditKindGroup::durationAnomalies: return QStringLiteral("Zero duration");
    case MetadataAuditKindGroup::canonicalFacetsConsistency: return QStringLiteral("Canonical tag facets");
    }
    return {};
}

const QSet<MetadataFindingKind>& kinds(MetadataAuditKindGroup group)
{
    using K = MetadataFindingKind;
    // A kind may stand in one set only, since the groups are disjoint. The lookup below is
    // dereferenced without a test for a miss, so each group needs an entry here.
    static const QHash<MetadataAuditKindGroup, QSet<K>> byGroup{
        {MetadataAuditKindGroup::structureAndNumbering,
         {K::missingTrackNumberInAlbum, K::duplicateTrackNumberInAlbum, K::duplicateTrackCandidate, K::splitAlbumCandidate,
          K::discNumberEmbeddedIndexConflict, K::trackNumberEmbeddedIndexConflict}},
        {MetadataAuditKindGroup::tagsWhitespaceAndYear,
         {K::trimmableWhitespace, K::placeholderArtist, K::placeholderAlbum, K::inconsistentYearInAlbum,
          K::catalogueAnnotatedAlbumTitle, K::sparseGenreSuggestedFromAlbumPeers, K::sparseGenreSuggestedFromArtistPeers,
          K::genreVocabularyAliasSuggestion, K::albumArtistAlbumConsensusConflict, K::compilationAlbumCandidate,
          K::musicBrainzFill, K::musicBrainzCorrection}},
        {MetadataAuditKindGroup::artworkCache, {K::missingAlbumArtwork}},
        {MetadataAuditKindGroup::duplicatesInSelection, {K::duplicateTrackAcrossLibrary}},
        {MetadataAuditKindGroup::tagGaps, {K::missingYearOnTracks, K::missingGenreOnTracks, K::digitOnlyGenrePlaceholder}},
        {MetadataAuditKindGroup::durationAnomalies, {K::zeroDurationTracks}},
        {MetadataAuditKindGroup::canonicalFacetsConsistency,
         {K::canonicalPrimaryArtistVersusArtists, K::canonicalPrimaryGenreVersusGenres,
          K::canonicalCalendarYearVersusReleaseDate, K::canonicalMissingSortSuggestions,
          K::pathAttributedCanonicalSuggestion, K::vaIndexedStemEmbeddedVersusPathConvention,
          K::vaPathVersusIndexedHotSuggestion, K::titleParentheticalPerformerSuggestion,
          K::titleFeaturedPerformerArtistsSuggestion, K::titleAlbumGuestPerformerSuggestion,
          K::titleRemixerCreditSuggestion, K::titleBPMAnnotationSuggestion,
          K::titleCreditAbbreviationNormalizationSuggestion, K::titleCollaborationPartnerArtistsSuggestion,
          K::artistAmpersandCollaborationStemSuggestion, K::artistAlbumTrackTitleStemSuggestion,
          K::artistTitleStemSuggestion}},
    };
    return *byGroup.constFind(group);
}

// The separator keeps the two parts apart: artist "AB" with album "C" and artist "A" with album
// "BC" would otherwise give the same key.
QString MetadataAuditAlbumGrouping::albumKey(const QString& artist, const QString& album)
{
    return artist + QStringLiteral("\u001F|\u00B7|") + album;
}

QString MetadataAuditAlbumGrouping::albumArtist(const Track& track)
{
    if (!track.canonicalTags)
        return track.artist;
    // An album artist of spaces alone counts as none and falls through to the compilation flag. A
    // billed name wins over that flag, so a compilation with an album artist is listed under that
    // artist.
    if (const std::optional<QString> billed = Text::trimmedNonEmpty(track.canonicalTags->albumArtist))
        return *billed;
    if (!track.canonicalTags->isCompilation.value_or(false))
        return track.artist;
    return LibraryBrowseAlbumGrouping::inferredVariousArtistsBrowseLabel.toString();
}

// Two tracks by different artists on one album share a key when their album artist and album title
// agree exactly.
QString MetadataAuditAlbumGrouping::albumKey(const Track& track)
{
    return albumKey(albumArtist(track), track.album);
}

} // namespace kavro
