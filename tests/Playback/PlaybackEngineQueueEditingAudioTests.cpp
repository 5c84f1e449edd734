// Queue edits on real files: the current track must go on sample for sample through an edit, and
// the gapless hand-over at its end must go into whatever entry the edit made next.
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

using namespace kavro;
using namespace kavro::test;

namespace {

class PlaybackEngineQueueEditingAudio : public EngineHarness {
protected:
    void SetUp() override { settings.setDouble(QStringLiteral("playbackVolume"), 1.0); }

    Track trackAt(qint64 id, const QString& path, double durationSeconds)
    {
        Track track = makeTrack(id, durationSeconds);
        track.path = path;
        return track;
    }
    QList<float> render(qint64 frames)
    {
        return renderInSteps(PlaybackEngineTestAccess::player(*engine), output, scheduler, frames);
    }

    QTemporaryDir dir;
};

// ffmpeg's decoding of the file from the frame on, for the frame count.
QList<float> ffmpegSlice(const QString& path, qint64 startFrame, qint64 frames)
{
    const QByteArray raw = runFfmpeg({u"-i"_qs, path, u"-af"_qs,
                                      u"atrim=start_sample=%1:end_sample=%2"_qs.arg(startFrame).arg(startFrame + frames),
                                      u"-f"_qs, u"f32le"_qs, u"-ar"_qs, u"44100"_qs, u"-ac"_qs, u"2"_qs, u"-"_qs});
    QList<float> samples(raw.size() / qsizetype(sizeof(float)));
    std::memcpy(samples.data(), raw.constData(), size_t(samples.size()) * sizeof(float));
    return samples;
}

TEST_F(PlaybackEngineQueueEditingAudio, EditsAroundThePlayingTrackNeitherCutNorRestartIt)
{
    // The queue is B, A, C, D with A playing; E comes from outside. Each has its own pitch.
    QMap<QChar, QString> paths;
    QMap<QChar, QList<float>> decoded;
    const QString letters = u"ABCDE"_qs;
    QList<AudioFileSpec> specs;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        const QChar letter = letters[i];
        const QString duration = letter == u'A' ? u"1"_qs : u"0.3"_qs;
        // A ends at an odd frame, so the hand-over lines up with no block or chunk boundary.
        const QString trim = letter == u'A' ? u",atrim=end_sample=44101"_qs : QString();
        specs.append({letter + u".flac"_qs,
                      u"aevalsrc=0.4*sin(2*PI*%1*t)|0.3*sin(2*PI*%2*t):s=44100:d=%3"_qs.arg(300 + 150 * i).arg(700 + 90 * i).arg(duration)
                              + trim,
                      {}});
    }
    const QStringList made = makeAudioFiles(dir.path(), specs);
    const QList<QList<float>> decodings = ffmpegDecodeAll(made);
    for (qsizetype i = 0; i < letters.size(); ++i) {
        paths[letters[i]] = made[i];
        decoded[letters[i]] = decodings[i];
    }
    const auto track = [&](QChar letter) { return trackAt(letter.unicode(), paths[letter], letter == u'A' ? 1 : 0.3); };

    struct Case {
        const char* name;
        std::function<void(PlaybackEngine&)> edit;
        int expectedIndex;
        QChar expectedNext;
        bool successorKept; // the item decoded ahead for C stays armed
    };
    const QList<Case> cases{
        {"insert next", [&](PlaybackEngine& p) { p.insertNext(track(u'E')); }, 1, u'E', false},
        {"append", [&](PlaybackEngine& p) { p.appendToQueue(track(u'E')); }, 1, u'C', true},
        {"remove the next entry", [&](PlaybackEngine& p) { p.removeQueueItem(2); }, 1, u'D', false},
        {"remove the next track", [&](PlaybackEngine& p) { p.removeTrackFromQueue(u'C'); }, 1, u'D', false},
        {"remove an earlier entry", [&](PlaybackEngine& p) { p.removeQueueItem(0); }, 0, u'C', true},
        {"move a later entry next", [&](PlaybackEngine& p) { p.moveQueueItem(3, 2); }, 1, u'D', false},
        {"move an earlier entry to the end", [&](PlaybackEngine& p) { p.moveQueueItem(0, 4); }, 0, u'C', true},
        {"move a later entry to the front", [&](PlaybackEngine& p) { p.moveQueueItem(2, 0); }, 2, u'D', false},
        {"move the playing entry", [&](PlaybackEngine& p) { p.moveQueueItem(1, 4); }, 3, u'E', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackEngine& playback = makeEngine();
        playback.replaceQueue({track(u'B'), track(u'A'), track(u'C'), track(u'D')}, 1, true, false, true);
        if (QString(c.name) == u"move the playing entry"_qs)
            playback.appendToQueue(track(u'E')); // so the moved entry has a successor at the end
        const QueuePlayer& queuePlayer = player();
        QList<float> rendered = render(17640); // 0.4 s
        const QueuePlayer::ItemPtr armed = queuePlayer.items().value(1);
        ASSERT_TRUE(armed);

        c.edit(playback);
        EXPECT_EQ(playback.currentQueueIndex(), c.expectedIndex);
        EXPECT_EQ(playback.currentTrack()->path, paths[u'A']);
        EXPECT_EQ(queuePlayer.items().value(1) == armed, c.successorKept);

        // The rest of A, then the new next entry without a gap.
        const qint64 rest = decoded[u'A'].size() / 2 - 17640;
        rendered += render(rest + 4410);
        const QList<float> expected = decoded[u'A'] + decoded[c.expectedNext].mid(0, 2 * 4410);
        EXPECT_EQ(rendered, expected);
        EXPECT_EQ(playback.currentTrack()->path, paths[c.expectedNext]);
    }
}

TEST_F(PlaybackEngineQueueEditingAudio, ShuffleOnAndOffKeepsTheTrackPlayingFromWhereItWas)
{
    // 92 s: 88 s of silence, then 4 s of a tone beside a rising one, so no two stretches of the
    // played part sound alike (ffmpeg computes only the last 4 s sample by sample).
    const QString long4 = makeAudioFile(dir.path(), u"four.flac"_qs,
                                        u"aevalsrc=0.4*sin(2*PI*440*t)|0.3*sin(2*PI*(600+t)*t):s=44100:d=4,"
                                        "adelay=delays=88000:all=1"_qs);
    QList<Track> album = makeTracks(12);
    album[3] = trackAt(4, long4, 92);
    PlaybackEngine& playback = makeEngine();
    playback.playAlbumTracks(album, 3, false);
    playback.seek(90);
    QList<float> rendered = render(4410);

    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        playback.toggleShuffle();
        EXPECT_EQ(playback.shuffleEnabled(), on);
        EXPECT_EQ(playback.currentTrack()->id, 4);
        EXPECT_TRUE(playback.isPlaying());
        rendered += render(4410);
    }
    EXPECT_EQ(idsOf(playback.queue()), idsOf(album));
    EXPECT_EQ(playback.currentQueueIndex(), 3);
    EXPECT_DOUBLE_EQ(player().currentTimeSeconds(), 90.3);
    EXPECT_EQ(rendered, ffmpegSlice(long4, 90 * 44100, 3 * 4410));
}

} // namespace
