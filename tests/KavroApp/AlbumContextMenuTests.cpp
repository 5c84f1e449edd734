// The album menu: its items in each state, one copy per song whatever the caller holds, the
// album's folder, the removal request, and the menu as the live grid opens it on a right click;
// and what a tile's drag carries.
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/PointerEvents.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

using namespace kavro;

namespace {

using Item = TrackListMenuItem;

// One line per item: title, [symbol], (off) when disabled, (destructive); a submenu lists its
// children after " > ", separated by " | "; a divider is "-".
QString describe(const Item& item)
{
    // A divider returns before its other fields are read, so it comes out as "-" whatever title or
    // symbol it holds.
    if (item.kind == Item::Kind::divider)
        return QStringLiteral("-");
    QString line = item.title;
    if (!item.symbol.isEmpty())
        line += QStringLiteral(" [%1]").arg(item.symbol);
    if (!item.enabled)
        line += QStringLiteral(" (off)");
    if (item.destructive)
        line += QStringLiteral(" (destructive)");
    // Children go through this same function, so a disabled child keeps its mark inside the
    // parent's line, as in "Add to Playlist [music.note.list] > New Playlist… | - | No playlists
    // (off)".
    if (item.kind == Item::Kind::submenu) {
        QStringList children;
        for (const Item& child : item.children)
            children << describe(child);
        line += QStringLiteral(" > ") + children.join(QStringLiteral(" | "));
    }
    return line;
}

// Gives one string per item in menu order, so a failed comparison shows which entry differs rather
// than just that the menus do.
QStringList describe(const QList<Item>& items)
{
    QStringList lines;
    for (const Item& item : items)
        lines << describe(item);
    return lines;
}

// Keeps the order of the tracks, which lets a test check the play order of a queue as well as its
// content.
QStringList titles(const QList<Track>& tracks)
{
    QStringList out;
    for (const Track& track : tracks)
        out << track.title;
    return out;
}

// The list is taken by value, so sorting changes this copy and leaves the caller's list as it was.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Song n as a FLAC file and as an MP3 file of the same album.
QList<Track> twoCopiesOfEachSong(int songs, const QString& folder = QStringLiteral("/music/Band/Record"))
{
    QList<Track> tracks;
    // The copies of a song stand next to each other: song 1 as FLAC, song 1 as MP3, then song 2.
    // Three songs make six tracks.
    for (int n = 1; n <= songs; ++n)
        for (const QString& extension : {QStringLiteral("flac"), QStringLiteral("mp3")}) {
            Track track;
            // Both copies need their own id: song 3 gets 31 as FLAC and 32 as MP3.
            track.id = n * 10 + (extension == u"flac" ? 1 : 2);
            // The marker %2 stands twice and both are filled with n, so song 1 becomes
            // "/music/Band/Record/1 Song 1.flac" in the default folder.
            track.path = QStringLiteral("%1/%2 Song %2.%3").arg(folder).arg(n).arg(extension);
            // From here on the fields are the same for both copies. Id and path are all that tells
            // them apart, which is what makes them two copies of one song.
            track.title = QStringLiteral("Song %1").arg(n);
            track.artist = QStringLiteral("Band");
            track.album = QStringLiteral("Record");
            track.trackNumber = n;
            track.durationSeconds = 200 + n;
            tracks << track;
        }
    return tracks;
}

AlbumSummary record(qint64 trackCount = 3)
{
    AlbumSummary album;
    album.artist = QStringLiteral("Band");
    album.album = QStringLiteral("Record");
    // The key is derived from the same artist and album names the tracks carry, so it can be
    // looked up among the model's favourite keys.
    album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
    // The count is just what the caller states; no tracks are made to match it.
    album.trackCount = trackCount;
    return album;
}

// Finds an item by title and fails the test if there is none. The result is a reference, so with a
// temporary list either use it in the same statement, as the calls of action() do, or copy the
// item.
const Item& item(const QList<Item>& items, const QString& title)
{
    const Item* found = Item::find(items, {title});
    EXPECT_NE(found, nullptr) << title.toStdString();
    // Static, so the returned reference stays valid after the function ends when nothing was
    // found.
    static const Item none;
    return found ? *found : none;
}

// A library on disk with each song of one album in FLAC and in MP3, a real engine on an offline
// output, and the model on one manual clock.
class AlbumContextMenuTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>(scheduler);
        model->bootstrapCore();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without a
        // ready library or with a null engine.
        ASSERT_TRUE(model->isLibraryCoreReady());
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
    }
    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its menu open; it is closed while the
        // view that opened it still exists.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        // The view was given raw pointers to the engine and the model, so it has to go before
        // both. The base class cleans up last, once the model is gone.
        view.reset();
        engine.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }

    // Writes the tracks straight into the database, six rows for three songs. Call it before
    // showGrid when a test needs the menu to find the album's tracks in the library.
    void seedTwoCopiesOfEachSong(int songs)
    {
        QStringList values;
        // Song 1 as FLAC gives the row ('/music/Band/Record/1 Song 1.flac', 'Song 1', 'Band',
        // 'Record', 1, 201, ...). The text is quoted by hand, so paths and titles must not contain
        // a single quote.
        for (const Track& track : twoCopiesOfEachSong(songs))
            values << u"('%1', '%2', 'Band', 'Record', %3, %4, (SELECT id FROM library_folders))"_qs.arg(track.path, track.title)
                          .arg(track.trackNumber.value_or(0))
                          .arg(track.durationSeconds);
        // The folder must be inserted first, because each track row looks up its id with a
        // subquery on library_folders.
        sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/music', x'00', 'Music', 0, 1);"
               " INSERT INTO tracks (path, title, artist, album, track_number, duration_seconds, library_folder_id) VALUES "_qs
               + values.join(u',') + u';');
        // The browse index as indexing leaves it.
        model->db()->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        // The model was started before these rows existed, so any coverage answer cached until now
        // would be out of date.
        model->repository()->invalidateBrowseForeignKeyCoverageCache();
    }

    // Waits up to five seconds for the queue to reach this size. The manual scheduler does not run
    // by itself, so due work is run on each poll, while qWaitFor handles Qt events in between. If
    // both copies were queued, six entries would never equal three and the result would be false.
    bool queueHolds(qsizetype count)
    {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return engine->queue().size() == count;
        }, 5000);
    }

    // Shows the given albums in a real grid window. The fixture owns the view, so the reference is
    // valid until TearDown or the next call. The albums come from the argument, so a tile appears
    // even when the database has no tracks.
    AlbumGridView& showGrid(const QList<AlbumSummary>& albums)
    {
        model->setAlbums(albums);
        AlbumGridView::Services services;
        services.model = model.get();
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.artworkLoader = loader.get();
        services.engine = engine.get();
        services.motion = &motion;
        // Fixed answers for the surrounding window: both widths equal the measured one, the frame
        // takes nothing and there is no sidebar. The layout then depends on the size set below
        // alone.
        services.layoutEnvironment.authoritySample = [](double measured) {
            return AlbumGridViewportWidthAuthority::Sample{.paneWidth = measured, .visibleDetailWidth = measured};
        };
        services.layoutEnvironment.hostWindowFrameWidth = [] { return 0.0; };
        services.layoutEnvironment.sidebarColumnWidth = [] { return std::optional<double>(); };
        view = std::make_unique<AlbumGridView>(std::move(services));
        // The scroll bar's hinted width is added so that about 800 pixels remain for the tiles
        // beside it.
        view->resize(800 + view->verticalScrollBar()->sizeHint().width(), 600);
        view->show();
        // ASSERT macros return without a value, so they cannot be used in a function that returns
        // a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // Work the view has put on the manual clock waits until the clock moves; the events that
        // follow from it are handled next, before a test asks where a tile is.
        scheduler.advance(1);
        QApplication::processEvents();
        return *view;
    }

    // The view is null until showGrid has run, so call that first. The point is used as a position
    // in the grid's viewport.
    QPoint firstTileCentre() const { return view->tileRect(0, 0).center().toPoint(); }

    // Members are destroyed in reverse order, so the output, scheduler and devices outlive the
    // engine, loader and view declared below them. The loader's initializer also takes the
    // scheduler's address.
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    FixedMotionPreference motion;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<ArtworkBrowseLoader> loader =
        std::make_unique<ArtworkBrowseLoader>(ArtworkBrowseLoader::Library{}, nullptr, &scheduler);
    std::unique_ptr<AlbumGridView> view;
};

