/*
 * Checks the tag lists, album column, empty states and selection worked out from a search text,
 * the model's answer to it and the view settings. TagBrowseSearch gives the live result for the
 * input it is handed, while TagSearchStabilizers remembers the lists last answered and keeps
 * showing them while a newer text waits. An answer counts only if matchedText equals the trimmed
 * query, so the tests change those two fields to move between waiting and answered. Where held
 * lists matter, sync must run after the input changes and before the lists are read.
 */
#include <gtest/gtest.h>

#include "KavroApp/Tags/TagBrowseSearch.h"

using namespace kavro;

namespace {

BrowseTagSummary tag(const QString& name, qint64 tracks, qint64 maxId)
{
    return BrowseTagSummary{name, tracks, maxId};
}

// Rock has the most tracks; Hard Rock and Pop Rock tie on tracks.
TagBrowseSearchInput genres()
{
    TagBrowseSearchInput in;
    in.kind = BrowseTagKind::genres;
    // The order is neither by name nor by track count, so a list that was not sorted shows up at
    // once. Tests also pick tags by position: index 0 is Rock and index 2 is Jazz.
    in.tags = {tag(QStringLiteral("Rock"), 100, 5), tag(QStringLiteral("Pop Rock"), 30, 9),
               tag(QStringLiteral("Jazz"), 50, 3), tag(QStringLiteral("Electronic"), 80, 7),
               tag(QStringLiteral("Hard Rock"), 30, 2)};
    in.showsGenrePinning = true;
    in.usesListSplitLayout = true;
    return in;
}

QStringList names(const QList<BrowseTagSummary>& tags)
{
    QStringList out;
    for (const BrowseTagSummary& t : tags)
        out.append(t.name);
    return out;
}

QStringList tagAlbumTitles(const QList<AlbumSummary>& albums)
{
    QStringList out;
    for (const AlbumSummary& a : albums)
        out.append(a.album);
    return out;
}

// The key joins artist and title in lower case, so Omega by Air becomes "air|omega".
AlbumSummary album(const QString& title, const QString& artist)
{
    AlbumSummary a;
    a.albumKey = artist.toLower() + u'|' + title.toLower();
    a.album = title;
    a.artist = artist;
    a.trackCount = 10;
    return a;
}

// An answer with no names still counts as an answer: the model replied and found nothing. That
// differs from an empty optional, which means there is no reply yet.
BrowseSurfaceQueryMatch answer(QSet<QString> genreNames, QStringList rankedGenres = {})
{
    BrowseSurfaceQueryMatch m;
    m.genreNames = std::move(genreNames);
    m.rankedGenreNames = std::move(rankedGenres);
    return m;
}

} // namespace

