// Times the playback path offline: decoding, conversion and rendering of one minute of 44.1 kHz
// stereo FLAC and MP3, the time from playTrack to the first frame handed to the output, the longest
// silence 50 seeks leave in what an output pulling at a sound card's pace hears, and the
// time from a track becoming current until its successor is decoded ahead and armed in the player;
// the equaliser's filters on one minute of stereo noise with eight bands on, one knob step of the
// equaliser (normalise, store through the settings file, hand to the filters), the time from
// switching the equaliser on mid-track to the first equalised frame, and the cost of an 8 s
// crossfade between two FLAC tracks (both decoding, both mixed, the ramp).
//   bench_playback
// Makes the files with ffmpeg under a temporary folder; prints one "name: value" line per figure.
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackCrossfadePreferences.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQProcessor.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>
#include <thread>

using namespace kavro;

namespace {

constexpr double kSeconds = 60.0;

double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

bool makeFile(const QString& path, const QStringList& codecArguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                              QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*660*t):s=44100:d=%1").arg(kSeconds)}
                  + codecArguments + QStringList{path});
    return process.waitForFinished(300000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

Track trackFor(const QString& path)
{
    Track track;
    track.id = 1;
    track.path = path;
    track.title = QStringLiteral("Bench");
    track.durationSeconds = kSeconds;
    return track;
}

// Renders the whole file as an output would, waiting (without spinning) whenever the decoder is
// behind; returns the process CPU time spent as a percentage of the audio's duration.
double cpuPercentOfRealtime(const QString& path)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    QueuePlayer* player = engine.airPlayRoutePlayer();
    const double cpuBefore = processCpuMilliseconds();
    engine.playTrack(trackFor(path));
    double lastPosition = -1;
    while (player->currentTimeSeconds() < kSeconds - 0.05) {
        output.render(4096);
        scheduler.runDue();
        const double position = player->currentTimeSeconds();
        if (position == lastPosition)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lastPosition = position;
    }
    return (processCpuMilliseconds() - cpuBefore) / (kSeconds * 1000.0) * 100.0;
}

// From playTrack until a frame of the file reaches the output (64-frame pulls, as a busy device would).
double playToFirstFrameMilliseconds(const QString& path)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    QElapsedTimer timer;
    timer.start();
    engine.playTrack(trackFor(path));
    while (timer.elapsed() < 5000) {
        const QList<float> block = output.render(64, 64);
        for (float sample : block)
            if (sample != 0.0f)
                return timer.nsecsElapsed() / 1e6;
    }
    return -1;
}

// Plays the file and seeks it 50 times to seeded places, one seek every 10 ms block of 10, while an
// output pulls those blocks at a sound card's pace (the decoders work beside it as they would);
// returns the longest run of silent frames (both channels within 0.001) from the first seek on, in
// milliseconds, or -1 when the track never sounded.
double seekSilenceMilliseconds(const QString& path)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    engine.playTrack(trackFor(path));
    constexpr int kBlock = 441;
    const auto blockTime = std::chrono::microseconds(10000);
    QElapsedTimer timer;
    timer.start();
    bool heard = false;
    while (!heard && timer.elapsed() < 5000) {
        for (float sample : output.render(kBlock, kBlock))
            heard = heard || sample != 0.0f;
        scheduler.advance(0.01);
        std::this_thread::sleep_for(blockTime);
    }
    if (!heard)
        return -1;
    std::mt19937 random(7);
    std::uniform_real_distribution<double> where(1.0, kSeconds - 2.0);
    qint64 longest = 0;
    qint64 run = 0;
    auto due = std::chrono::steady_clock::now();
    for (int seek = 0; seek < 50; ++seek) {
        engine.seek(where(random));
        for (int block = 0; block < 10; ++block) {
            const QList<float> out = output.render(kBlock, kBlock);
            for (qsizetype i = 0; i + 1 < out.size(); i += 2) {
                run = std::abs(out[i]) <= 1e-3f && std::abs(out[i + 1]) <= 1e-3f ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            scheduler.advance(0.01);
            due += blockTime;
            std::this_thread::sleep_until(due);
        }
    }
    return double(longest) * 1000.0 / 44100.0;
}

