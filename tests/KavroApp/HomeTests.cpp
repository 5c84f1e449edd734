// The Home section: the library summary line and the action links, the guide cards (blobs per id,
// hover with and without motion, disabled cards), the listening-context tiles and section, and the
// Home view's screen choice, header texts and published content width over a model.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <thread>

#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"
#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Home/HomeEmptyLibraryScreen.h"
#include "KavroApp/Home/HomeEstablishedHighlightsView.h"
#include "KavroApp/Home/HomeGuideCard.h"
#include "KavroApp/Home/HomeGuideContext.h"
#include "KavroApp/Home/HomeListeningContextSection.h"
#include "KavroApp/Home/HomeView.h"
#include "KavroApp/Home/ListeningContextTiles.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/WindowThreadFills.h"
#include "Support/HeldGlobalPool.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "Playback/Audio/AudioOutput.h"

using namespace kavro;

namespace {

// A fixed palette for the tests that compute expected colours. The accent is the value that
// matters most: the blob test derives its translucent tints from it, so card and expectation must
// be given the same tokens.
ThemeTokens testTokens()
{
    ThemeTokens tokens;
    tokens.background = QColor(20, 20, 24);
    tokens.surface = QColor(34, 34, 40);
    tokens.foreground = Qt::white;
    tokens.muted = QColor(160, 160, 170);
    tokens.accent = QColor(230, 60, 120);
    tokens.border = QColor(70, 70, 80);
    return tokens;
}

// Delivers the enter or leave event straight to the widget, so no real pointer and no visible
// window are needed. sendEvent runs the handler before it returns, which lets a test read the
// hover state on the next line.
void hover(QWidget& widget, bool inside)
{
    if (inside) {
        // Local, scene and global positions are the same point, since the widgets under test are
        // not placed on a screen.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&widget, &leave);
    }
}

// A full press and release at a point in the widget's own coordinates.
void click(QWidget& widget, QPoint at)
{
    QTest::mouseClick(&widget, Qt::LeftButton, {}, at);
}

} // namespace

// ---- Summary line and action links ----

TEST(HomeGuideContextTest, StatsLineCountsTracksAlbumsAndFolders)
{
    struct Case {
        qint64 tracks;
        qsizetype albums, folders;
        std::optional<QString> line;
    };
    // A part with a zero count is dropped together with its separator, so {2, 0, 1} reads "2
    // tracks · 1 folder", and a count of one takes the singular.
    const Case cases[] = {
        {1532, 120, 2, u"1532 tracks \u00b7 120 albums \u00b7 2 folders"_qs},
        {1, 1, 0, u"1 track \u00b7 1 album"_qs},
        {2, 0, 1, u"2 tracks \u00b7 1 folder"_qs},
        {1, 0, 0, u"1 track"_qs},
        {12000, 1, 1, u"12000 tracks \u00b7 1 album \u00b7 1 folder"_qs}, // no grouping separators
        {0, 4, 2, std::nullopt}, // an empty library has no line, whatever folders exist
    };
    // The comparison is between optionals, so "no line" and an empty string would count as
    // different results.
    for (const Case& c : cases)
        EXPECT_EQ(HomeGuideContext::statsLine(c.tracks, c.albums, c.folders), c.line) << c.tracks;
}

// Fixture for tests that need a real model. It builds the model, the playback engine, the theme
// and the browse environment over them, with an offline output and a fixed dark scheme. Tests
// change the model and then read what the Home code made of it.
class HomeModelTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the engine and the theme below are built on its
        // settings.
        TemporaryLibraryTest::SetUp();
        model = std::make_unique<LibraryModel>();
        engine = std::make_unique<PlaybackEngine>(output, Scheduler::main(), settings);
        theme = std::make_unique<ThemeController>(settings, scheme);
        // The environment is built last, from the three objects above it.
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, *theme);
    }
    void TearDown() override
    {
        // Released in the reverse of the build order, so the environment goes before the objects
        // it was given. The resets are explicit because gtest destroys the fixture's members only
        // after TearDown, which would be after the base class has cleaned up.
        environment.reset();
        theme.reset();
        engine.reset();
        model.reset();
        TemporaryLibraryTest::TearDown();
    }
    // Sets the two model values that, with the skeleton flag, decide which Home screen and header
    // the tests expect. The count goes in before the listening flag, so a view following the model
    // can see the new count with the old flag in between.
    void setTracks(qint64 count, bool listened)
    {
        model->setLibraryTrackCount(count);
        model->setHomeHasListenActivity(listened);
    }

    // Declared before the pointers, so the output and the scheme source are destroyed after the
    // engine and theme built on them.
    OfflineOutput output;
    FixedColorSchemeSource scheme{ColorScheme::Dark};
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<BrowseEnvironment> environment;
    // false means motion is not reduced, so hover changes are animated.
    FixedMotionPreference motion{false};
};

