// The widget's one-time spotlight over the main window: when the root view offers it, what each way
// out records, the switch and the drawn desktop it drives, and the looping miniature of the widget.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetSpotlightOverlay.h"
#include "KavroApp/FlowWidget/SpotlightFlowWidgetPreview.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/FeatureSpotlightPresenter.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// These keys are spelled out here instead of being taken from the code under test, so renaming a
// stored key makes these tests fail.
const QString kSpotlightWidgetEnabled = u"playbackFlowWidgetEnabled"_qs;
const QString kSpotlightInitialBar = u"playbackFlowWidgetAlwaysShowInitialBar"_qs;
const QString kSpotlightSeen = u"featureSpotlightSeenIDs"_qs;
const QString kSpotlightFocus = u"playbackFlowFocusPlaybackSettingsTab"_qs;

// A fixed set of sources for the root view: the sidebar stays on home, and a request to select
// another section is ignored, so no test leaves the home section by way of them.
class SpotlightSources final : public RootModelSources {
public:
    Section sidebarSelection() const override { return Section::home; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(Section) override {}
};

// Each test gets a root view in a real window, while its timed steps run on a manual scheduler
// that moves when the test advances it. Fades and paints still need the Qt event loop, which is
// why the tests mix scheduler.advance with the QTRY waits.
class SpotlightTest : public ::testing::Test {
public:
    // The standard settings store, the resize gate and the two registries are static and outlive a
    // single test. They are pointed at this fixture's objects and reset before any window exists,
    // so nothing carries over from the test before.
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
    }
    // The window goes first, because its root view was built on the environment, sources and
    // settings that the fixture still owns at this point. Then the static pointers are cleared,
    // since the scheduler and the store die with the fixture. A test that opened no window deletes
    // null, which is harmless.
    void TearDown() override
    {
        delete window;
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        SettingsStore::setStandard(nullptr);
    }
    // Builds a new window each time and overwrites the old pointer, so a test that calls it again
    // must delete the window first. The window owns the root view, which makes root dangle from
    // that delete until this returns. The exposure check is an EXPECT because an ASSERT cannot be
    // used in a function that returns a value.
    RootView* showRoot()
    {
        window = new QMainWindow;
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->resize(1131, 700);
        root = new RootView(environment, system, sources, settings);
        // Requests to open the settings are counted and no settings window opens.
        root->openSettings = [this] { ++settingsOpened; };
        window->setCentralWidget(root);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return root;
    }
    FeatureSpotlightPresenter* presenter() const { return root->featureSpotlights(); }
    PlaybackFlowWidgetSpotlightOverlay* card() const { return presenter()->widgetSpotlight(); }
    // A missing key reads as an empty list, so "nothing seen" covers both a list never written and
    // an empty one.
    QStringList seen() const { return settings.stringListValue(kSpotlightSeen).value_or(QStringList()); }
    // Clicks where the window system would deliver a click at that point of the widget.
    void click(QWidget* widget, QPoint at)
    {
        // Going through the window handle lets Qt's own hit testing choose the receiver, so a
        // layer lying over the widget gets the click. Sending the click to the widget directly
        // would bypass that layer. The widget must be a descendant of the window for mapTo to
        // work.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
    }
    // Leaves a card on screen and fully faded in. It opens a new window, so a caller that already
    // has one deletes it first. An ASSERT failing in here ends this helper and not the calling
    // test.
    void offerCard()
    {
        showRoot();
        // Runs what showing the root view queued for now, before the clock moves through the two
        // waits.
        scheduler.runDue();
        scheduler.advance(FeatureSpotlightPresenter::firstWaitSeconds + FeatureSpotlightPresenter::secondWaitSeconds);
        ASSERT_TRUE(card());
        QTRY_COMPARE(card()->fadeOpacity(), 1.0); // faded in
        EXPECT_FALSE(card()->card()->graphicsEffect());
    }
    // The window's own frame: what the update request painted into its backing store.
    QImage frame() const
    {
        // Delivers just the pending update request, not timers or other events, so the fade and
        // the miniature do not move on while a frame is taken. The fixed pixel format lets frames
        // be compared pixel by pixel.
        QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Declaration order matters from here on: the engine is built on the output, scheduler and
    // settings, the theme on the settings and scheme, and the environment on the model, engine and
    // theme. Members are destroyed in reverse, so each one goes before those it was built on.
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    SystemPlaybackIntegration system;
    SpotlightSources sources;
    QMainWindow* window = nullptr;
    RootView* root = nullptr;
    int settingsOpened = 0;
};

// Brackets the offer from both sides: at 0.74 s nothing shows, and at 0.76 s the card is there, so
// the quarter and the half second must run one after the other.
TEST_F(SpotlightTest, OfferedAfterAQuarterAndAHalfSecondWithTheWidgetSwitchedOn)
{
    showRoot();
    scheduler.runDue();
    scheduler.advance(0.74);
    EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::none);
    EXPECT_FALSE(presenter()->isVisible()) << "the layer takes no clicks while no card shows";
    scheduler.advance(0.02);
    ASSERT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::playbackFlowWidget);
    ASSERT_TRUE(card());
    EXPECT_TRUE(card()->isVisible());
    // The test sets neither key itself. The offer writes both, before the user has touched
    // anything, and that is why a later exit without using the switch leaves the widget on.
    EXPECT_EQ(settings.boolValue(kSpotlightWidgetEnabled), true);
    EXPECT_EQ(settings.boolValue(kSpotlightInitialBar), true);
    EXPECT_TRUE(card()->widgetSwitch()->isChecked()) << "the card opens with its switch on";
    EXPECT_TRUE(card()->displayMock()->widgetEnabled());
    EXPECT_TRUE(seen().isEmpty()) << "offering is not acting";
}

