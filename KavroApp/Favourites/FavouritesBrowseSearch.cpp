/*
 * Filters favourite albums and songs by a typed query, orders songs for the table and works out
 * the counts and texts shown with them. An input carries the query, a surface match and
 * matchedText, the query that match belongs to; the match counts only while the two texts agree,
 * and until then the search is awaiting. The filters exist in a plain form and in a form using a
 * search index, which holds lowercased texts by list position and must be rebuilt from the very
 * list it is used with. The FavouritesBrowseSearch functions work from their arguments, while the
 * stabilisers and the kind aligner remember earlier calls and so depend on being fed in order.
 */
#include "KavroApp/Favourites/FavouritesBrowseSearch.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Browse/BrowseSortCollator.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

namespace kavro {

namespace {

// A control character that is unlikely in typed text, so neighbouring parts of a token do not run
// together: counts 1 and 12 stay distinct from 11 and 2.
constexpr QChar kTokenSeparator = QChar(0x1E);

// The text field a column sorts by; none for the columns with other rules.
const QString Track::*textField(TrackListColumnID column)
{
    switch (column) {
    case TrackListColumnID::title:
        return &Track::title;
    case TrackListColumnID::artist:
        return &Track::artist;
    case TrackListColumnID::album:
        return &Track::album;
    default:
        return nullptr;
    }
}

// Absent values come after present ones whichever way the column sorts.
template <typename T> bool optionalBefore(const std::optional<T>& a, const std::optional<T>& b, bool ascending)
{
    // Also covers two absent values: neither comes before the other, as a sort requires. Years
    // 1999, none and 2005 sort descending to 2005, 1999, none.
    if (!a)
        return false;
    if (!b)
        return true;
    return ascending ? *a < *b : *b < *a;
}

// BrowseSurfaceFilter::fieldTextHit over prepared texts, answered at once for the many fields that
// do not hold the text at all (every direct hit contains it); a plain search is much cheaper per
// field than QString's.
bool preparedFieldHit(const QString& lowerField, const QString& compactField,
                      const BrowseSurfaceFilter::PreparedFieldText& text)
{
    // The views borrow the strings' own storage without copying, so they are valid only as long as
    // those strings are unchanged.
    const std::u16string_view field(reinterpret_cast<const char16_t*>(lowerField.utf16()), size_t(lowerField.size()));
    const std::u16string_view wanted(reinterpret_cast<const char16_t*>(text.lower.utf16()), size_t(text.lower.size()));
    // When the text is not contained, the one hit left is a compact form of two or more characters
    // that equals the field's whole compact form. This must stay in line with fieldTextHit, or the
    // indexed search would drop songs that the plain rule keeps.
    if (field.find(wanted) == std::u16string_view::npos)
        return text.compact.size() >= 2 && compactField == text.compact;
    return BrowseSurfaceFilter::fieldTextHit(lowerField, compactField, text);
}

template <typename T> bool valueBefore(const T& a, const T& b, bool ascending)
{
    // Descending swaps the operands instead of negating the result, so equal values give false
    // both ways and the order stays strict.
    return ascending ? a < b : b < a;
}

} // namespace

QString toText(FavouritesBrowseKind kind)
{
    return kind == FavouritesBrowseKind::songs ? QStringLiteral("songs") : QStringLiteral("albums");
}

// Accepts exactly the texts toText writes, case included, so the two must change together; "Songs"
// gives nothing.
template <> std::optional<FavouritesBrowseKind> fromText(QStringView text)
{
    if (text == u"albums")
        return FavouritesBrowseKind::albums;
    if (text == u"songs")
        return FavouritesBrowseKind::songs;
    return std::nullopt;
}

FavouritesBrowseKind favouritesBrowseKindFromStoredText(QStringView text)
{
    // An empty or unknown stored text falls back to albums instead of failing.
    return fromText<FavouritesBrowseKind>(text).value_or(FavouritesBrowseKind::albums);
}

// --- Live lists ---

bool FavouritesBrowseSearch::searchActive(const FavouritesBrowseInput& in)
{
    // A query of nothing but spaces counts as no search.
    return !Text::isBlank(in.query);
}

bool FavouritesBrowseSearch::isAwaitingSurface(const FavouritesBrowseInput& in)
{
    return BrowseSearchAwaiting::isAwaitingSurface(in.query, in.matchedText);
}

std::optional<BrowseSurfaceQueryMatch> FavouritesBrowseSearch::activeSurfaceMatch(const FavouritesBrowseInput& in)
{
    const QString trimmed = Text::trimmed(in.query);
    // A match worked out for another text must not be used. With matchedText "blue", the query
    // "blue " still gets the match because it is trimmed, while "blues" gets none.
    if (trimmed.isEmpty() || trimmed != in.matchedText)
        return std::nullopt;
    return in.surfaceMatch;
}

// The self-contained form: it filters in.albums and then sorts the survivors by the stored sort
// key. The overloads below take a list that is already sorted.
QList<AlbumSummary> FavouritesBrowseSearch::liveFilteredSortedAlbums(const FavouritesBrowseInput& in)
{
    const BrowseSearchQueryParts query = BrowseSurfaceFilter::parseQuery(in.query);
    const auto match = activeSurfaceMatch(in);
    const bool awaiting = isAwaitingSurface(in);
    QList<AlbumSummary> kept;
    if (searchActive(in)) {
        kept.reserve(in.albums.size());
        for (const AlbumSummary& album : in.albums) {
            if (BrowseSurfaceFilter::matchesAlbum(album, query, match, awaiting))
                kept.append(album);
        }
    } else {
        kept = in.albums;
    }
    return AlbumBrowseSort::sorted(kept, AlbumBrowseSort::favouritesKeyFromStoredText(in.albumSortRaw));
}

QList<Track> FavouritesBrowseSearch::liveFilteredSortedTracks(const FavouritesBrowseInput& in)
{
    // Despite the name, no sorting happens here; the songs keep the order of in.tracks.
    if (!searchActive(in))
        return in.tracks;
    const auto match = activeSurfaceMatch(in);
    const bool awaiting = isAwaitingSurface(in);
    QList<Track> kept;
    for (const Track& track : in.tracks) {
        if (BrowseSurfaceFilter::matchesTrack(track, in.query, match, awaiting))
            kept.append(track);
    }
    return kept;
}

// Expects sortedAlbums to be in the wanted order already, since in.albumSortRaw is not read here;
// filtering preserves that order.
QList<AlbumSummary> FavouritesBrowseSearch::liveFilteredSortedAlbums(const FavouritesBrowseInput& in,
                                                                   const QList<AlbumSummary>& sortedAlbums)
{
    if (!searchActive(in))
        return sortedAlbums;
    const BrowseSearchQueryParts query = BrowseSurfaceFilter::parseQuery(in.query);
    const auto match = activeSurfaceMatch(in);
    const bool awaiting = isAwaitingSurface(in);
    std::vector<qsizetype> kept;
    for (qsizetype i = 0; i < sortedAlbums.size(); ++i)
        if (BrowseSurfaceFilter::matchesAlbum(sortedAlbums[i], query, match, awaiting))
            kept.push_back(i);
    // When every album matches, returning the given list shares its storage and avoids copying the
    // albums.
    if (qsizetype(kept.size()) == sortedAlbums.size())
        return sortedAlbums;
    QList<AlbumSummary> albums;
    albums.reserve(qsizetype(kept.size()));
    for (qsizetype i : kept)
        albums.append(sortedAlbums[i]);
    return albums;
}

QList<AlbumSummary> FavouritesBrowseSearch::liveFilteredSortedAlbums(const FavouritesBrowseInput& in,
                                                                   const QList<AlbumSummary>& sortedAlbums,
                                                                   const FavouriteAlbumSearchIndex& index)
{
    if (!searchActive(in))
        return sortedAlbums;
    // An index of another size cannot belong to this list, so the slower filter answers instead.
    // Size is the sole check, so the index must be rebuilt whenever the list's order or content
    // changes, even if its length does not.
    if (index.size() != sortedAlbums.size())
        return liveFilteredSortedAlbums(in, sortedAlbums);
    const BrowseSearchQueryParts query = BrowseSurfaceFilter::parseQuery(in.query);
    // Prepared once before the loop, since the query text is the same for every album.
    const BrowseSurfaceFilter::PreparedFieldText text = BrowseSurfaceFilter::prepareFieldText(query.textQuery());
    const auto match = activeSurfaceMatch(in);
    const bool awaiting = isAwaitingSurface(in);
    std::vector<qsizetype> kept;
    for (qsizetype i = 0; i < sortedAlbums.size(); ++i)
        if (index.matches(i, sortedAlbums[i], query, text, match, awaiting))
            kept.push_back(i);
    if (qsizetype(kept.size()) == sortedAlbums.size())
        return sortedAlbums;
    QList<AlbumSummary> albums;
    albums.reserve(qsizetype(kept.size()));
    for (qsizetype i : kept)
        albums.append(sortedAlbums[i]);
    return albums;
}

// Entry i describes albums[i]. Assigning fresh entries first clears texts left from an earlier
// list, and the compact keys are derived from the lowercased texts, not the originals.
void FavouriteAlbumSearchIndex::rebuild(const QList<AlbumSummary>& albums)
{
    m_texts.assign(size_t(albums.size()), {});
    for (qsizetype i = 0; i < albums.size(); ++i) {
        Texts& texts = m_texts[size_t(i)];
        texts.lowerAlbum = Text::lowercased(albums[i].album);
        texts.compactAlbum = BrowseSearchQueryParts::compactSearchKey(texts.lowerAlbum);
        texts.lowerArtist = Text::lowercased(albums[i].artist);
        texts.compactArtist = BrowseSearchQueryParts::compactSearchKey(texts.lowerArtist);
    }
}

// The position is not checked: it must be below size(), and the album must be the one that stood
// there at the last rebuild. The stored texts replace lowercasing during the search, and the album
// itself is passed on as well.
bool FavouriteAlbumSearchIndex::matches(qsizetype position, const AlbumSummary& album,
                                        const BrowseSearchQueryParts& query,
                                        const BrowseSurfaceFilter::PreparedFieldText& text,
                                        const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                                        bool surfaceMatchPending) const
{
    const Texts& texts = m_texts[size_t(position)];
    return BrowseSurfaceFilter::matchesAlbum(album, texts.lowerAlbum, texts.compactAlbum, texts.lowerArtist,
                                             texts.compactArtist, query, text, surfaceMatch, surfaceMatchPending);
}

QList<Track> FavouritesBrowseSearch::liveFilteredSortedTracks(const FavouritesBrowseInput& in,
                                                              const FavouriteTrackSearchIndex& index)
{
    if (!searchActive(in))
        return in.tracks;
    // The same size rule as for albums: an index that does not fit the list leaves the work to the
    // unindexed filter.
    if (index.size() != in.tracks.size())
        return liveFilteredSortedTracks(in);
    // Songs use the whole trimmed, lowercased query, whereas the album search splits it with
    // parseQuery and prepares its text part.
    const BrowseSurfaceFilter::PreparedFieldText text =
        BrowseSurfaceFilter::prepareFieldText(Text::lowercased(Text::trimmed(in.query)));
    const auto match = activeSurfaceMatch(in);
    const bool awaiting = isAwaitingSurface(in);
    // Positions first: a text every song holds (the first letters typed) hands the list back
    // shared, not copied track by track.
    std::vector<qsizetype> kept;
    for (qsizetype i = 0; i < in.tracks.size(); ++i)
        if (index.matches(i, in.tracks[i], text, match, awaiting))
            kept.push_back(i);
    if (qsizetype(kept.size()) == in.tracks.size())
        return in.tracks;
    QList<Track> tracks;
    tracks.reserve(qsizetype(kept.size()));
    for (qsizetype i : kept)
        tracks.append(in.tracks[i]);
    return tracks;
}

// Puts the shown songs into table order without sorting again, by walking the sorted full list and
// keeping the ids that are shown. Shown ids 7 and 3 with a full order of 3, 5, 7 give 3, 7.
QList<Track> FavouritesBrowseSearch::tracksForTable(const QList<Track>& shown, const QList<Track>& allInTableOrder)
{
    // Shown must be a subset of the full list; under that condition equal sizes mean the same
    // songs, and the sorted list can be returned as it is.
    if (shown.size() == allInTableOrder.size())
        return allInTableOrder;
    QSet<qint64> ids;
    ids.reserve(shown.size());
    for (const Track& track : shown)
        ids.insert(track.id);
    QList<Track> ordered;
    ordered.reserve(shown.size());
    for (const Track& track : allInTableOrder)
        if (ids.contains(track.id))
            ordered.append(track);
    return ordered;
}

void FavouriteTrackSearchIndex::rebuild(const QList<Track>& tracks)
{
    m_lower.assign(size_t(tracks.size()), {});
    m_compact.assign(size_t(tracks.size()), {});
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        // The pointers refer into the current track, so nothing is copied before lowercasing; an
        // unset genre or composer becomes null. The list must hold exactly kFields entries, as the
        // loop below visits that many.
        const QString* fields[kFields] = {&track.title, &track.artist, &track.album,
                                          track.genre ? &*track.genre : nullptr,
                                          track.composer ? &*track.composer : nullptr};
        for (int f = 0; f < kFields; ++f) {
            if (!fields[f])
                continue; // absent: empty texts, which no query hits
            m_lower[size_t(i)][f] = Text::lowercased(*fields[f]);
            m_compact[size_t(i)][f] = BrowseSearchQueryParts::compactSearchKey(m_lower[size_t(i)][f]);
        }
    }
}

