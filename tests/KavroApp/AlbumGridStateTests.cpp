/*
 * Checks how the album grid sorts, captions, searches and expands albums. Where the tested code
 * keeps results between lists, such as collation ranks, captions or sorted positions, the tests
 * carry one object through a series of lists and compare it after each with a result computed from
 * scratch. The stateful tests change a LibraryModel or the state in front of it and read the
 * outcome back from the state. Time is driven by a manual scheduler, so posted work waits for an
 * explicit runDue call. Steps within a series depend on their predecessors, so their order is part
 * of what is tested.
 */
#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/Model/AlbumGridExpansionPanelState.h"
#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridState.h"
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <numeric>
#include <thread>

using namespace kavro;

namespace {

// The key is derived once, from the artist and title passed here. Tests that later assign to the
// album or artist field therefore change the text under an unchanged key, which is the case the
// caches must notice. Giving an album a new key takes a fresh call. Note that storageKey takes the
// artist first, while this helper takes the title first.
AlbumSummary album(const QString& title, const QString& artist, qint64 tracks = 10, qint64 plays = 0, qint64 maxId = 0,
                   std::optional<qint64> year = std::nullopt)
{
    AlbumSummary a;
    a.album = title;
    a.artist = artist;
    a.albumKey = ArtworkKey::storageKey(artist, title);
    a.trackCount = tracks;
    a.playCount = plays;
    a.maxTrackId = maxId;
    a.year = year;
    return a;
}

// "Title/Artist" of each album, in order.
QStringList names(const QList<AlbumSummary>& albums)
{
    // Comparing these strings instead of whole summaries keeps failure output readable and still
    // shows the order of ties, since texts that differ only in case, such as "Gold/abba" and
    // "GOLD/ABBA", stay distinct.
    QStringList out;
    for (const AlbumSummary& a : albums)
        out.append(a.album + u'/' + a.artist);
    return out;
}

// ---- Sort keys ----

TEST(AlbumBrowseSortKeyTest, OrdersTiesAndDirectionsAsEachKeyDefines)
{
    // Inputs are listed out of their expected order, so a sort that returned its input untouched
    // would fail. Where two entries tie completely, the expected list keeps them in input order,
    // which pins the sort as stable.
    struct Case {
        AlbumBrowseSortKey key;
        QList<AlbumSummary> input;
        QStringList expected;
    };
    const QList<Case> cases{
        // Titles equal but for case: artist decides; artists equal but for case too: input order.
        {AlbumBrowseSortKey::albumTitle,
         {album("gold", "Zed"), album("Gold", "abba"), album("GOLD", "ABBA")},
         {"Gold/abba", "GOLD/ABBA", "gold/Zed"}},
        // The descending text keys reverse the whole chain.
        {AlbumBrowseSortKey::albumTitleDescending,
         {album("Gold", "Abba"), album("Gold", "Zed"), album("Alpha", "Mid")},
         {"Gold/Zed", "Gold/Abba", "Alpha/Mid"}},
        {AlbumBrowseSortKey::artistAlbumDescending,
         {album("A", "Abba"), album("B", "Abba"), album("C", "Zed")},
         {"C/Zed", "B/Abba", "A/Abba"}},
        // Numeric keys reverse only the first criterion; ties stay ascending by title.
        {AlbumBrowseSortKey::mostPlayed,
         {album("B", "x", 1, 0), album("Z", "x", 1, 5), album("A", "x", 1, 0), album("C", "x", 1, 5)},
         {"C/x", "Z/x", "A/x", "B/x"}},
        {AlbumBrowseSortKey::recentlyAdded,
         {album("Z", "x", 1, 0, 7), album("A", "x", 1, 0, 7), album("M", "x", 1, 0, 9)},
         {"M/x", "A/x", "Z/x"}},
        // Track counts tie by title alone: equal titles keep input order whatever the artists.
        {AlbumBrowseSortKey::trackCountDescending,
         {album("Same", "Zed", 3), album("Same", "Abba", 3), album("More", "x", 9)},
         {"More/x", "Same/Zed", "Same/Abba"}},
        // Albums without a year come last in both directions, by title among themselves.
        {AlbumBrowseSortKey::yearDescending,
         {album("Zulu", "x"), album("Old", "x", 1, 0, 0, 1950), album("Alpha", "x"), album("New", "x", 1, 0, 0, 2001)},
         {"New/x", "Old/x", "Alpha/x", "Zulu/x"}},
        {AlbumBrowseSortKey::yearAscending,
         {album("Zulu", "x"), album("New", "x", 1, 0, 0, 2001), album("Old", "x", 1, 0, 0, 1950)},
         {"Old/x", "New/x", "Zulu/x"}},
    };
    // The key's text is streamed into the failure message because the cases share one assertion
    // and could not be told apart otherwise.
    for (const Case& c : cases)
        EXPECT_EQ(names(AlbumBrowseSort::sorted(c.input, c.key)), c.expected) << toText(c.key).toStdString();

    // Splitting a key into field and direction and joining the two again must give the same key
    // back. A newly added key that field, isAscending or key does not handle consistently fails
    // here, without needing a case of its own.
    for (AlbumBrowseSortKey key : allAlbumBrowseSortKeys()) {
        EXPECT_TRUE(AlbumBrowseSort::sorted({}, key).isEmpty());
        EXPECT_EQ(AlbumBrowseSort::key(AlbumBrowseSort::field(key), AlbumBrowseSort::isAscending(key)), key);
    }
}

// Ranks kept from earlier lists must order a new list exactly as collating it afresh: new texts
// before, between and after the known ones, and new texts the collator ties with known ones.
TEST(AlbumBrowseSortKeyTest, RanksKeptAcrossListsOrderAsAFreshCollation)
{
    // The same collator serves the reference and the ranks under test, so a difference in the
    // outcome can only come from the way ranks are kept and extended, not from locale settings.
    const QCollator collator = Collation::localizedCaseInsensitive();
    // Artist, then title, by the collator itself; equal pairs keep input order.
    const auto reference = [&](const QList<AlbumSummary>& albums) {
        // The copy is sorted with stable_sort because the tested order leaves equal pairs in input
        // order; a plain sort could swap them and make the reference itself unreliable.
        QList<AlbumSummary> out = albums;
        std::stable_sort(out.begin(), out.end(), [&](const AlbumSummary& a, const AlbumSummary& b) {
            const int byArtist = collator.compare(a.artist, b.artist);
            return byArtist != 0 ? byArtist < 0 : collator.compare(a.album, b.album) < 0;
        });
        return names(out);
    };
    const QList<QList<AlbumSummary>> lists{
        {album("Mango", "Mid"), album("Kiwi", "Mid"), album("Fig", "Echo")},
        {album("Mango", "Mid"), album("Kiwi", "Mid"), album("Fig", "Echo"), album("Apple", "aaa"),
         album("Lime", "Mid"), album("Zest", "zzz")},
        // Ties with known texts: a case variant of an artist, an accented title, a title that is also an artist.
        {album("Kiwi", "echo"), album("Fig", "Echo"), album("fíg", "ECHO"), album("Mid", "Mango"),
         album("Mango", "Mid")},
        {album("Kiwi", "Mid"), album("Mango", "Mid")},
    };
    // Declared outside the loop on purpose: the second list must meet the ranks left by the first,
    // and so on. Created inside the loop, it would start empty for each list and the test would
    // merely compare one fresh collation with another.
    AlbumBrowseSort::CollationRanks ranks;
    for (const QList<AlbumSummary>& list : lists) {
        const AlbumBrowseSort::CollationKeys keys(list, collator, ranks);
        // Round brackets make a list of that many elements; braces would make a list holding the
        // size as its one element. iota then fills it with 0, 1, 2 and so on, the input order,
        // which sortedPositions rearranges into indices into the list.
        QList<qsizetype> positions(list.size());
        std::iota(positions.begin(), positions.end(), qsizetype(0));
        QList<AlbumSummary> ordered;
        for (qsizetype p : AlbumBrowseSort::sortedPositions(list, keys, positions, AlbumBrowseSortKey::artistAlbum))
            ordered.append(list[p]);
        EXPECT_EQ(names(ordered), reference(list)) << names(list).join(u' ').toStdString();
    }
}

// The sorts share what any thread collated before: after a worker warmed some texts, a sort of
// lists with those, new texts around them and texts the collator ties with them orders as the
// collator itself does.
TEST(AlbumBrowseSortKeyTest, SortsAfterAWorkersWarmOrderAsTheCollator)
{
    const QCollator collator = Collation::localizedCaseInsensitive();
    // Takes the list by value so that it can be sorted in place and the caller's list stays as it
    // was. The flag swaps the two criteria: title then artist for albumTitle, artist then title
    // for artistAlbum.
    const auto reference = [&](QList<AlbumSummary> albums, bool byTitle) {
        std::stable_sort(albums.begin(), albums.end(), [&](const AlbumSummary& a, const AlbumSummary& b) {
            const int first = byTitle ? collator.compare(a.album, b.album) : collator.compare(a.artist, b.artist);
            if (first != 0)
                return first < 0;
            return (byTitle ? collator.compare(a.artist, b.artist) : collator.compare(a.album, b.album)) < 0;
        });
        return names(albums);
    };
    const QList<AlbumSummary> warmed{album("Mango", "Mid"), album("Kiwi", "Delta"), album("Fig", "Echo"),
                                     album("Plum", "Quartet")};
    // The worker is joined before the first sort, so the warmed texts are certain to be there when
    // the sorts look for them. The join also keeps the captured list alive for as long as the
    // thread reads it.
    std::thread worker([&] { AlbumBrowseSort::warmCollation(warmed); });
    worker.join();
    const QList<QList<AlbumSummary>> lists{
        warmed,
        {album("Zest", "zzz"), album("Mango", "Mid"), album("Apple", "aaa"), album("Lime", "Mid"), album("Fig", "Echo")},
        {album("fíg", "ECHO"), album("Fig", "echo"), album("kiwi", "delta"), album("Kiwi", "Delta"), album("Mid", "Mango")},
    };
    // The two sorts run one after the other on the same texts, so the second also meets whatever
    // the first one collated, beyond what the worker had warmed.
    for (const QList<AlbumSummary>& list : lists) {
        EXPECT_EQ(names(AlbumBrowseSort::sorted(list, AlbumBrowseSortKey::artistAlbum)), reference(list, false))
            << names(list).join(u' ').toStdString();
        EXPECT_EQ(names(AlbumBrowseSort::sorted(list, AlbumBrowseSortKey::albumTitle)), reference(list, true))
            << names(list).join(u' ').toStdString();
    }
}

TEST(AlbumBrowseSortKeyTest, StoredTextAndFavouritesKeys)
{
    // Stored text must match a key's name exactly, case included: "yearDescending" is found, while
    // "YearDescending", an empty text and an unknown word fall back to artistAlbum. The favourites
    // keys have their own fallback, recentlyFavourited.
    EXPECT_EQ(AlbumBrowseSort::keyFromStoredText(u"yearDescending"), AlbumBrowseSortKey::yearDescending);
    for (QStringView bad : {u"bogus", u"", u"YearDescending"})
        EXPECT_EQ(AlbumBrowseSort::keyFromStoredText(bad), AlbumBrowseSortKey::artistAlbum);
    EXPECT_EQ(AlbumBrowseSort::favouritesKeyFromStoredText(u"nope"), FavouritesAlbumBrowseSortKey::recentlyFavourited);
    // The flag means ascending. Oldest first is the ascending date order, so true gives
    // oldestAdded, and most played first is the descending count order, so false gives mostPlayed.
    EXPECT_EQ(AlbumBrowseSort::key(AlbumBrowseSortField::dateAdded, true), AlbumBrowseSortKey::oldestAdded);
    EXPECT_EQ(AlbumBrowseSort::key(AlbumBrowseSortField::playCount, false), AlbumBrowseSortKey::mostPlayed);

    // The list holds the same album twice. By recentlyFavourited it comes back exactly as given,
    // because the input order is itself the ranking; by title both copies of B survive next to
    // each other, so sorting does not merge duplicates.
    const QList<AlbumSummary> favourites{album("B", "x"), album("A", "x"), album("B", "x")};
    EXPECT_EQ(names(AlbumBrowseSort::sorted(favourites, FavouritesAlbumBrowseSortKey::recentlyFavourited)), names(favourites));
    EXPECT_EQ(names(AlbumBrowseSort::sorted(favourites, FavouritesAlbumBrowseSortKey::albumTitle)),
              (QStringList{"A/x", "B/x", "B/x"}));
}

// ---- Tile presentation and the Various Artists line ----

TEST(AlbumGridTilePresentationTest, CaptionsFromSummaries)
{
    // An absent optional and a blank text are separate inputs here, and both must leave the genre
    // line unset. The name identifies the case when an assertion fails.
    struct Case {
        const char* name;
        QString artist;
        std::optional<QString> genre;
        std::optional<QString> compiledBy;
        std::optional<QString> albumArtist;
        bool abbreviate;
        QString artistLine;
        std::optional<QString> genreLine;
        QString label;
    };
    // Title, artist and genre are joined with a comma and a space, and a missing genre takes its
    // separator with it. The title keeps its padding while artist and genre are trimmed: " Gold "
    // with "Abba" and "  Pop \n" gives " Gold , Abba, Pop".
    const QList<Case> cases{
        {"genre trimmed in line and label", "Abba", "  Pop \n", {}, {}, false, "Abba", "Pop", " Gold , Abba, Pop"},
        {"blank genre: no trailing separator", "Abba", "   ", {}, {}, false, "Abba", {}, " Gold , Abba"},
        {"absent genre", " Abba ", {}, {}, {}, false, "Abba", {}, " Gold , Abba"},
        {"bare label enriched by compiler", "VA", {}, "Pete Tong", {}, false, "Various Artists & Pete Tong", {},
         " Gold , Various Artists & Pete Tong"},
        {"abbreviation after enrichment", "Various Artists", {}, "Pete Tong", {}, true, "V.A & Pete Tong", {},
         " Gold , V.A & Pete Tong"},
        {"album artist's credit", "various artists", {}, {}, "VA - Daft Punk", false, "Various Artists & Daft Punk", {},
         " Gold , Various Artists & Daft Punk"},
        {"compound normalised", "VA - Daft Punk", {}, {}, {}, false, "Various Artists & Daft Punk", {},
         " Gold , Various Artists & Daft Punk"},
        {"plain artist untouched by abbreviation", "Various Artistry", {}, {}, {}, true, "Various Artistry", {},
         " Gold , Various Artistry"},
        // A series headliner names the series, which the title already says: the caption is the label.
        {"series headliner, switch off", "V.A \u00B7 Gold", {}, {}, {}, false, "Various Artists", {}, " Gold , Various Artists"},
        {"series headliner, switch on", "V.A \u00B7 Gold", {}, {}, {}, true, "V.A", {}, " Gold , V.A"},
    };
    for (const Case& c : cases) {
        AlbumSummary s = album(" Gold ", c.artist);
        s.representativeGenre = c.genre;
        s.representativeCompiledBy = c.compiledBy;
        s.representativeAlbumArtist = c.albumArtist;
        const AlbumGridTilePresentation p = AlbumGridTilePresentation::build(s, c.abbreviate);
        EXPECT_EQ(p.titleLine, " Gold ") << c.name;
        EXPECT_EQ(p.artistLine, c.artistLine) << c.name;
        EXPECT_EQ(p.genreLine, c.genreLine) << c.name;
        EXPECT_EQ(p.accessibilityLabel, c.label) << c.name;
        EXPECT_EQ(p.albumKey, s.albumKey) << c.name;
    }
}

// The three albums share two keys, so the map has two entries. The copy with the genre comes last
// and its caption has to win; a map that kept the first one would show no genre line for that key.
TEST(AlbumGridTilePresentationTest, MapKeepsTheLaterDuplicate)
{
    EXPECT_TRUE(AlbumGridTilePresentation::buildMap({}, false).isEmpty());
    AlbumSummary first = album("Gold", "Abba");
    AlbumSummary later = first;
    later.representativeGenre = QStringLiteral("Pop");
    const auto map = AlbumGridTilePresentation::buildMap({first, album("Other", "x"), later}, false);
    ASSERT_EQ(map.size(), 2);
    EXPECT_EQ(map.value(first.albumKey).genreLine, QStringLiteral("Pop"));
}

// After every change the kept captions equal a map built afresh, and the change is reported only
// when the map differs.
TEST(AlbumGridTilePresentationTest, CacheFollowsEachListLikeAFreshMap)
{
    AlbumSummary gold = album("Gold", "Abba");
    AlbumSummary va = album("Hits", "Various Artists");
    va.representativeCompiledBy = QStringLiteral("Pete Tong");
    const AlbumSummary other = album("Other", "Zed");
    // The album is taken by value, so the shared samples keep their texts from step to step. The
    // change does not touch albumKey, which makes the result the same album with new texts.
    const auto with = [](AlbumSummary a, auto&& change) {
        change(a);
        return a;
    };
    struct Step {
        const char* name;
        QList<AlbumSummary> albums;
        bool abbreviate;
        bool changed;
    };
    // The flag says whether the map differs from the one the previous step left, not whether the
    // input differs. Changing the genre from "Pop" to " Pop " gives the same trimmed caption, so
    // it counts as no change. Likewise "Early" loses to the later unchanged copy of the same key,
    // and the map stays as it was. Inserting or moving a step means working out the flags after it
    // again.
    const QList<Step> steps{
        {"first list", {gold, va, other}, false, true},
        {"same list again", {gold, va, other}, false, false},
        {"genre added", {with(gold, [](auto& a) { a.representativeGenre = QStringLiteral("Pop"); }), va, other}, false,
         true},
        {"same caption from padded genre", {with(gold, [](auto& a) { a.representativeGenre = QStringLiteral(" Pop "); }),
                                            va, other},
         false, false},
        {"title renamed under the same key", {with(gold, [](auto& a) { a.album = QStringLiteral("Gold!"); }), va, other},
         false, true},
        {"abbreviation switched on", {with(gold, [](auto& a) { a.album = QStringLiteral("Gold!"); }), va, other}, true,
         true},
        {"album dropped", {va, other}, true, true},
        {"later duplicate wins", {with(other, [](auto& a) { a.artist = QStringLiteral("Early"); }), va, other}, true,
         false},
        {"duplicate order swapped", {other, va, with(other, [](auto& a) { a.artist = QStringLiteral("Late"); })}, true,
         true},
        {"empty list", {}, false, true},
    };
    // One cache serves the whole series, so each update starts from the captions of the previous
    // list. The comparison with buildMap then catches both stale captions and captions left behind
    // by dropped albums.
    AlbumGridTilePresentationCache cache;
    for (const Step& step : steps) {
        EXPECT_EQ(cache.update(step.albums, step.abbreviate), step.changed) << step.name;
        EXPECT_EQ(cache.presentations(), AlbumGridTilePresentation::buildMap(step.albums, step.abbreviate)) << step.name;
    }
}

// Lists that keep most albums in place, move one far, insert, drop, and bring a key back or twice:
// the captions still equal a map built afresh.
TEST(AlbumGridTilePresentationTest, CacheFollowsMovesInsertsAndDuplicatesLikeAFreshMap)
{
    QList<AlbumSummary> base;
    for (int i = 0; i < 20; ++i)
        base.append(album(QStringLiteral("Title %1").arg(i), QStringLiteral("Artist %1").arg(i)));
    // Edits start from the base list, not from the previous step's list. A step therefore also
    // undoes the edit before it: when two albums are dropped, the three inserted ones disappear in
    // the same update.
    const auto edited = [&](auto&& change) {
        QList<AlbumSummary> list = base;
        change(list);
        return list;
    };
    // Same key as the fifth album but with a genre. Appended at the end of the list it is the
    // later duplicate, so its caption replaces the one already kept for that key.
    AlbumSummary duplicate = base[4];
    duplicate.representativeGenre = QStringLiteral("Jazz");
    struct Step {
        const char* name;
        QList<AlbumSummary> albums;
        bool changed;
    };
    // The map is looked up by key and holds no order, so pure moves and reversals report no
    // change. The reversed step does report one, because the previous step's rename is undone in
    // it; the return to the base order after it does not.
    const QList<Step> steps{
        {"first list", base, true},
        {"first album moved to the end", edited([](auto& l) { l.move(0, 19); }), false},
        {"back at the start", base, false},
        {"three inserted mid-list",
         edited([](auto& l) {
             // Inserting at the same index each time puts the newcomers in reverse order, "New 2",
             // "New 1", "New 0", and pushes the former eleventh album three places down.
             for (int i = 0; i < 3; ++i)
                 l.insert(10, album(QStringLiteral("New %1").arg(i), QStringLiteral("Band")));
         }),
         true},
        {"two dropped", edited([](auto& l) { l.remove(5, 2); }), true},
        {"dropped ones back with a new genre",
         edited([](auto& l) { l[6].representativeGenre = QStringLiteral("Soul"); }), true},
        {"a later duplicate of a kept key", edited([&](auto& l) { l.append(duplicate); }), true},
        {"duplicate gone", base, true},
        {"key replaced in place", edited([](auto& l) { l[12] = album(QStringLiteral("Other"), QStringLiteral("X")); }),
         true},
        {"neighbours swapped and one renamed", edited([](auto& l) {
             // The swap alone would leave the map as it was. It is the rename, together with the
             // return of the album replaced in the step before, that makes this step a change,
             // while the swap moves the neighbours' positions under the cache.
             l.swapItemsAt(2, 3);
             l[15].album = QStringLiteral("Renamed");
         }),
         true},
        {"reversed, the rename undone", edited([](auto& l) { std::reverse(l.begin(), l.end()); }), true},
        {"back in order", base, false},
    };
    AlbumGridTilePresentationCache cache;
    for (const Step& step : steps) {
        EXPECT_EQ(cache.update(step.albums, false), step.changed) << step.name;
        EXPECT_EQ(cache.presentations(), AlbumGridTilePresentation::buildMap(step.albums, false)) << step.name;
    }
}

// Past the limit the captions are left to a worker: until they land the map lacks them (never an old
// caption), and a landing takes only the albums whose texts it was built from still stand.
TEST(AlbumGridTilePresentationTest, DeferredCaptionsLandOnlyWhereTheirTextsStillStand)
{
    QList<AlbumSummary> base;
    for (int i = 0; i < 10; ++i)
        base.append(album(QStringLiteral("Title %1").arg(i), i % 2 ? QStringLiteral("Various Artists") : QStringLiteral("Band")));
    AlbumGridTilePresentationCache cache;
    // With a limit of two, the ten captions of the first list are too many to build in place,
    // while the single rename further down stays under it.
    cache.setDeferralLimit(2);

    // Reports no change, because the map was empty before and is still empty with the captions
    // deferred. A caller learns about the outstanding work from takeDeferred, not from this
    // result.
    EXPECT_FALSE(cache.update(base, false));
    EXPECT_TRUE(cache.presentations().isEmpty());
    // Taking the work hands it over: a second call straight after finds nothing, so the same batch
    // cannot be started twice.
    std::optional<AlbumGridTilePresentationCache::Deferred> first = cache.takeDeferred();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->positions.size(), 10u);
    EXPECT_FALSE(cache.takeDeferred());