TEST_F(SpotlightTest, NotOfferedWhenOnSeenOrSomethingElseHoldsTheUser)
{
    struct Case {
        const char* name;
        std::function<void(SpotlightTest&)> arrange;
        bool marksSeen;
    };
    // The last column is what the seen list should hold afterwards. It is true for one case, whose
    // own arrange step put the ID there.
    const Case cases[] = {
        {"widget already on", [](SpotlightTest& t) { t.settings.setBool(kSpotlightWidgetEnabled, true); }, false},
        {"seen before", [](SpotlightTest& t) { t.settings.setStringList(kSpotlightSeen, {u"playbackFlowWidget"_qs}); }, true},
        {"indexing", [](SpotlightTest& t) { t.model.setIsIndexing(true); }, false},
        {"options sheet", [](SpotlightTest& t) { t.model.setTrackListViewOptionsPresented(true); }, false},
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so every blocker is cleared first. Otherwise a leftover
        // from the case before could hold the card back and hide a failure in this one.
        settings.remove(kSpotlightWidgetEnabled);
        settings.remove(kSpotlightSeen);
        model.setIsIndexing(false);
        model.setTrackListViewOptionsPresented(false);
        // The blocker is in place before the new root view exists, so the view meets it from the
        // start.
        c.arrange(*this);
        delete window;
        showRoot();
        scheduler.runDue();
        // Two seconds is well past the 0.75 s of both waits, so a card that was merely late would
        // show here.
        scheduler.advance(2);
        EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::none) << c.name;
        EXPECT_EQ(seen().contains(u"playbackFlowWidget"_qs), c.marksSeen) << c.name;
    }
    // Once the sheet closes the card follows after the two waits.
    model.setTrackListViewOptionsPresented(false);
    // The window of the last case is still open, and its pass removed the widget and seen keys, so
    // the options sheet was the one thing holding the card back.
    scheduler.runDue();
    scheduler.advance(0.76);
    EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::playbackFlowWidget);
}

