// The artist and genre menus and the headline menu on a temporary library and a real engine on the
// offline output: their item lists per state, what their play items queue, and what removal and
// the favourite toggle leave behind (read back with sqlite3 and the settings store).
#include "KavroApp/Browse/ArtistContextMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Browse/GenreContextMenu.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Home/HomeEstablishedHighlightsView.h"
#include "KavroApp/Home/HomePagedRows.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Search/SearchResultCells.h"
#include "KavroApp/Search/SearchView.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTest>

using namespace kavro;

namespace {

using Item = TrackListMenuItem;

// One line per item: title, symbol and state; submenus list their children indented.
QStringList describeMenu(const QList<Item>& items, const QString& indent = {})
{
    // An item becomes its title, then the symbol in brackets, then its state marks, so a disabled
    // entry one level down reads "  No playlists (off)". Tests compare these lines as a whole
    // list, so a missing, extra or moved item fails.
    QStringList lines;
    for (const Item& item : items) {
        // A divider is finished here. Its title, symbol and state are not looked at, so they can
        // never show up in an expected list.
        if (item.kind == Item::Kind::divider) {
            lines << indent + u"--"_qs;
            continue;
        }
        QString line = indent + item.title;
        if (!item.symbol.isEmpty())
            line += u" ["_qs + item.symbol + u']';
        if (!item.enabled)
            line += u" (off)"_qs;
        if (item.destructive)
            line += u" (destructive)"_qs;
        lines << line;
        if (item.kind == Item::Kind::submenu)
            lines << describeMenu(item.children, indent + u"  "_qs);
    }
    return lines;
}

// The fatal assertions need a function returning void, and they leave only this helper. A title
// that is not found marks the test as failed, but the test itself runs on to its next line.
void runMenuItem(const QList<Item>& items, const QStringList& path)
{
    // The pointer is used only within this call. Callers often pass a temporary list, which lives
    // until the call ends.
    const Item* item = Item::find(items, path);
    ASSERT_NE(item, nullptr) << path.join(u'/').toStdString();
    ASSERT_TRUE(item->action) << path.join(u'/').toStdString();
    item->action();
}

class BrowseContextMenusTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the engine is built on settings, which this fixture
        // does not declare itself.
        TemporaryLibraryTest::SetUp();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        model = std::make_unique<LibraryModel>(scheduler);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the model and the engine go while the base class's surroundings
        // still stand. Views made in a test body are locals, so they are already gone by now.
        model.reset();
        engine.reset();
        TemporaryLibraryTest::TearDown();
    }

    // Kept out of SetUp so that a test can also run with no library open, as the item list tests
    // and the start of the newest-action test do.
    void openLibrary()
    {
        model->bootstrapCore();
        // The insert below needs the library_folders table, so there is no point in going on
        // without a ready library.
        ASSERT_TRUE(model->isLibraryCoreReady());
        sqlite(u"INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/m', x'00', 'M', 5, 1);"_qs);
    }
    // Rows of (artist, album, genre, composer, track number, title) under the one folder, written
    // through the model's own connection (quick); what is read back goes through sqlite3.
    void seed(const QList<QStringList>& rows)
    {
        // The tests query the rows with sqlite3 straight after this call, so they count on the
        // write being finished when it returns.
        model->db()->dbWriter->write([&](Connection& db) {
            // The folder row comes from openLibrary, which must run before any seeding: the result
            // is dereferenced without a check.
            const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
            for (const QStringList& r : rows) {
                TrackRecord track;
                // The counter belongs to the fixture and is raised before use, so the first path
                // is /m/1.mp3 and a second seed call in the same test carries on without repeating
                // a path.
                track.path = u"/m/%1.mp3"_qs.arg(++paths);
                track.title = r[5];
                track.artist = r[0];
                track.album = r[1];
                // An empty genre or composer leaves the field unset instead of storing an empty
                // string.
                if (!r[2].isEmpty())
                    track.genre = r[2];
                if (!r[3].isEmpty())
                    track.composer = r[3];
                track.trackNumber = r[4].toInt();
                track.durationSeconds = 60;
                track.libraryFolderId = folder;
                track.insert(db);
            }
        });
    }
    // Track ids as sqlite3 lists them for the query.
    QList<qint64> ids(const QString& sql) const
    {
        // Empty parts are skipped because toLongLong turns an empty string into 0. A query without
        // rows therefore gives an empty list, not a list holding the id 0.
        QList<qint64> result;
        for (const QString& id : sqlite(sql).split(u'\n', Qt::SkipEmptyParts))
            result.append(id.toLongLong());
        return result;
    }
    QList<qint64> queueIds() const { return test::idsOf(engine->queue()); }
    // The block sits in the queue as one run, inside it (not at either end), the rest as it was.
    static bool insertedInside(const QList<qint64>& before, const QList<qint64>& after, const QList<qint64>& block)
    {
        // Tries each cut between two old entries: the block must start there, and the queue
        // without it must equal the old one. With before {1, 2} and block {9}, after {1, 9, 2}
        // passes at 1, while {9, 1, 2} and {1, 2, 9} fail. A queue of fewer than two entries has
        // no inside, so the answer is false.
        for (qsizetype at = 1; at < before.size(); ++at)
            if (after.mid(at, block.size()) == block && after.mid(0, at) + after.mid(at + block.size()) == before)
                return true;
        return false;
    }
    // Lets the menu worker's read land. The engine's scheduled work (moving past the files that do
    // not exist) stays on the manual clock: the queue stays as the menu left it.
    bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 10000); }
    // Lets every queued result arrive (none should change anything).
    void settle()
    {
        // Runs the event loop for about a tenth of a second. It is meant for checks that nothing
        // happens, where there is no condition to wait for.
        for (int i = 0; i < 20; ++i)
            QTest::qWait(5);
    }

    // The count matters only to the removal test, so the others leave it at 0. Fields not set here
    // keep their defaults.
    ArtistContextMenu::Inputs artist(const QString& name, int trackCount = 0) const
    {
        ArtistContextMenu::Inputs inputs;
        inputs.artistName = name;
        inputs.trackCount = trackCount;
        return inputs;
    }
    GenreContextMenu::Inputs genre(const QString& name, bool pinned = false, std::function<void()> toggle = {}) const
    {
        GenreContextMenu::Inputs inputs;
        inputs.genreName = name;
        inputs.isPinned = pinned;
        inputs.onTogglePin = std::move(toggle);
        return inputs;
    }

    // Members are destroyed in reverse order, so the output, scheduler and devices declared here
    // outlive the engine and the model that were given them, even if TearDown did not reset those
    // two.
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    int paths = 0;
};

