// The visualizer page bridge: the PCM frame format (read back with base64 and xxd), what reaches the
// page and when (scripts recorded at the page boundary), and a real page in the web engine that
// delays its completions and records what it was sent.
#include "KavroApp/Visualizer/VisualizerButterchurnView.h"
#include "Playback/PlaybackEngineHarness.h"
#include "Playback/Visualizer/VisualizerSession.h"
#include "Support/WaitInEventLoop.h"

#include <csignal>
#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace kavro {
namespace {

using Coordinator = VisualizerButterchurnView::Coordinator;

using test::waitUntil;

// The bytes an independent decoder reads from the Base64 text.
QByteArray decodedByXxd(const QString& base64)
{
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("base64 -d | xxd -p -c 1024")});
    shell.write(base64.toLatin1());
    shell.closeWriteChannel();
    EXPECT_TRUE(shell.waitForFinished(10000));
    return QByteArray::fromHex(shell.readAllStandardOutput().trimmed());
}

TEST(VisualizerPCM, EncodesOneByteASampleAsAnIndependentDecoderReadsIt)
{
    struct Case {
        const char* name;
        QList<float> samples;
        QList<std::pair<int, int>> bytes; // index, value
    };
    QList<float> long2000(2000, -1.0f);
    long2000[1023] = 1.0f;
    const Case cases[] = {
        {"halves round away from zero", {0.5f, -0.5f, 1.0f, -1.0f, 0.0f}, {{0, 192}, {1, 64}, {2, 255}, {3, 1}, {4, 128}, {5, 128}}},
        {"silence", QList<float>(1024, 0.0f), {{0, 128}, {511, 128}, {1023, 128}}},
        {"nothing given", {}, {{0, 128}, {1023, 128}}},
        {"576 samples leave the rest silent", QList<float>(576, 0.25f), {{0, 160}, {575, 160}, {576, 128}, {1023, 128}}},
        {"only the first 1024 count", long2000, {{0, 1}, {1022, 1}, {1023, 255}}},
        {"out of range is clamped", {3.0f, -7.5f, std::numeric_limits<float>::quiet_NaN()}, {{0, 255}, {1, 0}, {2, 128}}},
    };
    for (const Case& c : cases) {
        const QString text = Coordinator::encodePCM(c.samples);
        EXPECT_EQ(text.size(), 1368) << c.name;
        EXPECT_TRUE(text.endsWith(u"==")) << c.name;
        const QByteArray bytes = decodedByXxd(text);
        ASSERT_EQ(bytes.size(), 1024) << c.name;
        for (const auto& [index, value] : c.bytes)
            EXPECT_EQ(quint8(bytes[index]), value) << c.name << " byte " << index;
    }
}

