// A device's snapshot from a hub library applied to a second, phone-side library: placeholder rows,
// the phone's own play counts, a downloaded file bound and read back by ffprobe, a repeat apply that
// changes nothing, tracks leaving with their audio, clearing; and the change log's integration.
#include "LibraryCore/Sync/DeviceLibraryBlobReceiver.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/DeviceLibraryMusicIndexExporter.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/MusicIndexChangeLog.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtworkKey.h"

#include "Support/QtPrinting.h"
#include "Support/SqliteShell.h"
#include "tests/LibraryCore/DeviceLibraryFixture.h"

namespace kavro {
namespace {

// Runs a command-line tool to its end, for at most 60 seconds, and returns its output without
// surrounding white space, so an expected text needs no final newline. The checks are EXPECT
// because ASSERT cannot be used in a function that returns a value. A failing tool's error output
// goes into the test's message.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Adds a phone to the hub library of the base fixture: a database and a media folder of its own in
// a separate temporary directory. Tests export from the hub, hand the list to apply() and read the
// phone's rows back.
class DeviceLibrarySnapshotTest : public test::DeviceLibraryFixture {
protected:
    void SetUp() override
    {
        // The base fixture sets up the hub side first; the phone's database and media store are
        // then placed in a directory the hub does not share.
        DeviceLibraryFixture::SetUp();
        ASSERT_TRUE(phoneDir.isValid());
        phone = LibraryDatabase::open(phonePath());
        media = std::make_unique<DeviceLibraryMediaStore>(DeviceLibraryMediaStore::underApplicationSupport(phoneDir.path(), true));
    }
    QString phonePath() const { return phoneDir.filePath(QStringLiteral("library.sqlite")); }
    // Reads and edits the phone's database through the sqlite3 program, on a connection separate
    // from the one under test. It therefore sees committed data only, and no state held in the
    // library's own objects can hide a missing write.
    QString phoneSql(const QString& script) const
    {
        return runTool(QStringLiteral("sqlite3"), test::sqliteShellArguments({QStringLiteral("-batch"), phonePath(), script}));
    }
    MusicIndexApplyResult apply(const QList<MusicIndexChange>& snapshot)
    {
        return MusicIndexLibraryApplicator::applyDeviceLibrarySnapshot(snapshot, phone, media.get());
    }

    // Declared first and so destroyed last: the database and the media store are gone before their
    // directory is removed.
    QTemporaryDir phoneDir;
    std::shared_ptr<LibraryDatabase> phone;
    std::unique_ptr<DeviceLibraryMediaStore> media;
};

// Follows one library through its whole life on a phone: export, apply, download, repeat, removal
// and clearing. Each stage starts from the rows and files the previous one left, so the order of
// the blocks matters.
TEST_F(DeviceLibrarySnapshotTest, AHubSnapshotBecomesThePhonesTracksAndTheirAudio)
{
    // Of these five tracks four reach the phone: two through the album Record, one through a
    // playlist and one assigned by itself. Unassigned is there to prove that the export does not
    // send the whole library.
    const qint64 first = addTrack({.title = QStringLiteral("First"), .album = QStringLiteral("Record"), .playCount = 5, .rating = 4});
    const qint64 second = addTrack({.title = QStringLiteral("Second"), .album = QStringLiteral("Record")});
    const qint64 listed = addTrack({.title = QStringLiteral("Listed"), .album = QStringLiteral("Mixes")});
    const qint64 single = addTrack({.title = QStringLiteral("Single"), .album = QStringLiteral("Loose")});
    addTrack({.title = QStringLiteral("Unassigned"), .album = QStringLiteral("Elsewhere")});
    finishBrowseIndex();
    // The first track's file is real audio.
    const QString firstFile = sqlite(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(first));
    // Writes one second of a 440 Hz tone over the track's file. This has to come before the
    // export, which records the file's size and modification time; a later rewrite would leave the
    // snapshot describing another file.
    runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                   QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=1"),
                                   QStringLiteral("-y"), firstFile});
    pair(QStringLiteral("phone"));
    DeviceLibraryStore store(database);
    // A paired device with nothing assigned has an empty snapshot; pairing alone shares no tracks.
    EXPECT_TRUE(DeviceLibraryMusicIndexExporter::exportSnapshot(QStringLiteral("phone"), database).isEmpty());
    store.assignAlbum(QStringLiteral("phone"), QStringLiteral("record"), QStringLiteral("Artist"), QStringLiteral("Record"));
    store.assignPlaylist(QStringLiteral("phone"), playlistOf(QStringLiteral("Mix"), {listed}));
    store.assignTrack(QStringLiteral("phone"), single);