bool FavouriteTrackSearchIndex::matches(qsizetype position, const Track& track,
                                        const BrowseSurfaceFilter::PreparedFieldText& prepared,
                                        const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                                        bool surfaceMatchPending) const
{
    // An empty text filters nothing out, and returning here keeps it away from the field tests.
    if (prepared.lower.isEmpty())
        return true;
    const auto& lower = m_lower[size_t(position)];
    const auto& compact = m_compact[size_t(position)];
    // One hit in any field is enough, so the loop stops at the first.
    for (int f = 0; f < kFields; ++f)
        if (preparedFieldHit(lower[f], compact[f], prepared))
            return true;
    // With no hit in the song's own texts, the surface match has the last word. While it is
    // pending or absent the song is left out, and it may appear once the match arrives.
    if (surfaceMatchPending || !surfaceMatch)
        return false;
    return BrowseSurfaceFilter::surfaceMatchListsTrack(track, *surfaceMatch);
}

// Uses the unindexed forms, so albums are sorted by the stored key on each call and songs keep
// their given order.
FavouritesLiveLists FavouritesBrowseSearch::liveLists(const FavouritesBrowseInput& in)
{
    return {liveFilteredSortedAlbums(in), liveFilteredSortedTracks(in)};
}

// A cheap fingerprint made of the query, the matched text, and each list's length and first entry,
// so its cost does not grow with the lists. States that agree on these six parts give the same
// token. An empty list contributes a count of 0 and an empty text, which keeps the number of parts
// fixed.
QString FavouritesBrowseSearch::stabilityToken(const FavouritesBrowseInput& in, const FavouritesLiveLists& live)
{
    const QStringList parts = {
        in.query,
        in.matchedText,
        QString::number(live.albums.size()),
        live.albums.isEmpty() ? QString() : live.albums.first().albumKey,
        QString::number(live.tracks.size()),
        live.tracks.isEmpty() ? QString() : QString::number(live.tracks.first().id),
    };
    return parts.join(kTokenSeparator);
}