TEST_F(AlbumContextMenuTest, ItemsFollowTheFavouriteAndThePlaylists)
{
    const AlbumSummary album = record();
    const QStringList playback{
        u"Play [play.fill]"_qs,
        u"Shuffle Play [shuffle]"_qs,
        u"Play Next [text.line.first.and.arrowtriangle.forward]"_qs,
        u"Play After [text.line.last.and.arrowtriangle.forward]"_qs,
        u"-"_qs,
    };
    const QStringList tail{
        u"-"_qs,
        u"Edit Album Metadata\u2026 [pencil]"_qs,
        u"-"_qs,
        u"Show in File Manager [folder]"_qs,
        u"-"_qs,
        u"Remove Album\u2026 [trash] (destructive)"_qs,
    };

    const QList<Item> plain = AlbumContextMenu::items(*model, engine.get(), {album, {}});
    EXPECT_EQ(describe(plain),
              playback
                  + QStringList({u"Add to Playlist [music.note.list] > New Playlist\u2026 | - | No playlists (off)"_qs,
                                 u"-"_qs, u"Add to Favourite Albums [heart]"_qs})
                  + tail);

    // The spaces around the name are deliberate test data: the menu is expected to show the name
    // untrimmed, hence the wide gaps in "Add to   Road Trip  [music.note.list]" below.
    Playlist mix;
    mix.id = 4;
    mix.name = u"  Road Trip "_qs;
    Playlist smart = mix;
    smart.id = 9;
    smart.name = u"Loved"_qs;
    smart.kind = PlaylistKind::smart;
    model->setPlaylists({mix, smart});
    // Running the action changes the model, but a list of items already made keeps its old titles,
    // so the items are built again for the next check.
    item(AlbumContextMenu::items(*model, engine.get(), {album, {}}), u"Add to Favourite Albums"_qs).action();
    EXPECT_TRUE(model->favouriteAlbumKeys().contains(album.albumKey));

    const QList<Item> favourite = AlbumContextMenu::items(*model, engine.get(), {album, {}});
    EXPECT_EQ(describe(favourite),
              playback
                  + QStringList({u"Add to Playlist [music.note.list] > New Playlist\u2026 | - | Add to   Road Trip  [music.note.list] | Add to Loved [music.note.list]"_qs,
                                u"-"_qs, u"Remove from Favourite Albums [heart.slash]"_qs})
                  + tail);
    item(favourite, u"Remove from Favourite Albums"_qs).action();
    EXPECT_FALSE(model->favouriteAlbumKeys().contains(album.albumKey));
}

