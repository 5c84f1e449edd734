#include "Playback/Audio/QueuePlayer.h"

#include "Playback/AudioFixtures.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <QFile>
#include <QFileInfo>

using namespace kavro;
using namespace kavro::test;

namespace {

using ItemPtr = QueuePlayer::ItemPtr;

QString stereoTone(double seconds, int rate = 44100, int left = 440, int right = 1000)
{
    return QStringLiteral("aevalsrc=0.5*sin(2*PI*%1*t)|0.3*sin(2*PI*%2*t):s=%3:d=%4").arg(left).arg(right).arg(rate).arg(seconds);
}

QStringList codec(const char* name) { return {QStringLiteral("-c:a"), QString::fromLatin1(name)}; }

// A player on an offline output and a manual scheduler; time moves in 10 ms steps of rendering and
// scheduler time, as the sound card and the event loop would move it.
struct PlayerRig {
    QTemporaryDir dir;
    OfflineOutput output{AudioFormat{44100, 2}};
    ManualScheduler scheduler;
    QueuePlayer player{output, scheduler};

    ItemPtr add(const QString& path)
    {
        auto item = std::make_shared<PlayerItem>(path);
        player.insert(item);
        return item;
    }

    QList<float> render(qint64 frames) { return renderInSteps(player, output, scheduler, frames); }
    void waitForDecoding() { waitForDecodingAhead(player); }
};

// Two players on one mixer's pass clock, as the engine's queue player and overlap player: the
// giver plays the item at 0.5, the receiver another at 0; each pass renders both over the same
// span, summed.
struct TakeOverRig {
    ManualScheduler scheduler;
    OfflineOutput giverOutput{AudioFormat{44100, 2}};
    OfflineOutput receiverOutput{AudioFormat{44100, 2}};
    QueuePlayer giver{giverOutput, scheduler};
    QueuePlayer receiver{receiverOutput, scheduler};
    RenderPassClock passes;
    ItemPtr item;
    QList<float> mixed;
    bool receiverFirst = true;
    bool pollGiver = true; // before each pass, the giver's decoder is waited for (a poll renders it)

    TakeOverRig(const QString& given, const QString& receiverOwn)
        : item(std::make_shared<PlayerItem>(given))
    {
        receiver.setRenderPassClock(&passes);
        giver.setRenderPassClock(&passes);
        giver.insert(item);
        giver.setVolume(0.5f);
        giver.play();
        receiver.insert(std::make_shared<PlayerItem>(receiverOwn));
        receiver.setVolume(0.0f);
        receiver.play();
    }

    void passUntil(qint64 frames)
    {
        while (mixed.size() / 2 < frames) {
            if (pollGiver)
                waitForDecodingAhead(giver);
            waitForDecodingAhead(receiver);
            passes.advance();
            QList<float> a = (receiverFirst ? receiverOutput : giverOutput).render(441);
            const QList<float> b = (receiverFirst ? giverOutput : receiverOutput).render(441);
            for (qsizetype i = 0; i < a.size(); ++i)
                a[i] += b[i];
            mixed.append(a);
            scheduler.advance(0.01);
        }
    }
};

} // namespace

TEST(QueuePlayer, PlaysEveryFormatSampleForSampleAsFfmpegDecodesIt)
{
    struct Case {
        const char* name;
        QStringList arguments;
    };
    const QList<Case> cases = {
        {"tone.flac", codec("flac")},
        {"tone.wav", codec("pcm_s16le")},
        {"tone.aiff", codec("pcm_s16be")},
        {"alac.m4a", codec("alac")},
        {"aac.m4a", codec("aac")},
        {"tone.mp3", codec("libmp3lame")},
    };
    QTemporaryDir dir;
    QList<AudioFileSpec> specs;
    for (const Case& test : cases)
        specs.append({QString::fromLatin1(test.name), stereoTone(2), test.arguments});
    const QStringList paths = makeAudioFiles(dir.path(), specs);
    const QList<QList<float>> references = ffmpegDecodeAll(paths);
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        PlayerRig rig;
        const QList<float>& reference = references[i];
        ASSERT_GT(reference.size(), 80000);
        const ItemPtr item = rig.add(paths[i]);
        rig.player.play();
        const QList<float> rendered = rig.render(reference.size() / 2 + 4410);
        EXPECT_EQ(rendered.mid(0, reference.size()), reference);
        EXPECT_TRUE(isSilent(rendered.mid(reference.size())));
        EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
        EXPECT_GT(item->durationSeconds(), 1.9);
    }
}

