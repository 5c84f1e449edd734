/*
 * Turns merged repair rows into the album sections of the repair surface. fetchRepairTracks loads
 * the wanted tracks and their album mates under a cap; repairSections then pads the rows with
 * fillers, sorts them once and groups them by album key. The paging functions count or cut rows of
 * a finished section. All ordering goes through RowOrder, whose collation keys last for one call.
 * No state is kept between calls: tracks, collapsed ids and shown counts are passed in.
 */
#include "KavroApp/MetadataTools/MetadataFixRepairSections.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <vector>
#include <QCollator>
#include <QLocale>

#include "LibraryCore/Metadata/MetadataAnalyzeProgressTick.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Collation.h"

namespace kavro {

// repairRowsMatchingAlbum compares this key with albumKey(track), while repairSections fills the
// identity from albumArtist and the album title. The two overloads of albumKey must agree, or a
// section's album would match none of its own rows.
QString AlbumBrowseIdentity::id() const
{
    return MetadataAuditAlbumGrouping::albumKey(artist, album);
}

// Hashes the same two fields the defaulted operator== compares, so equal identities hash alike.
// Keep the two in step when a field is added.
size_t qHash(const AlbumBrowseIdentity& identity, size_t seed) noexcept
{
    return qHashMulti(seed, identity.artist, identity.album);
}

namespace MetadataFixRepairSections {
namespace {

// The localized comparisons made once per track: a sort then compares bytes.
struct TrackSortKey {
    QCollatorSortKey artist;
    QCollatorSortKey album;
    QCollatorSortKey title;
    int disc;
    int number;
};

// The row order with its cache of sort keys. It refers to the caller's tracks, so it must not
// outlive them, and lookups write to the cache, so one object serves one thread. Both operator()
// and sorted() end in less(), which keeps a single comparison and a full sort in agreement.
class RowOrder {
public:
    explicit RowOrder(const RepairTracks& tracks) : m_tracks(tracks), m_collator(Collation::localizedCaseInsensitive(true)) {}

    bool operator()(const MergedRepairRow& lhs, const MergedRepairRow& rhs)
    {
        return less(key(lhs.trackId), lhs.trackId, key(rhs.trackId), rhs.trackId);
    }

    // Rows carry a whole patch each: the sort moves indices over keys looked up once, and each row
    // is copied once into its place.
    template <typename Row>
    QList<Row> sorted(const QList<Row>& rows)
    {
        // These pointers stay valid while later keys are added because std::map does not move its
        // nodes; a container that relocates its values would break them. A null entry stands for a
        // track that is not loaded.
        std::vector<const TrackSortKey*> keys;
        keys.reserve(rows.size());
        for (const Row& row : rows)
            keys.push_back(key(row.trackId));
        // Positions into rows, not track ids. If the title data ties and the ids are 7, 3, 5, the
        // order {0, 1, 2} becomes {1, 2, 0} and the result reads 3, 5, 7.
        std::vector<qsizetype> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(),
                  [&](qsizetype a, qsizetype b) { return less(keys[a], rows[a].trackId, keys[b], rows[b].trackId); });
        QList<Row> result;
        result.reserve(rows.size());
        for (const qsizetype i : order)
            result.append(rows[i]);
        return result;
    }

private:
    // Ends with the id so that two different tracks never tie: std::sort is not stable, and a tie
    // would leave their order open.
    static bool less(const TrackSortKey* a, qint64 aId, const TrackSortKey* b, qint64 bId)
    {
        // Settles missing keys before anything is dereferenced. A loaded track against an unloaded
        // one gives true, the reverse false.
        if (!a || !b) {
            if (!a && !b)
                return aId < bId;
            return a != nullptr;
        }
        if (const int order = a->artist.compare(b->artist))
            return order < 0;
        if (const int order = a->album.compare(b->album))
            return order < 0;
        // Disc goes before number, so disc 1 track 12 precedes disc 2 track 1; a track without a
        // number counts as 0 and precedes track 1 of its disc.
        if (a->disc != b->disc)
            return a->disc < b->disc;
        if (a->number != b->number)
            return a->number < b->number;
        if (const int order = a->title.compare(b->title))
            return order < 0;
        return aId < bId;
    }