// ---- Item lists ----

TEST_F(BrowseContextMenusTest, ArtistMenuItemsInOrderWithTheUnbuiltOnesDisabled)
{
    const QStringList expected = {
        u"Play [play.fill]"_qs,
        u"Shuffle Play [shuffle]"_qs,
        u"Play Next [text.line.first.and.arrowtriangle.forward]"_qs,
        u"Play After [text.line.last.and.arrowtriangle.forward]"_qs,
        u"--"_qs,
        u"Add image\u2026 [photo]"_qs,
        u"--"_qs,
        u"Remove Artist\u2026 [trash] (destructive)"_qs,
    };
    EXPECT_EQ(describeMenu(ArtistContextMenu::items(*model, engine.get(), artist(u"Band"_qs))), expected);
}

TEST_F(BrowseContextMenusTest, GenreMenuItemsFollowThePinnedStateAndThePlaylists)
{
    // The list is built anew on each call, so the second call sees the playlists put into the
    // model in between.
    const auto list = [&](bool pinned) { return describeMenu(GenreContextMenu::items(*model, engine.get(), genre(u"Rock"_qs, pinned))); };
    const QStringList head = {
        u"Play All [play.fill]"_qs,
        u"Shuffle All [shuffle]"_qs,
        u"Play Next [text.line.first.and.arrowtriangle.forward]"_qs,
        u"Play After [text.line.last.and.arrowtriangle.forward]"_qs,
        u"--"_qs,
        u"Add to Playlist [music.note.list]"_qs,
        u"  New Playlist\u2026"_qs,
        u"  --"_qs,
    };
    const QStringList tail = {
        u"--"_qs,
        u"Add image\u2026 [photo]"_qs,
        u"--"_qs,
        u"Remove Genre\u2026 [trash] (destructive)"_qs,
    };
    // Without playlists the submenu holds one disabled placeholder under its divider. The head
    // ends inside the submenu, which is why the next line is still indented.
    const QStringList unpinned = head + QStringList{u"  No playlists (off)"_qs, u"--"_qs, u"Add to Favourite Genres [star]"_qs} + tail;
    EXPECT_EQ(list(false), unpinned);

    Playlist mix;
    mix.id = 4;
    // The spaces and the ampersand are there to catch trimming or escaping. In the expected line,
    // "Add to" is followed by three spaces, one from the wording and two from the name, and the
    // bracket by two, one from the name and one from describeMenu.
    mix.name = u"  Late Night & Co "_qs;
    Playlist smart;
    smart.id = 9;
    smart.name = u"Smart one"_qs;
    model->setPlaylists({mix, smart});
    // Names go in unchanged, smart playlists included, in the model's order.
    const QStringList pinned = head + QStringList{u"  Add to   Late Night & Co  [music.note.list]"_qs,
                                                  u"  Add to Smart one [music.note.list]"_qs, u"--"_qs,
                                                  u"Remove from Favourite Genres [star.slash]"_qs} + tail;
    EXPECT_EQ(list(true), pinned);
}