TEST(QueuePlayer, ConvertsMonoAnd48kHzToTheOutputFormat)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("mono.flac"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1.5")},
        {QStringLiteral("48k.flac"), stereoTone(1.5, 48000)},
    };
    for (const auto& [name, source] : cases) {
        SCOPED_TRACE(name.toStdString());
        PlayerRig rig;
        const QString path = makeAudioFile(rig.dir.path(), name, source, codec("flac"));
        const QList<float> reference = ffmpegDecode(path, 44100, 2);
        rig.add(path);
        rig.player.play();
        const QList<float> rendered = rig.render(reference.size() / 2 + 4410);
        // Our resampler runs in other block sizes than ffmpeg's filter chain: equal up to rounding,
        // but for the ends, where ours goes on with the wave and ffmpeg's pads it.
        const qsizetype reach = 2 * 64;
        float worst = 0;
        for (qsizetype i = reach; i < reference.size() - reach; ++i)
            worst = std::max(worst, std::abs(rendered[i] - reference[i]));
        EXPECT_LT(worst, 1e-4f);
        EXPECT_TRUE(isSilent(rendered.mid(reference.size() + 2 * 8)));
        float off = 0;
        for (qsizetype n = 0; n < reference.size() / 2; ++n) {
            const double t = double(n) / 44100;
            off = std::max({off, std::abs(rendered[2 * n] - float(0.5 * std::sin(2 * std::numbers::pi * 440 * t))),
                            std::abs(rendered[2 * n + 1] - float(0.3 * std::sin(2 * std::numbers::pi * 1000 * t)))});
        }
        if (name == u"48k.flac"_qs)
            EXPECT_LT(off, 1e-3f) << "the tone's ends are bent";
    }
}

// Two files of one tone over whole periods, played gaplessly through another rate, are one wave:
// each end is resampled as the wave going on, not as the resampler pads it (silence or a mirror),
// which bent it at the join (5x the tone's own second difference from 96 kHz, 52x into 96 kHz).
TEST(QueuePlayer, AGaplessJoinResampledIsAsSmoothAsTheTone)
{
    const QList<std::array<int, 2>> rates = {{96000, 44100}, {48000, 44100}, {22050, 44100}, {44100, 96000}};
    for (const auto& [fileRate, outputRate] : rates) {
        SCOPED_TRACE(QStringLiteral("%1 Hz files, %2 Hz output").arg(fileRate).arg(outputRate).toStdString());
        QTemporaryDir dir;
        const QString tone = QStringLiteral("aevalsrc=0.5*sin(2*PI*441*t)|0.5*sin(2*PI*441*t):s=%1:d=1").arg(fileRate);
        const QStringList files = makeAudioFiles(dir.path(), {{QStringLiteral("a.flac"), tone, codec("flac")},
                                                              {QStringLiteral("b.flac"), tone, codec("flac")}});
        OfflineOutput output{AudioFormat{outputRate, 2}};
        ManualScheduler scheduler;
        QueuePlayer player{output, scheduler};
        player.insert(std::make_shared<PlayerItem>(files[0]));
        player.insert(std::make_shared<PlayerItem>(files[1]));
        player.play();
        const QList<float> rendered = renderInSteps(player, output, scheduler, 2 * outputRate);
        const double omega = 2 * std::numbers::pi * 441 / outputRate;
        float worst = 0;
        qsizetype at = 0;
        for (qsizetype n = 1; n + 1 < rendered.size() / 2; ++n) {
            const float edge = std::abs(rendered[2 * (n + 1)] - 2 * rendered[2 * n] + rendered[2 * (n - 1)]);
            if (edge > worst)
                worst = edge, at = n;
        }
        EXPECT_LE(worst, 1.1 * 0.5 * 2 * (1 - std::cos(omega))) << "a kink at frame " << at << " (the join is at " << outputRate << ")";
    }
}

TEST(QueuePlayer, FilesThatAreNoAudioFailWithAnErrorOnTheMainThread)
{
    PlayerRig rig;
    for (const QString& path : makeUnreadableAudioFiles(rig.dir.path())) {
        SCOPED_TRACE(path.toStdString());
        QList<ItemPtr> reported;
        const std::thread::id mainThread = std::this_thread::get_id();
        rig.player.onItemStatusChanged = [&](const ItemPtr& item) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            reported.append(item);
        };
        auto item = std::make_shared<PlayerItem>(path);
        EXPECT_EQ(item->status(), PlayerItem::Status::Unknown);
        rig.player.insert(item);
        rig.player.play();
        const QList<float> rendered = rig.render(4410);
        EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
        EXPECT_FALSE(item->errorText().isEmpty());
        // The decoding thread sets the status, then posts its report to the main queue: on a busy
        // machine the render can end between the two.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reported.isEmpty() && std::chrono::steady_clock::now() < deadline) {
            rig.scheduler.runDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(reported, QList<ItemPtr>{item});
        EXPECT_TRUE(isSilent(rendered));
        EXPECT_EQ(rig.player.rate(), 0.0f);
        rig.player.removeAllItems();
    }
}

