// The floating widget's views: the radio marquee, the volume pill, the collapsed peek, the card, the
// widget view's geometry and its open/close behaviour on a manual scheduler, and the compact bar's
// floating-widget row. Views run on a real engine (offline output) and are driven by events.
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/FlowWidget/FlowWidgetCardView.h"
#include "tests/KavroApp/PixelReads.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/FlowWidget/FlowWidgetVolumePanel.h"
#include "KavroApp/FlowWidget/PlaybackFlowCollapsedPeek.h"
#include "KavroApp/FlowWidget/PlaybackFlowRadioMarquee.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "LibraryCore/Support/Clock.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/FakeArtworkSource.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QWheelEvent>

using namespace kavro;
namespace Prefs = kavro::PlaybackFlowPreferences;

namespace {

using Anchor = PlaybackFlowWidgetAnchor;
using Collapsed = PlaybackFlowCollapsedStyle;
using Expanded = PlaybackFlowExpandedStyle;

// Passes one point as both the local and the global position, with no buttons and no scroll phase.
// The angle delta is null unless a test gives one, so a view has to react to the pixel delta
// alone.
QWheelEvent flowWheel(QPointF at, QPoint pixels, QPoint angle = {})
{
    return QWheelEvent(at, at, pixels, angle, Qt::NoButton, {}, Qt::NoScrollPhase, false);
}

// Starts from the harness's track and replaces the three text fields, so the rest stays as
// makeTrack fills it. The album matters to the wash test, where artist and album together make the
// artwork key.
Track namedTrack(qint64 id, const QString& artist, const QString& title, const QString& album = u"Album"_qs)
{
    Track track = test::makeTrack(id);
    track.artist = artist;
    track.title = title;
    track.album = album;
    return track;
}

// --- Marquee ---

TEST(FlowRadioMarquee, ScrollsOnlyPastFourPointsOfOverflowAndLoopsAtLeastFourSeconds)
{
    struct Case {
        double segment, viewport;
        bool reduceMotion, scrolls;
    };
    // 104 in 100 is exactly four points over and stands still; 105 is the first whole width that
    // scrolls. A viewport of 0 counts as not measured yet, so even 200 points do not move, and
    // reduced motion wins over any overflow.
    for (const Case& c : {Case{104, 100, false, false}, Case{105, 100, false, true}, Case{200, 0, false, false},
                          Case{105, 100, true, false}, Case{60, 100, false, false}})
        EXPECT_EQ(PlaybackFlowRadioMarquee::shouldScroll(c.segment, c.viewport, c.reduceMotion), c.scrolls)
            << c.segment << " in " << c.viewport << (c.reduceMotion ? " reduced" : "");

    // 248 points at 36 pt/s; a 108-point loop would take 3 s, so it takes 4 (27 pt/s).
    EXPECT_NEAR(PlaybackFlowRadioMarquee::cycleSeconds(200, 48, 36), 248.0 / 36, 1e-9);
    EXPECT_EQ(PlaybackFlowRadioMarquee::cycleSeconds(60, 48, 36), 4);
    // The speed comes from the stretched cycle, (60 + 48) / 4 = 27 pt/s. Using 36 here would cover
    // the loop in 3 s and leave the text out of step with its 4 s cycle.
    EXPECT_NEAR(PlaybackFlowRadioMarquee::offsetAt(1, 60, 48, 36), 27, 1e-9);
    EXPECT_NEAR(PlaybackFlowRadioMarquee::offsetAt(1, 200, 48, 36), 36, 1e-9);
    // The wrap is seamless: the end of one cycle is the start of the next.
    const double cycle = PlaybackFlowRadioMarquee::cycleSeconds(200, 48, 36);
    // A microsecond before the wrap the offset is 248 less 36e-6, hence the wider tolerance than
    // in the exact checks around it.
    EXPECT_NEAR(PlaybackFlowRadioMarquee::offsetAt(cycle - 1e-6, 200, 48, 36), 248, 1e-3);
    EXPECT_NEAR(PlaybackFlowRadioMarquee::offsetAt(cycle, 200, 48, 36), 0, 1e-9);
}

// Ticking depends on three things together: the marquee is visible, motion is allowed, and the
// text overflows a measured slot. Each step below changes one of them and checks that the ticker
// follows without any other call.
TEST(FlowRadioMarquee, TickerRunsOnlyWhileTheTextOverflowsAndShows)
{
    FixedMotionPreference motion;
    ManualClock clock(QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC));
    QWidget host;
    host.resize(300, 40);
    PlaybackFlowRadioMarquee marquee(motion, clock, &host);
    marquee.setText(u"A line long enough to run past a narrow slot for sure"_qs);
    marquee.setGeometry(0, 0, 80, 34);
    host.show();
    // 84 is the 80-point slot plus the four points of allowed overflow. Text width depends on the
    // font, so this is a precondition for the rest: with narrower text the marquee would rightly
    // stand still.
    ASSERT_GT(marquee.segmentWidth(), 84);
    EXPECT_TRUE(marquee.isTicking());
    // 1000 / 60 is 16.67, so the smallest whole interval that passes is 17 ms.
    EXPECT_GE(PlaybackFlowRadioMarquee::tickMilliseconds, 1000 / 60.0) << "at most 60 repaints a second";
    const double before = marquee.currentOffset();
    // Half a second at 36 pt/s is 18 points. Two readings are compared, so the result does not
    // depend on where the loop started, and no real timer has to fire because the offset is worked
    // out from the clock.
    clock.advance(0.5);
    EXPECT_NEAR(marquee.currentOffset() - before, 18, 1e-6) << "36 pt/s from the absolute clock";

