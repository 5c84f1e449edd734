// The cards over the main window's content: the large artwork opened from the playback bar's
// artwork menu and the playback failure card, on a real root view, engine and model; and the
// artwork wash of the large-artwork card over a real library's artwork cache.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarStack.h"
#include "KavroApp/NowPlayingBar/PlaybackBarLargeArtworkOverlay.h"
#include "KavroApp/NowPlayingBar/PlaybackFailureOverlay.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/RunningAppTest.h"
#include "KavroTheme/ArtworkAccentExtractor.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// Drives the large-artwork card and the playback failure card by real input (menu actions, mouse
// clicks, Escape, engine calls) and reads the outcome in two places: the model's optional state
// and the overlay pointers held by the root view. Engine work goes through a manual scheduler, so
// a test calls runDue and then processes events before it looks at the widgets. One fixture builds
// a root view by hand, one runs the whole application for layout and pixels, and one puts the card
// on a bare host widget over a temporary library. Two plain tests check the text rules without any
// window.
class NoSources final : public RootModelSources {
public:
    Section sidebarSelection() const override { return Section::home; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(Section) override {}
};

// Fixture with a hand-built window around a RootView. The member order matters: engine and theme
// take settings and environment takes model, engine and theme, so each must be declared after what
// it refers to. The window comes after all of them and is destroyed before them; it owns root
// through setCentralWidget, so the view goes while the objects it refers to are still alive.
class PlaybackCardsTest : public ::testing::Test {
protected:
    // The in-memory store becomes the standard one before RootView is built, so anything that asks
    // for the standard settings during construction already gets this test's own.
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        window.setWindowFlag(Qt::FramelessWindowHint);
        window.resize(1131, 760);
        root = new RootView(environment, system, sources, settings);
        window.setCentralWidget(root);
        root->setSizes({230, 900});
        window.show();
        QCoreApplication::processEvents();
    }
    // Runs before the fixture's members are destroyed, so the global pointer never outlives the
    // settings object it points to.
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    // The cast is unchecked: it holds as long as the root view's docked bar is a
    // NowPlayingBarStack.
    NowPlayingBar* bar() const { return static_cast<NowPlayingBarStack*>(root->dockedBar())->bar(); }
    // Chooses "View Large Artwork" from the bar's artwork menu.
    void viewLargeArtwork()
    {
        const QList<TrackListMenuItem> items = bar()->artworkMenuItems();
        const TrackListMenuItem* item = TrackListMenuItem::find(items, {u"View Large Artwork"_qs});
        // A failed ASSERT leaves this helper but not the test that called it, so callers check for
        // the overlay themselves afterwards.
        ASSERT_TRUE(item);
        item->action();
    }
    // A playable file: a missing one would fail and move the engine on by itself.
    static const QString& playableFile()
    {
        // Both statics are made on first use and shared by the tests in this process. The folder
        // is declared first because the file is written into it, and it is removed when the
        // process ends.
        static QTemporaryDir folder;
        static const QString file = test::makeAudioFile(folder.path(), u"tone.flac"_qs, u"sine=d=30"_qs);
        return file;
    }
    // The tracks differ in id and text but share one audio file, so a test tells them apart by id
    // or title, not by path.
    static Track track(qint64 id, const QString& title, const QString& artist, const QString& album)
    {
        Track t = test::makeTrack(id);
        t.path = playableFile();
        t.title = title;
        t.artist = artist;
        t.album = album;
        return t;
    }
    // Without a point the click lands in the widget's centre. QPoint(0, 0) counts as null too, so
    // the exact top-left corner can't be asked for; tests that aim at the dimmed area pass (3, 3)
    // or (4, 4). The events go straight to the widget given, so the caller decides whether the
    // overlay or its inner card receives them.
    static void click(QWidget* widget, QPoint at = {})
    {
        const QPoint point = at.isNull() ? widget->rect().center() : at;
        QTest::mousePress(widget, Qt::LeftButton, {}, point);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, point);
        QCoreApplication::processEvents(); // the card goes after the click's event
    }

    InMemorySettingsStore settings;
    // Queued work waits here until a test calls runDue, which makes the moment a track change
    // lands a choice of the test and not of a timer.
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    SystemPlaybackIntegration system;
    NoSources sources;
    QMainWindow window;
    RootView* root = nullptr;
};

