/*
 * Proposes a genre for tracks that have none, from two sources. The album rule looks at one
 * album's tracks and copies a genre when the substantive ones agree. The artist rule pools tracks
 * by artist token, asks dominantSubstantiveGenreAmongTracks for a majority in each pool, and then
 * walks the album groups to find the empty tracks that majority can fill. Both rules sort their
 * gaps by id and share the helpers that build the path sample and the patches. The caller links
 * them by passing the ids the artist rule must leave alone.
 */
#include "LibraryCore/Metadata/Analysis/SparseGenreChecks.h"

#include <algorithm>
#include <cmath>
#include <QHash>
#include <QStringList>

#include "LibraryCore/Metadata/Analysis/AlbumConsensusChecks.h"
#include "LibraryCore/Metadata/Analysis/GenreTagChecks.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsPathChecks.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

// The first 24 paths one to a line, then how many more there are (from 25 tracks on).
QString peerGapSample(const TrackRefs& gaps)
{
    // For 30 gaps this gives 24 paths and then "plus 6 more tracks."; for exactly 24 it gives the
    // paths with no closing line.
    QStringList paths;
    for (qsizetype i = 0; i < gaps.size() && i < 24; ++i)
        paths.append(gaps[i]->path);
    QString text = paths.join(u'\n');
    if (gaps.size() >= 25)
        text += QStringLiteral("\n… plus %1 more tracks.").arg(gaps.size() - 24);
    return text;
}

// Works on its own copy, so the order of the caller's list changes only if the result is assigned
// back, as both rules do. The path sample and the patches then follow track ids rather than the
// order of the scan.
TrackRefs byAscendingId(TrackRefs tracks)
{
    std::stable_sort(tracks.begin(), tracks.end(), [](const Track* a, const Track* b) { return a->id < b->id; });
    return tracks;
}

// Sets the genre in both the plain patch and the canonical patch, so the two stay in step. The
// canonical genres list is replaced by a list of this one genre.
QList<MetadataPatchItem> genreFixes(const TrackRefs& tracks, const QString& genre)
{
    QList<MetadataPatchItem> patches;
    for (const Track* track : tracks)
        patches.append(MetadataPatchItem{.trackId = track->id,
                                         .patch = TrackMetadataPatch{.genre = genre},
                                         .canonicalPatch = TrackCanonicalTagPatch{.genre = genre, .genres = QStringList{genre}}});
    return patches;
}

// The word carries its own leading space because callers append it straight after a number: 1
// gives "1 track", 3 gives "3 tracks".
QString tracksWord(qsizetype count)
{
    return count == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks");
}

} // namespace

// Counts genres by normalized key in one pass and picks the highest count in a second. With a key
// that ignores case, "Rock", "rock" and "Jazz" count as 2 of 3, and 2 * 2 > 3 makes "Rock" the
// winner.
std::optional<DominantGenre> dominantSubstantiveGenreAmongTracks(const TrackRefs& tracks,
                                                                 const std::function<QString(QStringView)>& normalize)
{
    QList<QString> order;
    QHash<QString, std::pair<int, QString>> countAndDisplay;
    int substantive = 0;
    for (const Track* track : tracks) {
        const QString genre = trimmedGenre(*track);
        if (!isSubstantiveGenre(genre))
            continue;
        const QString key = normalize(genre);
        // A genre without a key is skipped before the total is raised, so it weighs neither for
        // nor against a majority.
        if (key.isEmpty())
            continue;
        ++substantive;
        auto found = countAndDisplay.find(key);
        if (found == countAndDisplay.end()) {
            // The first spelling met is kept for display; later spellings with the same key only
            // raise the count.
            countAndDisplay.insert(key, {1, genre});
            order.append(key);
        } else {
            ++found->first;
        }
    }
    if (substantive < 3)
        return std::nullopt;
    // The ranking's order among equal counts decides nothing: a tie for first place has no winner.
    const QString* winner = nullptr;
    int best = 0;
    bool tied = false;
    // Walks the keys in the order they were met, since a hash has no stable order. The winner
    // points into this list, which must not change until the result is built.
    for (const QString& key : std::as_const(order)) {
        const int count = countAndDisplay[key].first;
        if (count > best) {
            best = count;
            winner = &key;
            // A higher count clears an earlier tie. With counts 1, 1 and 3 the second key sets the
            // flag and the third clears it, leaving 3 of 5.
            tied = false;
        } else if (count == best) {
            tied = true;
        }
    }
    // Doubling keeps the majority test in whole numbers: 2 of 4 fails because 4 <= 4, while 3 of 5
    // passes because 6 > 5.
    if (tied || best < 2 || 2 * best <= substantive)
        return std::nullopt;
    // The winner cannot be null here, because a best count of two or more means the loop has set
    // it.
    return DominantGenre{countAndDisplay[*winner].second, best, substantive};
}