TEST(QueuePlayer, EndOfAnItemAdvancesWithoutAGapOrPauses)
{
    for (const auto action : {QueuePlayer::ActionAtItemEnd::Advance, QueuePlayer::ActionAtItemEnd::Pause}) {
        const bool advance = action == QueuePlayer::ActionAtItemEnd::Advance;
        SCOPED_TRACE(advance ? "advance" : "pause");
        PlayerRig rig;
        // Lengths that end mid-chunk and mid-block, so a gap or an overlap shows.
        const QStringList files = makeAudioFiles(rig.dir.path(), {{QStringLiteral("a.flac"), stereoTone(1.3), codec("flac")},
                                                                  {QStringLiteral("b.wav"), stereoTone(0.7, 44100, 660, 220), codec("pcm_s16le")}});
        const QString& first = files[0];
        const QString& second = files[1];
        const QList<QList<float>> decoded = ffmpegDecodeAll(files);
        const QList<float>& a = decoded[0];
        const QList<float>& b = decoded[1];
        QStringList events;
        rig.player.onItemPlayedToEnd = [&](const ItemPtr& item) { events << QStringLiteral("end ") + QFileInfo(item->path()).fileName(); };
        rig.player.onCurrentItemChanged = [&] { events << QStringLiteral("current"); };

        rig.player.setActionAtItemEnd(action);
        const ItemPtr itemA = rig.add(first);
        const ItemPtr itemB = rig.add(second);
        rig.player.play();
        rig.scheduler.advance(0.01);
        events.clear();
        const QList<float> rendered = rig.render((a.size() + b.size()) / 2 + 4410);
        if (advance) {
            EXPECT_EQ(rendered.mid(0, a.size() + b.size()), a + b);
            EXPECT_EQ(events, (QStringList{QStringLiteral("end a.flac"), QStringLiteral("current"), QStringLiteral("end b.wav"), QStringLiteral("current")}));
            EXPECT_TRUE(rig.player.items().isEmpty());
        } else {
            EXPECT_EQ(rendered.mid(0, a.size()), a);
            EXPECT_TRUE(isSilent(rendered.mid(a.size())));
            EXPECT_EQ(events, QStringList{QStringLiteral("end a.flac")});
            EXPECT_EQ(rig.player.items(), (QList<ItemPtr>{itemA, itemB}));
        }
        EXPECT_EQ(rig.player.rate(), 0.0f);
    }
}

TEST(QueuePlayer, SeekLandsOnTheExactFrame)
{
    QTemporaryDir dir;
    const QStringList paths = makeAudioFiles(dir.path(), {{QStringLiteral("tone.flac"), stereoTone(2), codec("flac")},
                                                          {QStringLiteral("tone.wav"), stereoTone(2), codec("pcm_s16le")}});
    const QList<QList<float>> references = ffmpegDecodeAll(paths);
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        PlayerRig rig;
        const QString& path = paths[i];
        const QList<float>& reference = references[i];
        rig.add(path);
        rig.player.play();
        rig.render(4410);
        EXPECT_EQ(rig.player.rate(), 1.0f);

        QList<bool> completions;
        rig.player.seek(1.25, [&](bool finished) { completions << finished; });
        EXPECT_DOUBLE_EQ(rig.player.currentTimeSeconds(), 1.25);
        const QList<float> after = rig.render(4410);
        expectJoinedInto(after, reference.mid(55125 * 2));
        EXPECT_EQ(completions, QList<bool>{true});
        EXPECT_NEAR(rig.player.currentTimeSeconds(), 1.35, 0.001);
    }
}

TEST(QueuePlayer, SeekWhilePausedCompletesAndALaterSeekSupersedesAnEarlierOne)
{
    PlayerRig rig;
    const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("tone.flac"), stereoTone(2), codec("flac"));
    const QList<float> reference = ffmpegDecode(path);
    rig.add(path);
    rig.render(441);

    QList<QPair<int, bool>> completions;
    rig.player.seek(0.5, [&](bool finished) { completions.append({1, finished}); });
    rig.player.seek(1.0, [&](bool finished) { completions.append({2, finished}); });
    EXPECT_EQ(completions, (QList<QPair<int, bool>>{{1, false}}));
    EXPECT_TRUE(isSilent(rig.render(4410)));
    EXPECT_EQ(completions, (QList<QPair<int, bool>>{{1, false}, {2, true}}));
    EXPECT_DOUBLE_EQ(rig.player.currentTimeSeconds(), 1.0);
    EXPECT_EQ(rig.player.rate(), 0.0f);

    rig.player.play();
    const QList<float> played = rig.render(441);
    EXPECT_EQ(played, reference.mid(44100 * 2, played.size()));
}

