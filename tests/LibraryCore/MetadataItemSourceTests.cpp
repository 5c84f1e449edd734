#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <QJsonArray>
#include <QJsonDocument>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QTemporaryDir>

#include "FakeMetadataItemSource.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/TagFieldLookup.h"
#include "LibraryCore/Tags/TagReadingError.h"
#include "TagFixtures.h"

namespace kavro {
namespace {

class MetadataItemSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString failure;
        m_dir = test::tagFixturesDir(&failure);
        ASSERT_FALSE(m_dir.isEmpty()) << failure.toStdString();
    }
    QString path(const char* name) const { return m_dir + u'/' + QString::fromUtf8(name); }
    QList<MetadataItem> items(const char* name) const { return m_source.openAsset(path(name))->loadMetadata(); }
    static std::optional<MetadataItem> find(const QList<MetadataItem>& items, QStringView identifier)
    {
        for (const MetadataItem& item : items) {
            if (item.identifier == identifier)
                return item;
        }
        return std::nullopt;
    }

    QString m_dir;
    FileMetadataItemSource m_source;
};

// Every item mutagen sees, with its text where it has one, is one of ours, and we add none.
TEST_F(MetadataItemSourceTest, ItemsMatchMutagensView)
{
    const QJsonObject manifest = QJsonDocument::fromJson(test::readFileBytes(path("manifest.json"))).object();
    ASSERT_FALSE(manifest.isEmpty());
    for (auto file = manifest.begin(); file != manifest.end(); ++file) {
        QList<std::pair<QString, QString>> expected;
        QSet<QString> compareText;
        for (const QJsonValue& entry : file.value().toArray()) {
            const QJsonArray pair = entry.toArray();
            expected.append({pair[0].toString(), pair[1].isNull() ? QString() : pair[1].toString()});
            if (!pair[1].isNull())
                compareText.insert(pair[0].toString());
        }
        QList<std::pair<QString, QString>> ours;
        for (const MetadataItem& item : items(file.key().toUtf8().constData())) {
            if (item.keySpace == u"riff")
                continue; // mutagen does not read RIFF INFO; checked below
            const QString id = item.identifier.value_or(QString());
            ours.append({id, compareText.contains(id) ? item.loadStringValue().value_or(QStringLiteral("<none>")) : QString()});
        }
        std::sort(expected.begin(), expected.end());
        std::sort(ours.begin(), ours.end());
        EXPECT_EQ(ours, expected) << file.key().toStdString();
    }
}