// --- Song table order ---

bool FavouritesBrowseSearch::favouriteTracksTie(const Track& a, const Track& b, TrackListColumnID column)
{
    // The collator decides equality here, as it does in favouriteTrackIsBefore, so the tie test
    // and the order test cannot disagree.
    if (const auto field = textField(column))
        return BrowseSortCollator::shared().compare(a.*field, b.*field) == 0;
    switch (column) {
    case TrackListColumnID::year:
        return a.year == b.year;
    case TrackListColumnID::duration:
        return a.durationSeconds == b.durationSeconds;
    case TrackListColumnID::rating:
        // Two absent ratings compare equal and therefore tie, which leaves their order to the id.
        return a.rating == b.rating;
    case TrackListColumnID::plays:
        return a.playCount == b.playCount;
    case TrackListColumnID::lastPlayed:
        return a.lastPlayedAt == b.lastPlayedAt;
    default:
        // Columns without a rule tie for every pair, so the table sort falls back to id order for
        // them.
        return true;
    }
}

bool FavouritesBrowseSearch::favouriteTrackIsBefore(const Track& a, const Track& b, const TrackListColumnSort& sort)
{
    const bool ascending = sort.ascending;
    if (const auto field = textField(sort.column)) {
        const int order = BrowseSortCollator::shared().compare(a.*field, b.*field);
        return ascending ? order < 0 : order > 0;
    }
    switch (sort.column) {
    case TrackListColumnID::year:
        return optionalBefore(a.year, b.year, ascending);
    case TrackListColumnID::duration:
        return valueBefore(a.durationSeconds, b.durationSeconds, ascending);
    case TrackListColumnID::rating:
        return optionalBefore(a.rating, b.rating, ascending);
    case TrackListColumnID::plays:
        return valueBefore(a.playCount, b.playCount, ascending);
    case TrackListColumnID::lastPlayed:
        return optionalBefore(a.lastPlayedAt, b.lastPlayedAt, ascending);
    default:
        // Reached for columns without a rule, and ignores the sort direction.
        return a.id < b.id;
    }
}

