/*
 * Filters and sorts a tag surface's tags and the selected genre's albums from one
 * TagBrowseSearchInput, then derives the empty, loading and selection states from those lists. The
 * TagBrowseSearch functions compute the live answer from the input; TagSearchStabilizers returns a
 * frozen list instead while the text in the field is still unanswered. Two memos sit underneath:
 * one for tag lists, used on the main thread without a lock, and one for sorted albums, shared
 * with a worker under a mutex. The stabilisers' readers are const and freeze nothing themselves,
 * so sync has to be called as the results change.
 */
#include "KavroApp/Tags/TagBrowseSearch.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Browse/TagBrowseSortKey.h"
#include "LibraryCore/Browse/GenreMoodFamily.h"
#include "LibraryCore/Support/Text.h"

#include <array>
#include <mutex>

namespace kavro {

namespace {

// A control character keeps neighbouring parts of the token apart. Joined bare, a count of 1
// before the name "2 Tone" would read the same as 12 before " Tone".
constexpr QChar kTokenSeparator = QChar(0x1E);

// The selected genre's albums in the key's order. A turn asks for them several times (the token,
// the stabilisers, the lists, a hidden surface refreshed by another's query) and a sort of
// thousands of albums costs tens of milliseconds, so the answers are kept with the list each was
// made from: holding that list keeps its buffer, so the same buffer is the same list (a changed
// list detaches into a new one). Two answers: the one shown and one a read's worker made ahead
// (warmGenreColumnAlbums), so the albums that land find theirs.
struct SortedGenreAlbums {
    QList<AlbumSummary> input;
    AlbumBrowseSortKey key;
    QList<AlbumSummary> sorted;

    // Compares the buffer's address and the size, not the albums, so a check costs the same for
    // ten albums as for thousands. An equal list in another buffer misses and is simply sorted
    // again.
    bool answers(const QList<AlbumSummary>& albums, AlbumBrowseSortKey k) const
    {
        return key == k && input.size() == albums.size() && input.constData() == albums.constData();
    }
};

// Neither find nor keep takes the mutex: the caller must hold it around both, and around the
// counter.
struct SortedGenreAlbumsMemo {
    std::mutex mutex;
    std::array<std::optional<SortedGenreAlbums>, 2> answers; // the newest first
    int sortsOnMainThread = 0;

    // The returned list shares the stored buffer, so little is done under the lock, and it stays
    // valid when a later keep pushes the answer out.
    std::optional<QList<AlbumSummary>> find(const QList<AlbumSummary>& albums, AlbumBrowseSortKey key)
    {
        for (const auto& answer : answers)
            if (answer && answer->answers(albums, key))
                return answer->sorted;
        return std::nullopt;
    }
    // With A the newest and B the older, keeping C leaves C and A and drops B. A hit in find
    // changes no order, so answers leave by when they were stored, not by when they were last
    // used.
    void keep(SortedGenreAlbums answer)
    {
        answers[1] = std::move(answers[0]);
        answers[0] = std::move(answer);
    }
};

// A local static is constructed once even when the worker and the main thread get here together.
SortedGenreAlbumsMemo& sortedGenreAlbumsMemo()
{
    static SortedGenreAlbumsMemo memo;
    return memo;
}

QList<AlbumSummary> sortedGenreDrillAlbums(const QList<AlbumSummary>& albums, AlbumBrowseSortKey key)
{
    SortedGenreAlbumsMemo& memo = sortedGenreAlbumsMemo();
    {
        std::lock_guard lock(memo.mutex);
        if (std::optional<QList<AlbumSummary>> found = memo.find(albums, key))
            return *found;
        ++memo.sortsOnMainThread;
    }
    // Sorted with the lock released, so a long sort on one thread doesn't hold up a lookup on the
    // other.
    QList<AlbumSummary> sorted = AlbumBrowseSort::sorted(albums, key);
    std::lock_guard lock(memo.mutex);
    memo.keep({albums, key, sorted});
    return sorted;
}

// The parts of a search that every tag of one list is judged against, worked out once per list.
struct TagMatcher {
    QString searchKey; // the trimmed query lower-cased
    bool awaiting = false;
    std::optional<BrowseSurfaceQueryMatch> match;
    QSet<QString> foldedMatchNames; // the answer's names of this surface's kind, case-folded
    BrowseSurfaceFilter::PreparedFieldText preparedKey; // the query side of every name's test