// Each row leaves the card another way and gives the state expected afterwards: whether the widget
// is on, and how many times the settings were asked for.
TEST_F(SpotlightTest, EveryWayOutMarksItSeenOnceAndKeepsTheSwitchAsLeft)
{
    struct Case {
        const char* name;
        std::function<void(SpotlightTest&)> leave;
        bool widgetOn;
        int settingsOpened;
    };
    const Case cases[] = {
        {"maybe later twice",
         [](SpotlightTest& t) {
             // The button is fetched before the first click, because that click ends the active
             // spotlight and the second must not have to look the card up again.
             QAbstractButton* later = t.card()->maybeLaterButton();
             t.click(later, later->rect().center());
             later->click(); // a second quick click while the card fades
         },
         true, 0},
        {"click on the dim", [](SpotlightTest& t) { t.click(t.card(), QPoint(10, 10)); }, true, 0},
        {"escape", [](SpotlightTest& t) { QTest::keyClick(t.card(), Qt::Key_Escape); }, true, 0},
        {"switched off, then maybe later",
         [](SpotlightTest& t) {
             QAbstractButton* toggle = t.card()->widgetSwitch();
             t.click(toggle, toggle->rect().center());
             // The switch writes the setting at once and does not wait for the card to close.
             EXPECT_EQ(t.settings.boolValue(kSpotlightWidgetEnabled), false);
             t.card()->maybeLaterButton()->click();
         },
         false, 0},
        {"customize in settings",
         [](SpotlightTest& t) {
             QAbstractButton* customize = t.card()->customizeButton();
             t.click(customize, customize->rect().center());
         },
         true, 1},
    };
    for (const Case& c : cases) {
        // Clears what the previous way out recorded. Without this the seen ID or the enabled
        // widget would keep the next card from being offered.
        settings.remove(kSpotlightWidgetEnabled);
        settings.remove(kSpotlightSeen);
        settings.remove(kSpotlightFocus);
        delete window;
        settingsOpened = 0;
        offerCard();
        c.leave(*this);
        EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::none) << c.name;
        // Compares the whole list, so the ID recorded twice, as a double click might do, would
        // fail as well.
        EXPECT_EQ(seen(), QStringList{u"playbackFlowWidget"_qs}) << c.name;
        EXPECT_EQ(settings.boolValue(kSpotlightWidgetEnabled), c.widgetOn) << c.name;
        EXPECT_EQ(settings.boolValue(kSpotlightInitialBar), true) << c.name << ": switching off keeps the initial bar";
        EXPECT_EQ(settingsOpened, c.settingsOpened) << c.name;
        // The request to focus the playback tab goes with the settings opening. For the other ways
        // out a missing key and a stored false both pass.
        EXPECT_EQ(settings.boolValue(kSpotlightFocus).value_or(false), c.settingsOpened > 0) << c.name;
        // The active spotlight turns to none at once, but the layer stays visible until the fade
        // ends, so this has to wait on the event loop.
        QTRY_VERIFY2(!presenter()->isVisible(), c.name);
        // Never offered again.
        root->hide();
        // Showing the root view again gives it a new chance to offer. In the row that switched the
        // widget off, the seen record alone has to prevent that; in the others the widget is on as
        // well.
        root->show();
        scheduler.runDue();
        scheduler.advance(2);
        EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::none) << c.name;
    }
}

// Counterpart of the click on the dim, which closes the card: the card's edge, its title and its
// picture must each keep the click from reaching the layer behind.
TEST_F(SpotlightTest, ClicksOnTheCardStayOnTheCard)
{
    offerCard();
    QWidget* cardWidget = card()->card();
    click(cardWidget, QPoint(6, 6));
    click(card()->titleLabel(), card()->titleLabel()->rect().center());
    click(card()->displayMock(), card()->displayMock()->rect().center());
    EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::playbackFlowWidget);
    EXPECT_TRUE(seen().isEmpty());
}