// Sorts positions instead of songs, so the larger Track values are copied once, into the finished
// list. Without a chosen column, or with fewer than two songs, the given order stands.
QList<Track> FavouritesBrowseSearch::tracksForTable(const QList<Track>& tracks, const std::optional<TrackListColumnSort>& sort)
{
    if (!sort || tracks.size() < 2)
        return tracks;
    const size_t count = size_t(tracks.size());
    // Text columns compare collation ranks worked out once, not the texts at every comparison.
    std::vector<int> ranks;
    const auto field = textField(sort->column);
    if (field) {
        QList<QString> texts;
        texts.reserve(tracks.size());
        for (const Track& track : tracks)
            texts.append(track.*field);
        // Rank i belongs to song i, so texts must be gathered in list order. Songs whose texts
        // rank the same are ties.
        ranks = BrowseSortCollator::ranks(texts);
    }
    const auto tie = [&](size_t a, size_t b) {
        return field ? ranks[a] == ranks[b] : favouriteTracksTie(tracks[a], tracks[b], sort->column);
    };
    const auto before = [&](size_t a, size_t b) {
        if (field)
            return sort->ascending ? ranks[a] < ranks[b] : ranks[a] > ranks[b];
        return favouriteTrackIsBefore(tracks[a], tracks[b], *sort);
    };
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    // Ties go to the lower id in both directions, so equal songs keep a fixed order when the sort
    // is flipped. Ids 9 and 4 rated 5 and id 2 rated 3 give 4, 9, 2 descending and 2, 4, 9
    // ascending.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return tie(a, b) ? tracks[a].id < tracks[b].id : before(a, b); });
    QList<Track> result;
    result.reserve(tracks.size());
    for (size_t position : order)
        result.append(tracks[qsizetype(position)]);
    return result;
}