    const QList<MusicIndexChange> snapshot = DeviceLibraryMusicIndexExporter::exportSnapshot(QStringLiteral("phone"), database);
    ASSERT_EQ(snapshot.size(), 4);
    // A snapshot states what the device should hold now and does not replay a history, so its
    // entries have no log id, share one time and contain no tombstones. Removal is expressed by a
    // track being absent.
    for (const MusicIndexChange& change : snapshot) {
        EXPECT_EQ(change.id, 0);
        EXPECT_EQ(change.revision, 1);
        EXPECT_FALSE(change.isTombstone);
        EXPECT_EQ(change.updatedAt, snapshot.first().updatedAt);
    }
    EXPECT_EQ(snapshot[0].entityId, QString::number(first));
    EXPECT_EQ(snapshot[3].entityId, QString::number(single));
    // Taken after ffmpeg has rewritten the file, because a QFileInfo caches what it reads and an
    // earlier one could still hold the old size and time.
    const QFileInfo firstInfo(firstFile);
    EXPECT_EQ(MusicIndexTrackPayload::fromJson(snapshot[0].payloadJSON.toUtf8()),
              (MusicIndexTrackPayload{.macTrackId = first, .title = u"First"_qs, .artist = u"Artist"_qs, .album = u"Record"_qs,
                                      .durationSeconds = 180, .rating = 4, .playCount = 5,
                                      .fileMark = DeviceLibraryFileMark{firstInfo.size(),
                                                                        firstInfo.lastModified().toMSecsSinceEpoch()},
                                      .fileVersion = DeviceLibraryFileStamp::of(firstFile)->versionText()}));
    EXPECT_EQ(MusicIndexTrackPayload::fromJson(snapshot[1].payloadJSON.toUtf8()).fileMark, std::nullopt) << "no file, no mark";