// Being withdrawn by a failure is not the user's choice, so nothing is recorded as seen. The offer
// had already switched the widget on, however, and that setting stays and blocks a second offer
// after the failure clears. Only once the setting is off do the two waits run again.
TEST_F(SpotlightTest, AFailureWithdrawsTheCardUnseenAndItReturnsOnlyIfTheWidgetWentOff)
{
    offerCard();
    PlaybackFailurePresentation failure;
    model.setPlaybackFailure(failure);
    // No time is advanced here: the card has to go as soon as due work runs, without a wait.
    scheduler.runDue();
    EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::none);
    EXPECT_TRUE(seen().isEmpty());
    model.setPlaybackFailure(std::nullopt);
    scheduler.runDue();
    scheduler.advance(1);
    EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::none) << "the widget is still on";
    settings.setBool(kSpotlightWidgetEnabled, false);
    scheduler.runDue();
    scheduler.advance(0.76);
    EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::playbackFlowWidget);
}

TEST_F(SpotlightTest, AnOpenSettingsWindowOrAModalAlertHoldsTheCardBackUntilItCloses)
{
    // The first pass uses a plain dialog that stands out only by its window title, the second an
    // untitled modal one, so each reason to hold back is tested alone.
    for (const bool modal : {false, true}) {
        settings.remove(kSpotlightWidgetEnabled); // the card offered before switched the widget on
        QDialog other;
        if (modal)
            other.setModal(true); // as the library's alerts and questions are
        else
            other.setWindowTitle(u"Kavro Settings"_qs);
        other.show();
        // On the second pass this removes the window left by the first. The new root view opens
        // while the other dialog is already up.
        delete window;
        showRoot();
        scheduler.runDue();
        scheduler.advance(2);
        EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::none) << "modal " << modal;
        other.close();
        QCoreApplication::processEvents(); // the window notification is queued
        scheduler.runDue();
        scheduler.advance(0.76);
        EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::playbackFlowWidget) << "modal " << modal;
    }
}