// --- Counts and title ---

bool FavouritesBrowseSearch::hasAnyFavourites(const FavouritesBrowseInput& in)
{
    return !in.albums.isEmpty() || !in.tracks.isEmpty();
}

bool FavouritesBrowseSearch::activeCollectionEmpty(const FavouritesBrowseInput& in)
{
    return in.kind() == FavouritesBrowseKind::songs ? in.tracks.isEmpty() : in.albums.isEmpty();
}

// True only when the current kind has favourites, a search is active, its surface match is no
// longer awaited and nothing is displayed. An empty collection is ruled out first, because its
// emptiness is not the search's doing.
bool FavouritesBrowseSearch::searchMissesResults(const FavouritesBrowseInput& in, qsizetype displayedCount)
{
    if (activeCollectionEmpty(in))
        return false;
    return displayedCount == 0 && searchActive(in) && !isAwaitingSurface(in);
}

QString FavouritesBrowseSearch::title(const FavouritesBrowseInput& in, qsizetype displayedCount)
{
    const qsizetype total = in.albums.size() + in.tracks.size();
    if (total == 0)
        return QStringLiteral("Favourites");
    const qsizetype unfiltered = in.kind() == FavouritesBrowseKind::songs ? in.tracks.size() : in.albums.size();
    // The total spans both kinds until a search hides something of the current one. With 10 albums
    // and 30 songs, the albums view reads 40; a search leaving 3 albums reads 3, and one that
    // matches all 10 reads 40 again.
    const qsizetype shown = !searchActive(in) || displayedCount == unfiltered ? total : displayedCount;
    return QStringLiteral("Favourites (%1)").arg(shown);
}