TEST_F(HomeModelTest, StatsLineReadsTheLibrarysCountAlbumsAndFolders)
{
    // Built before the model has any content: the later expectations hold only if the line is read
    // from the model at each call and not stored at construction.
    const HomeGuideContext context(*model, engine.get());
    model->setLibraryFolders({LibraryFolderRoot{}, LibraryFolderRoot{}});
    // Two folders are set but the track count is still zero, so there is no line.
    EXPECT_EQ(context.statsLine(), std::nullopt);
    model->setLibraryTrackCount(3);
    model->setAlbums({AlbumSummary{}});
    // The filtered Songs total of 1 must not leak into the line, which still has to say 3 tracks.
    model->songsBrowse.setTotalCount(1); // a Songs filter leaving one row
    EXPECT_EQ(context.statsLine(), u"3 tracks \u00b7 1 album \u00b7 2 folders"_qs);
}

TEST_F(HomeModelTest, ActionLinksInOrderWithDrawableSymbols)
{
    int createCalls = 0, syncCalls = 0;
    const HomeGuideContext context(*model, engine.get());
    // Each callback only counts its calls, so the checks below can tell which link is wired to
    // which one.
    const QList<HomeQuickLink> links = context.libraryActionLinks([&] { ++createCalls; }, [&] { ++syncCalls; });
    struct Expected {
        const char16_t* id;
        const char16_t* title;
        const char16_t* subtitle;
    };
    const Expected expected[] = {
        {u"create-playlist", u"Create a playlist", u"Save an ordered list of tracks."},
        {u"add-music", u"Add music", u"Index another folder."},
        {u"fix-metadata", u"Fix metadata", u"Clean titles, artists, and tags."},
        {u"sync-device", u"Sync Device", u"Pair iPhone or iPad with a QR code."},
    };
    ASSERT_EQ(links.size(), 4);
    // The position is part of the check: the links are compared with the table index by index, not
    // looked up by id.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(links[i].id, QString::fromUtf16(expected[i].id));
        EXPECT_EQ(links[i].title, QString::fromUtf16(expected[i].title));
        EXPECT_EQ(links[i].subtitle, QString::fromUtf16(expected[i].subtitle));
        // A symbol name that has no SVG in the theme assets fails here, with the name printed.
        EXPECT_TRUE(ThemeAssets::symbolSvgPath(links[i].symbol)) << links[i].symbol.toStdString();
    }
    // The first and last links run the two callbacks in the order they were passed: create first,
    // sync second.
    links[0].action();
    links[3].action();
    EXPECT_EQ(createCalls, 1);
    EXPECT_EQ(syncCalls, 1);

    links[2].action(); // no fix-metadata window installed: nothing happens
    int fixCalls = 0;
    // Installed after the links were made, so the link has to look the action up when it runs. A
    // copy taken in libraryActionLinks would still be empty.
    model->openFixMetadataWindowAction = [&] { ++fixCalls; };
    links[2].action();
    EXPECT_EQ(fixCalls, 1);
}

TEST_F(HomeModelTest, AddMusicCancelsRunningLibraryWorkBeforeThePickerOpens)
{
    // This test needs an open library core, and the assertion after it prints the model's last
    // error if that did not work.
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    // Records the first-import choice up front, so the link does not start from a library where
    // that choice is still open.
    settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
    CancelToken earlier;
    // The model gets a copy of the token, and the test keeps its own. Cancelling through the
    // model's copy has to be visible through this one, which is how the test sees it.
    model->libraryWorkTask = earlier;
    bool earlierCancelledWhenPicked = false;
    int picks = 0;
    // The cancelled state is sampled inside the picker callback. Reading it after the action would
    // show that the work was cancelled, but not that this happened before the picker was called.
    model->setLibraryFolderPicker([&]() -> std::optional<QString> {
        ++picks;
        earlierCancelledWhenPicked = earlier.isCancelled();
        return std::nullopt; // the user cancels the picker
    });
    // The context is a temporary that lives to the end of this full statement, so it still exists
    // while the action runs. Empty callbacks will do because Add music, at index 1, uses neither
    // of them.
    HomeGuideContext(*model, engine.get()).libraryActionLinks({}, {})[1].action();
    EXPECT_EQ(picks, 1);
    EXPECT_TRUE(earlierCancelledWhenPicked);
    EXPECT_EQ(model->libraryTrackCount(), 0);
}

// ---- Guide card ----