    // Before it lands: one album renamed (built in place, under the limit), one dropped.
    QList<AlbumSummary> edited = base;
    // The batch already taken still holds the old title for this key. Its caption must be
    // discarded on landing, or it would overwrite the one built in place.
    edited[3].album = QStringLiteral("Renamed");
    edited.remove(7);
    cache.update(edited, false);
    EXPECT_FALSE(cache.takeDeferred());
    EXPECT_EQ(cache.presentations().value(edited[3].albumKey).titleLine, QStringLiteral("Renamed"));
    // Of the ten captions built, the renamed and the dropped album are refused and the other eight
    // land. With the renamed one built in place that makes nine, the size of the edited list.
    EXPECT_TRUE(cache.land(first->ticket, first->build()));
    EXPECT_EQ(cache.presentations(), AlbumGridTilePresentation::buildMap(edited, false));

    // The abbreviation switched twice: each switch defers all; the first switch's captions, landing
    // after the second's, change nothing.
    cache.update(edited, true);
    // Both batches are kept so that they can land in the opposite order to the one they were taken
    // in. The ticket tells them apart: the albums' texts are the same in both, and only the
    // abbreviation setting differs.
    const std::optional<AlbumGridTilePresentationCache::Deferred> on = cache.takeDeferred();
    ASSERT_TRUE(on);
    EXPECT_TRUE(cache.presentations().isEmpty());
    cache.update(edited, false);
    const std::optional<AlbumGridTilePresentationCache::Deferred> off = cache.takeDeferred();
    ASSERT_TRUE(off);
    EXPECT_TRUE(cache.land(off->ticket, off->build()));
    EXPECT_FALSE(cache.land(on->ticket, on->build()));
    EXPECT_EQ(cache.presentations(), AlbumGridTilePresentation::buildMap(edited, false));
}