// A steady 0.5 on the left shows any hole or step a command makes (a cross-over of two such
// signals is as steady); a chirp on the right shows where the item stands.
TEST(QueuePlayer, NoCommandCutsTheWaveAndEachLandsOnItsFrame)
{
    QTemporaryDir dir;
    const QStringList paths = makeAudioFiles(
        dir.path(), {{QStringLiteral("a.flac"), QStringLiteral("aevalsrc=0.5|0.4*sin(2*PI*(200+300*t)*t):s=44100:d=3"), codec("flac")},
                     {QStringLiteral("b.flac"), QStringLiteral("aevalsrc=0.5|0.3*sin(2*PI*(900-200*t)*t):s=44100:d=3"), codec("flac")}});
    const QList<QList<float>> references = ffmpegDecodeAll(paths);
    // The steepest a half-cosine cross-over of 0.5 over the join moves in a frame, and then some.
    const float steadiest = 0.5f * 1.6f / float(joinFrames());
    ManualScheduler idleScheduler;
    const QueuePlayer neverFlows(AudioFormat{44100, 2}, idleScheduler);
    struct Case {
        const char* name;
        std::function<void(QueuePlayer&, const ItemPtr& b)> command;
        int reference;  // the file heard once the command landed
        qint64 landing; // its frame the command lands on; -1: where the item stood
    };
    const QList<Case> cases = {
        {"seek forward", [](QueuePlayer& p, const ItemPtr&) { p.seek(2.0); }, 0, 88200},
        {"seek back", [](QueuePlayer& p, const ItemPtr&) { p.seek(0.1); }, 0, 4410},
        {"seek to the start", [](QueuePlayer& p, const ItemPtr&) { p.seek(0); }, 0, 0},
        {"advance", [](QueuePlayer& p, const ItemPtr& b) { p.insert(b, p.currentItem()), p.advanceToNextItem(); }, 1, 0},
        {"replace every item", [](QueuePlayer& p, const ItemPtr& b) { p.removeAllItems(), p.insert(b); }, 1, 0},
        {"pause, then play", [](QueuePlayer& p, const ItemPtr&) { p.pause(); }, 0, -1},
        // A crossfade's outgoing line, waiting for its incoming track, holds where the level stands.
        {"seek, then a line that waits", [&](QueuePlayer& p, const ItemPtr&) {
             p.seek(2.0), p.rampVolume(std::nullopt, 0, 3.0, {}, &neverFlows);
         }, 0, 88200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        OfflineOutput output{AudioFormat{44100, 2}};
        QueuePlayer player(output, scheduler);
        player.insert(std::make_shared<PlayerItem>(paths[0]));
        const ItemPtr b = std::make_shared<PlayerItem>(paths[1]);
        player.play();
        QList<float> rendered = renderInSteps(player, output, scheduler, 8820);
        const qint64 stood = std::llround(player.currentTimeSeconds() * 44100);
        c.command(player, b);
        // The first blocks come before the decoder had a moment for the new frames.
        for (int block = 0; block < 3; ++block)
            rendered += output.render(441);
        if (!player.isPlayRequested()) {
            rendered += renderInSteps(player, output, scheduler, 4410);
            player.play();
        }
        const qsizetype joined = rendered.size();
        rendered += renderInSteps(player, output, scheduler, 4410);
        EXPECT_LE(largestStep(rendered), steadiest);
        const QList<float> heard = rendered.mid(2 * 8820);
        if (c.landing >= 0) {
            for (qsizetype i = 0; i < heard.size(); i += 2)
                ASSERT_NEAR(heard[i], 0.5f, 1e-4f) << "frame " << i / 2 << " after the command";
        } else {
            // Paused: it falls to silence; played again: it rises from the same frame on.
            EXPECT_TRUE(isSilent(rendered.mid(joined - 2 * 441, 2 * 441)));
        }
        // From its join on, the last block is the file from the frame the command landed on.
        const qint64 landing = c.landing >= 0 ? c.landing : stood;
        const qint64 first = std::llround(player.currentTimeSeconds() * 44100) - 4410;
        ASSERT_GE(first, landing);
        const QList<float> tail = rendered.mid(joined + 2 * joinFrames());
        EXPECT_EQ(tail, references[c.reference].mid(2 * (first + joinFrames()), tail.size()));
    }
}

// A reader handed an item the reader before had already played to its end (a switch of path that
// met a gapless join, on either side) ends it too and goes on into its next item from where that
// reader left it: before, it waited on the item's ring for frames that never came, silent.
TEST(QueuePlayer, AnItemAnotherReaderPlayedToItsEndEndsHereTooAndTheNextGoesOn)
{
    for (const auto action : {QueuePlayer::ActionAtItemEnd::Pause, QueuePlayer::ActionAtItemEnd::Advance}) {
        const bool advance = action == QueuePlayer::ActionAtItemEnd::Advance;
        SCOPED_TRACE(advance ? "the reader before went on into the next item" : "the reader before stopped at the end");
        PlayerRig rig;
        const QStringList files = makeAudioFiles(rig.dir.path(), {{QStringLiteral("a.flac"), stereoTone(0.3), codec("flac")},
                                                                  {QStringLiteral("b.flac"), stereoTone(0.7, 44100, 660, 220), codec("flac")}});
        const QList<QList<float>> decoded = ffmpegDecodeAll(files);
        rig.player.setActionAtItemEnd(action);
        const ItemPtr a = rig.add(files[0]);
        const ItemPtr b = rig.add(files[1]);
        rig.player.play();
        QList<float> heard = rig.render(decoded[0].size() / 2 + 2205);
        rig.player.pauseAtOnce();

        OfflineOutput output{AudioFormat{44100, 2}};
        QueuePlayer next{output, rig.scheduler};
        QStringList events;
        next.onItemPlayedToEnd = [&](const ItemPtr& item) { events << QStringLiteral("end ") + QFileInfo(item->path()).fileName(); };
        next.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Advance);
        next.insert(a);
        next.insert(b);
        next.play();
        const QList<float> after = renderInSteps(next, output, rig.scheduler, 44100);
        EXPECT_EQ(events.value(0), QStringLiteral("end a.flac"));
        if (advance) {
            heard += after;
            EXPECT_EQ(heard.mid(0, decoded[0].size() + decoded[1].size()), decoded[0] + decoded[1]);
        } else {
            EXPECT_EQ(after.mid(0, decoded[1].size()), decoded[1]);
        }
    }
}