// Held tracks with an MP3 and a FLAC copy of every song: each command queues every song once.
TEST_F(AlbumContextMenuTest, HeldCopiesQueueEachSongOnceForEveryPlaybackItem)
{
    const QList<Track> held = twoCopiesOfEachSong(3);
    for (const QString& command : {u"Play"_qs, u"Shuffle Play"_qs, u"Play Next"_qs, u"Play After"_qs}) {
        SCOPED_TRACE(command.toStdString());
        // The old engine is destroyed before the new one is built, so two never share the output,
        // and each command starts from an empty queue.
        engine.reset();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        item(AlbumContextMenu::items(*model, engine.get(), {record(), held}), command).action();
        ASSERT_TRUE(queueHolds(3)) << engine->queue().size();
        // Play must keep the album's order. The other commands are compared after sorting, as a
        // shuffled queue may come in any order.
        if (command == u"Play")
            EXPECT_EQ(titles(engine->queue()), (QStringList{u"Song 1"_qs, u"Song 2"_qs, u"Song 3"_qs}));
        else
            EXPECT_EQ(sorted(titles(engine->queue())), (QStringList{u"Song 1"_qs, u"Song 2"_qs, u"Song 3"_qs}));
    }
}

TEST_F(AlbumContextMenuTest, RemoveAlbumOnlyAsksForTheAlbumsRemoval)
{
    // Copied into a value, because the list it comes from is a temporary that ends with this
    // statement.
    const Item remove = item(AlbumContextMenu::items(*model, engine.get(), {record(12), {}}), u"Remove Album\u2026"_qs);
    EXPECT_TRUE(remove.enabled);
    remove.action();
    ASSERT_TRUE(model->activeRemovalRequest().has_value());
    // The target is a variant; get_if gives null if the request is for something other than an
    // album.
    const auto* target = std::get_if<LibraryRemovalRequest::Album>(&model->activeRemovalRequest()->target);
    ASSERT_NE(target, nullptr);
    // No tracks were seeded, so the 12 can come from the album summary alone and not from counting
    // rows.
    EXPECT_EQ(*target, (LibraryRemovalRequest::Album{u"Band"_qs, u"Record"_qs, 12}));
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM tracks"_qs), u"0"_qs);
}

