/*
 * Groups tracks by folded artist and album title, then compares the album and album-artist pairs
 * inside each group and reports the tracks that differ from the most common pair.
 * albumArtistAlbumConsensusFindings drives this: it clusters by normalizedAlbumClusterKey, splits
 * each cluster by consensusVariantKey and asks dominantRawAlbumArtistPair for the spelling to
 * propose. Folded texts decide which tracks agree, while patches carry trimmed, unfolded texts.
 * The groups hold pointers into the caller's track list, so that list must stay unchanged until
 * the findings are returned.
 */
#include "LibraryCore/Metadata/Analysis/AlbumConsensusChecks.h"

#include <algorithm>
#include <QHash>
#include <QStringList>

#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

// Inclusive lower bound for low risk: 7 agreeing tracks of 10 reach it, 6 of 9 do not. The finding
// text spells the percentage as a literal 70, so a new value here needs the same change there.
constexpr double kLowRiskDominantShare = 0.7;

// Two tracks agree when these keys are equal, so differences that the fold or the article removal
// takes away make no outlier. The album artist is trimmed here because
// displayAlbumArtistForConsensus can return the artist column untrimmed.
QString consensusVariantKey(const Track& track)
{
    return normalizedConsensusToken(Text::trimmed(albumTitleForConsensus(track))) + QStringLiteral("||")
        + normalizedConsensusToken(Text::trimmed(displayAlbumArtistForConsensus(track)));
}

} // namespace

QString normalizedConsensusToken(QStringView text)
{
    return withoutLeadingThe(comparisonFold(text));
}

QString albumTitleForConsensus(const Track& track)
{
    QString album = Text::trimmed(track.album);
    if (!album.isEmpty())
        return album;
    return PathMetadataInference::lastPathComponent(PathMetadataInference::pathByDeletingLastComponent(track.path));
}

QString displayAlbumArtistForConsensus(const Track& track)
{
    // Without stored tags the projection of the row has no album artist and the artist column as artist.
    if (track.canonicalTags) {
        if (const std::optional<QString> albumArtist = Text::trimmedNonEmpty(track.canonicalTags->albumArtist))
            return *albumArtist;
        if (const std::optional<QString> artist = Text::trimmedNonEmpty(track.canonicalTags->artist))
            return *artist;
    } else if (const std::optional<QString> artist = Text::trimmedNonEmpty(track.artist)) {
        return *artist;
    }
    // Reached when the tags hold neither name, or when there are no tags and the artist column is
    // blank.
    return track.artist;
}

// The artist column, not the album artist, forms the key: the album artist is what the rule
// checks, and tracks that disagree on it must still land in one cluster to be compared.
QString normalizedAlbumClusterKey(const Track& track)
{
    const QString album = normalizedConsensusToken(albumTitleForConsensus(track));
    if (album.isEmpty())
        return {};
    const QString artist = Text::trimmed(track.artist);
    return (artist.isEmpty() ? QStringLiteral("_") : normalizedConsensusToken(artist)) + QChar(0x1E) + album;
}

// Splits at the first U+001E, the mark normalizedAlbumClusterKey puts between the two tokens; a
// key without it is shown whole as a title.
QString humanReadableAlbumConsensusClusterLabel(const QString& clusterKey)
{
    const qsizetype separator = clusterKey.indexOf(QChar(0x1E));
    if (separator < 0)
        return quotedTitle(clusterKey);
    const QStringView performer = QStringView(clusterKey).left(separator);
    return (performer == u"_" ? QStringLiteral("empty HOT performer") : QStringLiteral("HOT performer ") + performer.toString())
        + QStringLiteral("; normalized album ") + clusterKey.mid(separator + 1);
}

size_t qHash(const AlbumArtistRawPair& pair, size_t seed) noexcept
{
    return qHashMulti(seed, pair.album, pair.albumArtist);
}

// Counts the pairs by canonical form but returns a spelling a track really has, namely the first
// one seen for that form. With forms seen 3, 3 and 1 times, the two threes are settled by text
// order. Empty input is the one case without a result.
std::optional<AlbumArtistRawPair> dominantRawAlbumArtistPair(const TrackRefs& tracks)
{
    if (tracks.isEmpty())
        return std::nullopt;
    QList<AlbumArtistRawPair> order;
    QHash<std::pair<QString, QString>, int> counts;
    for (const Track* track : tracks) {
        AlbumArtistRawPair pair{Text::trimmed(albumTitleForConsensus(*track)), Text::trimmed(displayAlbumArtistForConsensus(*track))};
        int& count = counts[{Text::canonicalForm(pair.album), Text::canonicalForm(pair.albumArtist)}];
        if (count++ == 0)
            order.append(std::move(pair));
    }
    const AlbumArtistRawPair* best = nullptr;
    int bestCount = 0;
    for (const AlbumArtistRawPair& pair : std::as_const(order)) {
        const int count = counts.value({Text::canonicalForm(pair.album), Text::canonicalForm(pair.albumArtist)});
        const bool smaller = best
            && (compareTextOrder(pair.album, best->album) < 0
                || (compareTextOrder(pair.album, best->album) == 0 && compareTextOrder(pair.albumArtist, best->albumArtist) < 0));
        // A real count beats the starting zero, so best is set on the first pass. The pointer
        // refers into order, which must not grow during this loop.
        if (count > bestCount || (count == bestCount && smaller)) {
            best = &pair;
            bestCount = count;
        }
    }
    return *best;
}