// The engine seeks an overlap's incoming item as soon as its queue player took it over, before
// that player rendered a block of it: what sounded on the other player carries over the cut.
TEST(QueuePlayer, ASeekRightAfterATakeOverCarriesTheFramesThatSoundedOver)
{
    QTemporaryDir dir;
    // 441 Hz: a period of 100 frames, so the seek lands half a wave away from where it left.
    const QStringList files = makeAudioFiles(
        dir.path(), {{QStringLiteral("incoming.flac"), QStringLiteral("aevalsrc=0.5*sin(2*PI*441*t):s=44100:d=3"), codec("flac")},
                     {QStringLiteral("outgoing.flac"), stereoTone(1.5), codec("flac")}});
    TakeOverRig rig(files[0], files[1]);
    rig.passUntil(4410);
    rig.receiver.adopt(rig.item, 0.5f);
    rig.receiver.seek(601.0 / 600.0);
    // The engine's mixer pulls the queue player first; the giver is not polled now: a poll would
    // drop the frames the seek left before the receiver came to them.
    rig.pollGiver = false;
    rig.passUntil(4410 + 44100 / 2);
    const QList<float>& mixed = rig.mixed;
    const QueuePlayer& receiver = rig.receiver;

    // The wave's own steepest step at 0.25, and a half-cosine cross-over of 0.5 over the join.
    EXPECT_LE(largestStep(mixed), 0.25f * 2 * std::numbers::pi_v<float> / 100 + 0.5f * 1.6f / float(joinFrames()));
    int quiet = 0;
    for (qsizetype i = 2 * 4410; i < mixed.size(); i += 2) {
        quiet = std::abs(mixed[i]) <= 1e-3f ? quiet + 1 : 0;
        ASSERT_LT(quiet, 3) << "silent at frame " << i / 2;
    }
    EXPECT_NEAR(receiver.currentTimeSeconds(), 601.0 / 600.0 + 0.5, 0.1);
}

