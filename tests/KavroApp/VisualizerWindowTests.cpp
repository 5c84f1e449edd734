// The Visualizer window as the user drives it: keys into the page's focus widget, the HUD's buttons
// and switch, its hide timer on a manual clock, full screen, and what it shows of the track.
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Visualizer/VisualizerButterchurnView.h"
#include "KavroApp/Visualizer/VisualizerHUD.h"
#include "KavroApp/Visualizer/VisualizerWindowView.h"
#include "Playback/PlaybackEngineHarness.h"
#include "Playback/Visualizer/VisualizerSession.h"
#include "Support/WaitInEventLoop.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QTest>
#include <QWebEngineView>

namespace kavro {
namespace {

// The functions on window do nothing, and the posted 'presets' message supplies a fixed list of
// three names. That gives next, previous and wrap-around known answers: after C comes A, and
// before A comes C.
constexpr char kPresetsPage[] = R"(<!DOCTYPE html><html><body>
<script src="qrc:///qtwebchannel/qwebchannel.js"></script>
<script>
window.kavroPushPCM = function () {};
window.kavroLoadPreset = function () {};
window.kavroSetSongTitle = function () {};
new QWebChannel(qt.webChannelTransport, function (channel) {
  channel.objects.kavro.postMessage({ name: 'presets', names: ['A', 'B', 'C'] });
});
</script></body></html>)";

class VisualizerWindowTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        makeEngine();
        model = std::make_unique<LibraryModel>(scheduler);
    }
    void TearDown() override
    {
        // The window was built with references to the model, the engine and the settings, so it
        // has to go first.
        window.reset();
        model.reset();
    }
    // The window with the test page loaded and its preset list in.
    void open()
    {
        window = std::make_unique<VisualizerWindowView>(*engine, *model, motion, scheduler, settings, QUrl());
        window->resize(800, 500);
        auto* web = qobject_cast<QWebEngineView*>(window->butterchurnView()->webView());
        ASSERT_TRUE(web);
        bool loaded = false;
        // Connected before setHtml() starts the load, so the finished signal cannot come and go
        // unnoticed.
        QObject::connect(web, &QWebEngineView::loadFinished, [&] { loaded = true; });
        // The qrc base URL gives the page a local origin, which it needs to load qwebchannel.js
        // from the resources.
        web->setHtml(QString::fromLatin1(kPresetsPage), QUrl(u"qrc:/VisualizerWebTest/"_qs));
        window->show();
        // Two separate things must have happened: the page has loaded, and its preset list has
        // come through the channel and made the engine ready. This waits in real time, since the
        // web engine does not run on the manual clock.
        ASSERT_TRUE(test::waitUntil([&] { return loaded && window->session().engineReady(); }, 30000));
        ASSERT_TRUE(web->focusProxy());
    }
    // A QWebEngineView passes input on to an inner widget, its focus proxy. Keys and pointer moves
    // are sent there so that they take the route of real input.
    QWidget* page() const { return window->butterchurnView()->webView()->focusProxy(); }
    QString preset() const { return window->session().current().id; }

    FixedMotionPreference motion;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<VisualizerWindowView> window;
};

TEST_F(VisualizerWindowTest, KeysInThePageChangePresetsAndTheHudFadesAfterTheLastOne)
{
    open();
    EXPECT_TRUE(window->hudVisible());
    scheduler.advance(2.0);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(page(), Qt::Key_N);
    EXPECT_EQ(preset(), u"C");
    scheduler.advance(2.7); // counted from the last key, not from the opening
    EXPECT_TRUE(window->hudVisible());
    // This makes 2.9 s since the last key, and 4.9 s since the opening. With the check above, the
    // hide delay must lie between 2.7 and 2.9 s.
    scheduler.advance(0.2);
    EXPECT_FALSE(window->hudVisible());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char16_t* expected;
    };
    // The rows form a chain, each starting from the preset the row before it left, so their order
    // matters. From C, Right wraps to A, Left wraps back to C, P steps to B, Shift+N goes on to C
    // and Ctrl+N leaves it there.
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, u"A"}, {Qt::Key_Left, Qt::NoModifier, u"C"}, {Qt::Key_P, Qt::NoModifier, u"B"},
        {Qt::Key_N, Qt::ShiftModifier, u"C"},
        {Qt::Key_N, Qt::ControlModifier, u"C"}, // a command chord is not ours
    };
    for (const Case& c : cases) {
        QTest::keyClick(page(), c.key, c.modifiers);
        EXPECT_EQ(preset(), QString::fromUtf16(c.expected)) << QKeySequence(c.key | c.modifiers).toString().toStdString();
    }
    QTest::keyClick(page(), Qt::Key_R);
    // A random pick has to differ from the current preset; with three in the list it lands on A or
    // B.
    EXPECT_NE(preset(), u"C");

    // H hides and shows without a timer of its own; the pending one still hides it.
    QTest::keyClick(page(), Qt::Key_H);
    EXPECT_FALSE(window->hudVisible());
    QTest::keyClick(page(), Qt::Key_H);
    EXPECT_TRUE(window->hudVisible());
    // The manual clock has stood still since the preset keys, so the hide they set going is still
    // due within these 3 s.
    scheduler.advance(3.0);
    EXPECT_FALSE(window->hudVisible());
    // Pointer moves over the page bring it back.
    QTest::mouseMove(page(), QPoint(100, 100));
    QTest::mouseMove(page(), QPoint(140, 120));
    EXPECT_TRUE(window->hudVisible());

    QTest::keyClick(page(), Qt::Key_L);
    EXPECT_TRUE(window->session().isLocked());
    EXPECT_EQ(settings.boolValue(VisualizerPreferences::presetLockedKey.toString()), true);
    // R left either A or B, so the stored ID is compared with the current preset, not with a fixed
    // letter.
    EXPECT_EQ(settings.stringValue(VisualizerPreferences::presetIDKey.toString()), preset());
}

