/*
 * Judges tracks by the files behind them: cover images on disk, paths, folders and durations. The
 * artwork rule works on one album group and looks at the disk, while the other three take the
 * whole track list. The duplicate and split rules share a pattern: they build a text key per
 * track, collect the tracks with the same key, then look inside each group for a reason to drop
 * it. Only the artwork finding carries patches; the others just list the affected ids. The groups
 * hold pointers into the caller's tracks, so that list must stay unchanged while a rule runs.
 */
#include "LibraryCore/Metadata/Analysis/LibraryFileChecks.h"

#include <algorithm>
#include <limits>
#include <QDir>
#include <QStringList>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/StableStringHash.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"

namespace kavro::MetadataAnalysis {

namespace {

// One text shared by all artwork findings. It is a local static, which the language initialises
// once even when several threads make the first call together.
const QString& missingArtworkDetail()
{
    static const QString detail = QStringLiteral(
        "Kavro stores browse thumbnails in **ArtworkCache** (JPEG under Application Support), keyed by indexed HOT "
        "**artist · album** — not by scanning folders on every scroll. Covers come from **embedded** tags first, then "
        "ranked sibling images (`cover` / `folder` / `front` / …), then other images in the track folder or album folder "
        "(see **ADR—0002**). Canonical **`artwork_path`** in Fix metadata does not drive this cache.\n\n"
        "If art exists only as oddly named files, rename toward `cover.jpg` / `folder.jpg` or use **Retry artwork cache "
        "for this album** in Metadata Review after fixing files.\n\n"
        "When **Write tags to audio files** is on (**ADR—0009**), Fix metadata can suggest embedding that sibling JPEG "
        "into each listed track **only if** the file still has no embedded raster artwork — see "
        "**`embedSiblingCoverArt`** facet.");
    return detail;
}

// The cast makes the hash signed, so it may be negative and put a minus sign into the finding id.
qint64 splitIdHash(QStringView text)
{
    return qint64(kavroStableStringHash(text));
}

// A hash of -5 becomes 5. Negating the smallest qint64 would overflow, which is undefined for
// signed numbers, so that one value maps to the largest instead.
qint64 absoluteSplitIdHash(QStringView text)
{
    const qint64 hash = splitIdHash(text);
    // The smallest value has no absolute value.
    return hash == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : (hash < 0 ? -hash : hash);
}

// A title whose trailing bracket names performers ("Song (Band & Guest)").
bool titleNamesPerformersInTrailingBracket(QStringView title)
{
    using namespace PathMetadataInference;
    const std::optional<TitleBracketCredit> bracket = extractTrailingBracketCredit(title);
    if (!bracket)
        return false;
    const QString credit = normalizedArtistSlotFromPathStem(stripLeadingCollaborationAmpersand(bracket->credit));
    // Each test can only rule the credit out: it must not be empty, junk or a non-performer note,
    // and it must still yield at least one name when parsed as a list of collaborators.
    return !credit.isEmpty() && !looksLikeMalformedOrJunkTitleCredit(credit) && !looksLikeNonPerformerTitleCredit(credit)
        && !parseFeaturedCollaborationNameList(credit).isEmpty();
}

} // namespace

// Finds the album's storage key, stops if that is cached, then collects a patch for each track
// that has no known embedded art but a cover in its folder or the folder above. Without a single
// patch there is no finding, so an uncached album with no usable cover file stays silent.
QList<MetadataFinding> artworkFindings(const QString& artist, const QString& album, const QString& key,
                                       const QSet<QString>& cachedKeys,
                                       const std::optional<QHash<qint64, EmbeddedTagPayload>>& embeddedSnapshotsByTrackId,
                                       const QSet<qint64>& embeddedRasterPresentTrackIds,
                                       const std::optional<QHash<qint64, QString>>& artworkBrowseAlbumStorageKeyByTrackId,
                                       const TrackRefs& albumTracks)
{
    std::optional<QString> storageKey;
    // The map of known keys goes before the key computed from artist and album. The first track
    // with an entry decides for the whole album.
    if (artworkBrowseAlbumStorageKeyByTrackId) {
        for (const Track* track : albumTracks) {
            if (const auto found = artworkBrowseAlbumStorageKeyByTrackId->constFind(track->id);
                found != artworkBrowseAlbumStorageKeyByTrackId->cend()) {
                storageKey = *found;
                break;
            }
        }
    }
    if (!storageKey)
        storageKey = ArtworkKey::storageKey(artist, album);
    // Tested before any folder is looked at, so a cached album costs no cover search.
    if (cachedKeys.contains(*storageKey))
        return {};

    // Tracks of one folder ask the same question: each folder is looked at once.
    QHash<QString, bool> coverByFolder;
    // A negative answer is stored too, so a folder without a cover is not searched again for its
    // next track.
    const auto hasCover = [&](const QString& folder) {
        const auto found = coverByFolder.constFind(folder);
        if (found != coverByFolder.cend())
            return *found;
        return *coverByFolder.insert(folder, ArtworkExtractor::pickBestDiskCover(folder).has_value());
    };

    QList<MetadataPatchItem> patches;
    QList<qint64> ids;
    for (const Track* track : albumTracks) {
        // Embedded art can be known from two sources, this id set and the tag snapshots, and
        // either is enough to skip the track. A track without a snapshot is not taken to have art
        // and goes on to the folder test.
        if (embeddedRasterPresentTrackIds.contains(track->id))
            continue;
        if (embeddedSnapshotsByTrackId) {
            const auto snapshot = embeddedSnapshotsByTrackId->constFind(track->id);
            if (snapshot != embeddedSnapshotsByTrackId->cend() && snapshot->indicatesEmbeddedRasterArtwork())
                continue;
        }
        const QString folder = PathMetadataInference::pathByDeletingLastComponent(track->path);
        if (folder.isEmpty())
            continue;
        bool found = hasCover(folder);
        // For a track in /Music/Album/CD1 a cover in /Music/Album will do, but the search goes no
        // higher. Comparing the cleaned paths avoids asking about the same folder again when the
        // parent turns out to be the folder itself.
        if (!found) {
            const QString parent = QDir::cleanPath(PathMetadataInference::pathByDeletingLastComponent(folder));
            found = !parent.isEmpty() && parent != QDir::cleanPath(folder) && hasCover(parent);
        }
        if (!found)
            continue;
        patches.append(MetadataPatchItem{.trackId = track->id,
                                         .patch = TrackMetadataPatch{.embedSiblingCoverArtIntoFileIfMissing = true}});
        ids.append(track->id);
    }
    if (patches.isEmpty())
        return {};
    // Just the ids are sorted. The patches keep album order, and each names its own track, so the
    // two lists need not line up.
    std::sort(ids.begin(), ids.end());
    return {makeFinding(QStringLiteral("noArt|") + key, MetadataFindingKind::missingAlbumArtwork,
                        QStringLiteral("No cached artwork · ") + album, missingArtworkDetail(), artist, album, ids, patches,
                        false, MetadataAutoFixRisk::medium)};
}

QList<MetadataFinding> libraryWideDuplicateFindings(const QList<Track>& tracks)
{
    OrderedTrackGroups<QString> grouped;
    for (const Track& track : tracks) {
        const QString artist = collapsedLowercased(track.artist);
        const QString title = collapsedLowercased(track.title);
        // Without this, all untitled tracks of like length by one artist would fall into one group
        // and look like copies.
        if (artist.isEmpty() || title.isEmpty())
            continue;
        // A length that is not a number or too large for a bucket joins no group.
        const std::optional<qint64> bucket = halfDurationBucket(track.durationSeconds);
        if (!bucket)
            continue;
        // All three parts must match. Bucket 412, artist "Pale Cedar" and title "Rain" give a key
        // like 412|pale cedar|rain.
        grouped.add(QString::number(*bucket) + u'|' + artist + u'|' + title, &track);
    }

    QList<MetadataFinding> findings;
    grouped.forEach(2, [&](const QString&, const TrackRefs& members) {
        QStringList paths;
        QSet<QString> distinct;
        for (const Track* track : members) {
            paths.append(track->path);
            distinct.insert(Text::canonicalForm(track->path));
        }
        // Entries that all point to one path are the same file listed more than once, not copies,
        // so the group is dropped.
        if (distinct.size() < 2)
            return;
        // Sorted paths and ascending ids make the path list and the finding id independent of the
        // input order. Tracks 7, 3 and 12 give dupLib|n=3|a=3|b=12.
        std::stable_sort(paths.begin(), paths.end(), textOrderLess);
        const QList<qint64> ids = ascendingIds(members);
        findings.append(makeFinding(
            QStringLiteral("dupLib|n=%1|a=%2|b=%3").arg(members.size()).arg(ids.first()).arg(ids.last()),
            MetadataFindingKind::duplicateTrackAcrossLibrary, QStringLiteral("Possible duplicate files (library-wide)"),
            QString::number(members.size())
                + QStringLiteral(" tracks share the same duration, artist, and title (normalized) but live at different paths:\n")
                + paths.join(u'\n'),
            members.first()->artist, members.first()->album, ids, {}, false, MetadataAutoFixRisk::medium));
    });
    return findings;
}

// A group shares folder and album name. It is reported when it holds at least two artist texts and
// neither a compilation nor a common album artist explains them; artists that differ just in case
// are reported regardless.
QList<MetadataFinding> splitAlbumFindings(const QList<Track>& tracks)
{
    static const QString unknownAlbum = collapsedLowercased(u"Unknown Album");
    OrderedTrackGroups<QString> grouped;
    for (const Track& track : tracks) {
        const QString album = collapsedLowercased(track.album);
        if (album.isEmpty() || album == unknownAlbum)
            continue;
        // The control character 0x1E parts folder and album, since a plain character such as a
        // slash may occur in both.
        grouped.add(PathMetadataInference::pathByDeletingLastComponent(track.path) + QChar(0x1E) + album, &track);
    }

    QList<MetadataFinding> findings;
    grouped.forEach(2, [&](const QString&, const TrackRefs& members) {
        QStringList artists;
        QSet<QString> seen;
        for (const Track* track : members) {
            // Compared by canonical form but kept as written. Differences in case must survive
            // this step, or the case-variant test further down could not succeed.
            if (!seen.contains(Text::canonicalForm(track->artist))) {
                seen.insert(Text::canonicalForm(track->artist));
                artists.append(track->artist);
            }
        }
        if (artists.size() < 2)
            return;
        // A compilation (flagged, under a Various Artists folder, or billed to one album artist)
        // holds many artists by design: one release, not a split one.
        QSet<QString> albumArtists;
        bool compilation = false;
        for (const Track* track : members) {
            const CanonicalTrackTags tags = track->resolvedCanonicalTags();
            // One flagged track, or one path under a Various Artists folder, is enough to make the
            // whole group a compilation.
            compilation = compilation || tags.isCompilation.value_or(false) || PathMetadataInference::variousArtistsPathContext(track->path);
            // A missing album artist goes in as the empty text. Tracks with "Pale Cedar" and
            // tracks with none thus give two entries, and the group does not pass as billed to one
            // album artist.
            albumArtists.insert(Text::canonicalForm(Text::trimmed(tags.albumArtist.value_or(QString()))));
        }
        // Two spellings of one name ("Pale Cedar", "pale cedar") split the tiles all the same: no
        // billing explains a case variant.
        QSet<QString> folded;
        for (const QString& artist : std::as_const(artists))
            folded.insert(collapsedLowercased(artist));
        // Fewer folded names than artist texts means that some texts fold to the same name. "Pale
        // Cedar", "pale cedar" and "Moss" fold to two names out of three, so the group is reported
        // even if it is a compilation.
        const bool caseVariant = folded.size() < artists.size();
        if (!caseVariant && (compilation || (albumArtists.size() == 1 && !albumArtists.cbegin()->isEmpty())))
            return;
        std::stable_sort(artists.begin(), artists.end(), textOrderLess);
        const Track& first = *members.first();
        const QString folder = PathMetadataInference::pathByDeletingLastComponent(first.path);
        // Adds a hint to the text and has no say in whether the group is reported.
        const bool guest = std::any_of(members.cbegin(), members.cend(),
                                       [](const Track* track) { return titleNamesPerformersInTrailingBracket(track->title); });
        const QList<qint64> ids = ascendingIds(members);
        // The id joins the signed folder hash, the absolute album hash and the smallest track id.
        // In the text, just the count goes through arg; artists and folder are added with +, so a
        // "%1" in them is left alone.
        findings.append(makeFinding(
            QStringLiteral("split|%1^%2|%3").arg(splitIdHash(folder)).arg(absoluteSplitIdHash(first.album)).arg(ids.first()),
            MetadataFindingKind::splitAlbumCandidate, QStringLiteral("Split album candidate · ") + first.album,
            QStringLiteral("Same folder and album name but %1 different artist strings (").arg(artists.size())
                + artists.join(QStringLiteral(" · ")) + QStringLiteral("). Path: ") + folder + u'.'
                + (guest ? QStringLiteral(" One outlier may be a guest track — check **Album guest track** suggestions to "
                                          "unify browse tiles.")
                         : QString()),
            first.artist, first.album, ids, {}, false, MetadataAutoFixRisk::medium));
    });
    return findings;
}

QList<MetadataFinding> zeroDurationFindings(const QList<Track>& tracks)
{
    constexpr qsizetype kSamplePaths = 20;
    constexpr qsizetype kAffectedIds = 512;
    qsizetype count = 0;
    QStringList sample;
    QList<qint64> ids;
    // Lengths up to a millisecond count as zero, and so do negative ones; 0.002 seconds does not.
    for (const Track& track : tracks) {
        // A duration that is not a number compares false and is not collected.
        if (!(track.durationSeconds <= 0.001))
            continue;
        // Counting goes on after both lists are full. With 600 such tracks the title says 600, the
        // text shows 20 paths and "… and 580 more.", and 512 ids are kept.
        ++count;
        if (sample.size() < kSamplePaths)
            sample.append(track.path);
        if (ids.size() < kAffectedIds)
            ids.append(track.id);
    }
    if (count == 0)
        return {};
    QString sampleText = sample.join(u'\n');
    if (count > kSamplePaths)
        sampleText += QStringLiteral("\n… and %1 more.").arg(count - kSamplePaths);
    // The summary spans the library, so it names neither an artist nor an album.
    return {makeFinding(QStringLiteral("aggZeroDur"), MetadataFindingKind::zeroDurationTracks,
                        QStringLiteral("%1 tracks report zero duration").arg(count),
                        QStringLiteral("These files may be corrupt, unsupported, or failed to read duration. Sample:\n")
                            + sampleText,
                        std::nullopt, std::nullopt, ids, {}, false, MetadataAutoFixRisk::medium)};
}

} // namespace kavro::MetadataAnalysis