    marquee.hide();
    EXPECT_FALSE(marquee.isTicking());
    marquee.show();
    EXPECT_TRUE(marquee.isTicking());
    motion.set(true);
    EXPECT_FALSE(marquee.isTicking()) << "reduce motion stops it at once";
    EXPECT_EQ(marquee.currentOffset(), 0);
    // Motion is allowed again before the text changes, so the stop checked next can come from the
    // short text alone.
    motion.set(false);
    marquee.setText(u"Short"_qs);
    EXPECT_FALSE(marquee.isTicking()) << "text that fits stands still";
    marquee.setText(u"A line long enough to run past a narrow slot for sure"_qs);
    // The long text is back, so the zero width is the one reason left to stand still.
    marquee.setGeometry(0, 0, 0, 34);
    EXPECT_FALSE(marquee.isTicking()) << "an unmeasured slot stands still";
}

// --- Fixture with a live engine ---

class FlowWidgetTest : public test::EngineHarness {
protected:
    // The engine has to exist first, because the environment takes it by reference. The services
    // must be filled before makeView(), which hands them to the view's constructor.
    void SetUp() override
    {
        makeEngine();
        environment = std::make_unique<BrowseEnvironment>(model, *engine, theme);
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.motion = &motion;
        services.clock = &clock;
        // Stands in for a real click watch. The stored callback serves two ends: a test calls it
        // to play a click outside, and whether it is set tells if the watch is running.
        services.startOutsideClickWatch = [this](std::function<void()> onOutsideClick) { outsideClick = std::move(onOutsideClick); };
        services.stopOutsideClickWatch = [this] { outsideClick = nullptr; };
    }
    // The view was built on the environment, so it has to go first; the other order would leave it
    // referring to a destroyed object while its own destructor runs.
    void TearDown() override
    {
        view.reset();
        environment.reset();
    }
    // Settings that should shape the view's first state must be written before this call. The size
    // callback appends to reports, so a test can read both the latest frame size and the progress
    // sent with it. A second call replaces the view.
    PlaybackFlowWidgetView& makeView(Anchor anchor = Anchor::topCenter)
    {
        view = std::make_unique<PlaybackFlowWidgetView>(
            *environment, anchor, [this](QSizeF size, double progress) { reports.append({size, progress}); }, services);
        view->show();
        return *view;
    }
    // Sends the enter or leave event straight to the view, so the real pointer's place does not
    // matter. sendEvent returns after the event is handled, which lets a test check the new state
    // on the next line.
    void hover(bool in)
    {
        if (in) {
            // (5, 5) lies inside even the smallest collapsed frame, 52 by 18.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(view.get(), &enter);
        } else {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(view.get(), &leave);
        }
    }

    // Members are built in the order they are declared, so the scheme has to stay above the theme
    // that is constructed from it. The settings and the scheduler come from the base class and are
    // ready before any of these.
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    LibraryModel model{scheduler};
    FixedMotionPreference motion;
    ManualClock clock;
    std::unique_ptr<BrowseEnvironment> environment;
    PlaybackFlowWidgetView::Services services;
    std::function<void()> outsideClick;
    // Frame sizes and progress in the order the view reported them; last() is the current one.
    QList<std::pair<QSizeF, double>> reports;
    std::unique_ptr<PlaybackFlowWidgetView> view;
};

// --- Volume panel ---

