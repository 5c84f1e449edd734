// The Playlists section the router builds over a library file, driven through the widgets the window
// holds: the grid's columns at 800 and 2400 wide, the cards built only in view, the count lines, the
// toolbar menu and the name prompt creating a playlist (checked with sqlite3), the card's rename and
// delete, the guide and the title row; the mosaic's slices; the sidebar's playlist rows; and the
// listening presets' counts and saved names.
#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"
#include "KavroApp/Browse/AlbumContextMenu.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Playlists/PlaylistCardView.h"
#include "KavroApp/Playlists/PlaylistCoverMosaic.h"
#include "KavroApp/Playlists/PlaylistGridDashedTile.h"
#include "KavroApp/Playlists/PlaylistListView.h"
#include "KavroApp/Playlists/SmartPlaylistFilterPickerView.h"
#include "KavroApp/Playlists/PlaylistGridSkeletonView.h"
#include "KavroApp/Search/SearchTextField.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/SmartPlaylistComposer/SmartPlaylistComposerView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Support/ScrollAreaFocus.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Playlists/ListeningContextPresets.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include "KavroTheme/Oklch.h"
#include "Support/NameKeyPython.h"
#include "Support/WaitInEventLoop.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <tuple>

using namespace kavro;
using Section = LibraryNavigation::Section;
using Case = PlaylistListView::ContentCase;

namespace {

// Answers the next modal dialog: replaces the field's text and presses the key in it. The answer
// runs inside the dialog's own event loop, once the dialog is the active modal widget.
void answerNextPrompt(const QString& text, int key = Qt::Key_Return, QString* seenDefault = nullptr,
                      QString* seenTitle = nullptr)
{
    // The calls that open a prompt block until it closes, so tests arm this timer first and then
    // make the call. The timer fires every 5 ms inside the dialog's loop and does nothing while no
    // modal QDialog is active. The timer is also the connection's context object, so the lambda
    // and the copies it holds go when the timer goes.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, key, seenDefault, seenTitle] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before any key is sent, so a tick during the typing cannot answer the same
        // prompt twice. deleteLater is needed because this lambda belongs to the timer's own
        // connection, and deleting the timer here would destroy the lambda while it still runs.
        timer->stop();
        timer->deleteLater();
        auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName));
        ASSERT_NE(field, nullptr);
        // The text and title are read before typing replaces the text. Both pointers may be null,
        // and a caller that passes one can read it once the blocking prompt call has returned.
        if (seenDefault)
            *seenDefault = field->text();
        if (seenTitle)
            *seenTitle = dialog->windowTitle();
        // With the old text selected, the first typed character replaces it: a field that starts
        // with "Old" and receives "Road Trip" ends as "Road Trip". Key events are used rather than
        // setText so that the field's normal editing path runs.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key(key));
    });
    timer->start();
}

// Answers the next name prompt with only spaces and Return, which leaves it open (its OK waits for a
// name), then Escape; *stayedOpen says whether Return left it up.
void answerBlankThenEscape(bool* stayedOpen)
{
    // The same polling scheme as answerNextPrompt, armed before the call that opens the prompt.
    // The result is written through the pointer before Escape is sent, so it is ready by the time
    // the blocked caller gets its answer. The pointed-to bool must live until then.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, stayedOpen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName));
        ASSERT_NE(field, nullptr);
        field->setText(u"   "_qs);
        QTest::keyClick(field, Qt::Key_Return);
        *stayedOpen = QApplication::activeModalWidget() == dialog && dialog->isVisible();
        // Ends the dialog's loop. Return on a blank field is expected to leave the prompt up, so
        // without Escape the call that opened it would stay blocked.
        QTest::keyClick(field, Qt::Key_Escape);
    });
    timer->start();
}

// Search's fold in Python, an independent reader: NFKC, the full case fold, and the marks over Latin and
// Greek letters removed (Unicode names the script of a letter).
const char16_t* const kPythonFold =
    u"import unicodedata as u\n"
    "def fold(s):\n"
    "    if s is None: return None\n"
    "    out, base = [], False\n"
    "    for c in u.normalize('NFD', u.normalize('NFKC', str(s)).casefold()):\n"
    "        if u.category(c) == 'Mn':\n"
    "            if not base: out.append(c)\n"
    "            continue\n"
    "        base = u.name(c, '').startswith(('LATIN', 'GREEK'))\n"
    "        out.append(c)\n"
    "    return u.normalize('NFC', ''.join(out))\n";