TEST_F(BrowseContextMenusTest, HeadlineMenuTogglesTheExactGenreNameAndStoresTheList)
{
    // Without a genre as its subject the headline offers no menu at all.
    EXPECT_TRUE(BrowseHeadlineMenuContent::items(*model, engine.get(), std::nullopt).isEmpty());
    const BrowseHeadlineMenuSubject rock{u"Rock"_qs};
    // Title and action depend on whether the genre is pinned when the list is built, so each use
    // builds a new one. Position 7 counts every top-level entry: play items 0 to 3, a divider, the
    // playlist submenu as one entry, another divider, then the favourite. The title checks below
    // would catch a shift.
    const auto favouriteItem = [&] {
        const QList<Item> items = BrowseHeadlineMenuContent::items(*model, engine.get(), rock);
        return items.at(7);
    };
    model->pinGenre(u"rock"_qs); // another name: letter case counts
    EXPECT_EQ(favouriteItem().title, u"Add to Favourite Genres"_qs);
    favouriteItem().action();
    // A new favourite goes to the end of the list, and the settings hold the same names in the
    // same order as the model.
    EXPECT_EQ(model->pinnedGenreNames(), (QStringList{u"rock"_qs, u"Rock"_qs}));
    EXPECT_EQ(settings.stringListValue(u"pinnedGenreNames"_qs), (QStringList{u"rock"_qs, u"Rock"_qs}));
    EXPECT_EQ(favouriteItem().title, u"Remove from Favourite Genres"_qs);
    favouriteItem().action();
    // Removal is just as exact about letter case: "Rock" goes and "rock" stays.
    EXPECT_EQ(model->pinnedGenreNames(), QStringList{u"rock"_qs});
    EXPECT_EQ(settings.stringListValue(u"pinnedGenreNames"_qs), QStringList{u"rock"_qs});

    // Pinning an empty name or a pinned one stores nothing.
    settings.remove(u"pinnedGenreNames"_qs);
    // The key has just been removed from the settings, so a write by either call would bring it
    // back, even one that stored an unchanged list.
    model->pinGenre(QString());
    model->pinGenre(u"rock"_qs);
    EXPECT_FALSE(settings.contains(u"pinnedGenreNames"_qs));
}

