/*
 * Compares each track's stored values with the tags its path implies and turns a difference into a
 * patch. The rule at the end drives the rest: it copies the track into a record, lays the path's
 * facets over the track's resolved tags, projects these into a second record and compares the two.
 * If they differ, the bridging functions collect the differences into a patch, which is kept only
 * if applying it to a copy of the first record gives the wanted one. Errors caught on the way
 * become absent values or skipped tracks, so one bad track does not end the run.
 */
#include "LibraryCore/Metadata/Analysis/PathAttributedChecks.h"

#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/PathInference/PathInferenceFolderAttributedTags.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

// Absent, empty and blank all count as the same value here.
bool trimmedEqual(const std::optional<QString>& a, const std::optional<QString>& b)
{
    return Text::trimmed(a.value_or(QString())) == Text::trimmed(b.value_or(QString()));
}

// Blank entries and outer spaces do not count, but order and repetition do: "A", "B" differs from
// "B", "A".
bool chainEqual(const QStringList& a, const QStringList& b)
{
    return trimmedNonemptyChain(a) == trimmedNonemptyChain(b);
}

// Turns unreadable JSON into an absent value, so callers can treat it as a mismatch or fall back
// to the raw text. Exceptions of other types pass through.
std::optional<CanonicalTrackTags> decoded(const QString& json)
{
    try {
        return CanonicalTrackTags::fromJson(json.toUtf8());
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The row the patch leaves, or none when its tags cannot be encoded.
std::optional<TrackRecord> replayed(const TrackRecord& indexed, const MetadataPatchItem& item)
{
    // The patch works on a copy, so the caller's row stays as it was even if applyTo throws
    // halfway.
    TrackRecord row = indexed;
    try {
        item.applyTo(row);
    } catch (const Error&) {
        return std::nullopt;
    }
    return row;
}

} // namespace

QStringList trimmedNonemptyChain(const QStringList& values)
{
    QStringList chain;
    for (const QString& value : values) {
        if (QString trimmed = Text::trimmed(value); !trimmed.isEmpty())
            chain.append(std::move(trimmed));
    }
    return chain;
}

TrackCanonicalTagPatch canonicalPatchBridging(const CanonicalTrackTags& from, const CanonicalTrackTags& to)
{
    TrackCanonicalTagPatch patch;
    // Member pointers let one lambda serve all the single-text facets. The comparison ignores
    // outer blanks, but the value written is the wanted text as it stands.
    const auto text = [&](std::optional<QString> CanonicalTrackTags::*facet, std::optional<QString> TrackCanonicalTagPatch::*target) {
        if (!trimmedEqual(from.*facet, to.*facet))
            patch.*target = to.*facet;
    };
    text(&CanonicalTrackTags::title, &TrackCanonicalTagPatch::title);
    text(&CanonicalTrackTags::artist, &TrackCanonicalTagPatch::artist);
    text(&CanonicalTrackTags::album, &TrackCanonicalTagPatch::album);
    text(&CanonicalTrackTags::albumArtist, &TrackCanonicalTagPatch::albumArtist);
    text(&CanonicalTrackTags::genre, &TrackCanonicalTagPatch::genre);
    text(&CanonicalTrackTags::composer, &TrackCanonicalTagPatch::composer);
    text(&CanonicalTrackTags::label, &TrackCanonicalTagPatch::label);
    // A list that differs is replaced as a whole, not merged entry by entry.
    if (!chainEqual(from.artists, to.artists))
        patch.artists = to.artists;
    if (!chainEqual(from.genres, to.genres))
        patch.genres = to.genres;
    if (!chainEqual(from.performers, to.performers))
        patch.performers = to.performers;
    if (from.year != to.year)
        patch.year = to.year;
    if (from.track != to.track)
        patch.track = to.track;
    if (from.disc != to.disc)
        patch.disc = to.disc;
    if (from.bpm != to.bpm)
        patch.bpm = to.bpm;
    return patch;
}

// Title, artist and album are compared exactly, so a trailing space alone gives a patch, while
// genre and composer ignore outer blanks. A year going from 1999 to 2001 is patched to 2001; one
// going from 1999 to absent is left out. Whether the patch still reaches the wanted row is decided
// by the replay, not here.
TrackMetadataPatch hotPatchBridging(const TrackRecord& from, const TrackRecord& to)
{
    TrackMetadataPatch patch;
    if (from.title != to.title)
        patch.title = to.title;
    if (from.artist != to.artist)
        patch.artist = to.artist;
    if (from.album != to.album)
        patch.album = to.album;
    // An absent desired number leaves the patch field absent, which changes nothing.
    if (from.trackNumber != to.trackNumber && to.trackNumber)
        patch.trackNumber = *to.trackNumber;
    if (from.discNumber != to.discNumber && to.discNumber)
        patch.discNumber = *to.discNumber;
    if (from.year != to.year && to.year)
        patch.year = *to.year;
    if (!trimmedEqual(from.genre, to.genre))
        patch.genre = to.genre;
    if (!trimmedEqual(from.composer, to.composer))
        patch.composer = to.composer;
    return patch;
}

// Uses the same strictness per column as hotPatchBridging; if the two drifted apart, the replay
// could reject patches that are complete or accept ones that leave a difference. An absent number
// is not equal to 0.
bool hotColumnsEquivalent(const TrackRecord& a, const TrackRecord& b)
{
    return a.title == b.title && a.artist == b.artist && a.album == b.album && a.trackNumber == b.trackNumber
        && a.discNumber == b.discNumber && a.year == b.year && trimmedEqual(a.genre, b.genre) && trimmedEqual(a.composer, b.composer);
}

// An absent or unreadable envelope never matches, even when the wanted tags are empty. Label and
// bpm are not compared, so a difference in them alone does not reject a patch.
bool canonicalInferenceFieldsMatchEnvelope(const std::optional<QString>& json, const CanonicalTrackTags& canon)
{
    if (!json)
        return false;
    const std::optional<CanonicalTrackTags> tags = decoded(*json);
    if (!tags)
        return false;
    return trimmedEqual(tags->title, canon.title) && trimmedEqual(tags->artist, canon.artist)
        && chainEqual(tags->artists, canon.artists) && trimmedEqual(tags->album, canon.album)
        && trimmedEqual(tags->albumArtist, canon.albumArtist) && tags->year == canon.year && tags->track == canon.track
        && tags->disc == canon.disc && trimmedEqual(tags->genre, canon.genre) && chainEqual(tags->genres, canon.genres)
        && trimmedEqual(tags->composer, canon.composer) && chainEqual(tags->performers, canon.performers);
}

std::optional<MetadataPatchItem> metadataPatchItemBridgingIndexerDesired(const TrackRecord& indexedFull,
                                                                         const TrackRecord& desiredRow,
                                                                         const CanonicalTrackTags& canon, qint64 trackId)
{
    // Differences are taken from the resolved tags of the row, not from its raw JSON, so a row
    // without an envelope can be bridged too.
    const TrackCanonicalTagPatch canonical = canonicalPatchBridging(CanonicalTrackTags::resolving(indexedFull), canon);
    // The order matters, as the first item that passes is returned: the canonical patch is tried
    // alone, and the hot columns join only if that does not reproduce the row.
    for (const bool withHotColumns : {false, true}) {
        MetadataPatchItem item;
        item.trackId = trackId;
        if (withHotColumns)
            item.patch = hotPatchBridging(indexedFull, desiredRow);
        if (!canonical.isEmpty())
            item.canonicalPatch = canonical;
        const std::optional<TrackRecord> row = replayed(indexedFull, item);
        // Both halves are needed: the columns could agree while the envelope still holds old tags,
        // or the other way round.
        if (row && hotColumnsEquivalent(*row, desiredRow) && canonicalInferenceFieldsMatchEnvelope(row->canonicalTags, canon))
            return item;
    }
    return std::nullopt;
}

// Fields not assigned here keep the defaults of TrackRecord, so the result serves for comparing
// and replaying, not as a full copy of a stored row. Tags that cannot be encoded leave the
// envelope absent.
TrackRecord trackRecordForAudit(const Track& track)
{
    TrackRecord record;
    record.id = track.id;
    record.path = track.path;
    record.title = track.title;
    record.artist = track.artist;
    record.album = track.album;
    record.durationSeconds = track.durationSeconds;
    record.trackNumber = track.trackNumber;
    record.discNumber = track.discNumber;
    record.year = track.year;
    record.genre = track.genre;
    record.composer = track.composer;
    record.playCount = track.playCount;
    record.rating = track.rating;
    if (track.canonicalTags) {
        try {
            record.canonicalTags = QString::fromUtf8(track.canonicalTags->jsonString());
        } catch (const Error&) {
        }
    }
    return record;
}

bool canonicalEnvelopeEquivalent(const std::optional<QString>& a, const std::optional<QString>& b)
{
    // Two absent envelopes are equal; one absent and one present are not, whatever the present one
    // holds.
    if (!a || !b)
        return !a && !b;
    const std::optional<CanonicalTrackTags> left = decoded(*a);
    const std::optional<CanonicalTrackTags> right = decoded(*b);
    // Decoded tags are compared by value, so two spellings of the same JSON content are equal. If
    // either side cannot be read, only identical text counts as equal.
    if (left && right)
        return *left == *right;
    return *a == *b;
}

bool recordsMetadataEquivalent(const TrackRecord& a, const TrackRecord& b)
{
    return hotColumnsEquivalent(a, b) && canonicalEnvelopeEquivalent(a.canonicalTags, b.canonicalTags);
}

// Findings follow the order of the tracks and are not sorted by id here, unlike those of
// perTrackFindings.
QList<MetadataFinding> pathAttributedCanonicalSuggestionFindings(const QList<Track>& tracks, const KindGate& allows)
{
    QList<MetadataFinding> findings;
    if (!allows(MetadataFindingKind::pathAttributedCanonicalSuggestion))
        return findings;
    findings.reserve(tracks.size() / 16);
    for (const Track& track : tracks) {
        // A blank path, or one ending in a slash, has no file name to infer from.
        if (const QString path = Text::trimmed(track.path); path.isEmpty() || path.endsWith(u'/'))
            continue;
        const std::optional<CanonicalTrackTags> pathTags = PathMetadataInference::folderAttributedCanonicalTagsIfEligible(
            track.path, track.title, track.artist, track.album, track.year, track.trackNumber, track.discNumber, track.genre,
            track.composer);
        if (!pathTags)
            continue;
        // The path speaks for the facets it names; every other tag (performers, sorts, credits) stays.
        CanonicalTrackTags desiredTags = track.resolvedCanonicalTags();
        // These five facets are taken over even when the path gives no value for one of them. The
        // remixer below is replaced only when the path names one, so an existing credit survives.
        desiredTags.title = pathTags->title;
        desiredTags.artist = pathTags->artist;
        desiredTags.artists = pathTags->artists;
        desiredTags.album = pathTags->album;
        desiredTags.albumArtist = pathTags->albumArtist;
        if (pathTags->remixer)
            desiredTags.remixer = pathTags->remixer;
        const TrackRecord indexed = trackRecordForAudit(track);
        TrackRecord desired = indexed;
        // The old envelope is cleared first, so whatever the wanted row holds after the projection
        // comes from desiredTags and not from the copy.
        desired.canonicalTags.reset();
        try {
            CanonicalTagsHotProjector::apply(desiredTags, desired);
        } catch (const Error&) {
            // Wanted tags that cannot be projected cost this track its finding; the loop goes on
            // with the next.
            continue;
        }
        if (recordsMetadataEquivalent(indexed, desired))
            continue;
        const std::optional<MetadataPatchItem> item = metadataPatchItemBridgingIndexerDesired(indexed, desired, desiredTags, track.id);
        // Without a patch that passed the replay, or with one that would change nothing, there is
        // nothing to offer, so the difference is not reported.
        if (!item || item->materiallyEmpty())
            continue;
        // The id is built from the track id, as in "pathCanon|42", so it stays the same between
        // runs and is unique as long as track ids are.
        findings.append(makeFinding(
            QStringLiteral("pathCanon|") + QString::number(track.id), MetadataFindingKind::pathAttributedCanonicalSuggestion,
            QStringLiteral("Folder/remix inference · ") + track.title,
            QStringLiteral("Path matches **ADR—0014** (`Artist - Album` folder + remix-style filename). Align canonical tags and "
                           "browse columns via **Fix metadata** (not applied silently during indexing)."),
            track.artist, track.album, {track.id}, {*item}, true, MetadataAutoFixRisk::medium));
    }
    return findings;
}

} // namespace kavro::MetadataAnalysis