// The card dims the whole window: a click where the sidebar's rows are lands on the card's layer.
TEST_F(SpotlightTest, TheCardCoversTheSidebarToo)
{
    offerCard();
    EXPECT_EQ(presenter()->geometry(), window->rect());
    QWidget* sidebar = root->widget(0);
    ASSERT_TRUE(sidebar && sidebar->isVisible());
    const QPoint at = sidebar->mapTo(window, QPoint(sidebar->width() / 2, sidebar->height() / 3));
    // childAt returns the deepest visible child at the point, so both the layer itself and
    // anything inside it count as covering the sidebar.
    QWidget* hit = window->childAt(at);
    EXPECT_TRUE(hit == presenter() || presenter()->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");
    window->resize(1000, 640);
    // Checked straight after the resize with no event loop run in between, so the layer has to
    // follow the window within the resize itself.
    EXPECT_EQ(presenter()->geometry(), window->rect());
}

TEST_F(SpotlightTest, TheSwitchBringsTheMiniatureInAndOutAtTheScreensBottomCentre)
{
    offerCard();
    SpotlightDisplayMock* mock = card()->displayMock();
    EXPECT_EQ(mock->size(), QSize(356, 224));
    // The screen is inset by 16 on the left, right and top (16 + 324 + 16 = 356). It ends at 191
    // of 224, which leaves 33 below it.
    EXPECT_EQ(mock->screenContentsRect(), QRectF(16, 16, 324, 175));
    SpotlightFlowWidgetPreview* miniature = mock->miniature();
    QTRY_COMPARE(miniature->presence(), 1.0);
    // QRect's centre is worked out from whole pixels and falls short of the true middle; the added
    // 0.5 makes up for that. The target is 16 + 162 = 178.
    EXPECT_NEAR(miniature->geometry().center().x() + 0.5, mock->screenContentsRect().center().x(), 1);
    // The miniature rests 8 above the screen's lower edge, at 191 - 8 = 183.
    EXPECT_NEAR(mock->miniatureBottom(), mock->screenContentsRect().bottom() - 8, 0.5);

    card()->widgetSwitch()->click();
    EXPECT_EQ(settings.boolValue(kSpotlightWidgetEnabled), false);
    EXPECT_FALSE(mock->widgetEnabled());
    EXPECT_EQ(presenter()->active(), FeatureSpotlightPresenter::Active::playbackFlowWidget) << "switching never closes";
    // The setting and the mock's flag change at once, but the miniature leaves over time, so its
    // disappearance is awaited.
    QTRY_VERIFY(!miniature->isVisible());
    EXPECT_FALSE(miniature->isLoopRunning()) << "off screen, its loop ends";

    card()->widgetSwitch()->click();
    EXPECT_TRUE(miniature->isVisible());
    // Read directly after the click, before the loop's first step can run, so a progress left over
    // from the last showing would be caught.
    EXPECT_EQ(miniature->expansionProgress(), 0.0) << "each insertion starts collapsed";
    EXPECT_TRUE(miniature->isLoopRunning());
}

// The miniature loops for as long as the card shows: each of its frames repaints the picture, not the
// whole card (a card-wide shadow effect re-rendered and blurred every child on every frame).
TEST_F(SpotlightTest, AMiniatureFrameRepaintsOnlyThePicture)
{
    offerCard();
    SpotlightFlowWidgetPreview* miniature = card()->displayMock()->miniature();
    // While the miniature is still coming in it causes repaints of its own, so the count starts
    // after it has settled.
    QTRY_COMPARE(miniature->presence(), 1.0);
    // The fade's last frame may still be waiting to be painted (the waits above end at once when
    // their value is reached), and a repaint paints whatever is waiting: paint it all first.
    window->repaint();
    // Counts paint events without taking them: returning false lets each widget still handle its
    // own. There is one counter per widget, so a failure tells which one was repainted.
    struct Counter final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } title, customize;
    card()->titleLabel()->installEventFilter(&title);
    card()->customizeButton()->installEventFilter(&customize);
    // repaint paints before it returns, so the counts are complete without running the event loop.
    for (int frame = 0; frame < 3; ++frame)
        miniature->repaint();
    EXPECT_EQ(title.paints, 0);
    EXPECT_EQ(customize.paints, 0);
    EXPECT_FALSE(card()->card()->graphicsEffect());
}

// Halfway through its fade the scrim shows half over the window, and so does the card itself: at
// none the window beneath shows through the card's place, and faded in it is the plain frame again.
TEST_F(SpotlightTest, TheCardAndItsScrimFadeTogether)
{
    offerCard();
    // A failed ASSERT in offerCard ends only that helper, and the lines below use the card.
    if (HasFatalFailure())
        return;
    CardOverlay* overlay = card();
    // Three states are compared: fully shown, the bare window at opacity 0, and the blend at 0.5.
    // A fourth frame back at 1 shows that fading leaves nothing behind.
    const QImage shown = frame();
    overlay->setFadeOpacity(0);
    const QImage under = frame();
    overlay->setFadeOpacity(0.5);
    const QImage half = frame();
    overlay->setFadeOpacity(1);
    EXPECT_FALSE(overlay->card()->graphicsEffect());
    const QImage again = frame();

    // A point of the scrim alone, and one of the card's own fill inside its rounded corner (the
    // preview in its middle moves on its own).
    const QPoint scrim = overlay->mapTo(window, QPoint(4, 4));
    const QPoint fill = overlay->card()->mapTo(window, QPoint(12, overlay->card()->height() / 2));
    EXPECT_NE(under.pixel(fill), shown.pixel(fill)) << "the card is gone at none";
    for (const QPoint at : {scrim, fill}) {
        EXPECT_EQ(again.pixel(at), shown.pixel(at)) << at.x() << "," << at.y();
        const QColor s = shown.pixelColor(at), u = under.pixelColor(at), h = half.pixelColor(at);
        // The entries are pointers to QColor's getters, so each channel is checked by itself.
        for (const auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
            // The card or scrim may be lighter or darker than what lies beneath, so the two ends
            // are sorted first. The blend must lie between them, give or take 1 for rounding.
            const int low = std::min((s.*channel)(), (u.*channel)()), high = std::max((s.*channel)(), (u.*channel)());
            EXPECT_GE((h.*channel)(), low - 1) << at.x() << "," << at.y();
            EXPECT_LE((h.*channel)(), high + 1) << at.x() << "," << at.y();
            // When the ends are close, rounding would blur the result, so the stricter test needs
            // a gap above 16. With ends at 100 and 140, the half frame must lie from 105 to 135.
            if (high - low > 16)
                EXPECT_TRUE((h.*channel)() > low + 4 && (h.*channel)() < high - 4) << "halfway at " << at.x() << "," << at.y();
        }
    }
    const auto mean = [](int a, int b) { return (a + b) / 2; };
    // At the scrim point the blend must also be the midpoint, within 2, since mean drops the half:
    // 41 and 20 give 30.
    EXPECT_NEAR(half.pixelColor(scrim).red(), mean(shown.pixelColor(scrim).red(), under.pixelColor(scrim).red()), 2);
}