    // The first number counts the tracks applied and the second the rows removed.
    EXPECT_EQ(apply(snapshot), (MusicIndexApplyResult{4, 0}));
    const QString prefix = MusicIndexTrackPayload::syncPathPrefix.toString();
    // Until its audio arrives, a track's path is the sync prefix followed by the hub's track id.
    // That placeholder ties the row to the hub's track and marks it as having no file yet. The
    // first apply takes over the hub's play count of 5.
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT path || '|' || title || '|' || play_count FROM tracks ORDER BY path;")),
              QStringLiteral("%1%2|First|5\n%1%3|Second|0\n%1%4|Listed|0\n%1%5|Single|0")
                  .arg(prefix).arg(first).arg(second).arg(listed).arg(single));
    EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media), (QList<qint64>{first, second, listed, single}));

    // The phone's own plays win over the hub's count.
    phoneSql(QStringLiteral("UPDATE tracks SET play_count = 9, last_played_at = '2024-05-01 08:00:00.000' WHERE path = '%1%2';")
                 .arg(prefix).arg(first));
    apply(snapshot);
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT play_count || '|' || last_played_at || '|' || rating FROM tracks WHERE title = 'First';")),
              u"9|2024-05-01 08:00:00.000|4"_qs);

    // The downloaded file becomes the row's path, and it is real audio.
    const QByteArray audio = [&] { QFile file(firstFile); return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(); }();
    ASSERT_FALSE(audio.isEmpty());
    // The reply describes the whole file in one piece: it starts at offset 0 and its total equals
    // the bytes sent. The mark identifies the hub file from which the bytes were read.
    DeviceLibraryBlobResponseMeta meta{first, QStringLiteral("mp3"), audio.size(), DeviceLibraryFileMark::of(firstFile)};
    meta.offset = 0;
    meta.totalBytes = audio.size();
    const QByteArray secret(32, 's');
    QByteArray payload = DeviceLibraryBlobWire::encode(meta.jsonBytes(), audio);
    // The proof is computed over the encoded metadata and audio and then appended, so it covers
    // everything in front of it. Adding to the payload after this step would leave bytes the proof
    // does not match.
    payload += LANReplyProof::make(secret, u"proof", payload);
    // The receiver is built with the track, offset, secret and proof name it expects, which are
    // the same ones the reply was made with.
    DeviceLibraryBlobReceiver receiver(*media, {first, 0, std::nullopt, secret, QStringLiteral("proof")}, [](const auto&) {});
    receiver.take(LANFramedTransport::frame(payload));
    DeviceLibraryAudioInventory inventory = media->inventory();
    // commit() takes the finished download into the media store and points the track's row at it.
    // The path it returns is the one the row must now hold in place of the placeholder.
    const QString stored = DeviceLibraryBlobReceiver::commit(receiver.finish(), meta, *media, inventory, phone);
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT path FROM tracks WHERE title = 'First';")), stored);
    // Asks ffprobe for the container's name, which shows that the bytes came through framing,
    // proof and storage as a readable file.
    EXPECT_EQ(runTool(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                              QStringLiteral("format=format_name"), QStringLiteral("-of"),
                                              QStringLiteral("default=nw=1:nk=1"), stored}),
              u"mp3"_qs);
    EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media), (QList<qint64>{second, listed, single}));

    // Applying the same snapshot again changes nothing.
    const QString everything = QStringLiteral("SELECT * FROM tracks ORDER BY id;");
    // Compares the full text of each row, so a repeat apply that touched any column, such as a
    // changed id or a lost audio path, would be noticed.
    const QString before = phoneSql(everything);
    EXPECT_EQ(apply(snapshot), (MusicIndexApplyResult{4, 0}));
    EXPECT_EQ(phoneSql(everything), before);

    // The album leaves the device: its rows and its audio go.
    store.removeAlbumFromDevice(QStringLiteral("phone"), QStringLiteral("record"), QStringLiteral("Artist"), QStringLiteral("Record"));
    // The new snapshot holds Listed and Single, which are applied again, while the two tracks of
    // Record are missing from it and are removed: hence {2, 2}. The downloaded file of First was
    // the only audio, so the count below drops to zero.
    EXPECT_EQ(apply(DeviceLibraryMusicIndexExporter::exportSnapshot(QStringLiteral("phone"), database)), (MusicIndexApplyResult{2, 2}));
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT title FROM tracks ORDER BY title;")), u"Listed\nSingle"_qs);
    EXPECT_EQ(media->audioFileCount(), 0);

    // Clearing empties the rows and the folder.
    media->writeAudio(single, u"mp3", "x");
    // Gives one of the two remaining tracks a stored file, so that clearing has to deal with both
    // a bound row and a placeholder. The result {0, 2} counts the two rows removed.
    MusicIndexLibraryApplicator::bindLocalAudioFile(single, media->audioURL(single, u"mp3"), phone);
    EXPECT_EQ(MusicIndexLibraryApplicator::clearDeviceLibraryCorpus(phone, media.get()), (MusicIndexApplyResult{0, 2}));
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT count(*) FROM tracks;")), u"0"_qs);
    EXPECT_EQ(QDir(media->audioDirectoryURL()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// A row belongs to the device library if its path is a placeholder or ends in the managed audio
// folder with the track's id as the file name. A matching file name elsewhere is not enough, or
// the phone's own music could be overwritten or deleted by a sync.
TEST_F(DeviceLibrarySnapshotTest, RowsAreFoundByTheirManagedFileButALocalTrackNamedLikeAHubIdIsNeverTaken)
{
    // A phone track of its own whose file happens to be called 7, and hub track 7's row from a media
    // folder that has since moved, with the phone's own plays and rating.
    const qint64 moved = phone->dbWriter->write([&](Connection& db) {
        TrackRecord own;
        own.path = phoneDir.filePath(QStringLiteral("Music/7.mp3"));
        own.title = QStringLiteral("Mine");
        own.insert(db);
        TrackRecord old;
        old.path = QStringLiteral("/old/root/DeviceLibraryMedia/audio/7.m4a");
        old.title = QStringLiteral("Old seven");
        old.playCount = 3;
        old.rating = 2;
        old.insert(db);
        return *old.id;
    });
    const MusicIndexTrackPayload seven{.macTrackId = 7, .title = u"Hub seven"_qs, .artist = u"A"_qs, .album = u"B"_qs};
    const MusicIndexChange change{0, MusicIndexEntityKind::track, u"7"_qs, 1, QDateTime::currentDateTimeUtc(), false,
                                  QString::fromUtf8(seven.jsonBytes())};
    // Neither of these two entries may stop the batch: one is of another kind than track, and the
    // other's payload is not valid JSON. They are passed over and not counted as applied.
    const MusicIndexChange other{0, MusicIndexEntityKind::rating, u"7"_qs, 1, QDateTime::currentDateTimeUtc(), false, u"{}"_qs};
    const MusicIndexChange broken{0, MusicIndexEntityKind::track, u"8"_qs, 1, QDateTime::currentDateTimeUtc(), false, u"{"_qs};
    EXPECT_EQ(apply({change, other, broken}), (MusicIndexApplyResult{1, 0}));
    // The old row is reused with its id. It takes the hub's title and, having no file in the
    // current media folder, a placeholder path. The payload names no plays or rating, and the
    // phone's 3 and 2 stay.
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT id || '|' || title || '|' || path || '|' || play_count || '|' || rating FROM tracks"
                                      " WHERE title != 'Mine';")),
              QStringLiteral("%1|Hub seven|%2|3|2").arg(moved).arg(seven.syncPlaceholderPath()));

    // A row whose file went missing is pointed at the track's file in the media store.
    const QString file = media->writeAudio(7, u"mp3", "x");
    // The same folder and file names under a root that does not exist, as after the media folder
    // has moved.
    phoneSql(QStringLiteral("UPDATE tracks SET path = '/gone/DeviceLibraryMedia/audio/7.mp3' WHERE id = %1;").arg(moved));
    // The file is found by its name in the current store whatever root the old path had. The
    // repair then writes that path into the row and returns the number of rows it changed.
    EXPECT_EQ(MusicIndexLibraryApplicator::resolvedDeviceLibraryPlaybackPath(u"/gone/DeviceLibraryMedia/audio/7.mp3"_qs, *media), file);
    EXPECT_EQ(MusicIndexLibraryApplicator::repairStaleDeviceLibraryAudioPaths(phone, *media), 1);
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT path FROM tracks WHERE id = %1;").arg(moved)), file);

    // With no readable entry for track 7 left in the snapshot, its row is removed and counted,
    // while Mine is outside the device library and stays.
    EXPECT_EQ(apply({other, broken}), (MusicIndexApplyResult{0, 1}));
    EXPECT_EQ(phoneSql(QStringLiteral("SELECT title FROM tracks;")), u"Mine"_qs);
    EXPECT_FALSE(media->hasAudio(7)) << "its audio went with it";
}

