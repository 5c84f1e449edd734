// The floating widget's panel controller and app bridge over a recording panel and fixed screens:
// frame rects per anchor and progress, how a shown panel grows away from its edge, when sync()
// shows the widget and counts a position hint, what re-syncs it, and that a re-placement keeps the
// view the user has open. Also the outside-click decision.
#include "KavroApp/FlowWidget/FloatingPanelHost.h"
#include "KavroApp/FlowWidget/OutsideClickWatcher.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetAppBridge.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetController.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetView.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;
namespace Prefs = PlaybackFlowPreferences;

namespace {

QString flowWidgetKey(QStringView key) { return key.toString(); }

// Records what the controller asks of its window instead of mapping one.
class RecordingPanelHost final : public FloatingPanelHost {
public:
    explicit RecordingPanelHost(QList<RecordingPanelHost*>& registry) : m_registry(registry) { m_registry.append(this); }
    ~RecordingPanelHost() override { m_registry.removeOne(this); }
    QWidget* container() override { return &widget; }
    QRect frame() const override { return m_frame; }
    void setFrame(const QRect& frame) override
    {
        m_frame = frame;
        ++frameChanges;
    }
    void orderFrontRegardless() override
    {
        onScreen = true;
        ++fronts;
    }
    void orderOut() override { onScreen = false; }
    bool isOnScreen() const override { return onScreen; }

    QList<RecordingPanelHost*>& m_registry;
    QWidget widget;
    QRect m_frame;
    bool onScreen = false;
    int fronts = 0;
    int frameChanges = 0;
};

class FixedScreens final : public FlowWidgetScreenSource {
public:
    QList<FlowWidgetScreen> screens() const override { return list; }
    void set(QList<FlowWidgetScreen> screens)
    {
        list = std::move(screens);
        Q_EMIT changed();
    }
    QList<FlowWidgetScreen> list;
};

// A 1440×900 screen with a 30 px top panel; a second one to its right with nothing reserved.
const FlowWidgetScreen kMain{11, QStringLiteral("Main"), {0, 0, 1440, 900}, {0, 30, 1440, 870}, true};
const FlowWidgetScreen kSide{22, QStringLiteral("Side"), {1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, false};

class FlowWidgetTest : public test::EngineHarness {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        audio = test::makeAudioFile(QDir(media->path()), u"tone.wav"_qs, u"sine=frequency=440:duration=1"_qs);
    }
    static void TearDownTestSuite() { delete std::exchange(media, nullptr); }

    PlaybackFlowWidgetView::Services viewServices()
    {
        PlaybackFlowWidgetView::Services services;
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.motion = &motion;
        services.clock = &scheduler.clock();
        return services;
    }

    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        OutsideClickWatcher::setFactoryForTesting([this] {
            auto watcher = std::make_unique<FakeOutsideClickWatcher>();
            outsideClicks = watcher.get();
            return watcher;
        });
        makeEngine();
        screens.list = {kMain, kSide};
    }
    void TearDown() override
    {
        controller.shutdown();
        OutsideClickWatcher::setFactoryForTesting({});
        SettingsStore::setStandard(nullptr);
    }

    RecordingPanelHost* host() const { return hosts.isEmpty() ? nullptr : hosts.last(); }
    qint64 hintNonce() const { return settings.intValue(flowWidgetKey(Prefs::positionHintNonceKey)).value_or(0); }
    void attach() { bridge.attach(model, *engine, session, theme); }
    void loadTrack(qint64 id)
    {
        Track track = test::makeTrack(id);
        track.path = audio;
        engine->playAlbumTracks({track}, 0, true);
        scheduler.runDue();
        ASSERT_TRUE(engine->currentTrack());
    }
    void clearTrack()
    {
        engine->removeTracksFromQueue({engine->currentTrack()->id});
        scheduler.runDue();
        ASSERT_FALSE(engine->currentTrack());
    }
    void report(QSizeF size, double progress)
    {
        controller.updateLayout(size, progress);
    }

