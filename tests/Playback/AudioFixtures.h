// Audio files made at test time by ffmpeg, and ffmpeg's own decoding of them as the reference
// the player must match sample for sample.
#pragma once

#include <cstring>
#include <QDir>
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

} // namespace kavro::test