TEST(VisualizerPCM, WritesTextsAsScriptStringsAndBlendsInShortestForm)
{
    EXPECT_EQ(Coordinator::loadPresetScript(u"It's \\ \"a\"\r\n"_qs, 0.0),
              uR"(window.kavroLoadPreset("It's \\ \"a\"\r\n", 0.0);)"_qs);
    EXPECT_EQ(Coordinator::songTitleScript(u"Sep\u2028Para\u2029 caf\u00e9"_qs),
              uR"(window.kavroSetSongTitle("Sep\u2028Para\u2029 caf\u00e9");)"_qs);
    // A lone surrogate from a broken tag still reads back as the same code unit.
    EXPECT_EQ(Coordinator::javaScriptString(QString(QChar(0xd800))), uR"("\ud800")"_qs);
    for (const auto& [seconds, text] : {std::pair{2.7, "2.7"}, {0.0, "0.0"}, {8.0, "8.0"}, {3.0000000000000004, "3.0000000000000004"}})
        EXPECT_EQ(Coordinator::blendText(seconds), QString::fromLatin1(text));
}

// The bridge on a recording page: every script it sends, with its completion held back.
class VisualizerBridgeTest : public test::EngineHarness {
protected:
    struct Sent {
        QString script;
        std::function<void()> completion;
    };

    void SetUp() override
    {
        makeEngine();
        session = std::make_unique<VisualizerSession>(settings, scheduler.clock());
        bridge = std::make_unique<Coordinator>(*session, *engine, scheduler);
        bridge->setScriptRunner([this](const QString& script, std::function<void()> completion) {
            sent.append({script, std::move(completion)});
        });
    }
    void TearDown() override
    {
        bridge.reset();
        session.reset();
    }
    void presets(const QVariant& names)
    {
        bridge->postMessage({{u"name"_qs, u"presets"_qs}, {u"names"_qs, names}});
    }
    QStringList scripts(QStringView function) const
    {
        QStringList found;
        for (const Sent& s : sent)
            if (s.script.startsWith(QStringLiteral("window.") + function.toString()))
                found.append(s.script);
        return found;
    }
    QStringList nonPcmScripts() const
    {
        QStringList found;
        for (const Sent& s : sent)
            if (!s.script.startsWith(u"window.kavroPushPCM"))
                found.append(s.script);
        return found;
    }
    void completePush(qsizetype index)
    {
        qsizetype seen = 0;
        for (Sent& s : sent)
            if (s.script.startsWith(u"window.kavroPushPCM") && seen++ == index)
                s.completion();
    }

    std::unique_ptr<VisualizerSession> session;
    std::unique_ptr<Coordinator> bridge;
    QList<Sent> sent;
};

TEST_F(VisualizerBridgeTest, PresetsLoadOnceThePageListedThemAtOnceThenWithTheDrivesBlend)
{
    // Malformed messages and a bare "ready" send nothing.
    bridge->postMessage({{u"name"_qs, 5}});
    bridge->postMessage({{u"names"_qs, QStringList{u"A"_qs}}});
    bridge->postMessage({{u"name"_qs, u"hello"_qs}});
    bridge->postMessage({{u"name"_qs, u"ready"_qs}});
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(bridge->pageReady());

    presets(QVariantList{u"First"_qs, u"Second"_qs});
    EXPECT_EQ(nonPcmScripts(), (QStringList{uR"(window.kavroLoadPreset("First", 0.0);)"_qs}));
    session->nextPreset();
    EXPECT_EQ(nonPcmScripts().last(), uR"(window.kavroLoadPreset("Second", 2.7);)"_qs);

    // The page reloaded: the same preset loads again at once. Names that are not all texts count as none.
    sent.clear();
    presets(QVariantList{u"Second"_qs, 7});
    EXPECT_EQ(nonPcmScripts(), (QStringList{uR"(window.kavroLoadPreset("Second", 0.0);)"_qs}));
    EXPECT_TRUE(session->presets().isEmpty());
}

TEST_F(VisualizerBridgeTest, AnEmptyListKeepsThePlaceholderAndNothingIsLoaded)
{
    presets(QVariant());
    EXPECT_TRUE(session->engineReady());
    session->nextPreset();
    bridge->pushFrame();
    EXPECT_TRUE(nonPcmScripts().isEmpty());
}

TEST_F(VisualizerBridgeTest, OnePcmScriptInFlightUntilItCompletesTimesOutOrThePageReloads)
{
    presets(QVariantList{u"A"_qs, u"B"_qs});
    bridge->pushFrame();
    bridge->pushFrame();
    ASSERT_EQ(scripts(u"kavroPushPCM").size(), 1);
    EXPECT_EQ(scripts(u"kavroPushPCM").first().size(), QStringLiteral("window.kavroPushPCM('');").size() + 1368);

    completePush(0);
    bridge->pushFrame();
    EXPECT_EQ(scripts(u"kavroPushPCM").size(), 2);

    // A page that never completes holds frames back for 250 ms only.
    scheduler.advance(0.24);
    bridge->pushFrame();
    EXPECT_EQ(scripts(u"kavroPushPCM").size(), 2);
    scheduler.advance(0.011);
    bridge->pushFrame();
    EXPECT_EQ(scripts(u"kavroPushPCM").size(), 3);
    // The late completion of the second does not free the third's turn.
    completePush(1);
    bridge->pushFrame();
    EXPECT_EQ(scripts(u"kavroPushPCM").size(), 3);

    // A reload or a dead page process forgets the script in flight; the next page gets frames once
    // it is ready.
    bridge->forgetPage();
    bridge->pushFrame();
    EXPECT_EQ(scripts(u"kavroPushPCM").size(), 3);
    presets(QVariantList{u"A"_qs, u"B"_qs});
    bridge->pushFrame();
    EXPECT_EQ(scripts(u"kavroPushPCM").size(), 4);
}

TEST_F(VisualizerBridgeTest, ASlowPageHoldsTwoScriptsAtMostAndOneThatAnswersNothingForTheStallTimeIsGone)
{
    QSignalSpy stalled(bridge.get(), &Coordinator::pageStalled);
    presets(QVariantList{u"A"_qs});
    const auto step = [&](double seconds) {
        scheduler.advance(seconds);
        bridge->pushFrame();
        return scripts(u"kavroPushPCM").size();
    };
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(step(0.3), 2);
    EXPECT_EQ(step(0.3), 2); // no backlog behind a slow page
    // The second's answer settles the first too (its completion lost): two more may go.
    completePush(1);
    EXPECT_EQ(step(0.3), 3);
    EXPECT_EQ(step(0.3), 4);
    EXPECT_EQ(bridge->pushesInFlight(), 2);

    // A page that answers now and then, slower than the stall time in all, is not gone.
    for (int i = 0; i < 3; ++i) {
        scheduler.advance(Coordinator::stallSeconds - 1);
        completePush(scripts(u"kavroPushPCM").size() - 2);
        step(0.3);
    }
    EXPECT_EQ(stalled.count(), 0);

    // One that answers nothing for the stall time: no more frames until a page says it is ready.
    step(Coordinator::stallSeconds);
    EXPECT_EQ(stalled.count(), 1);
    EXPECT_FALSE(bridge->pageReady());
    const qsizetype sentBefore = scripts(u"kavroPushPCM").size();
    EXPECT_EQ(step(1), sentBefore);
    completePush(sentBefore - 1); // the old page's late answer counts for the next page's none
    presets(QVariantList{u"A"_qs});
    EXPECT_EQ(step(0.3), sentBefore + 1);
    EXPECT_EQ(bridge->pushesInFlight(), 1);
}

TEST_F(VisualizerBridgeTest, FrameStepsCycleWhileTheyWaitForThePageToBeReady)
{
    settings.setDouble(VisualizerPreferences::autoCycleSecondsKey.toString(), 1.0);
    session = std::make_unique<VisualizerSession>(settings, scheduler.clock());
    bridge = std::make_unique<Coordinator>(*session, *engine, scheduler);
    bridge->setScriptRunner([this](const QString& script, std::function<void()> completion) {
        sent.append({script, std::move(completion)});
    });
    session->installPresets({u"A"_qs, u"B"_qs});
    scheduler.advance(4.7); // beyond the calmest drive's stretch of the 1 s interval
    bridge->pushFrame(); // page not ready: the drive and the cycling still step
    EXPECT_EQ(session->current().id, u"B");
    EXPECT_FALSE(bridge->pushQueued());
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(VisualizerBridgeTest, WithReduceMotionNoPcmButPresetsAndTitlesStillReachThePage)
{
    bridge->setReduceMotion(true);
    presets(QVariantList{u"A"_qs, u"B"_qs, u"C"_qs});
    Track song = test::makeTrack(7);
    song.title = u"Song"_qs;
    engine->playTrack(song);
    for (int i = 0; i < 3; ++i)
        bridge->pushFrame();
    EXPECT_TRUE(scripts(u"kavroPushPCM").isEmpty());
    EXPECT_FALSE(bridge->pushQueued());
    // A track change alone sends no title; it goes with the next load, once.
    EXPECT_EQ(nonPcmScripts(), (QStringList{uR"(window.kavroLoadPreset("A", 0.0);)"_qs}));
    session->nextPreset();
    session->nextPreset();
    // The frame steps still ran the drive: its blend time (calm for a silent line) goes with the loads.
    const double blend = bridge->lastBlendSeconds();
    EXPECT_GT(blend, 2.7);
    EXPECT_EQ(nonPcmScripts(), (QStringList{uR"(window.kavroLoadPreset("A", 0.0);)"_qs,
                                            Coordinator::loadPresetScript(u"B"_qs, blend),
                                            uR"(window.kavroSetSongTitle("Song");)"_qs,
                                            Coordinator::loadPresetScript(u"C"_qs, blend)}));
}

// ---- A real page in the web engine ----

// Records every call; its PCM function takes ~25 ms, so completions come later than the next tick.
constexpr char kTestPage[] = R"(<!DOCTYPE html><html><body>
<script src="qrc:///qtwebchannel/qwebchannel.js"></script>
<script>
window.received = [];
window.pcmCalls = 0;
window.kavroPushPCM = function (b) {
  var start = performance.now();
  while (performance.now() - start < 25) {}
  window.pcmCalls += 1;
  if (atob(b).length !== 1024) window.received.push(['bad frame']);
};
window.kavroLoadPreset = function (id, blend) { window.received.push(['load', id, blend]); };
window.kavroSetSongTitle = function (title) { window.received.push(['title', title]); };
new QWebChannel(qt.webChannelTransport, function (channel) {
  channel.objects.kavro.postMessage({ name: 'presets', names: NAMES });
});
</script></body></html>)";

class VisualizerPageTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        makeEngine();
        session = std::make_unique<VisualizerSession>(settings, scheduler.clock());
        view = std::make_unique<VisualizerButterchurnView>(*session, *engine, Scheduler::main(), nullptr, QUrl());
        view->resize(320, 200);
    }
    void TearDown() override
    {
        view.reset();
        session.reset();
    }
    void load(const QStringList& names)
    {
        QStringList quoted;
        for (const QString& name : names)
            quoted.append(Coordinator::javaScriptString(name));
        QString html = QString::fromLatin1(kTestPage);
        html.replace(u"NAMES"_qs, QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']'));
        web()->setHtml(html, QUrl(u"qrc:/VisualizerWebTest/"_qs));
    }
    QVariant evaluate(const QString& script)
    {
        QVariant result;
        bool done = false;
        page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        return result;
    }
    // The page now loaded is ready and has drawn this many frames of its own.
    bool pageDrew(int frames)
    {
        return waitUntil([&] { return view->coordinator().pageReady(); }, 20000)
            && waitUntil([&] { return evaluate(u"window.pcmCalls"_qs).toInt() >= frames; }, 20000);
    }
    QWebEngineView* web() const { return qobject_cast<QWebEngineView*>(view->webView()); }
    QWebEnginePage* page() const { return web()->page(); }

    std::unique_ptr<VisualizerSession> session;
    std::unique_ptr<VisualizerButterchurnView> view;
};