QList<MetadataFinding> albumArtistAlbumConsensusFindings(const QList<Track>& tracks, const QSet<qint64>& compilationFlaggedIds,
                                                         const KindGate&)
{
    OrderedTrackGroups<QString> clusters;
    for (const Track& track : tracks) {
        const QString key = normalizedAlbumClusterKey(track);
        if (!key.isEmpty())
            clusters.add(key, &track);
    }

    QList<MetadataFinding> findings;
    clusters.forEach(2, [&](const QString& key, const TrackRefs& members) {
        OrderedTrackGroups<QString> variants;
        // Runs parallel to members: entry i is the variant of members[i], which the outlier loop
        // relies on.
        QList<QString> variantOfTrack;
        for (const Track* track : members) {
            variantOfTrack.append(consensusVariantKey(*track));
            variants.add(variantOfTrack.last(), track);
        }
        if (variants.size() < 2)
            return;
        // The first pass finds the largest variant size, the second collects the variants that
        // reach it. Sizes 4, 4 and 1 give highest 4 and two tied entries; sizes 5, 2 and 1 give
        // one, the dominant variant.
        qsizetype highest = 0;
        variants.forEach(1, [&](const QString&, const TrackRefs& same) { highest = std::max(highest, same.size()); });
        QStringList tied;
        variants.forEach(highest, [&](const QString& variant, const TrackRefs&) { tied.append(variant); });
        const QList<qint64> allIds = ascendingIds(members);
        // Built from the ids of the whole cluster, so the finding's id changes when a track joins
        // or leaves.
        const QString idBase = QStringLiteral("albConsensus|") + key + u'|' + joinedAscendingIds(allIds);
        const QString label = humanReadableAlbumConsensusClusterLabel(key);
        const Track& first = *members.first();

        // Without a single winner there is nothing to propose, so a tie carries no patches.
        // Sorting makes the text independent of the order in which the variants were met.
        if (tied.size() > 1) {
            std::stable_sort(tied.begin(), tied.end(), textOrderLess);
            findings.append(makeFinding(idBase + QStringLiteral("|tie"), MetadataFindingKind::albumArtistAlbumConsensusConflict,
                                        QStringLiteral("Album tagging tie · ") + first.album,
                                        QString::number(members.size()) + QStringLiteral(" tracks cluster under ") + label
                                            + QStringLiteral(" but tagging variants tied (") + tied.join(QStringLiteral(", "))
                                            + QStringLiteral("). Manual pick required."),
                                        displayAlbumArtistForConsensus(first), first.album, allIds, {}, false,
                                        MetadataAutoFixRisk::medium));
            return;
        }

        const QString& dominant = tied.first();
        // One variant can hold several raw spellings, because its key is folded; this picks the
        // one to write.
        const std::optional<AlbumArtistRawPair> written = dominantRawAlbumArtistPair(variants.tracks(dominant));
        if (!written)
            return;
        const double share = double(highest) / double(members.size());
        const bool flagged = std::any_of(members.cbegin(), members.cend(),
                                         [&](const Track* track) { return compilationFlaggedIds.contains(track->id); });
        const bool lowRisk = share >= kLowRiskDominantShare && !flagged;

        TrackRefs outliers;
        QList<MetadataPatchItem> patches;
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (variantOfTrack[i] == dominant)
                continue;
            const Track* track = members[i];
            outliers.append(track);
            // A patch that would change nothing is left out, while the track still counts as an
            // outlier in the report.
            if (Text::canonicallyEqual(Text::trimmed(albumTitleForConsensus(*track)), written->album)
                && Text::canonicallyEqual(Text::trimmed(displayAlbumArtistForConsensus(*track)), written->albumArtist))
                continue;
            patches.append(MetadataPatchItem{
                .trackId = track->id,
                .patch = TrackMetadataPatch{.album = written->album},
                .canonicalPatch = TrackCanonicalTagPatch{.album = written->album, .albumArtist = written->albumArtist},
                .evidence = {MetadataPatchEvidence::of(MetadataPatchField::album, MetadataPatchWitness::releasePeers),
                             MetadataPatchEvidence::of(MetadataPatchField::albumArtist, MetadataPatchWitness::releasePeers)}});
        }
        if (patches.isEmpty())
            return;
        const QString outlierText =
            outliers.size() == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(outliers.size());
        const QString threshold = share >= kLowRiskDominantShare
            ? QStringLiteral(" Dominant variant clears %1%+ threshold.").arg(70)
            : QStringLiteral(" Dominant variant below %1% — MEDIUM risk.").arg(70);
        const QString compilationNote =
            flagged ? QStringLiteral(" Compilation-style fingerprint flagged in this scope — LOW auto-fix withheld.") : QString();
        // Lists the outliers' ids, not those of the whole cluster, since the tracks that already
        // agree are left alone.
        findings.append(makeFinding(idBase, MetadataFindingKind::albumArtistAlbumConsensusConflict,
                                    QStringLiteral("Album / album-artist mismatch · ") + written->album,
                                    outlierText + QStringLiteral(" disagree within cluster ") + label
                                        + QStringLiteral(" vs dominant pair (“") + written->album + QStringLiteral("” · “")
                                        + written->albumArtist + QStringLiteral("”).") + threshold + compilationNote,
                                    written->albumArtist, written->album, ascendingIds(outliers), patches, true,
                                    lowRisk ? MetadataAutoFixRisk::low : MetadataAutoFixRisk::medium));
    });
    return findings;
}

} // namespace kavro::MetadataAnalysis