TEST(HomeGuideCardTest, CardBlobsFollowTheItemIdExactly)
{
    const ThemeTokens tokens = testTokens();
    using B = GlassLightBlob;
    // Both schemes are checked because the opacities differ: white is stronger in light (0.12
    // against 0.07), while the accent tints are weaker.
    for (const ColorScheme scheme : {ColorScheme::Dark, ColorScheme::Light}) {
        const bool dark = scheme == ColorScheme::Dark;
        const QColor white = withOpacity(Qt::white, dark ? 0.07 : 0.12);
        const QColor glow = withOpacity(tokens.accent, dark ? 0.08 : 0.05);
        // The weaker accent tint of the three action cards; the hero's "play" card and the icon
        // use the stronger glow.
        const QColor soft = withOpacity(tokens.accent, dark ? 0.05 : 0.03);
        // One white blob and no accent, for ids that have no design of their own.
        const QList<B> fallback{{0, white, 0.64, 0.26, -14, -0.14, -0.3, 16}};
        struct Case {
            QString id;
            QList<B> blobs;
        };
        // Ids must match exactly. "PLAY" differs only in case and "add-music " only by a trailing
        // space, yet both get the fallback, as does an empty id. "sync-device" is a real card that
        // simply uses the fallback.
        const Case cases[] = {
            {u"play"_qs, {{0, white, 0.62, 0.32, -20, -0.2, -0.3, 18}, {1, glow, 0.36, 0.7, 10, 0.3, 0.1, 24}}},
            {u"create-playlist"_qs,
             {{0, white, 0.7, 0.26, -16, -0.08, -0.34, 16}, {1, soft, 0.4, 0.5, 14, 0.22, 0.18, 20}}},
            {u"add-music"_qs, {{0, white, 0.74, 0.3, -22, -0.1, -0.28, 16}, {1, soft, 0.32, 0.7, 8, -0.28, 0.08, 20}}},
            {u"fix-metadata"_qs,
             {{0, white, 0.56, 0.24, -24, -0.18, -0.26, 14}, {1, soft, 0.44, 0.52, 16, 0.2, 0.16, 20}}},
            {u"sync-device"_qs, fallback},
            {u"PLAY"_qs, fallback},
            {u"add-music "_qs, fallback},
            {QString(), fallback},
        };
        for (const Case& c : cases)
            EXPECT_EQ(HomeGuideCard::cardBlobs(c.id, tokens, scheme), c.blobs) << c.id.toStdString() << " dark " << dark;
        // The icon's blobs take no item id, so they are the same on each card within a scheme.
        EXPECT_EQ(HomeGuideCard::iconBlobs(tokens, scheme),
                  (QList<B>{{0, white, 0.8, 0.32, -24, -0.08, -0.28, 7}, {1, glow, 0.34, 0.7, 12, 0.18, 0.1, 9}}));
    }
}

TEST(HomeGuideCardTest, FirstShadowDeepensOnHover)
{
    using S = HomeGuideCard::Shadow;
    // Hover raises all three values. In dark the first goes from 0.22 to 0.32 and in light from
    // 0.07 to 0.12; the other two go from 16 to 22 and from 8 to 10 in both schemes.
    EXPECT_EQ(HomeGuideCard::firstShadow(false, ColorScheme::Dark), (S{0.22, 16, 8}));
    EXPECT_EQ(HomeGuideCard::firstShadow(true, ColorScheme::Dark), (S{0.32, 22, 10}));
    EXPECT_EQ(HomeGuideCard::firstShadow(false, ColorScheme::Light), (S{0.07, 16, 8}));
    EXPECT_EQ(HomeGuideCard::firstShadow(true, ColorScheme::Light), (S{0.12, 22, 10}));
}