TEST_F(VisualizerPageTest, APageThatDelaysCompletionsNeverHasTwoPcmScriptsInFlight)
{
    Coordinator& bridge = view->coordinator();
    int inFlight = 0, completed = 0, overlaps = 0;
    QElapsedTimer sentAt;
    const Coordinator::ScriptRunner page = bridge.scriptRunner();
    bridge.setScriptRunner([&, page](const QString& script, std::function<void()> completion) {
        if (!script.startsWith(u"window.kavroPushPCM")) {
            page(script, std::move(completion));
            return;
        }
        // A second script is allowed only once the first has waited out the bridge's timeout.
        if (inFlight > 0 && sentAt.elapsed() < Coordinator::pushTimeoutSeconds * 1000)
            ++overlaps;
        ++inFlight;
        sentAt.start();
        page(script, [&, completion = std::move(completion)] {
            --inFlight;
            ++completed;
            completion();
        });
    });
    load({u"A"_qs, u"B"_qs});
    view->show();
    ASSERT_TRUE(bridge.isRunning());
    ASSERT_TRUE(waitUntil([&] { return completed >= 20; }, 60000)) << completed << " frames completed";
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(evaluate(u"window.received.filter(function (r) { return r[0] === 'bad frame'; }).length"_qs).toInt(), 0);
}

