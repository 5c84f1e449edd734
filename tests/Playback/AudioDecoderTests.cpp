/*
 * Checks the decoder against ffmpeg: the tests make short audio files in a temporary folder,
 * decode them both ways and compare the interleaved float samples for exact equality. A decoder is
 * used as a stream: construct it on a path, seek if wanted, then read chunks until a read gives 0
 * frames. Seeks are judged by the position after the first read and by all the samples from there
 * to the end. Refusals are judged by the exception the constructor throws, whose description must
 * name the file.
 */
#include "LibraryCore/Audio/AudioDecoder.h"

#include "Playback/AudioFixtures.h"

#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>

using namespace kavro;
using namespace kavro::test;

namespace {

// Two channels of different tones, so a channel swap shows.
const QString kStereoTone = QStringLiteral("aevalsrc=0.5*sin(2*PI*440*t)|0.3*sin(2*PI*1000*t):s=44100:d=2");

// Everything from the decoder's position on, interleaved.
QList<float> decodeRest(AudioDecoder& decoder, qint64* firstPosition = nullptr)
{
    QList<float> out;
    bool first = true;
    // A read of 0 or less ends the loop, so a decoder already at the end yields an empty list and
    // leaves firstPosition untouched.
    for (int frames = decoder.read(); frames > 0; frames = decoder.read()) {
        // Asked after the first read, not before it, so the callers' check covers where the
        // decoded chunk really begins; later chunks must not overwrite it.
        if (first && firstPosition)
            *firstPosition = decoder.position();
        first = false;
        // A frame holds one sample per channel: 1000 stereo frames are 2000 floats.
        out.append(QList<float>(decoder.samples(), decoder.samples() + qsizetype(frames) * decoder.channels()));
    }
    return out;
}

} // namespace

TEST(AudioDecoder, ReportsTheFileFormatAndDecodesAsFfmpegDoes)
{
    QTemporaryDir dir;
    const QString path = makeAudioFile(dir.path(), QStringLiteral("tone.flac"), kStereoTone, {QStringLiteral("-c:a"), QStringLiteral("flac")});
    AudioDecoder decoder(path);
    EXPECT_EQ(decoder.sampleRate(), 44100);
    EXPECT_EQ(decoder.channels(), 2);
    EXPECT_NEAR(decoder.durationSeconds(), 2.0, 0.01);
    // ffmpegDecode defaults to 44100 Hz and two channels, the format of this file, so no
    // resampling or mixing blurs the exact comparison.
    EXPECT_EQ(decodeRest(decoder), ffmpegDecode(path));
}

TEST(AudioDecoder, SeeksToTheExactFrame)
{
    QTemporaryDir dir;
    const QList<QPair<QString, QStringList>> files = {
        {QStringLiteral("tone.flac"), {QStringLiteral("-c:a"), QStringLiteral("flac")}},
        {QStringLiteral("tone.wav"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}},
    };
    QList<AudioFileSpec> specs;
    for (const auto& [name, arguments] : files)
        specs.append({name, kStereoTone, arguments});
    // Paths and references keep the order of files, so one index serves the three lists below.
    const QStringList paths = makeAudioFiles(dir.path(), specs);
    const QList<QList<float>> references = ffmpegDecodeAll(paths);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& name = files[i].first;
        const QString& path = paths[i];
        const QList<float>& reference = references[i];
        const qint64 total = reference.size() / 2;
        // One decoder serves all the targets, so each seek after the first starts from a decoder
        // that has been read to its end.
        AudioDecoder decoder(path);
        // Frame 0 after decoding on, both sides of FLAC's 4608-frame blocks, the middle, the last frame.
        for (const qint64 target : {qint64(55125), qint64(0), qint64(1), qint64(4607), qint64(4608), qint64(4609), total - 1}) {
            SCOPED_TRACE(QStringLiteral("%1 frame %2").arg(name).arg(target).toStdString());
            decoder.seek(target);
            // No frame has this position, so a seek after which nothing is decoded fails the
            // check.
            qint64 position = -1;
            const QList<float> rest = decodeRest(decoder, &position);
            EXPECT_EQ(position, target);
            // Frames become samples by doubling: target 4608 starts at sample 9216, and the last
            // frame leaves just two samples.
            EXPECT_EQ(rest, reference.mid(target * 2));
        }
        // Seeking past the end must not throw; the next read simply reports no frames.
        decoder.seek(total + 100);
        EXPECT_EQ(decoder.read(), 0) << name.toStdString();
    }
}

// Near the end of a short FLAC the container's index cannot place a seek ("read_timestamp()
// failed"): the target is still in the file, and decoding reaches it from the start.
TEST(AudioDecoder, SeeksNearTheEndOfAShortFlacTheIndexCannotReach)
{
    QTemporaryDir dir;
    const QString path = makeAudioFiles(
        dir.path(), {{u"short.flac"_qs, u"aevalsrc=0.4*sin(2*PI*550*t)|0.3*sin(2*PI*770*t):s=44100:d=2"_qs, {}}})[0];
    const QList<float> reference = ffmpegDecode(path);
    const qint64 total = reference.size() / 2;
    AudioDecoder decoder(path);
    // 2205 frames are 0.05 s at 44100 Hz.
    for (const qint64 target : {total - 2205, total - 1}) {
        SCOPED_TRACE(target);
        decoder.seek(target);
        qint64 position = -1;
        EXPECT_EQ(decodeRest(decoder, &position), reference.mid(target * 2));
        EXPECT_EQ(position, target);
    }
}

TEST(AudioDecoder, RefusesFilesWithoutAudioWithAClearError)
{
    QTemporaryDir dir;
    for (const QString& path : makeUnreadableAudioFiles(dir.path(), true)) {
        SCOPED_TRACE(path.toStdString());
        const QString name = QFileInfo(path).fileName();
        try {
            AudioDecoder decoder(path);
            ADD_FAILURE() << "opened";
        } catch (const AudioDecoderError& error) {
            EXPECT_TRUE(error.description().contains(name)) << error.what();
        }
    }
    EXPECT_THROW(AudioDecoder(dir.filePath(QStringLiteral("missing.flac"))), AudioDecoderError);
    // A pipe or a folder named as a song is refused at once (a pipe's open waited for a writer).
    const QString pipe = dir.filePath(QStringLiteral("pipe.flac"));
    // Asserted, because without the pipe the loop below would only test a missing file again.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.flac")));
    for (const QString& path : {pipe, dir.filePath(QStringLiteral("folder.flac"))}) {
        SCOPED_TRACE(path.toStdString());
        // Opened on another thread so that a blocked open becomes a timed failure instead of
        // hanging the test.
        auto opened = std::async(std::launch::async, [path] {
            try {
                AudioDecoder decoder(path);
                // An empty text cannot contain the file name, so a successful open fails the last
                // check.
                return QString();
            } catch (const AudioDecoderError& error) {
                return error.description();
            }
        });
        // The waiting thread has to be released before going on, since get() would block on it;
        // opening the pipe's write end lets a blocked reader's open return.
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the decoder is still waiting on the pipe";
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)); // lets it go
        }
        EXPECT_TRUE(opened.get().contains(QFileInfo(path).fileName()));
    }
}
