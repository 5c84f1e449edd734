// Folders of many tagged files as `tools/make-tag-fixtures.py --library` makes them. Under CTest
// the folders the indexing tests share are made once a run by the MakeLibraryFixtures setup test,
// which passes their place in KAVRO_LIBRARY_FIXTURES_DIR; a test executable started by hand makes
// its own. Shared folders are read-only: a test that changes files copies the folder first.
#pragma once

#include <memory>
#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kavro::test {

struct LibraryFixture {
    QString folder;
    QString failure;     // empty when the folder is there
    QStringList files;   // relative paths of the readable files, in the script's order
    QStringList corrupt; // relative paths of the unreadable ones
    std::shared_ptr<QTemporaryDir> owned; // holds a folder made for this process alone
};

// NAME is the folder under the shared place, as tools/make-tag-fixtures.py's SHARED_LIBRARIES
// names it ("Tagged/Music"); COUNT and CORRUPT are the files it must hold.
inline LibraryFixture libraryFixture(const QString& name, int count, int corrupt)
{
    LibraryFixture fixture;
    const QString shared = qEnvironmentVariable("KAVRO_LIBRARY_FIXTURES_DIR");
    if (!shared.isEmpty()) {
        fixture.folder = shared + u'/' + name;
    } else {
        fixture.owned = std::make_shared<QTemporaryDir>();
        fixture.folder = fixture.owned->filePath(name);
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(KAVRO_SOURCE_DIR "/tools/make-tag-fixtures.py"), QStringLiteral("--library"),
                       fixture.folder, QString::number(count), QString::number(corrupt)});
        if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            fixture.failure = QStringLiteral("make-tag-fixtures.py failed: ") + QString::fromUtf8(process.readAll());
            return fixture;
        }
    }
    QFile list(fixture.folder + QStringLiteral(".json"));
    if (!list.open(QIODevice::ReadOnly)) {
        fixture.failure = QStringLiteral("no library fixture at ") + fixture.folder;
        return fixture;
    }
    const QJsonObject manifest = QJsonDocument::fromJson(list.readAll()).object();
    for (const QJsonValue& v : manifest.value(QStringLiteral("files")).toArray())
        fixture.files.append(v.toString());
    for (const QJsonValue& v : manifest.value(QStringLiteral("corrupt")).toArray())
        fixture.corrupt.append(v.toString());
    if (fixture.files.size() != count || fixture.corrupt.size() != corrupt)
        fixture.failure = QStringLiteral("%1 holds %2 files and %3 corrupt ones, not %4 and %5")
                              .arg(fixture.folder).arg(fixture.files.size()).arg(fixture.corrupt.size()).arg(count).arg(corrupt);
    return fixture;
}

} // namespace kavro::test