// ---- Stabiliser ----

TEST(BrowseSearchResultStabilizerTest, HoldsTheLastReadyListWhileAwaiting)
{
    // The arguments are the typed query, the text the current match answers, and the live list.
    // The list is accepted when the two texts agree; while they differ, the last accepted list is
    // returned.
    BrowseSearchResultStabilizer<int> s;
    EXPECT_EQ(s.update(u"b", u"b", {1, 2}), (QList<int>{1, 2}));
    // "be" typed, the match still answers "b": the old list holds, later live lists are ignored.
    EXPECT_EQ(s.update(u"be", u"b", {}), (QList<int>{1, 2}));
    // The list {9} still belongs to the answer for "b" and is dropped, not queued: once the match
    // answers "be", the list passed in that call is shown at once.
    EXPECT_EQ(s.update(u"be", u"b", {9}), (QList<int>{1, 2}));
    EXPECT_EQ(s.update(u"be", u"be", {2}), (QList<int>{2}));
    EXPECT_FALSE(s.frozen);
    // No match fetched yet (matched text empty): never waits. Blank query: never waits.
    EXPECT_FALSE(BrowseSearchAwaiting::isAwaitingSurface(u"x", u""));
    // The typed query is trimmed before it is compared. Three spaces count as no query, and " be "
    // counts as answered by "be", so stray spaces do not hold the grid on an old list.
    EXPECT_FALSE(BrowseSearchAwaiting::isAwaitingSurface(u"   ", u"b"));
    EXPECT_FALSE(BrowseSearchAwaiting::isAwaitingSurface(u" be ", u"be"));
}