TEST(HomeGuideCardTest, HoverScalesOverTheAnimationOrAtOnceUnderReduceMotion)
{
    // Both passes must end at the same scales. Only the way there differs: over the animation, or
    // at once when motion is reduced.
    for (const bool reduce : {false, true}) {
        FixedMotionPreference motion(reduce);
        int runs = 0;
        HomeGuideCard card({u"add-music"_qs, u"Add music"_qs, u"Index another folder."_qs, u"folder.fill.badge.plus"_qs,
                            HomeGuideCardProminence::standard, true, [&] { ++runs; }},
                           HomeGuideCardStyle::standard, motion);
        // The card is never shown, so it gets its size here; the click at its centre depends on
        // it.
        card.resize(300, card.heightForWidth(300));
        // The hand cursor is handled by a child object of the card, and its pushed state has to
        // follow the hover in both directions.
        auto* cursor = card.findChild<CursorContinuousHover*>();
        ASSERT_NE(cursor, nullptr);

        hover(card, true);
        EXPECT_TRUE(card.isHovered());
        EXPECT_TRUE(cursor->isPushed());
        if (reduce) {
            // With reduced motion no animation may be running, and the scale check after this
            // branch must already hold without any waiting.
            EXPECT_NE(card.hoverAnimation().state(), QAbstractAnimation::Running);
        } else {
            EXPECT_EQ(card.hoverAnimation().state(), QAbstractAnimation::Running);
            EXPECT_EQ(card.hoverAnimation().duration(), 180);
            // Straight after the enter event the scale is still below its target, which shows that
            // the card did not jump there.
            EXPECT_LT(card.currentScale(), HomeGuideCard::hoverScale);
            // qWaitFor keeps the event loop running, without which the 180 ms animation would not
            // advance. The 2000 ms limit leaves room for a slow machine.
            ASSERT_TRUE(QTest::qWaitFor([&] { return card.hoverAnimation().state() == QAbstractAnimation::Stopped; }, 2000));
        }
        EXPECT_DOUBLE_EQ(card.currentScale(), 1.015) << "reduce " << reduce;

        hover(card, false);
        EXPECT_FALSE(card.isHovered());
        EXPECT_FALSE(cursor->isPushed());
        // Leaving animates back as well, so the scale reaches 1.0 only after the animation has
        // stopped.
        if (!reduce)
            ASSERT_TRUE(QTest::qWaitFor([&] { return card.hoverAnimation().state() == QAbstractAnimation::Stopped; }, 2000));
        EXPECT_DOUBLE_EQ(card.currentScale(), 1.0);

        // The pointer has left by now: a click runs the action once whatever the hover state.
        click(card, card.rect().center());
        EXPECT_EQ(runs, 1);
    }
}

TEST(HomeGuideCardTest, DisabledCardNeitherReactsNorRuns)
{
    FixedMotionPreference motion(false);
    int runs = 0;
    // The false after the prominence is the item's enabled flag; the enabled cards in the other
    // tests pass true there.
    HomeGuideCard card({u"play"_qs, u"Start listening"_qs, u"Picks a random album."_qs, u"play.circle.fill"_qs,
                        HomeGuideCardProminence::hero, false, [&] { ++runs; }},
                       HomeGuideCardStyle::hero, motion);
    card.resize(600, card.heightForWidth(600));
    // A disabled card does not even create the cursor helper, so the hand cursor cannot appear
    // over it.
    EXPECT_EQ(card.findChild<CursorContinuousHover*>(), nullptr);
    hover(card, true);
    EXPECT_FALSE(card.isHovered());
    EXPECT_DOUBLE_EQ(card.currentScale(), 1.0);
    click(card, card.rect().center());
    // activate() is called directly too, because it does not pass through mouse handling and must
    // refuse by itself.
    card.activate();
    EXPECT_EQ(runs, 0);
}

TEST(HomeGuideCardTest, PaintsOnTheWindowThreadWithQtsPoolHeld)
{
    // Its shadows and blobs are fills Qt hands to its global pool in parts and waits for.
    FixedMotionPreference motion(false);
    HomeGuideCard card({u"play"_qs, u"Start listening"_qs, u"Picks a random album."_qs, u"play.circle.fill"_qs,
                        HomeGuideCardProminence::hero, true, {}},
                       HomeGuideCardStyle::hero, motion);
    card.resize(900, card.heightForWidth(900));
    // The reference image has to be taken before fills are kept on the window thread. It is what
    // the in-place painting is compared with.
    const QImage withPool = card.grab().toImage();

    keepWindowThreadFillsInPlace();
    EXPECT_TRUE(windowThreadFillsInPlace());
    // Starts as true so that the check can pass only if the other thread really wrote false.
    bool otherThreadInPlace = true;
    // The setting holds for the calling thread alone, so a new thread must report false. The join
    // comes before the read, so the two threads never touch the flag at the same time.
    std::thread([&] { otherThreadInPlace = windowThreadFillsInPlace(); }).join();
    EXPECT_FALSE(otherThreadInPlace);
    // From here to the end of the test the global pool is kept busy. A paint that handed parts of
    // a fill to it would have to wait for them.
    const test::HeldGlobalPool held;
    ASSERT_TRUE(held.holding());
    const QImage inPlace = card.grab().toImage();
    EXPECT_TRUE(held.heldThroughout()) << "the paint waited for Qt's pool";
    // The images must be equal: filling in place may change where the work runs, not a single
    // pixel.
    EXPECT_EQ(inPlace, withPool);
    // Our own calls still get the pool.
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), 1);
}