// From a skip making a track current until the next entry's item is in the player behind it, set to
// follow on at the end, with its ring full (or the file decoded to its end).
double gaplessPrepareMilliseconds(const QString& path)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    QueuePlayer* player = engine.airPlayRoutePlayer();
    QList<Track> album;
    for (int id = 1; id <= 3; ++id) {
        Track track = trackFor(path);
        track.id = id;
        album.append(track);
    }
    engine.playAlbumTracks(album, 0, true);
    QElapsedTimer timer;
    timer.start();
    engine.advanceToNext();
    while (timer.elapsed() < 5000) {
        const QList<QueuePlayer::ItemPtr> items = player->items();
        if (items.size() == 2 && player->actionAtItemEnd() == QueuePlayer::ActionAtItemEnd::Advance) {
            PlayerItem& successor = *items[1];
            PcmChunkRing* ring = successor.ring();
            if (ring && successor.status() == PlayerItem::Status::ReadyToPlay
                && (successor.isDecodedToEnd() || ring->filledCount() == ring->chunkCount()))
                return timer.nsecsElapsed() / 1e6;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return -1;
}

// Renders from 9 s before the end of the first of two tracks to 1 s past an 8 s crossfade into the
// second, in 2048-frame pulls with the scheduler moving along (so the ramp steps as it would), and
// with a short pause between pulls so the decoders keep ahead; returns the process CPU time spent
// as a percentage of the audio rendered, or -1 when the crossfade never handed over.
double crossfadeCpuPercentOfRealtime(const QString& path)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    settings.setBool(PlaybackCrossfadePreferences::enabledKey, true);
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 8);
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    QList<Track> album;
    for (int id = 1; id <= 2; ++id) {
        Track track = trackFor(path);
        track.id = id;
        album.append(track);
    }
    engine.playAlbumTracks(album, 0, true);
    engine.seek(kSeconds - 9.0);
    constexpr int kPull = 2048;
    // Returns the seconds rendered.
    const auto renderFor = [&](double seconds) {
        const int pulls = int(seconds * 44100 / kPull);
        for (int pull = 0; pull < pulls; ++pull) {
            output.render(kPull, kPull);
            scheduler.advance(double(kPull) / 44100);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return double(pulls) * kPull / 44100;
    };
    renderFor(0.1);
    const double cpuBefore = processCpuMilliseconds();
    const double rendered = renderFor(10.0);
    const double cpu = processCpuMilliseconds() - cpuBefore;
    if (engine.currentQueueIndex() != 1 || engine.currentTimeSeconds() < 8.0)
        return -1;
    return cpu / (rendered * 1000.0) * 100.0;
}

// From switching the equaliser on (a +6 dB bell at 1 kHz) while a track plays until the output gets
// its first frame through the equaliser path (64-frame pulls).
double equaliserEnterMilliseconds(const QString& path)
{
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    settings.setBool(ParametricEQPreferences::featureAvailableKey, true);
    settings.setBool(ParametricEQPreferences::hasEverEnabledKey, true);
    OfflineOutput output;
    PlaybackEngine engine(output, scheduler, settings);
    engine.parametricEQ().updateBand(3, [](ParametricEQBand& band) {
        band.frequencyHz = 1000;
        band.gainDB = 6;
        band.isEnabled = true;
    });
    engine.playTrack(trackFor(path));
    // Playing on the queue player first, as a listener would be.
    QElapsedTimer warm;
    warm.start();
    bool heard = false;
    while (!heard && warm.elapsed() < 5000)
        for (float sample : output.render(64, 64))
            heard = heard || sample != 0.0f;
    QElapsedTimer timer;
    timer.start();
    engine.parametricEQ().setEnabled(true);
    engine.refreshParametricEQRouting();
    if (!engine.isParametricEQRoutingActive())
        return -1;
    while (timer.elapsed() < 5000) {
        const QList<float> block = output.render(64, 64);
        for (float sample : block)
            if (sample != 0.0f)
                return timer.nsecsElapsed() / 1e6;
    }
    return -1;
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Eight bands on, one of each shape and the steepest cuts, as a render thread runs them.
double eqCpuPercentOfRealtime()
{
    using T = ParametricEQFilterType;
    const auto band = [](T type, double hz, double dB, double q, qint64 slope) {
        return ParametricEQBand(QUuid::createUuid(), hz, dB, q, type, slope, true);
    };
    ParametricEQProcessor eq;
    eq.setFormat(44100, 2);
    eq.setBands({band(T::lowCut, 30, 0, 1, 48), band(T::lowShelf, 120, 3, 0.7, 12), band(T::bell, 400, -2, 1.2, 12),
                 band(T::bell, 1000, 1.5, 1, 12), band(T::bandPass, 2500, 2, 1, 12), band(T::bell, 5000, 3, 1.5, 12),
                 band(T::bell, 9000, -1, 0.8, 12), band(T::highCut, 16000, 0, 0.8, 48)},
                true);
    constexpr int block = 512;
    std::vector<float> noise(size_t(44100) * 2);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-0.3f, 0.3f);
    for (float& sample : noise)
        sample = uniform(random);
    std::vector<float> buffer(block * 2);
    const double before = threadCpuMilliseconds();
    const qint64 frames = qint64(44100 * kSeconds);
    for (qint64 at = 0; at < frames; at += block) {
        const size_t offset = size_t((at * 2) % (noise.size() - block * 2));
        std::copy_n(noise.data() + offset, block * 2, buffer.data());
        eq.process(buffer.data(), block);
    }
    return (threadCpuMilliseconds() - before) / (kSeconds * 1000.0) * 100.0;
}