// Sorts tracks into gaps (empty genre) and votes (substantive genre). A genre that is neither,
// such as a placeholder, does not vote and is not overwritten. One tagged track is enough to fill
// the rest, unlike the artist rule, which needs three.
QList<MetadataFinding> sparseGenreSuggestedFromAlbumPeersFindings(const QString& artist, const QString& album,
                                                                  const TrackRefs& tracks, const QString& key)
{
    QSet<QString> distinct;
    QString agreed;
    TrackRefs gaps;
    for (const Track* track : tracks) {
        const QString genre = trimmedGenre(*track);
        if (genre.isEmpty())
            gaps.append(track);
        else if (isSubstantiveGenre(genre) && !distinct.contains(Text::canonicalForm(genre))) {
            // Genres are compared by canonical form but copied as written, so the suggestion
            // carries the spelling met first.
            distinct.insert(Text::canonicalForm(genre));
            agreed = genre;
        }
    }
    // No distinct genre means there is nothing to copy, and two or more mean the album disagrees;
    // both give no finding.
    if (distinct.size() != 1 || gaps.isEmpty())
        return {};
    gaps = byAscendingId(gaps);
    return {makeFinding(QStringLiteral("sparseAlbumGenre|") + key, MetadataFindingKind::sparseGenreSuggestedFromAlbumPeers,
                        QStringLiteral("Fill missing genre from album peers · ") + album,
                        QStringLiteral("Every track on ") + quotedTitle(album)
                            + QStringLiteral(" that already has a substantive **genre** value agrees on ") + quotedTitle(agreed)
                            + QStringLiteral(" (digit-only placeholders are ignored). Suggestion copies that genre onto ")
                            + QString::number(gaps.size()) + tracksWord(gaps.size())
                            + QStringLiteral(" with an empty genre. Review digit-only placeholders separately.\n")
                            + peerGapSample(gaps),
                        artist, album, ascendingIds(gaps), genreFixes(gaps, agreed), true, MetadataAutoFixRisk::medium)};
}

QList<MetadataFinding> sparseGenreSuggestedFromArtistPeersFindings(const QList<Track>& tracks,
                                                                   const QSet<qint64>& excludeTrackIds)
{
    return sparseGenreSuggestedFromArtistPeersFindings(tracks, albumGroups(tracks), excludeTrackIds);
}

// Needs groups made from the same tracks. The majority is taken over the artist's whole pool, but
// each album group with gaps gets its own finding, so an artist with gaps on two albums yields
// two.
QList<MetadataFinding> sparseGenreSuggestedFromArtistPeersFindings(const QList<Track>& tracks, const QList<AlbumGroup>& groups,
                                                                   const QSet<qint64>& excludeTrackIds)
{
    QHash<QString, TrackRefs> buckets;
    for (const Track& track : tracks) {
        // Tracks under these names share a label rather than a performer, so pooling them would
        // let unrelated music vote on a genre.
        if (track.artist == PlaceholderNames::unknownArtist || isVariousArtistsStylePerformerName(track.artist, compilationFlagged(track)))
            continue;
        const QString token = normalizedConsensusToken(track.artist);
        // The pools hold pointers into the caller's list, which has to stay unchanged while this
        // function runs.
        if (!token.isEmpty())
            buckets[token].append(&track);
    }
    QHash<QString, DominantGenre> dominantByArtist;
    for (auto bucket = buckets.cbegin(); bucket != buckets.cend(); ++bucket) {
        if (const std::optional<DominantGenre> dominant =
                dominantSubstantiveGenreAmongTracks(bucket.value(), [](QStringView genre) { return normalizedConsensusToken(genre); }))
            dominantByArtist.insert(bucket.key(), *dominant);
    }
    if (dominantByArtist.isEmpty())
        return {};

    QList<MetadataFinding> findings;
    for (const AlbumGroup& group : groups) {
        // The lookup must use the same token function that filled the pools, or an artist's
        // majority would not be found.
        const auto dominant = dominantByArtist.constFind(normalizedConsensusToken(group.artist));
        if (dominant == dominantByArtist.cend())
            continue;
        TrackRefs gaps;
        for (const Track* track : group.tracks) {
            // Excluded ids are kept out of the gaps only; those tracks still went into the artist
            // pools above.
            if (trimmedGenre(*track).isEmpty() && !excludeTrackIds.contains(track->id))
                gaps.append(track);
        }
        if (gaps.isEmpty())
            continue;
        gaps = byAscendingId(gaps);
        // Used for the text only, rounded to the nearest whole number: 5 of 8 is 62.5 and shows as
        // 63. The divisor is at least 3, since smaller pools have no dominant genre.
        const long percent = std::lround(double(dominant->winnerCount) * 100.0 / double(dominant->substantiveCount));
        findings.append(makeFinding(
            QStringLiteral("sparseArtistGenre|") + group.key, MetadataFindingKind::sparseGenreSuggestedFromArtistPeers,
            QStringLiteral("Fill missing genre from artist library · ") + group.artist,
            QStringLiteral("%1 of %2 indexed tracks by ").arg(dominant->winnerCount).arg(dominant->substantiveCount)
                + quotedTitle(group.artist) + QStringLiteral(" in this scan use **genre** ") + quotedTitle(dominant->display)
                + QStringLiteral(" (%1%). Suggestion copies that genre onto ").arg(percent) + QString::number(gaps.size())
                + tracksWord(gaps.size()) + QStringLiteral(" on ") + quotedTitle(group.album)
                + QStringLiteral(" with an empty genre. Album-peer unanimous consensus takes precedence when siblings already "
                                 "agree.\n")
                + peerGapSample(gaps),
            group.artist, group.album, ascendingIds(gaps), genreFixes(gaps, dominant->display), true,
            MetadataAutoFixRisk::medium));
    }
    sortByIdInTextOrder(findings);
    return findings;
}

} // namespace kavro::MetadataAnalysis