TEST(HomeGuideCardTest, LongHeroSubtitleWrapsIntoATallerCard)
{
    FixedMotionPreference motion(false);
    // The two cards differ only in their subtitle, so a difference in height can come from nothing
    // else.
    auto make = [&](QString subtitle) {
        return std::make_unique<HomeGuideCard>(
            HomeGuideItem{u"play"_qs, u"Start listening"_qs, subtitle, u"play.circle.fill"_qs,
                          HomeGuideCardProminence::hero, true, {}},
            HomeGuideCardStyle::hero, motion);
    };
    const auto shortCard = make(u"Short."_qs);
    // Six copies of the sentence cannot fit on one line at a width of 500.
    const auto longCard = make(QString(u"Picks a random album and queues its tracks in the Now Playing bar. "_qs).repeated(6));
    EXPECT_GT(longCard->heightForWidth(500), shortCard->heightForWidth(500));
}

// ---- Listening-context tiles and section ----

TEST(ListeningContextTilesTest, PlayButtonClampsAndCountReads)
{
    using K = ListeningContextTileView::Kind;
    struct Case {
        K kind;
        double art;
        double diameter;
    };
    // The first row of each kind is inside its limits: 38.48 is 0.26 of 148 and 33.6 is 0.28 of
    // 120. Mood art of 100 would give 26 and is raised to 32, and 200 would give 52 and is cut to
    // 40. Explore art of 200 would give 56 and is cut to 36.
    const Case cases[] = {
        {K::mood, 148, 38.48}, {K::mood, 100, 32}, {K::mood, 200, 40},
        {K::explore, 120, 33.6}, {K::explore, 100, 28}, {K::explore, 200, 36},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ListeningContextTileView::playButtonDiameter(c.kind, c.art), c.diameter) << c.art;
    EXPECT_EQ(ListeningContextTileView::countText(1), u"1 track"_qs);
    EXPECT_EQ(ListeningContextTileView::countText(2), u"2 tracks"_qs);
    // Zero is written out here, unlike in the summary line, where a zero count leaves its part
    // out.
    EXPECT_EQ(ListeningContextTileView::countText(0), u"0 tracks"_qs);
}

TEST(ListeningContextTilesTest, MainActionAndMenuOrderByKind)
{
    ManualScheduler scheduler;
    const ListeningContextPreset preset = ListeningContextPresets::catalog().constLast();
    QStringList calls;
    // The order is play, browse, save. Each callback logs its name, so one list shows both which
    // actions ran and in what order.
    const ListeningContextTileView::Actions actions{[&] { calls << u"play"_qs; }, [&] { calls << u"browse"_qs; },
                                                    [&] { calls << u"save"_qs; }};
    ListeningContextMoodTileView mood(preset, 1, 148, 148, actions, scheduler);
    ListeningContextExploreTileView explore(preset, 120, 120, actions, scheduler);
    EXPECT_EQ(mood.width(), 148);
    // The mood tile's accessible name carries the track count, with the singular for 1; the
    // explore tile's name is the title alone.
    EXPECT_EQ(mood.accessibleName(), u"Re-listen, 1 track"_qs);
    EXPECT_EQ(explore.accessibleName(), u"Re-listen"_qs);
    // The art receives the diameter worked out for 148, the same 38.48 as in the table of the test
    // above.
    EXPECT_DOUBLE_EQ(mood.art().options().playButtonDiameter, 38.48);

    auto titles = [](const ListeningContextTileView& tile) {
        QStringList out;
        for (const auto& entry : tile.menuEntries())
            out << entry.title;
        return out;
    };
    // The tile's main action leads its menu: shuffle for mood, browse for explore. Saving comes
    // last in both.
    EXPECT_EQ(titles(mood), (QStringList{u"Shuffle play"_qs, u"Browse tracks\u2026"_qs, u"Save as smart playlist\u2026"_qs}));
    EXPECT_EQ(titles(explore), (QStringList{u"Browse tracks\u2026"_qs, u"Shuffle play"_qs, u"Save as smart playlist\u2026"_qs}));
    mood.menuEntries()[2].action();
    EXPECT_EQ(calls, QStringList{u"save"_qs});

    // Drops the logged "save", so the list below holds only the four clicks.
    calls.clear();
    // The text does the tile's main action, so the same click plays on the mood tile and browses
    // on the explore tile.
    click(mood.textButton(), {5, 5});
    click(explore.textButton(), {5, 5});
    click(explore.art(), {100, 20}); // the art outside the play button browses
    click(explore.art().playButton(), explore.art().playButton().rect().center()); // the play button shuffles
    EXPECT_EQ(calls, (QStringList{u"play"_qs, u"browse"_qs, u"browse"_qs, u"play"_qs}));
}