// Tests write rows straight into the library file with sqlite, tell the model to reload, then show
// a router over the model and read the widgets it builds. The model, environment, scheduler,
// router and engine are inherited from the base fixture. Rows written by hand stay unknown to the
// model until reload() has run.
class PlaylistsTest : public test::LibraryWindowTest {
protected:
    // Inserts tracks numbered 1 to count: ("Abba", "Gold", 3) gives titles Gold-1, Gold-2 and
    // Gold-3 at paths such as /m/Abba/Gold/1.mp3, 60 seconds long. The names go into the SQL text
    // as they are, so they must hold no apostrophe. The folder id comes from the row whose prefix
    // is '/m' and is null if there is no such row. The caller reloads the model afterwards.
    void seedAlbum(const QString& artist, const QString& album, int count)
    {
        QString sql;
        for (int n = 1; n <= count; ++n)
            sql += u"INSERT INTO tracks (path, title, artist, album, track_number, duration_seconds, library_folder_id)"
                   " VALUES ('/m/%1/%2/%3.mp3', '%2-%3', '%1', '%2', %3, 60,"
                   " (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs.arg(artist, album).arg(n);
        sqlite(sql);
    }
    // Playlists "P1".."Pn" straight into the file, then the model's reload.
    void seedPlaylists(int count)
    {
        // The recursive query starts at 1 and adds one while i is below the count, so 3 gives P1,
        // P2 and P3 with sort orders 1, 2 and 3. The starting row is produced before the limit is
        // tested, so the count must be at least 1: zero would still insert P1.
        sqlite(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
               " INSERT INTO playlists (name, created_at, sort_order, kind, is_live)"
               " SELECT 'P' || i, '2026-01-01 00:00:00', i, 'manual', 0 FROM n;"_qs.arg(count));
        reload();
    }
    // The playlist list is reloaded in the background, so the future is waited for here; a test
    // that read model->playlists() straight afterwards could otherwise see the list from before
    // its inserts.
    void reload()
    {
        model->reloadBrowseMetadata(false);
        waitFor(model->reloadPlaylistsInBackground());
    }
    void waitFor(QFuture<void> future)
    {
        // Polls the future through settle instead of blocking in waitForFinished, which would hold
        // up events queued for this thread. A failed ASSERT returns from this helper alone; the
        // calling test carries on.
        ASSERT_TRUE(settle([&] { return future.isFinished(); }));
    }
    // Tall enough that a dozen cards need no scroll bar at 800 wide.
    PlaylistListView* showPlaylists(int width = 800, int height = 1300)
    {
        // The section is selected before the router exists, so the router starts out on Playlists.
        // Assigning a new router destroys the previous one along with its views, so a view pointer
        // from an earlier call must not be used after this one.
        model->selectSection(Section::playlists, true);
        router = std::make_unique<MainSurfaceRouter>(*model, factories, environment.get(), motion, scheduler);
        router->resize(width, height);
        router->show();
        PlaylistListView* view = nullptr;
        const bool ok = settle([&] {
            view = router->findChild<PlaylistListView*>();
            return view && view->isVisible();
        });
        // EXPECT is used because an ASSERT cannot return from a function that yields a value. On a
        // timeout the failure is recorded and null is returned, which is why callers check the
        // pointer with ASSERT_NE before using it.
        EXPECT_TRUE(ok);
        return ok ? view : nullptr;
    }
    // Builds a set of one rule, "album equals the given name". For an album seeded with
    // seedAlbum("Abba", "Gold", 12), albumRules("Gold") therefore matches 12 tracks.
    static SmartPlaylistRules albumRules(const QString& album)
    {
        SmartPlaylistRules rules;
        SmartPlaylistRule rule;
        rule.field = SmartPlaylistRuleField::album;
        rule.op = SmartPlaylistRuleOperator::equals;
        rule.value = SmartPlaylistRuleValue::string(album);
        rules.rules = {rule};
        return rules;
    }
    // Lists names in the order builtCards() gives them. Cards outside the view are not built, so
    // the result covers the whole library only when the window is tall enough to show it.
    static QStringList cardNames(const PlaylistListView& view)
    {
        QStringList names;
        for (const PlaylistCardView* card : view.builtCards())
            names << card->playlist().name;
        return names;
    }
    // Opens the card's context menu and chooses the item; the menu is the window's active popup.
    void chooseFromCardMenu(PlaylistCardView& card, const QString& title)
    {
        // Queued, so this call returns at once and the request is handled from the event loop
        // while settle waits below. A direct emit would run the handler, and whatever loop the
        // menu needs, before the search for the popup could begin.
        QMetaObject::invokeMethod(
            &card, [&card] { Q_EMIT card.customContextMenuRequested(card.rect().center()); }, Qt::QueuedConnection);
        QMenu* menu = nullptr;
        // The condition assigns and tests in one step: activePopupWidget() is null until the menu
        // is up, and the cast also gives null for a popup that is no QMenu. The pointer that
        // satisfied the wait is the one used below.
        ASSERT_TRUE(settle([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
        for (QAction* action : menu->actions())
            if (action->text() == title) {
                // The popup is closed before the action runs because a popup holds the mouse and
                // keyboard, and actions such as Rename open a dialog that has to receive keys.
                // Returning here also ends the loop over the menu's actions, so the list is not
                // touched after the action has run.
                menu->close();
                action->trigger();
                return;
            }
        FAIL() << "no menu item " << title.toStdString();
    }

    // Each case's live card shows the count the independent reader gave (the case's own figure too).
    template <typename Case, std::size_t N>
    void expectLiveCounts(PlaylistListView* view, const Case (&cases)[N], const QStringList& oracle)
    {
        // The cases and the oracle's lines run in parallel, the first line belonging to the first
        // case. Callers must have checked that the sizes match, because at() does not accept an
        // index past the end.
        qsizetype n = 0;
        // Case is here the template parameter, the calling test's own local struct, and hides the
        // file's alias for the content cases. The struct has to offer name and expected, and the
        // name must be the one its playlist was created under, since the card is looked up by it.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int counted = oracle.at(n++).toInt();
            EXPECT_EQ(counted, c.expected);
            // Cards are looked up among the built ones, so the window must be tall enough to hold
            // them all. Twelve cases and the leading tile make 13 cells, four rows at 800 wide;
            // the callers ask for a height of 2400.
            const QList<PlaylistCardView*> cards = view->builtCards();
            const auto card = std::find_if(cards.cbegin(), cards.cend(),
                                           [&](const PlaylistCardView* card) { return card->playlist().name == QString::fromUtf8(c.name); });
            ASSERT_NE(card, cards.cend());
            // One track takes the singular: a count of 1 gives "1 track · live" and 6 gives "6
            // tracks · live". The number comes from the oracle, so the card is held to the
            // independent reading and not only to the table.
            const QString line = u"%1 %2 \u00B7 live"_qs.arg(counted).arg(counted == 1 ? u"track"_qs : u"tracks"_qs);
            // A live playlist's count may reach its card after the card has been built, so the
            // line is waited for and not read once. If the wait runs out, the message shows the
            // line the card ended on.
            EXPECT_TRUE(settle([&] { return (*card)->countLine() == line; }))
                << (*card)->countLine().toStdString() << " for " << line.toStdString();
        }
    }

    // The window's factories, with a stand-in playlist page so that a drill stays open.
    BrowseSurfaceFactories factories = [] {
        // Built by a lambda that runs while the fixture is constructed, so the set is complete
        // before showPlaylists hands it to the router. The window's own factories are kept except
        // for the playlist page.
        BrowseSurfaceFactories made = RootViewSeams::surfaceFactories();
        // An empty QWidget stands for the page, so a test that opens a playlist exercises the
        // navigation and the title row without the page's own loading.
        made.setDrillFactory<LibraryNavigation::DrillRoute::PlaylistDetail>(
            [](const LibraryNavigation::DrillRoute&, BrowseEnvironment*) { return new QWidget; });
        return made;
    }();
};

// The expected rows agree with one calculation. C is min(width, 1920) less 24 at either side; as
// many cells of at least 160 as fit 12 apart are taken, but no fewer than one, and they share what
// is left. For 800: C = 752, (752 + 12) / 172 gives 4 columns, and (752 - 3 x 12) / 4 = 179. For
// 2400: (1872 - 9 x 12) / 10 = 176.4, starting at (2400 - 1920) / 2 + 24 = 264.
TEST(PlaylistGridMetrics, ColumnsFollowTheWidthInAColumnOfAtMost1920Centred)
{
    struct Row {
        double width;
        int columns;
        double cell;
        double contentX;
    } rows[] = {
        {800, 4, 179, 24},       // C = 752
        {2400, 10, 176.4, 264},  // a 1920 column centred: C = 1872
        {1920, 10, 176.4, 24},
        {150, 1, 102, 24},       // narrower than one cell: still one column
        {388, 2, 164, 24},       // C = 340 = 2 x 164 + 12
    };
    // The cell width is compared with a tolerance because a value such as 176.4 has no exact
    // binary form; the column count is a whole number and must match exactly.
    for (const Row& row : rows) {
        const PlaylistGridMetrics m = PlaylistGridMetrics::forWidth(row.width);
        EXPECT_EQ(m.columns, row.columns) << row.width;
        EXPECT_NEAR(m.cellWidth, row.cell, 1e-9) << row.width;
        EXPECT_DOUBLE_EQ(m.contentX, row.contentX) << row.width;
    }
}

TEST(PlaylistListText, CountLineNamesTracksAndTheSmartKind)
{
    // The manual playlist gives only an id and a name and leaves kind and isLive at their
    // defaults, and its label carries no suffix. The other two are both smart and differ in isLive
    // alone, which decides between "live" and "snapshot".
    Playlist manual{1, u"Mix"_qs};
    Playlist live{2, u"Live"_qs};
    live.kind = PlaylistKind::smart;
    live.isLive = true;
    Playlist snapshot{3, u"Snap"_qs};
    snapshot.kind = PlaylistKind::smart;
    // Counts are keyed by playlist id, not by position. The singular is tried with a plain label
    // and with a suffix: id 1 reads "1 track", id 3 "1 track · snapshot".
    const QHash<qint64, qint64> counts{{1, 1}, {2, 12}, {3, 1}};
    EXPECT_EQ(PlaylistListText::trackCountLabel(manual, counts), u"1 track"_qs);
    EXPECT_EQ(PlaylistListText::trackCountLabel(live, counts), u"12 tracks \u00B7 live"_qs);
    EXPECT_EQ(PlaylistListText::trackCountLabel(snapshot, counts), u"1 track \u00B7 snapshot"_qs);
    EXPECT_EQ(PlaylistListText::trackCountLabel(manual, {}), u"0 tracks"_qs); // no count reads as 0
}

TEST(AlbumCoverMosaicLayout, SlicesForZeroToFiveAlbums)
{
    // The rectangle is wider than it is high, so a slice that mixed up width and height would not
    // match. Its halves are 50 and 40.
    const QRectF r(0, 0, 100, 80);
    const QList<QRectF> quarters{{0, 0, 50, 40}, {50, 0, 50, 40}, {0, 40, 50, 40}, {50, 40, 50, 40}};
    // With no albums the layout still gives the four quarters, the same as for four.
    EXPECT_EQ(AlbumCoverMosaicLayout::slices(0, r), quarters);
    EXPECT_EQ(AlbumCoverMosaicLayout::slices(1, r), (QList<QRectF>{{0, 0, 100, 80}}));
    EXPECT_EQ(AlbumCoverMosaicLayout::slices(2, r), (QList<QRectF>{{0, 0, 50, 80}, {50, 0, 50, 80}}));
    // With three albums the first takes the whole left half, 50 by 80, and the other two are
    // stacked in the right half, 50 by 40 each.
    EXPECT_EQ(AlbumCoverMosaicLayout::slices(3, r), (QList<QRectF>{{0, 0, 50, 80}, {50, 0, 50, 40}, {50, 40, 50, 40}}));
    EXPECT_EQ(AlbumCoverMosaicLayout::slices(4, r), quarters);
    EXPECT_EQ(AlbumCoverMosaicLayout::slices(5, r), quarters);

    // Five albums: only the first four are drawn; the cover stays square inside a wide space.
    QList<AlbumSummary> albums;
    // Albums are named "0" to "4" and their keys differ as well. Keeping the first four therefore
    // leaves "3" as the last one, and a list cut at the wrong end would show "4".
    for (int i = 0; i < 5; ++i) {
        AlbumSummary album;
        album.artist = u"A"_qs;
        album.album = QString::number(i);
        album.albumKey = u"a|"_qs + album.album;
        albums << album;
    }
    PlaylistCoverMosaic mosaic(nullptr, nullptr);
    mosaic.setAlbums(albums, 100);
    ASSERT_EQ(mosaic.albums().size(), 4);
    EXPECT_EQ(mosaic.albums().last().album, u"3"_qs);
    // The side is the shorter edge, 100, and the spare width is split evenly: (300 - 100) / 2 puts
    // the square at x = 100.
    EXPECT_EQ(PlaylistCoverMosaic::coverRect(QRectF(0, 0, 300, 100)), QRectF(100, 0, 100, 100));
}

TEST(PlaylistCoverMosaicPainting, PlaceholderWithoutAlbumsAndShadowAroundTheSquare)
{
    ThemeTokens tokens;
    tokens.foreground = Qt::white;
    tokens.muted = Qt::gray;
    PlaylistCoverMosaic mosaic(nullptr, nullptr);
    // The image starts fully transparent, so an alpha above zero at a pixel means that the mosaic
    // painted there.
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter, which ends the painting, before the pixels are
        // read below.
        QPainter painter(&image);
        mosaic.paint(painter, QRectF(40, 40, 120, 120), 8, tokens);
    }
    // The placeholder fills the rounded square (foreground at 8 %); the shadow shows just below it.
    EXPECT_GT(qAlpha(image.pixel(100, 45)), 0);
    // The square covers 40 to 160 on both axes, so y = 163 lies three pixels under its lower edge
    // and can be coloured by the shadow alone. The pixel at (5, 5) is 35 away from the square and
    // has to stay clear.
    EXPECT_GT(qAlpha(image.pixel(100, 163)), 0);
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);
    // The corner is clipped round: the very corner pixel of the square holds no fill.
    EXPECT_LT(qAlpha(image.pixel(40, 40)), qAlpha(image.pixel(100, 45)));
}

