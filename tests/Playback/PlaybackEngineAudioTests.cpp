// The engine end to end on real files: what playTrack renders is what ffmpeg decodes.
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <QFile>

using namespace kavro;
using namespace kavro::test;

// Outside the anonymous namespace: a test's base class must have linkage in a unity build.
class PlaybackEngineAudio : public EngineHarness {
protected:
    // Every test builds its engine after this has run. Full volume leaves the samples unscaled,
    // which the exact comparison with ffmpeg's output relies on.
    void SetUp() override { settings.setDouble(QStringLiteral("playbackVolume"), 1.0); }

    // Each track gets the same id, 7, so tests tell them apart by path alone.
    Track trackAt(const QString& path)
    {
        Track track = makeTrack(7);
        track.path = path;
        return track;
    }
    // Takes a count of frames but returns interleaved stereo samples, two floats per frame, so
    // callers halve a reference's size before passing it.
    QList<float> render(qint64 frames)
    {
        return renderInSteps(PlaybackEngineTestAccess::player(*engine), output, scheduler, frames);
    }

    QTemporaryDir dir;
};

namespace {

// The two channels differ in pitch and level, so swapped or merged channels would fail the
// comparison. 1.5 s at 44100 Hz is 66150 frames.
const QString kEngineTestTone = QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1000*t):s=44100:d=1.5");

} // namespace

TEST_F(PlaybackEngineAudio, PlayTrackRendersEveryFormatAsFfmpegDecodesIt)
{
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("tone.flac"), QStringLiteral("flac")},     {QStringLiteral("tone.wav"), QStringLiteral("pcm_s16le")},
        {QStringLiteral("tone.aiff"), QStringLiteral("pcm_s16be")}, {QStringLiteral("alac.m4a"), QStringLiteral("alac")},
        {QStringLiteral("aac.m4a"), QStringLiteral("aac")},         {QStringLiteral("tone.mp3"), QStringLiteral("libmp3lame")},
    };
    QList<AudioFileSpec> specs;
    for (const auto& [name, codecName] : cases)
        specs.append({name, kEngineTestTone, {QStringLiteral("-c:a"), codecName}});
    const QStringList paths = makeAudioFiles(dir.path(), specs);
    const QList<QList<float>> references = ffmpegDecodeAll(paths);
    PlaybackEngine& playback = makeEngine();
    // One engine plays all the files in turn, so each pass also checks that a new track starts
    // cleanly after the last one ran out.
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first.toStdString());
        const QString& path = paths[i];
        const QList<float>& reference = references[i];
        playback.playTrack(trackAt(path));
        EXPECT_TRUE(playback.isPlaying());
        // Renders 2205 frames (50 ms) past the end, so that surplus samples at the tail are caught
        // too. A 66150-frame reference gives 68355 frames.
        const QList<float> rendered = render(reference.size() / 2 + 2205);
        EXPECT_EQ(rendered.mid(0, reference.size()), reference);
        EXPECT_TRUE(isSilent(rendered.mid(reference.size())));
    }
}

TEST_F(PlaybackEngineAudio, MonoAnd48kHzFilesComeOutInTheOutputsFormat)
{
    PlaybackEngine& playback = makeEngine();
    // The first source needs only its mono channel spread to two, the second only its rate
    // converted from 48000 Hz.
    for (const QString& source : {QStringLiteral("sine=frequency=440:sample_rate=44100:duration=1"),
                                  QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1000*t):s=48000:d=1")}) {
        SCOPED_TRACE(source.toStdString());
        const QString path = makeAudioFile(dir.path(), QStringLiteral("converted.flac"), source);
        const QList<float> reference = ffmpegDecode(path, 44100, 2);
        playback.playTrack(trackAt(path));
        const QList<float> rendered = render(reference.size() / 2);
        // The loop below indexes both lists by the same i, so a length mismatch has to stop the
        // test here.
        ASSERT_EQ(rendered.size(), reference.size());
        // At its ends a resampled file goes on with the wave where ffmpeg pads it.
        const qsizetype reach = 2 * 64;
        float worst = 0;
        // Skips 128 floats, or 64 stereo frames, at either end: of 88200 samples, indices 128 to
        // 88071 are compared.
        for (qsizetype i = reach; i < reference.size() - reach; ++i)
            worst = std::max(worst, std::abs(rendered[i] - reference[i]));
        EXPECT_LT(worst, 1e-4f);
    }
}

TEST_F(PlaybackEngineAudio, UnreadableFilesBecomeFailedItemsWithAReason)
{
    PlaybackEngine& playback = makeEngine();
    for (const QString& path : makeUnreadableAudioFiles(dir.path())) {
        SCOPED_TRACE(path.toStdString());
        playback.playTrack(trackAt(path));
        // Rendering comes before the status check, and a failed file must yield silence rather
        // than noise.
        EXPECT_TRUE(isSilent(render(4410)));
        const QueuePlayer::ItemPtr item = PlaybackEngineTestAccess::player(*engine).currentItem();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->status(), PlayerItem::Status::Failed);
        EXPECT_FALSE(item->errorText().isEmpty());
        // The failed track stays current, so its error can still be matched to its path.
        EXPECT_EQ(playback.currentTrack()->path, path);
    }
}