TEST(HomeListeningContextSectionTest, AvailablePresetsFollowTheCounts)
{
    auto ids = [](const QList<ListeningContextPreset>& presets) {
        QStringList out;
        for (const auto& preset : presets)
            out << preset.id;
        return out;
    };
    using Counts = ListeningContextPresets::MatchCounts;
    EXPECT_TRUE(HomeListeningContextSection::availablePresets({}).isEmpty());
    // A preset with a count of 0 is left out. "party" leads with 40; "deep-focus" and "workout"
    // tie at 12, and "deep-focus" comes first although the counts name "workout" earlier.
    EXPECT_EQ(ids(HomeListeningContextSection::availablePresets(
                  Counts{{u"party"_qs, 40}, {u"workout"_qs, 12}, {u"deep-focus"_qs, 12}, {u"chill-evening"_qs, 0}})),
              (QStringList{u"party"_qs, u"deep-focus"_qs, u"workout"_qs}));
    // An id that is not in the catalogue is ignored, however high its count.
    EXPECT_EQ(ids(HomeListeningContextSection::availablePresets(Counts{{u"rediscover"_qs, 3}, {u"unknown"_qs, 9}})),
              QStringList{u"rediscover"_qs});
}

TEST(HomeListeningContextSectionTest, HintTakesTheFirstRuleThatApplies)
{
    using State = HomeListeningContextSection::State;
    const ListeningContextPresets::MatchCounts allMoods{
        {u"deep-focus"_qs, 1}, {u"workout"_qs, 1}, {u"chill-evening"_qs, 1}, {u"party"_qs, 1}};
    // Leaves out "chill-evening", so one mood is still missing.
    const ListeningContextPresets::MatchCounts oneMoodMissing{{u"deep-focus"_qs, 1}, {u"workout"_qs, 1}, {u"party"_qs, 1}};
    const QString genre12 = u"12 tracks lack genre tags \u2014 mood labels improve with metadata."_qs;
    const QString analysing = u"More moods appear as audio analysis finishes."_qs;
    const QString plain = u"Shuffle mixes built from your library rules."_qs;
    struct Case {
        State state;
        QString hint;
    };
    // The state holds the match counts, the tracks without a genre and the tracks awaiting
    // analysis. The first row meets both the genre and the analysis rule, and genre wins. The
    // analysis hint needs tracks waiting and a mood missing. The last row has no counts at all,
    // which also means moods are missing.
    const Case cases[] = {
        {{oneMoodMissing, 12, 5}, genre12},
        {{oneMoodMissing, 11, 5}, analysing}, // 11 missing genres do not count
        {{oneMoodMissing, 11, 0}, plain},
        {{allMoods, 0, 5}, plain}, // nothing analysis-based is missing
        {{{}, 0, 1}, analysing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HomeListeningContextSection::listenSectionSubtitle(c.state), c.hint) << c.hint.toStdString();
}

TEST(HomeListeningContextSectionTest, RowsAppearOnlyForMatchingPresets)
{
    ManualScheduler scheduler;
    QWidget host;
    // The host is the parent and deletes the section when it goes out of scope at the end of the
    // test.
    auto* section = new HomeListeningContextSection(scheduler, &host);
    int reloads = 0;
    // The first three actions are left empty because no tile is clicked here; only the reload, in
    // fourth place, is counted.
    section->setActions({{}, {}, {}, [&] { ++reloads; }});
    host.show();
    EXPECT_FALSE(section->isVisible()); // no counts: nothing at all, and no reload of its own
    EXPECT_EQ(reloads, 0);

    // The first counts with a match make the section visible, and becoming visible asks for one
    // reload.
    section->setState({{{u"rediscover"_qs, 4}}, 0, 0});
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(reloads, 1);
    // The hint talks about moods, so with only an explore preset there is no label at all and
    // hintLabel() is null.
    EXPECT_EQ(section->hintLabel(), nullptr);
    EXPECT_TRUE(section->moodPresets().isEmpty());
    ASSERT_EQ(section->tiles().size(), 1);
    EXPECT_EQ(section->tiles()[0]->kind(), ListeningContextTileView::Kind::explore);

    // A new state replaces the rows instead of adding to them: the explore tile is gone and the
    // two tiles are the two moods.
    section->setState({{{u"party"_qs, 2}, {u"workout"_qs, 1}}, 0, 0});
    ASSERT_NE(section->hintLabel(), nullptr);
    EXPECT_EQ(section->hintLabel()->text(), u"Shuffle mixes built from your library rules."_qs);
    EXPECT_TRUE(section->explorePresets().isEmpty());
    EXPECT_EQ(section->tiles().size(), 2);

    // Going back to no counts hides the section and also removes its tiles, so none are left over
    // from the last state.
    section->setState({});
    EXPECT_FALSE(section->isVisible());
    EXPECT_TRUE(section->tiles().isEmpty());
}

// ---- Home view ----

TEST(HomeViewLayoutTest, ContentWidthAndGridColumns)
{
    struct WidthCase {
        double base, content;
    };
    // The content is the base less 48, at most 1280 and never negative. 1400 gives 1352 and is cut
    // to 1280, 1000 gives 952, and 10 would give -38 and becomes 0.
    for (const WidthCase c : {WidthCase{1400, 1280}, {1000, 952}, {48, 0}, {10, 0}, {0, 0}})
        EXPECT_DOUBLE_EQ(HomeVariantClassic::homeContentWidth(c.base), c.content) << c.base;
    struct ColumnCase {
        double width;
        int columns;
    };
    // A column needs at least 248, with 18 between columns. Two need 2 * 248 + 18 = 514, so 513
    // still gives one. At 1232 four fit (1046) but five (1312) do not. A width below 248 still
    // gets one column.
    for (const ColumnCase c : {ColumnCase{100, 1}, {248, 1}, {513, 1}, {514, 2}, {1232, 4}})
        EXPECT_EQ(HomeGuideCardGrid::columnCount(c.width), c.columns) << c.width;
}

TEST(HomeViewLayoutTest, GridStretchesColumnsToFillTheRowWithTheirSpacing)
{
    FixedMotionPreference motion(false);
    HomeGuideCardGrid grid;
    QList<HomeGuideCard*> cards;
    for (int i = 0; i < 4; ++i)
        cards.append(new HomeGuideCard({QString::number(i), u"Title"_qs, u"Subtitle"_qs, u"qrcode"_qs,
                                        HomeGuideCardProminence::standard, true, {}},
                                       HomeGuideCardStyle::standard, motion));
    grid.setCards(cards);
    const int visibleWidth = 1000;
    // The grid widget is wider than the visible row by one shadow margin on each side, so the
    // outer cards' shadows have room.
    grid.resize(visibleWidth + 2 * HomeGuideCard::shadowMarginX, grid.heightForWidth(visibleWidth + 24));
    grid.show();
    // The visible card is the widget less its shadow room.
    auto visible = [](const HomeGuideCard* card) {
        return QRectF(card->geometry())
            .adjusted(HomeGuideCard::shadowMarginX, HomeGuideCard::shadowMarginTop, -HomeGuideCard::shadowMarginX,
                      -HomeGuideCard::shadowMarginBottom);
    };
    // Three columns at 1000: (1000 - 2 * 18) / 3 wide, 18 apart, the last ending at the right edge.
    const double columnWidth = (1000 - 36) / 3.0;
    // Each column is about 321.33 wide, so the visible cards start at 0, 339.33 and 678.67 after
    // the margin. Widget geometry is in whole pixels, hence the tolerance of 1.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(visible(cards[i]).width(), columnWidth, 1) << i;
        EXPECT_NEAR(visible(cards[i]).left(), HomeGuideCard::shadowMarginX + i * (columnWidth + 18), 1) << i;
    }
    EXPECT_NEAR(visible(cards[2]).right(), HomeGuideCard::shadowMarginX + visibleWidth, 1);
    // The fourth card opens the second row, 18 below the first.
    EXPECT_NEAR(visible(cards[3]).left(), visible(cards[0]).left(), 0.5);
    // The gap is measured between the visible cards. The widgets themselves include shadow room
    // above and below, so their own distance is not 18.
    EXPECT_NEAR(visible(cards[3]).top() - visible(cards[0]).bottom(), 18, 0.5);
    EXPECT_GE(visible(cards[0]).height(), 176 + 44);
}