// The second row types a perfectly good name and presses Escape, so its empty answer comes from
// the key and not from the text. The first shows the trimming: "  Road Trip  " is answered as
// "Road Trip".
TEST(PlaylistNamePromptDialog, ReturnAnswersTrimmedEscapeAndBlankAnswerNothing)
{
    struct Row {
        QString typed;
        int key;
        std::optional<QString> expected;
    } rows[] = {
        {u"  Road Trip  "_qs, Qt::Key_Return, u"Road Trip"_qs},
        {u"Road Trip"_qs, Qt::Key_Escape, std::nullopt},
    };
    for (const Row& row : rows) {
        QString seenDefault, seenTitle;
        // Armed before request(), which returns only after the prompt has closed. The seen values
        // are filled in during that call and can be compared as soon as it returns.
        answerNextPrompt(row.typed, row.key, &seenDefault, &seenTitle);
        EXPECT_EQ(PlaylistNamePrompt::request(u"New Playlist"_qs, u"Create a saved ordered playlist."_qs, u"Old"_qs),
                  row.expected)
            << row.typed.toStdString();
        EXPECT_EQ(seenDefault, u"Old"_qs);
        EXPECT_EQ(seenTitle, u"New Playlist"_qs);
    }
}

// A blank name cannot be given: OK is disabled while the field holds only spaces, and Return there
// leaves the prompt open (before, OK closed it and nothing was made, with no word said).
TEST(PlaylistNamePromptDialog, OkWaitsForANameThatIsNotBlank)
{
    bool stayedOpen = false;
    QStringList okEnabled;
    auto* timer = new QTimer;
    timer->setInterval(5);
    // The lambda captures the test's locals by reference. They outlive its use because request()
    // below keeps this function's frame alive until the prompt is gone. The timer pointer is
    // captured by value.
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName));
        QPushButton* ok = nullptr;
        // The OK button is found by its label, so the comparison depends on that exact text. ok
        // stays null if no button carries it, which the assertion below reports.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == u"OK")
                ok = button;
        ASSERT_TRUE(field && ok);
        // Tries nothing, spaces, a letter between spaces and a tab. Only the third has something
        // left after trimming, which gives the expected off, off, on, off.
        for (const QString& typed : {QString(), u"   "_qs, u" a "_qs, u"\t"_qs}) {
            field->setText(typed);
            okEnabled.append(ok->isEnabled() ? u"on"_qs : u"off"_qs);
        }
        // The two spaces stay in the field when Return is refused, and "Mix" is typed after them.
        // The field then holds "  Mix", so the final answer "Mix" also shows that the text is
        // trimmed on the way out.
        field->setText(u"  "_qs);
        QTest::keyClick(field, Qt::Key_Return);
        stayedOpen = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
        QTest::keyClicks(field, u"Mix"_qs);
        QTest::keyClick(field, Qt::Key_Return);
    });
    timer->start();
    EXPECT_EQ(PlaylistNamePrompt::request(u"New Smart Playlist"_qs, u"M"_qs, {}), u"Mix"_qs);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(okEnabled, (QStringList{u"off"_qs, u"off"_qs, u"on"_qs, u"off"_qs}));
}

TEST(PlaylistNamePromptDialog, FieldIs260By24WithFocusAndTheFocusGoesBackAfterwards)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    window.show();
    // Keyboard focus belongs to the active window, so the window must be active before setFocus
    // can be relied on for the comparison at the end.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    QSize fieldSize;
    bool fieldFocused = false;
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        auto* field = dialog->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName));
        // Size and focus are copied out while the dialog is open, because the dialog has closed by
        // the time the checks below run.
        fieldSize = field->size();
        // Either sign counts. hasFocus() needs the dialog to be the active window, which the
        // window system may grant late, while focusWidget() tells which child the dialog will give
        // the focus to.
        fieldFocused = field->hasFocus() || dialog->focusWidget() == field;
        EXPECT_EQ(field->placeholderText(), u"Playlist name"_qs);
        // Rejecting closes the prompt as Cancel would and lets request() return with no name.
        dialog->reject();
    });
    timer->start();
    EXPECT_EQ(PlaylistNamePrompt::request(u"T"_qs, u"M"_qs, {}, &window), std::nullopt);
    EXPECT_EQ(fieldSize, QSize(260, 24));
    EXPECT_TRUE(fieldFocused);
    // window.focusWidget() remembers the focused child of that window, so the check holds whether
    // or not the window has become active again yet.
    EXPECT_EQ(window.focusWidget(), other);
}

// The table covers the accent and the plain look. An enabled button shows the accent in full under
// the pointer and at 0.82 otherwise; without an accent it goes from muted to the foreground at
// 0.78. When disabled, the accent, or else muted, is drawn at 0.38 even though the rows say
// hovered. The tokens' background stays at its default for these rows, which expect the plain
// mixes.
TEST(ShuffleAllButtonColour, FollowsAccentHoverAndEnabled)
{
    ThemeTokens tokens;
    tokens.foreground = QColor(250, 250, 250);
    tokens.muted = QColor(120, 120, 120);
    const QColor accent(200, 40, 40);
    struct Row {
        bool enabled;
        std::optional<QColor> accent;
        bool hovered;
        QColor expected;
    } rows[] = {
        {true, accent, true, accent},
        {true, accent, false, withOpacity(accent, 0.82)},
        {true, std::nullopt, true, withOpacity(tokens.foreground, 0.78)},
        {true, std::nullopt, false, tokens.muted},
        {false, accent, true, withOpacity(accent, 0.38)},
        {false, std::nullopt, true, withOpacity(tokens.muted, 0.38)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ShuffleAllButton::foregroundColor(tokens, row.enabled, row.accent, row.hovered), row.expected);
    // On a known page an enabled accent label reads at 4.5:1, a pale accent on a pale page too.
    ThemeTokens page = tokens;
    // Two backgrounds, two accents and both hover states make eight combinations. The pale accent
    // on the light page and the dark one on the dark page are the hard ones: drawn unchanged they
    // stand close to their background, so the colour has to be adjusted to reach 4.5.
    for (const QColor& background : {QColor(252, 250, 250), QColor(24, 22, 22)})
        for (const QColor& pale : {QColor(240, 150, 170), QColor(120, 40, 60)})
            for (const bool hovered : {false, true}) {
                page.background = background;
                EXPECT_GE(Oklch::contrastRatio(ShuffleAllButton::foregroundColor(page, true, pale, hovered), background), 4.5);
            }

    // A disabled button takes no hover even with the pointer over it.
    ShuffleAllButton button;
    button.setTokens(tokens);
    button.setEnabled(false);
    button.show();
    // The enter event is made by hand and sent directly, so the outcome does not depend on where
    // the real pointer is. sendEvent delivers it before returning, and the hover state can be read
    // at once.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&button, &enter);
    EXPECT_FALSE(button.isHovered());
    // The button was given no accent, so its disabled colour is the muted one at 0.38, matching
    // the last row of the table.
    EXPECT_EQ(button.currentColor(), withOpacity(tokens.muted, 0.38));
}

TEST_F(PlaylistsTest, GridAt800HasFourColumnsOf179AndAt2400TenOf176Point4Centred)
{
    seedPlaylists(12);
    PlaylistListView* view = showPlaylists(800);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->contentCase(), Case::grid);
    // The figures below rest on a viewport of the full 800. A scroll bar that took part of the
    // width would change every cell, so this is asserted before any geometry is compared. Twelve
    // playlists and the tile fill four rows of four columns at most.
    ASSERT_EQ(view->scrollArea().viewport()->width(), 800);
    EXPECT_EQ(view->metrics().columns, 4);
    EXPECT_DOUBLE_EQ(view->metrics().cellWidth, 179);
    // Cell 0 is the tile; the first row's cards sit in columns 1..3.
    EXPECT_EQ(view->gridTile().geometry().x(), 24);
    EXPECT_EQ(view->gridTile().width(), 179);
    const QList<PlaylistCardView*> cards = view->builtCards();
    ASSERT_GE(cards.size(), 3);
    // A column step is the cell and its gap, 179 + 12 = 191. The tile takes column 0, so the first
    // card stands at 24 + 191 = 215 and the third, in column 3, at 24 + 573 = 597.
    EXPECT_EQ(cards[0]->geometry().x(), 24 + 191);
    EXPECT_EQ(cards[2]->geometry().x(), 24 + 3 * 191);
    EXPECT_EQ(cards[0]->width(), 179);

    router->resize(2400, 1300);
    // The viewport follows the router's size through layout, so its new width is waited for before
    // the metrics are read.
    ASSERT_TRUE(settle([&] { return view->scrollArea().viewport()->width() == 2400; }));
    EXPECT_EQ(view->metrics().columns, 10);
    EXPECT_NEAR(view->metrics().cellWidth, 176.4, 1e-9);
    EXPECT_EQ(view->gridTile().geometry().x(), 264); // (2400 - 1920) / 2 + 24
    // Index 8 is the ninth card; with the tile in front of it, it is the tenth cell and so ends
    // the first row of ten. It is fetched again through card(id), which shows that the lookup by
    // id finds the same cell.
    PlaylistCardView* last = view->card(view->builtCards()[8]->playlist().id);
    // The step is 176.4 + 12 = 188.4, so the left edge is 264 + 1695.6 = 1959.6, rounded to 1960.
    EXPECT_EQ(last->geometry().x(), qRound(264 + 9 * 188.4)); // the tenth column
    // QRect::right() is the last pixel inside, so one is added to get the edge: 1960 + 176 = 2136.
    // That equals 264 + 1872, the right end of the content, so rounding the cells leaves the row
    // flush.
    EXPECT_EQ(last->geometry().right() + 1, qRound(264 + 9 * 188.4) + 176);
}