// A skip's fade-in asked while a line runs (an overlap's outgoing track): until the next item
// flows, the item playing stays where the line left it; then it falls away and the next rises.
TEST(QueuePlayer, ALineWaitingForTheNextItemHoldsTheLevelWhereTheOneBeforeLeftIt)
{
    PlayerRig rig;
    const QStringList paths = makeAudioFiles(rig.dir.path(), {{QStringLiteral("a.flac"), QStringLiteral("aevalsrc=0.5|0:s=44100:d=3"), codec("flac")},
                                                              {QStringLiteral("b.flac"), QStringLiteral("aevalsrc=0.5|0:s=44100:d=3"), codec("flac")}});
    rig.add(paths[0]);
    rig.player.play();
    rig.render(4410);
    rig.player.rampVolume(std::nullopt, 0, 1.0);
    QList<float> rendered = rig.render(8820);
    const float level = rendered[rendered.size() - 2];
    rig.player.rampVolume(0, 1, 0.25, rig.player.currentItem());
    rendered += rig.render(1323);
    EXPECT_NEAR(rendered[rendered.size() - 2], level, 0.01f) << "the item playing jumped before the next one came";
    const auto b = std::make_shared<PlayerItem>(paths[1]);
    rig.player.insert(b, rig.player.currentItem());
    rig.player.advanceToNextItem();
    rendered += rig.render(4410);
    EXPECT_LE(largestStep(rendered), 0.5f * 1.6f / float(joinFrames()));
}

TEST(QueuePlayer, VolumeScalesExactlyAndRampsAChangeWithinOneBlock)
{
    PlayerRig rig;
    const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("tone.wav"), stereoTone(1), codec("pcm_s16le"));
    const QList<float> reference = ffmpegDecode(path);
    rig.add(path);
    rig.player.setVolume(0.5f);
    rig.player.play();
    rig.waitForDecoding();
    const QList<float> half = rig.output.render(512);
    for (qsizetype i = 0; i < half.size(); ++i)
        ASSERT_EQ(half[i], reference[i] * 0.5f) << i;

    rig.player.setVolume(1.0f);
    const QList<float> ramp = rig.output.render(512);
    const QList<float> full = rig.output.render(512);
    float lastGain = 0.5f;
    for (qsizetype i = 0; i < ramp.size(); ++i) {
        const float source = reference[1024 + i];
        if (std::abs(source) < 0.01f)
            continue;
        const float gain = ramp[i] / source;
        EXPECT_GE(gain, lastGain - 1e-6f) << i;
        EXPECT_LE(gain - lastGain, 0.5f / 256) << i; // no step bigger than two frames' share
        lastGain = gain;
    }
    EXPECT_EQ(ramp.mid(ramp.size() - 2), reference.mid(1024 + ramp.size() - 2, 2));
    EXPECT_EQ(full, reference.mid(2048, full.size()));
}

TEST(QueuePlayer, TimeObserverTicksWhilePlayingAndOnAJump)
{
    PlayerRig rig;
    const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("tone.flac"), stereoTone(2), codec("flac"));
    QList<double> ticks;
    const int token = rig.player.addPeriodicTimeObserver(0.25, [&](double seconds) { ticks << seconds; });
    rig.add(path);
    rig.render(44100 / 2);
    EXPECT_EQ(ticks, QList<double>{0.0}); // the new current item, then nothing while paused

    rig.player.play();
    rig.render(44100 / 2);
    ASSERT_EQ(ticks.size(), 3);
    EXPECT_NEAR(ticks[2] - ticks[1], 0.25, 0.011);

    rig.player.seek(1.5);
    ASSERT_EQ(ticks.size(), 4);
    EXPECT_DOUBLE_EQ(ticks.last(), 1.5);

    rig.player.removeTimeObserver(token);
    rig.render(44100 / 2);
    EXPECT_EQ(ticks.size(), 4);
}

TEST(QueuePlayer, ADamagedStretchMidStreamIsSkippedAndTheRestPlays)
{
    PlayerRig rig;
    const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("tone.flac"), stereoTone(2), codec("flac"));
    const QList<float> intact = ffmpegDecode(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
        bytes[i] = char((i * 37) & 0xff);
    file.seek(0);
    file.write(bytes);
    file.close();

    QStringList errors;
    rig.player.onItemFailedToPlayToEnd = [&](const ItemPtr&, const QString& error) { errors << error; };
    bool playedToEnd = false;
    rig.player.onItemPlayedToEnd = [&](const ItemPtr&) { playedToEnd = true; };
    rig.add(path);
    rig.player.play();
    QList<float> rendered = rig.render(intact.size() / 2 + 4410);
    EXPECT_TRUE(playedToEnd);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(rendered.mid(0, 44100), intact.mid(0, 44100)); // before the damage: whole
    // The damaged frames are dropped; what follows them plays as it should.
    while (!rendered.isEmpty() && rendered.last() == 0.0f)
        rendered.removeLast();
    ASSERT_GT(rendered.size(), intact.size() / 2);
    const qsizetype tail = 2 * 11025;
    EXPECT_EQ(rendered.mid(rendered.size() - tail), intact.mid(intact.size() - tail));
}