// The genre is trimmed before it is joined, so 1997 with " Jazz \n" gives "1997 · Jazz". A blank
// genre counts as missing and takes the separator with it: 2001 with "" gives "2001". When neither
// part is left the result is nullopt, not an empty string.
TEST(LargeArtworkRules, FactsLine)
{
    struct Case {
        std::optional<int> year;
        std::optional<QString> genre;
        std::optional<QString> line;
    };
    for (const Case& c : {Case{1997, u" Jazz \n"_qs, u"1997 \u00B7 Jazz"_qs}, Case{1997, std::nullopt, u"1997"_qs},
                          Case{std::nullopt, u"   "_qs, std::nullopt}, Case{std::nullopt, u"Soul"_qs, u"Soul"_qs},
                          Case{2001, u""_qs, u"2001"_qs}}) {
        Track t;
        t.year = c.year;
        t.genre = c.genre;
        EXPECT_EQ(PlaybackBarLargeArtworkOverlay::trackMetadataLine(t), c.line) << c.genre.value_or(u"-"_qs).toStdString();
    }
}

TEST_F(PlaybackCardsTest, TheBarArtworkLinksToTheAlbumAndItsMenuOpensTheLargeArtwork)
{
    EXPECT_TRUE(bar()->artworkMenuItems().isEmpty()) << "no track, no menu";
    EXPECT_FALSE(bar()->artworkButton()->isEnabled());

    const QList<Track> queue{track(1, u"One"_qs, u"Band"_qs, u"Record"_qs), track(2, u"Two"_qs, u"Band"_qs, u"Record"_qs)};
    // Starts at index 0, track 1. The bar shows the track only after the scheduler has run and the
    // widgets have had their events, hence the two calls before it is checked.
    engine.playAlbumTracks(queue, 0, true);
    scheduler.runDue();
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar()->isVisible());

    // A click on the artwork opens the album.
    click(bar()->artworkButton());
    ASSERT_TRUE(model.navigation.drill());
    EXPECT_EQ(model.navigation.drill()->as<LibraryNavigation::DrillRoute::Album>()->album, u"Record"_qs);

    // The menu: the large artwork, a divider, then the track's own menu against the engine's queue.
    const QList<TrackListMenuItem> items = bar()->artworkMenuItems();
    // A fatal check, since the lines below index into the list. Three is the least that holds the
    // large-artwork item, the divider and one entry of the track's own menu.
    ASSERT_GE(items.size(), 3);
    EXPECT_EQ(items[0].symbol, u"photo.artframe"_qs);
    EXPECT_EQ(items[1].kind, TrackListMenuItem::Kind::divider);
    EXPECT_TRUE(TrackListMenuItem::find(items, {u"Play Next"_qs}));

    // Chosen again while open, it shows the menu's track whatever was shown.
    model.setPlaybackLargeArtworkTrack(track(9, u"Other"_qs, u"Else"_qs, u"Elsewhere"_qs));
    viewLargeArtwork();
    ASSERT_TRUE(root->largeArtworkOverlay());
    // Id 9 was put in the model directly and is not in the engine's queue, so reading 1 here shows
    // that the menu action replaced it with the playing track.
    EXPECT_EQ(model.playbackLargeArtworkTrack()->id, 1);
    EXPECT_EQ(root->largeArtworkOverlay()->titleLabel()->text(), u"One"_qs);
    EXPECT_TRUE(root->largeArtworkOverlay()->isVisible());
    // The overlay covers the whole content area, not just the card. That is what makes a click
    // near its corner a click on the dimmed area.
    EXPECT_EQ(root->largeArtworkOverlay()->geometry(), root->detailContent()->rect());
}