    static inline QTemporaryDir* media = nullptr;
    static inline QString audio;

    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    LibraryModel model{scheduler};
    QueuePanelSession session{scheduler};
    FixedScreens screens;
    // The hosts alive, oldest first.
    QList<RecordingPanelHost*> hosts;
    FixedMotionPreference motion{true};
    FakeOutsideClickWatcher* outsideClicks = nullptr; // the controller's, once the volume panel opened
    PlaybackFlowWidgetController controller{screens, [this] { return std::make_unique<RecordingPanelHost>(hosts); },
                                            viewServices()};
    PlaybackFlowWidgetAppBridge bridge{controller, settings, screens, scheduler};
};

TEST_F(FlowWidgetTest, FrameRectsFollowTheAnchorInYDownCoordinates)
{
    const FlowWidgetScreen docked{1, QStringLiteral("D"), {0, 0, 1440, 900}, {64, 30, 1376, 870}, true};
    const struct {
        PlaybackFlowWidgetAnchor anchor;
        QSize size;
        double progress;
        FlowWidgetScreen screen;
        QRect expected;
    } cases[] = {
        {PlaybackFlowWidgetAnchor::topCenter, {52, 18}, 0, kMain, {694, 32, 52, 18}},   // 2 px under the top panel
        {PlaybackFlowWidgetAnchor::topCenter, {52, 18}, 0.5, kMain, {694, 35, 52, 18}}, // half way to 8 px under it
        {PlaybackFlowWidgetAnchor::topCenter, {52, 18}, 1.7, kMain, {694, 38, 52, 18}},
        {PlaybackFlowWidgetAnchor::topCenter, {52, 18}, -0.2, kMain, {694, 32, 52, 18}},
        {PlaybackFlowWidgetAnchor::topCenter, {52, 18}, 0, kSide, {2374, 2, 52, 18}},     // nothing reserved: under the screen top
        {PlaybackFlowWidgetAnchor::topCenter, {100, 18}, 0, docked, {670, 32, 100, 18}},  // centred on the whole screen
        {PlaybackFlowWidgetAnchor::bottomTrailing, {300, 40}, 0, kMain, {1132, 852, 300, 40}},
        {PlaybackFlowWidgetAnchor::bottomCenter, {300, 40}, 1, docked, {602, 852, 300, 40}}, // on the available area
        {PlaybackFlowWidgetAnchor::bottomLeading, {300, 40}, 0, docked, {72, 852, 300, 40}},
        {PlaybackFlowWidgetAnchor::topTrailing, {300, 40}, 1, kSide, {3052, 8, 300, 40}},
        {PlaybackFlowWidgetAnchor::topLeading, {300, 40}, 1, kMain, {8, 38, 300, 40}},
    };
    for (const auto& c : cases) {
        report(c.size, c.progress);
        EXPECT_EQ(controller.frameRect(c.anchor, c.screen), c.expected) << toText(c.anchor).toStdString() << " p " << c.progress;
    }
}

TEST_F(FlowWidgetTest, AShownPanelGrowsAwayFromItsEdge)
{
    settings.setBool(flowWidgetKey(Prefs::enabledKey), true);
    settings.setString(flowWidgetKey(Prefs::anchorKey), QStringLiteral("bottomTrailing"));
    report({300, 40}, 0);
    attach();
    ASSERT_TRUE(host());
    EXPECT_EQ(host()->frame(), QRect(1132, 852, 300, 40));
    report({320, 120}, 1);
    EXPECT_EQ(host()->frame(), QRect(1112, 772, 320, 120)) << "bottom edge kept, right margin kept";

    // A top anchor keeps its top edge even where the fresh placement would differ.
    settings.setString(flowWidgetKey(Prefs::anchorKey), QStringLiteral("topLeading"));
    scheduler.runDue();
    EXPECT_EQ(host()->frame(), QRect(8, 38, 320, 120));
    host()->setFrame({8, 50, 320, 120});
    report({320, 40}, 0);
    EXPECT_EQ(host()->frame(), QRect(8, 50, 320, 40)) << "grows and shrinks downwards from the top it has";

    // Top centre always re-derives; tiny progress steps are ignored.
    settings.setString(flowWidgetKey(Prefs::anchorKey), QStringLiteral("topCenter"));
    scheduler.runDue();
    report({52, 18}, 0);
    const int changes = host()->frameChanges;
    report({52, 18}, 0.00005);
    EXPECT_EQ(host()->frameChanges, changes);
    report({52, 18}, 0.5);
    EXPECT_EQ(host()->frame(), QRect(694, 35, 52, 18));

    // Without screens the panel stays where it is; the report is still kept.
    screens.list = {};
    report({60, 18}, 0.5);
    EXPECT_EQ(host()->frame(), QRect(694, 35, 52, 18));
    EXPECT_EQ(controller.contentSize(), QSizeF(60, 18));
}

