// Tagged audio fixtures made once per test run by tools/make-tag-fixtures.py (ffmpeg and
// mutagen) into a temporary folder, with mutagen's view of them in manifest.json.
#pragma once

#include <memory>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kavro::test {

// The folder holding the fixtures; empty when they could not be made (the reason in `failure`).
inline QString tagFixturesDir(QString* failure = nullptr)
{
    static const auto made = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        QString problem;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(KAVRO_SOURCE_DIR "/tools/make-tag-fixtures.py"), dir->path()});
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            problem = QStringLiteral("make-tag-fixtures.py failed: ") + QString::fromUtf8(process.readAll());
        return std::pair(std::move(dir), problem);
    }();
    if (failure)
        *failure = made.second;
    return made.second.isEmpty() ? made.first->path() : QString();
}

inline QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kavro::test