// The card in the application's own window fits whatever room the content area leaves: the artwork
// is 400 where it can be and gives up what a short window or the open extras strip takes; the title
// gives up lines (the last one ending in "…") only once the artwork is small; the text and buttons
// stay whole inside the card, and the card inside its parent, centred.
class LargeArtworkInTheWindowTest : public test::RunningAppTest {
protected:
    // Plays the track, then chooses "View Large Artwork" from the bar's artwork menu; null when the
    // menu item is missing.
    RootView* playAndViewLargeArtwork(const Track& playing)
    {
        app->playback().playTrack(playing);
        // The track's start lands first: a track change closes the card.
        const bool started = QTest::qWaitFor([&] {
            scheduler.runDue();
            return app->playback().currentTrack() == playing;
        }, 5000);
        // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a
        // value. The failure is recorded here and the null returned below stops the caller at its
        // own ASSERT.
        EXPECT_TRUE(started);
        scheduler.runDue();
        QCoreApplication::processEvents();
        auto* root = window->findChild<RootView*>();
        if (!root || !started)
            return nullptr;
        const QList<TrackListMenuItem> items = static_cast<NowPlayingBarStack*>(root->dockedBar())->bar()->artworkMenuItems();
        const TrackListMenuItem* view = TrackListMenuItem::find(items, {u"View Large Artwork"_qs});
        if (!view)
            return nullptr;
        view->action();
        return root;
    }
};