    // Makes the key at the first request and returns the cached one afterwards. An id without a
    // loaded track gives null and is not cached.
    const TrackSortKey* key(qint64 trackId)
    {
        auto made = m_keys.find(trackId);
        if (made != m_keys.end())
            return &made->second;
        const auto track = m_tracks.constFind(trackId);
        if (track == m_tracks.cend())
            return nullptr;
        return &m_keys
                    .emplace(trackId, TrackSortKey{m_collator.sortKey(track->artist), m_collator.sortKey(track->album),
                                                   m_collator.sortKey(track->title), track->discNumber.value_or(1),
                                                   track->trackNumber.value_or(0)})
                    .first->second;
    }

    const RepairTracks& m_tracks;
    QCollator m_collator;
    std::map<qint64, TrackSortKey> m_keys;
};

// The patch carries its own track id, so both ids are set; everything else keeps its default.
RepairDisplayRow fillerRow(qint64 trackId)
{
    RepairDisplayRow row;
    row.trackId = trackId;
    row.mergedPatch.trackId = trackId;
    return row;
}

// The set of present ids starts with the merged rows and grows with each filler, so a track both
// applied and loaded gets one. With rows {5}, applied {5, 9} and loaded {5, 7, 9}, the fillers are
// 9 and 7. Hash order decides how they are appended, which is why the sort comes last.
QList<RepairDisplayRow> expandedRows(const QList<MergedRepairRow>& rows, const QSet<qint64>& appliedTrackIds,
                                     const RepairTracks& tracks, RowOrder& order)
{
    QList<RepairDisplayRow> display = rows;
    QSet<qint64> present;
    present.reserve(rows.size() + tracks.size());
    for (const MergedRepairRow& row : rows)
        present.insert(row.trackId);
    // An applied id need not be loaded; its filler then ends in the unloaded bucket.
    for (qint64 id : appliedTrackIds) {
        if (!present.contains(id)) {
            present.insert(id);
            display.append(fillerRow(id));
        }
    }
    for (auto track = tracks.cbegin(); track != tracks.cend(); ++track) {
        if (!present.contains(track.key())) {
            present.insert(track.key());
            display.append(fillerRow(track.key()));
        }
    }
    return order.sorted(display);
}

} // namespace

// Builds a collator and up to two keys per call. To order a whole list use sortedMergedRepairRows,
// which makes the keys once.
bool compareMergedRepairRows(const MergedRepairRow& lhs, const MergedRepairRow& rhs, const RepairTracks& tracks)
{
    RowOrder order(tracks);
    return order(lhs, rhs);
}

QList<MergedRepairRow> sortedMergedRepairRows(const QList<MergedRepairRow>& rows, const RepairTracks& tracks)
{
    RowOrder order(tracks);
    return order.sorted(rows);
}

QList<RepairDisplayRow> expandedRepairDisplayRows(const QList<MergedRepairRow>& rows, const QSet<qint64>& appliedTrackIds,
                                                  const RepairTracks& tracks)
{
    RowOrder order(tracks);
    return expandedRows(rows, appliedTrackIds, tracks, order);
}

QList<RepairFixSectionModel> repairSections(const QList<MergedRepairRow>& rows, const QSet<qint64>& appliedTrackIds,
                                            const RepairTracks& tracks)
{
    RowOrder order(tracks);
    // The rows arrive in row order, so each key's rows stay in row order as they are grouped.
    const QList<RepairDisplayRow> display = expandedRows(rows, appliedTrackIds, tracks, order);
    std::map<QString, QList<RepairDisplayRow>> byKey; // QString's operator< is code-point order
    QList<RepairDisplayRow> unloaded;
    for (const RepairDisplayRow& row : display) {
        const auto track = tracks.constFind(row.trackId);
        if (track == tracks.cend())
            unloaded.append(row);
        else
            byKey[MetadataAuditAlbumGrouping::albumKey(*track)].append(row);
    }
    QList<RepairFixSectionModel> sections;
    sections.reserve(qsizetype(byKey.size()) + 1);
    // A key enters the map together with a row of a loaded track, so first() and the lookup below
    // both find something. The const operator[] returns a copy, which the reference keeps alive.
    // Title and artist come from the first row in row order, whatever the later rows spell.
    for (auto& [key, sectionRows] : byKey) {
        const Track& first = tracks[sectionRows.first().trackId];
        const QString artist = MetadataAuditAlbumGrouping::albumArtist(first);
        sections.append({key, first.album, artist, AlbumBrowseIdentity{artist, first.album}, std::move(sectionRows)});
    }
    // No browse album here, so the section header offers no review button for this bucket.
    if (!unloaded.isEmpty())
        sections.append({unloadedSectionId, QStringLiteral("Unknown album"), std::nullopt, std::nullopt, std::move(unloaded)});
    return sections;
}

QList<RepairDisplayRow> shownRows(const RepairFixSectionModel& section, const QSet<QString>& collapsedIds,
                                  const QHash<QString, int>& shownCounts)
{
    return section.rows.mid(0, shownRowCount(section, collapsedIds, shownCounts));
}

// Without a stored count, a section of 450 rows shows 200; a stored 600 is held to 450. Collapse
// wins over the stored count, which is left as it is for the next expansion.
int shownRowCount(const RepairFixSectionModel& section, const QSet<QString>& collapsedIds, const QHash<QString, int>& shownCounts)
{
    if (collapsedIds.contains(section.id))
        return 0;
    return std::min<int>(int(section.rows.size()), shownCounts.value(section.id, defaultShownRows));
}

int remainingRows(const RepairFixSectionModel& section, const QSet<QString>& collapsedIds, const QHash<QString, int>& shownCounts)
{
    // Needed although shownRowCount also tests it: a collapsed section of 450 rows shows 0 and
    // would otherwise report 450 remaining.
    if (collapsedIds.contains(section.id))
        return 0;
    return std::max(0, int(section.rows.size()) - shownRowCount(section, collapsedIds, shownCounts));
}

// Returns the next count for the caller to store: 450 rows go from 200 to 400 to 450.
int increasedShownCount(const RepairFixSectionModel& section, const QHash<QString, int>& shownCounts)
{
    return std::min<int>(shownCounts.value(section.id, defaultShownRows) + shownRowsStep, int(section.rows.size()));
}

int surfaceRowTotal(const QList<RepairFixSectionModel>& sections)
{
    int total = 0;
    for (const RepairFixSectionModel& section : sections)
        total += int(section.rows.size());
    return total;
}

QSet<QString> collapsedAfterAnalyze(const QList<RepairFixSectionModel>& sections)
{
    QSet<QString> ids;
    for (const RepairFixSectionModel& section : sections) {
        if (section.rows.size() > collapseAfterAnalyzeAbove)
            ids.insert(section.id);
    }
    return ids;
}

// Does not sort: the result follows the order of sortedRows, so the caller must pass them in row
// order.
QList<MergedRepairRow> repairRowsMatchingAlbum(const QList<MergedRepairRow>& sortedRows, const RepairTracks& tracks,
                                               const AlbumBrowseIdentity& album)
{
    const QString key = album.id();
    QList<MergedRepairRow> matching;
    for (const MergedRepairRow& row : sortedRows) {
        const auto track = tracks.constFind(row.trackId);
        if (track != tracks.cend() && MetadataAuditAlbumGrouping::albumKey(*track) == key)
            matching.append(row);
    }
    return matching;
}

RepairPrefetchResult fetchRepairTracks(LibraryRepository& repository, const QSet<qint64>& wantedIds)
{
    RepairTracks loaded;
    // If this read fails, no albums are expanded, but the wanted ids stay in the set and the
    // fill-up load below asks for them again.
    try {
        loaded = repository.fetchTracks(wantedIds);
    } catch (const std::exception&) {
    }
    QSet<qint64> expanded = wantedIds;
    QSet<QString> albumsAsked;
    // More wanted tracks than the cap: the cap keeps the lowest wanted ids whatever the albums add,
    // so their queries would change nothing.
    const bool expansionMatters = wantedIds.size() <= trackCap;
    for (const Track& track : std::as_const(loaded)) {
        if (!expansionMatters)
            break;
        // One query per artist and album key: the first track met stands for the others.
        const QString key = MetadataAuditAlbumGrouping::albumKey(track.artist, track.album);
        if (albumsAsked.contains(key))
            continue;
        albumsAsked.insert(key);
        try {
            for (const Track& albumTrack : repository.tracksOfBrowseAlbumsOf({track.id}))
                expanded.insert(albumTrack.id);
        } catch (const std::exception&) {
        }
    }
    RepairPrefetchResult result;
    // Exactly 8,000 ids are not capped.
    result.wereCapped = expanded.size() > trackCap;
    QSet<qint64> kept;
    if (!result.wereCapped) {
        kept = expanded;
    } else {
        QList<qint64> wanted(wantedIds.cbegin(), wantedIds.cend());
        std::sort(wanted.begin(), wanted.end());
        if (wanted.size() >= trackCap) {
            kept = QSet<qint64>(wanted.cbegin(), wanted.cbegin() + trackCap);
        } else {
            kept = wantedIds;
            QList<qint64> album;
            for (qint64 id : std::as_const(expanded)) {
                if (!wantedIds.contains(id))
                    album.append(id);
            }
            std::sort(album.begin(), album.end());
            // With 7,900 wanted ids and 9,000 in all, room is 100 and the 100 lowest album ids
            // fill it. The sort above matters because a set iterates in no fixed order, so the
            // choice could differ between runs.
            const qsizetype room = trackCap - wanted.size();
            for (qsizetype i = 0; i < room && i < album.size(); ++i)
                kept.insert(album[i]);
        }
    }
    QSet<qint64> missing;
    for (qint64 id : std::as_const(kept)) {
        if (!loaded.contains(id))
            missing.insert(id);
    }
    if (!missing.isEmpty()) {
        try {
            loaded.insert(repository.fetchTracks(missing));
        } catch (const std::exception&) {
        }
    }
    result.tracksById.reserve(kept.size());
    // Drops what the first load brought beyond the cap: of 9,000 wanted tracks, 8,000 remain.
    for (auto track = loaded.cbegin(); track != loaded.cend(); ++track) {
        if (kept.contains(track.key()))
            result.tracksById.insert(track.key(), track.value());
    }
    return result;
}

// The parameter surfaceRowTotal hides the function of that name in here and in the explanation
// below; the caller passes the computed total.
bool showsLargeWorkloadBanner(int mergedRowCount, int surfaceRowTotal)
{
    return mergedRowCount >= largeMergedRowThreshold || surfaceRowTotal >= largeSurfaceRowThreshold;
}

// One sentence per threshold reached: 1,200 merged rows and 1,600 surface rows give two, and below
// both thresholds the text is empty.
QString largeWorkloadBannerExplanation(int mergedRowCount, int surfaceRowTotal)
{
    QStringList sentences;
    if (mergedRowCount >= largeMergedRowThreshold)
        sentences.append(QStringLiteral("%1 tracks carry merged patches (threshold %2+).").arg(mergedRowCount).arg(largeMergedRowThreshold));
    if (surfaceRowTotal >= largeSurfaceRowThreshold)
        sentences.append(
            QStringLiteral("%1 rows in the repair surface \u2014 including fillers when exposing whole albums/folders.").arg(surfaceRowTotal));
    return sentences.join(QLatin1Char(' '));
}

// Names the cap, not a count of tracks, with the digits grouped as the locale does.
QString cappedBannerText()
{
    // No setting decides the album expansion, so the text names none.
    return QStringLiteral("Loaded %1 tracks into memory. Narrow scope if previews look incomplete.").arg(QLocale().toString(trackCap));
}

} // namespace MetadataFixRepairSections
} // namespace kavro