// Two marks decide whether a file is current: the one the hub last sent and the one the file was
// fetched under. If the fetched mark is unknown, the file's size is compared with the hub's
// instead.
TEST_F(DeviceLibrarySnapshotTest, AFileThatIsNotTheHubsLatestIsFetchedAgain)
{
    // The hub's marks for five tracks whose files the phone holds: fetched as they are now (7), fetched
    // before a retag (8), fetched before marks were kept, whole (9) and short (10), and one the hub
    // sends no mark for (11).
    const auto snapshotOf = [](const QList<std::pair<qint64, std::optional<DeviceLibraryFileMark>>>& tracks) {
        QList<MusicIndexChange> changes;
        for (const auto& [id, mark] : tracks) {
            const MusicIndexTrackPayload payload{.macTrackId = id, .title = u"T"_qs, .artist = u"A"_qs, .album = u"B"_qs, .fileMark = mark};
            changes.append({0, MusicIndexEntityKind::track, QString::number(id), 1, QDateTime::currentDateTimeUtc(), false,
                            QString::fromUtf8(payload.jsonBytes())});
        }
        return changes;
    };
    // A mark is a size in bytes and a modification time in milliseconds. The retagged file is one
    // byte longer and 900 seconds newer.
    const DeviceLibraryFileMark now{4, 1'700'000'000'000}, retagged{5, 1'700'000'900'000};
    apply(snapshotOf({{7, now}, {8, now}, {9, now}, {10, now}, {11, std::nullopt}}));
    // Track 10 gets two bytes where the hub's mark says four, the others get four. Only 7 and 8
    // are bound with the mark they were fetched under; the rest look like files stored before
    // marks existed.
    for (qint64 id : {7, 8, 9, 10, 11})
        MusicIndexLibraryApplicator::bindLocalAudioFile(id, media->writeAudio(id, u"mp3", id == 10 ? "ab" : "abcd"), phone,
                                                        id == 7 || id == 8 ? std::optional(now) : std::nullopt);
    // 7 and 8 match by mark and 9 by its size of four bytes. 11 has no hub mark to be measured
    // against, so the file it has is accepted.
    EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media), QList<qint64>{10}) << "the short one only";

    apply(snapshotOf({{7, now}, {8, retagged}, {9, now}, {10, now}, {11, std::nullopt}}));
    const DeviceLibraryAudioInventory listed = media->inventory();
    // Once without an inventory and once with one read beforehand: both must give the same list.
    // The cast gives the two elements one pointer type, without which the braced list would have
    // no common type.
    for (const DeviceLibraryAudioInventory* inventory : {static_cast<const DeviceLibraryAudioInventory*>(nullptr), &listed})
        EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media, inventory), (QList<qint64>{8, 10}));
    // Fetched again as the hub has it now, it is the hub's; a file fetched as it changed is not.
    MusicIndexLibraryApplicator::bindLocalAudioFile(8, media->writeAudio(8, u"mp3", "abcde"), phone, retagged);
    // The new file has the right size of four bytes, but it was fetched under another modification
    // time than the hub's. A known fetched mark takes precedence over the size, so 10 is still
    // due.
    MusicIndexLibraryApplicator::bindLocalAudioFile(10, media->writeAudio(10, u"mp3", "abcd"), phone, DeviceLibraryFileMark{4, 1});
    EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media), QList<qint64>{10});

    // The marks go with their track, and all of them with the device library.
    const QString marks = QStringLiteral("SELECT group_concat(key, ' ') FROM (SELECT key FROM music_index_sync_state"
                                         " WHERE key LIKE 'device_library_audio.%' ORDER BY key);");
    // Tracks 7, 10 and 11 leave, and their marks leave with them. Track 9 was bound without a mark
    // and therefore has the hub's row alone.
    apply(snapshotOf({{8, retagged}, {9, now}}));
    EXPECT_EQ(phoneSql(marks), u"device_library_audio.8.fetched device_library_audio.8.hub device_library_audio.9.hub"_qs);
    MusicIndexLibraryApplicator::clearDeviceLibraryCorpus(phone, media.get());
    // group_concat over no rows gives NULL, which the shell prints as nothing; an empty text here
    // means that no mark is left.
    EXPECT_EQ(phoneSql(marks), QString());
}