TEST_F(FlowWidgetTest, VolumePanelMutesUnmutesToTwentyPercentAndWritesEveryDragStep)
{
    // The symbol and the tip are what the button shows at the given volume; after is the volume
    // that one click leaves.
    struct Case {
        float volume;
        const char* symbol;
        const char* tip;
        float after;
    };
    FlowWidgetVolumePanel panel(*environment);
    panel.show();
    EXPECT_EQ(panel.size(), QSize(114, 30));
    // The silent look starts somewhere between 0.005 and 0.01: at 0.005 the button already shows
    // the slash and a click unmutes to 0.2, while at 0.01 it still shows one wave and a click
    // mutes. The volume is set at the top of each pass, so no case depends on the one before it.
    for (const Case& c : {Case{0.01f, "speaker.wave.1.fill", "Mute", 0.0f}, Case{0.005f, "speaker.slash.fill", "Unmute (sets volume to 20%)", 0.2f},
                          Case{0.35f, "speaker.wave.2.fill", "Mute", 0.0f}, Case{0.7f, "speaker.wave.3.fill", "Mute", 0.0f},
                          Case{0.0f, "speaker.slash.fill", "Unmute (sets volume to 20%)", 0.2f}}) {
        SCOPED_TRACE(c.volume);
        engine->setVolume(c.volume);
        EXPECT_EQ(panel.speakerButton()->symbol(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(panel.speakerButton()->toolTip(), QString::fromLatin1(c.tip));
        QTest::mouseClick(panel.speakerButton(), Qt::LeftButton);
        EXPECT_EQ(engine->volume(), c.after);
    }
    // Muting forgets the level: 0.6 → 0 → 0.2.
    engine->setVolume(0.6f);
    // The first click takes 0.6 to 0, the second takes 0 to 0.2. Had the panel remembered the old
    // level, the second would give 0.6.
    QTest::mouseClick(panel.speakerButton(), Qt::LeftButton);
    QTest::mouseClick(panel.speakerButton(), Qt::LeftButton);
    EXPECT_FLOAT_EQ(engine->volume(), 0.2f);

    // A drag writes the engine (and its stored volume) on every move.
    QSignalSpy writes(engine.get(), &PlaybackEngine::volumeChanged);
    PlainLinearTrackBar* slider = panel.slider();
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(0, 9));
    // The moves land at 8, 16 and so on up to 72, nine in all, which is where the least count of
    // nine signals comes from. The press and the release may add more.
    for (int x = 8; x <= 72; x += 8) {
        // Built by hand so that the event says the left button is held. The button argument is
        // NoButton because no button changed state during the move.
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 9), slider->mapToGlobal(QPointF(x, 9)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(72, 9));
    EXPECT_GE(writes.size(), 9);
    EXPECT_FLOAT_EQ(engine->volume(), 1.0f);
    // The stored value is read as a double first and then as an integer, since a whole number such
    // as 1 may come back as either. The -1 makes the check fail when nothing was stored at all.
    EXPECT_EQ(settings.doubleValue(u"playbackVolume"_qs).value_or(settings.intValue(u"playbackVolume"_qs).value_or(-1)), 1.0);

    // While it shows, the wheel anywhere sets the volume; once hidden it does not.
    engine->setVolume(0.5f);
    // This widget is not related to the panel, so a wheel event sent to it can change the volume
    // only if the panel listens across the application. Ten points raise it by 0.14, that is 0.014
    // a point.
    QWidget elsewhere;
    elsewhere.show();
    auto ten = flowWheel({5, 5}, {0, 10});
    QApplication::sendEvent(&elsewhere, &ten);
    EXPECT_NEAR(engine->volume(), 0.64f, 1e-6);
    panel.hide();
    // The same ten points again; had the panel still been listening, the volume would now be 0.78.
    QApplication::sendEvent(&elsewhere, &ten);
    EXPECT_NEAR(engine->volume(), 0.64f, 1e-6);
}

// --- Peek ---

TEST_F(FlowWidgetTest, PeekTickerTextTrimsAndJoinsArtistAndTitle)
{
    struct Case {
        QString artist, title, text;
    };
    // White space is cut from both ends, newlines and tabs included. The dash appears only when
    // both parts have text left, and a track with two blank parts gives an empty string.
    for (const Case& c : {Case{u"  Ana  "_qs, u"Song\n"_qs, u"Ana \u2014 Song"_qs}, Case{u" "_qs, u"Song"_qs, u"Song"_qs},
                          Case{u"Ana"_qs, u"\t"_qs, u"Ana"_qs}, Case{u" "_qs, u" "_qs, QString()}})
        EXPECT_EQ(PlaybackFlowCollapsedPeek::marqueeText(namedTrack(1, c.artist, c.title)), c.text) << c.artist.toStdString() << "/" << c.title.toStdString();
    // No track is a different case from a blank one: it gives the phrase, not an empty string.
    EXPECT_EQ(PlaybackFlowCollapsedPeek::marqueeText(std::nullopt), u"Nothing playing"_qs);

    PlaybackFlowCollapsedPeek peek(*environment, motion, clock);
    peek.setStyle(Collapsed::artworkTicker);
    // The peek is 160 by 34, and the 4 added in each direction are outside that. The marquee's 111
    // points below are therefore 160 less 49, not 164 less 49.
    peek.resize(160 + 4, 34 + 4);
    peek.show();
    EXPECT_EQ(peek.accessibleName(), u"Nothing playing"_qs);
    EXPECT_FALSE(peek.marquee()->isVisible()) << "no track: the plain text, no marquee";
    engine->playTrack(namedTrack(4, u"Ana"_qs, u"Song"_qs));
    EXPECT_EQ(peek.accessibleName(), u"Ana \u2014 Song"_qs);
    EXPECT_TRUE(peek.marquee()->isVisible());
    EXPECT_EQ(peek.marquee()->width(), 111) << "160 less the padding, the artwork and the spacing";
    peek.setStyle(Collapsed::minimalBar);
    // The minimal bar shows no text, so the name turns generic although the track is still there.
    EXPECT_EQ(peek.accessibleName(), u"Playback widget"_qs);
    EXPECT_FALSE(peek.marquee()->isVisible());
}

// --- Card ---

TEST(FlowWidgetCardSizes, ArtworkAndHeightFollowTheWidth)
{
    // The artwork is the width less 32 and at least 96; the height is that side plus 198. For 216
    // this gives 184 and 382. For 120 the side would be 88, so it is raised to 96 and the height
    // is 294.
    for (auto [width, side, height] : {std::tuple{180.0, 148.0, 346.0}, {216.0, 184.0, 382.0}, {280.0, 248.0, 446.0}, {120.0, 96.0, 294.0}}) {
        EXPECT_EQ(FlowWidgetCardView::artworkSide(width), side) << width;
        EXPECT_EQ(FlowWidgetCardView::cardSize(width).height(), height) << width;
    }
}

TEST_F(FlowWidgetTest, CardWithoutATrackKeepsVolumeAndSettingsWorking)
{
    FlowWidgetCardView card(*environment, 216);
    int settingsOpened = 0;
    card.onOpenSettings = [&] { ++settingsOpened; };
    card.show();
    EXPECT_EQ(card.size(), QSize(216, 382));
    EXPECT_EQ(card.title(), u"Nothing playing"_qs);
    EXPECT_EQ(card.artist(), u" "_qs);
    EXPECT_EQ(card.durationText(), u"--:--"_qs);
    // With no track there is nothing for the transport to act on, so it is disabled together with
    // the seek bar, while the volume and settings buttons checked below keep working.
    for (const char* name : {"previous", "playPause", "next"})
        EXPECT_FALSE(card.button(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(card.seekBar()->isEnabled());
    engine->setVolume(0.5f);
    QTest::mouseClick(card.button(u"mute"_qs), Qt::LeftButton);
    EXPECT_EQ(engine->volume(), 0.0f);
    // The second click tells this button from the volume panel's speaker, which would go from 0 to
    // 0.2 here.
    QTest::mouseClick(card.button(u"mute"_qs), Qt::LeftButton);
    EXPECT_EQ(engine->volume(), 0.0f) << "mute sets 0 again rather than toggling";
    QTest::mouseClick(card.button(u"fullVolume"_qs), Qt::LeftButton);
    EXPECT_EQ(engine->volume(), 1.0f);
    QTest::mouseClick(card.button(u"settings"_qs), Qt::LeftButton);
    EXPECT_EQ(settingsOpened, 1);

    // The disabled transport is drawn fainter than the working one: the symbol's strongest contrast
    // with the card behind it, read from the card's pixels.
    const auto inkContrast = [&] { return test::inkContrast(card.grab(card.button(u"playPause"_qs)->geometry()).toImage()); };
    // Has to be read before playTrack, which enables the button and changes its look.
    const double disabled = inkContrast();

    // A track with a blank title and artist reads like no track, yet its transport works: the
    // buttons follow whether there is a track, not what the labels say.
    engine->playTrack(namedTrack(2, u" "_qs, u"   "_qs));
    EXPECT_EQ(card.title(), u"Nothing playing"_qs) << "a blank title";
    EXPECT_EQ(card.artist(), u" "_qs);
    EXPECT_TRUE(card.button(u"playPause"_qs)->isEnabled());
    const double enabled = inkContrast();
    // The disabled symbol may have at most three quarters of the enabled contrast; with 8 enabled
    // it has to stay under 6.
    EXPECT_LT(disabled, enabled * 0.75) << "disabled " << disabled << ", enabled " << enabled;
}

TEST_F(FlowWidgetTest, CardScrubSeeksOnceOnReleaseAndTheWheelSeeksAndSetsVolume)
{
    engine->playTrack(namedTrack(3, u"Ana"_qs, u"Song"_qs));
    FlowWidgetCardView card(*environment, 216);
    card.show();
    // Compared with the engine's own state, so the check holds whether or not playback has started
    // by now.
    EXPECT_EQ(card.button(u"playPause"_qs)->accessibleName(), engine->isPlaying() ? u"Pause"_qs : u"Play"_qs);

    PlainLinearTrackBar* seek = card.seekBar();
    // A seek changes the engine's time and so emits this signal, which makes the spy a count of
    // the seeks that reach the engine.
    QSignalSpy seeks(engine.get(), &PlaybackEngine::currentTimeSecondsChanged);
    QTest::mousePress(seek, Qt::LeftButton, {}, QPoint(seek->width() / 4, 9));
    const QPointF half(seek->width() / 2.0, 9);
    QMouseEvent move(QEvent::MouseMove, half, seek->mapToGlobal(half), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(seek, &move);
    EXPECT_TRUE(card.isScrubbing());
    EXPECT_EQ(seeks.size(), 0) << "a drag moves only the bar and the label";
    const QString dragged = card.elapsedText();
    engine->seek(10); // the engine's clock moving on does not move the dragged label
    EXPECT_EQ(card.elapsedText(), dragged);
    // The direct seek above was counted too, so the spy is emptied for the release to be counted
    // on its own.
    seeks.clear();
    QTest::mouseRelease(seek, Qt::LeftButton, {}, half.toPoint());
    EXPECT_EQ(seeks.size(), 1);
    // The engine must land exactly where the card says the scrub ended. The next check allows 2 s
    // around the middle of the track, because the release point is rounded to a whole pixel.
    EXPECT_NEAR(engine->currentTimeSeconds(), card.scrubPosition(), 1e-9);
    EXPECT_NEAR(engine->currentTimeSeconds(), engine->scrubDurationSeconds() / 2, 2);

    // A track change mid-drag ends the scrub.
    QTest::mousePress(seek, Qt::LeftButton, {}, QPoint(10, 9));
    ASSERT_TRUE(card.isScrubbing());
    // The mouse is still down here. If the scrub outlived the track it began on, the release would
    // seek the new track to a place chosen on the old one.
    engine->playTrack(namedTrack(4, u"Bo"_qs, u"Other"_qs));
    EXPECT_FALSE(card.isScrubbing());
    EXPECT_EQ(card.elapsedText(), TrackListHelpers::format(engine->currentTimeSeconds()));
    // Balances the press above, so the bar is not left with a button held for the wheel checks
    // that follow.
    QTest::mouseRelease(seek, Qt::LeftButton, {}, QPoint(10, 9));

    // The gap between the elapsed label and the bar still takes the wheel: 0.35 s a point.
    engine->seek(50);
    const QRectF row = card.durationRowRect();
    // 29.5 points in from the row's left falls between the label and the bar. The event goes to
    // the card itself, which picks the action from the row under the point: 20 points at 0.35 s
    // each take 50 s to 57 s.
    auto scroll = flowWheel(QPointF(row.left() + 29.5, row.center().y()), {0, 20});
    QApplication::sendEvent(&card, &scroll);
    EXPECT_NEAR(engine->currentTimeSeconds(), 57, 1e-6);
    engine->setVolume(0.5f);
    const QRectF volumeRow = card.volumeRowRect();
    auto lift = flowWheel(QPointF(volumeRow.left() + 30, volumeRow.center().y()), {0, 10});
    QApplication::sendEvent(&card, &lift);
    EXPECT_NEAR(engine->volume(), 0.64f, 1e-6);
    // 100 points at 0.014 each would add 1.4 to 0.64, so the volume has to stop at 1.
    auto tooFar = flowWheel(QPointF(volumeRow.left() + 30, volumeRow.center().y()), {0, 100});
    QApplication::sendEvent(&card, &tooFar);
    EXPECT_EQ(engine->volume(), 1.0f);
}

TEST_F(FlowWidgetTest, CardWashUsesMemoryAtOnceAndDecodesOnThePoolOtherwise)
{
    // Declared before the loader, whose callback refers to this variable and returns it when asked
    // for a source.
    auto source = std::make_shared<kavro::testing::FakeArtworkSource>();
    ArtworkBrowseLoader loader({[&source]() -> std::shared_ptr<BrowseArtworkSource> { return source; }, {}, {}});
    const QString inMemory = ArtworkKey::storageKey(u"Ana"_qs, u"Blue"_qs);
    const QString onDisk = ArtworkKey::storageKey(u"Bo"_qs, u"Red"_qs);
    // The two tracks get different colours and different stores, so the wash's colour shows which
    // path filled it: blue from the preview in memory, red from the full image on disk.
    source->previewMemory.insert(inMemory, kavro::testing::solid(8, Qt::blue));
    source->fullDisk.insert(onDisk, kavro::testing::solid(64, Qt::red));

    engine->playTrack(namedTrack(5, u"Ana"_qs, u"One"_qs, u"Blue"_qs));
    FlowWidgetCardView card(*environment, 216);
    card.setArtworkLoader(loader);
    card.show();
    // No event loop has run since the loader was set, so the wash can be there only if it was
    // taken from memory within the call.
    ASSERT_TRUE(card.washImage());
    EXPECT_EQ(card.washImage()->pixelColor(0, 0), QColor(Qt::blue)) << "the preview in memory, in the same frame";
    EXPECT_EQ(source->guiThreadFileReads.load(), 0);

    engine->playTrack(namedTrack(6, u"Bo"_qs, u"Two"_qs, u"Red"_qs));
    // The blue wash of the previous track is dropped at once and not kept until the new one is
    // decoded.
    EXPECT_FALSE(card.washImage()) << "nothing in memory: no wash yet";
    EXPECT_TRUE(card.isWashDecodePending());
    // Waiting runs the event loop, which lets the decoded image get back to the card. The 5000 ms
    // is a limit, not a delay: the wait ends as soon as the wash is there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card.washImage().has_value(); }, 5000));
    EXPECT_EQ(card.washImage()->pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(source->guiThreadFileReads.load(), 0) << "the full decode ran on the pool";

    // The playing track is the first queue item, and removing it leaves the engine without a
    // current track, as the next line confirms.
    engine->removeQueueItem(0);
    ASSERT_FALSE(engine->currentTrack());
    EXPECT_FALSE(card.washImage()) << "no track, no wash";
}

// --- Widget view geometry ---

TEST(FlowWidgetGeometry, FrameSizesForStylesWidthsAnchorsAndProgress)
{
    // The three widths are given as stored, before any limit is applied; frame is the outer size
    // the view should take at that progress.
    struct Case {
        Anchor anchor;
        Collapsed collapsed;
        double collapsedWidth;
        Expanded expanded;
        double barWidth, cardWidth, progress;
        QSizeF frame;
    };
    // A centred frame adds 12 to the minimal bar (40 to 52), 54 to the expanded bar (360 to 414)
    // and 12 to the card (216 to 228); the other anchors add 2 less. Halfway is the plain mean:
    // (52 + 414) / 2 = 233 and (18 + 42) / 2 = 30. The last rows show the limits: a collapsed 300
    // becomes 120, bars stay within 240 and 480, and cards within 180 and 280, whose height
    // follows the limited width. The ticker raises 40 to 160.
    const Case cases[] = {
        {Anchor::topCenter, Collapsed::minimalBar, 40, Expanded::bar, 360, 216, 0, {52, 18}},
        {Anchor::topCenter, Collapsed::minimalBar, 40, Expanded::bar, 360, 216, 1, {414, 42}},
        {Anchor::bottomCenter, Collapsed::minimalBar, 40, Expanded::card, 360, 216, 1, {228, 390}},
        {Anchor::topCenter, Collapsed::minimalBar, 40, Expanded::bar, 360, 216, 0.5, {233, 30}},
        {Anchor::topTrailing, Collapsed::minimalBar, 40, Expanded::bar, 360, 216, 0, {50, 18}},
        {Anchor::bottomLeading, Collapsed::minimalBar, 40, Expanded::bar, 360, 216, 1, {412, 42}},
        {Anchor::topLeading, Collapsed::minimalBar, 40, Expanded::card, 360, 216, 1, {226, 390}},
        {Anchor::topCenter, Collapsed::artworkTicker, 40, Expanded::bar, 360, 216, 0, {172, 42}},
        {Anchor::topCenter, Collapsed::minimalBar, 300, Expanded::bar, 360, 216, 0, {132, 18}},
        {Anchor::topCenter, Collapsed::minimalBar, 40, Expanded::bar, 100, 216, 1, {294, 42}},
        {Anchor::topCenter, Collapsed::minimalBar, 40, Expanded::bar, 1000, 216, 1, {534, 42}},
        {Anchor::topCenter, Collapsed::minimalBar, 40, Expanded::card, 360, 150, 1, {192, 354}},
        {Anchor::topCenter, Collapsed::minimalBar, 40, Expanded::card, 360, 300, 1, {292, 454}},
    };
    for (const Case& c : cases) {
        PlaybackFlowWidgetGeometry g;
        g.anchor = c.anchor;
        g.collapsedStyle = c.collapsed;
        g.collapsedBarWidthStored = c.collapsedWidth;
        g.expandedStyle = c.expanded;
        g.expandedBarWidthStored = c.barWidth;
        g.cardWidthStored = c.cardWidth;
        EXPECT_EQ(g.frameSize(c.progress), c.frame) << toText(c.anchor).toStdString() << " " << toText(c.expanded).toStdString()
                                                    << " p " << c.progress << " widths " << c.collapsedWidth << "/" << c.barWidth
                                                    << "/" << c.cardWidth;
    }
}

TEST(FlowWidgetGeometry, SpringSettlesAtTheTargetWithinItsRun)
{
    EXPECT_EQ(PlaybackFlowWidgetView::springProgress(0), 0);
    EXPECT_NEAR(PlaybackFlowWidgetView::springProgress(PlaybackFlowWidgetView::springSettleSeconds), 1, 2e-3);
    double peak = 0;
    // Samples the curve every 10 ms and keeps the highest value, since an overshoot lies between
    // the two ends checked above and would not show there.
    for (double t = 0; t <= 0.62; t += 0.01)
        peak = std::max(peak, PlaybackFlowWidgetView::springProgress(t));
    EXPECT_LT(peak, 1.01) << "damping 0.86 barely overshoots";
    EXPECT_GT(PlaybackFlowWidgetView::springProgress(0.22), 0.8) << "half the response brings it most of the way";
}

// --- Widget view behaviour ---

TEST_F(FlowWidgetTest, ViewOpensOnHoverAndClosesAfterTheDelayUnlessThePointerReturns)
{
    makeView();
    EXPECT_EQ(view->size(), QSize(52, 18));
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.last().first, QSizeF(52, 18));

    hover(true);
    // This is the state the view is heading for, so it reads 1 as soon as the pointer enters,
    // while the frame still has to travel there. finishAnimations() skips the travel so that final
    // sizes can be checked.
    EXPECT_EQ(view->expansionProgress(), 1);
    EXPECT_TRUE(view->isAnimating());
    EXPECT_TRUE(view->expansionAnimationIsSpring());
    EXPECT_NEAR(view->expansionAnimationSeconds(), PlaybackFlowWidgetView::springSettleSeconds, 1e-3);
    view->finishAnimations();
    EXPECT_EQ(view->size(), QSize(414, 42));
    EXPECT_EQ(reports.last(), std::make_pair(QSizeF(414, 42), 1.0));
    EXPECT_TRUE(view->bar()->isVisible());

    // Out and back within 0.38 s: no collapse.
    hover(false);
    scheduler.advance(0.3);
    hover(true);
    // Runs far past the 0.38 s to show that coming back cancelled the pending close and did not
    // merely delay it.
    scheduler.advance(1);
    EXPECT_EQ(view->expansionProgress(), 1);

    hover(false);
    // 0.37 s and then 0.02 s more put the two checks on either side of the 0.38 s delay.
    scheduler.advance(0.37);
    EXPECT_EQ(view->expansionProgress(), 1);
    scheduler.advance(0.02);
    EXPECT_EQ(view->expansionProgress(), 0);
    EXPECT_TRUE(view->isCollapsing());
    view->finishAnimations();
    EXPECT_EQ(view->size(), QSize(52, 18));

    // Reduced motion: every expansion eases in and out over 0.12 s instead of the spring.
    motion.set(true);
    // The preference changes while the view is alive, and the next opening must already use it.
    hover(true);
    EXPECT_FALSE(view->expansionAnimationIsSpring());
    EXPECT_NEAR(view->expansionAnimationSeconds(), 0.12, 1e-3);
}

TEST_F(FlowWidgetTest, VolumePanelHoldsTheViewOpenAndClosesOnLeavingOrAnOutsideClick)
{
    makeView(Anchor::bottomTrailing);
    hover(true);
    view->finishAnimations();
    QTest::mouseClick(view->bar()->volumeButton(), Qt::LeftButton);
    ASSERT_TRUE(view->isVolumePopoverShown());
    EXPECT_TRUE(view->volumePanel()->isVisible());
    EXPECT_FALSE(view->bar()->isVolumePopoverShown()) << "the bar hands the flag to the widget and opens no popover";
    // QRect's right() is the last pixel inside, x + width - 1, so 1 is added to get the edge. It
    // lies 4 points in from the bar's width.
    EXPECT_EQ(view->volumePanel()->geometry().right() + 1, view->bar()->width() - 4) << "trailing edge of the bar";
    ASSERT_TRUE(outsideClick) << "the outside-click watch runs while it shows";

    // Leaving closes it at once and the view 0.38 s later.
    hover(false);
    EXPECT_FALSE(view->isVolumePopoverShown());
    EXPECT_FALSE(outsideClick);
    scheduler.advance(0.4);
    EXPECT_EQ(view->expansionProgress(), 0);

    // Opened while collapsing: the view opens again and stays open until the panel closes.
    QTest::mouseClick(view->bar()->volumeButton(), Qt::LeftButton);
    EXPECT_EQ(view->expansionProgress(), 1);
    scheduler.advance(5);
    EXPECT_EQ(view->expansionProgress(), 1);
    // Plays a click outside. Nothing else holds the view by now, so closing the panel starts the
    // usual 0.38 s delay.
    outsideClick();
    EXPECT_FALSE(view->isVolumePopoverShown());
    scheduler.advance(0.4);
    EXPECT_EQ(view->expansionProgress(), 0);

    // A track change while open keeps the view open with its panel up and plays no hint.
    hover(true);
    QTest::mouseClick(view->bar()->volumeButton(), Qt::LeftButton);
    engine->playTrack(test::makeTrack(9));
    scheduler.advance(1);
    EXPECT_EQ(view->expansionProgress(), 1);
    EXPECT_TRUE(view->isVolumePopoverShown());
    EXPECT_FALSE(view->isPositionHintActive());
}

TEST_F(FlowWidgetTest, AlwaysExpandedPinsTheViewOpen)
{
    // Set before the view is made, so that this is the state it starts in and not a change it
    // reacts to.
    settings.setBool(u"playbackFlowWidgetAlwaysExpanded"_qs, true);
    makeView();
    EXPECT_EQ(view->expansionProgress(), 1);
    // The displayed value is what is on screen now, unlike the target checked above. Both being 1
    // with no finishAnimations() call shows that no opening was played.
    EXPECT_EQ(view->displayedProgress(), 1) << "it comes on screen open, without animating";
    EXPECT_EQ(view->collapsedPeekOpacity(), 0);
    EXPECT_FALSE(view->collapsedPeekHitTestingEnabled());
    hover(true);
    hover(false);
    EXPECT_FALSE(view->isWidgetHovered()) << "hover is not even recorded";
    // The first click opens the panel and the second closes it. Closing would normally start the
    // collapse delay, and the 5 s show that pinning rules it out.
    QTest::mouseClick(view->bar()->volumeButton(), Qt::LeftButton);
    QTest::mouseClick(view->bar()->volumeButton(), Qt::LeftButton);
    scheduler.advance(5);
    EXPECT_EQ(view->expansionProgress(), 1);
    settings.setBool(u"playbackFlowWidgetAlwaysExpanded"_qs, false);
    // The scheduler is not advanced between the two lines, so the collapse does not wait the 0.38
    // s used when the pointer leaves.
    EXPECT_EQ(view->expansionProgress(), 0) << "switching it off collapses at once";
}

TEST_F(FlowWidgetTest, SettingsChangesHoldTheViewOpenFourSecondsAndCollapsedChangesDoNot)
{
    makeView();
    settings.setDouble(u"playbackFlowExpandedBarWidth"_qs, 300);
    // Raising the counter is how a settings change asks for the preview. The pointer is not over
    // the view, so the hold alone opens it.
    Prefs::increaseCounter(settings, Prefs::barWidthPreviewNonceKey);
    EXPECT_TRUE(view->isSettingsPreviewHoldActive());
    EXPECT_EQ(view->expansionProgress(), 1);
    view->finishAnimations();
    EXPECT_EQ(view->bar()->width(), 300) << "the bar is built again for the new width";
    // The stored 300 plus the 54 around a centred bar.
    EXPECT_EQ(view->size(), QSize(354, 42));
    scheduler.advance(3);
    Prefs::increaseCounter(settings, Prefs::barWidthPreviewNonceKey); // restarts the hold
    scheduler.advance(3.9);
    EXPECT_EQ(view->expansionProgress(), 1);
    // The 0.1 s completes the four seconds counted from the second increase, and the 0.37 s falls
    // just short of the close delay that starts then. Had the hold not been restarted, the view
    // would have closed long before.
    scheduler.advance(0.1 + 0.37);
    EXPECT_EQ(view->expansionProgress(), 1);
    scheduler.advance(0.02);
    EXPECT_EQ(view->expansionProgress(), 0);

    // The expanded style changing previews the card; the collapsed look does not hold.
    settings.setString(u"playbackFlowExpandedStyle"_qs, u"card"_qs);
    EXPECT_TRUE(view->isSettingsPreviewHoldActive());
    view->finishAnimations();
    ASSERT_TRUE(view->card());
    EXPECT_EQ(view->size(), QSize(228, 390));
    // 4.4 s covers the four-second hold and the 0.38 s delay after it, 4.38 s together.
    scheduler.advance(4.4);
    EXPECT_EQ(view->expansionProgress(), 0);
    settings.setString(u"playbackFlowCollapsedStyle"_qs, u"artworkTicker"_qs);
    settings.setDouble(u"playbackFlowCollapsedBarWidth"_qs, 200);
    EXPECT_FALSE(view->isSettingsPreviewHoldActive());
    EXPECT_EQ(view->expansionProgress(), 0);
    view->finishAnimations();
    // The ticker takes the stored 200 as it is, plus 12 around it; the height is the 34 of the
    // peek plus 8.
    EXPECT_EQ(view->size(), QSize(212, 42));
}

TEST_F(FlowWidgetTest, PositionHintPulsesThreeTimesForEachNewNonce)
{
    settings.setInt(u"playbackFlowWidgetPositionHintNonce"_qs, 1);
    makeView();
    EXPECT_TRUE(view->isPositionHintActive()) << "a new view pulses once for a stored nonce";
    EXPECT_FALSE(view->showsPositionHintGhost()) << "the peek itself shows the pulse while collapsed";
    // Three pulses are six steps of 0.18 s, 1.08 s in all, so the checks fall at 1.07 s and 1.09
    // s.
    scheduler.advance(6 * 0.18 - 0.01);
    EXPECT_TRUE(view->isPositionHintActive());
    scheduler.advance(0.02);
    EXPECT_FALSE(view->isPositionHintActive());
    EXPECT_EQ(view->positionHintPulses(), 3);
    // The pulse has to end at full opacity, or the peek would stay dimmed after it.
    EXPECT_EQ(view->positionHintOpacity(), 1);

    // A nonce of zero or below starts nothing.
    for (qint64 n : {qint64(0), qint64(-2)}) {
        settings.setInt(u"playbackFlowWidgetPositionHintNonce"_qs, n);
        EXPECT_FALSE(view->isPositionHintActive()) << n;
    }
    // Reduce motion: 0.14 s a step. Opened, the ghost carries the pulse.
    motion.set(true);
    // Held open by the pointer, the view hides its peek, so the pulse needs the ghost to be seen.
    // Six steps of 0.14 s take 0.84 s.
    hover(true);
    view->finishAnimations();
    settings.setInt(u"playbackFlowWidgetPositionHintNonce"_qs, 2);
    EXPECT_TRUE(view->showsPositionHintGhost());
    scheduler.advance(6 * 0.14 + 0.01);
    EXPECT_FALSE(view->isPositionHintActive());

    // With the initial bar hidden the peek is invisible and the ghost shows the pulse.
    settings.setBool(u"playbackFlowWidgetAlwaysShowInitialBar"_qs, false);
    hover(false);
    scheduler.advance(0.4);
    view->finishAnimations();
    EXPECT_EQ(view->collapsedPeekOpacity(), 0);
    // The value has to differ from the last one, 2, to count as a new request.
    settings.setInt(u"playbackFlowWidgetPositionHintNonce"_qs, 3);
    EXPECT_TRUE(view->showsPositionHintGhost());
}

TEST_F(FlowWidgetTest, CardLayerFadesOutByFortyPercentWhileCollapsingWithoutBlur)
{
    settings.setString(u"playbackFlowExpandedStyle"_qs, u"card"_qs);
    makeView();
    hover(true);
    struct Frame {
        double p, opacity, blur;
    };
    // While opening, the opacity equals the progress and the blur falls in a straight line, 1.25 ×
    // (1 - p): 1.0 at 0.2 and 0.25 at 0.8. applyProgressFrame draws the given moment directly, so
    // no animation has to be timed.
    for (const Frame& f : {Frame{0.2, 0.2, 1.0}, Frame{0.8, 0.8, 0.25}}) {
        view->applyProgressFrame(f.p);
        EXPECT_NEAR(view->expandedClusterOpacity(), f.opacity, 1e-9) << "opening at " << f.p;
        EXPECT_NEAR(view->expandedClusterBlur(), f.blur, 1e-9) << "opening at " << f.p;
    }
    hover(false);
    scheduler.advance(0.4);
    // The same progress looks different in each direction, so the cases below mean nothing unless
    // the view is on its way closed. For that reason the animation is not finished here.
    ASSERT_TRUE(view->isCollapsing());
    // While closing, the opacity is (p - 0.4) / 0.6, held at 0 below that point: 0.7 gives 0.3 /
    // 0.6 = 0.5, and both 0.4 and 0.3 give 0.
    for (const Frame& f : {Frame{0.7, 0.5, 0}, Frame{0.4, 0, 0}, Frame{0.3, 0, 0}}) {
        view->applyProgressFrame(f.p);
        EXPECT_NEAR(view->expandedClusterOpacity(), f.opacity, 1e-9) << "closing at " << f.p;
        EXPECT_EQ(view->expandedClusterBlur(), f.blur) << "closing at " << f.p;
    }
}

TEST_F(FlowWidgetTest, SettingsButtonOpensTheWidgetTabAndFadesWhenDisabled)
{
    int opened = 0;
    // The view does not open a window itself; it goes through this action of the model, which the
    // test counts.
    model.openSettingsWindowAction = [&] { ++opened; };
    makeView(Anchor::topLeading);
    hover(true);
    view->finishAnimations();
    QTest::mouseClick(view->settingsButton(), Qt::LeftButton);
    // The flag is stored in the settings for the window to read, so the click has two effects to
    // check: the flag and the single call of the action.
    EXPECT_EQ(settings.boolValue(u"playbackFlowFocusPlaybackSettingsTab"_qs), true);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(view->settingsButton()->toolTip(), u"Kavro settings"_qs);
    // The panel was not opened in this test, so its place is set along with the layout and not
    // when it appears.
    EXPECT_EQ(view->volumePanel()->x(), 4) << "the leading anchors put the panel at the bar's leading edge";
    const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*view->settingsButton());
    EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
}

// --- The compact bar in the widget's density ---

TEST_F(FlowWidgetTest, FlowWidgetBarRowMirrorsForLeadingAnchorsAndClampsItsWidth)
{
    // Stored widths are held between 240 and 480. With nothing stored the upper limit is used, as
    // the check after the loop shows.
    for (auto [stored, width] : {std::pair{200.0, 240.0}, {360.0, 360.0}, {600.0, 480.0}})
        EXPECT_EQ(NowPlayingCompactBar::flowWidgetBarWidth(stored), width) << stored;
    EXPECT_EQ(NowPlayingCompactBar::flowWidgetBarWidth(std::nullopt), 480);

    engine->playTrack(test::makeTrack(1));
    const QStringList trailing{u"artwork"_qs, u"middle"_qs, u"shuffle"_qs, u"previous"_qs, u"playPause"_qs, u"next"_qs, u"repeat"_qs, u"volume"_qs};
    // Not a plain reversal: the volume moves to the front and the artwork and text to the end,
    // while the transport buttons keep their order, so previous still stands left of next.
    const QStringList leading{u"volume"_qs, u"shuffle"_qs, u"previous"_qs, u"playPause"_qs, u"next"_qs, u"repeat"_qs, u"artwork"_qs, u"middle"_qs};
    for (bool leadingAnchor : {false, true}) {
        NowPlayingCompactBar bar(*environment);
        int toggles = 0;
        // The callback takes over the volume button's click, which is how the widget can show its
        // own panel in place of the bar's popover.
        bar.setFlowWidgetDensity({leadingAnchor, 360.0, [&] { ++toggles; }});
        bar.show();
        EXPECT_EQ(bar.size(), QSize(360, 34));
        EXPECT_EQ(bar.flowWidgetOrder(), leadingAnchor ? leading : trailing);
        // The button still exists and is found by its object name; this density merely hides it.
        EXPECT_FALSE(bar.findChild<QWidget*>(u"queue"_qs)->isVisible());
        EXPECT_FALSE(bar.findChild<QWidget*>(u"playbackOptions"_qs)->isVisible());
        // The volume button sits 4 + 5 from the bar's outer edge of the cluster.
        const QRect volume = bar.volumeButton()->geometry();
        // Both sides expect 13 points. On the trailing side the distance is width - 1 - right(),
        // because right() is the last pixel inside the button and width - 1 the last one inside
        // the bar.
        if (leadingAnchor)
            EXPECT_EQ(volume.left(), 4 + 4 + 5);
        else
            EXPECT_EQ(bar.width() - 1 - volume.right(), 4 + 4 + 5);
        QTest::mouseClick(bar.volumeButton(), Qt::LeftButton);
        EXPECT_EQ(toggles, 1);
        EXPECT_FALSE(bar.isVolumePopoverShown());
    }
}

} // namespace