// ---- Grid state ----

class AlbumGridStateTest : public ::testing::Test {
protected:
    // The albums are out of artist order, so a grid that forgot to sort would show. Their places
    // in the model matter too: Beta is at index 0 and Gamma at index 2, and the search test picks
    // their keys by those indices.
    void SetUp() override
    {
        model.setAlbums({album("Beta", "Bee"), album("Alpha", "Ant"), album("Gamma", "Cat")});
    }
    // Stands in for a finished search. The keys go in before the text that says which query they
    // answer, so there is no moment at which the new text is paired with the keys of the previous
    // match.
    QList<AlbumSummary> matchOnly(std::initializer_list<QString> keys, const QString& text)
    {
        BrowseSurfaceQueryMatch match;
        for (const QString& k : keys)
            match.albumKeys.insert(k);
        model.setBrowseSurfaceQueryMatch(match);
        model.setBrowseSurfaceQueryMatchedText(text);
        return {};
    }

    // The scheduler has to come before the model, which is constructed from it: members are
    // initialised in declaration order and destroyed in reverse, so the scheduler also outlives
    // the model.
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    LibraryModel model{scheduler};
};

TEST_F(AlbumGridStateTest, EmptyQuerySortsByStoredKeyAndUnknownKeyAsArtistAlbum)
{
    AlbumGridState state(model, settings, scheduler);
    state.refresh();
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Alpha/Ant", "Beta/Bee", "Gamma/Cat"}));
    EXPECT_EQ(state.gridContentSubtitle(), QStringLiteral("3 albums"));
    // No refresh follows a change of sort key; the setter itself has to bring the list up to date.
    // The unknown text below is stored as given and read as artistAlbum, so the fallback does not
    // overwrite the setting.
    state.setAlbumSortRaw(QStringLiteral("albumTitleDescending"));
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Gamma/Cat", "Beta/Bee", "Alpha/Ant"}));
    state.setAlbumSortRaw(QStringLiteral("bogus"));
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Alpha/Ant", "Beta/Bee", "Gamma/Cat"}));
    EXPECT_EQ(settings.stringValue(QStringLiteral("albumBrowseSortKey")), QStringLiteral("bogus"));
}