TEST_F(HomeModelTest, ScreenFollowsSkeletonsTracksAndListening)
{
    ManualScheduler scheduler;
    model->setLibraryFolders({LibraryFolderRoot{}});
    // Set before the view is built, together with 40 tracks, so the first screen shows that the
    // skeleton wins over a library with content.
    environment->setForceBrowseSkeletons(true);
    setTracks(40, false);
    HomeVariantClassic home(*environment, motion, scheduler);
    home.resize(1000, 800);
    EXPECT_EQ(home.screen(), HomeVariantClassic::Screen::skeleton);
    EXPECT_EQ(home.heroCard(), nullptr); // the populated home is not built behind the skeleton
    EXPECT_EQ(home.actionsGrid(), nullptr);

    // The model still holds 40 tracks when the skeletons go; the next line takes them to zero
    // before the screen is read.
    environment->setForceBrowseSkeletons(false);
    setTracks(0, false);
    EXPECT_EQ(home.screen(), HomeVariantClassic::Screen::emptyLibrary); // folders alone are not tracks
    const auto* empty = home.findChild<HomeEmptyLibraryScreen*>();
    ASSERT_NE(empty, nullptr);
    // isVisibleTo asks whether the screen would show if home did. isVisible() would be false here,
    // because home itself is never shown in this test.
    EXPECT_TRUE(empty->isVisibleTo(&home));
    EXPECT_EQ(empty->guide()->chooseFolderButton()->text(), u"Choose a folder\u2026"_qs);

    model->setAlbums({AlbumSummary{}, AlbumSummary{}});
    setTracks(40, false);
    EXPECT_EQ(home.screen(), HomeVariantClassic::Screen::populated);
    EXPECT_EQ(home.titleLabel().text(), u"Your library is ready"_qs);
    EXPECT_EQ(home.subtitleLabel().text(), u"Play something, make a playlist, or clean up tags."_qs);
    EXPECT_EQ(home.statsLabel().text(), u"40 tracks \u00b7 2 albums \u00b7 1 folder"_qs);
    ASSERT_NE(home.heroCard(), nullptr);
    EXPECT_EQ(home.heroCard()->item().title, u"Start listening"_qs);
    EXPECT_EQ(home.heroCard()->style(), HomeGuideCardStyle::hero);
    QStringList ids;
    for (const HomeGuideCard* card : home.actionsGrid()->cards())
        ids << card->item().id;
    EXPECT_EQ(ids, (QStringList{u"create-playlist"_qs, u"add-music"_qs, u"fix-metadata"_qs, u"sync-device"_qs}));
    EXPECT_NE(home.listeningContextSection(), nullptr);
    // No highlights yet: they wait for listening activity, which is still false.
    EXPECT_EQ(home.highlights(), nullptr);

    // Only the listening flag changes. The same view must swap its header texts, drop the hero
    // card and add the highlights, while the four action cards and the listening section stay.
    model->setHomeHasListenActivity(true);
    EXPECT_EQ(home.titleLabel().text(), u"Home"_qs);
    EXPECT_EQ(home.subtitleLabel().text(), u"Listening mixes and highlights from your library."_qs);
    EXPECT_EQ(home.heroCard(), nullptr);
    EXPECT_EQ(home.actionsGrid()->cards().size(), 4);
    EXPECT_NE(home.listeningContextSection(), nullptr);
    EXPECT_NE(home.highlights(), nullptr);
    // The published width is the view's 1000 less 48.
    EXPECT_DOUBLE_EQ(home.currentHomeContentWidth(), 952);
}