// One overlay is opened once and then taken through ten window shapes, so each case starts from
// the layout the previous one left. Growing again after a tight case is tested as much as
// shrinking.
TEST_F(LargeArtworkInTheWindowTest, TheCardFitsEveryWindowFromTheSmallestWithTheExtrasStripOpenOrShut)
{
    static QTemporaryDir folder;
    Track playing = test::makeTrack(1);
    playing.path = test::makeAudioFile(folder.path(), u"tone.flac"_qs, u"sine=d=30"_qs);
    // Must be too long for the lines the card allows even in the tallest window, because the loop
    // expects the title to end in "…" in each case. Year and genre are set as well, or the facts
    // line would have nothing to show.
    playing.title = u"A Title Long Enough To Need Every One Of The Three Lines The Card Gives It, And Then Some More Words Again"_qs;
    playing.artist = u"The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists"_qs;
    playing.album = u"A Collection Of Recordings Made Over Many Years In Many Halls"_qs;
    playing.year = 1997;
    playing.genre = u"Jazz"_qs;
    // Over Albums, whose toolbar takes its share of the height too.
    app->library().selectSection(LibraryNavigation::Section::albums, true);
    RootView* root = playAndViewLargeArtwork(playing);
    ASSERT_TRUE(root);
    auto* stack = static_cast<NowPlayingBarStack*>(root->dockedBar());
    NowPlayingBar* bar = stack->bar();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return root->largeArtworkOverlay() != nullptr;
    }, 3000));
    PlaybackBarLargeArtworkOverlay* overlay = root->largeArtworkOverlay();
    QWidget* card = overlay->card();

    enum class Strip { none, extras, upNext };
    struct Case {
        QSize window;
        Strip strip;
    };
    // At 850 the artwork is a little under full size; the up-next band is the tallest strip above
    // the bar: the least room there is. Last, back to the full artwork.
    for (const Case& c : {Case{{1280, 1000}, Strip::none}, Case{{1280, 850}, Strip::none}, Case{{1280, 800}, Strip::none}, Case{{780, 520}, Strip::extras},
                          Case{{780, 520}, Strip::none}, Case{{1280, 640}, Strip::extras}, Case{{1280, 640}, Strip::none},
                          Case{{1280, 800}, Strip::extras}, Case{{780, 520}, Strip::upNext}, Case{{1280, 1000}, Strip::none}}) {
        SCOPED_TRACE(testing::Message() << c.window.width() << "x" << c.window.height() << " strip " << int(c.strip));
        window->resize(c.window);
        bar->extrasPanel().setExpanded(c.strip == Strip::extras, false);
        bar->queuePanel().setExpanded(c.strip == Strip::upNext, false);
        // Laid out once the strip's band and the window's size have reached the content area.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            QCoreApplication::processEvents();
            // Each band is compared both ways: open when this case asks for it and at zero height
            // when it doesn't, so a strip left from the previous case has to be gone. The overlay
            // must also have followed the content area, or the checks below would measure the old
            // layout.
            return window->size() == c.window && (stack->extrasBandHeight() > 0) == (c.strip == Strip::extras)
                && (stack->upNextBandHeight() > 0) == (c.strip == Strip::upNext) && overlay->geometry() == root->detailContent()->rect();
        }, 3000));
        QCoreApplication::processEvents();
        ASSERT_EQ(overlay->parentWidget(), root->detailContent());
        const QRect parent = overlay->parentWidget()->rect();
        const QRect placed = card->geometry();
        EXPECT_TRUE(parent.contains(placed)) << "card inside its parent";
        // One pixel of slack, because QRect::center works in whole numbers. A card 460 wide in a
        // parent 901 wide starts at 220 and has its centre at 449, while the parent's is at 450.
        EXPECT_LE(std::abs(placed.center().x() - parent.center().x()), 1) << "centred";
        EXPECT_LE(std::abs(placed.center().y() - parent.center().y()), 1) << "centred";
        EXPECT_EQ(card->width(), PlaybackBarLargeArtworkOverlay::cardWidth);

        const QWidget* art = card->findChild<QWidget*>(u"artStage"_qs);
        EXPECT_EQ(art->width(), art->height()) << "the artwork stays square";
        EXPECT_EQ(art->width(), overlay->artSide());
        EXPECT_GT(art->width(), 0);
        // geometry() is in the coordinates of the widget's parent, so this comparison, and those
        // for the named parts below, hold only while these widgets are direct children of the
        // card.
        EXPECT_TRUE(card->rect().contains(art->geometry())) << "artwork inside the card";
        // The close button sits on the artwork's corner or off the artwork, never across its edge.
        const QRect close = card->findChild<QWidget*>(u"close"_qs)->geometry();
        EXPECT_TRUE(art->geometry().contains(close) || !art->geometry().intersects(close));
        // At a height of 1000 the artwork must be full size. In the other cases, if it is smaller
        // than full, the card must fill the parent's height but for the two margins, with a pixel
        // for rounding; a card shorter than that would have shrunk its artwork for no reason. If
        // the artwork is full size in a lower window, there is nothing more to check.
        if (c.window.height() == 1000)
            EXPECT_EQ(overlay->artSide(), PlaybackBarLargeArtworkOverlay::artworkSide) << "room for the full artwork";
        else if (overlay->artSide() < PlaybackBarLargeArtworkOverlay::artworkSide)
            EXPECT_GE(placed.height(), parent.height() - 2 * PlaybackBarLargeArtworkOverlay::cardMargin - 1)
                << "the artwork gives up only the height the window lacks";

        for (const char* name : {"title", "artistLink", "albumLink", "facts", "openAlbum", "openArtist", "close"}) {
            const QWidget* part = card->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_TRUE(part) << name;
            EXPECT_TRUE(part->isVisibleTo(card)) << name;
            EXPECT_TRUE(card->rect().contains(part->geometry())) << name << " inside the card";
            if (part != overlay->titleLabel()) // a wrapping label: its height is for its width, below
                EXPECT_GE(part->height(), part->sizeHint().height()) << name << " cut short";
            if (qobject_cast<const QPushButton*>(part) || qobject_cast<const CardActionButton*>(part))
                EXPECT_GE(part->width(), part->sizeHint().width()) << name << " cut short";
        }
        // The title shows whole lines only, and says "…" where it stops.
        ClampedTextLabel* title = overlay->titleLabel();
        EXPECT_GE(title->height(), title->heightForWidth(title->width()));
        EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
        // The label's text carries its own line breaks, so two of them mean three lines. Windows
        // 640 high or more must keep at least two lines of the title; in the 520 ones a single
        // line is enough.
        EXPECT_GE(title->text().count(u'\n') + 1, c.window.height() >= 640 ? 2 : 1);
        // The artwork gives up its size before the title its lines: with one line more it would be
        // under its minimum.
        if (title->text().count(u'\n') + 1 < PlaybackBarLargeArtworkOverlay::titleLines)
            EXPECT_LT(overlay->artSide() - title->fontMetrics().lineSpacing(), PlaybackBarLargeArtworkOverlay::minimumArtworkSide);
    }
}