TEST_F(AlbumGridStateTest, NewQueryKeepsTheOldListUntilTheMatchAnswersIt)
{
    AlbumGridState state(model, settings, scheduler);
    const QString beta = model.albums()[0].albumKey;
    const QString gamma = model.albums()[2].albumKey;
    // The grid goes by the keys in the match and does not test the texts again: "Gamma/Cat"
    // contains no "b" and is still shown, because the match names it.
    matchOnly({beta, gamma}, QStringLiteral("b"));
    state.setSearchQuery(QStringLiteral("b"));
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Beta/Bee", "Gamma/Cat"}));

    state.setSearchQuery(QStringLiteral("be"));
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Beta/Bee", "Gamma/Cat"}));
    // While the old list is held, the search has not been answered yet, so it must not be reported
    // as a miss.
    EXPECT_FALSE(state.albumBrowseSearchMissesResults());

    // Putting the new match into the model is enough to release the held list; the query is not
    // set again.
    matchOnly({beta}, QStringLiteral("be"));
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Beta/Bee"}));

    // Answered with nothing: a search miss; an empty library never is one.
    state.setSearchQuery(QStringLiteral("bz"));
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Beta/Bee"}));
    matchOnly({}, QStringLiteral("bz"));
    EXPECT_TRUE(state.gridAlbums().isEmpty());
    EXPECT_TRUE(state.albumBrowseSearchMissesResults());
    model.setAlbums({});
    EXPECT_FALSE(state.albumBrowseSearchMissesResults());
}

TEST_F(AlbumGridStateTest, RenamedMiddleAlbumRefreshesTheListAndItsCaption)
{
    QList<AlbumSummary> albums;
    for (int i = 0; i < 5; ++i)
        albums.append(album(QStringLiteral("Album %1").arg(i), QStringLiteral("Artist")));
    model.setAlbums(albums);
    AlbumGridState state(model, settings, scheduler);
    state.refresh();
    const QString tokenBefore = state.albumSearchStabilityToken();

    // The key stays the one made from "Album 2", and the new title still sorts between "Album 1"
    // and "Album 3", so the renamed album keeps index 2. Neither key, count nor position gives the
    // rename away, and the token has to reflect the text itself.
    albums[2].album = QStringLiteral("Album 2 (Remastered)");
    model.setAlbums(albums); // same count, same first and last key
    EXPECT_NE(state.albumSearchStabilityToken(), tokenBefore);
    EXPECT_EQ(state.gridAlbums()[2].album, QStringLiteral("Album 2 (Remastered)"));
    EXPECT_EQ(state.tilePresentations().value(albums[2].albumKey).titleLine, QStringLiteral("Album 2 (Remastered)"));
}

TEST_F(AlbumGridStateTest, ListAndSortChangesReuseNothingStale)
{
    AlbumGridState state(model, settings, scheduler);
    state.refresh();
    struct Step {
        QList<AlbumSummary> albums;
        QString sort;
    };
    // The steps change the list alone, the sort alone, or both, so a result cached for one of the
    // two cannot pass for the other. Sorting the first list by title, for example, gives Aardvark,
    // Alpha, Beta, while by artist it gives Alpha, Aardvark, Beta.
    const QList<Step> steps{
        {{album("Beta", "Bee"), album("Alpha", "Ant"), album("Aardvark", "Bee")}, "artistAlbum"},
        {{album("Beta", "Bee"), album("Alpha", "Ant"), album("Aardvark", "Bee")}, "albumTitle"},
        {{album("Beta", "Bee"), album("Alpha", "Ant"), album("Zeta", "Aal")}, "albumTitle"},
        {{album("Beta", "Bee"), album("Alpha", "Ant"), album("Zeta", "Aal")}, "artistAlbumDescending"},
        // Already in artistAlbum order: shown as it came.
        {{album("Zeta", "Aal"), album("Alpha", "Ant"), album("Beta", "Bee")}, "artistAlbum"},
    };
    for (const Step& step : steps) {
        model.setAlbums(step.albums);
        state.setAlbumSortRaw(step.sort);
        // Sorted without any knowledge of earlier steps, and used for the captions as well, so
        // order and captions are checked against the same list.
        const QList<AlbumSummary> expected =
            AlbumBrowseSort::sorted(step.albums, AlbumBrowseSort::keyFromStoredText(step.sort));
        EXPECT_EQ(names(state.gridAlbums()), names(expected)) << step.sort.toStdString();
        EXPECT_EQ(state.tilePresentations(), AlbumGridTilePresentation::buildMap(expected, false));
    }
}