TEST(SpotlightDisplayMock, ColoursFollowTheScheme)
{
    ThemeTokens tokens;
    tokens.foreground = QColor(200, 200, 200);
    tokens.accent = QColor(255, 0, 0);
    using S = SpotlightDisplayMock::CodeTokenStyle;
    // The tolerance leaves room for a colour rounded to 8 bits: 0.92 of 255 rounds to 235, which
    // reads back as about 0.9216.
    EXPECT_NEAR(SpotlightDisplayMock::bezelBlack(ColorScheme::Dark).alphaF(), 0.92, 0.003);
    EXPECT_NEAR(SpotlightDisplayMock::bezelBlack(ColorScheme::Light).alphaF(), 0.86, 0.003);
    EXPECT_NEAR(SpotlightDisplayMock::chromeGrey(ColorScheme::Light).redF(), 0.93, 0.003);
    EXPECT_NEAR(SpotlightDisplayMock::codeColor(S::plain, tokens, ColorScheme::Dark).alphaF(), 0.88, 0.003);
    EXPECT_NEAR(SpotlightDisplayMock::codeColor(S::keyword, tokens, ColorScheme::Light).alphaF(), 0.82, 0.003);
    EXPECT_NEAR(SpotlightDisplayMock::codeColor(S::typeName, tokens, ColorScheme::Light).alphaF(), 0.68, 0.003);
    EXPECT_EQ(SpotlightDisplayMock::codeLines().size(), 11);
}

// The two layers trade places in a straight line as progress goes from 0 to 1. Halfway, the width
// is 38 + 157 / 2 = 116.5 and the height 7 + 17 / 2 = 15.5. The opacities of the two layers add up
// to 1 and their blurs to 1.25, so the checks derive the cluster's values from the peek's.
TEST(SpotlightFlowWidgetPreview, LayersAtThreeProgresses)
{
    struct Case {
        double p, width, height, peekOpacity, peekScale, clusterScale, blur;
    };
    const Case cases[] = {
        {0, 38, 7, 1, 1, 0.9, 0},
        {1, 195, 24, 0, 0.95, 1, 1.25},
        {0.5, 116.5, 15.5, 0.5, 0.975, 0.95, 0.625},
    };
    for (const Case& c : cases) {
        const auto l = SpotlightFlowWidgetPreview::layers(c.p);
        EXPECT_DOUBLE_EQ(l.frame.width(), c.width) << c.p;
        EXPECT_DOUBLE_EQ(l.frame.height(), c.height) << c.p;
        EXPECT_DOUBLE_EQ(l.peekOpacity, c.peekOpacity) << c.p;
        EXPECT_DOUBLE_EQ(l.clusterOpacity, 1 - c.peekOpacity) << c.p;
        EXPECT_DOUBLE_EQ(l.peekScale, c.peekScale) << c.p;
        EXPECT_DOUBLE_EQ(l.clusterScale, c.clusterScale) << c.p;
        EXPECT_DOUBLE_EQ(l.peekBlur, c.blur) << c.p;
        EXPECT_DOUBLE_EQ(l.clusterBlur, 1.25 - c.blur) << c.p;
    }
}