TEST_F(PlaylistsTest, OnlyTheCardsInViewAreBuilt)
{
    // 300 playlists and the tile make 301 cells, 76 rows at four columns, far more than a window
    // 700 high can show.
    seedPlaylists(300);
    PlaylistListView* view = showPlaylists(800, 700);
    ASSERT_NE(view, nullptr);
    const qsizetype built = view->builtCards().size();
    // The bounds are loose on purpose of being independent of the card's exact height: more than
    // one row's worth must exist, yet far fewer than 300.
    EXPECT_GT(built, 3);
    EXPECT_LT(built, 40);
    EXPECT_NE(view->card(model->playlists().first().id), nullptr);
    QScrollBar* bar = view->scrollArea().verticalScrollBar();
    // Moving the bar must build the cards at the end and drop those at the top. The checks follow
    // without settle, so the built set has to keep up with the bar's value directly. card(id)
    // gives null for a playlist whose card is not built.
    bar->setValue(bar->maximum());
    EXPECT_NE(view->card(model->playlists().last().id), nullptr);
    EXPECT_EQ(view->card(model->playlists().first().id), nullptr);
    EXPECT_LT(view->builtCards().size(), 40);
}

TEST_F(PlaylistsTest, CardsShowNameAndCountLinesOfManualLiveAndSnapshotPlaylists)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 12);
    seedAlbum(u"Solo"_qs, u"One"_qs, 1);
    reload();
    const std::optional<Playlist> mix = test::landed(model->createPlaylist(u"Mix"_qs));
    ASSERT_TRUE(mix);
    // The manual playlist gets its entry by SQL, behind the model's back, so the reload further
    // down is needed before its count can read 1.
    sqlite(u"INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT %1, id, 0 FROM tracks WHERE title = 'One-1';"_qs
               .arg(mix->id));
    // Live and snapshot are made with the same call and differ in the last argument. The albums
    // hold 12 tracks and 1 track, so the expected lines also tell the two playlists apart by
    // number.
    ASSERT_TRUE(model->createSmartPlaylist(u"Live"_qs, albumRules(u"Gold"_qs), true));
    ASSERT_TRUE(model->createSmartPlaylist(u"Snap"_qs, albumRules(u"One"_qs), false));
    reload();
    PlaylistListView* view = showPlaylists(800);
    ASSERT_NE(view, nullptr);
    QStringList lines;
    for (const PlaylistCardView* card : view->builtCards())
        lines << card->playlist().name + u": "_qs + card->countLine();
    EXPECT_EQ(lines, (QStringList{u"Mix: 1 track"_qs, u"Live: 12 tracks \u00B7 live"_qs, u"Snap: 1 track \u00B7 snapshot"_qs}));
    // The live playlist's covers are none (evaluated live), the others show their album.
    EXPECT_EQ(view->card(mix->id)->mosaic().albums().size(), 1);
}

// A text rule ignores letter case and accents beyond ASCII as well (Cyrillic, Greek with its final
// sigma, ß): each live card counts what search's fold in Python over the file's rows (sqlite3)
// counts, and what the table says.
TEST_F(PlaylistsTest, ATextRuleFindsItsWordInAnyLetterCaseOfAnyScript)
{
    // Nine rows: three spellings of one Russian title, three of one Greek title, two of a German
    // one and one unrelated. Some genres and composers are null, so that the negative rules are
    // tried on tracks with no value.
    const struct {
        const char* title;
        const char* genre;
        const char* composer;
    } songs[] = {
        {"Морская 0", "Рок", "Σίσυφος"}, {"морская 1", "рок", "ΣΊΣΥΦΟΣ"}, {"МОРСКАЯ 2", "РОК", nullptr},
        {"ΟΔΟΣ 0", "Pop", nullptr},      {"Οδός 1", "pop", nullptr},      {"οδος 2", "Jazz", nullptr},
        {"Straße", "Jazz", nullptr},     {"STRASSE", nullptr, nullptr},   {"Plain", "Jazz", "Someone"},
    };
    QString sql;
    int n = 0;
    // A null pointer becomes the bare word NULL and a text is wrapped in quotes. Quoting both
    // alike would store the text "NULL" and the rows without a value would be lost. The texts must
    // hold no apostrophe.
    const auto quoted = [](const char* text) { return text ? u"'"_qs + QString::fromUtf8(text) + u"'"_qs : u"NULL"_qs; };
    for (const auto& song : songs)
        sql += u"INSERT INTO tracks (path, title, artist, album, genre, composer, duration_seconds, library_folder_id)"
               " VALUES ('/m/a/%1.mp3', %2, 'Band', 'Album', %3, %4, 60, (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs
                   .arg(++n)
                   .arg(quoted(song.title), quoted(song.genre), quoted(song.composer));
    sqlite(sql);
    using F = SmartPlaylistRuleField;
    using O = SmartPlaylistRuleOperator;
    // Negative rules count tracks with no value as well. "Genre not рок" expects 6: nine rows less
    // the three that match, the row with a null genre included. "Composer not σίσυφος" expects 9 -
    // 2 = 7, six of them with no composer. The names serve to find the cards later, so they must
    // differ from one another.
    const struct {
        const char* name;
        F field;
        const char* column;
        O op;
        const char* value;
        int expected;
    } cases[] = {
        {"Title морская", F::title, "title", O::contains, "морская", 3},
        {"Title МОРСКАЯ 2 is", F::title, "title", O::equals, "морская 2", 1},
        {"Title not морская", F::title, "title", O::notContains, "МОРСКАЯ", 6},
        {"Title οδος", F::title, "title", O::contains, "οδος", 3},
        {"Title ΟΔΟΣ 0 is", F::title, "title", O::equals, "οδοσ 0", 1},
        {"Title οδός", F::title, "title", O::contains, "ΟΔΌΣ", 3},
        {"Title strasse", F::title, "title", O::equals, "strasse", 2},
        {"Title not straße", F::title, "title", O::notEquals, "STRASSE", 7},
        {"Genre рок", F::genre, "genre", O::equals, "рок", 3},
        {"Genre not рок", F::genre, "genre", O::notEquals, "РОК", 6},
        {"Composer σίσυφος", F::composer, "composer", O::contains, "σίσυφος", 2},
        {"Composer not σίσυφος", F::composer, "composer", O::notContains, "ΣΊΣΥΦΟΣ", 7},
    };
    // The same table feeds both sides: a live playlist in the app and a [column, operator, value]
    // triple for Python. The operator goes over as the text from toText, which the script uses as
    // a key into its tests.
    QJsonArray oracleCases;
    for (const auto& c : cases) {
        SmartPlaylistRules rules;
        SmartPlaylistRule rule;
        rule.field = c.field;
        rule.op = c.op;
        rule.value = SmartPlaylistRuleValue::string(QString::fromUtf8(c.value));
        rules.rules = {rule};
        ASSERT_TRUE(model->createSmartPlaylist(QString::fromUtf8(c.name), rules, true)) << c.name;
        oracleCases.append(QJsonArray{QString::fromLatin1(c.column), toText(c.op), QString::fromUtf8(c.value)});
    }
    // The independent count, by search's fold in Python.
    QProcess python;
    // Runs the script given with -c, so argv[1] is the library file and argv[2] the JSON cases.
    // The script folds a column's cells and the value alike and prints one count per case, in the
    // order of the table.
    python.start(u"/usr/bin/python3"_qs,
                 {u"-c"_qs,
                  QString::fromUtf16(kPythonFold) + u"import json, sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1])\n"
                  "f = fold\n"
                  "for column, op, value in json.loads(sys.argv[2]):\n"
                  "    cells = [f(r[0]) for r in db.execute('SELECT ' + column + ' FROM tracks')]\n"
                  "    v = f(value)\n"
                  "    test = {'equals': lambda x: x == v, 'not_equals': lambda x: x is None or x != v,\n"
                  "            'contains': lambda x: x is not None and v in x, 'not_contains': lambda x: x is None or v not in x}[op]\n"
                  "    print(sum(1 for x in cells if test(x)))\n"_qs,
                  databasePath(), QString::fromUtf8(QJsonDocument(oracleCases).toJson(QJsonDocument::Compact))});
    // waitForFinished is false both when the program could not start and when 30 seconds have gone
    // by, so either stops the test before any output is read.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The last print leaves a newline at the end. Without trimmed() the split would add an empty
    // line, and the size would be one more than the number of cases.
    const QStringList oracle = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u'\n');
    ASSERT_EQ(oracle.size(), qsizetype(std::size(cases)));
    reload();
    PlaylistListView* view = showPlaylists(800, 2400);
    ASSERT_NE(view, nullptr);
    expectLiveCounts(view, cases, oracle);
}

