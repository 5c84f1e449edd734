/*
 * Reads the audio files below one folder into in-memory tracks, runs the metadata analyzer over
 * them and renders the results as tab-separated text lines. Loading reads files in parallel, then
 * sorts by path and numbers the tracks from 1, so the ids belong to that one load. The text
 * functions find the track of a finding or patch by that id, so tracks, findings and the artwork
 * map handed to them must come from the same load. Paths and tag texts are cleaned on their way
 * into a line, because a tab or line feed inside one would break the record.
 */
#include "LibraryCore/Indexing/FolderMetadataAudit.h"

#include <algorithm>
#include <map>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <variant>

#include "LibraryCore/Indexing/IndexedTrackRecord.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Metadata/AlbumFolderMetadataConsensus.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Repository/RepositoryRows.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"

namespace kavro {

namespace {

// What a worker returns for a file it could read. The artwork flag travels beside the record until
// the track has an id to key it by.
struct LoadSuccess {
    TrackRecord record;
    bool hasEmbeddedArtwork = false;
};
using LoadOutcome = std::variant<LoadSuccess, FolderMetadataReadFailure>;

// Strict "comes before" for the sorts below: two paths that compare equal are neither before the
// other, and stable_sort then keeps them in the order of the file listing.
bool pathLess(const QString& a, const QString& b)
{
    return MetadataAnalysis::compareTextOrder(a, b) < 0;
}

// Tabs become spaces and line feeds "⏎", so a cell stays one field of one line.
QString cellCleaned(QString text)
{
    // Works on the by-value copy, so the caller's text is untouched. Each replacement swaps one
    // character for one, so the length stays the same.
    return text.replace(u'\t', u' ').replace(u'\n', QChar(0x23CE));
}

// The unit separator of album group keys shows as " · ".
QString idCleaned(QString text)
{
    return text.replace(QChar(0x1F), QStringLiteral(" · "));
}

// Every text in a record that would split a line, with its cleaned form, once each.
void collectDirtyTexts(const QJsonValue& value, QSet<QString>& seen, QList<std::pair<QString, QString>>& dirty)
{
    // Walks arrays and objects recursively. Numbers, booleans and nulls fall through, and
    // iterating an object yields its values, so key names are not collected.
    if (value.isString()) {
        const QString text = value.toString();
        // Only texts that cleaning changes get in: "Live\tSet" is stored with "Live Set", while
        // "Live Set" itself adds nothing. A second track with the same dirty text is stopped by
        // the seen set.
        if (QString clean = cellCleaned(text); clean != text && !seen.contains(text)) {
            seen.insert(text);
            dirty.append({text, std::move(clean)});
        }
    } else if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            collectDirtyTexts(item, seen, dirty);
    } else if (value.isObject()) {
        for (const QJsonValue& item : value.toObject())
            collectDirtyTexts(item, seen, dirty);
    }
}

// The map holds pointers into the caller's list, so it is valid only while that list lives and is
// not modified. If two tracks shared an id, the later one would replace the earlier.
QHash<qint64, const Track*> tracksById(const QList<Track>& tracks)
{
    QHash<qint64, const Track*> byId;
    byId.reserve(tracks.size());
    for (const Track& track : tracks)
        byId.insert(track.id, &track);
    return byId;
}

// An absent value becomes an empty cell, not a missing one, so the columns after it keep their
// places. A present 0 still prints as "0".
template <typename Number>
QString optionalNumber(const std::optional<Number>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

// Names are compared exactly, and each bool adds 0 or 1. Three tracks, one with both placeholders
// and one with only the artist placeholder, give 3 tracks, 2 artists, 1 album and 1 both: a track
// with both counts in all three placeholder numbers.
FolderMetadataPlaceholderSummary FolderMetadataPlaceholderSummary::of(const QList<Track>& tracks)
{
    FolderMetadataPlaceholderSummary summary;
    summary.trackCount = tracks.size();
    for (const Track& track : tracks) {
        const bool artist = track.artist == PlaceholderNames::unknownArtist;
        const bool album = track.album == PlaceholderNames::unknownAlbum;
        summary.placeholderArtistCount += artist;
        summary.placeholderAlbumCount += album;
        summary.placeholderArtistAndAlbumCount += artist && album;
    }
    return summary;
}

// The key names are shared with fromJson, so a rename has to be made in both.
QJsonObject FolderMetadataReadFailure::toJson() const
{
    return {{QStringLiteral("path"), path}, {QStringLiteral("errorDescription"), errorDescription}};
}

FolderMetadataReadFailure FolderMetadataReadFailure::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Fills the members by position: the path first, then the description. Both are strings, so a
    // swapped pair would still compile.
    return {asString(required(object, u"path"), u"path"),
            asString(required(object, u"errorDescription"), u"errorDescription")};
}

// Equal failures must hash equally, so a field added here must also take part in equality.
size_t qHash(const FolderMetadataReadFailure& failure, size_t seed) noexcept
{
    return RecordHasher(seed).add(failure.path).add(failure.errorDescription).result();
}

QJsonObject FolderMetadataPlaceholderSummary::toJson() const
{
    return {{QStringLiteral("trackCount"), trackCount},
            {QStringLiteral("placeholderArtistCount"), placeholderArtistCount},
            {QStringLiteral("placeholderAlbumCount"), placeholderAlbumCount},
            {QStringLiteral("placeholderArtistAndAlbumCount"), placeholderArtistAndAlbumCount}};
}

FolderMetadataPlaceholderSummary FolderMetadataPlaceholderSummary::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // The four counts fill the members by position and are all integers, so the calls must follow
    // the declaration order; the compiler would not notice a swap.
    const auto count = [&](QStringView key) { return asInt64(required(object, key), key); };
    return {count(u"trackCount"), count(u"placeholderArtistCount"), count(u"placeholderAlbumCount"),
            count(u"placeholderArtistAndAlbumCount")};
}

