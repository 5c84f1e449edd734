// Audio files made at test time by ffmpeg, and ffmpeg's own decoding of them as the reference
// the player must match sample for sample.
#pragma once

#include "Playback/Audio/LinearGain.h"
#include "Playback/Audio/QueuePlayer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace kavro::test {

// Runs ffmpeg with the arguments; returns its standard output. Fails the test on a non-zero exit.
inline QByteArray runFfmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    process.waitForFinished(120000);
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return out;
}

// Makes DIR/NAME from a lavfi source such as "sine=frequency=1000:sample_rate=44100:duration=2"
// with the extra output arguments (codec, channels...). Returns the path.
inline QString makeAudioFile(const QDir& dir, const QString& name, const QString& lavfiSource,
                             const QStringList& outputArguments = {})
{
    const QString path = dir.filePath(name);
    runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), lavfiSource}
              + outputArguments + QStringList{path});
    return path;
}

// ffmpeg's decoding of the file as interleaved float at the given rate and channel count.
inline QList<float> ffmpegDecode(const QString& path, int sampleRate = 44100, int channels = 2)
{
    const QByteArray raw = runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("f32le"),
                                      QStringLiteral("-ar"), QString::number(sampleRate), QStringLiteral("-ac"),
                                      QString::number(channels), QStringLiteral("-")});
    QList<float> samples(raw.size() / qsizetype(sizeof(float)));
    std::memcpy(samples.data(), raw.constData(), size_t(samples.size()) * sizeof(float));
    return samples;
}

// A file to make: its name, a lavfi source and the extra output arguments (codec, channels...).
struct AudioFileSpec {
    QString name;
    QString lavfiSource;
    QStringList outputArguments;
};

// Makes every file in one ffmpeg run (its start-up costs more than encoding a short tone); each
// file comes out as a run of its own would make it. Returns the paths in the order given.
inline QStringList makeAudioFiles(const QDir& dir, const QList<AudioFileSpec>& files)
{
    QStringList inputs;
    QStringList outputs;
    QStringList paths;
    for (qsizetype i = 0; i < files.size(); ++i) {
        inputs << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << files[i].lavfiSource;
        paths << dir.filePath(files[i].name);
        outputs << QStringLiteral("-map") << QString::number(i) << files[i].outputArguments << paths.last();
    }
    runFfmpeg(inputs + outputs);
    return paths;
}

// ffmpeg's decoding of each file as interleaved float, all in one ffmpeg run; each decoding is the
// one a run of its own gives.
inline QList<QList<float>> ffmpegDecodeAll(const QStringList& paths, int sampleRate = 44100, int channels = 2)
{
    QTemporaryDir out;
    QStringList inputs;
    QStringList outputs;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        inputs << QStringLiteral("-i") << paths[i];
        outputs << QStringLiteral("-map") << QStringLiteral("%1:a").arg(i) << QStringLiteral("-f") << QStringLiteral("f32le")
                << QStringLiteral("-ar") << QString::number(sampleRate) << QStringLiteral("-ac") << QString::number(channels)
                << out.filePath(QStringLiteral("%1.raw").arg(i));
    }
    runFfmpeg(inputs + outputs);
    QList<QList<float>> decoded;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        QFile file(out.filePath(QStringLiteral("%1.raw").arg(i)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << paths[i].toStdString();
        const QByteArray raw = file.readAll();
        QList<float> samples(raw.size() / qsizetype(sizeof(float)));
        std::memcpy(samples.data(), raw.constData(), size_t(samples.size()) * sizeof(float));
        decoded.append(samples);
    }
    return decoded;
}

// Files an audio player must refuse: a FLAC cut inside its header ("cut.flac") and a text file named
// like audio ("notes.flac"), plus an empty one when asked. Returns their paths.
inline QStringList makeUnreadableAudioFiles(const QDir& dir, bool withEmptyFile = false)
{
    const QString flac = makeAudioFile(dir, QStringLiteral("whole.flac"), QStringLiteral("sine=frequency=440:duration=0.5"));
    QFile whole(flac);
    whole.open(QIODevice::ReadOnly);
    QList<QPair<QString, QByteArray>> contents = {
        {QStringLiteral("cut.flac"), whole.readAll().left(60)},
        {QStringLiteral("notes.flac"), QByteArray("These are my notes, not music.\n")},
    };
    if (withEmptyFile)
        contents.append({QStringLiteral("empty.flac"), QByteArray()});
    QStringList paths;
    for (const auto& [name, content] : contents) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        paths.append(file.fileName());
    }
    return paths;
}

// Whether the item's decoding thread is as far ahead as it goes: the ring full of current chunks,
// the end queued, the item failed or its decoding held at a limit; an item with no ring yet has no
// thread to wait for. One that is not is woken, so it tops its ring up now rather than after its nap.
inline bool decodedAhead(const QueuePlayer::ItemPtr& item)
{
    PcmChunkRing* ring = item ? item->ring() : nullptr;
    if (!ring || item->status() == PlayerItem::Status::Failed || item->isDecodingHeld())
        return true;
    if (item->status() == PlayerItem::Status::ReadyToPlay
        && (item->isDecodedToEnd() || ring->filledCount() == ring->chunkCount()))
        return true;
    item->wake();
    return false;
}

// Polls until every item is decodedAhead, each round after pollRender() (an empty render, which lets
// a player drop stale chunks); gives up after 20 s.
template <typename Render, typename Items>
void waitUntilDecodedAhead(Render&& pollRender, Items&& items)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        pollRender();
        bool ready = true;
        for (const QueuePlayer::ItemPtr& item : items())
            ready = decodedAhead(item) && ready; // every one is woken, not only the first behind
        if (ready || std::chrono::steady_clock::now() > deadline)
            return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

// Waits until every item of the player is decodedAhead.
inline void waitForDecodingAhead(QueuePlayer& player)
{
    float none[2] = {};
    waitUntilDecodedAhead([&] { player.render(none, 0); }, [&] { return player.items(); });
}

// Renders the frames in 10 ms steps, moving scheduler time along, as the sound card and the event
// loop would; before each step the decoders get as far ahead as they go, so the result never
// depends on thread timing.
inline QList<float> renderInSteps(QueuePlayer& player, OfflineOutput& output, ManualScheduler& scheduler, qint64 frames)
{
    constexpr int kStep = 441;
    QList<float> out;
    for (qint64 done = 0; done < frames; done += kStep) {
        waitForDecodingAhead(player);
        out.append(output.render(int(std::min<qint64>(kStep, frames - done))));
        scheduler.advance(0.01);
    }
    return out;
}

inline bool isSilent(const QList<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
}

// The frames a cut's cross-over takes (a seek, a skip, a new queue, a resume).
inline qsizetype joinFrames(int sampleRate = 44100)
{
    return std::lround(GainRampPacing::joinSeconds * sampleRate);
}

// The largest change from one frame to the next on the channel of interleaved stereo frames.
inline float largestStep(const QList<float>& samples, int channel = 0)
{
    float largest = 0;
    for (qsizetype i = 2 + channel; i < samples.size(); i += 2)
        largest = std::max(largest, std::abs(samples[i] - samples[i - 2]));
    return largest;
}

// What follows a cut (a seek, a skip, a new queue, a resume): the first frames cross over from
// what sounded before, and from the join's end on they are the reference exactly.
inline void expectJoinedInto(const QList<float>& rendered, const QList<float>& reference)
{
    const qsizetype join = 2 * joinFrames();
    ASSERT_GE(rendered.size(), join);
    EXPECT_EQ(rendered.mid(join), reference.mid(join, rendered.size() - join));
}

} // namespace kavro::test