// ---- Playback ----

TEST_F(BrowseContextMenusTest, ArtistPlayItemsQueueEveryTrackOfTheArtist)
{
    openLibrary();
    QList<QStringList> rows;
    // Twelve tracks to an album, 25 albums: song 13 is track 2 of "Album 1". The total lies far
    // above the 19 that genre queues are cut to, so a limit on artist queues would show.
    for (int i = 0; i < 300; ++i)
        rows.append({u"Band"_qs, u"Album %1"_qs.arg(i / 12), u"Rock"_qs, QString(), QString::number(i % 12 + 1), u"Song %1"_qs.arg(i)});
    rows.append({u"Other"_qs, u"Elsewhere"_qs, u"Rock"_qs, QString(), u"1"_qs, u"Not hers"_qs});
    seed(rows);
    // Albums sort as text, with "Album 10" before "Album 2", so the expected order is taken from
    // the database and not from the order of seeding.
    const QList<qint64> band = ids(u"SELECT id FROM tracks WHERE artist = 'Band' ORDER BY album, disc_number, track_number, title"_qs);
    ASSERT_EQ(band.size(), 300);
    const QList<Item> items = ArtistContextMenu::items(*model, engine.get(), artist(u"Band"_qs));

    runMenuItem(items, {u"Play"_qs});
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 300; }));
    EXPECT_EQ(queueIds(), band);
    // The tracks are read in the background, so each step waits for the exact size the queue
    // should reach, here the 300 already queued plus 300 more.
    runMenuItem(items, {u"Play After"_qs});
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 600; }));
    EXPECT_EQ(queueIds().mid(300), band);
    // Taken just before Play Next, since the check needs the queue as it stood without the new
    // block.
    const QList<qint64> before = queueIds();
    runMenuItem(items, {u"Play Next"_qs});
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 900; }));
    EXPECT_TRUE(insertedInside(before, queueIds(), band)); // after the current track, not at the end

    // The engine's shuffle keeps 19 of them.
    runMenuItem(items, {u"Shuffle Play"_qs});
    // The queue shrinks from 900 to 19, so shuffling replaces it and adds nothing to it. The order
    // is random, so only membership is checked.
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 19; }));
    for (qint64 id : queueIds())
        EXPECT_TRUE(band.contains(id)) << id;
    EXPECT_TRUE(engine->shuffleEnabled());
}