// Titles and artists that change under unchanged keys, in place or with the list shifted: the order
// is collated afresh, and a list handed out before a change keeps its albums.
TEST_F(AlbumGridStateTest, TextsChangedUnderKeptKeysSortAfresh)
{
    QList<AlbumSummary> base;
    // The number is padded with a zero to two digits, giving T00 to T11, so that title order
    // equals input order; unpadded, T10 would sort before T2. The remainder by 4 spreads the
    // twelve albums over four artists with three titles each, so artist ties occur.
    for (int i = 0; i < 12; ++i)
        base.append(album(QStringLiteral("T%1").arg(i, 2, 10, QChar(u'0')), QStringLiteral("Artist %1").arg(i % 4)));
    const auto edited = [&](auto&& change) {
        QList<AlbumSummary> list = base;
        change(list);
        return list;
    };
    struct Step {
        const char* name;
        QList<AlbumSummary> albums;
        QString sort;
    };
    // The new texts are chosen to move an album as far as possible: "Zz" goes behind T11, "A0"
    // ahead of T00, and "Aaron" ahead of "Artist 0". A position reused from the previous order
    // would leave the album visibly in the wrong place.
    const QList<Step> steps{
        {"first list", base, "albumTitle"},
        {"title moves to the end", edited([](auto& l) { l[3].album = QStringLiteral("Zz"); }), "albumTitle"},
        {"title back", base, "albumTitle"},
        {"artist moves to the front", edited([](auto& l) { l[5].artist = QStringLiteral("Aaron"); }), "artistAlbum"},
        {"list shifted and a title changed", edited([](auto& l) {
             // Moving the first album to the end shifts the others up by one, so index 7 now holds
             // the former T08. Position and text change together, and a comparison of old and new
             // lists by index alone would mismatch nearly everywhere.
             l.move(0, 11);
             l[7].album = QStringLiteral("A0");
         }),
         "albumTitle"},
        {"reversed", edited([](auto& l) { std::reverse(l.begin(), l.end()); }), "artistAlbumDescending"},
    };
    AlbumGridState state(model, settings, scheduler);
    for (const Step& step : steps) {
        // QList shares its data between copies until one of them is written to. Holding a copy
        // across the update, with its names taken beforehand, shows that the state does not write
        // into a list it has already handed out.
        const QList<AlbumSummary> held = state.gridAlbums();
        const QStringList heldNames = names(held);
        model.setAlbums(step.albums);
        state.setAlbumSortRaw(step.sort);
        const QList<AlbumSummary> expected =
            AlbumBrowseSort::sorted(step.albums, AlbumBrowseSort::keyFromStoredText(step.sort));
        EXPECT_EQ(names(state.gridAlbums()), names(expected)) << step.name;
        EXPECT_EQ(state.tilePresentations(), AlbumGridTilePresentation::buildMap(expected, false)) << step.name;
        EXPECT_EQ(names(held), heldNames) << step.name;
    }
}

TEST_F(AlbumGridStateTest, CustomListWithoutReorderIgnoresSearchAndSort)
{
    AlbumGridState::Options options;
    // The list is deliberately in neither title nor artist order and holds nothing that fits the
    // query, so any sorting or filtering would change the result. The model's own three albums
    // must not appear either.
    options.albums = QList<AlbumSummary>{album("Zed", "z"), album("Alpha", "a")};
    options.skipsBrowseReorder = true;
    AlbumGridState state(model, settings, scheduler, options);
    state.setAlbumSortRaw(QStringLiteral("albumTitle"));
    state.setSearchQuery(QStringLiteral("nothing matches"));
    EXPECT_EQ(names(state.gridAlbums()), (QStringList{"Zed/z", "Alpha/a"}));
    EXPECT_EQ(state.gridContentHeadline(), std::nullopt);
    EXPECT_EQ(state.gridContentSubtitle(), std::nullopt);
    EXPECT_TRUE(state.ownsNavigationChrome());
}

TEST_F(AlbumGridStateTest, SubtitleHeadlineAndCompactToolbar)
{
    model.setAlbums({album("Only", "One")});
    AlbumGridState state(model, settings, scheduler);
    state.refresh();
    EXPECT_EQ(state.gridContentSubtitle(), QStringLiteral("1 album"));
    // Changing the model updates the subtitle without another refresh. Zero takes the plural form,
    // and the singular is for exactly one.
    model.setAlbums({});
    EXPECT_EQ(state.gridContentSubtitle(), QStringLiteral("0 albums"));
    EXPECT_EQ(state.gridContentHeadline(), QStringLiteral("Albums"));

    AlbumGridState::Options blankHeadline;
    // The headline is looked for in steps: a blank content headline gives way to the trimmed
    // navigation title, and a blank navigation title gives way to "Albums". "  Library  "
    // therefore shows as "Library".
    blankHeadline.contentHeadline = QString();
    blankHeadline.navigationTitle = QStringLiteral("  Library  ");
    EXPECT_EQ(AlbumGridState(model, settings, scheduler, blankHeadline).gridContentHeadline(), QStringLiteral("Library"));
    blankHeadline.navigationTitle = QStringLiteral("   ");
    EXPECT_EQ(AlbumGridState(model, settings, scheduler, blankHeadline).gridContentHeadline(), QStringLiteral("Albums"));

    // The toolbar is compact below a width of 640, with 640 itself excluded. The viewport width
    // decides when it is known; at 0 the host width is used instead, so 0 and 500 is compact but
    // 700 and 500 is not. With both at 0 nothing is known yet and the full toolbar is used.
    for (auto [viewport, host, compact] : {std::tuple{639.9, 0.0, true}, {640.0, 0.0, false}, {0.0, 0.0, false},
                                           {0.0, 500.0, true}, {700.0, 500.0, false}}) {
        state.setViewportWidth(viewport);
        state.setBrowseDetailContentWidth(host);
        EXPECT_EQ(state.usesCompactBrowseToolbar(), compact) << viewport << " " << host;
    }
}

