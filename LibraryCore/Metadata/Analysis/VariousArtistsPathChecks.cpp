/*
 * Two rules compare the index with what a Various Artists path says. The first needs embedded tags
 * and reports a file name whose two slots were read the wrong way round; the second lets path
 * inference propose a patch, helped by the artists known in the same folder and in the library.
 * Both skip a track outside a Various Artists folder, and the second delays its lookup tables
 * until the first track inside one. Those tables hold pointers into the caller's list, which must
 * not change during the call.
 */
#include "LibraryCore/Metadata/Analysis/VariousArtistsPathChecks.h"

#include <QStringList>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtistsIndexDelta.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

// Built on the first call and then returned by reference. The language guarantees a single
// initialisation of a local static, even when threads make the first call together.
const QString& vaPathHotDetail()
{
    static const QString detail = QStringLiteral(
        "Filesystem layout matches a **Various Artists** release (**ADR—0016**), but HOT **`artist`**/**`album`**/"
        "**`title`** (and optionally **`year`** / **`album_artist`**) disagree with Kavro’s **path inference**. Applying "
        "aligns browse keys with folder naming without re-importing; verify hyphen-heavy titles before bulk fix.");
    return detail;
}

// The compilation facets the path proposes, as a line break and one sentence; empty when none.
QString canonicalFacetsNote(const std::optional<TrackCanonicalTagPatch>& patch)
{
    if (!patch || patch->isEmpty())
        return {};
    QStringList lines;
    if (patch->albumArtist)
        lines.append(QStringLiteral("**`album_artist`** → **`") + *patch->albumArtist + QStringLiteral("`**"));
    if (patch->compiledBy)
        lines.append(QStringLiteral("**`compiled_by`** → **`") + *patch->compiledBy + QStringLiteral("`**"));
    // A proposed flag of false is left out of the note, although it still is part of the patch.
    if (patch->isCompilation && *patch->isCompilation)
        lines.append(QStringLiteral("**`is_compilation`** → **true**"));
    // A patch can be non-empty and still give no line, for instance when it holds only a false
    // compilation flag. Without this test the note would be a heading with nothing after it.
    if (lines.isEmpty())
        return {};
    return QStringLiteral("\nCanonical facets Kavro proposes: ") + lines.join(QStringLiteral("; ")) + u'.';
}

} // namespace

bool isVariousArtistsStylePerformerName(QStringView name, bool compilationFlag)
{
    // The name is folded here because the grouping test expects folded text; the flag is passed on
    // unchanged.
    return LibraryBrowseAlbumGrouping::foldedNameReadsAsVariousArtists(comparisonFold(name), compilationFlag);
}

// Reports a track only when three sources line up: the path is a Various Artists one, the embedded
// tags equal the file name's slots crosswise, and the index differs from those tags. Without
// snapshots there is nothing to compare and the list is empty.
QList<MetadataFinding> vaIndexedStemEmbeddedVersusConventionFindings(
    const QList<Track>& tracks, const std::optional<QHash<qint64, EmbeddedTagPayload>>& snapshots, const KindGate& allows)
{
    QList<MetadataFinding> findings;
    if (!allows(MetadataFindingKind::vaIndexedStemEmbeddedVersusPathConvention) || !snapshots || snapshots->isEmpty())
        return findings;
    for (const Track& track : tracks) {
        const auto payload = snapshots->constFind(track.id);
        if (payload == snapshots->cend())
            continue;
        const auto [embeddedArtist, embeddedTitle] = payload->embeddedArtistTitleStrings();
        // Both tags are needed, since the crosswise test below compares the pair. A placeholder
        // artist is no evidence of how the file name is laid out.
        if (!embeddedArtist || !embeddedTitle || *embeddedArtist == PlaceholderNames::unknownArtist)
            continue;
        if (!PathMetadataInference::variousArtistsPathContext(track.path))
            continue;
        const std::optional<PathMetadataInference::StemArtistTitleHypothesis> slots =
            PathMetadataInference::indexedStemArtistThenTitleHypothesis(trimmedStem(track.path));
        if (!slots)
            continue;
        // The tags must match crosswise. For a stem read as artist slot "Blue" and title slot
        // "Band", embedded artist "Band" and title "Blue" show that the name runs title first. If
        // either half fails, the file is passed over.
        if (comparisonFold(*embeddedArtist) != comparisonFold(slots->titleSlot)
            || comparisonFold(*embeddedTitle) != comparisonFold(slots->artistSlot))
            continue;
        // An index that already agrees with both tags needs no change. One differing field is
        // enough to go on, and the patch then sets both.
        if (comparisonFold(track.artist) == comparisonFold(*embeddedArtist)
            && comparisonFold(track.title) == comparisonFold(*embeddedTitle))
            continue;
        findings.append(makeFinding(
            QStringLiteral("vaStemEmbed|") + QString::number(track.id), MetadataFindingKind::vaIndexedStemEmbeddedVersusPathConvention,
            QStringLiteral("VA stem slots vs embedded tags · ") + track.title,
            QStringLiteral("Embedded tags match **Title–Artist** layout (`") + *embeddedTitle + QStringLiteral("` · `")
                + *embeddedArtist
                + QStringLiteral("`) while the filename was indexed as **Artist–Title**. Apply the suggested HOT patch so "
                                 "the index matches embedded tags, or re-tag the file (**ADR—0016**)."),
            track.artist, track.album, {track.id},
            {MetadataPatchItem{.trackId = track.id,
                               .patch = TrackMetadataPatch{.title = *embeddedTitle, .artist = *embeddedArtist},
                               .evidence = {MetadataPatchEvidence::of(MetadataPatchField::title, MetadataPatchWitness::embeddedTag),
                                            MetadataPatchEvidence::of(MetadataPatchField::artist, MetadataPatchWitness::embeddedTag)}}},
            true, MetadataAutoFixRisk::medium));
    }
    return findings;
}