TEST_F(MetadataItemSourceTest, IdentifiersCommonKeysAndValuesPerFormat)
{
    const QByteArray jpeg = test::readFileBytes(path("cover.jpg"));
    const QByteArray png = test::readFileBytes(path("cover.png"));
    const struct {
        const char* file;
        const char* identifier;
        std::optional<QString> commonKey;
        std::optional<QString> string;
        std::optional<double> number;
        std::optional<QByteArray> data;
    } cases[] = {
        {"tagged.mp3", "id3/TIT2", "title", "Song Title", {}, {}},
        {"tagged.mp3", "id3/TPE1", "artist", "Ann; Bob", {}, {}},
        {"tagged.mp3", "id3/TALB", "albumName", "The Album", {}, {}},
        {"tagged.mp3", "id3/TDRC", "creationDate", "2004-05-17", {}, {}},
        {"tagged.mp3", "id3/TCON", "type", "Rock", {}, {}},
        {"tagged.mp3", "id3/TCOM", "contributor", "Composer Name", {}, {}},
        {"tagged.mp3", "id3/TRCK", "trackNumber", "3/12", {}, {}},
        {"tagged.mp3", "id3/TPOS", "discNumber", "1/2", {}, {}},
        {"tagged.mp3", "id3/TPE2", {}, "  The Band  ", {}, {}},
        {"tagged.mp3", "id3/TXXX:LABEL", {}, "Label X", {}, {}},
        {"tagged.mp3", "id3/TIPL", {}, QStringLiteral("Producer") + QChar(0) + "Pat" + QChar(0) + "Mix Engineer" + QChar(0) + "Mo", {}, {}},
        {"tagged.mp3", "id3/APIC", "artwork", {}, {}, jpeg},
        {"tagged.m4a", "itsk/\u00A9nam", "title", "Song Title", {}, {}},
        {"tagged.m4a", "itsk/\u00A9day", "creationDate", "2004-05-17T00:00:00Z", {}, {}},
        {"tagged.m4a", "itsk/\u00A9gen", "type", "Jazz", {}, {}},
        {"tagged.m4a", "itsk/\u00A9wrt", "contributor", "Composer Name", {}, {}},
        {"tagged.m4a", "itsk/aART", {}, "The Band", {}, {}},
        {"tagged.m4a", "itsk/trkn", "trackNumber", "3/12", 3, {}},
        {"tagged.m4a", "itsk/disk", "discNumber", "1/2", 1, {}},
        {"tagged.m4a", "itsk/tmpo", {}, {}, 128, {}},
        {"tagged.m4a", "itsk/cpil", {}, {}, 1, {}},
        {"tagged.m4a", "itsk/----:com.apple.iTunes:LABEL", {}, "Label X", {}, {}},
        {"tagged.m4a", "itsk/covr", "artwork", {}, {}, png},
        {"tagged.flac", "xiph/ALBUMARTIST", {}, "The Band", {}, {}},
        {"tagged.flac", "xiph/DATE", "creationDate", "1999", {}, {}},
        {"tagged.flac", "xiph/TRACKNUMBER", "trackNumber", "3", {}, {}},
        {"tagged.flac", "xiph/TRACKTOTAL", {}, "12", {}, {}},
        {"tagged.flac", "xiph/METADATA_BLOCK_PICTURE", "artwork", {}, {}, jpeg},
        {"tagged.wav", "riff/INAM", "title", "Info Title", {}, {}},
        {"tagged.wav", "riff/IART", "artist", "Info Artist", {}, {}},
        {"tagged.wav", "riff/IPRD", "albumName", "Info Album", {}, {}},
        {"tagged.wav", "riff/ICRD", "creationDate", "2001", {}, {}},
        {"tagged.wav", "riff/IGNR", "type", "Folk", {}, {}},
        {"tagged.wav", "id3/TPE2", {}, "Wave Band", {}, {}},
        {"tagged.aiff", "id3/TPE2", {}, "Aiff Band", {}, {}},
        {"tagged.caf", "caaf/title", "title", "Caf Title", {}, {}},
        {"tagged.caf", "caaf/artist", "artist", "Caf Artist", {}, {}},
        {"tagged.caf", "caaf/composer", "contributor", "Caf Composer", {}, {}},
        {"ffmpeg-cover.mp3", "id3/APIC", "artwork", {}, {}, jpeg},
        {"musicbrainz.m4a", "itsk/----:com.apple.iTunes:MusicBrainz Artist Id", {}, "0383dadf-2a4e-4d10-a46a-e9e041da8eb3", {}, {}},
        {"reader/older/id3v1 only.mp3", "id3v1/title", "title", "V1 Title", {}, {}},
        {"reader/older/id3v1 only.mp3", "id3v1/year", "creationDate", "1998", 1998, {}},
        {"reader/older/id3v1 only.mp3", "id3v1/track", "trackNumber", "7", 7, {}},
        {"reader/older/id3v1 only.mp3", "id3v1/genre", "type", "Jazz", {}, {}},
        {"reader/older/apev2 only.mp3", "ape/Title", "title", "Ape Title", {}, {}},
        {"reader/older/apev2 only.mp3", "ape/Album Artist", {}, "Ape Band", {}, {}},
        {"reader/older/apev2 only.mp3", "ape/Cover Art (Front)", "artwork", {}, {}, jpeg},
    };
    for (const auto& c : cases) {
        const QString label = QString::fromUtf8(c.file) + u' ' + QString::fromUtf8(c.identifier);
        const std::optional<MetadataItem> item = find(items(c.file), QString::fromUtf8(c.identifier));
        ASSERT_TRUE(item.has_value()) << label.toStdString();
        EXPECT_EQ(item->keySpace, QString::fromUtf8(c.identifier).section(u'/', 0, 0)) << label.toStdString();
        EXPECT_EQ(item->commonKey, c.commonKey) << label.toStdString();
        EXPECT_EQ(item->loadStringValue(), c.string) << label.toStdString();
        EXPECT_EQ(item->loadNumberValue(), c.number) << label.toStdString();
        EXPECT_EQ(item->loadDataValue(), c.data) << label.toStdString();
    }
}