// "is" over artists and albums meets a name as the lists group it, whatever its capitals: "ΟΔΟΣ.COM"
// is "Οδος.com", "ΟΔΟΣ" "Οδός", "İLHAN" "ilhan", "STRASSE" "Straße", while "Beyonce" is another
// artist than "Beyoncé"; "has" finds what search finds ("beyonce" both). Each live card counts what
// Python counts in sqlite3's rows: the case fold with blanks and marks folded as the keys fold them
// for "is", search's fold for "has".
TEST_F(PlaylistsTest, ArtistAndAlbumRulesMeetANameInAnyCaseOfItsLetters)
{
    // Thirteen rows. The first two artists look alike but begin with different characters, the
    // micro sign and the Greek letter mu, and are expected to count as one.
    const struct {
        const char* artist;
        const char* album;
    } songs[] = {
        {"µ-Ziq", "Lunatic Harness"}, {"μ-Ziq", "Lunatic Harness"}, {"Οδος.com", "Νύχτα"}, {"ΟΔΟΣ.COM", "ΝΎΧΤΑ"},
        {"Kraftwerk", "Die Straße"},  {"KRAFTWERK", "DIE STRASSE"},  {"Plain", "Other"},
        {"İlhan Şen", "İstanbul"},    {"ilhan şen", "Ankara"},       {"Οδός", "Πέτρα"}, {"ΟΔΟΣ", "Πέτρα"},
        {"Beyoncé", "Resume"},        {"Beyonce", "Resume"},
    };
    QString sql;
    int n = 0;
    for (const auto& song : songs)
        sql += u"INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
               " VALUES ('/m/k/%1.mp3', 'Song %1', '%2', '%3', 60, (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs
                   .arg(++n)
                   .arg(QString::fromUtf8(song.artist), QString::fromUtf8(song.album));
    sqlite(sql);
    using F = SmartPlaylistRuleField;
    using O = SmartPlaylistRuleOperator;
    // Here "is" and "has" part ways. "Artist is beyonce" finds 1 row but "has beyonce" 2, as the
    // accent counts in the first alone. "Artist is οδος" finds the two rows of that name and not
    // the two ending in ".com", while "lacks ΟΔΟΣ" rules out all four: 13 - 4 = 9. "Album is not
    // die straße" leaves 13 - 2 = 11.
    const struct {
        const char* name;
        F field;
        const char* column;
        O op;
        const char* value;
        int expected;
    } cases[] = {
        {"Artist is ΟΔΟΣ.COM", F::artist, "artist", O::equals, "ΟΔΟΣ.COM", 2},
        {"Artist has µ-", F::artist, "artist", O::contains, "µ-", 2},
        {"Artist lacks ΟΔΟΣ", F::artist, "artist", O::notContains, "ΟΔΟΣ", 9},
        {"Album has STRASSE", F::album, "album", O::contains, "STRASSE", 2},
        {"Album is not die straße", F::album, "album", O::notEquals, "die straße", 11},
        {"Artist has ilhan", F::artist, "artist", O::contains, "ilhan", 2},
        {"Artist is İLHAN ŞEN", F::artist, "artist", O::equals, "İLHAN ŞEN", 2},
        {"Artist is οδος", F::artist, "artist", O::equals, "οδος", 2},
        {"Artist has beyonce", F::artist, "artist", O::contains, "beyonce", 2},
        {"Artist is beyonce", F::artist, "artist", O::equals, "beyonce", 1},
    };
    QJsonArray oracleCases;
    for (const auto& c : cases) {
        SmartPlaylistRules rules;
        SmartPlaylistRule rule;
        rule.field = c.field;
        rule.op = c.op;
        rule.value = SmartPlaylistRuleValue::string(QString::fromUtf8(c.value));
        rules.rules = {rule};
        ASSERT_TRUE(model->createSmartPlaylist(QString::fromUtf8(c.name), rules, true)) << c.name;
        oracleCases.append(QJsonArray{QString::fromLatin1(c.column), toText(c.op), QString::fromUtf8(c.value)});
    }
    QString error;
    // The script relies on the helper for its imports and for the artist and album functions that
    // make the grouping keys. The search fold is renamed to searched so that it can stand beside
    // the helper's own names; it does not call itself, so changing the def line is enough.
    const QStringList oracle = test::runNameKeyPython(
        QString::fromUtf16(kPythonFold).replace(u"def fold("_qs, u"def searched("_qs) + u"db = sqlite3.connect(sys.argv[1])\n"
        "for column, op, value in json.loads(sys.argv[2]):\n"
        "    key = (artist if column == 'artist' else album) if op in ('equals', 'not_equals') else searched\n"
        "    cells = [None if r[0] is None else key(r[0]) for r in db.execute('SELECT ' + column + ' FROM tracks')]\n"
        "    v = key(value)\n"
        "    test = {'equals': lambda x: x == v, 'not_equals': lambda x: x is None or x != v,\n"
        "            'contains': lambda x: x is not None and v in x, 'not_contains': lambda x: x is None or v not in x}[op]\n"
        "    print(sum(1 for x in cells if test(x)))\n"_qs,
        {databasePath(), QString::fromUtf8(QJsonDocument(oracleCases).toJson(QJsonDocument::Compact))}, error);
    // Must pass before expectLiveCounts indexes the lines. A script that failed gives no full set
    // of counts, and its error text is then shown here.
    ASSERT_EQ(oracle.size(), qsizetype(std::size(cases))) << error.toStdString();
    reload();
    PlaylistListView* view = showPlaylists(800, 2400);
    ASSERT_NE(view, nullptr);
    expectLiveCounts(view, cases, oracle);
}

// One name however it is spelled (two marks on a letter, a ligature, full-width letters, the dotted
// capital I, polytonic Greek, ß): the Songs field lists and a "Title contains" card counts what
// search's fold in Python finds in the file's rows (sqlite3), and the two agree.
TEST_F(PlaylistsTest, SearchAndATitleRuleFindANameHoweverItIsSpelled)
{
    // Sixteen titles in groups: four spellings of one Vietnamese title, then two, two, two, three
    // and two spellings of the next ones, and one unrelated. The group sizes are the expected
    // counts in the table below.
    const char* const titles[] = {
        "Tiếng Việt", "TIẾNG VIỆT", "Tieng Viet", "Tiéng Viét", "ﬁnale", "Finale", "Ｆｕｌｌ Ｗｉｄｔｈ", "Full Width",
        "İstanbul", "Istanbul", "Ἀθῆναι", "Αθήναι", "ΑΘΗΝΑΙ", "Straße", "Strasse", "Other",
    };
    QString sql;
    int n = 0;
    for (const char* title : titles)
        sql += u"INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
               " VALUES ('/m/a/%1.mp3', '%2', 'Band', 'Album', 60, (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs
                   .arg(++n)
                   .arg(QString::fromUtf8(title));
    sqlite(sql);
    // The Greek title is typed twice, once plain and once with its old accents, and both must find
    // the same 3 rows: the typed text is folded as well as the stored one.
    const struct {
        const char* typed;
        int expected;
    } cases[] = {
        {"tieng viet", 4}, {"finale", 2}, {"full width", 2}, {"istanbul", 2}, {"αθηναι", 3}, {"Ἀθῆναι", 3}, {"strasse", 2},
    };
    QJsonArray typed;
    for (const auto& c : cases) {
        SmartPlaylistRules rules;
        SmartPlaylistRule rule;
        rule.field = SmartPlaylistRuleField::title;
        rule.op = SmartPlaylistRuleOperator::contains;
        rule.value = SmartPlaylistRuleValue::string(QString::fromUtf8(c.typed));
        rules.rules = {rule};
        ASSERT_TRUE(model->createSmartPlaylist(u"Title "_qs + QString::fromUtf8(c.typed), rules, true)) << c.typed;
        typed.append(QString::fromUtf8(c.typed));
    }
    // Per typed text: the rows search finds (every typed word the start of a word of the title,
    // artist or album, or the whole text in one as SQLite's ASCII-blind LIKE finds it) and the rows
    // whose title holds it, both folded.
    QProcess python;
    // One line per typed text holds two numbers, the search count and the title rule's count. In
    // the search, a typed term of three or more characters may be the start of a word, while a
    // shorter one has to equal a whole word. low() moves only A to Z to lower case and leaves
    // other letters as they are.
    python.start(u"/usr/bin/python3"_qs,
                 {u"-c"_qs,
                  QString::fromUtf16(kPythonFold) + u"import json, re, sqlite3, sys\n"
                  "db = sqlite3.connect(sys.argv[1])\n"
                  "rows = list(db.execute('SELECT title, artist, album FROM tracks'))\n"
                  "word = lambda c: u.category(c)[0] in 'LNM' or u.category(c) == 'Co'\n"
                  "words = lambda s: ''.join(c if word(c) else ' ' for c in fold(s or '')).split()\n"
                  "low = lambda s: (s or '').translate({i: i + 32 for i in range(65, 91)})\n"
                  "for text in json.loads(sys.argv[2]):\n"
                  "    terms = [''.join(c for c in p if u.category(c)[0] in 'LNM') for p in re.split(r'[\\s\\-\\u2013\\u2014_]+', fold(text))]\n"
                  "    terms = [t for t in terms if t]\n"
                  "    held = lambda r: all(any(w.startswith(t) if len(t) > 2 else w == t for s in r for w in words(s)) for t in terms)\n"
                  "    liked = lambda r: any(low(text) in low(s) for s in r)\n"
                  "    print(sum(1 for r in rows if held(r) or liked(r)), sum(1 for r in rows if fold(text) in fold(r[0])))\n"_qs,
                  databasePath(), QString::fromUtf8(QJsonDocument(typed).toJson(QJsonDocument::Compact))});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QStringList oracle = QString::fromUtf8(python.readAllStandardOutput()).trimmed().split(u'\n');
    ASSERT_EQ(oracle.size(), qsizetype(std::size(cases)));

    reload();
    PlaylistListView* view = showPlaylists(800, 2400);
    ASSERT_NE(view, nullptr);
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Splits a line such as "4 4" into the search count and the rule count. Both are held
        // against the table first, so a mistake in the script shows up apart from one in the app.
        const QStringList counts = oracle.at(n++).split(u' ');
        EXPECT_EQ(counts.at(0).toInt(), c.expected) << "search, by Python";
        EXPECT_EQ(counts.at(1).toInt(), c.expected) << "title rule, by Python";
        const QList<PlaylistCardView*> cards = view->builtCards();
        const auto card = std::find_if(cards.cbegin(), cards.cend(), [&](const PlaylistCardView* card) {
            return card->playlist().name == u"Title "_qs + QString::fromUtf8(c.typed);
        });
        ASSERT_NE(card, cards.cend());
        // The plural is fixed because the smallest count in the table is 2.
        const QString line = u"%1 tracks \u00B7 live"_qs.arg(counts.at(1).toInt());
        EXPECT_TRUE(settle([&] { return (*card)->countLine() == line; })) << (*card)->countLine().toStdString() << " for " << line.toStdString();
    }

    // The same router moves on to Songs. The playlist view and its cards are not used after this
    // point.
    model->selectSection(Section::songs, true);
    SongsListView* songs = nullptr;
    ASSERT_TRUE(settle([&] { return (songs = router->findChild<SongsListView*>()) && songs->isVisible(); }));
    n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const int found = oracle.at(n++).split(u' ').at(0).toInt();
        // The field is emptied by keys and the complete list of 16 is waited for before the next
        // text is typed. Neighbouring cases share counts, such as 2 for "finale" and for "full
        // width", so rows left from the previous search could otherwise pass for a result.
        songs->searchField().selectAll();
        QTest::keyClick(&songs->searchField(), Qt::Key_Backspace);
        ASSERT_TRUE(settle([&] {
            // The scheduler's clock moves only as the test advances it. Stepping it on each poll
            // lets the pauses in the field and the model run out while settle delivers the events
            // that go with them.
            scheduler.advance(0.1);
            return model->songsBrowse.filterQuery().isEmpty() && !model->songsBrowse.isLoading()
                && model->songsBrowse.tracks().size() == qsizetype(std::size(titles));
        }));
        // Typed a character at a time; QTest's key names stop at ASCII.
        for (const QChar ch : QString::fromUtf8(c.typed))
            QTest::sendKeyEvent(QTest::Click, &songs->searchField(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        scheduler.advance(1); // past the field's pause before it searches
        // Four things must hold together: the model has taken up the complete typed text, it is
        // not loading, it holds the expected rows, and its total says the same. The query is
        // compared because a count alone could come from the text when it was only partly typed.
        EXPECT_TRUE(settle([&] {
            scheduler.advance(0.1);
            return model->songsBrowse.filterQuery() == QString::fromUtf8(c.typed) && !model->songsBrowse.isLoading()
                && model->songsBrowse.tracks().size() == found && model->songsBrowse.totalCount() == found;
        })) << "shown " << model->songsBrowse.tracks().size() << " of " << model->songsBrowse.totalCount() << ", Python " << found;
    }
}