// Over a red artwork's corner, the card's close button still reads as a control in the window: the
// cross cut out of its disc shows the card, not the artwork; disabled, it fades.
TEST_F(LargeArtworkInTheWindowTest, TheCloseButtonReadsOverTheArtwork)
{
    static QTemporaryDir folder;
    Track playing = test::makeTrack(1);
    playing.path = test::makeAudioFile(folder.path(), u"tone.flac"_qs, u"sine=d=30"_qs);
    playing.artist = u"Band"_qs;
    playing.album = u"Red"_qs;
    QImage red(400, 400, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "JPEG");
    ASSERT_TRUE(app->library().artworkCache());
    // Stored under the track's artist and album before playback starts, so the card finds this
    // picture when it looks up the same key.
    ASSERT_TRUE(app->library().artworkCache()->storeJPEG(jpeg, ArtworkKey{playing.artist, playing.album}, playing.path));
    window->resize(1280, 1000);
    RootView* root = playAndViewLargeArtwork(playing);
    ASSERT_TRUE(root);
    // Filled in by the wait below, which looks it up again on each pass because the overlay may
    // not be there yet. The look lambda dereferences it, so the && chain must test close before it
    // calls look.
    QWidget* close = nullptr;
    // The artwork drawn under the button's corner: red there, in the window.
    const auto look = [&] {
        QCoreApplication::processEvents();
        // Grabbed from the window and not from the button, since grabbing the button alone would
        // leave out the artwork and card painted beneath it.
        return window->grab(QRect(close->mapTo(window, QPoint()), close->size())).toImage();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        PlaybackBarLargeArtworkOverlay* overlay = root->largeArtworkOverlay();
        close = overlay ? overlay->card()->findChild<QWidget*>(u"close"_qs) : nullptr;
        return close && close->isVisible() && look().pixelColor(0, 0).red() > 180;
    }, 10000));
    const QImage enabled = look();
    close->setEnabled(false);
    const QImage disabled = look();
    close->setEnabled(true);
    // The two images show the same button at the same place, once enabled and once disabled, so a
    // difference in contrast comes from the button's state.
    const test::EnabledAndDisabledLook reads{test::strongestContrast(enabled), test::strongestContrast(disabled)};
    EXPECT_GE(reads.enabledContrast, 3.0);
    EXPECT_TRUE(reads.fades()) << reads.enabledContrast << ":1 enabled, " << reads.disabledContrast << ":1 disabled";
}