TEST_F(BrowseContextMenusTest, GenreAndComposerQueuesHoldTheirFirstNineteenTracks)
{
    openLibrary();
    // 25 Rock tracks over two artists, seeded out of order; 19 of them by one composer.
    QList<QStringList> rows;
    // Counting down makes the ids run against the sort order, so a read in id order would fail.
    // Songs 0 to 11 are Alpha's and 12 to 24 are Beta's. Song 24 is track 1 again, like Song 12,
    // and only the title separates them. The first 19 are thus Alpha's twelve, then Songs 12, 24
    // and 13 to 17.
    for (int i = 24; i >= 0; --i)
        rows.append({i < 12 ? u"Alpha"_qs : u"Beta"_qs, u"Record"_qs, u"Rock"_qs, i < 19 ? u"Clara"_qs : u"Felix"_qs,
                     QString::number(i % 12 + 1), u"Song %1"_qs.arg(i, 2, 10, QChar(u'0'))});
    // A twentieth track by Clara outside the genre. Gamma sorts last, so the limit of 19 drops it
    // from the composer queue, and as Jazz it must stay out of the Rock queue.
    rows.append({u"Gamma"_qs, u"Quiet"_qs, u"Jazz"_qs, u"Clara"_qs, u"1"_qs, u"Other genre"_qs});
    seed(rows);
    // The same order and limit that the genre and composer queues are expected to use. A change to
    // either in the app has to be repeated here.
    const QString order = u" ORDER BY artist, album, disc_number, track_number, title LIMIT 19"_qs;
    const QList<qint64> rock = ids(u"SELECT id FROM tracks WHERE genre = 'Rock'"_qs + order);
    const QList<qint64> clara = ids(u"SELECT id FROM tracks WHERE composer = 'Clara'"_qs + order);
    ASSERT_EQ(rock.size(), 19);
    ASSERT_EQ(clara.size(), 19);
    const QList<Item> items = GenreContextMenu::items(*model, engine.get(), genre(u"Rock"_qs));

    runMenuItem(items, {u"Play All"_qs});
    ASSERT_TRUE(waitFor([&] { return !engine->queue().isEmpty(); }));
    EXPECT_EQ(queueIds(), rock);
    runMenuItem(items, {u"Play After"_qs});
    // 19 already queued plus 19 more; Play Next then brings it to 57.
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 38; }));
    EXPECT_EQ(queueIds().mid(19), rock);
    const QList<qint64> before = queueIds();
    runMenuItem(items, {u"Play Next"_qs});
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 57; }));
    EXPECT_TRUE(insertedInside(before, queueIds(), rock));

    ContextPlaybackActions::playComposer(u"Clara"_qs, *model, *engine);
    // Down from 57, so playing a composer replaces the queue.
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 19; }));
    EXPECT_EQ(queueIds(), clara);
    // A composer shuffle draws only from those 19.
    ContextPlaybackActions::shuffleComposer(u"Clara"_qs, *model, *engine);
    // The queue already holds 19 entries, so its size cannot tell when the shuffle has landed. The
    // shuffle flag can, because nothing earlier in this test turns it on.
    ASSERT_TRUE(waitFor([&] { return engine->shuffleEnabled(); }));
    QList<qint64> shuffled = queueIds();
    // The shuffled order is not fixed, so both lists are sorted and compared as sets of ids.
    std::sort(shuffled.begin(), shuffled.end());
    QList<qint64> sortedClara = clara;
    std::sort(sortedClara.begin(), sortedClara.end());
    EXPECT_EQ(shuffled, sortedClara);
}

TEST_F(BrowseContextMenusTest, TheNewestMenuActionWinsAndFailuresOrNothingLeaveTheQueue)
{
    // No library: nothing plays and nothing is said.
    runMenuItem(ArtistContextMenu::items(*model, engine.get(), artist(u"Band"_qs)), {u"Play"_qs});
    ContextPlaybackActions::playGenre(u"Rock"_qs, *model, *engine);
    settle();
    EXPECT_TRUE(engine->queue().isEmpty());
    EXPECT_FALSE(model->lastError());

    openLibrary();
    QList<QStringList> rows;
    // 400 tracks against a single Folk track give the first read far more to do than the second.
    for (int i = 0; i < 400; ++i)
        rows.append({u"Band"_qs, u"Big %1"_qs.arg(i / 20), u"Rock"_qs, QString(), QString::number(i % 20 + 1), u"S%1"_qs.arg(i)});
    rows.append({u"Solo"_qs, u"One"_qs, u"Folk"_qs, QString(), u"1"_qs, u"Only"_qs});
    seed(rows);
    const QList<qint64> folk = ids(u"SELECT id FROM tracks WHERE genre = 'Folk'"_qs);

    // The artist's long read starts first; the genre chosen after it is all that reaches the engine.
    int plays = 0;
    // Counts the plays that reach the engine. The queue alone would look right even if the artist
    // had played first and then been replaced by the genre.
    engine->onInteractionEvent = [&](const QString& name, const PlaybackEngine::InteractionFields&) {
        plays += name == u"playback.playAlbumTracks";
    };
    // The two actions run back to back without the event loop in between, so the artist's result
    // cannot be delivered before the genre is chosen.
    runMenuItem(ArtistContextMenu::items(*model, engine.get(), artist(u"Band"_qs)), {u"Play"_qs});
    runMenuItem(GenreContextMenu::items(*model, engine.get(), genre(u"Folk"_qs)), {u"Play All"_qs});
    ASSERT_TRUE(waitFor([&] { return !engine->queue().isEmpty(); }));
    // The genre's track is in the queue by now. This gives the outdated artist result time to
    // arrive and do harm if it were not dropped.
    settle();
    EXPECT_EQ(queueIds(), folk);
    EXPECT_EQ(plays, 1);

    // An empty genre does nothing; a failing read says why and keeps the queue.
    ContextPlaybackActions::playGenre(u"Polka"_qs, *model, *engine);
    settle();
    EXPECT_EQ(queueIds(), folk);
    EXPECT_FALSE(model->lastError());
    // Taking the table away makes the next read fail. It stays away, so nothing after this may
    // rely on the tracks.
    sqlite(u"ALTER TABLE tracks RENAME TO tracks_away;"_qs);
    ContextPlaybackActions::playNextGenre(u"Folk"_qs, *model, *engine);
    ASSERT_TRUE(waitFor([&] { return model->lastError().has_value(); }));
    EXPECT_FALSE(model->lastError()->isEmpty());
    EXPECT_EQ(queueIds(), folk);
}

