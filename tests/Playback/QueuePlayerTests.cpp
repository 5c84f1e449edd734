#include "Playback/Audio/QueuePlayer.h"

#include "Playback/AudioFixtures.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <QFile>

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
    static constexpr int kStep = 441;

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

    // Waits until every item's decoding thread is as far ahead as it goes: the ring full of current
    // chunks, the end queued, or the item failed. An empty render lets the player drop stale chunks.
    void waitForDecoding()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        float none[2] = {};
        for (;;) {
            player.render(none, 0);
            bool ready = true;
            for (const ItemPtr& item : player.items()) {
                if (item->status() == PlayerItem::Status::Failed)
                    continue;
                PcmChunkRing* ring = item->ring();
                ready = ready && item->status() == PlayerItem::Status::ReadyToPlay
                        && (item->isDecodedToEnd() || ring->filledCount() == ring->chunkCount());
            }
            if (ready || std::chrono::steady_clock::now() > deadline)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Renders the frames in 10 ms steps, moving scheduler time along.
    QList<float> render(qint64 frames)
    {
        QList<float> out;
        for (qint64 done = 0; done < frames; done += kStep) {
            waitForDecoding();
            out.append(output.render(int(std::min<qint64>(kStep, frames - done))));
            scheduler.advance(0.01);
        }
        return out;
    }
};

bool isSilent(const QList<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
}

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
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        PlayerRig rig;
        const QString path = makeAudioFile(rig.dir.path(), QString::fromLatin1(test.name), stereoTone(2), test.arguments);
        const QList<float> reference = ffmpegDecode(path);
        ASSERT_GT(reference.size(), 80000);
        const ItemPtr item = rig.add(path);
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
        // Our resampler runs in other block sizes than ffmpeg's filter chain: equal up to rounding.
        float worst = 0;
        for (qsizetype i = 0; i < reference.size(); ++i)
            worst = std::max(worst, std::abs(rendered[i] - reference[i]));
        EXPECT_LT(worst, 1e-4f);
        EXPECT_TRUE(isSilent(rendered.mid(reference.size() + 2 * 8)));
    }
}

TEST(QueuePlayer, FilesThatAreNoAudioFailWithAnErrorOnTheMainThread)
{
    PlayerRig rig;
    const QString flac = makeAudioFile(rig.dir.path(), QStringLiteral("tone.flac"), stereoTone(1), codec("flac"));
    QFile whole(flac);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QList<QPair<QString, QByteArray>> cases = {
        {QStringLiteral("cut.flac"), whole.readAll().left(60)},
        {QStringLiteral("notes.flac"), QByteArray("These are my notes, not music.\n")},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name.toStdString());
        QFile file(rig.dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        QList<ItemPtr> reported;
        const std::thread::id mainThread = std::this_thread::get_id();
        rig.player.onItemStatusChanged = [&](const ItemPtr& item) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            reported.append(item);
        };
        auto item = std::make_shared<PlayerItem>(file.fileName());
        EXPECT_EQ(item->status(), PlayerItem::Status::Unknown);
        rig.player.insert(item);
        rig.player.play();
        const QList<float> rendered = rig.render(4410);
        EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
        EXPECT_FALSE(item->errorText().isEmpty());
        EXPECT_EQ(reported, QList<ItemPtr>{item});
        EXPECT_TRUE(isSilent(rendered));
        EXPECT_EQ(rig.player.rate(), 0.0f);
        rig.player.removeAllItems();
    }
}