// A cover is looked at and decoded where TagLib holds it: each use sees the same bytes at the same
// place, none a copy of its own (a copy per use held a real cover twice).
TEST_F(MetadataItemSourceTest, PicturesAreUsedInPlace)
{
    for (const auto& [file, identifier] : {std::pair{"tagged.mp3", u"id3/APIC"}, {"tagged.m4a", u"itsk/covr"},
                                            {"tagged.flac", u"xiph/METADATA_BLOCK_PICTURE"},
                                            {"reader/older/apev2 only.mp3", u"ape/Cover Art (Front)"}}) {
        const std::optional<MetadataItem> item = find(items(file), identifier);
        ASSERT_TRUE(item.has_value()) << file;
        std::vector<const char*> places;
        for (int use = 0; use < 2; ++use)
            EXPECT_TRUE(item->useDataValue([&](const QByteArray& data) {
                EXPECT_EQ(data, item->loadDataValue()) << file;
                places.push_back(data.constData());
            })) << file;
        ASSERT_EQ(places.size(), 2u) << file;
        EXPECT_EQ(places[0], places[1]) << file;
    }
    const std::optional<MetadataItem> title = find(items("tagged.mp3"), u"id3/TIT2");
    ASSERT_TRUE(title.has_value());
    EXPECT_FALSE(title->useDataValue([](const QByteArray&) { ADD_FAILURE() << "a text has no data value"; }));
}

// TagLib keeps MP4 items sorted by name, which puts freeform atoms such as MusicBrainz ids before
// the artist atoms; the items come in the file's order, as mutagen lists them.
TEST_F(MetadataItemSourceTest, Mp4ItemsKeepTheFilesOrder)
{
    const QJsonObject manifest = QJsonDocument::fromJson(test::readFileBytes(path("manifest.json"))).object();
    int checked = 0;
    for (auto file = manifest.begin(); file != manifest.end(); ++file) {
        if (!file.key().endsWith(u".m4a"))
            continue;
        QStringList expected, ours;
        for (const QJsonValue& entry : file.value().toArray())
            expected.append(entry.toArray()[0].toString());
        for (const MetadataItem& item : items(file.key().toUtf8().constData()))
            ours.append(item.identifier.value_or(QString()));
        EXPECT_EQ(ours, expected) << file.key().toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 2);
}

// An MP3's ID3v2 frames come first, then its APEv2 and ID3v1 fields, so the rules prefer ID3v2.
TEST_F(MetadataItemSourceTest, OlderMp3TagsFollowId3v2)
{
    QStringList keySpaces;
    for (const MetadataItem& item : items("reader/older/both.mp3")) {
        if (keySpaces.isEmpty() || keySpaces.last() != item.keySpace)
            keySpaces.append(item.keySpace.value_or(QString()));
    }
    EXPECT_EQ(keySpaces, (QStringList{QStringLiteral("id3"), QStringLiteral("id3v1")}));
}

TEST_F(MetadataItemSourceTest, DateValuesOfCreationDates)
{
    const std::optional<MetadataItem> tdrc = find(items("tagged.mp3"), u"id3/TDRC");
    ASSERT_TRUE(tdrc);
    EXPECT_EQ(tdrc->loadDateValue(), QDateTime(QDate(2004, 5, 17), QTime(0, 0), Qt::UTC));
    const std::optional<MetadataItem> date = find(items("tagged.flac"), u"xiph/DATE");
    ASSERT_TRUE(date);
    EXPECT_EQ(date->loadDateValue(), std::nullopt); // a bare year is no date
}