TEST(QueuePlayer, AnAdoptedItemMovesOverBetweenTwoPassesWithNoFrameRepeatedSkippedOrDipped)
{
    QTemporaryDir dir;
    // A chirp: no two stretches alike, so a repeated or skipped frame cannot hide.
    const QStringList files = makeAudioFiles(
        dir.path(), {{QStringLiteral("incoming.flac"),
                      QStringLiteral("aevalsrc=0.6*sin(2*PI*(200+400*t)*t)|0.4*sin(2*PI*(900-300*t)*t):s=44100:d=1.5"),
                      codec("flac")},
                     {QStringLiteral("outgoing.flac"), stereoTone(1.5), codec("flac")}});
    const QList<float> reference = ffmpegDecode(files[0]);
    // Hand-overs inside a block, on a chunk boundary and late; both orders of rendering in a pass.
    for (const qint64 handoffFrame : {4410LL, 8192LL, 30001LL}) {
        for (const bool receiverFirst : {true, false}) {
            SCOPED_TRACE(QStringLiteral("hand-over at %1, %2 first").arg(handoffFrame)
                             .arg(receiverFirst ? "receiver" : "giver").toStdString());
            TakeOverRig rig(files[0], files[1]);
            rig.receiverFirst = receiverFirst;
            rig.passUntil(handoffFrame);
            rig.receiver.adopt(rig.item, 0.5f);
            rig.passUntil(handoffFrame + 2 * 44100 / 3);
            const QueuePlayer& receiver = rig.receiver;
            const QueuePlayer& giver = rig.giver;
            const QList<float>& mixed = rig.mixed;
            const ItemPtr& item = rig.item;

            ASSERT_EQ(receiver.items(), QList<QueuePlayer::ItemPtr>{item});
            EXPECT_TRUE(giver.items().isEmpty()) << "the giver lets go once the receiver took over";
            EXPECT_FALSE(giver.isPlayRequested());
            for (qsizetype i = 0; i < mixed.size(); ++i)
                ASSERT_EQ(mixed[i], reference[i] * 0.5f) << "sample " << i;
        }
    }
}