TEST(SpotlightFlowWidgetPreview, LoopHoldsOnTheSchedulerAndStopsOffScreen)
{
    // With reduced motion the loop still runs, but with shorter holds and a much shorter
    // animation.
    struct Case {
        bool reduce;
        double expandedHold, collapsedHold, animation;
    };
    for (const Case& c : {Case{false, 1.45, 1.1, 0.6}, Case{true, 0.9, 0.7, 0.12}}) {
        ManualScheduler scheduler;
        FixedMotionPreference motion(c.reduce);
        // Declared after the scheduler and the motion preference, so it is destroyed before them.
        SpotlightFlowWidgetPreview preview(scheduler, motion);
        preview.show();
        // The first expansion is due at 0.5 s, checked just before at 0.49 and just after at 0.51.
        // The later steps keep the same margin around each change.
        scheduler.advance(0.49);
        EXPECT_EQ(preview.targetExpansionProgress(), 0) << c.reduce;
        scheduler.advance(0.02);
        EXPECT_EQ(preview.targetExpansionProgress(), 1) << c.reduce;
        EXPECT_DOUBLE_EQ(preview.lastAnimationSeconds(), c.animation) << c.reduce;
        // With full motion, expansion at 0.5 s plus a hold of 1.45 puts the collapse at 1.95,
        // checked at 1.94 and 1.96. A hold counted from the end of the 0.6 s animation would put
        // it at 2.55 instead.
        scheduler.advance(c.expandedHold - 0.02); // the hold counts from the start of the animation
        EXPECT_EQ(preview.targetExpansionProgress(), 1) << c.reduce;
        scheduler.advance(0.02);
        EXPECT_EQ(preview.targetExpansionProgress(), 0) << c.reduce;
        scheduler.advance(c.collapsedHold - 0.02);
        EXPECT_EQ(preview.targetExpansionProgress(), 0) << c.reduce;
        scheduler.advance(0.02);
        EXPECT_EQ(preview.targetExpansionProgress(), 1) << c.reduce;

        // Off screen during a hold: no further change; back on screen: a fresh 0.5 s delay.
        preview.hide();
        scheduler.advance(5);
        // Hiding stops the loop but leaves the target where it was, so the test sets it back to 0
        // before showing the preview again; the next expansion would not be noticeable otherwise.
        EXPECT_EQ(preview.targetExpansionProgress(), 1) << c.reduce;
        preview.resetExpansionProgress(0);
        preview.show();
        scheduler.advance(0.49);
        EXPECT_EQ(preview.targetExpansionProgress(), 0) << c.reduce;
        // Started twice: one loop, so a single change per step.
        preview.startAnimationLoop();
        // This makes 1.01 s since the preview was shown. That is past the 0.5 s delay whether it
        // is counted from the show or from the second start at 0.49, and still before the earliest
        // collapse at 0.5 + 0.9 = 1.4 s.
        scheduler.advance(0.52);
        EXPECT_EQ(preview.targetExpansionProgress(), 1) << c.reduce;
        // The scheduler belongs to this preview alone, so a second loop running beside the first
        // would show up as a second pending step.
        EXPECT_EQ(scheduler.pendingCount(), 1) << c.reduce;
    }
}

} // namespace