TEST(AlbumContextMenuFolderTest, TheDeepestFolderHoldingEveryTrack)
{
    const auto tracks = [](std::initializer_list<const char*> paths) {
        QList<Track> out;
        for (const char* path : paths) {
            Track track;
            track.path = QString::fromUtf8(path);
            out << track;
        }
        return out;
    };
    // Folders are compared by whole names: "/m/Band/Rec" and "/m/Band/Record" share "/m/Band",
    // although their text agrees up to "/m/Band/Rec". A ".." is resolved first, and one relative
    // path, or no tracks, leaves no folder at all.
    const struct {
        const char* name;
        QList<Track> tracks;
        std::optional<QString> folder;
    } cases[] = {
        {"one folder", tracks({"/m/Band/Record/1.flac", "/m/Band/Record/2.mp3"}), u"/m/Band/Record"_qs},
        {"disc folders", tracks({"/m/Band/Record/CD1/1.flac", "/m/Band/Record/CD2/1.flac"}), u"/m/Band/Record"_qs},
        {"a name that only starts alike", tracks({"/m/Band/Rec/1.flac", "/m/Band/Record/1.flac"}), u"/m/Band"_qs},
        {"nothing shared but the root", tracks({"/a/1.flac", "/b/2.flac"}), u"/"_qs},
        {"one track", tracks({"/m/x/../Band/1.flac"}), u"/m/Band"_qs},
        {"a relative path", tracks({"/m/Band/1.flac", "Band/2.flac"}), std::nullopt},
        {"no tracks", {}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlbumContextMenu::representingFolder(c.tracks), c.folder) << c.name;
}

TEST_F(AlbumContextMenuTest, AFolderGoneFromDiskSaysSoInTheUsersWords)
{
    // The temporary directory exists, but "Record" inside it is never created, so the path is sure
    // to be missing on any machine.
    QTemporaryDir gone;
    const QString folder = gone.path() + u"/Record"_qs;
    item(AlbumContextMenu::items(*model, engine.get(), {record(), twoCopiesOfEachSong(2, folder)}),
         u"Show in File Manager"_qs).action();
    EXPECT_EQ(model->lastError(), AlbumContextMenu::kRevealFailedMessage);

    // Without held tracks and nothing in the library for the album: nothing to show, nothing said.
    model->setLastError(std::nullopt);
    // The earlier message was cleared just before, so an error found after this action could come
    // from this action alone.
    item(AlbumContextMenu::items(*model, engine.get(), {record(), {}}), u"Show in File Manager"_qs).action();
    EXPECT_EQ(model->lastError(), std::nullopt);
}

// The live grid: a right click on a tile opens the album's menu; its Play resolves the album from
// the library, where every song has two copies, and plays each song once.
TEST_F(AlbumContextMenuTest, RightClickOnAGridTilePlaysEachSongOnce)
{
    seedTwoCopiesOfEachSong(3);
    AlbumGridView& grid = showGrid({record()});

    QMenu* menu = test::rightClickMenu(grid.viewport(), firstTileCentre());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), QString::fromLatin1(AlbumContextMenu::kMenuTitle));
    QAction* play = test::menuEntry(menu, u"Play"_qs);
    ASSERT_NE(play, nullptr);
    // Triggering the action directly does not close the menu as a click would, so the test closes
    // it itself.
    play->trigger();
    menu->close();
    ASSERT_TRUE(queueHolds(3)) << engine->queue().size();
    EXPECT_EQ(titles(engine->queue()), (QStringList{u"Song 1"_qs, u"Song 2"_qs, u"Song 3"_qs}));
}