TEST_F(VisualizerPageTest, PresetNamesAndTitlesWithQuotesBackslashesAndLineBreaksArriveUnchanged)
{
    const QStringList names = {u"TonyMilkdrop - Leonardo Da Vinci's Balloon"_qs, u"back\\slash"_qs, u"cr\rand\nlf"_qs,
                               u"line\u2028sep\u2029para"_qs, u"\"quoted\""_qs};
    Track song = test::makeTrack(3);
    song.title = u"Rock 'n' Roll \\ \r\n\u2028 caf\u00e9"_qs;
    engine->playTrack(song);
    view->coordinator().setReduceMotion(true); // only preset and title scripts
    load(names);
    ASSERT_TRUE(waitUntil([&] { return session->engineReady(); }, 20000));
    for (int i = 1; i < names.size(); ++i)
        session->nextPreset();

    QVariantList expected;
    for (int i = 0; i < names.size(); ++i) {
        expected.append(QVariant(QVariantList{u"load"_qs, names[i], i == 0 ? 0.0 : 2.7}));
        if (i == 0)
            expected.append(QVariant(QVariantList{u"title"_qs, song.title}));
    }
    ASSERT_TRUE(waitUntil([&] { return evaluate(u"window.received.length"_qs).toInt() >= expected.size(); }, 20000));
    EXPECT_EQ(evaluate(u"window.received"_qs).toList(), expected);
}

// How a renderer ends: it crashes, or something kills it.
class VisualizerRendererEndTest : public VisualizerPageTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VisualizerRendererEndTest, TheViewLoadsThePageAgainAndThePictureMovesOn)
{
    const bool crash = GetParam();
    QSignalSpy ended(page(), &QWebEnginePage::renderProcessTerminated);
    load({u"A"_qs});
    view->show();
    ASSERT_TRUE(pageDrew(3));
    const qint64 renderer = page()->renderProcessPid();
    ASSERT_GT(renderer, 0);
    if (crash)
        web()->load(QUrl(u"chrome://crash"_qs));
    else
        ASSERT_EQ(::kill(pid_t(renderer), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }, 20000));
    EXPECT_EQ(ended.first().first().value<QWebEnginePage::RenderProcessTerminationStatus>(),
              crash ? QWebEnginePage::CrashedTerminationStatus : QWebEnginePage::KilledTerminationStatus);
    EXPECT_TRUE(pageDrew(3));
    EXPECT_NE(page()->renderProcessPid(), renderer);
    EXPECT_TRUE(view->stoppedLabel()->isHidden());
}