TEST_F(VisualizerWindowTest, PlainFTogglesFullScreenAndTheHudButtonFollowsTheWindow)
{
    open();
    VisualizerHUDButton* button = window->hud()->fullScreenButton();
    EXPECT_EQ(button->toolTip(), u"Full screen");
    // Unlike N, which also works with Shift, F must come without either modifier to toggle full
    // screen.
    QTest::keyClick(page(), Qt::Key_F, Qt::ShiftModifier);
    QTest::keyClick(page(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_FALSE(window->isFullScreen());

    QTest::keyClick(page(), Qt::Key_F);
    // The window system may apply the state change later, so the test waits for the window to
    // report it before reading the button.
    ASSERT_TRUE(test::waitUntil([&] { return window->isFullScreenShown(); }, 5000));
    EXPECT_EQ(button->toolTip(), u"Exit full screen");
    EXPECT_EQ(button->symbol(), u"arrow.down.right.and.arrow.up.left");
    // Left by other means (the window manager): the HUD still follows.
    window->showNormal();
    ASSERT_TRUE(test::waitUntil([&] { return !window->isFullScreenShown(); }, 5000));
    EXPECT_EQ(button->toolTip(), u"Full screen");
    EXPECT_EQ(button->symbol(), u"arrow.up.left.and.arrow.down.right");
}

TEST_F(VisualizerWindowTest, HudButtonsSwitchAndTrackLines)
{
    // Stored before open() builds the window, so that the session starts with it.
    settings.setDouble(VisualizerPreferences::autoCycleSecondsKey.toString(), 5);
    open();
    VisualizerHUD& hud = *window->hud();
    EXPECT_EQ(hud.presetLabel()->text(), u"A");
    EXPECT_EQ(hud.titleLabel()->text(), u"Nothing playing");
    EXPECT_FALSE(hud.artistLabel()->isVisible());

    QTest::mouseClick(hud.nextButton(), Qt::LeftButton);
    EXPECT_EQ(hud.presetLabel()->text(), u"B");
    QTest::mouseClick(hud.previousButton(), Qt::LeftButton);
    EXPECT_EQ(preset(), u"A");
    QTest::mouseClick(hud.randomButton(), Qt::LeftButton);
    EXPECT_NE(preset(), u"A");

    // The lock is saved as it changes, without the window closing.
    QTest::mouseClick(hud.lockButton(), Qt::LeftButton);
    EXPECT_EQ(hud.lockButton()->symbol(), u"lock.fill");
    EXPECT_EQ(settings.boolValue(VisualizerPreferences::presetLockedKey.toString()), true);

    // A stored 5 s shows the switch on; off is 0, on again is 22.
    EXPECT_TRUE(hud.autoCycleSwitch()->isChecked());
    QTest::mouseClick(hud.autoCycleSwitch(), Qt::LeftButton);
    EXPECT_EQ(window->session().autoCycleSeconds(), 0.0);
    QTest::mouseClick(hud.autoCycleSwitch(), Qt::LeftButton);
    // Switching on again does not bring back the stored 5 s; the interval becomes 22.
    EXPECT_EQ(window->session().autoCycleSeconds(), 22.0);
    window->close();
    EXPECT_EQ(settings.doubleValue(VisualizerPreferences::autoCycleSecondsKey.toString()), 22.0);

    // Closing did not destroy the window, which the fixture still owns. The hud reference
    // therefore stays valid for the track checks.
    window->show();
    Track song = test::makeTrack(4);
    song.title = u"Solo"_qs;
    // With no artist the label must be hidden, not left as an empty line; the next track, which
    // has one, brings it back.
    song.artist.clear();
    engine->playTrack(song);
    EXPECT_EQ(hud.titleLabel()->text(), u"Solo");
    EXPECT_FALSE(hud.artistLabel()->isVisible());
    song = test::makeTrack(5);
    song.artist = u"Band"_qs;
    engine->playTrack(song);
    EXPECT_EQ(hud.artistLabel()->text(), u"Band");
    EXPECT_TRUE(hud.artistLabel()->isVisible());
}

} // namespace
} // namespace kavro