// The items are made when the menu opens: a favourite chosen in one menu reads as one in the next.
TEST_F(AlbumContextMenuTest, TheGridMenuReadsTheFavouriteEachTimeItOpens)
{
    AlbumGridView& grid = showGrid({record()});
    QMenu* first = test::rightClickMenu(grid.viewport(), firstTileCentre());
    ASSERT_NE(first, nullptr);
    QAction* add = test::menuEntry(first, u"Add to Favourite Albums"_qs);
    ASSERT_NE(add, nullptr);
    add->trigger();
    first->close();
    ASSERT_TRUE(model->favouriteAlbumKeys().contains(record().albumKey));
    // The first menu must be gone before the next right click, since an open popup takes the mouse
    // input meant for the grid.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 3000));

    QMenu* second = test::rightClickMenu(grid.viewport(), firstTileCentre());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(test::menuEntry(second, u"Remove from Favourite Albums"_qs), nullptr);
    EXPECT_EQ(test::menuEntry(second, u"Add to Favourite Albums"_qs), nullptr);
}

// A screen reader presses an item through its accessible action, not the pointer: the menu closes
// all the same and the item runs (the missing folder is said).
TEST_F(AlbumContextMenuTest, AnItemPressedByAScreenReaderClosesTheMenu)
{
    // The rows name files under /music that exist in the database alone, so showing their folder
    // is expected to fail and leave the message checked at the end.
    seedTwoCopiesOfEachSong(1);
    AlbumGridView& grid = showGrid({record()});
    QMenu* menu = test::rightClickMenu(grid.viewport(), firstTileCentre());
    ASSERT_NE(menu, nullptr);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(accessible, nullptr);
    QAccessibleInterface* reveal = nullptr;
    for (int i = 0; i < accessible->childCount() && !reveal; ++i)
        if (QAccessibleInterface* child = accessible->child(i); child && child->text(QAccessible::Name) == u"Show in File Manager"_qs)
            reveal = child;
    ASSERT_NE(reveal, nullptr);
    ASSERT_NE(reveal->actionInterface(), nullptr);
    // Closing may delete the menu. The guarded pointer then turns null, and the wait accepts
    // either a deleted or a hidden menu.
    const QPointer<QMenu> guard(menu);
    reveal->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->isVisible(); }, 3000));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(model->lastError(), AlbumContextMenu::kRevealFailedMessage);
}

} // namespace

// A tile dragged off the live grid carries its album as a device-library item too, in both forms a
// device's row or shelf takes; jq reads the item's keys.
TEST_F(AlbumContextMenuTest, ATileDragCarriesItsAlbumAsADeviceLibraryItem)
{
    AlbumGridView& grid = showGrid({record()});
    QWidget* viewport = grid.viewport();
    const QPoint at = firstTileCentre();
    // Qt starts a drag after a minimum distance; four pixels more gets past it, so a distance of
    // 10 gives a move of 14.
    const QPoint away = at + QPoint(QApplication::startDragDistance() + 4, 0);
    QMouseEvent press(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &press);
    // A move event names no button as its cause, but the left one must be in the set of held
    // buttons for this to count as a drag.
    QMouseEvent move(QEvent::MouseMove, away, viewport->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    // The offscreen platform ends the drag at once; the drag object lives until the loop deletes it.
    auto* drag = grid.findChild<QDrag*>();
    ASSERT_NE(drag, nullptr);
    const QMimeData* data = drag->mimeData();
    ASSERT_NE(data, nullptr);
    const QByteArray json = data->data(u"application/json"_qs);
    EXPECT_EQ(data->data(u"com.quinbrelta.kavro.device-library-drop-list"_qs), json);
    QProcess jq;
    // The keys filter sorts, so the order in which they were written does not matter. It gives one
    // inner array per item, so the single inner array expected below also proves there is exactly
    // one item.
    jq.start(u"jq"_qs, {u"-c"_qs, u"[.items[] | keys], .items[0].albumTitle, .items[0].albumArtist"_qs});
    jq.write(json);
    // jq reads until its input ends, so without closing the channel it would keep waiting and the
    // test would time out.
    jq.closeWriteChannel();
    ASSERT_TRUE(jq.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(jq.readAllStandardOutput()).trimmed(),
              u"[[\"albumArtist\",\"albumKey\",\"albumTitle\",\"kind\"]]\n\"Record\"\n\"Band\""_qs);
}
