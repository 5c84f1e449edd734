// Tagged audio fixtures made once per test run by tools/make-tag-fixtures.py (ffmpeg and
// mutagen) into a temporary folder, with mutagen's view of them in manifest.json.
#pragma once

#include <memory>
#include <tuple>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kavro::test {

// The folder holding the fixtures; empty when they could not be made (the reason in `failure`).
// Under CTest the fixtures are made once for the whole run by a setup test, which passes its folder
// in KAVRO_TAG_FIXTURES_DIR; a test executable started by hand makes its own.
inline QString tagFixturesDir(QString* failure = nullptr)
{
    static const auto made = [] {
        const QString shared = qEnvironmentVariable("KAVRO_TAG_FIXTURES_DIR");
        if (!shared.isEmpty()) {
            const bool ready = QFile::exists(shared + QStringLiteral("/manifest.json"));
            return std::tuple(std::unique_ptr<QTemporaryDir>(), shared,
                              ready ? QString() : QStringLiteral("no tag fixtures in KAVRO_TAG_FIXTURES_DIR: ") + shared);
        }
        auto dir = std::make_unique<QTemporaryDir>();
        QString problem;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(KAVRO_SOURCE_DIR "/tools/make-tag-fixtures.py"), dir->path()});
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            problem = QStringLiteral("make-tag-fixtures.py failed: ") + QString::fromUtf8(process.readAll());
        const QString path = dir->path();
        return std::tuple(std::move(dir), path, problem);
    }();
    const auto& [owned, path, problem] = made;
    if (failure)
        *failure = problem;
    return problem.isEmpty() ? path : QString();
}

inline QByteArray readFileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kavro::test