    // Members are initialised in the order they are declared, and preparedKey reads searchKey, so
    // searchKey must stay declared before it.
    explicit TagMatcher(const TagBrowseSearchInput& in)
        : searchKey(Text::lowercased(Text::trimmed(in.query)))
        , awaiting(TagBrowseSearch::isAwaitingSurface(in))
        , match(TagBrowseSearch::activeSurfaceMatch(in))
        , preparedKey(BrowseSurfaceFilter::prepareFieldText(searchKey))
    {
        if (!match)
            return;
        const QSet<QString>& names = in.isGenreSurface() ? match->genreNames : match->composerNames;
        // Folded once here, so that testing a tag costs one set lookup, and an answer of "jazz"
        // still finds the tag "Jazz".
        for (const QString& name : names)
            foldedMatchNames.insert(name.toCaseFolded());
    }

    bool matches(const BrowseTagSummary& tag) const
    {
        // A query of spaces alone trims to nothing and keeps every tag.
        if (searchKey.isEmpty())
            return true;
        const QString lower = Text::lowercased(tag.name);
        // The compact form is built only when the query's own compact form has at least two
        // characters; for a shorter one the test gets an empty string and the work per tag is
        // saved.
        const QString compact = preparedKey.compact.size() >= 2 ? BrowseSearchQueryParts::compactSearchKey(lower) : QString();
        if (BrowseSurfaceFilter::fieldTextHit(lower, compact, preparedKey))
            return true;
        // Names only the model found wait until it has answered the text in the field.
        if (awaiting || !match)
            return false;
        return foldedMatchNames.contains(tag.name.toCaseFolded());
    }
};

QList<BrowseTagSummary> computeFilteredSorted(const TagBrowseSearchInput& in, const QList<BrowseTagSummary>& tags);

// The surface reads its lists many times per change (token, stabilisers, states); each read would
// filter and collate every tag again. The last few answers are kept, keyed by everything they read.
struct FilteredSortedMemo {
    struct Entry {
        BrowseTagKind kind;
        // Compared by value, not by buffer: with pinning shown, unpinnedTags builds a new list on
        // each call, so the same tags arrive in a different buffer.
        QList<BrowseTagSummary> tags;
        QString query;
        QString matchedText;
        std::optional<BrowseSurfaceQueryMatch> match;
        QString sortRaw;
        QList<BrowseTagSummary> result;
    };
    // A surface's pinned and unpinned lists take an entry each, so four entries hold, for example,
    // both lists for the current query and for the one before it.
    static constexpr qsizetype capacity = 4;
    QList<Entry> entries; // the most recent first
};

QList<BrowseTagSummary> filteredSorted(const TagBrowseSearchInput& in, const QList<BrowseTagSummary>& tags)
{
    static FilteredSortedMemo memo; // main thread only, as the surfaces are
    // The key holds the match in force for this text, not the raw surfaceMatch, so an outdated
    // match counts as none. Anything new that the filter or the sort reads from the input must
    // join the key as well, or an old result would be returned for it.
    const std::optional<BrowseSurfaceQueryMatch> match = TagBrowseSearch::activeSurfaceMatch(in);
    for (qsizetype i = 0; i < memo.entries.size(); ++i) {
        const FilteredSortedMemo::Entry& entry = memo.entries[i];
        if (entry.kind == in.kind && entry.query == in.query && entry.matchedText == in.matchedText
            && entry.sortRaw == in.tagSortRaw && entry.tags == tags && entry.match == match) {
            // After the move, `entry` refers to whatever now sits at position i, so the result is
            // read from the front.
            if (i > 0)
                memo.entries.move(i, 0);
            return memo.entries.first().result;
        }
    }
    QList<BrowseTagSummary> result = computeFilteredSorted(in, tags);
    memo.entries.prepend({in.kind, tags, in.query, in.matchedText, match, in.tagSortRaw, result});
    if (memo.entries.size() > FilteredSortedMemo::capacity)
        memo.entries.removeLast();
    return result;
}

QList<BrowseTagSummary> computeFilteredSorted(const TagBrowseSearchInput& in, const QList<BrowseTagSummary>& tags)
{
    const TagMatcher matcher(in);
    QList<BrowseTagSummary> kept;
    kept.reserve(tags.size());
    for (const BrowseTagSummary& tag : tags) {
        if (matcher.matches(tag))
            kept.append(tag);
    }
    const TagBrowseSortKey key = TagBrowseSort::keyFromStoredText(in.tagSortRaw);
    if (matcher.searchKey.isEmpty())
        return TagBrowseSort::sorted(kept, key);
    // Stays empty while no match answers the field's text; the relevance sort then has just the
    // search key and the chosen sort key to go by.
    QStringList ranked;
    if (matcher.match)
        ranked = in.isGenreSurface() ? matcher.match->rankedGenreNames : matcher.match->rankedComposerNames;
    return TagBrowseSort::sortedWithSearchRelevance(kept, matcher.searchKey, key, ranked);
}

} // namespace

QString toText(BrowseTagViewMode mode)
{
    return mode == BrowseTagViewMode::list ? QStringLiteral("list") : QStringLiteral("grid");
}

// The comparison is exact and case-sensitive: "List" names no mode, and
// browseTagViewModeFromStoredText turns that into grid. The words must stay the same as those
// toText writes, or a stored list mode would come back as grid.
template <> std::optional<BrowseTagViewMode> fromText(QStringView text)
{
    if (text == u"grid")
        return BrowseTagViewMode::grid;
    if (text == u"list")
        return BrowseTagViewMode::list;
    return std::nullopt;
}

BrowseTagViewMode browseTagViewModeFromStoredText(QStringView text)
{
    return fromText<BrowseTagViewMode>(text).value_or(BrowseTagViewMode::grid);
}

// --- Derived lists ---

QList<BrowseTagSummary> TagBrowseSearch::unpinnedTags(const TagBrowseSearchInput& in)
{
    // Without pinning every tag belongs to the one list, whatever pinnedNames holds.
    if (!in.showsGenrePinning)
        return in.tags;
    QList<BrowseTagSummary> unpinned;
    unpinned.reserve(in.tags.size());
    for (const BrowseTagSummary& tag : in.tags) {
        if (!in.pinnedNames.contains(tag.name))
            unpinned.append(tag);
    }
    return unpinned;
}

// Looks at the tags before any search filtering, which lets the miss states tell a search without
// hits from a surface with nothing to show.
bool TagBrowseSearch::hasBrowsableContent(const TagBrowseSearchInput& in)
{
    return !in.pinnedTags.isEmpty() || !unpinnedTags(in).isEmpty();
}

bool TagBrowseSearch::isAwaitingSurface(const TagBrowseSearchInput& in)
{
    return BrowseSearchAwaiting::isAwaitingSurface(in.query, in.matchedText);
}

std::optional<BrowseSurfaceQueryMatch> TagBrowseSearch::activeSurfaceMatch(const TagBrowseSearchInput& in)
{
    const QString trimmed = Text::trimmed(in.query);
    // The query is trimmed before comparing, so " jazz " is answered by "jazz" but "jazz f" is
    // not. The empty test has to come first: an empty matchedText means nothing was answered, and
    // an empty query would equal it.
    if (trimmed.isEmpty() || trimmed != in.matchedText)
        return std::nullopt;
    return in.surfaceMatch;
}

// Prepares the whole matcher for a single tag. For a list, build one TagMatcher and reuse it, as
// computeFilteredSorted does.
bool TagBrowseSearch::tagMatchesQuery(const TagBrowseSearchInput& in, const BrowseTagSummary& tag)
{
    return TagMatcher(in).matches(tag);
}

QList<BrowseTagSummary> TagBrowseSearch::liveFilteredSortedPinnedTags(const TagBrowseSearchInput& in)
{
    return filteredSorted(in, in.pinnedTags);
}

QList<BrowseTagSummary> TagBrowseSearch::liveFilteredSortedUnpinnedTags(const TagBrowseSearchInput& in)
{
    return filteredSorted(in, unpinnedTags(in));
}

// A selection held while the grid is showing doesn't count, since the albums column belongs to the
// list layout.
bool TagBrowseSearch::genreColumnAlbumSearchActive(const TagBrowseSearchInput& in)
{
    return in.showsListSplit() && in.isGenreSurface() && in.genreListSelection.has_value();
}

QList<AlbumSummary> TagBrowseSearch::liveFilteredGenreColumnAlbums(const TagBrowseSearchInput& in)
{
    if (!in.genreListSelection || in.genreDrillAlbums.isEmpty())
        return {};
    const AlbumBrowseSortKey key = AlbumBrowseSort::keyFromStoredText(in.albumSortRaw);
    const QList<AlbumSummary> all = sortedGenreDrillAlbums(in.genreDrillAlbums, key);
    // A query naming the selected genre itself shows all of its albums.
    if (GenreListColumnSearchPolicy::queryTargetsSelectedGenre(in.query, in.genreListSelection))
        return all;
    const BrowseSearchQueryParts query = BrowseSurfaceFilter::parseQuery(in.query);
    const auto match = activeSurfaceMatch(in);
    const bool awaiting = isAwaitingSurface(in);
    // The sort is stable: the sorted list filtered is the filtered list sorted. Nothing is copied
    // until an album is left out.
    std::optional<QList<AlbumSummary>> kept;
    // For albums A, B, C, D where only C fails, A and B pass without a copy, C sets kept to the
    // first two, and D is appended. If the very first album fails, kept becomes an empty list that
    // is nevertheless set, so later hits are still collected. If none fails, the shared sorted
    // list is returned as it is.
    for (qsizetype index = 0; index < all.size(); ++index) {
        const bool keeps = BrowseSurfaceFilter::matchesAlbum(all[index], query, match, awaiting);
        if (kept && keeps)
            kept->append(all[index]);
        else if (!kept && !keeps)
            kept = all.first(index);
    }
    return kept ? *kept : all;
}

// The albums must share their buffer with the list that later becomes genreDrillAlbums, because
// the memo recognises a list by its buffer. The stored sort text goes through the same parse as in
// liveFilteredGenreColumnAlbums, so both arrive at the same key. Sorts made here are left out of
// the main thread's count.
void TagBrowseSearch::warmGenreColumnAlbums(const QList<AlbumSummary>& albums, QStringView albumSortRaw)
{
    const AlbumBrowseSortKey key = AlbumBrowseSort::keyFromStoredText(albumSortRaw);
    SortedGenreAlbumsMemo& memo = sortedGenreAlbumsMemo();
    {
        std::lock_guard lock(memo.mutex);
        if (memo.find(albums, key))
            return;
    }
    QList<AlbumSummary> sorted = AlbumBrowseSort::sorted(albums, key);
    std::lock_guard lock(memo.mutex);
    memo.keep({albums, key, std::move(sorted)});
}

int TagBrowseSearch::genreColumnSortsOnMainThread()
{
    SortedGenreAlbumsMemo& memo = sortedGenreAlbumsMemo();
    std::lock_guard lock(memo.mutex);
    return memo.sortsOnMainThread;
}

QString TagBrowseSearch::stabilityToken(const TagBrowseSearchInput& in)
{
    const QList<BrowseTagSummary> pinned = liveFilteredSortedPinnedTags(in);
    const QList<BrowseTagSummary> unpinned = liveFilteredSortedUnpinnedTags(in);
    const QList<AlbumSummary> albums = liveFilteredGenreColumnAlbums(in);
    // Empty lists still contribute "0" and an empty part, so there are eight parts in every token
    // and each position keeps its meaning.
    const QStringList parts = {
        in.query,
        in.matchedText,
        QString::number(pinned.size()),
        pinned.isEmpty() ? QString() : pinned.first().name,
        QString::number(unpinned.size()),
        unpinned.isEmpty() ? QString() : unpinned.first().name,
        QString::number(albums.size()),
        albums.isEmpty() ? QString() : albums.first().albumKey,
    };
    return parts.join(kTokenSeparator);
}

bool TagBrowseSearch::desiredGenresListSplitActive(const TagBrowseSearchInput& in)
{
    return in.showsListSplit();
}

// Returns nothing once the list is showing, so the switch is asked for from the grid only; a query
// of spaces doesn't ask for it.
std::optional<BrowseTagViewMode> TagBrowseSearch::viewModeAdoptedForSearch(const TagBrowseSearchInput& in)
{
    if (in.usesListSplitLayout && in.isGenreSurface() && !Text::isBlank(in.query)
        && in.viewMode == BrowseTagViewMode::grid)
        return BrowseTagViewMode::list;
    return std::nullopt;
}

// --- Stabilisers ---

void TagSearchStabilizers::sync(const TagBrowseSearchInput& in)
{
    // All three receive the live lists together with the same query and answered text; what to
    // freeze is decided inside the stabiliser.
    m_pinned.update(in.query, in.matchedText, TagBrowseSearch::liveFilteredSortedPinnedTags(in));
    m_unpinned.update(in.query, in.matchedText, TagBrowseSearch::liveFilteredSortedUnpinnedTags(in));
    m_albums.update(in.query, in.matchedText, TagBrowseSearch::liveFilteredGenreColumnAlbums(in));
}

QList<BrowseTagSummary> TagSearchStabilizers::filteredSortedPinnedTags(const TagBrowseSearchInput& in) const
{
    const bool awaiting = TagBrowseSearch::isAwaitingSurface(in);
    // Both conditions are needed. Before anything has been frozen, a search falls through to the
    // live list, and once the text is answered the frozen list is passed over even if it is still
    // held.
    if (awaiting && m_pinned.frozen)
        return *m_pinned.frozen;
    return TagBrowseSearch::liveFilteredSortedPinnedTags(in);
}

QList<BrowseTagSummary> TagSearchStabilizers::filteredSortedUnpinnedTags(const TagBrowseSearchInput& in) const
{
    const bool awaiting = TagBrowseSearch::isAwaitingSurface(in);
    if (awaiting && m_unpinned.frozen)
        return *m_unpinned.frozen;
    return TagBrowseSearch::liveFilteredSortedUnpinnedTags(in);
}

QList<AlbumSummary> TagSearchStabilizers::filteredGenreColumnAlbums(const TagBrowseSearchInput& in) const
{
    const bool awaiting = TagBrowseSearch::isAwaitingSurface(in);
    if (awaiting && m_albums.frozen)
        return *m_albums.frozen;
    return TagBrowseSearch::liveFilteredGenreColumnAlbums(in);
}

// Reads the stabilised lists, so a frozen list with tags in it counts as content and holds back
// both the miss and the loading state.
bool TagSearchStabilizers::bothTagListsEmpty(const TagBrowseSearchInput& in) const
{
    return filteredSortedPinnedTags(in).isEmpty() && filteredSortedUnpinnedTags(in).isEmpty();
}

// A query of spaces passes the isEmpty test but filters nothing out, so with browsable content the
// last condition fails and no miss is shown. The lists are read last because they cost the most.
bool TagSearchStabilizers::showsSearchMissEmptyState(const TagBrowseSearchInput& in) const
{
    // The genre list layout shows its own loading and miss states in its sidebar.
    return !TagBrowseSearch::genreColumnAlbumSearchActive(in) && !in.query.isEmpty()
        && TagBrowseSearch::hasBrowsableContent(in) && !in.showsListSplit() && !TagBrowseSearch::isAwaitingSurface(in)
        && bothTagListsEmpty(in);
}

// Loading and miss exclude each other: this one needs the text to be unanswered,
// genresListSidebarSearchMiss needs it answered.
bool TagSearchStabilizers::genresListSidebarSearchLoading(const TagBrowseSearchInput& in) const
{
    return in.showsListSplit() && in.isGenreSurface() && !Text::isBlank(in.query)
        && TagBrowseSearch::isAwaitingSurface(in) && bothTagListsEmpty(in);
}

// On the genre surface a held selection suppresses the miss. genreListSelectionStep asks for the
// selection to be cleared when an answered search finds no tag, and only after that can this
// become true.
bool TagSearchStabilizers::genresListSidebarSearchMiss(const TagBrowseSearchInput& in) const
{
    return in.showsListSplit() && !TagBrowseSearch::genreColumnAlbumSearchActive(in) && !in.query.isEmpty()
        && TagBrowseSearch::hasBrowsableContent(in) && !TagBrowseSearch::isAwaitingSurface(in) && bothTagListsEmpty(in);
}

TagSearchStabilizers::SelectionStep TagSearchStabilizers::genreListSelectionStep(const TagBrowseSearchInput& in) const
{
    if (!in.showsListSplit() || !in.isGenreSurface())
        return {};
    if (Text::isBlank(in.query))
        return {SelectionStep::Kind::applyDefault, std::nullopt};
    // Pinned tags go first, so the fallback selection below is the first pinned hit when there is
    // one.
    QList<BrowseTagSummary> results = filteredSortedPinnedTags(in);
    results.append(filteredSortedUnpinnedTags(in));
    if (!results.isEmpty()) {
        if (in.genreListSelection) {
            for (const BrowseTagSummary& tag : results) {
                // Case is ignored, so a selection of "jazz" survives when the results hold "Jazz".
                // With "Rock" selected and only "Jazz" found, the loop ends without a hit and
                // "Jazz" is selected.
                if (tag.name.compare(*in.genreListSelection, Qt::CaseInsensitive) == 0)
                    return {};
            }
        }
        return {SelectionStep::Kind::select, results.first().name};
    }
    // Keep the selection until the model has answered the text in the field.
    if (TagBrowseSearch::isAwaitingSurface(in))
        return {};
    // The search is answered and found no tag: select without a genre clears the selection.
    return {SelectionStep::Kind::select, std::nullopt};
}

} // namespace kavro
