// A library file for the device-library tests: a visible folder on disk whose tracks can have real
// files of chosen sizes, paired devices, playlists, and the sqlite3 shell to read rows back.
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Support/SqliteShell.h"

namespace kavro::test {

// GoogleTest builds a new fixture object for each test, so every test has its own folder, library
// file and settings, and nothing carries over between them.
class DeviceLibraryFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once. GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(dir.isValid());
        // Set before the library is opened, so the in-memory store is already the standard one for
        // anything that asks from there on.
        SettingsStore::setStandard(&settings);
        database = LibraryDatabase::open(path());
        repository = std::make_shared<LibraryRepository>(database);
        ASSERT_TRUE(QDir().mkpath(musicFolder()));
        // The row id is read in the same write as the insert, before another insert can change it.
        // addTrack puts it on every track, so this row must exist first.
        folderId = database->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES (?, ?, 'Music', 0, 1)"),
                   musicFolder(), FolderAccessToken::create(musicFolder()).encoded());
            return db.lastInsertRowId();
        });
    }
    // The standard store is a plain pointer to a member of this fixture, so it must be cleared
    // before the fixture is destroyed.
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    QString path() const { return dir.filePath(QStringLiteral("library.sqlite")); }
    QString musicFolder() const { return dir.filePath(QStringLiteral("music")); }

    struct TrackSpec {
        QString title;
        QString artist = QStringLiteral("Artist");
        QString album = QStringLiteral("Album");
        std::optional<QString> albumArtistTag; // stored in the canonical tags
        qint64 fileBytes = -1;                 // a file of that size is written; -1 writes none
        QString extension = QStringLiteral("mp3");
        int playCount = 0;
        std::optional<int> rating;
        std::optional<int> year;
        std::optional<int> trackNumber;
        QString folder; // under the music folder; none: the music folder itself
    };

    // Adds a track row and, if asked, its file, and returns the row id. Title "One" with fileBytes
    // 100 and the other defaults gives "music/Album - One.mp3" of 100 bytes. The row is added even
    // when no file is written, which is how a test gets a track whose file is absent. Specs with
    // the same folder, album, title and extension share one path.
    qint64 addTrack(const TrackSpec& spec)
    {
        const QString under = spec.folder.isEmpty() ? musicFolder() : musicFolder() + u'/' + spec.folder;
        const QString file = QStringLiteral("%1/%2 - %3.%4").arg(under, spec.album, spec.title, spec.extension);
        if (spec.fileBytes >= 0) {
            // QFile does not create folders, so a test that names a subfolder and a size must make
            // the folder first. The file is closed at the end of this block, before the row is
            // inserted.
            QFile out(file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(spec.fileBytes, 'a'));
        }
        return database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = file;
            record.title = spec.title;
            record.artist = spec.artist;
            record.album = spec.album;
            record.durationSeconds = 180;
            record.libraryFolderId = folderId;
            record.playCount = spec.playCount;
            record.rating = spec.rating;
            record.year = spec.year;
            record.trackNumber = spec.trackNumber;
            // The tag goes into the JSON as it is, so it must hold no quotes or backslashes.
            // Without one, canonicalTags stays unset, which differs from an empty album artist.
            if (spec.albumArtistTag)
                record.canonicalTags =
                    QStringLiteral(R"({"album_artist":"%1","artists":[],"genres":[],"performers":[]})").arg(*spec.albumArtistTag);
            record.insert(db);
            return *record.id;
        });
    }

    // The browse index as indexing leaves it.
    void finishBrowseIndex()
    {
        // Call this after the tracks are added, as addTrack calls neither step.
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
    }

    void pair(const QString& deviceId)
    {
        // The id is pasted into the SQL, so it must not contain a single quote. The fixed pairing
        // time keeps results independent of the clock.
        sqlite(QStringLiteral("INSERT INTO music_index_paired_devices (device_id, device_name, platform, shared_secret, paired_at)"
                              " VALUES ('%1', 'Phone', 'iOS', x'', '2024-05-01 12:00:00.000');")
                   .arg(deviceId));
    }

    qint64 playlistOf(const QString& name, const QList<qint64>& trackIds)
    {
        const qint64 id = repository->createPlaylist(name);
        repository->addTracksToPlaylist(id, trackIds);
        return id;
    }

    // The sqlite3 shell's output for a script, trimmed; rows one a line.
    QString sqlite(const QString& script) const
    {
        QProcess process;
        // SQLite keeps foreign key enforcement per connection, so the shell's own connection has
        // to turn it on before the script runs.
        startSqliteShell(process, {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral("PRAGMA foreign_keys = ON"), path()});
        process.write(script.toUtf8());
        // Ends the shell's input so that it exits; otherwise the wait below would run its full 30
        // seconds.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Members are destroyed in reverse order, so the repository and database are released before
    // the folder holding their file is removed.
    QTemporaryDir dir;
    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
    qint64 folderId = 0;
};

} // namespace kavro::test