TEST_F(AlbumGridStateTest, ArtworkStaysPreviewWhileIndexingAndSharpensOnceAfter)
{
    AlbumGridState state(model, settings, scheduler);
    model.setIsIndexing(true);
    EXPECT_EQ(state.effectiveBrowseArtworkLoadMode(), BrowseArtworkLoadMode::previewOnly);
    // Asking for sharpening during indexing has no effect and is not remembered: the token stays
    // 0, and a second request after indexing has ended raises it to 1.
    state.sharpenBrowseArtworkIfReady();
    EXPECT_EQ(state.browseArtworkSharpenToken(), 0u);
    model.setIsIndexing(false);
    state.sharpenBrowseArtworkIfReady();
    EXPECT_EQ(state.browseArtworkSharpenToken(), 1u);
    EXPECT_EQ(state.effectiveBrowseArtworkLoadMode(), BrowseArtworkLoadMode::previewAndFull);
    // The limit is a point on the scheduler's own clock, one second ahead. Nothing advances that
    // clock here, so the freeze is still running at the check and holds the mode at previews
    // although indexing is over.
    state.setFreezeLiveMorphMetricsUntilUptime(scheduler.clock().monotonicSeconds() + 1);
    EXPECT_EQ(state.effectiveBrowseArtworkLoadMode(), BrowseArtworkLoadMode::previewOnly);
}

TEST_F(AlbumGridStateTest, NonBlankQueryCollapsesTheExpansion)
{
    AlbumGridState state(model, settings, scheduler);
    // The expansion is named by artist first, then title. A query of spaces counts as blank and
    // leaves it open, while "al" closes it even though the title "Alpha" contains that text.
    model.albumsExpanded = ArtworkKey{QStringLiteral("Ant"), QStringLiteral("Alpha")};
    state.setSearchQuery(QStringLiteral("   "));
    EXPECT_TRUE(model.albumsExpanded);
    state.setSearchQuery(QStringLiteral("al"));
    EXPECT_FALSE(model.albumsExpanded);
}

// ---- Expansion panel state ----

TEST(AlbumGridExpansionPanelStateTest, DeferredContentArrivesOneTurnLaterOnlyForItsAlbum)
{
    ManualScheduler scheduler;
    AlbumGridExpansionPanelState state(scheduler);
    const LibraryNavigation::AlbumsExpansion a{"Abba", "Gold"}, b{"Bee", "Beta"};
    Track track;
    track.title = QStringLiteral("One");

    // The last argument defers the content: the expansion is taken over at once, while the tracks
    // stay empty and marked as loading until the scheduler runs. Without it, as in the final part,
    // nothing has to be run.
    state.apply(a, {track}, false, true);
    EXPECT_TRUE(state.tracksLoading());
    EXPECT_TRUE(state.tracks().isEmpty());
    scheduler.runDue();
    EXPECT_FALSE(state.tracksLoading());
    EXPECT_EQ(state.tracks().size(), 1);

    // A then B: only B's content is written.
    state.apply(a, {track}, false, true);
    // Both requests are made before the scheduler runs, so the first one's track would appear
    // under the second album if its swap were not dropped. The empty track list afterwards is the
    // second album's real content, as loading has ended.
    state.apply(b, {}, false, true);
    scheduler.runDue();
    EXPECT_EQ(state.expansion(), b);
    EXPECT_TRUE(state.tracks().isEmpty());
    EXPECT_FALSE(state.tracksLoading());

    // The expansion changed by a direct write: the swap writes nothing.
    state.apply(a, {track}, false, true);
    // Writing the expansion directly starts no load of its own, and the waiting swap finds another
    // album than its own. It leaves the tracks alone and the loading mark as well, which is why
    // that is still set after the run.
    state.setExpansion(b);
    scheduler.runDue();
    EXPECT_TRUE(state.tracksLoading());

    // Closing cancels a pending swap and clears the row.
    state.setExpandedRowIndex(3);
    // A swap is left pending and the panel closed before it runs. If closing did not cancel it,
    // the run would put the track back into a closed panel.
    state.apply(a, {track}, false, true);
    state.apply(std::nullopt, {}, false, false);
    scheduler.runDue();
    EXPECT_EQ(state.expansion(), std::nullopt);
    EXPECT_TRUE(state.tracks().isEmpty());
    EXPECT_EQ(state.expandedRowIndex(), std::nullopt);

    // Re-applying the same state notifies nobody.
    state.apply(a, {track}, false, false);
    // The spies are created after the first apply, so they count just the signals of the repeated
    // one.
    QSignalSpy expansionSpy(&state, &AlbumGridExpansionPanelState::expansionChanged);
    QSignalSpy tracksSpy(&state, &AlbumGridExpansionPanelState::tracksChanged);
    state.apply(a, {track}, false, false);
    EXPECT_EQ(expansionSpy.count() + tracksSpy.count(), 0);
}

// ---- Inline expansion placement ----

class AlbumGridExpansionPlacementTest : public ::testing::Test {
protected:
    // Ten albums by one artist, so the title order A0 to A9 matches the index. The placement
    // member already exists when this body runs; that works because its hooks read the album list
    // when they are called and take no copy of it.
    AlbumGridExpansionPlacementTest()
    {
        for (int i = 0; i < 10; ++i)
            albums.append(album(QStringLiteral("A%1").arg(i), QStringLiteral("x")));
        AlbumGridLiveDebug::setSinkForTesting([this](const QString& e, const QString& d) { log.append(e + u' ' + d); });
    }
    // The sink is shared beyond this object and its lambda holds a pointer to the fixture. Left in
    // place, it would write into a destroyed log as soon as another test produced a debug event.
    ~AlbumGridExpansionPlacementTest() override { AlbumGridLiveDebug::setSinkForTesting({}); }

    AlbumGridExpansionPlacement::Hooks hooks()
    {
        AlbumGridExpansionPlacement::Hooks h;
        // The explicit return type hands out the fixture's own list; without it the lambda would
        // return a copy. Tests can thus remove an album from the list and have the placement see
        // it.
        h.gridAlbums = [this]() -> const QList<AlbumSummary>& { return albums; };
        h.isScrollGateActive = [this] { return scrolling; };
        h.hasBulkSelection = [this] { return bulk; };
        h.clearBulkSelection = [this] { bulk = false; };
        // Closing takes two steps, clearing the model's expansion and closing the panel state, and
        // tests check both. The flag passed in makes no difference here.
        h.collapseAlbumsExpansion = [this](bool) {
            model.albumsExpanded.reset();
            model.albumGridExpansionPanelState.close();
        };
        h.openAlbumDetail = [this](const ArtworkKey& named) { const QString& a = named.album; detailOpened.append(a); };
        // Records the reason and the row, as in "idleFlush:1", so a test can tell why a scroll was
        // asked for as well as where it went.
        h.performEnsureVisible = [this](qint64 row, const QString& phase) { scrolled.append(phase + u':' + QString::number(row)); };
        // Yielded work goes to the manual scheduler, so a scroll request appears in the record
        // after runDue and not before.
        h.yieldThen = [this](std::function<void()> work) { scheduler.post(std::move(work)); };
        return h;
    }
    // Takes the two steps of opening an album: the placement notes the row, then the model names
    // the album. The row comes from the index and the column count, so index 5 in four columns
    // gives row 1; metrics therefore have to be set first.
    void expand(int index)
    {
        placement.assignGridExpandRow(albums[index]);
        model.albumsExpanded = ArtworkKey{albums[index].artist, albums[index].album};
    }
    // With a gap of 16 between tiles, five tiles of 180 make a row of 5 × 180 + 4 × 16 = 964. The
    // width tests vary the column count alone, which changes the row width in steps of 196.
    static AlbumGridMetrics columns(qint64 count, double tile = 180)
    {
        return {2000, count, tile, 16, 24};
    }