// ---- Removal ----

TEST_F(BrowseContextMenusTest, RemovalItemsOnlyAskForConfirmationWithTheHostsCounts)
{
    openLibrary();
    seed({{u"Band"_qs, u"A"_qs, u"Rock"_qs, QString(), u"1"_qs, u"One"_qs},
          {u"Band"_qs, u"A"_qs, u"Rock"_qs, QString(), u"2"_qs, u"Two"_qs}});
    // The genre menu takes its count from the model's genre list, which has to be loaded after the
    // seeding for Rock to count 2.
    model->reloadBrowseMetadata(false);
    // The count and all ids in one text, to be compared at the end.
    const QString before = sqlite(u"SELECT count(*), group_concat(id) FROM tracks"_qs);

    // The host's count goes in unchanged, whatever the library holds.
    runMenuItem(ArtistContextMenu::items(*model, engine.get(), artist(u"Band"_qs, 7)), {u"Remove Artist\u2026"_qs});
    ASSERT_TRUE(model->activeRemovalRequest());
    // Gives null when the request is for something other than an artist, which the assertion then
    // reports.
    const auto* target = std::get_if<LibraryRemovalRequest::Artist>(&model->activeRemovalRequest()->target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->name, u"Band"_qs);
    EXPECT_EQ(target->trackCount, 7);

    // A genre takes its count from the genre list; one not listed counts 0.
    struct Case {
        QString genre;
        int expectedCount;
    };
    // The first genre request replaces the artist's and the second replaces the first, with no
    // dismissal in between.
    for (const Case& c : {Case{u"Rock"_qs, 2}, Case{u"Polka"_qs, 0}}) {
        runMenuItem(GenreContextMenu::items(*model, engine.get(), genre(c.genre)), {u"Remove Genre\u2026"_qs});
        const auto* genreTarget = std::get_if<LibraryRemovalRequest::Genre>(&model->activeRemovalRequest()->target);
        ASSERT_NE(genreTarget, nullptr);
        EXPECT_EQ(genreTarget->name, c.genre);
        EXPECT_EQ(genreTarget->trackCount, c.expectedCount);
    }
    // Neither asking nor dismissing may touch the tracks; only then does the text still match.
    model->dismissLibraryRemoval();
    EXPECT_EQ(sqlite(u"SELECT count(*), group_concat(id) FROM tracks"_qs), before);
}

// ---- Hosts ----

// Opens the widget's context menu as a right-click does and returns the popup it opened.
QMenu* rightClickForMenu(QWidget* widget)
{
    // The event carries the widget's centre both in its own and in screen coordinates, as a real
    // click would, and sendEvent delivers it before returning.
    QContextMenuEvent event(QContextMenuEvent::Mouse, widget->rect().center(), widget->mapToGlobal(widget->rect().center()));
    QApplication::sendEvent(widget, &event);
    // The menu may open a little later, so this polls for up to five seconds. It stays null if no
    // menu appears, and callers must check for that before using it.
    QMenu* menu = nullptr;
    QTest::qWaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }, 5000);
    return menu;
}