TEST(TagBrowseSearchTest, FilteringAndRelevanceOrder)
{
    // The genre name is in lower case while the tag is "Electronic", so the two must be matched
    // without regard to case.
    const auto rockAnswer = answer({QStringLiteral("electronic")}, {QStringLiteral("Pop Rock"), QStringLiteral("Electronic")});
    // In the answered case Pop Rock leads because the model ranked it, then Rock with 100 tracks
    // comes before Hard Rock with 30. Electronic comes last despite its 80 tracks and second rank,
    // as its name does not hold the text. Elsewhere the sort key decides only the tie at 30
    // tracks: descending puts Pop Rock before Hard Rock, ascending the reverse.
    const struct {
        const char* label;
        BrowseTagKind kind;
        QString query;
        QString matched;
        std::optional<BrowseSurfaceQueryMatch> match;
        QString sortRaw;
        QStringList expected;
    } cases[] = {
        {"no search: the key alone", BrowseTagKind::genres, QStringLiteral("  "), {}, {}, QStringLiteral("nameAscending"),
         {QStringLiteral("Electronic"), QStringLiteral("Hard Rock"), QStringLiteral("Jazz"), QStringLiteral("Pop Rock"),
          QStringLiteral("Rock")}},
        {"no search, unknown key sorts by name", BrowseTagKind::genres, {}, {}, {}, QStringLiteral("bogus"),
         {QStringLiteral("Electronic"), QStringLiteral("Hard Rock"), QStringLiteral("Jazz"), QStringLiteral("Pop Rock"),
          QStringLiteral("Rock")}},
        {"first keystroke: names only, more tracks first, ties by the key", BrowseTagKind::genres, QStringLiteral("Rock"),
         {}, {}, QStringLiteral("nameDescending"),
         {QStringLiteral("Rock"), QStringLiteral("Pop Rock"), QStringLiteral("Hard Rock")}},
        {"answered: the model's names join, ranked after names holding the text", BrowseTagKind::genres,
         QStringLiteral("rock "), QStringLiteral("rock"), rockAnswer, QStringLiteral("nameAscending"),
         {QStringLiteral("Pop Rock"), QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Electronic")}},
        {"an answer to another text is not used", BrowseTagKind::genres, QStringLiteral("rock"), QStringLiteral("roc"),
         rockAnswer, QStringLiteral("nameAscending"),
         {QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Pop Rock")}},
        {"composers ignore the genre names of the answer", BrowseTagKind::composers, QStringLiteral("rock"),
         QStringLiteral("rock"), rockAnswer, QStringLiteral("nameAscending"),
         {QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Pop Rock")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from a fresh input, so no answer or sort key carries over from the one
        // before.
        TagBrowseSearchInput in = genres();
        in.kind = c.kind;
        in.showsGenrePinning = false;
        in.query = c.query;
        in.matchedText = c.matched;
        in.surfaceMatch = c.match;
        in.tagSortRaw = c.sortRaw;
        EXPECT_EQ(names(TagBrowseSearch::liveFilteredSortedUnpinnedTags(in)), c.expected);
    }
}

TEST(TagBrowseSearchTest, PinnedTagsLeaveTheMainListOnlyWhilePinningIsOffered)
{
    TagBrowseSearchInput in = genres();
    in.pinnedNames = {QStringLiteral("Jazz"), QStringLiteral("Rock")};
    // Pinned tags come in as a list of their own beside the names: the names take tags out of the
    // main list, and this list is what the pinned section filters.
    in.pinnedTags = {in.tags[2], in.tags[0]};
    in.query = QStringLiteral("r");
    // Jazz is pinned too but has no "r", so the search drops it from the pinned section.
    EXPECT_EQ(names(TagBrowseSearch::liveFilteredSortedPinnedTags(in)), QStringList{QStringLiteral("Rock")});
    // The remaining tags keep the order of the input; no sort is applied here.
    EXPECT_EQ(names(TagBrowseSearch::unpinnedTags(in)),
              (QStringList{QStringLiteral("Pop Rock"), QStringLiteral("Electronic"), QStringLiteral("Hard Rock")}));
    in.showsGenrePinning = false;
    // With pinning off the pinned names are ignored and all five tags return. Jazz is among them
    // although the query is still "r", so this function does not apply the search.
    EXPECT_EQ(TagBrowseSearch::unpinnedTags(in).size(), 5);
}

// A model answer takes a while; the lists answered last stay on screen until the field's own text
// is answered, however many keys are typed meanwhile.
TEST(TagBrowseSearchTest, StabiliserHoldsTheLastAnsweredListsWhileARefinementWaits)
{
    TagBrowseSearchInput in = genres();
    in.showsGenrePinning = false;
    in.usesListSplitLayout = false;
    // One stabiliser serves all the steps, because what it shows at each step depends on what it
    // held after the one before.
    TagSearchStabilizers stabilizers;
    // Nothing has been answered at the first step, so there is nothing to hold and the live list
    // shows. The answer to "ro" adds Jazz at the end, behind names with fewer tracks. For "roc"
    // and "rock" the live lists would lose Jazz, yet the held list keeps it until "rock" itself is
    // answered. Electronic contains the letters "ro" but is not expected, so letters inside a word
    // are no match here.
    const struct {
        const char* label;
        QString query;
        QString matched;
        std::optional<BrowseSurfaceQueryMatch> match;
        QStringList shown;
        bool frozen;
    } steps[] = {
        {"first keystroke", QStringLiteral("ro"), {}, {},
         {QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Pop Rock")}, false},
        {"answered with a name found by the model", QStringLiteral("ro"), QStringLiteral("ro"),
         answer({QStringLiteral("Jazz")}),
         {QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Pop Rock"), QStringLiteral("Jazz")}, false},
        {"refined, waiting", QStringLiteral("roc"), QStringLiteral("ro"), answer({QStringLiteral("Jazz")}),
         {QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Pop Rock"), QStringLiteral("Jazz")}, true},
        {"refined again, still the same frozen list", QStringLiteral("rock"), QStringLiteral("ro"),
         answer({QStringLiteral("Jazz")}),
         {QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Pop Rock"), QStringLiteral("Jazz")}, true},
        {"answered: thaws at once", QStringLiteral("rock"), QStringLiteral("rock"), answer({}),
         {QStringLiteral("Rock"), QStringLiteral("Hard Rock"), QStringLiteral("Pop Rock")}, false},
        {"cleared", QString(), QString(), {},
         {QStringLiteral("Electronic"), QStringLiteral("Hard Rock"), QStringLiteral("Jazz"), QStringLiteral("Pop Rock"),
          QStringLiteral("Rock")},
         false},
    };
    QString lastToken;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        in.query = s.query;
        in.matchedText = s.matched;
        in.surfaceMatch = s.match;
        // The token has to change even where the visible list does not: between "roc" and "rock"
        // the same frozen list stays on screen, and between the first two steps only the answer
        // differs.
        const QString token = TagBrowseSearch::stabilityToken(in);
        EXPECT_NE(token, lastToken); // each step changes the live results, so the surface syncs
        lastToken = token;
        // Sync comes before the reads below, since it decides whether the lists are held or
        // released for this input.
        stabilizers.sync(in);
        EXPECT_EQ(names(stabilizers.filteredSortedUnpinnedTags(in)), s.shown);
        EXPECT_EQ(stabilizers.unpinned().frozen.has_value(), s.frozen);
        // Each step has something to show, so the empty state must not appear, not even while
        // waiting.
        EXPECT_FALSE(stabilizers.showsSearchMissEmptyState(in));
    }
}

TEST(TagBrowseSearchTest, MissAndLoadingStates)
{
    TagSearchStabilizers stabilizers;
    TagBrowseSearchInput in = genres();
    in.query = QStringLiteral("zz");
    in.matchedText = QStringLiteral("zz");
    // The model has replied to this very text and found nothing, and no tag name holds "zz". Both
    // are needed for a miss.
    in.surfaceMatch = answer({});
    stabilizers.sync(in);
    EXPECT_TRUE(stabilizers.showsSearchMissEmptyState(in));
    EXPECT_FALSE(stabilizers.genresListSidebarSearchMiss(in)); // the grid shows the miss, not the sidebar

    // Only the view mode changes, and sync is not called again: where the miss is shown is read
    // from the input on each call.
    in.viewMode = BrowseTagViewMode::list;
    EXPECT_FALSE(stabilizers.showsSearchMissEmptyState(in));
    EXPECT_TRUE(stabilizers.genresListSidebarSearchMiss(in));
    EXPECT_FALSE(stabilizers.genresListSidebarSearchLoading(in));

    // Refining a miss while the model works: loading, not a miss.
    in.query = QStringLiteral("zzz");
    stabilizers.sync(in);
    EXPECT_TRUE(stabilizers.genresListSidebarSearchLoading(in));
    EXPECT_FALSE(stabilizers.genresListSidebarSearchMiss(in));
    // The grid must hold back its empty state during the wait as well, or "no results" would flash
    // up before the model has replied.
    in.viewMode = BrowseTagViewMode::grid;
    EXPECT_FALSE(stabilizers.showsSearchMissEmptyState(in));
}

TEST(TagBrowseSearchTest, GenreSearchMovesToTheListAndItsSelectionOntoTheResults)
{
    using Step = TagSearchStabilizers::SelectionStep;
    TagBrowseSearchInput in = genres();
    in.query = QStringLiteral("rock");
    // A genre search started in the grid asks for the list view. It is only a suggestion: the
    // input stays in grid mode, so the split is not active yet on the next line.
    EXPECT_EQ(TagBrowseSearch::viewModeAdoptedForSearch(in), BrowseTagViewMode::list);
    EXPECT_FALSE(TagBrowseSearch::desiredGenresListSplitActive(in));
    TagBrowseSearchInput composers = in;
    composers.kind = BrowseTagKind::composers;
    composers.usesListSplitLayout = false;
    // No value means the view mode should stay as it is. Composers without the split layout have
    // no list to move to.
    EXPECT_EQ(TagBrowseSearch::viewModeAdoptedForSearch(composers), std::nullopt);

    in.viewMode = BrowseTagViewMode::list;
    EXPECT_TRUE(TagBrowseSearch::desiredGenresListSplitActive(in));
    // Already in the list, so there is nothing to adopt.
    EXPECT_EQ(TagBrowseSearch::viewModeAdoptedForSearch(in), std::nullopt);
    TagSearchStabilizers stabilizers;
    // An empty step leaves the selection alone, while a select step without a name clears it. Jazz
    // is not a result for "rock", so the first result replaces it: Rock, or Pop Rock once that is
    // pinned, although Rock has more tracks. For "zzz" only the matched text differs: "zz" means
    // the model is still working, so Jazz is kept, and "zzz" means it found nothing, so Jazz goes.
    const struct {
        const char* label;
        QString query;
        QString matched;
        std::optional<QString> selection;
        QStringList pinned;
        Step step;
    } cases[] = {
        {"\"rock\" selects Rock", QStringLiteral("rock"), {}, QStringLiteral("Jazz"), {},
         {Step::Kind::select, QStringLiteral("Rock")}},
        {"a result in another case keeps the selection", QStringLiteral("rock"), {}, QStringLiteral("hard rock"), {}, {}},
        {"pinned results come first", QStringLiteral("rock"), {}, QStringLiteral("Jazz"), {QStringLiteral("Pop Rock")},
         {Step::Kind::select, QStringLiteral("Pop Rock")}},
        {"no results while the model works: kept", QStringLiteral("zzz"), QStringLiteral("zz"), QStringLiteral("Jazz"),
         {}, {}},
        {"no results answered: cleared", QStringLiteral("zzz"), QStringLiteral("zzz"), QStringLiteral("Jazz"), {},
         {Step::Kind::select, std::nullopt}},
        {"empty field: the default selection", QStringLiteral(" "), {}, std::nullopt, {}, {Step::Kind::applyDefault, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        in.query = c.query;
        in.matchedText = c.matched;
        // No matched text stands for no answer at all; otherwise the model replied and found
        // nothing. The "rock" cases have no answer, so their results come from the names alone.
        in.surfaceMatch = c.matched.isEmpty() ? std::nullopt : std::optional(answer({}));
        in.genreListSelection = c.selection;
        // The input is shared by all the cases, so pins from the one before must be removed first.
        // Names and tags are then filled together, as the pinned section needs both.
        in.pinnedNames.clear();
        in.pinnedTags.clear();
        for (const QString& name : c.pinned) {
            in.pinnedNames.insert(name);
            for (const auto& t : in.tags)
                if (t.name == name)
                    in.pinnedTags.append(t);
        }
        EXPECT_EQ(stabilizers.genreListSelectionStep(in), c.step);
    }
    in.viewMode = BrowseTagViewMode::grid;
    // The input is still that of the last case, which asked for the default selection in the list.
    // In the grid the same input asks for nothing.
    EXPECT_EQ(stabilizers.genreListSelectionStep(in), Step{});
}

TEST(TagBrowseSearchTest, AlbumsColumnOfTheSelectedGenre)
{
    TagBrowseSearchInput in = genres();
    in.viewMode = BrowseTagViewMode::list;
    // By artist the order is Air, Beta Band, Yello, so the titles read Omega, Zeta, Alpha. By
    // title it would be Alpha, Omega, Zeta, so the two sorts cannot be confused.
    in.genreDrillAlbums = {album(QStringLiteral("Zeta"), QStringLiteral("Beta Band")),
                           album(QStringLiteral("Alpha"), QStringLiteral("Yello")),
                           album(QStringLiteral("Omega"), QStringLiteral("Air"))};
    in.albumSortRaw = QStringLiteral("no such key"); // reads as artist, then album
    // With no genre selected the column stays empty, although albums are already there.
    EXPECT_FALSE(TagBrowseSearch::genreColumnAlbumSearchActive(in));
    EXPECT_TRUE(TagBrowseSearch::liveFilteredGenreColumnAlbums(in).isEmpty());

    // The accented capital is deliberate test data: "ELEC" has to find this name without regard to
    // case or accent.
    in.genreListSelection = QStringLiteral("\u00C9lectronic");
    EXPECT_TRUE(TagBrowseSearch::genreColumnAlbumSearchActive(in));
    // "alpha" matches an album title and "beta" an artist, Beta Band, so both fields are searched.
    const struct { QString query; QStringList expected; } cases[] = {
        {QString(), {QStringLiteral("Omega"), QStringLiteral("Zeta"), QStringLiteral("Alpha")}},
        // The query names the selected genre: every album, not those matching "elec".
        {QStringLiteral("ELEC"), {QStringLiteral("Omega"), QStringLiteral("Zeta"), QStringLiteral("Alpha")}},
        {QStringLiteral("alpha"), {QStringLiteral("Alpha")}},
        {QStringLiteral("beta"), {QStringLiteral("Zeta")}},
    };
    for (const auto& c : cases) {
        in.query = c.query;
        EXPECT_EQ(tagAlbumTitles(TagBrowseSearch::liveFilteredGenreColumnAlbums(in)), c.expected) << c.query.toStdString();
    }

    // Albums stay put while a refinement waits, like the tag lists.
    TagSearchStabilizers stabilizers;
    in.query = QStringLiteral("alpha");
    in.matchedText = QStringLiteral("alpha");
    in.surfaceMatch = answer({});
    stabilizers.sync(in);
    // matchedText stays at "alpha", which makes "alphax" a refinement still waiting. The live
    // column is already empty, since no album holds that text, while the held one still shows
    // Alpha.
    in.query = QStringLiteral("alphax");
    stabilizers.sync(in);
    EXPECT_EQ(tagAlbumTitles(stabilizers.filteredGenreColumnAlbums(in)), QStringList{QStringLiteral("Alpha")});
    EXPECT_TRUE(TagBrowseSearch::liveFilteredGenreColumnAlbums(in).isEmpty());
}

TEST(TagBrowseSearchTest, TheGenreColumnFollowsItsListWhenTheSameListChangesInPlaceOrBySort)
{
    // The sorted column is kept between calls; a list changed in place, another sort or another
    // list of the same size is sorted afresh.
    TagBrowseSearchInput in;
    in.kind = BrowseTagKind::genres;
    in.usesListSplitLayout = true;
    in.viewMode = BrowseTagViewMode::list;
    in.genreListSelection = QStringLiteral("Rock");
    in.albumSortRaw = QStringLiteral("albumTitle");
    in.genreDrillAlbums = {album(QStringLiteral("Beta"), QStringLiteral("A")), album(QStringLiteral("Alpha"), QStringLiteral("B"))};
    EXPECT_EQ(tagAlbumTitles(TagBrowseSearch::liveFilteredGenreColumnAlbums(in)),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));
    // The same input again must give the same order when the kept column is used.
    EXPECT_EQ(tagAlbumTitles(TagBrowseSearch::liveFilteredGenreColumnAlbums(in)),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta")}));

    // Only the title changes; the album key still says "b|alpha" and the list still has two
    // entries. Comparing keys or sizes alone would miss the change and leave Gamma in Alpha's old
    // place, ahead of Beta.
    in.genreDrillAlbums[1].album = QStringLiteral("Gamma");
    EXPECT_EQ(tagAlbumTitles(TagBrowseSearch::liveFilteredGenreColumnAlbums(in)),
              (QStringList{QStringLiteral("Beta"), QStringLiteral("Gamma")}));

    // The albums are the same as in the last call, so the sort key has to be part of what decides
    // whether the kept order still holds.
    in.albumSortRaw = QStringLiteral("albumTitleDescending");
    EXPECT_EQ(tagAlbumTitles(TagBrowseSearch::liveFilteredGenreColumnAlbums(in)),
              (QStringList{QStringLiteral("Gamma"), QStringLiteral("Beta")}));

    // The new list has two albums like the old one, and the descending sort still applies, so
    // Epsilon comes first.
    in.genreDrillAlbums = {album(QStringLiteral("Delta"), QStringLiteral("A")), album(QStringLiteral("Epsilon"), QStringLiteral("B"))};
    EXPECT_EQ(tagAlbumTitles(TagBrowseSearch::liveFilteredGenreColumnAlbums(in)),
              (QStringList{QStringLiteral("Epsilon"), QStringLiteral("Delta")}));

    // Filtering the kept order leaves the rest in it.
    in.query = QStringLiteral("delta");
    EXPECT_EQ(tagAlbumTitles(TagBrowseSearch::liveFilteredGenreColumnAlbums(in)), QStringList{QStringLiteral("Delta")});
}

TEST(TagBrowseSearchTest, StoredViewModeReadsUnknownAsGrid)
{
    // The stored text is compared exactly, unlike the searches above: "List" with a capital is
    // unknown and reads as grid. The last check makes sure that the text written for the list mode
    // is the one read back as list.
    EXPECT_EQ(browseTagViewModeFromStoredText(u"list"), BrowseTagViewMode::list);
    EXPECT_EQ(browseTagViewModeFromStoredText(u"List"), BrowseTagViewMode::grid);
    EXPECT_EQ(toText(BrowseTagViewMode::list), QStringLiteral("list"));
}
