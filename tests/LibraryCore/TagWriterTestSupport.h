// Shared pieces of the tag-writer tests: working copies of the writer fixtures, and what the
// independent tools (mutagen, ffprobe, ffmpeg) see in a written file.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "TagFixtures.h"

namespace kavro::test {

inline QString writerFixture(const QString& name)
{
    QString failure;
    const QString dir = tagFixturesDir(&failure);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/writer/") + name;
}

// Runs a program and returns its standard output; empty when it fails.
inline QByteArray runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

// mutagen's raw view of the ID3v2 tag (no upgrade of 2.3 frames): {"version": [2, 4, 0],
// "frames": {hash key: [texts] | [[role, name] ...] | {"mime", "type", "size"}}}.
inline QJsonObject mutagenId3(const QString& path)
{
    static const QString script = QStringLiteral(R"(
import json, sys
from mutagen.id3 import ID3
tags = ID3(sys.argv[1], translate=False)
frames = {}
for key, frame in tags.items():
    if frame.FrameID == "APIC":
        value = {"mime": frame.mime, "type": int(frame.type), "size": len(frame.data), "desc": frame.desc}
    elif frame.FrameID in ("TIPL", "TMCL", "IPLS"):
        value = [list(pair) for pair in frame.people]
    elif hasattr(frame, "text"):
        value = [frame.text] if isinstance(frame.text, str) else [str(t) for t in frame.text]
    else:
        value = repr(frame)
    frames[key] = value
print(json.dumps({"version": list(tags.version), "frames": frames}))
)");
    return QJsonDocument::fromJson(runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path})).object();
}

// The container tags ffprobe reads, keys lower-cased.
inline QJsonObject ffprobeTags(const QString& path)
{
    const QByteArray json = runTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                                QStringLiteral("-show_entries"), QStringLiteral("format_tags"),
                                                                QStringLiteral("-of"), QStringLiteral("json"), path});
    const QJsonObject tags = QJsonDocument::fromJson(json).object().value(QStringLiteral("format")).toObject()
                                 .value(QStringLiteral("tags")).toObject();
    QJsonObject lowered;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        lowered.insert(it.key().toLower(), it.value());
    return lowered;
}

// Byte sizes of the MP4 cover pictures, as mutagen reads them.
inline QList<int> mutagenMp4CoverSizes(const QString& path)
{
    static const QString script = QStringLiteral(
        "import json, sys\nfrom mutagen.mp4 import MP4\n"
        "print(json.dumps([len(c) for c in (MP4(sys.argv[1]).tags or {}).get('covr', [])]))\n");
    QList<int> sizes;
    for (const QJsonValue& size : QJsonDocument::fromJson(runTool(QStringLiteral("/usr/bin/python3"),
                                                                  {QStringLiteral("-c"), script, path})).array())
        sizes.append(size.toInt());
    return sizes;
}

// MD5 of the decoded audio: equal before and after means the audio is bit-identical.
inline QString decodedAudioMd5(const QString& path)
{
    return QString::fromUtf8(runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                                QStringLiteral("-i"), path, QStringLiteral("-map"),
                                                                QStringLiteral("0:a"), QStringLiteral("-f"),
                                                                QStringLiteral("md5"), QStringLiteral("-")}))
        .trimmed();
}

inline QStringList kavroLeftovers(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("kavro-*")}, QDir::Files | QDir::Hidden);
}

inline QStringList texts(const QJsonObject& id3, const QString& key)
{
    QStringList values;
    for (const QJsonValue& value : id3.value(QStringLiteral("frames")).toObject().value(key).toArray())
        values.append(value.toString());
    return values;
}

inline bool hasFrame(const QJsonObject& id3, const QString& key)
{
    return id3.value(QStringLiteral("frames")).toObject().contains(key);
}

// A fixture copied into its own temporary folder (the writer works beside the file).
class WriterFixtureCopy {
public:
    explicit WriterFixtureCopy(const QString& fixture, const QString& targetName = {})
    {
        const QString source = writerFixture(fixture);
        m_path = m_dir.path() + u'/' + (targetName.isEmpty() ? fixture : targetName);
        m_ok = !source.isEmpty() && QFile::copy(source, m_path);
        if (m_ok)
            m_original = readFileBytes(m_path);
    }
    bool ok() const { return m_ok; }
    const QString& path() const { return m_path; }
    QString dir() const { return m_dir.path(); }
    const QByteArray& original() const { return m_original; }
    QByteArray current() const { return readFileBytes(m_path); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_original;
    bool m_ok = false;
};

} // namespace kavro::test