TEST_F(PlaylistsTest, ASmartPlaylistNamedFromTheKeysOpensItsEditorOnANamedControlDrawn)
{
    // As the main window does for the process.
    ScrollAreaFocus::install();
    KeyboardFocusRing::install();
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 2);
    reload();
    PlaylistListView* view = showPlaylists(800);
    ASSERT_NE(view, nullptr);
    router->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(router.get()));
    QToolButton& button = view->newPlaylistMenuButton();
    button.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&button, Qt::Key_Shift); // the keys are in use

    // The prompt leaves no control focused; the editor opens once it has closed.
    answerNextPrompt(u"Keys Smart"_qs);
    // The menu entry is found by its object name and triggered directly. The prompt it opens is
    // answered by the timer armed on the line above.
    button.menu()->findChild<QAction*>(u"NewSmartPlaylistAction"_qs)->trigger();
    // Waits for the editor to exist and for the prompt to be gone. While a modal dialog is up it
    // keeps the router from receiving keys, so focus inside the editor could not be judged before
    // then.
    ASSERT_TRUE(settle([&] { return router->findChild<SmartPlaylistComposerView*>() && !QApplication::activeModalWidget(); }));
    router->activateWindow(); // as the window manager does once the prompt has gone
    SmartPlaylistComposerView* editor = nullptr;
    QWidget* focus = nullptr;
    const QWidget* ring = nullptr;
    // The lambda stores what it saw last in editor, focus and ring. The assertions after the wait
    // can then name the step that failed: no editor, focus elsewhere, or focus with no ring drawn.
    const bool drawn = settle([&] {
        editor = router->findChild<SmartPlaylistComposerView*>();
        focus = QApplication::focusWidget();
        ring = router->findChild<QWidget*>(u"keyboardFocusRing"_qs);
        return editor && editor->isVisible() && focus && editor->isAncestorOf(focus) && ring && ring->isVisible();
    });
    ASSERT_TRUE(editor && editor->isVisible()) << "no editor opened";
    ASSERT_TRUE(focus && editor->isAncestorOf(focus))
        << "the editor opened with the focus on " << (focus ? focus->metaObject()->className() : "nothing");
    // The focused control must have a name for assistive technology, so that a screen reader can
    // say where the keyboard has landed.
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty());
    ASSERT_TRUE(drawn) << "the editor opened with its focus drawn nowhere";
    // The focused widget's centre is mapped into the router's coordinates before it is compared
    // with the ring, since its own rect starts at zero wherever it stands in the window. The ring
    // has to enclose that control and not merely be visible.
    EXPECT_TRUE(ring->geometry().contains(focus->mapTo(router.get(), focus->rect().center())));

    // Its filter sheet, a window of its own, opened from the keys: its focus is drawn too.
    QTest::keyClick(focus, Qt::Key_Shift);
    editor->presentFilterPicker({});
    QWidget* picker = editor->filterPicker();
    ASSERT_TRUE(picker);
    const bool sheetDrawn = settle([&] {
        focus = QApplication::focusWidget();
        // The ring is looked for inside the sheet: as a separate window it needs one of its own,
        // and the router's ring cannot be drawn over it.
        ring = picker->findChild<QWidget*>(u"keyboardFocusRing"_qs);
        return focus && picker->isAncestorOf(focus) && ring && ring->isVisible();
    });
    ASSERT_TRUE(focus && picker->isAncestorOf(focus))
        << "the sheet opened with the focus on " << (focus ? focus->metaObject()->className() : "nothing");
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name).isEmpty());
    EXPECT_TRUE(sheetDrawn) << "the sheet opened with its focus on " << focus->metaObject()->className() << " drawn nowhere";
    // Closes the sheet before the fixture is torn down. The cast relies on the picker being a
    // QDialog.
    static_cast<QDialog*>(picker)->reject();
}

TEST_F(PlaylistsTest, ToolbarMenuCreatesThroughThePromptAndTheCardMenuRenamesAndDeletes)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 2);
    reload();
    PlaylistListView* view = showPlaylists(800);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->contentCase(), Case::guide);
    EXPECT_TRUE(view->guide().isVisible());
    EXPECT_TRUE(view->titleRow().isVisible()); // the menu stays with the guide

    QMenu* menu = view->newPlaylistMenuButton().menu();
    ASSERT_NE(menu, nullptr);
    // A disabled entry gets " (off)" added to its text, so one comparison covers the titles, their
    // order and that both can be chosen.
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text() + (action->isEnabled() ? u""_qs : u" (off)"_qs);
    EXPECT_EQ(titles, (QStringList{u"New Playlist"_qs, u"New Smart Playlist\u2026"_qs}));
    EXPECT_TRUE(view->gridTile().isEnabled());

    // Cancel and blank names create nothing.
    answerNextPrompt(u"x"_qs, Qt::Key_Escape);
    // newPlaylist() returns once its prompt has been answered, so the two attempts follow one
    // another and each consumes the answer armed just before it.
    view->newPlaylist();
    bool stayedOpen = false;
    answerBlankThenEscape(&stayedOpen);
    view->newPlaylist();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM playlists;"_qs), u"0"_qs);

    answerNextPrompt(u"  Road Trip "_qs);
    // The first action is New Playlist, as the list of titles above has established. The name is
    // typed with blanks around it and must be stored trimmed.
    menu->actions()[0]->trigger();
    // The file is waited for first and the view second, since the write and the model's new list
    // need not arrive together. The guide gives way to the grid once there is a playlist to show.
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT name FROM playlists;"_qs) == u"Road Trip"_qs; }));
    ASSERT_TRUE(settle([&] { return view->contentCase() == Case::grid && cardNames(*view) == QStringList{u"Road Trip"_qs}; }));
    EXPECT_FALSE(model->navigation.drill()); // created, not opened

    const qint64 id = model->playlists().first().id;
    // The playlist is given an entry so that the delete at the end has one to remove; on an empty
    // playlist the last check would prove nothing.
    sqlite(u"INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT %1, id, 0 FROM tracks LIMIT 1;"_qs.arg(id));

    // Rename: the dialog starts from the name; "Rename" with a new one renames.
    QString seenDefault, seenTitle;
    answerNextPrompt(u"Drive"_qs, Qt::Key_Return, &seenDefault, &seenTitle);
    chooseFromCardMenu(*view->card(id), u"Rename Playlist"_qs);
    EXPECT_EQ(seenDefault, u"Road Trip"_qs);
    EXPECT_EQ(seenTitle, u"Rename Playlist"_qs);
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT name FROM playlists;"_qs) == u"Drive"_qs; }));
    // Only spaces cannot be given as a name; the dialog closed then changes nothing.
    stayedOpen = false;
    answerBlankThenEscape(&stayedOpen);
    chooseFromCardMenu(*view->card(id), u"Rename Playlist"_qs);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(view->playlistPendingRename());
    EXPECT_EQ(sqlite(u"SELECT name FROM playlists;"_qs), u"Drive"_qs);

    // Delete: at once, entries too, and the guide returns with the last playlist gone.
    ASSERT_TRUE(settle([&] { return view->card(id) != nullptr; }));
    chooseFromCardMenu(*view->card(id), u"Delete Playlist"_qs);
    // The screen and the file are waited for separately. The guide may return before the delete
    // has been stored, so the guide alone does not show that the rows are gone.
    ASSERT_TRUE(settle([&] { return view->contentCase() == Case::guide; }));
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT COUNT(*) FROM playlists;"_qs) == u"0"_qs; }));
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM playlist_tracks;"_qs), u"0"_qs);
}