// Separators are left out, so the lists compared with this say nothing about dividers. Disabled
// entries are included.
QStringList menuActionTexts(const QMenu& menu)
{
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts.append(action->text());
    return texts;
}

TEST_F(BrowseContextMenusTest, HomeAndSearchArtistTilesOpenTheArtistMenu)
{
    openLibrary();
    QList<QStringList> rows;
    for (int i = 0; i < 5; ++i)
        rows.append({u"Band"_qs, u"A"_qs, u"Rock"_qs, QString(), QString::number(i + 1), u"S%1"_qs.arg(i)});
    seed(rows);
    // Made by hand and given to both views, so the tiles do not depend on the library's own artist
    // list. The seeded rows are there for Play, which reads the tracks by artist.
    ArtistSummary band;
    band.artist = u"Band"_qs;
    band.trackCount = 5;
    const QStringList expected = {u"Play"_qs, u"Shuffle Play"_qs, u"Play Next"_qs, u"Play After"_qs, u"Add image\u2026"_qs,
                                  u"Remove Artist\u2026"_qs};

    // Search: the artist cell of the results on screen.
    SearchResults results;
    results.artists = {band};
    // Section, query and results are all in the model before the view is made, so it comes up with
    // the results on screen.
    model->navigation.setSection(LibraryNavigation::Section::search);
    model->setContentSection(LibraryNavigation::Section::search);
    model->setSearchQuery(u"band"_qs);
    model->setSearchResults(results);
    // Declared ahead of both views that are given it, so it outlives them.
    FixedMotionPreference motion{true};
    SearchView search(*model, engine.get(), scheduler, motion);
    search.resize(1000, 700);
    search.show();
    // Tiles have to exist and be visible before one can be clicked, and the view may need a few
    // turns of the event loop for that.
    ASSERT_TRUE(waitFor([&] { return search.artistGrid().tiles().size() == 1 && search.artistGrid().tiles()[0]->isVisible(); }));
    QMenu* menu = rightClickForMenu(search.artistGrid().tiles()[0]);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), u"Artist menu"_qs);
    EXPECT_EQ(menuActionTexts(*menu), expected);
    menu->actions().first()->trigger(); // Play
    menu->close();
    // Five tracks in the queue show that the tile's menu is wired to the engine and not just
    // listed correctly.
    ASSERT_TRUE(waitFor([&] { return engine->queue().size() == 5; }));
    search.hide();

    // Home: a preferred artist tile.
    FixedColorSchemeSource scheme;
    // The theme and the environment come before the home view that is built on them, so they are
    // destroyed after it.
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment(*model, *engine, theme);
    model->setHomeArtists({band});
    HomeEstablishedHighlightsView home(environment, motion);
    home.resize(720, 1400);
    home.show();
    const HomeRankedCarousel& artists = home.row(HomeEstablishedHighlightsView::preferredArtists);
    ASSERT_TRUE(waitFor([&] { return artists.tiles().size() == 1 && artists.tiles()[0]->isVisible(); }));
    menu = rightClickForMenu(artists.tiles()[0]);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuActionTexts(*menu), expected);
    menu->close();
}

} // namespace