TEST_F(MetadataItemSourceTest, CommonListIsTheItemsWithACommonKeyInOrder)
{
    const std::unique_ptr<MetadataAsset> asset = m_source.openAsset(path("tagged.mp3"));
    QList<MetadataItem> expected;
    for (const MetadataItem& item : asset->loadMetadata()) {
        if (item.commonKey)
            expected.append(item);
    }
    QStringList expectedIds, commonIds;
    for (const MetadataItem& item : expected)
        expectedIds.append(*item.identifier);
    for (const MetadataItem& item : asset->loadCommonMetadata())
        commonIds.append(*item.identifier);
    EXPECT_EQ(commonIds, expectedIds);
    EXPECT_TRUE(commonIds.contains(u"id3/TIT2"));
    EXPECT_FALSE(commonIds.contains(u"id3/TPE2"));
}

TEST_F(MetadataItemSourceTest, DurationOfEveryFormat)
{
    const struct { const char* file; double seconds; } cases[] = {
        {"tagged.mp3", 1}, {"tagged.m4a", 1}, {"tagged.flac", 1}, {"tagged.wav", 1},
        {"tagged.aiff", 1}, {"tagged.caf", 2}, {"untagged.mp3", 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(m_source.openAsset(path(c.file))->loadDuration(), c.seconds, 0.1) << c.file;
    EXPECT_TRUE(items("untagged.mp3").isEmpty());
}

TEST_F(MetadataItemSourceTest, NonAudioAndMissingFilesFailToLoad)
{
    for (const char* name : {"notaudio.txt", "cover.jpg", "no-such-file.mp3"}) {
        const std::unique_ptr<MetadataAsset> asset = m_source.openAsset(path(name));
        try {
            asset->loadDuration();
            ADD_FAILURE() << name << " gave a duration";
        } catch (const TagReadingError& error) {
            EXPECT_EQ(error.kind(), TagReadingError::Kind::DurationUnavailable) << name;
        }
        EXPECT_THROW(asset->loadMetadata(), TagReadingError) << name;
    }
}

// A row's path may name a FIFO or a folder under an audio name: reading it fails at once, where
// an open of the FIFO would wait for a writer for ever (and with it every artwork thread).
TEST(FileMetadataItemSourceReads, AFifoOrAFolderUnderAnAudioNameFailsWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.flac"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("folder.mp3"))));
    for (const QString& path : {fifo, dir.filePath(QStringLiteral("folder.mp3"))}) {
        std::atomic<bool> done = false;
        bool durationFailed = false, metadataFailed = false, noArtwork = false;
        std::thread reader([&] {
            const std::unique_ptr<MetadataAsset> asset = FileMetadataItemSource().openAsset(path);
            try { asset->loadDuration(); } catch (const TagReadingError&) { durationFailed = true; }
            try { asset->loadMetadata(); } catch (const TagReadingError&) { metadataFailed = true; }
            noArtwork = !ArtworkExtractor::extractEmbeddedArtworkJPEG(path, FileMetadataItemSource());
            done = true;
        });
        QDeadlineTimer deadline(10000);
        while (!done && !deadline.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done) // a writer lets a blocked open go, so the thread can be joined
            ::close(::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK));
        reader.join();
        EXPECT_TRUE(done.load()) << path.toStdString();
        EXPECT_TRUE(durationFailed) << path.toStdString();
        EXPECT_TRUE(metadataFailed) << path.toStdString();
        EXPECT_TRUE(noArtwork) << path.toStdString();
    }
}

// A few hundred bytes of WAV whose LIST chunk claims 2 GB: little-endian RIFF chunks, the INFO
// title claiming 1.8 GB of it, and no data chunk.
QByteArray wavClaimingGigabytes()
{
    const auto le32 = [](quint32 v) {
        QByteArray bytes(4, '\0');
        for (int i = 0; i < 4; ++i)
            bytes[i] = char((v >> (8 * i)) & 0xFF);
        return bytes;
    };
    const auto le16 = [](quint16 v) { return QByteArray{char(v & 0xFF), char(v >> 8)}; };
    QByteArray format = le16(1) + le16(2) + le32(44100) + le32(44100 * 4) + le16(4) + le16(16);
    QByteArray info = QByteArray("INFO") + "INAM" + le32(0x70000000) + QByteArray("Title") + QByteArray(240, 'x');
    QByteArray body = QByteArray("WAVE") + "fmt " + le32(quint32(format.size())) + format + "LIST" + le32(0x7FFFFFF0) + info;
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

// Reads the file in this (child) process and exits 0 when the read failed without the process
// ever holding 300 MB.
[[noreturn]] void readCraftedWavAndExit()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("claims.wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wavClaimingGigabytes()) < 0)
        std::exit(3);
    file.close();
    bool failed = false;
    try {
        const std::unique_ptr<MetadataAsset> asset = FileMetadataItemSource().openAsset(path);
        asset->loadDuration();
        asset->loadMetadata();
    } catch (const TagReadingError&) {
        failed = true;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakMegabytes = usage.ru_maxrss / 1024;
    std::fprintf(stderr, "failed=%d peak=%ldMB\n", int(failed), peakMegabytes);
    std::exit(failed && peakMegabytes < 300 ? 0 : 1);
}

TEST(FileMetadataItemSourceLimits, HeaderClaimingGigabytesFailsWithoutTheMemory)
{
    ASSERT_LT(wavClaimingGigabytes().size(), 400);
    // A fresh process, so that its peak memory is this read's alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readCraftedWavAndExit(), ::testing::ExitedWithCode(0), "failed=1");
}

// The look-up rules over the items of real files, one line per format.
TEST_F(MetadataItemSourceTest, LookupRulesOverRealFiles)
{
    using namespace AudioMetadataReader;
    const QStringList trackKeys{QStringLiteral("TRCK"), QStringLiteral("track"), QStringLiteral("Track")};
    const struct {
        const char* file;
        std::optional<QString> title, artist, albumArtist, composer;
        std::optional<int> track, year;
    } cases[] = {
        {"tagged.mp3", "Song Title", "Ann; Bob", "The Band", "Composer Name", 3, 2004},
        {"tagged.m4a", "Song Title", "Ann", "The Band", "Composer Name", std::nullopt, 2004},
        {"tagged.flac", "Song Title", "Ann", "The Band", "Composer Name", 3, 1999},
        {"tagged.wav", "Id3 Title", "Info Artist", "Wave Band", std::nullopt, std::nullopt, 2001},
        {"tagged.aiff", "Aiff Title", "Aiff Artist", "Aiff Band", std::nullopt, std::nullopt, std::nullopt},
        {"tagged.caf", "Caf Title", "Caf Artist", std::nullopt, "Caf Composer", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::unique_ptr<MetadataAsset> asset = m_source.openAsset(path(c.file));
        const QList<MetadataItem> common = asset->loadCommonMetadata();
        EXPECT_EQ(firstString(common, MetadataCommonKeys::kTitle), c.title) << c.file;
        EXPECT_EQ(firstString(common, MetadataCommonKeys::kArtist), c.artist) << c.file;
        EXPECT_EQ(readAlbumArtist(common, *asset), c.albumArtist) << c.file;
        EXPECT_EQ(readComposer(common), c.composer) << c.file;
        EXPECT_EQ(firstNumber(common, trackKeys, true), c.track) << c.file;
        EXPECT_EQ(parseYear(common), c.year) << c.file;
    }
}

TEST(MetadataCommonKeys, TableLookups)
{
    using MetadataCommonKeys::commonKeyFor;
    const struct { const char* keySpace; const char* key; std::optional<QString> expected; } cases[] = {
        {"id3", "TIT2", "title"}, {"id3", "tit2", std::nullopt}, {"id3", "TYER", "creationDate"},
        {"itsk", "\u00A9ART", "artist"}, {"itsk", "aART", std::nullopt}, {"itsk", "covr", "artwork"},
        {"xiph", "composer", "contributor"}, {"xiph", "ALBUMARTIST", std::nullopt},
        {"riff", "ITRK", "trackNumber"}, {"caaf", "Track Number", "trackNumber"}, {"lavf", "disc", "discNumber"},
        {"other", "title", std::nullopt},
        {"ape", "cover art (front)", "artwork"}, {"ape", "ALBUM ARTIST", std::nullopt}, {"id3v1", "year", "creationDate"},
        {"id3v1", "Title", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commonKeyFor(QString::fromUtf8(c.keySpace), QString::fromUtf8(c.key)), c.expected) << c.keySpace << "/" << c.key;
}

// Bytes this thread has read from files so far (pread counts too).
qint64 bytesReadByThisThread()
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

// An MP3 that is an ID3v2.3 tag holding one cover and then 8 MB with no MPEG frame in it.
TEST(FileMetadataItemSourceReads, ACoverIsReadWithoutScanningTheFileForAudioFrames)
{
    QTemporaryDir dir;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage cover(8, 8, QImage::Format_RGB32);
    cover.fill(Qt::red);
    ASSERT_TRUE(cover.save(&buffer, "PNG"));
    // Big-endian sizes: a frame's whole bytes, the tag's 7 bits a byte.
    const auto size32 = [](quint32 v, int bits) {
        QByteArray bytes;
        for (int shift = 3 * bits; shift >= 0; shift -= bits)
            bytes.append(char(v >> shift & ((1u << bits) - 1)));
        return bytes;
    };
    const QByteArray picture = QByteArray("\0image/png\0", 11) + char(3) + char(0) + png;
    const QByteArray frame = QByteArray("APIC") + size32(quint32(picture.size()), 8) + QByteArray(2, '\0') + picture;
    const QString path = dir.filePath(QStringLiteral("frameless.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("ID3\3\0\0", 6) + size32(quint32(frame.size()), 7) + frame);
    constexpr qint64 kLength = 8 * 1024 * 1024;
    ASSERT_TRUE(file.resize(kLength)); // zeros: no frame sync anywhere
    file.close();

    const qint64 before = bytesReadByThisThread();
    ASSERT_GE(before, 0);
    const QList<MetadataItem> items = FileMetadataItemSource().openAsset(path)->loadMetadata();
    const qint64 read = bytesReadByThisThread() - before;
    const auto found = std::find_if(items.begin(), items.end(), [](const MetadataItem& item) {
        return item.commonKey && *item.commonKey == MetadataCommonKeys::kArtwork;
    });
    ASSERT_NE(found, items.end());
    EXPECT_EQ(found->loadDataValue(), png);
    EXPECT_LT(read, kLength / 16) << "the cover read took " << read << " bytes of an " << kLength << "-byte file";
}

TEST_F(MetadataItemSourceTest, ZeroFilledFilesAreUnreadableWithoutBeingReadWhole)
{
    // 64 MiB, mostly a hole: a preallocated download never filled, or filled only at its start.
    constexpr qint64 kLength = 64 * 1024 * 1024;
    QTemporaryDir dir;
    const auto make = [&](const char* name, const QByteArray& start) {
        const QString made = dir.filePath(QString::fromLatin1(name));
        QFile file(made);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(start);
        EXPECT_TRUE(file.resize(kLength));
        return made;
    };
    QFile mp3(path("tagged.mp3"));
    QFile wav(path("tagged.wav"));
    ASSERT_TRUE(mp3.open(QIODevice::ReadOnly) && wav.open(QIODevice::ReadOnly));
    const struct {
        QString file;
        bool unreadable;
    } cases[] = {
        {make("zeros.mp3", {}), true},
        {make("tag-then-zeros.mp3", QByteArray("ID3\4\0\0\0\0\0\x10", 10) + QByteArray(16, '\0')), true},
        {make("audio-then-zeros.mp3", mp3.readAll()), true},
        {make("zeros.flac", {}), true},
        // Silence in PCM is zeros: a WAV's header is enough.
        {make("silence.wav", wav.readAll()), false},
    };
    for (const auto& c : cases) {
        const qint64 before = bytesReadByThisThread();
        const std::unique_ptr<MetadataAsset> asset = m_source.openAsset(c.file);
        if (c.unreadable) {
            try {
                asset->loadDuration();
                ADD_FAILURE() << c.file.toStdString() << " gave a duration";
            } catch (const TagReadingError& error) {
                EXPECT_EQ(error.kind(), TagReadingError::Kind::DurationUnavailable);
                EXPECT_TRUE(error.description().contains(u"zero bytes")) << error.description().toStdString();
            }
            EXPECT_LT(bytesReadByThisThread() - before, 2 * 1024 * 1024) << c.file.toStdString();
        } else {
            EXPECT_NO_THROW(asset->loadDuration()) << c.file.toStdString();
        }
    }
}

} // namespace
} // namespace kavro
