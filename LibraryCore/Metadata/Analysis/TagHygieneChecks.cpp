/*
 * Checks one album's tracks for untidy text, default placeholder names and differing years.
 * Trimming goes in steps: trimPatch compares the stored texts with their tidied forms,
 * mergePatches folds the results into one patch, and trimFindings wraps that in a finding. The
 * year rule first rules out separate releases by folder, then takes its target from
 * canonicalAlbumYear. The placeholder rule reports without offering a patch. Nothing is written to
 * the tracks; the findings carry the proposed changes.
 */
#include "LibraryCore/Metadata/Analysis/TagHygieneChecks.h"

#include <algorithm>
#include <map>
#include <QHash>
#include <QSet>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

// Does more than trim, so an artist without stray white space can still change. Trimming comes
// first so that a leading ampersand is at the very start when it is stripped.
QString normalizedArtistColumn(QStringView artist)
{
    return PathMetadataInference::normalizedArtistSlotFromPathStem(
        PathMetadataInference::stripLeadingCollaborationAmpersand(Text::trimmed(artist)));
}

// The patch list is empty because the real name is not known here. The prefix keeps ids apart when
// a track has both placeholders: track 7 gives "phArtist|7" and "phAlbum|7".
MetadataFinding placeholderFinding(const Track& track, bool artistPlaceholder, const QString& artist, const QString& album)
{
    const QString word = artistPlaceholder ? QStringLiteral("artist") : QStringLiteral("album");
    const QStringView placeholder = artistPlaceholder ? PlaceholderNames::unknownArtist : PlaceholderNames::unknownAlbum;
    return makeFinding((artistPlaceholder ? QStringLiteral("phArtist|") : QStringLiteral("phAlbum|")) + QString::number(track.id),
                       artistPlaceholder ? MetadataFindingKind::placeholderArtist : MetadataFindingKind::placeholderAlbum,
                       QStringLiteral("Placeholder ") + word + QStringLiteral(" · ") + track.title,
                       QStringLiteral("Track still uses the default ") + quotedTitle(placeholder.toString())
                           + QStringLiteral(" tag."),
                       artist, album, {track.id}, {}, false, MetadataAutoFixRisk::medium);
}

} // namespace

// Returns an empty list for a track that is already tidy, which trimFindings takes as "no
// finding".
QList<TrackMetadataPatch> trimPatch(const Track& track)
{
    QList<TrackMetadataPatch> patches;
    const QString title = Text::trimmed(track.title);
    const QString artist = normalizedArtistColumn(track.artist);
    const QString album = Text::trimmed(track.album);
    // One changed text sends all three, so the patch also restates the unchanged ones with their
    // current values.
    if (title != track.title || artist != track.artist || album != track.album)
        patches.append(TrackMetadataPatch{.title = title, .artist = artist, .album = album});
    // A missing genre stays missing; only a stored text is trimmed and compared. The composer
    // below follows the same rule.
    if (track.genre) {
        const QString genre = Text::trimmed(*track.genre);
        if (genre != *track.genre)
            patches.append(TrackMetadataPatch{.genre = genre});
    }
    if (track.composer) {
        const QString composer = Text::trimmed(*track.composer);
        if (composer != *track.composer)
            patches.append(TrackMetadataPatch{.composer = composer});
    }
    return patches;
}

// Folds from the left, starting with an empty patch, so an empty list gives an empty patch. The
// patches from trimPatch set different fields, so none of them overwrites another.
TrackMetadataPatch mergePatches(const QList<TrackMetadataPatch>& patches)
{
    TrackMetadataPatch merged;
    for (const TrackMetadataPatch& patch : patches)
        merged = MetadataRepairAggregation::mergeTrackMetadata(merged, patch);
    return merged;
}

QList<MetadataFinding> trimFindings(const TrackRefs& tracks, const QString& artist, const QString& album)
{
    QList<MetadataFinding> findings;
    for (const Track* track : tracks) {
        const QList<TrackMetadataPatch> patches = trimPatch(*track);
        if (patches.isEmpty())
            continue;
        // The id holds the track id alone, so the separate patches must be merged into this one
        // finding to keep ids unique.
        findings.append(makeFinding(QStringLiteral("trim|") + QString::number(track->id), MetadataFindingKind::trimmableWhitespace,
                                    QStringLiteral("Trim whitespace · ") + track->title,
                                    QStringLiteral("Title, artist, or album has leading/trailing whitespace or could be normalized."),
                                    artist, album, {track->id},
                                    {MetadataPatchItem{.trackId = track->id,
                                                       .patch = mergePatches(patches),
                                                       .evidence = {MetadataPatchEvidence::own(MetadataPatchField::title),
                                                                    MetadataPatchEvidence::own(MetadataPatchField::artist),
                                                                    MetadataPatchEvidence::own(MetadataPatchField::album)}}},
                                    true,
                                    MetadataAutoFixRisk::low));
    }
    return findings;
}