TEST_F(PlaylistsTest, CardOpensThePlaylistAndTheTitleRowHidesUnderTheDrillAndInOtherSections)
{
    seedPlaylists(2);
    PlaylistListView* view = showPlaylists(800);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->titleRow().isVisible());
    EXPECT_EQ(router->window()->windowTitle(), u"Playlists"_qs);
    PlaylistCardView* card = view->builtCards().first();
    const qint64 id = card->playlist().id;
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    ASSERT_TRUE(model->navigation.drill());
    // as<> gives null when another kind of route is open, so the pointer check also proves that
    // the click opened a playlist page. The id then shows that it is the clicked card's playlist.
    const auto* open = model->navigation.drill()->as<LibraryNavigation::DrillRoute::PlaylistDetail>();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->playlist.id, id);
    EXPECT_FALSE(view->ownsNavigationChrome());
    EXPECT_TRUE(view->titleRow().isHidden());
    // Closing the page must bring the title row back at once, and moving to another section must
    // hide it again. The same view object is kept throughout, so its row has to follow the
    // navigation in both directions.
    model->navigation.setDrill(std::nullopt);
    EXPECT_FALSE(view->titleRow().isHidden());
    model->setContentSection(Section::songs);
    EXPECT_TRUE(view->titleRow().isHidden());
}

TEST_F(PlaylistsTest, SkeletonsReplaceGridAndGuide)
{
    seedPlaylists(3);
    // Set before the view is built, so the view comes up with skeletons. Three playlists are
    // already loaded at this point, which shows that the forced state wins over content that is
    // ready.
    environment->setForceBrowseSkeletons(true);
    PlaylistListView* view = showPlaylists(800);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->contentCase(), Case::skeleton);
    EXPECT_TRUE(view->builtCards().isEmpty());
    EXPECT_EQ(view->skeleton().tileRects().size(), PlaylistGridSkeletonView::kTileCount);
    // 800 wide: 752 inside the paddings hold four columns of 179 (at least 160, 12 apart).
    EXPECT_DOUBLE_EQ(view->skeleton().tileRects()[1].width(), 179);
    EXPECT_EQ(view->skeleton().accessibleName(), u"Loading playlists"_qs);
}

TEST_F(PlaylistsTest, SidebarListsPlaylistsCreatesRenamesOpensAndReorders)
{
    seedPlaylists(3);
    SidebarPanelColumn sidebar(*environment, scheduler);
    // The sidebar is driven by snapshots, and the signature stands for the playlist list in them.
    // Here it is simply some text; after the list changes the test hands over a new signature,
    // computed as the window computes it.
    SidebarPanel snapshot;
    snapshot.playlistSignature = u"3"_qs;
    sidebar.setSnapshot(snapshot);
    sidebar.resize(260, 900);
    sidebar.show();
    const auto titles = [&] {
        // Rows of other sections are left out by title, so the seeded names must begin with P and
        // the one created later is listed by its full name.
        QStringList list;
        for (SidebarRow* row : sidebar.rows())
            if (row->title() == u"All Playlists"_qs || row->title().startsWith(u'P') || row->title() == u"Road Trip"_qs)
                list << row->title();
        return list;
    };
    EXPECT_EQ(titles(), (QStringList{u"All Playlists"_qs, u"P1"_qs, u"P2"_qs, u"P3"_qs}));
    sidebar.setPlaylistsExpanded(false);
    EXPECT_EQ(titles(), QStringList{u"All Playlists"_qs});

    // A blank name, never given, leaves the collapsed section collapsed; a name creates it last and expands.
    bool stayedOpen = false;
    answerBlankThenEscape(&stayedOpen);
    sidebar.createPlaylistFromSidebar();
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(sidebar.playlistsExpanded());
    answerNextPrompt(u" Road Trip "_qs);
    sidebar.createPlaylistFromSidebar();
    EXPECT_TRUE(sidebar.playlistsExpanded());
    // Listed once stored; the window hands the sidebar the new list.
    ASSERT_TRUE(settle([&] { return model->playlists().size() == 4; }));
    EXPECT_EQ(sqlite(u"SELECT name FROM playlists ORDER BY sort_order DESC LIMIT 1;"_qs), u"Road Trip"_qs);
    snapshot.playlistSignature = RootView::playlistSignature(model->playlists());
    sidebar.setSnapshot(snapshot);
    EXPECT_EQ(titles().last(), u"Road Trip"_qs);
    EXPECT_FALSE(model->navigation.drill());

    // Rename: the prompt starts from the name.
    QString seenDefault;
    answerNextPrompt(u"P1 renamed"_qs, Qt::Key_Return, &seenDefault);
    // The call returns after the prompt has been answered, so the default can be compared at once;
    // the stored name has to be waited for. The first playlist is recognised in the file by its
    // sort order, 1.
    sidebar.renamePlaylistFromSidebar(model->playlists().first());
    EXPECT_EQ(seenDefault, u"P1"_qs);
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT name FROM playlists WHERE sort_order = 1;"_qs) == u"P1 renamed"_qs; }));

    // A playlist row opens its page over the Playlists section.
    SidebarRow* p2 = sidebar.row(u"P2"_qs);
    ASSERT_NE(p2, nullptr);
    p2->activate();
    // The outcome of this wait is not checked here; if the section did not change in time, the
    // test goes on to examine the drill.
    settle([&] { return model->contentSection() == Section::playlists; });
    ASSERT_TRUE(model->navigation.drill());
    EXPECT_EQ(model->navigation.drill()->as<LibraryNavigation::DrillRoute::PlaylistDetail>()->playlist.name, u"P2"_qs);

    // The window's snapshot of that page moves the selection onto the same row widgets; leaving
    // the page gives it back to "All Playlists". (Rebuilding every row held up a large library.)
    snapshot.selectedSection = Section::playlists;
    snapshot.selectedPlaylistId = model->playlists().at(1).id;
    sidebar.setSnapshot(snapshot);
    // Compares pointers: the row must be the very widget from before, not a new one with the same
    // title. Only the selection may move.
    EXPECT_EQ(sidebar.row(u"P2"_qs), p2);
    EXPECT_TRUE(p2->isSelected());
    EXPECT_FALSE(sidebar.row(u"All Playlists"_qs)->isSelected());
    snapshot.selectedPlaylistId.reset();
    sidebar.setSnapshot(snapshot);
    EXPECT_EQ(sidebar.row(u"P2"_qs), p2);
    EXPECT_FALSE(p2->isSelected());
    EXPECT_TRUE(sidebar.row(u"All Playlists"_qs)->isSelected());

    // Dropping the first playlist after the third writes the new order.
    const Playlist first = model->playlists().first();
    // The drag is announced first, because finishPlaylistReorder takes only the place and needs to
    // know what is being moved. Place 3 is the gap after the third row counted with the dragged
    // row still in the list. Taking P1 renamed out of [P1 renamed, P2, P3, Road Trip] and putting
    // it there gives P2, P3, P1 renamed, Road Trip.
    sidebar.beginReorderDrag({SidebarReorderPayload::Kind::playlist, first.id}, first.name, u"music.note.list"_qs);
    sidebar.finishPlaylistReorder(3);
    ASSERT_TRUE(settle([&] {
        return sqlite(u"SELECT group_concat(name, ',') FROM (SELECT name FROM playlists ORDER BY sort_order);"_qs)
               == u"P2,P3,P1 renamed,Road Trip"_qs;
    }));
}