// A decoder starved of CPU (held back here) while a command lands or mid-playback: what sounded
// plays on and then falls whole, the output is silent until the new frames can keep up, and they
// rise from the frame they belong to. A frame cut mid-wave anywhere shows as a step.
TEST(QueuePlayer, ADecoderHeldBackNeverCutsTheWave)
{
    QTemporaryDir dir;
    const QStringList paths = makeAudioFiles(
        dir.path(), {{QStringLiteral("a.flac"), QStringLiteral("aevalsrc=0.5|0.4*sin(2*PI*(200+300*t)*t):s=44100:d=8"), codec("flac")},
                     {QStringLiteral("b.flac"), QStringLiteral("aevalsrc=0.5|0.3*sin(2*PI*(900-200*t)*t):s=44100:d=8"), codec("flac")}});
    const QList<QList<float>> references = ffmpegDecodeAll(paths);
    const float steadiest = 0.5f * 1.6f / float(joinFrames());
    struct Case {
        const char* name;
        // Holds the decoder that must deliver next to a chunk or two, then gives the command.
        std::function<ItemPtr(QueuePlayer&, const ItemPtr& a, const ItemPtr& b)> command;
        int reference;
    };
    const QList<Case> cases = {
        {"seek", [](QueuePlayer& p, const ItemPtr& a, const ItemPtr&) { a->limitDecoding(1), p.seek(4.0); return a; }, 0},
        {"replace every item", [](QueuePlayer& p, const ItemPtr&, const ItemPtr& b) {
             b->limitDecoding(2), p.removeAllItems(), p.insert(b);
             return b;
         }, 1},
        {"no command", [](QueuePlayer&, const ItemPtr& a, const ItemPtr&) { a->limitDecoding(0); return a; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        OfflineOutput output{AudioFormat{44100, 2}};
        QueuePlayer player(output, scheduler);
        const ItemPtr a = std::make_shared<PlayerItem>(paths[0]);
        const ItemPtr b = std::make_shared<PlayerItem>(paths[1]);
        player.insert(a);
        player.play();
        QList<float> rendered = renderInSteps(player, output, scheduler, 8820);
        const ItemPtr held = c.command(player, a, b);
        // Longer than all the ring held: whatever was decoded ahead has played out.
        rendered += renderInSteps(player, output, scheduler, 4 * 44100);
        EXPECT_TRUE(isSilent(rendered.mid(rendered.size() - 2 * 4410)));
        const qint64 stood = held->position();
        held->limitDecoding(-1);
        const qsizetype resumed = rendered.size();
        rendered += renderInSteps(player, output, scheduler, 44100);
        EXPECT_LE(largestStep(rendered), steadiest);
        EXPECT_FALSE(isSilent(rendered.mid(rendered.size() - 2 * 441)));
        // Back at full level, and from the frame where it stood: none skipped or played twice.
        const qsizetype rise = std::distance(rendered.begin(), std::find_if(rendered.begin() + resumed, rendered.end(),
                                                                              [](float v) { return v != 0.0f; }));
        ASSERT_LT(rise, rendered.size());
        const QList<float> after = rendered.mid(rise + 2 * joinFrames());
        EXPECT_EQ(after, references[c.reference].mid(2 * (stood + joinFrames()), after.size()));
    }
}

// A pause or a removal that lands after a seek and before the next block: what was playing when
// the seek came is what sounds, so that is what falls (the seek's frames never played).
TEST(QueuePlayer, APauseOrARemovalRightAfterASeekFallsFromWhatPlayed)
{
    QTemporaryDir dir;
    const QStringList paths = makeAudioFiles(
        dir.path(), {{QStringLiteral("a.flac"), QStringLiteral("aevalsrc=0.5|0.4*sin(2*PI*(200+300*t)*t):s=44100:d=8"), codec("flac")}});
    const float steadiest = 0.5f * 1.6f / float(joinFrames());
    struct Case {
        const char* name;
        std::function<void(QueuePlayer&)> command;
    };
    const QList<Case> cases = {
        {"a pause", [](QueuePlayer& p) { p.pause(); }},
        {"a pause and every item removed", [](QueuePlayer& p) { p.pause(), p.removeAllItems(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualScheduler scheduler;
        OfflineOutput output{AudioFormat{44100, 2}};
        QueuePlayer player(output, scheduler);
        const ItemPtr a = std::make_shared<PlayerItem>(paths[0]);
        player.insert(a);
        player.play();
        QList<float> rendered = renderInSteps(player, output, scheduler, 8820);
        player.seek(4.0);
        c.command(player);
        rendered += renderInSteps(player, output, scheduler, 4410);
        EXPECT_LE(largestStep(rendered), steadiest) << "the sound stopped mid-wave";
        EXPECT_TRUE(isSilent(rendered.mid(rendered.size() - 2 * 2205)));
    }
}

// A seek lands while the render thread is part way through a block (the main thread runs beside
// it). The block plays on as it began and the seek's cross-over starts with the next one: the
// frames already played in the block are not faded in again, the frames carried over are not
// laid over them, and the seek's frames never start at full level with no cross-over.
TEST(QueuePlayer, ASeekLandingPartWayThroughABlockStillCrossesOver)
{
    PlayerRig rig;
    // The level tells the position: a jump in it is a jump in the wave.
    const ItemPtr item = rig.add(makeAudioFile(rig.dir.path(), QStringLiteral("ramp.flac"),
                                               QStringLiteral("aevalsrc=t/40|t/40:s=44100:d=30")));
    rig.player.play();
    // Long blocks, so a seek issued while one renders lands inside it.
    constexpr int kBlock = 32768;
    std::atomic<bool> rendering{false};
    std::atomic<int> blocks{0};
    std::atomic<int> allowed{2}; // blocks the render thread may have rendered: it never runs to the end
    std::atomic<bool> stop{false};
    QList<float> rendered;
    std::thread renderThread([&] {
        while (!stop.load()) {
            if (blocks.load() >= allowed.load()) {
                std::this_thread::yield();
                continue;
            }
            waitForDecodingAhead(rig.player);
            rendering.store(true);
            const QList<float> block = rig.output.render(kBlock, kBlock);
            rendering.store(false);
            rendered += block;
            blocks.fetch_add(1);
        }
    });
    const auto waitForAllowedBlocks = [&] {
        while (blocks.load() < allowed.load()) {
            rig.scheduler.advance(0.01);
            std::this_thread::yield();
        }
    };
    waitForAllowedBlocks();
    for (int seek = 0; seek < 12; ++seek) {
        // A block is let through until the seek catches one rendering, a few at most: the song
        // must not reach its end.
        for (int tries = 0; !rendering.load() && tries < 4;) {
            if (blocks.load() >= allowed.load())
                ++tries, allowed.fetch_add(1);
            std::this_thread::yield();
        }
        rig.player.seek(seek % 2 ? 2.0 : 10.0);
        allowed.store(blocks.load() + 3);
        waitForAllowedBlocks();
    }
    stop.store(true);
    renderThread.join();
    qsizetype at = 0;
    float largest = 0;
    for (qsizetype i = 2; i < rendered.size(); i += 2)
        if (const float step = std::abs(rendered[i] - rendered[i - 2]); step > largest)
            largest = step, at = i / 2;
    EXPECT_LE(largest, 0.004f) << "a jump at frame " << at << " (block " << at / kBlock << ", frame " << at % kBlock << ")";
}