TEST_F(HomeModelTest, AHomeTakenOffScreenCatchesUpWhenItShowsAgain)
{
    ManualScheduler scheduler;
    model->setLibraryFolders({LibraryFolderRoot{}});
    setTracks(0, false);
    HomeVariantClassic home(*environment, motion, scheduler);
    home.resize(1000, 800);
    // Showing it first matters. The test above shows that a view that was never on screen follows
    // the model at once; the waiting checked here is for one that was shown and then hidden.
    home.show();
    ASSERT_EQ(home.screen(), HomeVariantClassic::Screen::emptyLibrary);

    // The first albums of a scan switch away from Home; the track count follows.
    home.hide();
    model->setAlbums({AlbumSummary{}, AlbumSummary{}});
    setTracks(40, false);
    // The model already has 40 tracks, but the hidden view keeps its old screen and builds no
    // cards for it.
    EXPECT_EQ(home.screen(), HomeVariantClassic::Screen::emptyLibrary) << "nothing built off screen";
    EXPECT_EQ(home.heroCard(), nullptr);

    home.show();
    // Showing the view is enough to catch up, with no further model change.
    EXPECT_EQ(home.screen(), HomeVariantClassic::Screen::populated);
    ASSERT_NE(home.heroCard(), nullptr);
    EXPECT_EQ(home.statsLabel().text(), u"40 tracks \u00b7 2 albums \u00b7 1 folder"_qs);
}

TEST_F(HomeModelTest, RegisteredForHomeAndClaimsTheTitleOnlyWhileHomeIsCurrent)
{
    // The view comes from the registered section factory, so this also fails if nothing is
    // registered for Home. The surface is local and is gone before TearDown releases the
    // environment it was given.
    std::unique_ptr<QWidget> surface(
        RootViewSeams::surfaceFactories().makeSection(LibraryNavigation::Section::home, environment.get()));
    auto* view = qobject_cast<HomeView*>(surface.get());
    ASSERT_NE(view, nullptr);
    model->setContentSection(LibraryNavigation::Section::home);
    EXPECT_EQ(view->variant().navigationTitle(), u"Home"_qs);
    model->setContentSection(LibraryNavigation::Section::albums);
    // Another section is current, so the view gives up the title. It returns no value, which
    // differs from claiming an empty title.
    EXPECT_EQ(view->variant().navigationTitle(), std::nullopt);
}