    ManualScheduler scheduler;
    LibraryModel model{scheduler};
    QList<AlbumSummary> albums;
    bool scrolling = false;
    bool bulk = false;
    QStringList detailOpened, scrolled, log;
    // Declared last because it takes the model and hooks that refer to the other members. It is
    // built after them and destroyed before them.
    AlbumGridExpansionPlacement placement{model, hooks()};
};

TEST_F(AlbumGridExpansionPlacementTest, FlatRowsAndInlineWidth)
{
    placement.setMetrics(columns(4));
    placement.syncAlbumRowIndices();
    QList<qint64> rows;
    // The default of -1 keeps an album that has no entry apart from one in row 0. With four
    // columns the ten albums fill two rows and leave two in the third.
    for (const AlbumSummary& a : albums)
        rows.append(placement.albumRowIndexByKey().value(a.albumKey, -1));
    EXPECT_EQ(rows, (QList<qint64>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2}));

    placement.setMetrics(columns(5)); // row 964, usable 924
    EXPECT_FALSE(placement.supportsAlbumGridInlineExpansion());
    placement.setMetrics(columns(6)); // usable 1100
    EXPECT_TRUE(placement.supportsAlbumGridInlineExpansion());

    // One album is expanded and the detail of another is opened, so the expansion has to close
    // whichever album it belonged to.
    expand(1);
    placement.openAlbumDetailFromGrid(albums[2]);
    EXPECT_EQ(detailOpened, QStringList{"A2"});
    EXPECT_FALSE(model.albumsExpanded);
}

TEST_F(AlbumGridExpansionPlacementTest, DisplacementAndGrowthFollowUp)
{
    placement.setMetrics(columns(4));
    EXPECT_EQ(placement.albumGridExpansionRowDisplacement(), 0);
    // Until a height has been measured the displacement is 246. A measured panel of 200 replaces
    // that estimate and gives 206, six more than the panel itself.
    expand(5);
    EXPECT_EQ(model.albumGridExpansionPanelState.expandedRowIndex(), 1);
    EXPECT_EQ(placement.albumGridExpansionRowDisplacement(), 246);
    // The row left pending by this first measurement is taken and thrown away, so the checks that
    // follow see only what their own height changes cause.
    placement.notePanelHeight(200);
    (void)placement.takePendingExpansionPanelFollowUpRow();
    EXPECT_EQ(placement.albumGridExpansionRowDisplacement(), 206);
    placement.notePanelHeight(224);
    EXPECT_EQ(placement.takePendingExpansionPanelFollowUpRow(), std::nullopt);
    // The height goes back to 200 first, so that 225 is a growth of 25. Coming from 224 it would
    // be a growth of 1. Growing by 24 asks for no follow-up and growing by 25 does, which marks
    // the threshold.
    placement.notePanelHeight(200);
    placement.notePanelHeight(225);
    EXPECT_EQ(placement.takePendingExpansionPanelFollowUpRow(), 1);

    // The expanded album, index 5, is in row 1. Index 9 is in row 2 and so crosses rows, while
    // index 4 shares the row.
    EXPECT_TRUE(placement.isCrossRowGridExpansion(albums[9]));
    EXPECT_FALSE(placement.isCrossRowGridExpansion(albums[4]));

    // The expanded album filtered out of the list: the expansion closes; the height starts over.
    albums.remove(5);
    placement.reconcileAlbumExpansion(albums);
    EXPECT_FALSE(model.albumsExpanded);
    EXPECT_EQ(model.albumGridExpansionPanelState.expandedRowIndex(), std::nullopt);
    placement.noteExpandedRowChanged();
    EXPECT_EQ(placement.measuredExpansionPanelHeight(), 0);
}

TEST_F(AlbumGridExpansionPlacementTest, ExpansionWhileScrollingWaitsForRest)
{
    placement.setMetrics(columns(4));
    scrolling = true;
    // Index 6 in four columns is row 1, the row the recorded scroll must name. The expansion also
    // has to be in the model, since it is compared with the remembered one when the scroll is
    // finally applied.
    expand(6);
    placement.handleAlbumsExpansionScrollChange(LibraryNavigation::AlbumsExpansion{"x", "A6"});
    scheduler.runDue();
    EXPECT_TRUE(scrolled.isEmpty());

    scrolling = false;
    // Rest is announced by this call; lowering the flag alone scrolls nothing. The scroll itself
    // is yielded once more, hence the second run of the scheduler.
    placement.applyPendingExpansionScroll();
    scheduler.runDue();
    EXPECT_EQ(scrolled, QStringList{"idleFlush:1"});

    // Changed meanwhile: nothing scrolls.
    scrolling = true;
    placement.handleAlbumsExpansionScrollChange(LibraryNavigation::AlbumsExpansion{"x", "A6"});
    // A different album is expanded while the request for A6 is still waiting. Applying it would
    // scroll to a row the user has left, so the record must keep its single earlier entry.
    expand(0);
    scrolling = false;
    placement.applyPendingExpansionScroll();
    scheduler.runDue();
    EXPECT_EQ(scrolled, QStringList{"idleFlush:1"});
}

TEST_F(AlbumGridExpansionPlacementTest, BackgroundClickClearsBulkSelectionAndExpansion)
{
    placement.setMetrics(columns(4));
    // With nothing selected or expanded the call has nothing to clear and must not open anything.
    // The second call, with both set, has to clear the two together and not one per click.
    placement.dismissAlbumGridTransientChrome();
    EXPECT_FALSE(model.albumsExpanded);
    bulk = true;
    expand(0);
    placement.dismissAlbumGridTransientChrome();
    EXPECT_FALSE(bulk);
    EXPECT_FALSE(model.albumsExpanded);
}

} // namespace