// A click on the card's body must leave it open, and then four ways of closing are each tried on a
// newly opened card.
TEST_F(PlaybackCardsTest, LargeArtworkClosesOnScrimEscapeCloseAndTrackChangeButNotOnTheCard)
{
    engine.playAlbumTracks({track(1, u"One"_qs, u"Band"_qs, u"Record"_qs), track(2, u"Two"_qs, u"Band"_qs, u"Record"_qs)}, 0, true);
    scheduler.runDue();
    const auto open = [&] {
        viewLargeArtwork();
        QCoreApplication::processEvents();
        return root->largeArtworkOverlay();
    };
    PlaybackBarLargeArtworkOverlay* card = open();
    ASSERT_TRUE(card);
    // Inside the card away from any control: nothing.
    click(card->card(), QPoint(card->card()->width() / 2, card->card()->height() - 4));
    EXPECT_TRUE(model.playbackLargeArtworkTrack());
    // The same pointer as before: the card was neither closed nor rebuilt by the click.
    EXPECT_EQ(root->largeArtworkOverlay(), card);

    struct Way {
        const char* name;
        std::function<void(PlaybackBarLargeArtworkOverlay*)> close;
    };
    // The track change stands last because it moves the engine to the second and final track of
    // the queue. Before it, the other ways all open the card for track 1.
    const Way ways[] = {
        {"scrim", [](PlaybackBarLargeArtworkOverlay* c) { click(c, QPoint(4, 4)); }},
        {"escape", [](PlaybackBarLargeArtworkOverlay* c) { QTest::keyClick(c, Qt::Key_Escape); }},
        {"close button", [](PlaybackBarLargeArtworkOverlay* c) { click(c->card()->findChild<QAbstractButton*>(u"close"_qs)); }},
        {"next track", [&](PlaybackBarLargeArtworkOverlay*) { engine.advanceToNext(); scheduler.runDue(); QCoreApplication::processEvents(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        PlaybackBarLargeArtworkOverlay* shown = open();
        ASSERT_TRUE(shown);
        // The card may be destroyed by this call, so shown must not be used after it; the checks
        // ask the model and the root view instead.
        way.close(shown);
        EXPECT_FALSE(model.playbackLargeArtworkTrack());
        EXPECT_EQ(root->largeArtworkOverlay(), nullptr);
    }
}

// Each link must do two things in one click: open the artist or album in the model's navigation
// and clear the large-artwork track.
TEST_F(PlaybackCardsTest, LargeArtworkLinksNavigateThenClose)
{
    engine.playTrack(track(1, u"One"_qs, u"Band"_qs, u"Record"_qs));
    scheduler.runDue();
    struct Link {
        const char* name;
        bool artist;
    };
    for (const Link& link : {Link{"artistLink", true}, Link{"openArtist", true}, Link{"albumLink", false}, Link{"openAlbum", false}}) {
        SCOPED_TRACE(link.name);
        // Clears the page opened by the previous link, so the drill found after the click can come
        // only from this one.
        model.closeDrill();
        viewLargeArtwork();
        QCoreApplication::processEvents();
        PlaybackBarLargeArtworkOverlay* card = root->largeArtworkOverlay();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->albumLineText(), u"Record"_qs) << "no listed album: the track's own";
        click(card->card()->findChild<QAbstractButton*>(QString::fromLatin1(link.name)));
        ASSERT_TRUE(model.navigation.drill());
        if (link.artist)
            EXPECT_EQ(model.navigation.drill()->as<LibraryNavigation::DrillRoute::Artist>()->name, u"Band"_qs);
        else
            EXPECT_EQ(model.navigation.drill()->as<LibraryNavigation::DrillRoute::Album>()->artist, u"Band"_qs);
        EXPECT_FALSE(model.playbackLargeArtworkTrack());
    }
}

// Both parts are trimmed, so " Band\n" with "Record" gives "Band · Record". "Unknown artist"
// appears only when both are blank: a blank artist with an album gives "Record" alone.
TEST(PlaybackFailureRules, TrackMetadataLine)
{
    struct Case {
        QString artist, album, line;
    };
    for (const Case& c : {Case{u""_qs, u" "_qs, u"Unknown artist"_qs}, Case{u""_qs, u"Record"_qs, u"Record"_qs},
                          Case{u" Band\n"_qs, u"Record"_qs, u"Band \u00B7 Record"_qs}, Case{u"Band"_qs, u""_qs, u"Band"_qs}}) {
        Track t;
        t.artist = c.artist;
        t.album = c.album;
        EXPECT_EQ(PlaybackFailureOverlay::trackMetadataLine(t), c.line);
    }
}

// The three cases vary the presentation's flags one card after another without clearing the
// failure in between, so the root view must also swap an open card for the next one. The card is
// fetched anew in each pass for that reason.
TEST_F(PlaybackCardsTest, FailureCardShowsWhatThePresentationOffers)
{
    const QString folder = u"/music/A very long folder name that keeps going/"_qs;
    Track failed = track(1, u"Song"_qs, u""_qs, u"Record"_qs);
    // A file name of 305 characters, to overflow the two lines the card gives it. The file doesn't
    // exist, which is fine here because the track is never handed to the engine. The empty artist
    // above makes the track line read "Record" alone.
    failed.path = folder + QString(u"x"_qs).repeated(300) + u".flac"_qs;
    struct Case {
        const char* name;
        bool hasTrack, autoSkipped, canPlayNext;
        QStringList buttons;
    };
    const Case cases[] = {
        {"skipped", true, true, false, {u"Show in File Manager"_qs, u"Remove from Library…"_qs, u"Export Diagnostic Report…"_qs, u"OK"_qs}},
        {"stopped", true, false, true, {u"Show in File Manager"_qs, u"Remove from Library…"_qs, u"Play Next"_qs, u"Export Diagnostic Report…"_qs, u"OK"_qs}},
        {"unknown track", false, false, false, {u"Export Diagnostic Report…"_qs, u"OK"_qs}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), c.hasTrack ? std::optional(failed) : std::nullopt,
                                                             u"Couldn't play \"Song\": a long reason. "_qs.repeated(12), c.autoSkipped,
                                                             c.canPlayNext});
        QCoreApplication::processEvents();
        PlaybackFailureOverlay* card = root->playbackFailureOverlay();
        ASSERT_TRUE(card);
        // Collected in the fixed order of the title list below, so the comparison proves which
        // buttons are shown, not how they are arranged. A button that doesn't exist and one that
        // is hidden both count as not shown.
        QStringList shown;
        for (const QString& title : {u"Show in File Manager"_qs, u"Remove from Library…"_qs, u"Play Next"_qs,
                                     u"Export Diagnostic Report…"_qs, u"OK"_qs})
            if (card->button(title) && card->button(title)->isVisibleTo(card))
                shown.append(title);
        EXPECT_EQ(shown, c.buttons);
        const QLabel* skipped = card->card()->findChild<QLabel*>(u"skipped"_qs);
        EXPECT_EQ(skipped->isVisibleTo(card), c.autoSkipped);
        // The sentence is expected even in the cases where the label is hidden: visibility alone
        // tells whether the player skipped on.
        EXPECT_EQ(skipped->text(), u"Skipped to the next track in the queue."_qs);
        // The message wraps inside the 460 card and is never cut.
        EXPECT_EQ(card->card()->width(), 460);
        EXPECT_EQ(card->messageLabel()->text(), model.playbackFailure()->message);
        EXPECT_GT(card->messageLabel()->height(), 3 * card->messageLabel()->fontMetrics().height());
        EXPECT_GE(card->messageLabel()->height(), card->messageLabel()->heightForWidth(card->messageLabel()->width()));
        if (c.hasTrack) {
            EXPECT_EQ(card->card()->findChild<QLabel*>(u"trackLine"_qs)->text(), u"Record"_qs);
            // The file name: two lines at most, cut in the middle.
            const QStringList lines = card->fileNameLabel()->text().split(u'\n');
            EXPECT_EQ(lines.size(), 2);
            // The cut falls inside the name, so the second line holds the "…" and still ends in
            // the extension.
            EXPECT_TRUE(lines.last().contains(u'…'));
            EXPECT_TRUE(lines.last().endsWith(u".flac"_qs));
        }
    }
    // The card reaches the crash report flow on its own.
    EXPECT_TRUE(root->playbackFailureOverlay()->button(u"Export Diagnostic Report…"_qs)->isEnabled());
}