INSTANTIATE_TEST_SUITE_P(CrashedOrKilled, VisualizerRendererEndTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Crashed" : "Killed"; });

TEST_F(VisualizerPageTest, ARendererThatDiesAfterEveryDrawnFrameIsAlwaysStartedAgain)
{
    QSignalSpy ended(page(), &QWebEnginePage::renderProcessTerminated);
    load({u"A"_qs});
    view->show();
    for (int i = 0; i <= VisualizerButterchurnView::maxRestarts + 1; ++i) {
        ASSERT_TRUE(pageDrew(1)) << "after " << i << " ends";
        ASSERT_EQ(::kill(pid_t(page()->renderProcessPid()), SIGKILL), 0);
        ASSERT_TRUE(waitUntil([&] { return ended.count() == i + 1; }, 20000));
    }
    EXPECT_TRUE(pageDrew(3));
    EXPECT_TRUE(view->stoppedLabel()->isHidden());
}

TEST_F(VisualizerPageTest, ARendererThatHangsIsEndedAndThePageStartsAgain)
{
    view->coordinator().setStallSeconds(1);
    QSignalSpy ended(page(), &QWebEnginePage::renderProcessTerminated);
    load({u"A"_qs});
    view->show();
    ASSERT_TRUE(pageDrew(3));
    evaluate(u"window.kavroPushPCM = function () { for (;;) {} }; true"_qs);
    ASSERT_TRUE(waitUntil([&] { return ended.count() >= 1; }, 20000));
    EXPECT_EQ(ended.last().first().value<QWebEnginePage::RenderProcessTerminationStatus>(),
              QWebEnginePage::KilledTerminationStatus);
    EXPECT_TRUE(pageDrew(3));
}

TEST_F(VisualizerPageTest, LostCompletionsHoldNoFrameBack)
{
    Coordinator& bridge = view->coordinator();
    const Coordinator::ScriptRunner runner = bridge.scriptRunner();
    int pushes = 0;
    bridge.setScriptRunner([&, runner](const QString& script, std::function<void()> completion) {
        const bool lost = script.startsWith(u"window.kavroPushPCM") && ++pushes % 2 == 1;
        runner(script, lost ? std::function<void()>() : std::move(completion));
    });
    QSignalSpy loads(page(), &QWebEnginePage::loadStarted);
    load({u"A"_qs});
    view->show();
    ASSERT_TRUE(waitUntil([&] { return bridge.completedPushes() >= 6; }, 20000));
    EXPECT_TRUE(pageDrew(12));
    EXPECT_EQ(loads.count(), 1);
}

TEST_F(VisualizerPageTest, ARendererThatKeepsDyingIsGivenUpWithASentenceAndTriedAgainOnReopening)
{
    // Every renderer the page gets is killed, until one more than the view restarts.
    int killed = 0;
    qint64 last = 0;
    QTimer killer;
    QObject::connect(&killer, &QTimer::timeout, [&] {
        const qint64 pid = page()->renderProcessPid();
        if (pid > 0 && pid != last && killed <= VisualizerButterchurnView::maxRestarts && ::kill(pid_t(pid), SIGKILL) == 0) {
            last = pid;
            ++killed;
        }
    });
    killer.start(5);
    load({u"A"_qs});
    view->show();
    ASSERT_TRUE(waitUntil([&] { return !view->stoppedLabel()->isHidden(); }, 20000)) << killed << " killed";
    EXPECT_EQ(killed, VisualizerButterchurnView::maxRestarts + 1);
    EXPECT_TRUE(view->stoppedLabel()->isVisible());
    EXPECT_EQ(view->stoppedLabel()->text(), VisualizerButterchurnView::stoppedText);
    EXPECT_FALSE(view->webView()->isVisible());
    EXPECT_FALSE(view->coordinator().pageReady());

    view->hide();
    view->show();
    EXPECT_TRUE(pageDrew(3));
    EXPECT_TRUE(view->webView()->isVisible());
    EXPECT_TRUE(view->stoppedLabel()->isHidden());
}

} // namespace
} // namespace kavro
