/*
 * Walks the tracks, looks up the stored snapshot of each by id and reports an indexed number that
 * the snapshot's candidates do not contain. A disc number is judged on that test alone. A track
 * number can still be confirmed by the file name or by its place on the disc, and is then left
 * alone. A finding carries a patch only when the tags name exactly one number.
 */
#include "LibraryCore/Metadata/Analysis/EmbeddedNumberChecks.h"

#include <algorithm>
#include <QStringList>

#include "LibraryCore/PathInference/PathInferenceStems.h"

namespace kavro::MetadataAnalysis {

namespace {

QString embeddedListText(const QSet<qint64>& candidates)
{
    // A QSet has no fixed iteration order, so the values are sorted to keep the text the same from
    // run to run: {7, 3} reads "3, 7".
    QList<qint64> sorted(candidates.cbegin(), candidates.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList texts;
    for (const qint64 value : sorted)
        texts.append(QString::number(value));
    return texts.join(QStringLiteral(", "));
}

MetadataFinding numberConflict(const Track& track, bool disc, qint64 indexed, const QSet<qint64>& embedded)
{
    QList<MetadataPatchItem> patches;
    // Several candidates give no ground for choosing one, so the finding then goes out without a
    // patch and not fixable. With {5} against an indexed 3, the patch sets 5.
    if (embedded.size() == 1) {
        MetadataPatchItem item;
        item.trackId = track.id;
        (disc ? item.patch.discNumber : item.patch.trackNumber) = *embedded.cbegin();
        item.evidence = {MetadataPatchEvidence::of(disc ? MetadataPatchField::disc : MetadataPatchField::track,
                                                   MetadataPatchWitness::embeddedTag)};
        patches.append(item);
    }
    const QString what = disc ? QStringLiteral("disc") : QStringLiteral("track");
    // Read before the call below moves the list away: the order in which arguments are evaluated
    // is not fixed, so testing it inside the call could see an emptied list.
    const bool fixable = !patches.isEmpty();
    return makeFinding((disc ? QStringLiteral("discEmbed|") : QStringLiteral("trackEmbed|")) + QString::number(track.id),
                       disc ? MetadataFindingKind::discNumberEmbeddedIndexConflict
                            : MetadataFindingKind::trackNumberEmbeddedIndexConflict,
                       disc ? QStringLiteral("Disc # differs from embedded tags") : QStringLiteral("Track # differs from embedded tags"),
                       QStringLiteral("Index %1 number %2; embedded tags parse to %3.")
                           .arg(what, QString::number(indexed), embeddedListText(embedded)),
                       track.artist, track.album, {track.id}, std::move(patches), fixable, MetadataAutoFixRisk::medium);
}

} // namespace

bool shouldTrustIndexedTrackNumberOnCoherentDisc(const Track& track, const LibraryTracks& libraryTracks)
{
    if (!track.trackNumber || *track.trackNumber < 1)
        return false;
    const LibraryTracks::DiscPeers& disc = libraryTracks.discPeers(track);
    if (!disc.coherent)
        return false;
    const std::optional<int> position = pathOrderedOrdinal(track, disc.pathOrdered);
    return position && *position == *track.trackNumber;
}

QList<MetadataFinding> embeddedVersusIndexNumberFindings(const LibraryTracks& tracks, const EmbeddedSnapshots& snapshots,
                                                         const KindGate& allows)
{
    QList<MetadataFinding> findings;
    if (!snapshots || snapshots->isEmpty())
        return findings;
    const bool discs = allows(MetadataFindingKind::discNumberEmbeddedIndexConflict);
    const bool numbers = allows(MetadataFindingKind::trackNumberEmbeddedIndexConflict);
    if (!discs && !numbers)
        return findings;
    for (const Track& track : tracks.tracks()) {
        const auto payload = snapshots->constFind(track.id);
        // A track without a snapshot gives no evidence either way and is skipped.
        if (payload == snapshots->cend())
            continue;
        if (discs && track.discNumber) {
            // No candidates means the tags are silent, which is not a conflict; with {1, 2}, an
            // indexed 2 agrees.
            const QSet<qint64> embedded = payload->embeddedDiscIntCandidates();
            if (!embedded.isEmpty() && !embedded.contains(*track.discNumber))
                findings.append(numberConflict(track, true, *track.discNumber, embedded));
        }
        if (numbers && track.trackNumber) {
            const qint64 indexed = *track.trackNumber;
            const QSet<qint64> embedded = payload->embeddedTrackIntCandidates();
            // This and the later exits skip the rest of the loop body, which is harmless only
            // because the disc check has already run and the track check comes last.
            if (embedded.isEmpty() || embedded.contains(indexed))
                continue;
            // A file name that carries the indexed number confirms it against a single tag value.
            if (embedded.size() == 1 && PathMetadataInference::leadingIndex(trimmedStem(track.path)) == indexed)
                continue;
            // Unlike the file name test, this one applies however many values the tags hold: {2,
            // 9} against an indexed 7 is dropped when the track's position on a coherent disc is
            // 7.
            if (shouldTrustIndexedTrackNumberOnCoherentDisc(track, tracks))
                continue;
            findings.append(numberConflict(track, false, indexed, embedded));
        }
    }
    return findings;
}

} // namespace kavro::MetadataAnalysis