// The album, track and bulk menus add through the model: their entries land in playlist_tracks.
TEST_F(PlaylistsTest, AddToPlaylistMenusWriteEntriesAndNewPlaylistAsksForAName)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 3);
    seedAlbum(u"Beck"_qs, u"Odelay"_qs, 2);
    reload();
    const std::optional<Playlist> mix = test::landed(model->createPlaylist(u"Mix"_qs));
    ASSERT_TRUE(mix);
    // Reads a playlist's track titles from the file in position order, joined by commas, so one
    // comparison covers which tracks were added and their order.
    const auto entries = [&](const QString& playlist) {
        return sqlite(u"SELECT group_concat(title, ',') FROM (SELECT t.title FROM playlist_tracks e JOIN tracks t ON t.id = e.track_id"
                      " JOIN playlists p ON p.id = e.playlist_id WHERE p.name = '%1' ORDER BY e.position);"_qs.arg(playlist));
    };
    AlbumSummary gold;
    for (const AlbumSummary& album : model->albums())
        if (album.album == u"Gold"_qs)
            gold = album;
    // The summary keeps its defaults if no album is called Gold. An empty key means the lookup
    // failed, and the menu would then be built for an album that does not exist.
    ASSERT_FALSE(gold.albumKey.isEmpty());

    const QList<TrackListMenuItem> albumMenu = AlbumContextMenu::items(*model, nullptr, {gold, {}});
    // The path leads from the submenu's title to the entry inside it; null means that a step was
    // not found.
    const TrackListMenuItem* addToMix = TrackListMenuItem::find(albumMenu, {u"Add to Playlist"_qs, u"Add to Mix"_qs});
    ASSERT_NE(addToMix, nullptr);
    EXPECT_TRUE(addToMix->accentSymbol);
    addToMix->action();
    ASSERT_TRUE(settle([&] { return entries(u"Mix"_qs) == u"Gold-1,Gold-2,Gold-3"_qs; })) << entries(u"Mix"_qs).toStdString();

    // The track menu's "New Playlist…": the prompt, a new playlist, the track in it.
    TrackContextMenu::Inputs inputs;
    // One track of the second album is used, so its entry cannot be confused with those the album
    // menu added to Mix.
    inputs.track = model->repository()->tracksForAlbumArtist({u"Beck"_qs, u"Odelay"_qs}).first();
    const QList<TrackListMenuItem> trackMenu = TrackContextMenu::items(*model, nullptr, inputs);
    answerNextPrompt(u"Singles"_qs);
    TrackListMenuItem::find(trackMenu, {u"Add to Playlist"_qs, u"New Playlist\u2026"_qs})->action();
    ASSERT_TRUE(settle([&] { return entries(u"Singles"_qs) == inputs.track.title; }));
    // Cancelled: no playlist.
    answerNextPrompt(u"Nope"_qs, Qt::Key_Escape);
    TrackListMenuItem::find(trackMenu, {u"Add to Playlist"_qs, u"New Playlist\u2026"_qs})->action();
    // Mix and Singles are the two. The cancelled prompt must not add a third.
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM playlists;"_qs), u"2"_qs);

    // The selection bar's "New Playlist…" on two albums.
    QList<AlbumSummary> both;
    // The library holds just the two seeded albums, so taking them all selects 3 + 2 = 5 tracks.
    for (const AlbumSummary& album : model->albums())
        both << album;
    answerNextPrompt(u"Both"_qs);
    AlbumGridBulkActions::addSelectedToNewPlaylist(both, AlbumGridBulkPort::live(*model, *engine));
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT COUNT(*) FROM playlist_tracks e JOIN playlists p ON p.id = e.playlist_id"
                                           " WHERE p.name = 'Both';"_qs) == u"5"_qs; }));
}

TEST_F(PlaylistsTest, ListeningPresetsCountAndSaveUnderUniqueNames)
{
    // An empty library counts nothing: every command does nothing.
    model->reloadListeningContextMatchCounts();
    EXPECT_TRUE(model->listeningContextMatchCounts().isEmpty());
    EXPECT_EQ(model->tracksMissingGenreCount(), 0);
    EXPECT_FALSE(model->saveListeningContextAsSmartPlaylist(ListeningContextPresets::deepFocus()));

    // Puts a list of names straight into the model with ids from 1 upwards. The name search below
    // needs only the model's list, so nothing is written to the file.
    const auto named = [&](const QStringList& names) {
        QList<Playlist> list;
        for (const QString& name : names)
            list << Playlist{list.size() + 1, name};
        model->setPlaylists(list);
    };
    // A free title is kept as it is; otherwise the first free number from 2 up is added. With
    // "Deep focus" and "Deep focus 2" taken the answer is "Deep focus 3", but with only "Deep
    // focus 3" taken the plain title is free. Titles are trimmed, and one that is blank falls back
    // to "Listening Context", which is numbered by the same rule.
    struct Row {
        QStringList existing;
        QString title;
        QString expected;
    } rows[] = {
        {{}, u"Deep focus"_qs, u"Deep focus"_qs},
        {{u"Deep focus"_qs}, u"Deep focus"_qs, u"Deep focus 2"_qs},
        {{u"Deep focus"_qs, u"Deep focus 2"_qs}, u"Deep focus"_qs, u"Deep focus 3"_qs},
        {{u"Deep focus 3"_qs}, u"Deep focus"_qs, u"Deep focus"_qs},
        {{}, u"   "_qs, u"Listening Context"_qs},
        {{u"Listening Context"_qs}, u""_qs, u"Listening Context 2"_qs},
        {{}, u"  Party  "_qs, u"Party"_qs},
        {{u"deep focus"_qs}, u"Deep focus"_qs, u"Deep focus"_qs}, // case matters
    };
    for (const Row& row : rows) {
        named(row.existing);
        EXPECT_EQ(model->uniqueListeningContextPlaylistName(row.title), row.expected) << row.title.toStdString();
    }
}

} // namespace

// The browse surfaces' self-drawn controls in the live router (the playlist cards among them): each
// fades when disabled, as the style's own controls do; the search field stays inside a narrow page.
namespace browse_control_looks {

class BrowseControlLooksTest : public test::LibraryWindowTest {
protected:
    void seedLibrary()
    {
        // Two genres and two albums, with one composer set for all tracks below and one playlist,
        // give the sections visited by the tests something to draw.
        for (const auto& [title, album, genre] : {std::tuple{u"One"_qs, u"Record"_qs, u"Jazz"_qs},
                                                  std::tuple{u"Two"_qs, u"Record"_qs, u"Jazz"_qs},
                                                  std::tuple{u"Three"_qs, u"Second"_qs, u"Folk"_qs}})
            seedTrack(title, album, genre);
        sqlite(u"UPDATE tracks SET composer = 'Anna Berg';"
               " INSERT INTO playlists (name, created_at, sort_order, kind, is_live)"
               " VALUES ('Evening', '2026-01-01 00:00:00', 1, 'manual', 0);"_qs);
        model->reloadBrowseMetadata(false);
        QFuture<void> playlists = model->reloadPlaylistsInBackground();
        ASSERT_TRUE(settle([&] { return playlists.isFinished(); }));
    }
    // The first shown widget of the class in the router, once the section has drawn one.
    QWidget* shown(Section section, const char* className)
    {
        // Selects the section, then polls the router's widgets. Class names are compared as text,
        // namespace included, so the controls' own types need not be known here. A widget of 4
        // pixels or less is passed over, since it may not have been laid out yet. The result is
        // null if none appears in time, so callers assert it.
        model->selectSection(section, true);
        QWidget* found = nullptr;
        settle([&] {
            for (QWidget* widget : router->findChildren<QWidget*>())
                if (widget->isVisible() && widget->width() > 4 && qstrcmp(widget->metaObject()->className(), className) == 0) {
                    found = widget;
                    return true;
                }
            return false;
        });
        return found;
    }
};

TEST_F(BrowseControlLooksTest, SelfDrawnControlsFadeWhenDisabled)
{
    seedLibrary();
    showRouter(1100, 800);
    // Hides the file's alias of the same name inside this test. The class name is kept as text
    // because that is what shown() compares.
    struct Case {
        Section section;
        const char* className;
    };
    const Case cases[] = {
        {Section::artists, "kavro::ArtistGridCell"},
        {Section::genres, "kavro::TagGridCell"},
        {Section::composers, "kavro::TagGridCell"},
        {Section::playlists, "kavro::PlaylistCardView"},
        {Section::library, "kavro::PagedArtistTile"},
        {Section::search, "kavro::SearchTextField"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        QWidget* control = shown(c.section, c.className);
        ASSERT_TRUE(control);
        // The search field starts without text, so some is put in before measuring; the contrast
        // is then taken from what a user would read there.
        if (auto* field = qobject_cast<SearchTextField*>(control))
            field->setText(u"Record"_qs);
        const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*control);
        // The enabled look must stand out by more than 3:1 first. Without that, a control that
        // draws next to nothing in either state could not give a meaningful comparison of the two.
        EXPECT_GT(look.enabledContrast, 3);
        EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
    }
}

TEST_F(BrowseControlLooksTest, TheSearchFieldKeepsInsideANarrowPage)
{
    seedLibrary();
    for (const int width : {1100, 580}) {
        SCOPED_TRACE(width);
        // The old router is destroyed before the next width is shown, so shown() searches a fresh
        // page and cannot return a row laid out for the previous width.
        router.reset();
        showRouter(width, 400);
        QWidget* row = shown(Section::search, "kavro::SearchQueryInputRow");
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->parentWidget()->rect().contains(row->geometry())) << row->x() << " + " << row->width();
        // The row stops at 560 and otherwise leaves 48 for the margins: at 1100 it is min(560,
        // 1052) = 560, at 580 it is min(560, 532) = 532. The two widths thus try both sides of the
        // limit.
        EXPECT_EQ(row->width(), std::min(560, width - 48)) << "as wide as it may be, less the page's margins";
    }
}

} // namespace browse_control_looks