size_t qHash(const FolderMetadataPlaceholderSummary& summary, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(summary.trackCount)
        .add(summary.placeholderArtistCount)
        .add(summary.placeholderAlbumCount)
        .add(summary.placeholderArtistAndAlbumCount)
        .result();
}

namespace FolderMetadataAudit {

// Blocks until every file is read. A file that fails becomes an entry in failures instead of
// ending the load. The reader is called from several threads at once, so one passed in must allow
// that.
LoadedTracks loadTracks(const QString& folder, const Reader& reader)
{
    const QStringList files = LibraryScanner::collectAudioFileURLs(folder);
    LoadedTracks loaded;
    if (files.isEmpty())
        return loaded;
    // Read as the indexer reads a library folder: no folder name at or above it names an artist.
    const Reader read = reader ? reader : Reader([folder](const QString& path) {
        return AudioMetadataReader::readMergedWithPathInference(path, folder);
    });
    // A pool of its own caps the reads in flight whatever else the process runs.
    QThreadPool pool;
    pool.setMaxThreadCount(maxReadsInFlight);
    // The mapping keeps the order of files in its result. It also blocks, which is why the lambda
    // may capture the local reader and the folder by reference.
    const QList<LoadOutcome> outcomes = QtConcurrent::blockingMapped<QList<LoadOutcome>>(
        &pool, files, [&read, &folder](const QString& path) -> LoadOutcome {
            // Errors are caught per file, since an exception leaving the lambda would abort the
            // whole mapping. Building the record is inside the try as well, so a failure there
            // also costs only this file.
            try {
                const AudioMetadataReader::ReadBundle meta = read(path);
                return LoadSuccess{IndexedTrackRecord::fromMergedPathInferenceRead(path, std::nullopt, meta, folder),
                                   meta.hasEmbeddedArtwork};
            } catch (const Error& error) {
                return FolderMetadataReadFailure{path, error.description()};
            } catch (const std::exception& error) {
                return FolderMetadataReadFailure{path, QString::fromUtf8(error.what())};
            }
        });

    // Sorting pointers avoids moving whole records. They point into outcomes, which is const and
    // outlives them.
    QList<const LoadSuccess*> successes;
    for (const LoadOutcome& outcome : outcomes) {
        if (const auto* success = std::get_if<LoadSuccess>(&outcome))
            successes.append(success);
        else
            loaded.failures.append(std::get<FolderMetadataReadFailure>(outcome));
    }
    // Ids and order come from the paths, never from which read finished first.
    std::stable_sort(successes.begin(), successes.end(),
                     [](const LoadSuccess* a, const LoadSuccess* b) { return pathLess(a->record.path, b->record.path); });
    std::stable_sort(loaded.failures.begin(), loaded.failures.end(),
                     [](const FolderMetadataReadFailure& a, const FolderMetadataReadFailure& b) { return pathLess(a.path, b.path); });
    loaded.tracks.reserve(successes.size());
    loaded.embeddedArtworkByTrackId.reserve(successes.size());
    for (const LoadSuccess* success : std::as_const(successes)) {
        Track track = RepositoryRows::trackFromRecord(success->record);
        // The size before the append plus one, so ids run without gaps over the readable files:
        // with a, b and c where b fails, a gets 1 and c gets 2.
        track.id = loaded.tracks.size() + 1;
        // Has to come before the append, which moves the track away.
        loaded.embeddedArtworkByTrackId.insert(track.id, success->hasEmbeddedArtwork);
        loaded.tracks.append(std::move(track));
    }
    return loaded;
}

Result analyzeOnDiskFolder(const QString& folder, const Reader& reader)
{
    Result result;
    // Counts from a listing of its own, taken before the one loadTracks makes. On an unchanged
    // folder it equals the tracks plus the failures.
    result.audioFileCount = LibraryScanner::collectAudioFileURLs(folder).size();
    LoadedTracks loaded = loadTracks(folder, reader);
    // The audited folder is the only library root the analyzer is told of.
    result.findings = LibraryMetadataAnalyzer{.libraryRoots = {folder}}.analyze(loaded.tracks, std::nullopt, std::nullopt, std::nullopt, {},
                                                        std::nullopt, {});
    // The findings and this summary read loaded.tracks, so both must be made before the move on
    // the next line empties it.
    result.placeholderSummary = FolderMetadataPlaceholderSummary::of(loaded.tracks);
    result.tracks = std::move(loaded.tracks);
    result.failures = std::move(loaded.failures);
    result.embeddedArtworkByTrackId = std::move(loaded.embeddedArtworkByTrackId);
    return result;
}

// Tags come in a fixed order, and an empty list means no gap; the log then prints "ok".
QStringList gapTags(const Track& track, bool hasEmbeddedArtwork)
{
    QStringList tags;
    if (!track.year)
        tags.append(QStringLiteral("missing_year"));
    // A genre of nothing but whitespace counts as missing, just like an absent one.
    if (!track.genre || Text::trimmed(*track.genre).isEmpty())
        tags.append(QStringLiteral("missing_genre"));
    if (!track.trackNumber)
        tags.append(QStringLiteral("missing_track_number"));
    // A threshold rather than a test for exact zero: 0.0004 seconds, which the log prints as
    // 0.000, is tagged, and 0.002 is not.
    if (track.durationSeconds <= 0.001)
        tags.append(QStringLiteral("zero_duration"));
    if (track.artist == PlaceholderNames::unknownArtist)
        tags.append(QStringLiteral("placeholder_artist"));
    if (track.album == PlaceholderNames::unknownAlbum)
        tags.append(QStringLiteral("placeholder_album"));
    if (!hasEmbeddedArtwork)
        tags.append(QStringLiteral("no_embedded_artwork"));
    return tags;
}

// Writes the sections in order: banner, INVALID lines, the PERTRACK header and rows, then a
// four-line block per finding. The header is written even when there are no tracks.
QString makeTextAuditLog(const QString& root, qint64 audioFileCount, const QList<Track>& tracks,
                         const QList<FolderMetadataReadFailure>& failures, const QList<MetadataFinding>& findings,
                         const QHash<qint64, bool>& embeddedArtworkByTrackId,
                         const std::optional<FolderMetadataPlaceholderSummary>& placeholderSummary)
{
    // A summary passed in wins over one counted from the tracks, so the banner shows the caller's
    // numbers even if they differ.
    const FolderMetadataPlaceholderSummary summary = placeholderSummary.value_or(FolderMetadataPlaceholderSummary::of(tracks));
    std::map<QString, qsizetype> kindCounts; // kind names are ASCII, so byte order is text order
    for (const MetadataFinding& finding : findings)
        ++kindCounts[toText(finding.kind)];
    QStringList counts;
    for (const auto& [kind, count] : kindCounts)
        counts.append(kind + u'=' + QString::number(count));

    const QChar tab = u'\t';
    QStringList lines;
    // Eight fixed lines are the seven BANNER lines and the PERTRACK header; a finding takes four:
    // FINDING, DETAILBEGIN, the detail and DETAILEND. Two failures, three findings and ten tracks
    // reserve 8 + 2 + 12 + 10 = 32. A new fixed line should raise the 8, though a wrong figure
    // costs only a reallocation.
    lines.reserve(8 + failures.size() + 4 * findings.size() + tracks.size());
    // The root and the failures are cell-cleaned too: a file or folder name may hold a tab or a line
    // feed, which would otherwise split a record or begin a forged one.
    lines.append(QStringLiteral("BANNER\troot\t") + cellCleaned(root));
    lines.append(QStringLiteral("BANNER\taudioFiles\t") + QString::number(audioFileCount));
    lines.append(QStringLiteral("BANNER\treadOk\t") + QString::number(tracks.size()));
    lines.append(QStringLiteral("BANNER\tinvalid\t") + QString::number(failures.size()));
    lines.append(QStringLiteral("BANNER\tfindings\t") + QString::number(findings.size()) + tab + counts.join(QStringLiteral(", ")));
    // The chained calls fill %1 to %4 in turn. The values are numbers, so none can bring in a
    // marker that a later call would replace.
    lines.append(QStringLiteral("BANNER\tplaceholderHOT\ttracks=%1\tartist=%2\talbum=%3\tboth=%4")
                     .arg(summary.trackCount)
                     .arg(summary.placeholderArtistCount)
                     .arg(summary.placeholderAlbumCount)
                     .arg(summary.placeholderArtistAndAlbumCount));
    lines.append(QStringLiteral(
        "BANNER\tnote\tmissingAlbumArtwork in FINDING is only for Kavro ArtworkCache (library review). This log adds "
        "PERTRACK embedded_artwork (cover embedded in audio **or** sibling cover/folder/front/album*.jpg|png next to the "
        "file) and gap_tags per file."));
    for (const FolderMetadataReadFailure& failure : failures)
        lines.append(QStringLiteral("INVALID\t") + cellCleaned(failure.path) + tab + cellCleaned(failure.errorDescription));
    lines.append(QStringLiteral("PERTRACK\tsynthetic_id\tpath\ttitle\tartist\talbum\tyear\tgenre\tcomposer\ttrack_num\tdisc_num\t"
                                "duration_sec\tembedded_artwork\tgap_tags"));
    for (const Track& track : tracks) {
        // A track missing from the map counts as having no artwork, so its row says "no" and
        // carries the no_embedded_artwork tag.
        const bool artwork = embeddedArtworkByTrackId.value(track.id, false);
        const QStringList gaps = gapTags(track, artwork);
        // The fourteen cells must stay in the order of the header above. Gap tags are joined with
        // commas, so the whole list remains one cell.
        lines.append(QStringList{QStringLiteral("PERTRACK"), QString::number(track.id), cellCleaned(track.path),
                                 cellCleaned(track.title), cellCleaned(track.artist), cellCleaned(track.album),
                                 optionalNumber(track.year), cellCleaned(track.genre.value_or(QString())),
                                 cellCleaned(track.composer.value_or(QString())), optionalNumber(track.trackNumber),
                                 optionalNumber(track.discNumber), QString::asprintf("%.3f", track.durationSeconds),
                                 artwork ? QStringLiteral("yes") : QStringLiteral("no"),
                                 gaps.isEmpty() ? QStringLiteral("ok") : gaps.join(u',')}
                         .join(tab));
    }
    // Ids and summaries are one-line texts, but they carry tag texts: cleaned too, so they cannot
    // split their record either. Only the detail keeps its lines; the file names and tag texts it
    // quotes ("Sample paths:", a title in quotes) are cleaned like the PERTRACK cells, longest first
    // so a text inside another is not cleaned half.
    QList<std::pair<QString, QString>> dirtyPaths;
    // Shared by all tracks, so an album title repeated on twelve songs is replaced once per
    // detail, not twelve times.
    QSet<QString> seen;
    for (const Track& track : tracks) {
        QJsonObject fields = track.toJson();
        // The resolved tags are walked beside the stored fields, so a text that appears only after
        // resolving is collected too.
        fields.insert(QStringLiteral("resolvedCanonicalTags"), track.resolvedCanonicalTags().toJson());
        collectDirtyTexts(fields, seen, dirtyPaths);
    }
    // If "One\tTwo" were cleaned first, "/m/One\tTwo\t3.mp3" would become "/m/One Two\t3.mp3" and
    // its own pair would no longer match, leaving a tab behind. Texts of equal length cannot
    // contain one another, as each is listed once.
    std::sort(dirtyPaths.begin(), dirtyPaths.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const MetadataFinding& finding : findings) {
        // The same cleaned id goes into the FINDING, DETAILBEGIN and DETAILEND lines, which lets a
        // reader of the log pair them.
        const QString id = cellCleaned(idCleaned(finding.id));
        lines.append(QStringLiteral("FINDING\t") + toText(finding.kind) + tab + id + tab + cellCleaned(idCleaned(finding.summary)));
        lines.append(QStringLiteral("DETAILBEGIN\t") + id);
        QString detail = idCleaned(finding.detail);
        for (const auto& [dirty, clean] : std::as_const(dirtyPaths))
            detail.replace(dirty, clean);
        lines.append(detail);
        lines.append(QStringLiteral("DETAILEND\t") + id);
    }
    return lines.join(u'\n');
}

// Shows what each suggested patch would change, one line per key, by comparing the track's display
// text before and after a simulated apply. The tracks themselves stay unchanged.
QStringList patchLines(const QList<Track>& tracks, const QList<MetadataFinding>& findings)
{
    const QHash<qint64, const Track*> byId = tracksById(tracks);
    QStringList lines;
    for (const MetadataFinding& finding : findings) {
        for (const MetadataPatchItem& item : finding.suggestedPatches) {
            // An id not among the tracks yields a null pointer, and its patch is skipped.
            const Track* track = byId.value(item.trackId);
            if (!track || item.materiallyEmpty())
                continue;
            const CanonicalTrackTags before = track->resolvedCanonicalTags();
            // Each item is applied to the track as loaded, not on top of an earlier item, so two
            // items for one track show the same starting value.
            const CanonicalTrackTags after = MetadataRepairAggregation::simulatedCanonicalAfterApply(*track, item);
            QStringList keys = MetadataRepairAggregation::touchedFacadeKeys(item).values();
            // Gives the lines of one item a fixed order, whatever order values() returns.
            std::sort(keys.begin(), keys.end());
            for (const QString& key : std::as_const(keys)) {
                // Cover art has no earlier text to show, so the old side is a dash and the new
                // side is read from the patch, not from the simulated tags.
                const bool embed = key == u"embedSiblingCoverArt";
                const QString was = embed ? QStringLiteral("\u2014") : MetadataRepairAggregation::displayFacet(key, before, *track);
                const QString now = embed ? MetadataRepairAggregation::displayNarrowPatchFacet(key, item.patch)
                                          : MetadataRepairAggregation::displayFacet(key, after, *track);
                // A key the patch touches without changing its shown text gets no line.
                if (was == now)
                    continue;
                lines.append(QStringList{QStringLiteral("PATCH"), toText(finding.kind), cellCleaned(track->path), key,
                                         cellCleaned(was), cellCleaned(now), toText(finding.autoFixRisk),
                                         finding.isAutoFixable ? QStringLiteral("yes") : QStringLiteral("no")}
                                 .join(u'\t'));
            }
        }
    }
    return lines;
}

// Uses the same eight columns as patchLines, with the kind, risk and auto-fix cells fixed, so both
// outputs can be read alike.
QStringList consensusPatchLines(const QList<Track>& tracks)
{
    const QHash<qint64, const Track*> byId = tracksById(tracks);
    QStringList lines;
    // An empty optional means no suggestion for that field. The raw texts are compared before
    // cleaning: "Blue" to "Blue" adds nothing, "Blue" to "Blue (Live)" adds one line.
    const auto line = [&](const Track& track, const QString& key, const QString& was, const std::optional<QString>& now) {
        if (now && *now != was)
            lines.append(QStringList{QStringLiteral("PATCH"), QStringLiteral("albumFolderConsensus"), cellCleaned(track.path), key,
                                     cellCleaned(was), cellCleaned(*now), QStringLiteral("low"), QStringLiteral("yes")}
                             .join(u'\t'));
    };
    for (const AlbumFolderMetadataConsensus::SuggestedPatch& patch :
         AlbumFolderMetadataConsensus::suggestedPatches(AlbumFolderMetadataConsensus::folderGroups(tracks))) {
        const Track* track = byId.value(patch.trackId);
        if (!track)
            continue;
        // The old values are the track's own fields, whereas patchLines goes through the resolved
        // tags. One patch gives up to three lines.
        line(*track, QStringLiteral("album"), track->album, patch.album);
        line(*track, QStringLiteral("artist"), track->artist, patch.artist);
        line(*track, QStringLiteral("title"), track->title, patch.title);
    }
    return lines;
}

// One line per finding and track, in the order of the findings, so a track named by three findings
// appears three times. Ids not among the tracks are skipped.
QStringList affectedTrackLines(const QList<Track>& tracks, const QList<MetadataFinding>& findings)
{
    const QHash<qint64, const Track*> byId = tracksById(tracks);
    QStringList lines;
    for (const MetadataFinding& finding : findings) {
        for (const qint64 id : finding.affectedTrackIds) {
            if (const Track* track = byId.value(id))
                lines.append(QStringLiteral("FINDS\t") + toText(finding.kind) + u'\t' + cellCleaned(track->path));
        }
    }
    return lines;
}

} // namespace FolderMetadataAudit
} // namespace kavro