QString FavouritesBrowseSearch::albumHeadlineSubtitle(qsizetype count)
{
    // Only 1 takes the singular, so an empty list reads "0 albums".
    return count == 1 ? QStringLiteral("1 album") : QStringLiteral("%1 albums").arg(count);
}

QString FavouritesBrowseSearch::songHeadlineSubtitle(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 song") : QStringLiteral("%1 songs").arg(count);
}

// --- Stabilisers ---

void FavouritesSearchStabilizers::sync(const FavouritesBrowseInput& in, const FavouritesLiveLists& live)
{
    m_albums.update(in.query, in.matchedText, live.albums);
    m_tracks.update(in.query, in.matchedText, live.tracks);
}

// Updates the stabiliser of one kind alone; the other keeps what it held from its last update.
void FavouritesSearchStabilizers::sync(const FavouritesBrowseInput& in, const FavouritesLiveLists& live,
                                       FavouritesBrowseKind kind)
{
    if (kind == FavouritesBrowseKind::songs)
        m_tracks.update(in.query, in.matchedText, live.tracks);
    else
        m_albums.update(in.query, in.matchedText, live.albums);
}

QList<AlbumSummary> FavouritesSearchStabilizers::filteredSortedAlbums(const FavouritesBrowseInput& in,
                                                                      const FavouritesLiveLists& live) const
{
    // While the surface match is awaited, the live list lacks the rows that only the match would
    // add, so a frozen list is shown in its place if there is one. Once the match belongs to the
    // query, the live list is used even if a frozen one remains.
    if (FavouritesBrowseSearch::isAwaitingSurface(in) && m_albums.frozen)
        return *m_albums.frozen;
    return live.albums;
}

QList<Track> FavouritesSearchStabilizers::filteredSortedTracks(const FavouritesBrowseInput& in,
                                                               const FavouritesLiveLists& live) const
{
    if (FavouritesBrowseSearch::isAwaitingSurface(in) && m_tracks.frozen)
        return *m_tracks.frozen;
    return live.tracks;
}

// --- Kind ---

std::optional<QString> FavouritesKindAligner::aligned(QStringView kindRaw, qsizetype albumCount, qsizetype trackCount)
{
    // Both empty or both filled gives no reason to switch. Past this point exactly one collection
    // is empty.
    if ((albumCount == 0) == (trackCount == 0))
        return std::nullopt;
    const bool songs = favouritesBrowseKindFromStoredText(kindRaw) == FavouritesBrowseKind::songs;
    // Stored "albums" with 0 albums and 5 songs gives "songs"; stored "songs" with the same counts
    // falls through to no change.
    if (!songs && albumCount == 0)
        return toText(FavouritesBrowseKind::songs);
    if (songs && trackCount == 0)
        return toText(FavouritesBrowseKind::albums);
    return std::nullopt;
}

std::optional<QString> FavouritesKindAligner::appeared(QStringView kindRaw, qsizetype albumCount, qsizetype trackCount)
{
    // Remembering the counts here makes the next observed call compare against them instead of
    // treating its own as the first seen.
    m_counts = std::pair{albumCount, trackCount};
    return aligned(kindRaw, albumCount, trackCount);
}

std::optional<QString> FavouritesKindAligner::observed(QStringView kindRaw, qsizetype albumCount, qsizetype trackCount)
{
    const std::pair counts{albumCount, trackCount};
    // Alignment runs when the counts change, not when the kind does. After counts of 0 and 5,
    // choosing "albums" by hand is left alone until the counts differ, say 0 and 6, which then
    // gives "songs".
    if (!m_counts || *m_counts == counts) {
        m_counts = counts; // the first value seen is no change
        return std::nullopt;
    }
    m_counts = counts;
    return aligned(kindRaw, albumCount, trackCount);
}

} // namespace kavro
