// The phone's folder of downloaded audio and the blob replies written into it: file names from
// track ids and extensions (nothing a peer sends reaches past the name), the blob layout, and a
// reply read as it comes into the track's partial file: refused for any mismatch, a missing proof
// or the storage cap with nothing kept, taken up where a cut one stopped, and committed in one
// rename over the old copy.
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Sync/DeviceLibraryBlobReceiver.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LANRequestProof.h"
#include "LibraryCore/Sync/LanClient/LANClientError.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Support/QtPrinting.h"

namespace kavro {
namespace {

QStringList mediaFolderEntries(const DeviceLibraryMediaStore& store)
{
    QStringList names = QDir(store.audioDirectoryURL()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

void writeBytesFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

TEST(DeviceLibraryMediaStore, FileNamesComeFromTheIdAndAPlainExtension)
{
    QTemporaryDir dir;
    const DeviceLibraryMediaStore store = DeviceLibraryMediaStore::underApplicationSupport(dir.path(), true);
    EXPECT_EQ(store.rootURL(), dir.filePath(u"DeviceLibraryMedia"_qs));
    const struct {
        const char16_t* extension;
        const char16_t* name;
    } cases[] = {
        {u".MP3", u"42.mp3"}, {u"m4a.", u"42.m4a"}, {u"FLAC", u"42.flac"}, {u"", u"42.bin"}, {u".", u"42.bin"},
        {u"...", u"42.bin"}, {u"../../etc", u"42.bin"}, {u"a/b", u"42.bin"},
        {u"m\u00e9p3", u"42.bin"}, {u"abcdefgh", u"42.abcdefgh"}, {u"abcdefghi", u"42.bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store.audioURL(42, QStringView(c.extension)), store.audioDirectoryURL() + u'/' + QString::fromUtf16(c.name))
            << QString::fromUtf16(c.extension).toStdString();

    // Writing ../../etc stays inside the audio folder.
    const QString written = store.writeAudio(42, u"../../etc", "abc");
    EXPECT_EQ(written, store.audioDirectoryURL() + u"/42.bin"_qs);
    EXPECT_TRUE(store.isManagedAudioPath(written));
    EXPECT_FALSE(store.isManagedAudioPath(store.audioDirectoryURL() + u"-other/42.mp3"_qs));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"DeviceLibraryMedia"_qs});

    const struct {
        const char16_t* path;
        std::optional<qint64> id;
    } ids[] = {
        {u"/x/DeviceLibraryMedia/audio/42.mp3", 42}, {u"42", 42}, {u"-7.m4a", -7}, {u"+5.flac", 5},
        {u"abc.mp3", std::nullopt}, {u"7.5.mp3", std::nullopt}, {u"99999999999999999999.mp3", std::nullopt},
    };
    for (const auto& c : ids)
        EXPECT_EQ(DeviceLibraryMediaStore::macTrackIdFromManagedAudioPath(QString::fromUtf16(c.path)), c.id);
}

TEST(DeviceLibraryMediaStore, ATracksFilesAreItsOwnOnly)
{
    QTemporaryDir dir;
    const DeviceLibraryMediaStore store(dir.filePath(u"root"_qs), true);
    writeBytesFile(store.audioDirectoryURL() + u"/420.mp3"_qs, 10);
    writeBytesFile(store.audioDirectoryURL() + u"/4.flac"_qs, 20);
    writeBytesFile(store.audioDirectoryURL() + u"/42.mp3"_qs, 30);
    ASSERT_TRUE(QDir().mkpath(store.audioDirectoryURL() + u"/sub"_qs));
    EXPECT_EQ(store.existingAudioURL(42), store.audioDirectoryURL() + u"/42.mp3"_qs);
    EXPECT_EQ(store.usedAudioBytes(), 60) << "the subfolder is not counted";
    EXPECT_EQ(store.audioFileCount(), 3);

    store.writeAudio(42, u"m4a", "1234");
    store.writeAudio(42, u"flac", "12345");
    EXPECT_EQ(mediaFolderEntries(store), (QStringList{u"4.flac"_qs, u"42.flac"_qs, u"420.mp3"_qs, u"sub"_qs}));
    store.removeAudio(42);
    EXPECT_EQ(mediaFolderEntries(store), (QStringList{u"4.flac"_qs, u"420.mp3"_qs, u"sub"_qs}));
    EXPECT_FALSE(store.hasAudio(42));
    store.removeAllAudio();
    EXPECT_EQ(mediaFolderEntries(store), QStringList{});

    const DeviceLibraryMediaStore bare(dir.filePath(u"never-made"_qs), false);
    EXPECT_NO_THROW(bare.removeAllAudio());
    EXPECT_ANY_THROW(bare.removeAudio(1));
    EXPECT_ANY_THROW(bare.writeAudio(1, u"mp3", "x"));
    EXPECT_EQ(bare.usedAudioBytes(), 0);
    EXPECT_EQ(bare.audioFileCount(), 0);
    EXPECT_EQ(bare.existingAudioURL(1), std::nullopt);
    EXPECT_EQ(bare.storageReport().freeBytes, 0) << "a folder that is not there has no volume to ask";
    EXPECT_GT(store.storageReport().freeBytes, 0);
}

TEST(DeviceLibraryMediaStore, AnInventoryFollowsTheWritesMadeThroughIt)
{
    QTemporaryDir dir;
    const DeviceLibraryMediaStore store(dir.filePath(u"root"_qs), true);
    writeBytesFile(store.audioDirectoryURL() + u"/420.mp3"_qs, 10);
    writeBytesFile(store.audioDirectoryURL() + u"/42.mp3"_qs, 30);
    writeBytesFile(store.audioDirectoryURL() + u"/-3.ogg"_qs, 7);
    writeBytesFile(store.audioDirectoryURL() + u"/notes.txt"_qs, 5);
    DeviceLibraryAudioInventory inventory = store.inventory();
    EXPECT_EQ(inventory.usedBytes(), 52);
    EXPECT_EQ(inventory.fileCount(), 4);
    EXPECT_EQ(inventory.files(), (QHash<qint64, QString>{{420, store.audioDirectoryURL() + u"/420.mp3"_qs},
                                                         {42, store.audioDirectoryURL() + u"/42.mp3"_qs},
                                                         {-3, store.audioDirectoryURL() + u"/-3.ogg"_qs}}));
    EXPECT_EQ(inventory.sizeOf(store.audioDirectoryURL() + u"/420.mp3"_qs), 10);
    EXPECT_EQ(inventory.sizeOf(store.audioDirectoryURL() + u"/421.mp3"_qs), std::nullopt);

    // 42's file goes for its new one; one deleted behind the inventory's back is no failure.
    ASSERT_TRUE(QFile::remove(store.audioDirectoryURL() + u"/420.mp3"_qs));
    store.writeAudio(420, u"flac", "12", inventory);
    store.writeAudio(42, u"m4a", "1234", inventory);
    EXPECT_EQ(mediaFolderEntries(store), (QStringList{u"-3.ogg"_qs, u"42.m4a"_qs, u"420.flac"_qs, u"notes.txt"_qs}));
    EXPECT_EQ(inventory.usedBytes(), 7 + 5 + 2 + 4);
    EXPECT_EQ(inventory.fileCount(), 4);
    EXPECT_EQ(inventory.usedBytes(), store.inventory().usedBytes()) << "a fresh listing agrees";
    store.removeAudio(-3, inventory);
    EXPECT_EQ(inventory.fileOf(-3), std::nullopt);
    EXPECT_EQ(store.storageReport(inventory).usedDeviceLibraryBytes, 11);
}

TEST(DeviceLibraryBlobWire, TheLayoutsLengthsAreChecked)
{
    const QByteArray blob = DeviceLibraryBlobWire::encode("{}", "audio");
    EXPECT_EQ(blob, QByteArray("\x00\x00\x00\x02{}audio", 11));
    const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(blob);
    EXPECT_EQ(parts.metaJSON, "{}");
    EXPECT_EQ(parts.audio, "audio");

    const auto lengthError = [](const QByteArray& bytes) -> std::optional<qint64> {
        try {
            DeviceLibraryBlobWire::decode(bytes);
        } catch (const LANFramedTransportError& error) {
            EXPECT_EQ(error.kind(), LANFramedTransportError::Kind::invalidLength);
            return error.length();
        }
        return std::nullopt;
    };
    EXPECT_EQ(lengthError("abc"), 3);
    EXPECT_EQ(lengthError(QByteArray("\x00\x00\x00\x64", 4) + QByteArray(50, 'x')), 100);
    EXPECT_EQ(lengthError(QByteArray(4, '\0')), std::nullopt) << "an empty header and audio decode here";

    try {
        DeviceLibraryBlobWire::decode("abc");
    } catch (const std::exception& error) {
        EXPECT_STREQ(error.what(), "Invalid LAN frame length (3).");
    }
}

// A phone library with track 42's placeholder row, and its media store.
class BlobReplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = LibraryDatabase::open(dir.filePath(u"phone.sqlite"_qs));
        MusicIndexTrackPayload payload{.macTrackId = 42, .title = u"Song"_qs, .artist = u"A"_qs, .album = u"B"_qs};
        database->dbWriter->write([&](Connection& db) {
            MusicIndexLibraryApplicator::upsertDeviceLibraryTrack(db, payload, payload.syncPlaceholderPath());
        });
    }
    // The frame of one part: the header (its byte count, offset, size and mark as given) and the
    // audio, then the proof made with the secret given (none: no proof).
    QByteArray reply(qint64 id, const QString& extension, qint64 byteCount, const QByteArray& audio, qint64 offset = 0,
                     std::optional<qint64> total = std::nullopt, DeviceLibraryFileMark mark = {1000, 7}, QByteArray key = kSecret,
                     std::optional<QString> version = std::nullopt) const
    {
        DeviceLibraryBlobResponseMeta meta{id, extension, byteCount, mark};
        meta.fileVersion = version;
        meta.offset = offset;
        meta.totalBytes = total.value_or(offset + byteCount);
        if (!total)
            meta.fileMark->size = *meta.totalBytes;
        QByteArray payload = DeviceLibraryBlobWire::encode(meta.jsonBytes(), audio);
        if (!key.isEmpty())
            payload += LANReplyProof::make(key, kProof, payload);
        return LANFramedTransport::frame(payload);
    }
    // The reply read as an exchange reads it (in pieces), into the track's partial file.
    DeviceLibraryPartialAudio receive(const QByteArray& frame, std::optional<qint64> cap = std::nullopt,
                                      std::optional<DeviceLibraryPartialAudio> partial = std::nullopt, qsizetype cutAt = -1)
    {
        DeviceLibraryBlobReceiver receiver(store, {42, partial ? partial->receivedBytes : 0, partial, kSecret, kProof},
                                           [&](const DeviceLibraryBlobResponseMeta& meta) {
                                               if (cap && *meta.totalBytes > *cap)
                                                   throw DeviceLibraryError(DeviceLibraryError::Kind::storageCapExceeded);
                                           });
        for (qsizetype at = 0; receiver.wanted() > 0 && at < frame.size() && at != cutAt;) {
            const qsizetype n = std::min<qsizetype>({receiver.wanted(), 7777, frame.size() - at, cutAt < 0 ? frame.size() : cutAt - at});
            receiver.take(QByteArrayView(frame).sliced(at, n));
            at += n;
        }
        return receiver.finish();
    }
    // The partial audio files: the note of a track's proven parts beside one is the sync's to drop.
    QString partialFiles() const
    {
        return QDir(store.partialDirectoryURL()).entryList({u"*.part"_qs}, QDir::Files).join(u' ');
    }

    static inline const QByteArray kSecret = QByteArray(32, 'k');
    static inline const QString kProof = u"the request's proof"_qs;
    QString rowPath() const
    {
        QString path;
        database->dbWriter->read([&](Connection& db) {
            db.fetchAll(u"SELECT path FROM tracks"_qs, [&](const Statement& row) { path = row.text(0); });
        });
        return path;
    }

    QTemporaryDir dir;
    std::shared_ptr<LibraryDatabase> database;
    DeviceLibraryMediaStore store{dir.filePath(u"DeviceLibraryMedia"_qs), true};
};

TEST_F(BlobReplyTest, AReplyThatIsNotTheFileAskedForKeepsNothing)
{
    const QByteArray audio(1000, 'a');
    const QString placeholder = MusicIndexTrackPayload::syncPlaceholderPath(42);
    const QByteArray error = LANWireErrorResponse(u"That track’s audio file isn’t available on the Mac."_qs).jsonBytes();
    const struct {
        const char* name;
        QByteArray frame;
        std::optional<qint64> cap;
        qsizetype cutAt;
        const char* message;
    } refused[] = {
        {"another track", reply(41, u"mp3"_qs, 1000, audio), {}, -1, "Audio blob from the Mac hub was incomplete."},
        {"one byte short", reply(42, u"mp3"_qs, 1000, audio.left(999)), {}, -1, "Audio blob from the Mac hub was incomplete."},
        {"one byte over", reply(42, u"mp3"_qs, 999, audio), {}, -1, "Audio blob from the Mac hub was incomplete."},
        {"a part from elsewhere", reply(42, u"mp3"_qs, 500, audio.left(500), 500, 1000), {}, -1, "Audio blob from the Mac hub was incomplete."},
        {"past its file's end", reply(42, u"mp3"_qs, 1000, audio, 0, 999), {}, -1, "Audio blob from the Mac hub was incomplete."},
        {"over the cap", reply(42, u"mp3"_qs, 1000, audio), 999, -1, "This device\u2019s storage limit would be exceeded."},
        {"no proof", reply(42, u"mp3"_qs, 1000, audio, 0, {}, {1000, 7}, {}), {}, -1,
         "A reply that didn’t come from your Mac hub was refused, so nothing was changed. Another computer on this network may be "
         "answering in its place."},
        {"another secret's proof", reply(42, u"mp3"_qs, 1000, audio, 0, {}, {1000, 7}, QByteArray(32, 'x')), {}, -1,
         "A reply that didn’t come from your Mac hub was refused, so nothing was changed. Another computer on this network may be "
         "answering in its place."},
        {"cut in its audio", reply(42, u"mp3"_qs, 1000, audio), {}, 600, "LAN connection closed before the full message arrived."},
        {"too short", LANFramedTransport::frame("abc"), {}, -1, "Invalid LAN frame length (3)."},
        {"hub error", LANFramedTransport::frame(error), {}, -1, "That track’s audio file isn’t available on the Mac."},
        {"proven hub error", LANFramedTransport::frame(error + LANReplyProof::make(kSecret, kProof, error)), {}, -1,
         "That track’s audio file isn’t available on the Mac."},
    };
    for (const auto& c : refused) {
        try {
            receive(c.frame, c.cap, std::nullopt, c.cutAt);
            ADD_FAILURE() << c.name << " was kept";
        } catch (const std::exception& failure) {
            EXPECT_STREQ(failure.what(), c.message) << c.name;
        }
        EXPECT_EQ(mediaFolderEntries(store), QStringList{}) << c.name;
        EXPECT_EQ(partialFiles(), QString()) << c.name;
        EXPECT_EQ(rowPath(), placeholder) << c.name;
    }

    // At the cap exactly it is kept whole, and its commit points the row at the file.
    const DeviceLibraryPartialAudio whole = receive(reply(42, u".MP3"_qs, 1000, audio), 1000);
    EXPECT_EQ(whole.receivedBytes, 1000);
    DeviceLibraryAudioInventory inventory = store.inventory();
    const QString path = DeviceLibraryBlobReceiver::commit(whole, DeviceLibraryBlobResponseMeta{42, u"mp3"_qs, 1000, DeviceLibraryFileMark{1000, 7}},
                                                           store, inventory, database);
    EXPECT_EQ(path, store.audioDirectoryURL() + u"/42.mp3"_qs);
    EXPECT_EQ(rowPath(), path);
    EXPECT_EQ(mediaFolderEntries(store), QStringList{u"42.mp3"_qs});
    EXPECT_EQ(partialFiles(), QString());
}

TEST_F(BlobReplyTest, ACutPartIsTakenBackAndTheNextTakesUpWhereTheLastHeld)
{
    QByteArray file(3000, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char('a' + i % 23);
    const DeviceLibraryFileMark mark{3000, 99};
    const auto part = [&](qint64 offset, qint64 count, DeviceLibraryFileMark m, QString version = u"5-77"_qs) {
        return reply(42, u"flac"_qs, count, file.mid(offset, count), offset, 3000, m, kSecret, version);
    };
    DeviceLibraryPartialAudio held = receive(part(0, 1000, mark));
    EXPECT_EQ(held.receivedBytes, 1000);
    EXPECT_EQ(held.mark, mark);
    EXPECT_EQ(held.version, u"5-77"_qs);
    EXPECT_EQ(partialFiles(), u"42.3000.99.5-77.1000.flac.part"_qs);
    // Another version of the file under the same mark (rewritten in place, its time kept): its
    // second part is not taken onto this one's first.
    EXPECT_THROW(receive(part(1000, 1000, mark, u"5-78"_qs), {}, held), LANClientError);
    EXPECT_EQ(store.partialAudio(42), held);
    // The second part breaks off: the partial file holds the first part's bytes, no more.
    EXPECT_THROW(receive(part(1000, 1000, mark), {}, held, 900), LANFramedTransportError);
    EXPECT_EQ(store.partialAudio(42), held);
    // A process killed in a part leaves its bytes past the proven ones: they are not taken up.
    {
        QFile killed(held.path);
        ASSERT_TRUE(killed.open(QIODevice::Append));
        killed.write(QByteArray(500, '?'));
    }
    EXPECT_EQ(store.partialAudio(42), held);
    // Taken up at 1000, then the rest.
    held = receive(part(1000, 1000, mark), {}, held);
    held = receive(part(2000, 1000, mark), {}, held);
    EXPECT_EQ(held.receivedBytes, 3000);
    QFile kept(held.path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), file);
    kept.close();
    // The hub's file changed: its part from 0 replaces the partial file of the old one.
    held = receive(part(0, 1000, mark), {}, store.partialAudio(42)); // the start of a file like it again
    const DeviceLibraryFileMark changed{3000, 100};
    held = receive(part(0, 1000, changed), {}, held);
    EXPECT_EQ(held.receivedBytes, 1000);
    EXPECT_EQ(partialFiles(), u"42.3000.100.5-77.1000.flac.part"_qs);
    // A part of the new file offered at the old one's place is not kept.
    EXPECT_THROW(receive(part(1000, 1000, mark), {}, held), LANClientError);
    EXPECT_EQ(store.partialAudio(42), held);

    // The commit replaces the old copy in one rename and removes the track's other files.
    writeBytesFile(store.audioDirectoryURL() + u"/42.mp3"_qs, 10);
    writeBytesFile(store.audioDirectoryURL() + u"/42.flac"_qs, 20);
    held = receive(part(1000, 2000, changed), {}, held);
    DeviceLibraryAudioInventory inventory = store.inventory();
    DeviceLibraryBlobReceiver::commit(held, DeviceLibraryBlobResponseMeta{42, u"flac"_qs, 2000, changed}, store, inventory, database);
    EXPECT_EQ(mediaFolderEntries(store), QStringList{u"42.flac"_qs});
    EXPECT_EQ(inventory.usedBytes(), 3000);
    EXPECT_EQ(partialFiles(), QString());
}

TEST_F(BlobReplyTest, AWriteThatFailsKeepsTheTracksOldCopy)
{
    // The old copy is replaced only once the new one is whole: a failed write leaves it playable.
    const QString old = store.writeAudio(42, u"mp3", "old copy");
    QDir(store.audioDirectoryURL()).mkdir(u"42.flac"_qs); // a folder where the new file would go
    EXPECT_THROW(store.writeAudio(42, u"flac", "new copy"), Error);
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old copy");
}

} // namespace
} // namespace kavro