// Size and modification time can survive a rewrite of the file, so a version text is compared as
// well. It is stored behind the mark in the same row, and versions found in separate rows are
// carried over and not dropped.
TEST_F(DeviceLibrarySnapshotTest, AFilesVersionLivesInItsMarksRowAndAnEarlierBuildsVersionRowsAreFolded)
{
    // One mark serves the whole test, so any track reported as due must be due because of its
    // version.
    const DeviceLibraryFileMark mark{4, 1'700'000'000'000};
    const auto snapshotOf = [&](const QList<std::pair<qint64, QString>>& versions) {
        QList<MusicIndexChange> changes;
        for (const auto& [id, version] : versions) {
            const MusicIndexTrackPayload payload{
                .macTrackId = id, .title = u"T"_qs, .artist = u"A"_qs, .album = u"B"_qs, .fileMark = mark, .fileVersion = version};
            changes.append({0, MusicIndexEntityKind::track, QString::number(id), 1, QDateTime::currentDateTimeUtc(), false,
                            QString::fromUtf8(payload.jsonBytes())});
        }
        return changes;
    };
    const QString rows = QStringLiteral("SELECT group_concat(key || '=' || value, ' | ') FROM (SELECT key, value FROM music_index_sync_state"
                                        " WHERE key LIKE 'device_library_audio.%' ORDER BY key);");
    // Track 8 as an earlier build left it: fetched under version 2-1, the versions in rows of their own.
    apply(snapshotOf({{7, u"1-1"_qs}, {8, u"2-1"_qs}}));
    // Track 8 is bound without a version, so its fetched row holds the mark alone. The update that
    // follows strips its hub row to match and puts both versions in rows of their own.
    for (qint64 id : {7, 8})
        MusicIndexLibraryApplicator::bindLocalAudioFile(id, media->writeAudio(id, u"mp3", "abcd"), phone, mark,
                                                        id == 7 ? std::optional(u"1-1"_qs) : std::nullopt);
    phone->dbWriter->write([](Connection& db) {
        db.run(QStringLiteral("UPDATE music_index_sync_state SET value = '4 1700000000000' WHERE key = 'device_library_audio.8.hub'"));
        db.run(QStringLiteral("INSERT INTO music_index_sync_state(key, value) VALUES ('device_library_audio.8.hubVersion', '2-1'),"
                              " ('device_library_audio.8.fetchedVersion', '2-1')"));
    });
    EXPECT_EQ(phoneSql(rows), u"device_library_audio.7.fetched=4 1700000000000 1-1 | device_library_audio.7.hub=4 1700000000000 1-1"
                              " | device_library_audio.8.fetched=4 1700000000000 | device_library_audio.8.fetchedVersion=2-1"
                              " | device_library_audio.8.hub=4 1700000000000 | device_library_audio.8.hubVersion=2-1"_qs);
    // Track 7 has 1-1 on both sides and track 8 has 2-1 in its separate rows, so neither is due.
    EXPECT_TRUE(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media).isEmpty());

    // Both rewritten on the hub with their marks kept: both are fetched again, and track 8's
    // versions have moved into its marks' rows, the fetched one still the one it was fetched under.
    apply(snapshotOf({{7, u"1-2"_qs}, {8, u"2-2"_qs}}));
    EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media), (QList<qint64>{7, 8}));
    // The fetched value of track 8 must be the old 2-1. Had the fold taken the hub's new 2-2 for
    // it, the two sides would agree and the changed file would not be fetched.
    EXPECT_EQ(phoneSql(rows), u"device_library_audio.7.fetched=4 1700000000000 1-1 | device_library_audio.7.hub=4 1700000000000 1-2"
                              " | device_library_audio.8.fetched=4 1700000000000 2-1 | device_library_audio.8.hub=4 1700000000000 2-2"_qs);
    // The new bytes have the same length as before, and the mark is unchanged too. Binding them
    // under 2-2 is what settles track 8, while track 7 still has 1-1 against 1-2.
    MusicIndexLibraryApplicator::bindLocalAudioFile(8, media->writeAudio(8, u"mp3", "ABCD"), phone, mark, u"2-2"_qs);
    EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, *media), QList<qint64>{7});
}