TEST_F(FlowWidgetTest, SyncShowsTheWidgetAndCountsAHintOnEachAppearance)
{
    // (enabled, always show the initial bar, a track loaded) → shown.
    const struct {
        std::optional<bool> enabled;
        std::optional<bool> initialBar;
        bool track;
        bool shown;
    } cases[] = {
        {std::nullopt, std::nullopt, false, false}, // the defaults: off
        {true, std::nullopt, false, true},          // initial bar on by default
        {true, false, false, false},
        {true, false, true, true},
        {false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.enabled.value_or(-1) << c.initialBar.value_or(-1) << c.track);
        PlaybackFlowWidgetAppBridge fresh{controller, settings, screens, scheduler};
        settings.remove(flowWidgetKey(Prefs::enabledKey));
        settings.remove(flowWidgetKey(Prefs::alwaysShowInitialBarKey));
        if (c.enabled)
            settings.setBool(flowWidgetKey(Prefs::enabledKey), *c.enabled);
        if (c.initialBar)
            settings.setBool(flowWidgetKey(Prefs::alwaysShowInitialBarKey), *c.initialBar);
        if (c.track)
            loadTrack(1);
        else if (engine->currentTrack())
            clearTrack();
        const qint64 before = hintNonce();
        fresh.attach(model, *engine, session, theme);
        EXPECT_EQ(fresh.wasWidgetVisible(), c.shown);
        EXPECT_EQ(controller.panel() != nullptr, c.shown);
        EXPECT_EQ(host() && host()->isOnScreen(), c.shown);
        EXPECT_EQ(hintNonce() - before, c.shown ? 1 : 0);
        fresh.sync();
        EXPECT_EQ(hintNonce() - before, c.shown ? 1 : 0) << "a second sync while shown counts nothing";
        controller.shutdown();
    }
}

TEST_F(FlowWidgetTest, TheTrackDecidesWhenTheInitialBarIsOff)
{
    settings.setBool(flowWidgetKey(Prefs::enabledKey), true);
    settings.setBool(flowWidgetKey(Prefs::alwaysShowInitialBarKey), false);
    attach();
    EXPECT_FALSE(controller.panel());
    loadTrack(1);
    ASSERT_TRUE(controller.panel());
    EXPECT_EQ(hintNonce(), 1);
    clearTrack();
    EXPECT_FALSE(controller.panel());
    loadTrack(2);
    EXPECT_TRUE(controller.panel());
    EXPECT_EQ(hintNonce(), 2);
}