QList<MetadataFinding> vaPathVersusIndexedHotFindings(const QList<Track>& tracks, const KindGate& allows,
                                                      const TrackProgressCallback& onTrackProgress)
{
    // A finding appears when the path inference returns a delta with something material in it. The
    // loop reports progress, rejects tracks by path, prepares the tables once, and only then asks
    // for the delta.
    QList<MetadataFinding> findings;
    if (!allows(MetadataFindingKind::vaPathVersusIndexedHotSuggestion))
        return findings;

    // The folder groups and the library's artists are needed only once a file lies in a Various
    // Artists folder; most libraries hold few such files.
    QHash<QString, TrackRefs> byFolder;
    QSet<QString> libraryArtistKeys;
    bool prepared = false;
    const auto prepare = [&] {
        prepared = true;
        for (const Track& track : tracks) {
            // Keyed by the file's own folder, not by releaseFolderOf, so tracks in "CD1" and "CD2"
            // are not peers of each other.
            byFolder[standardizedFolder(track.path)].append(&track);
            libraryArtistKeys.insert(PathMetadataInference::variousArtistsComparisonKey(Text::trimmed(track.artist)));
        }
    };

    const qint64 total = tracks.size();
    for (qint64 i = 0; i < total; ++i) {
        // Runs before any skip, so the count reaches n of n even when no track lies in a Various
        // Artists folder. An empty callback is allowed.
        if (onTrackProgress)
            onTrackProgress(i + 1, total);
        const Track& track = tracks[i];
        // The delta is none outside a Various Artists folder; ask that first.
        if (!PathMetadataInference::variousArtistsPathContext(track.path))
            continue;
        if (!prepared)
            prepare();
        PathMetadataInference::VariousArtistsKnownArtistKeys keys{{}, libraryArtistKeys};
        for (const Track* peer : byFolder.value(standardizedFolder(track.path))) {
            // The track's own artist is the value in question and must not count as its own peer.
            // It does count if another track in the folder carries it, and the library set
            // includes it in any case.
            if (peer->id != track.id)
                keys.albumPeers.insert(PathMetadataInference::variousArtistsComparisonKey(Text::trimmed(peer->artist)));
        }
        // Taken from the stored canonical tags. A track without them passes nullopt, as does one
        // whose album artist is unset.
        const std::optional<QString> canonicalAlbumArtist =
            track.canonicalTags ? track.canonicalTags->albumArtist : std::optional<QString>();
        const std::optional<PathMetadataInference::VariousArtistsPathVersusIndexDelta> delta =
            PathMetadataInference::variousArtistsPathVersusIndexedHotDelta(track.path, track.title, track.artist, track.album,
                                                                          track.trackNumber, track.year,
                                                                          canonicalAlbumArtist, keys);
        // A delta may exist without proposing a change worth showing; both tests are needed before
        // its patches are read.
        if (!delta || !delta->hasMaterialSuggestions())
            continue;
        findings.append(makeFinding(
            QStringLiteral("vaPathHot|") + QString::number(track.id), MetadataFindingKind::vaPathVersusIndexedHotSuggestion,
            QStringLiteral("VA path vs indexed tags · ") + track.title, vaPathHotDetail() + canonicalFacetsNote(delta->canonicalPatch),
            track.artist, track.album, {track.id},
            {MetadataPatchItem{.trackId = track.id, .patch = delta->narrowPatch, .canonicalPatch = delta->canonicalPatch}}, false,
            MetadataAutoFixRisk::medium));
    }
    // The loop appends in track order, so the sort gives the promised order by id. Ids compare as
    // text, so a track number 10 comes before 9.
    sortByIdInTextOrder(findings);
    return findings;
}

} // namespace kavro::MetadataAnalysis