TEST_F(DeviceLibrarySnapshotTest, TheAudioFolderIsMatchedLiterallyWhatCharactersItsPathHolds)
{
    // "_" matches any one character in a LIKE pattern: the folder's own path must not.
    const DeviceLibraryMediaStore underscored(phoneDir.filePath(QStringLiteral("ph_ne/DeviceLibraryMedia")), true);
    // The two folders differ in one character, X against the underscore. If the path went into the
    // pattern unescaped, ph_ne would match phXne as well and track 9 would be listed next to 5.
    phone->dbWriter->write([&](Connection& db) {
        TrackRecord elsewhere;
        elsewhere.path = phoneDir.filePath(QStringLiteral("phXne/DeviceLibraryMedia/audio/9.mp3"));
        elsewhere.title = QStringLiteral("Another folder's");
        elsewhere.insert(db);
        TrackRecord own;
        // No file is written for this row, so it needs audio although its path already lies in the
        // managed folder.
        own.path = underscored.audioDirectoryURL() + QStringLiteral("/5.mp3");
        own.title = QStringLiteral("Missing file");
        own.insert(db);
    });
    EXPECT_EQ(MusicIndexLibraryApplicator::macTrackIdsNeedingAudio(phone, underscored), QList<qint64>{5});
}

TEST_F(DeviceLibrarySnapshotTest, TwoReleasesOfOneTitleAreTwoAlbumsOnThePhone)
{
    // "Velvet" twice by one artist: 3 songs of 1973 and 4 of 2004, each release in its own folder.
    QHash<int, QList<qint64>> byYear;
    // Makes seven tracks that share artist and album title and differ in year and folder. With the
    // one track of Single that comes to the eight entries of the snapshot.
    for (const auto& [year, count] : {std::pair(1973, 3), std::pair(2004, 4)})
        for (int number = 1; number <= count; ++number)
            byYear[year] << addTrack({.title = u"V%1 %2"_qs.arg(year).arg(number), .artist = u"Bruno Okafor"_qs,
                                      .album = u"Velvet"_qs, .year = year, .trackNumber = number,
                                      .folder = u"%1 - Velvet"_qs.arg(year)});
    addTrack({.title = u"Alone"_qs, .album = u"Single"_qs, .year = 1990});
    finishBrowseIndex();
    QHash<QString, AlbumSummary> hubAlbums; // by release
    // The key joins title and release, since the title alone would let one Velvet replace the
    // other. The earlier release has an empty release text, which gives the key "Velvet|".
    for (const AlbumSummary& album : repository->albums())
        hubAlbums.insert(album.album + u'|' + album.release, album);
    // Checked before the map is used, because operator[] on a QHash makes an empty album for a
    // missing key and the test would go on to assign that.
    ASSERT_TRUE(hubAlbums.contains(u"Velvet|2004"_qs) && hubAlbums.contains(u"Velvet|"_qs));
    pair(u"phone"_qs);
    DeviceLibraryStore store(database);
    for (const QString& key : {u"Velvet|"_qs, u"Velvet|2004"_qs, u"Single|"_qs})
        store.assignAlbum(u"phone"_qs, hubAlbums[key]);
    const QList<MusicIndexChange> snapshot = DeviceLibraryMusicIndexExporter::exportSnapshot(u"phone"_qs, database);
    ASSERT_EQ(snapshot.size(), 8);
    // Only a later release is named on the wire: the other payloads read as an earlier build's.
    QStringList named;
    // The payload declared in the if is also in scope in the else. Entries with a release are
    // collected by name; in the others the key itself must be absent from the JSON, not merely
    // empty.
    for (const MusicIndexChange& change : snapshot)
        if (const MusicIndexTrackPayload payload = MusicIndexTrackPayload::fromJson(change.payloadJSON.toUtf8()); !payload.albumRelease.isEmpty())
            named << payload.title + u' ' + payload.albumRelease;
        else
            EXPECT_FALSE(change.payloadJSON.contains(u"albumRelease")) << change.payloadJSON.toStdString();
    EXPECT_EQ(named, (QStringList{u"V2004 1 2004"_qs, u"V2004 2 2004"_qs, u"V2004 3 2004"_qs, u"V2004 4 2004"_qs}));

    const QString phoneAlbums = u"SELECT album || '|' || browse_album_release || '|' || count(*) || '|' || min(year) FROM tracks"
                                " GROUP BY album, browse_album_release ORDER BY album, browse_album_release;"_qs;
    // A hub that names no release (an earlier build's) leaves the phone's one album as it was.
    QList<MusicIndexChange> unnamed = snapshot;
    // Rewrites each payload without its release key, which is what a sender that knows no releases
    // would deliver.
    for (MusicIndexChange& change : unnamed) {
        QJsonObject object = QJsonDocument::fromJson(change.payloadJSON.toUtf8()).object();
        object.remove(u"albumRelease");
        change.payloadJSON = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    }
    apply(unnamed);
    // Without releases the 3 and 4 songs fall into one Velvet of 7, whose lowest year is 1973.
    EXPECT_EQ(phoneSql(phoneAlbums), u"Single||1|1990\nVelvet||7|1973"_qs);

    // Named, the phone's Albums show two "Velvet", each with its own year and count.
    apply(snapshot);
    // The second apply splits the rows already on the phone: four of the seven move to the release
    // 2004, and the remaining three keep the empty one.
    EXPECT_EQ(phoneSql(phoneAlbums), u"Single||1|1990\nVelvet||3|1973\nVelvet|2004|4|2004"_qs);
    LibraryRepository phoneLibrary(phone);
    QStringList tiles;
    QHash<QString, AlbumSummary> phoneTiles;
    for (const AlbumSummary& album : phoneLibrary.albums()) {
        tiles << u"%1 %2 %3"_qs.arg(album.album).arg(album.year.value_or(0)).arg(album.trackCount);
        phoneTiles.insert(album.album + u'|' + album.release, album);
    }
    // Sorted here so that the check does not depend on the order in which albums() lists its
    // tiles.
    tiles.sort();
    EXPECT_EQ(tiles, (QStringList{u"Single 1990 1"_qs, u"Velvet 1973 3"_qs, u"Velvet 2004 4"_qs}));
    // Playing one plays that release alone.
    const auto titlesOf = [](const QList<Track>& tracks) {
        QStringList titles;
        for (const Track& track : tracks)
            titles << track.title;
        return titles;
    };
    // The key made from a tile carries its release into the lookup. With artist and title alone
    // both tiles would return the same seven songs.
    EXPECT_EQ(titlesOf(phoneLibrary.tracksForAlbumArtist(ArtworkKey::from(phoneTiles[u"Velvet|2004"_qs]))),
              (QStringList{u"V2004 1"_qs, u"V2004 2"_qs, u"V2004 3"_qs, u"V2004 4"_qs}));
    EXPECT_EQ(titlesOf(phoneLibrary.tracksForAlbumArtist(ArtworkKey::from(phoneTiles[u"Velvet|"_qs]))),
              (QStringList{u"V1973 1"_qs, u"V1973 2"_qs, u"V1973 3"_qs}));

    // The earlier release taken off the phone leaves the later whole, still its own album.
    store.removeAlbumFromDevice(u"phone"_qs, hubAlbums[u"Velvet|"_qs].albumKey, u"Bruno Okafor"_qs, u"Velvet"_qs, QString());
    apply(DeviceLibraryMusicIndexExporter::exportSnapshot(u"phone"_qs, database));
    // The later release keeps its name 2004 even when it is the only Velvet on the phone; it does
    // not slide into the empty release that the earlier one had.
    EXPECT_EQ(phoneSql(phoneAlbums), u"Single||1|1990\nVelvet|2004|4|2004"_qs);
}