TEST_F(FlowWidgetTest, ATrackChangeWhileShownKeepsTheWidgetOpenWithItsVolumePanel)
{
    settings.setBool(flowWidgetKey(Prefs::enabledKey), true);
    attach();
    loadTrack(1);
    PlaybackFlowWidgetView* view = controller.view();
    ASSERT_TRUE(view);
    view->setVolumePopoverShown(true); // the bar's volume button: the widget opens with its panel
    ASSERT_EQ(view->expansionProgress(), 1);
    ASSERT_TRUE(outsideClicks && outsideClicks->isRunning());
    report({414, 42}, 1);
    const int syncs = bridge.syncCount();
    const qint64 nonce = hintNonce();
    const int pulses = view->positionHintPulses();

    loadTrack(2);
    EXPECT_EQ(bridge.syncCount(), syncs + 1) << "one sync per track change";
    EXPECT_EQ(controller.view(), view) << "the same view";
    EXPECT_EQ(view->expansionProgress(), 1) << "still open under the pointer";
    EXPECT_TRUE(view->isVolumePopoverShown()) << "the volume panel stays up";
    EXPECT_TRUE(outsideClicks->isRunning());
    EXPECT_EQ(hintNonce(), nonce);
    EXPECT_EQ(view->positionHintPulses(), pulses) << "no hint replayed";
    EXPECT_EQ(hosts.size(), 1);
    EXPECT_EQ(host()->frame(), QRect(513, 38, 414, 42)) << "the frame is re-derived from the open size";

    // A click inside the panel keeps the volume panel; one outside closes it and ends the watch.
    outsideClicks->click(host()->frame().center());
    EXPECT_TRUE(view->isVolumePopoverShown());
    outsideClicks->click({5, 5});
    EXPECT_FALSE(view->isVolumePopoverShown());
    EXPECT_FALSE(outsideClicks->isRunning());

    // A new anchor reaches the kept view; only a shutdown makes the next view.
    settings.setString(flowWidgetKey(Prefs::anchorKey), QStringLiteral("bottomLeading"));
    scheduler.runDue();
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(view->anchor(), PlaybackFlowWidgetAnchor::bottomLeading);
    settings.setBool(flowWidgetKey(Prefs::enabledKey), false);
    scheduler.runDue();
    EXPECT_FALSE(controller.view());
    settings.setBool(flowWidgetKey(Prefs::enabledKey), true);
    scheduler.runDue();
    EXPECT_EQ(controller.viewBuildCount(), 2);
    EXPECT_EQ(hintNonce(), nonce + 1);
}

TEST_F(FlowWidgetTest, OnlyPlacementSettingsResyncAndWritesCoalesce)
{
    settings.setBool(flowWidgetKey(Prefs::enabledKey), true);
    attach();
    const int syncs = bridge.syncCount();
    Prefs::setCardWidth(settings, 250);
    Prefs::pickCollapsedStyle(settings, PlaybackFlowCollapsedStyle::artworkTicker);
    Prefs::increaseCounter(settings, Prefs::barWidthPreviewNonceKey);
    scheduler.runDue();
    EXPECT_EQ(bridge.syncCount(), syncs);

    report({52, 18}, 0);
    settings.setString(flowWidgetKey(Prefs::anchorKey), QStringLiteral("bottomCenter"));
    settings.setString(flowWidgetKey(Prefs::anchorKey), QStringLiteral("bottomTrailing"));
    settings.setInt(flowWidgetKey(Prefs::displayIDKey), kSide.id);
    EXPECT_EQ(scheduler.pendingCount(), 1) << "one queued check for three writes";
    scheduler.runDue();
    EXPECT_EQ(bridge.syncCount(), syncs + 1);
    EXPECT_EQ(host()->frame(), QRect(3300, 1054, 52, 18)) << "bottom right of the chosen display";

    // An unknown anchor sits at top centre; the chosen display going away moves it to the main one.
    settings.setString(flowWidgetKey(Prefs::anchorKey), QStringLiteral("middle"));
    scheduler.runDue();
    EXPECT_EQ(host()->frame(), QRect(2374, 2, 52, 18));
    screens.set({kMain});
    scheduler.runDue();
    EXPECT_EQ(host()->frame(), QRect(694, 32, 52, 18));
}

TEST_F(FlowWidgetTest, NothingHappensBeforeTheMainWindowAttaches)
{
    settings.setBool(flowWidgetKey(Prefs::enabledKey), true);
    bridge.sync();
    EXPECT_EQ(bridge.syncCount(), 0);
    EXPECT_FALSE(controller.panel());
    EXPECT_EQ(hintNonce(), 0);
}

TEST(OutsideClickWatcher, OnlyClicksOutsideThePanelFrameCount)
{
    FakeOutsideClickWatcher watcher;
    int outside = 0;
    std::optional<QRect> frame = QRect(100, 100, 50, 20);
    watcher.click({0, 0});
    watcher.start([&] { return frame; }, [&] { ++outside; });
    watcher.click({120, 110});
    EXPECT_EQ(outside, 0) << "inside the panel";
    watcher.click({99, 110});
    EXPECT_EQ(outside, 1);
    frame.reset();
    watcher.click({120, 110});
    EXPECT_EQ(outside, 2) << "no frame: every click is outside";
    watcher.stop();
    watcher.click({0, 0});
    EXPECT_EQ(outside, 2);
    EXPECT_FALSE(watcher.isRunning());
}

} // namespace
