/*
 * Checks the track numbers of one album and proposes numbers for tracks that have none, new
 * numbers for tracks that share a slot, and a report of likely copies. albumLevelFindings runs
 * these three steps in that order; missingTrackPatches and duplicateTrackNumberPatches choose the
 * numbers. Both draw on filename hints from metadataFixStemTrackNumberHint, and through it on
 * LibraryTracks, which finds the tracks that share a folder, album and disc and caches the
 * answers. A missing disc number counts as disc 1, and a slot is a pair of disc and number.
 */
#include "LibraryCore/Metadata/Analysis/AlbumTrackNumberingChecks.h"

#include <algorithm>
#include <limits>
#include <QSet>
#include <QStringList>

#include "LibraryCore/PathInference/PathInferenceCommon.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"
#include "LibraryCore/Support/CanonicalText.h"

namespace kavro::MetadataAnalysis {

namespace {

// Only an absent number is lacking. A stored 0 or negative number is neither lacking nor positive,
// so such a track gets no number from the missing step and joins no duplicate slot.
bool lacksNumber(const Track& track)
{
    return !track.trackNumber.has_value();
}

std::optional<int> positiveNumber(const Track& track)
{
    return track.trackNumber && *track.trackNumber > 0 ? track.trackNumber : std::nullopt;
}

// Writes the disc along with the number, so a track without a disc number receives the 1 that
// discOf assumed for it.
MetadataPatchItem numberingPatch(const Track& track, int trackNumber, int disc)
{
    MetadataPatchItem item{.trackId = track.id};
    item.patch.trackNumber = trackNumber;
    item.patch.discNumber = disc;
    return item;
}

// Album order: disc, then number (none last), then title in the user's case-insensitive order,
// then path in text order for equal titles.
bool albumOrderLess(const Track* x, const Track* y)
{
    const int discX = discOf(*x);
    const int discY = discOf(*y);
    if (discX != discY)
        return discX < discY;
    const int numberX = x->trackNumber.value_or(std::numeric_limits<int>::max());
    const int numberY = y->trackNumber.value_or(std::numeric_limits<int>::max());
    if (numberX != numberY)
        return numberX < numberY;
    if (!Text::canonicallyEqual(x->title, y->title))
        return caseInsensitiveCollator().compare(x->title, y->title) < 0;
    return compareTextOrder(x->path, y->path) < 0;
}

bool pathOrderLess(const Track* x, const Track* y)
{
    return pathOrderCollator().compare(x->path, y->path) < 0;
}

// Hint order: tracks with a hint first, smaller hints first, otherwise path order.
TrackRefs inHintOrder(const TrackRefs& tracks, const LibraryTracks& libraryTracks)
{
    // The hints are worked out once per track before sorting, since each can need a lookup of the
    // track's disc peers. Hints none, 3 and 1 give the order 1, 3, none.
    QList<std::pair<const Track*, std::optional<int>>> hinted;
    hinted.reserve(tracks.size());
    for (const Track* track : tracks)
        hinted.append({track, metadataFixStemTrackNumberHint(*track, libraryTracks)});
    std::stable_sort(hinted.begin(), hinted.end(), [](const auto& x, const auto& y) {
        if (x.second.has_value() != y.second.has_value())
            return x.second.has_value();
        if (x.second && *x.second != *y.second)
            return *x.second < *y.second;
        return pathOrderLess(x.first, y.first);
    });
    TrackRefs ordered;
    ordered.reserve(hinted.size());
    for (const auto& entry : hinted)
        ordered.append(entry.first);
    return ordered;
}

// Positions count from 1 and are matched by id, so a different Track object with the same id is
// found too.
std::optional<int> ordinalById(const Track& track, const TrackRefs& pathOrdered)
{
    for (qsizetype i = 0; i < pathOrdered.size(); ++i) {
        if (pathOrdered[i]->id == track.id)
            return int(i + 1);
    }
    return std::nullopt;
}

// Tells whether path order and the numbers present agree, so that a position can stand for a
// number. Tracks without a positive number are skipped but still take up a position. In path
// order, 1, 2, none is coherent; 1, none, 3 is not, since 3 - 1 + 1 is 3 for two numbers; none, 2,
// 3 is, as a gap before the first number does not break the run.
bool coherentInPathOrder(const TrackRefs& pathOrdered)
{
    if (pathOrdered.size() < 2)
        return false;
    QList<int> numbers;
    for (qsizetype i = 0; i < pathOrdered.size(); ++i) {
        if (const std::optional<int> number = positiveNumber(*pathOrdered[i])) {
            if (*number != i + 1)
                return false;
            numbers.append(*number);
        }
    }
    if (numbers.size() < 2)
        return false;
    // Each number is its own distinct position, so the run is unbroken when it spans exactly its count.
    return numbers.last() - numbers.first() + 1 == numbers.size();
}

TrackRefs onDiscOf(const Track& track, const TrackRefs& peers)
{
    TrackRefs onDisc;
    const int disc = discOf(track);
    for (const Track* peer : peers) {
        if (discOf(*peer) == disc)
            onDisc.append(peer);
    }
    return onDisc;
}

} // namespace

// Fixes the default for the grouping, sorting and patches here; another value would move tracks
// without a disc number in all of them.
int discOf(const Track& track)
{
    return track.discNumber.value_or(1);
}

// --- LibraryTracks ---

struct LibraryTracks::Index {
    // (standardized folder, canonical album text) -> the run's tracks there, in run order.
    QHash<std::pair<QString, QString>, TrackRefs> peers;
    // (folder, album, disc) of groups of two or more -> their disc peers.
    QHash<QString, DiscPeers> discs; // keyed by folder, U+001F, album, U+001F, disc
    // Answers for a track whose group is smaller than two: they depend on the track itself.
    QHash<const Track*, DiscPeers> lonely;
};

LibraryTracks::LibraryTracks(const QList<Track>& tracks) : m_tracks(tracks) {}
// Defined after Index because destroying the owned index needs the complete type.
LibraryTracks::~LibraryTracks() = default;

// Builds the index for all tracks on the first call, then answers by lookup. It fills the cache
// from a const method without a lock, so calls on one object must not overlap. With fewer than two
// matches the result is the caller's own track, so it is never empty.
TrackRefs LibraryTracks::numberingPeers(const Track& track) const
{
    if (!m_index) {
        m_index = std::make_unique<Index>();
        for (const Track& each : m_tracks)
            m_index->peers[{standardizedFolder(each.path), Text::canonicalForm(each.album)}].append(&each);
    }
    const TrackRefs found = m_index->peers.value({standardizedFolder(track.path), Text::canonicalForm(track.album)});
    return found.size() >= 2 ? found : TrackRefs{&track};
}

const LibraryTracks::DiscPeers& LibraryTracks::discPeers(const Track& track) const
{
    // Must run first: it creates m_index, which the lookups below dereference.
    const TrackRefs peers = numberingPeers(track);
    const bool shared = peers.size() >= 2;
    // U+001F keeps the parts apart, so that folder "a" with album "bc" does not give the key of
    // folder "ab" with album "c".
    const QString key = standardizedFolder(track.path) + QChar(0x1F) + Text::canonicalForm(track.album) + QChar(0x1F)
        + QString::number(discOf(track));
    // A shared answer depends on folder, album and disc alone and can serve the whole group. A
    // lone answer holds a pointer to the track passed in and is cached under that address, which
    // must stay valid as long as this object is used.
    if (shared) {
        if (const auto found = m_index->discs.constFind(key); found != m_index->discs.cend())
            return *found;
    } else if (const auto found = m_index->lonely.constFind(&track); found != m_index->lonely.cend()) {
        return *found;
    }
    DiscPeers answer;
    answer.pathOrdered = discTracksSortedByPath(onDiscOf(track, peers));
    answer.coherent = coherentInPathOrder(answer.pathOrdered);
    return shared ? *m_index->discs.insert(key, answer) : *m_index->lonely.insert(&track, answer);
}

// --- The peers and order helpers ---

TrackRefs trackNumberPeerTracks(const Track& track, const TrackRefs& among)
{
    // Applies the test of numberingPeers to a given list instead of the library, again falling
    // back to the track itself below two matches.
    const QString folder = standardizedFolder(track.path);
    TrackRefs kept;
    for (const Track* other : among) {
        if (Text::canonicallyEqual(other->album, track.album) && standardizedFolder(other->path) == folder)
            kept.append(other);
    }
    return kept.size() >= 2 ? kept : TrackRefs{&track};
}

TrackRefs discTracksSortedByPath(const TrackRefs& tracks)
{
    TrackRefs sorted = tracks;
    std::stable_sort(sorted.begin(), sorted.end(), pathOrderLess);
    return sorted;
}

bool discTrackOrderNumberingIsCoherent(const TrackRefs& tracks)
{
    return coherentInPathOrder(discTracksSortedByPath(tracks));
}

std::optional<int> pathOrderedOrdinal(const Track& track, const TrackRefs& among)
{
    return ordinalById(track, discTracksSortedByPath(among));
}

// Takes the leading number of the file name, unless the disc's numbering speaks against it. On a
// coherent disc, a track at position 3 whose file name gives 99 has its hint dropped if its own
// number is absent or 3. Without coherence there is no position to weigh the hint against and it
// stands.
std::optional<int> metadataFixStemTrackNumberHint(const Track& track, const LibraryTracks& libraryTracks)
{
    const std::optional<int> hint = PathMetadataInference::leadingIndex(trimmedStem(track.path));
    if (!hint)
        return std::nullopt;
    const LibraryTracks::DiscPeers& disc = libraryTracks.discPeers(track);
    if (disc.coherent) {
        const std::optional<int> position = ordinalById(track, disc.pathOrdered);
        if (position && (!track.trackNumber || *track.trackNumber == *position) && *hint != *position)
            return std::nullopt;
    }
    return hint;
}

// --- Patches ---

QList<MetadataPatchItem> missingTrackPatches(const TrackRefs& sorted, const LibraryTracks& libraryTracks)
{
    // Treats each disc by itself, in ascending order, because a number has to be unique within its
    // disc only.
    QList<int> discs;
    for (const Track* track : sorted) {
        if (!discs.contains(discOf(*track)))
            discs.append(discOf(*track));
    }
    std::sort(discs.begin(), discs.end());

    QList<MetadataPatchItem> patches;
    for (const int disc : discs) {
        TrackRefs onDisc;
        for (const Track* track : sorted) {
            if (discOf(*track) == disc)
                onDisc.append(track);
        }
        QSet<int> used;
        TrackRefs lacking;
        for (const Track* track : onDisc) {
            if (const std::optional<int> number = positiveNumber(*track))
                used.insert(*number);
            if (lacksNumber(*track))
                lacking.append(track);
        }
        if (lacking.isEmpty())
            continue;
        const LibraryTracks::DiscPeers& peers = libraryTracks.discPeers(*onDisc.first());
        // Each track tries its path position, then its hint, then the lowest gap. Hint order
        // matters for the last two: with 1 taken, a track hinted 2 gets 2 and one without a hint
        // then gets 3; the other way round, the unhinted track would take 2 first.
        for (const Track* track : inHintOrder(lacking, libraryTracks)) {
            std::optional<int> chosen;
            if (peers.coherent) {
                const std::optional<int> position = ordinalById(*track, peers.pathOrdered);
                if (position && *position <= 999 && !used.contains(*position))
                    chosen = position;
            }
            if (!chosen) {
                const std::optional<int> hint = metadataFixStemTrackNumberHint(*track, libraryTracks);
                if (hint && *hint >= 1 && *hint <= 999 && !used.contains(*hint))
                    chosen = hint;
            }
            // No upper limit applies here, so each lacking track ends up with a number. With 1, 2
            // and 4 taken the result is 3.
            if (!chosen) {
                int lowest = 1;
                while (used.contains(lowest))
                    ++lowest;
                chosen = lowest;
            }
            // Reserved at once, or the next track could be given the same number.
            used.insert(*chosen);
            if (track->trackNumber != chosen)
                patches.append(numberingPatch(*track, *chosen, disc));
        }
    }
    return patches;
}

// Spreads the tracks of one slot over free numbers and updates occupied for the caller, which
// passes the same set on for the next slot of the disc. For slot 3 with 1, 2, 3 and 4 occupied, a
// track hinted 3 takes 3 back and an unhinted one moves past 4 to 5, so only the second gets a
// patch.
QList<MetadataPatchItem> duplicateTrackNumberPatches(const TrackRefs& sameSlot, int disc, int duplicateSlot,
                                                     QSet<int>& occupied, const LibraryTracks& libraryTracks)
{
    // occupied holds the disc's numbers as the patches so far leave them; the slot's own number is
    // free until one of its tracks takes it back.
    occupied.remove(duplicateSlot);
    const TrackRefs ordered = inHintOrder(sameSlot, libraryTracks);
    QHash<const Track*, int> assigned;
    // Hints are served before the search below starts, so that a track without one does not take a
    // number another file name asks for. Of two tracks with the same hint, the first in path order
    // gets it.
    for (const Track* track : ordered) {
        const std::optional<int> hint = metadataFixStemTrackNumberHint(*track, libraryTracks);
        if (hint && *hint >= 1 && *hint <= 999 && !occupied.contains(*hint)) {
            assigned.insert(track, *hint);
            occupied.insert(*hint);
        }
    }
    for (const Track* track : ordered) {
        if (assigned.contains(track))
            continue;
        // Searches upwards from the shared number, so gaps below it stay open.
        int free = duplicateSlot;
        while (occupied.contains(free))
            ++free;
        assigned.insert(track, free);
        occupied.insert(free);
    }
    QList<MetadataPatchItem> patches;
    for (const Track* track : ordered) {
        const int number = assigned.value(track);
        if (track->trackNumber != number)
            patches.append(numberingPatch(*track, number, disc));
    }
    return patches;
}

// True when at least two folders hold positive numbers and none repeats a disc and number. Folders
// numbered 1, 2 and 1, 2 pass; a second 1 in either gives false, and duplicates are then sought
// over the whole album.
bool foldersNumberApart(const TrackRefs& tracks)
{
    // Two folders under one album title, each numbered without a clash of its own, are two releases
    // (a 1973 and a 2004 "Velvet"), not one album with duplicates.
    QHash<QString, QSet<std::pair<int, int>>> slotsByFolder;
    for (const Track* track : tracks) {
        const std::optional<int> number = positiveNumber(*track);
        if (!number)
            continue;
        QSet<std::pair<int, int>>& slots = slotsByFolder[PathMetadataInference::pathByDeletingLastComponent(track->path)];
        const std::pair<int, int> slot{discOf(*track), *number};
        if (slots.contains(slot))
            return false;
        slots.insert(slot);
    }
    return slotsByFolder.size() >= 2;
}

// --- The rule ---

QList<MetadataFinding> albumLevelFindings(const QString& artist, const QString& album, const TrackRefs& tracks,
                                          const QString& key, const LibraryTracks& libraryTracks, const KindGate& allows)
{
    QList<MetadataFinding> findings;

    if (tracks.size() >= 2 && allows(MetadataFindingKind::missingTrackNumberInAlbum)
        && std::any_of(tracks.cbegin(), tracks.cend(), [](const Track* track) { return lacksNumber(*track); })) {
        TrackRefs sorted = tracks;
        std::stable_sort(sorted.begin(), sorted.end(), albumOrderLess);
        const qsizetype lacking = std::count_if(sorted.cbegin(), sorted.cend(), [](const Track* t) { return lacksNumber(*t); });
        QList<MetadataPatchItem> patches = missingTrackPatches(sorted, libraryTracks);
        if (!patches.isEmpty()) {
            // The ids follow the patches, so the finding names the tracks that are to change and
            // no others.
            QList<qint64> affected;
            for (const MetadataPatchItem& patch : patches)
                affected.append(patch.trackId);
            findings.append(makeFinding(
                QStringLiteral("missingTrack|") + key, MetadataFindingKind::missingTrackNumberInAlbum,
                QStringLiteral("Missing track numbers"),
                QStringLiteral("%1 of %2 tracks lack a track number in ").arg(lacking).arg(sorted.size())
                    + quotedTitle(album)
                    + QStringLiteral(". Suggestions prefer **`NN.` / `NN -` filename indexes** matching the indexer when "
                                     "those slots are free; otherwise the lowest gaps are filled. Existing numbers stay unchanged."),
                artist, album, affected, patches, true, MetadataAutoFixRisk::medium));
        }
    }

    if (allows(MetadataFindingKind::duplicateTrackNumberInAlbum) && !foldersNumberApart(tracks)) {
        OrderedTrackGroups<std::pair<int, int>> slots;
        // Filled from all tracks before a slot is treated, so a renumbered track cannot land on a
        // number that a later slot or an unshared track holds.
        QHash<int, QSet<int>> occupiedByDisc;
        for (const Track* track : tracks) {
            if (const std::optional<int> number = positiveNumber(*track)) {
                slots.add({discOf(*track), *number}, track);
                occupiedByDisc[discOf(*track)].insert(*number);
            }
        }
        // The slots share one record of taken numbers, so no two patches give the same number.
        slots.forEach(2, [&](const std::pair<int, int>&, const TrackRefs& members) {
            const int disc = discOf(*members.first());
            const int number = *members.first()->trackNumber;
            // With numbers 3, 3, 4, 4 and no hints, slot 3 treated first gives 3 and 5, and slot
            // 4, seeing 5 taken, gives 4 and 6.
            QList<MetadataPatchItem> patches = duplicateTrackNumberPatches(members, disc, number, occupiedByDisc[disc], libraryTracks);
            if (patches.isEmpty())
                return;
            // An album can have several such slots, so the members' ids are part of the finding's
            // id; the missing-number finding, at most one per call, needs the key alone.
            const QList<qint64> ids = ascendingIds(members);
            findings.append(makeFinding(
                QStringLiteral("dupSlot|") + key + u'|' + joinedAscendingIds(ids), MetadataFindingKind::duplicateTrackNumberInAlbum,
                QStringLiteral("Duplicate track numbers (disc %1, #%2)").arg(disc).arg(number),
                QStringLiteral("%1 tracks share disc %2, track %3 on ").arg(members.size()).arg(disc).arg(number)
                    + quotedTitle(album)
                    + QStringLiteral(". Suggestion renumbers only tracks that still disagree, preferring **`NN.` / `NN -` "
                                     "filename indexes** when unique."),
                artist, album, ids, patches, true, MetadataAutoFixRisk::medium));
        });
    }

    // Candidate sets are made whatever the gate says, as the steps run in order; only reporting is gated.
    OrderedTrackGroups<QString> sets;
    for (const Track* track : tracks) {
        const QString title = collapsedLowercased(track->title);
        if (title.isEmpty())
            continue;
        // A length that is not a number or too large for a bucket joins no set.
        const std::optional<qint64> bucket = halfDurationBucket(track->durationSeconds);
        if (!bucket)
            continue;
        // The bucket is a number and comes first, so a "|" inside a title cannot blur where the
        // title starts.
        sets.add(QString::number(*bucket) + u'|' + title, track);
    }
    if (allows(MetadataFindingKind::duplicateTrackCandidate)) {
        // Equal title and length only suggest a copy, so there are no patches and the paths are
        // listed for a person to compare.
        sets.forEach(2, [&](const QString&, const TrackRefs& members) {
            QStringList paths;
            for (const Track* track : members)
                paths.append(track->path);
            const QList<qint64> ids = ascendingIds(members);
            findings.append(makeFinding(
                QStringLiteral("dupCand|") + key + u'|' + joinedAscendingIds(ids), MetadataFindingKind::duplicateTrackCandidate,
                QStringLiteral("Possible duplicate tracks"),
                QString::number(members.size()) + QStringLiteral(" tracks share the same length and title (normalized) on ")
                    + quotedTitle(album) + QStringLiteral(". Review files:\n") + paths.join(u'\n'),
                artist, album, ids, {}, false, MetadataAutoFixRisk::medium));
        });
    }
    return findings;
}

} // namespace kavro::MetadataAnalysis