// Sends one peer batch twice and then tries the limits of what a peer may store. Changes received
// keep their content but get ids from this log, so the peer's 900 to 902 become 1 to 3.
TEST_F(DeviceLibrarySnapshotTest, ReintegratingAChangeBatchAppendsNothing)
{
    MusicIndexChangeLog log(database);
    EXPECT_EQ(log.maxCursor().changeId, 0);
    const QDateTime at = QDateTime::fromString(u"2024-05-01T10:00:00.123Z"_qs, Qt::ISODateWithMs);
    // The two ratings are successive revisions of one entity and both are kept. The favourite is
    // five seconds older but is another kind of entity, so it is not skipped as outdated.
    const QList<MusicIndexChange> batch{
        {900, MusicIndexEntityKind::rating, u"5"_qs, 1, at, false, u"{\"rating\":4}"_qs},
        {901, MusicIndexEntityKind::rating, u"5"_qs, 2, at, false, u"{\"rating\":5}"_qs},
        {902, MusicIndexEntityKind::favourite, u"5"_qs, 1, at.addSecs(-5), true, u"{}"_qs},
    };
    const MusicIndexMergeResult merged = log.integratePeerChanges(batch, u"phone"_qs);
    EXPECT_EQ(merged.applied.size(), 3);
    EXPECT_EQ(merged.skippedOlder, 0);
    EXPECT_EQ(merged.newCursor.changeId, 3) << "this log's own highest id, not the peer's";
    EXPECT_EQ(log.peerCursor(u"phone"_qs).changeId, 3);

    // The same batch is recognised by what it contains, since its ids are not the ones stored
    // here. It adds no rows, which makes it harmless for a peer to send again after a lost reply.
    const MusicIndexMergeResult again = log.integratePeerChanges(batch, u"phone"_qs);
    EXPECT_TRUE(again.applied.isEmpty());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM music_index_changes;")), u"3"_qs);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT updated_at FROM music_index_changes WHERE id = 1;")), u"2024-05-01 10:00:00.123"_qs);
    // The cursor is exclusive: after id 1 come ids 2 and 3.
    EXPECT_EQ(log.changes(MusicIndexCursor{1}, 500).size(), 2);
    // The latest change of an entity is its highest revision, here revision 2 with a rating of 5.
    EXPECT_EQ(log.latestChange(MusicIndexEntityKind::rating, u"5"_qs)->payloadJSON, u"{\"rating\":5}"_qs);

    // What one peer may store is bounded over all its batches; a batch past it appends nothing.
    const auto ratings = [&](int from, int count) {
        QList<MusicIndexChange> list;
        for (int i = from; i < from + count; ++i)
            list.append({i, MusicIndexEntityKind::rating, QString::number(i), 1, at, false, u"{\"rating\":1}"_qs}); // 13 characters each
        return list;
    };
    // The limit of 140 applies to what the peer has stored so far plus the new batch. Six such
    // ratings fit by themselves, as the phone's batch below shows; on top of the tablet's first
    // five they do not.
    EXPECT_EQ(log.integratePeerChanges(ratings(100, 5), u"tablet"_qs, 140).applied.size(), 5);
    EXPECT_THROW(log.integratePeerChanges(ratings(200, 6), u"tablet"_qs, 140), MusicIndexChangeLogFull);
    // 3 from the phone and 5 from the tablet. The refused batch left no part of itself behind, so
    // the count did not grow.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM music_index_changes;")), u"8"_qs);
    EXPECT_EQ(log.integratePeerChanges(ratings(300, 6), u"phone"_qs, 140).applied.size(), 6) << "another peer has its own";

    // There is no WHERE clause, so the bad value reaches each stored cursor. A negative number and
    // a text that is not wholly a number both read as 0, the value of a peer without a cursor.
    sqlite(QStringLiteral("UPDATE music_index_sync_state SET value = '-4';"));
    EXPECT_EQ(log.peerCursor(u"phone"_qs).changeId, 0);
    sqlite(QStringLiteral("UPDATE music_index_sync_state SET value = 'x12';"));
    EXPECT_EQ(log.peerCursor(u"phone"_qs).changeId, 0);
}

} // namespace
} // namespace kavro