// One step of a gain knob drag: the commit normalises, writes every key through the settings file
// and hands the bands to the filters. The 95th percentile of 400 steps.
double eqCommitP95Milliseconds(const QString& iniPath)
{
    QSettingsStore settings(iniPath);
    ParametricEQState state(settings);
    ParametricEQProcessor eq;
    eq.setFormat(44100, 2);
    state.onBandsChanged = [&] { eq.setBands(state.bands(), state.isEnabled()); };
    state.setEnabled(true);
    std::vector<double> steps;
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer timer;
        timer.start();
        state.updateBand(i % 8, [i](ParametricEQBand& band) { band.gainDB = -12.0 + (i % 48) * 0.5; });
        steps.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(steps.begin(), steps.end());
    return steps[size_t(steps.size() * 0.95)];
}

} // namespace

int main(int argc, char* argv[])
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString flac = QDir(dir.path()).filePath(QStringLiteral("minute.flac"));
    const QString mp3 = QDir(dir.path()).filePath(QStringLiteral("minute.mp3"));
    if (!makeFile(flac, {}) || !makeFile(mp3, {QStringLiteral("-b:a"), QStringLiteral("256k")})) {
        std::fprintf(stderr, "bench_playback: ffmpeg could not make the test files\n");
        return 1;
    }
    std::printf("flac_cpu_percent_of_realtime: %.3f\n", cpuPercentOfRealtime(flac));
    std::printf("mp3_cpu_percent_of_realtime: %.3f\n", cpuPercentOfRealtime(mp3));
    // The first open pays for cold caches; the figure is the typical start of a track.
    playToFirstFrameMilliseconds(flac);
    double worst = 0;
    for (int i = 0; i < 5; ++i)
        worst = std::max(worst, playToFirstFrameMilliseconds(i % 2 ? mp3 : flac));
    std::printf("play_to_first_frame_ms: %.1f\n", worst);
    std::printf("seek_silence_ms: %.2f\n", seekSilenceMilliseconds(flac));
    double worstPrepare = 0;
    for (int i = 0; i < 5; ++i)
        worstPrepare = std::max(worstPrepare, gaplessPrepareMilliseconds(i % 2 ? mp3 : flac));
    std::printf("gapless_prepare_ms: %.1f\n", worstPrepare);
    std::printf("crossfade_cpu_percent_of_realtime: %.3f\n", crossfadeCpuPercentOfRealtime(flac));
    double worstEnter = 0;
    for (int i = 0; i < 5; ++i)
        worstEnter = std::max(worstEnter, equaliserEnterMilliseconds(i % 2 ? mp3 : flac));
    std::printf("eq_enter_ms: %.1f\n", worstEnter);
    std::printf("eq_cpu_percent_of_realtime: %.3f\n", eqCpuPercentOfRealtime());
    std::printf("eq_commit_p95_ms: %.3f\n", eqCommitP95Milliseconds(QDir(dir.path()).filePath(QStringLiteral("settings.ini"))));
    return 0;
}