TEST_F(PlaybackCardsTest, FailureCardActions)
{
    QList<Track> queue = test::makeTracks(3);
    for (Track& t : queue)
        t.path = playableFile();
    engine.playAlbumTracks(queue, 0, true);
    // Paused before the scheduler runs, so the queue stays on its first track while the cards are
    // opened and closed; the Play Next check below counts on starting from there.
    engine.pause();
    scheduler.runDue();
    // Puts a new failure of the first track in the model and returns the card the root view made
    // for it. Call it again after each close, since the earlier pointer is no longer good.
    const auto fail = [&](bool canPlayNext) {
        model.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), queue[0], u"Couldn't play"_qs, false, canPlayNext});
        QCoreApplication::processEvents();
        return root->playbackFailureOverlay();
    };
    PlaybackFailureOverlay* card = fail(true);
    ASSERT_TRUE(card);
    // The card's body takes clicks without closing; the dimmed area closes.
    click(card->card(), QPoint(card->card()->width() / 2, 60));
    EXPECT_TRUE(model.playbackFailure());
    click(card, QPoint(3, 3));
    EXPECT_FALSE(model.playbackFailure());

    card = fail(true);
    click(card->button(u"Play Next"_qs));
    EXPECT_FALSE(model.playbackFailure());
    EXPECT_EQ(engine.currentTrack()->id, 2);

    card = fail(false);
    click(card->button(u"Remove from Library…"_qs));
    EXPECT_FALSE(model.playbackFailure()) << "the model clears it before asking";
    ASSERT_TRUE(model.activeRemovalRequest());
    EXPECT_EQ(root->playbackFailureOverlay(), nullptr);

    // With an export flow, export keeps the card open.
    int exports = 0;
    // Captures the local counter by reference, so the hook must not be called once the test body
    // has ended.
    root->exportDiagnosticReport = [&] { ++exports; };
    card = fail(false);
    click(card->button(u"Export Diagnostic Report…"_qs));
    EXPECT_EQ(exports, 1);
    EXPECT_TRUE(model.playbackFailure());
    QTest::keyClick(card, Qt::Key_Escape);
    EXPECT_FALSE(model.playbackFailure());
}