namespace {

// Matches the whole text exactly and gives null when there is no such entry.
QAction* actionTitled(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST_F(BrowseContextMenusTest, ImageItemsFollowTheStoredPictureAndRunTheModel)
{
    QTemporaryDir pictures;
    const QString png = pictures.filePath(u"face.png"_qs);
    QImage face(40, 30, QImage::Format_RGB32);
    face.fill(Qt::darkCyan);
    ASSERT_TRUE(face.save(png, "PNG"));
    // Stands in for the file dialog and answers at once with the picture written above. The path
    // is captured by value.
    model->setImageFilePicker([png] { return std::optional<QString>(png); });

    // The artist menu of a search result's artist tile, as a right-click opens it.
    ArtistSummary band;
    band.artist = u"Band"_qs;
    // The id names the stored file, so the picture is looked for as artist-42.jpg below.
    band.browseArtistId = 42;
    SearchResults results;
    results.artists = {band};
    model->navigation.setSection(LibraryNavigation::Section::search);
    model->setContentSection(LibraryNavigation::Section::search);
    model->setSearchQuery(u"band"_qs);
    model->setSearchResults(results);
    FixedMotionPreference motion{true};
    SearchView search(*model, engine.get(), scheduler, motion);
    search.resize(1000, 700);
    search.show();
    ASSERT_TRUE(waitFor([&] { return search.artistGrid().tiles().size() == 1 && search.artistGrid().tiles()[0]->isVisible(); }));
    QWidget* tile = search.artistGrid().tiles()[0];
    // Keeps just the picture entries by the lower-case word "image", which the play and removal
    // entries do not contain.
    const auto imageItems = [](const QMenu& menu) {
        QStringList texts;
        for (const QAction* action : menu.actions())
            if (action->text().contains(u"image"_qs))
                texts << action->text() + (action->isEnabled() ? QString() : u" (off)"_qs);
        return texts;
    };

    QMenu* menu = rightClickForMenu(tile);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(imageItems(*menu), QStringList{u"Add image\u2026"_qs});
    actionTitled(*menu, u"Add image\u2026"_qs)->trigger();
    menu->close();
    // Adding a picture finishes later, so the test waits for the revision to go from 0 to 1 before
    // looking for the file, which is stored as a JPEG although a PNG was picked.
    ASSERT_TRUE(waitFor([&] { return model->artistCustomArtRevision() == 1; }));
    EXPECT_TRUE(QFile::exists(supportFolder() + u"/ArtistCustomArt/artist-42.jpg"_qs));

    // The menu is opened again after each change, because its picture entries depend on what is
    // stored when it opens.
    menu = rightClickForMenu(tile);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(imageItems(*menu), (QStringList{u"Replace image\u2026"_qs, u"Remove custom image"_qs}));
    actionTitled(*menu, u"Remove custom image"_qs)->trigger();
    menu->close();
    // Removal is checked without waiting: by the time the action returns, the file is gone and the
    // revision has gone up once more.
    EXPECT_EQ(model->artistCustomArtRevision(), 2);
    EXPECT_FALSE(QFile::exists(supportFolder() + u"/ArtistCustomArt/artist-42.jpg"_qs));
    menu = rightClickForMenu(tile);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(imageItems(*menu), QStringList{u"Add image\u2026"_qs});
    menu->close();

    // The genre menu: add, then the default artwork back.
    const auto genreImageItems = [&] {
        // Also looks for "artwork", since the genre's entry for going back to the default does not
        // contain the word "image".
        QStringList titles;
        for (const Item& item : GenreContextMenu::items(*model, engine.get(), genre(u"Rock"_qs)))
            if (item.title.contains(u"image"_qs) || item.title.contains(u"artwork"_qs))
                titles << item.title + (item.enabled ? QString() : u" (off)"_qs);
        return titles;
    };
    runMenuItem(GenreContextMenu::items(*model, engine.get(), genre(u"Rock"_qs)), {u"Add image\u2026"_qs});
    ASSERT_TRUE(waitFor([&] { return model->genreCustomArtRevision() == 1; }));
    EXPECT_EQ(genreImageItems(), (QStringList{u"Replace image\u2026"_qs, u"Restore default artwork"_qs}));
    // This entry is in the list only while a picture is stored, so the list has to be built after
    // the picture has landed.
    runMenuItem(GenreContextMenu::items(*model, engine.get(), genre(u"Rock"_qs)), {u"Restore default artwork"_qs});
    EXPECT_EQ(model->genreCustomArtRevision(), 2);
    EXPECT_EQ(genreImageItems(), QStringList{u"Add image\u2026"_qs});
}

} // namespace