QList<MetadataFinding> placeholderFindings(const TrackRefs& tracks, const QString& artist, const QString& album,
                                           const KindGate& allows)
{
    QList<MetadataFinding> findings;
    // The gate is asked once per kind, before the loop, and with both kinds off the tracks are not
    // visited.
    const bool artists = allows(MetadataFindingKind::placeholderArtist);
    const bool albums = allows(MetadataFindingKind::placeholderAlbum);
    if (!artists && !albums)
        return findings;
    for (const Track* track : tracks) {
        // An exact comparison: a placeholder with extra spaces or other capitals does not match.
        // The two tests are independent, so one track can give two findings.
        if (artists && track->artist == PlaceholderNames::unknownArtist)
            findings.append(placeholderFinding(*track, true, artist, album));
        if (albums && track->album == PlaceholderNames::unknownAlbum)
            findings.append(placeholderFinding(*track, false, artist, album));
    }
    return findings;
}

// Years 2001, 1999, 2001 and 1999 count two each and give 1999. Tracks without a year are not
// counted, and if none has one the result is 0, which is not a usable year.
int canonicalAlbumYear(const TrackRefs& tracks)
{
    std::map<int, int> countByYear; // ascending years, so the first at the highest count is the earliest
    for (const Track* track : tracks) {
        if (track->year)
            ++countByYear[*track->year];
    }
    int best = 0;
    int bestCount = 0;
    for (const auto& [year, count] : countByYear) {
        // Must stay a strict comparison: with >= a later year of equal count would replace the
        // earlier one.
        if (count > bestCount) {
            best = year;
            bestCount = count;
        }
    }
    return best;
}

// Works in three stages: collect the distinct years, drop the case of separate releases, then
// patch the tracks that differ from the most common year.
QList<MetadataFinding> inconsistentYearFindings(const QString& artist, const QString& album, const TrackRefs& tracks,
                                                const QString& key)
{
    QList<int> years;
    for (const Track* track : tracks) {
        if (track->year && !years.contains(*track->year))
            years.append(*track->year);
    }
    // A missing year is not a difference of its own: 1999 beside an untagged track gives no
    // finding.
    if (years.size() < 2)
        return {};
    // Folders each of one year are releases of their own that share a title (a 1973 and a 2004
    // "Velvet"), not one album with an outlier.
    QHash<QString, QSet<int>> yearsByFolder;
    // Groups by the file's direct parent folder. A folder without any year gets no entry, and
    // untagged tracks in a folder do not stop it from counting as a one-year folder.
    for (const Track* track : tracks) {
        if (track->year)
            yearsByFolder[PathMetadataInference::pathByDeletingLastComponent(track->path)].insert(*track->year);
    }
    // Folders holding {1973} and {2004} end here. Folders holding {1973, 1974} and {2004} go on,
    // because the first one is mixed in itself.
    if (yearsByFolder.size() >= 2
        && std::all_of(yearsByFolder.cbegin(), yearsByFolder.cend(), [](const QSet<int>& inFolder) { return inFolder.size() == 1; }))
        return {};
    // Sorting makes the list of years in the message independent of track order.
    std::sort(years.begin(), years.end());
    const int canonical = canonicalAlbumYear(tracks);
    QStringList yearTexts;
    for (const int year : std::as_const(years))
        yearTexts.append(QString::number(year));
    // Only the tracks the fix changes are patched and counted.
    QList<MetadataPatchItem> patches;
    TrackRefs changed;
    for (const Track* track : tracks) {
        // An absent year is not equal to the target, so once a finding is made the untagged tracks
        // are filled in as well.
        if (track->year == canonical)
            continue;
        patches.append(MetadataPatchItem{.trackId = track->id, .patch = TrackMetadataPatch{.year = canonical}});
        changed.append(track);
    }
    return {makeFinding(QStringLiteral("yearMismatch|") + key, MetadataFindingKind::inconsistentYearInAlbum,
                        QStringLiteral("Inconsistent years on album"),
                        quotedTitle(album) + QStringLiteral(" has tracks tagged with different years: ") + yearTexts.join(u", ")
                            + QStringLiteral(". Suggested fix sets every track to ") + QString::number(canonical)
                            + QStringLiteral(" (most common release year on this album; ties pick the earliest year)."),
                        artist, album, ascendingIds(changed), patches, true, MetadataAutoFixRisk::medium)};
}

} // namespace kavro::MetadataAnalysis