// The wash behind the large artwork, over a real library's artwork cache.
TEST_F(PlaybackCardsTest, FailureCardButtonsReadOnTheCardInEitherScheme)
{
    const Track failed = track(1, u"Song"_qs, u"Artist"_qs, u"Record"_qs);
    for (const ColorScheme shown : {ColorScheme::Light, ColorScheme::Dark}) {
        scheme.set(shown);
        model.setPlaybackFailure(PlaybackFailurePresentation{QUuid::createUuid(), failed, u"Couldn't play"_qs, false, true});
        QCoreApplication::processEvents();
        PlaybackFailureOverlay* card = root->playbackFailureOverlay();
        ASSERT_TRUE(card);
        for (const QString& title : {u"Show in File Manager"_qs, u"Remove from Library…"_qs, u"Play Next"_qs, u"OK"_qs}) {
            QAbstractButton* button = card->button(title);
            ASSERT_TRUE(button) << qPrintable(title);
            // As the window shows it: the button's fill over the card's.
            const QImage look = window.grab(QRect(button->mapTo(&window, QPoint()), button->size())).toImage();
            EXPECT_GE(test::strongestContrast(look), 4.5) << qPrintable(title) << (shown == ColorScheme::Dark ? " dark" : " light");
        }
        // Clears the failure so that the card is gone before the scheme changes and the next pass
        // gets one made under the new scheme.
        model.setPlaybackFailure(std::nullopt);
        QCoreApplication::processEvents();
    }
}

// Fixture for the card without a root view or a playback bar. The settings come from the base
// class, which is built before the engine and theme that take them. The base SetUp must run before
// bootstrapCore, and the artwork cache is checked last because the tests dereference it.
class LargeArtworkWashTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        model.bootstrapCore();
        ASSERT_TRUE(model.artworkCache());
    }
    QByteArray jpeg(const QColor& color)
    {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(color);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme{ColorScheme::Dark};
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    QWidget host;
};

TEST_F(LargeArtworkWashTest, ArtworkGivesABlurredCopyAndATintAndNoArtworkNeither)
{
    Track covered = test::makeTrack(1);
    covered.artist = u"Band"_qs;
    covered.album = u"Red"_qs;
    ASSERT_TRUE(model.artworkCache()->storeJPEG(jpeg(QColor(220, 30, 30)), ArtworkKey{covered.artist, covered.album}, covered.path));
    // Same artist and same file path as the covered track, but another album. The cache key is
    // artist and album, so nothing is stored for this one.
    Track bare = covered;
    bare.album = u"Bare"_qs;

    host.resize(900, 800);
    // A child of host but on the stack: it is destroyed at the end of the test, before the
    // fixture's host, and removes itself from its parent, so it isn't deleted twice.
    PlaybackBarLargeArtworkOverlay card(environment, covered, &host);
    QSignalSpy settled(&card, &PlaybackBarLargeArtworkOverlay::accentSettled);
    // Waits for both results, the settled tint and the blurred copy, since one may be there before
    // the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !settled.isEmpty() && !card.blurredArtwork().isNull(); }, 10000));
    ASSERT_TRUE(card.artStageAccent());
    EXPECT_GT(card.artStageAccent()->red(), card.artStageAccent()->blue());
    // The copy is blurred: no hard edge survives, and it is made once per album.
    EXPECT_EQ(card.blurredArtwork().size(), QSize(188, 188));
    const QImage first = card.blurredArtwork();

    // Another track in place: the card stays, the tint holds until the new result.
    const std::optional<QColor> before = card.artStageAccent();
    card.setTrack(bare);
    // Read straight after setTrack with no event processing in between, so this sees the card
    // before the new lookup has reported.
    EXPECT_EQ(card.artStageAccent(), before);
    EXPECT_EQ(card.titleLabel()->text(), bare.title);
    // The signal must come for a track without artwork too: the count goes from one to two, and
    // only then may the old tint be gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled.size() == 2; }, 10000));
    EXPECT_FALSE(card.artStageAccent()) << "no artwork, no tint";
    EXPECT_TRUE(card.blurredArtwork().isNull()) << "no artwork, no copy";

    card.setTrack(covered);
    // Copies of a QImage share its cache key, while a newly made image gets another even if its
    // pixels are equal, so equal keys prove reuse. There is no wait before the check, so the kept
    // copy must be back by the time setTrack returns.
    EXPECT_EQ(card.blurredArtwork().cacheKey(), first.cacheKey()) << "the kept copy, not a new blur";
}

} // namespace
