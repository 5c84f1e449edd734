/*
 * Exercises the album artwork cache through its three layers: JPEG files in a folder, rows in an
 * SQLite table, and bytes, images and previews held in memory. Each test works on a fresh
 * temporary directory and reads the results back with outside tools, the sqlite3 shell for rows
 * and ImageMagick for pictures, so the cache is not its own witness. Global hooks count
 * extractions and disk reads or step in at a given moment; they are shared by the whole process
 * and are cleared after each test. The later tests cover warming, which fills the cache for many
 * albums on two threads, and the preparation that may read covers ahead of it. The last test has
 * two threads replace one file over and over.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <stdexcept>
#include <utility>

#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/FileReplacement.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "TagWriterTestSupport.h"
#include "Support/FreedHeap.h"
#include "Support/SqliteShell.h"

namespace kavro {
namespace {

// A library database on disk (so the sqlite3 tool reads what the cache wrote) and an artwork folder.
class ArtworkCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db = LibraryDatabase::open(dir.filePath(QStringLiteral("library.sqlite")));
        cache = std::make_unique<ArtworkCache>(db, dir.filePath(QStringLiteral("Artwork")));
    }
    // The hooks are static and hold lambdas that refer to a test's local variables. Left in place,
    // they would be called by the next test after those variables are gone.
    void TearDown() override
    {
        ArtworkCachePerfHooks::onBeginEnsureCached = {};
        ArtworkCachePerfHooks::onEndEnsureCached = {};
        ArtworkCachePerfHooks::onDiskRead = {};
    }

    // Runs a separate process, so it sees only what the cache has committed. Columns come back
    // joined by "|" and rows by line breaks; trimmed() takes off the last line break so that a
    // single value compares directly.
    QString sqlite(const QString& sql) const
    {
        const QStringList arguments{QStringLiteral("-batch"), dir.filePath(QStringLiteral("library.sqlite")), sql};
        return QString::fromUtf8(test::runTool(QStringLiteral("sqlite3"), test::sqliteShellArguments(arguments))).trimmed();
    }
    // "JPEG 256x256" as ImageMagick reads the file.
    static QString identify(const QString& path)
    {
        return QString::fromUtf8(test::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), path}));
    }
    // An album folder holding an (empty, tagless) audio file and a one-colour cover made by ffmpeg.
    QString albumWithCover(const QString& name, const char* colour) const
    {
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        // The temporary QFile creates the file and closes it at once. It has no bytes, so artwork
        // for it can only come from the cover beside it.
        QFile(folder + QStringLiteral("/01.mp3")).open(QIODevice::WriteOnly);
        writeCover(folder, colour);
        return folder + QStringLiteral("/01.mp3");
    }
    // ffmpeg makes each colour's picture once a process: its start-up is most of what a cover costs.
    static void writeCover(const QString& folder, const char* colour)
    {
        static QHash<QByteArray, QByteArray> made;
        // operator[] inserts an empty array for a new colour, and that emptiness marks the picture
        // as not made yet. The reference stays valid because nothing else is inserted into the
        // hash before it is filled.
        QByteArray& bytes = made[QByteArray(colour)];
        if (bytes.isEmpty()) {
            QTemporaryDir scratch;
            const QString path = scratch.filePath(QStringLiteral("cover.jpg"));
            // The source is 300 pixels square, larger than the 256 the cache makes, so the tests
            // that check for 256x256 also show that the cover was scaled.
            test::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                                                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                     QStringLiteral("color=%1:s=300x300").arg(QString::fromUtf8(colour)),
                                                     QStringLiteral("-frames:v"), QStringLiteral("1"), path});
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        }
        QFile cover(folder + QStringLiteral("/cover.jpg"));
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(cover.write(bytes), bytes.size());
    }
    static void setModified(const QString& path, const QDateTime& when)
    {
        // ReadWrite keeps the contents, whereas WriteOnly would empty the file. It has to be open,
        // since setFileTime works on an open file.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // "red", "blue" or "other": the mean colour of an image.
    static QString colourName(const QImage& image)
    {
        // Smooth scaling to a single pixel averages the picture. The wide thresholds allow for
        // what JPEG loses: a red that comes back as (254, 0, 0) still passes as "red".
        const QColor mean = image.scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).pixelColor(0, 0);
        if (mean.red() > 180 && mean.green() < 70 && mean.blue() < 70)
            return QStringLiteral("red");
        if (mean.red() < 70 && mean.green() < 70 && mean.blue() > 180)
            return QStringLiteral("blue");
        return QStringLiteral("other");
    }
    // The same side and colour give the same bytes on each call, which lets a test compare stored
    // data with a second call.
    static QByteArray jpegBytes(int side, Qt::GlobalColor colour)
    {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG");
        return bytes;
    }
    // Puts a file where the cache would look for this key without going through storeJPEG, so it
    // has neither a row nor an entry in memory.
    void writeOwnFile(const QString& albumKey, const QByteArray& bytes) const
    {
        QFile file(cache->diskURL(albumKey));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Every .jpg left in the artwork folder.
    QStringList artworkFiles() const { return QDir(cache->artworkDirectory()).entryList({QStringLiteral("*.jpg")}, QDir::Files); }

    // Members are destroyed in reverse order, so the cache goes first, then this fixture's hold on
    // the database, and the directory is deleted last, once nothing here uses its files.
    QTemporaryDir dir;
    std::shared_ptr<LibraryDatabase> db;
    std::unique_ptr<ArtworkCache> cache;
};

const ArtworkKey kAlbum{QStringLiteral("Artist"), QStringLiteral("Album")};

// The first call extracts and the second finds the result fresh. The hook notes which happened, as
// both calls return true.
TEST_F(ArtworkCacheTest, EnsureCachedExtractsA256SquareJpegWithItsRow)
{
    const QString audio = albumWithCover(QStringLiteral("A"), "red");
    QList<bool> extracted;
    ArtworkCachePerfHooks::onEndEnsureCached = [&](const QString& source, double, bool ok, bool didExtract) {
        EXPECT_EQ(source, ArtworkCachePerfHooks::kSourceTile);
        EXPECT_TRUE(ok);
        extracted.append(didExtract);
    };

    ASSERT_TRUE(cache->ensureCached(kAlbum, audio, ArtworkCachePerfHooks::kSourceTile));
    const QString file = cache->diskURL(kAlbum);
    EXPECT_EQ(QFileInfo(file).fileName(), kAlbum.storageKey() + QStringLiteral(".jpg"));
    EXPECT_EQ(identify(file), QStringLiteral("JPEG 256x256"));
    const QStringList row = sqlite(QStringLiteral("SELECT album_key, artist, album, cache_path, source_track_path, updated_at FROM artwork_cache"))
                                .split(u'|');
    ASSERT_EQ(row.size(), 6);
    // The five predictable columns are compared exactly. The time is not predictable, so only its
    // form is checked, with milliseconds after the point.
    EXPECT_EQ(row.mid(0, 5), (QStringList{kAlbum.storageKey(), kAlbum.artist, kAlbum.album, file, audio}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(row[5]).hasMatch()) << row[5].toStdString();

    // Fresh artwork is not extracted again; the lookups decode it full size and as a preview.
    ASSERT_TRUE(cache->ensureCached(kAlbum, audio, ArtworkCachePerfHooks::kSourceTile));
    EXPECT_EQ(extracted, (QList<bool>{true, false}));
    const std::optional<QImage> full = cache->cachedArtworkImage(kAlbum.storageKey());
    const std::optional<QImage> preview = cache->cachedPreviewImage(kAlbum.storageKey());
    ASSERT_TRUE(full && preview);
    EXPECT_EQ(full->size(), QSize(256, 256));
    EXPECT_EQ(preview->size(), QSize(128, 128));
    EXPECT_EQ(colourName(*full), QStringLiteral("red"));
    // The three counts are JPEG bytes, full-size images and previews. One album looked up both
    // ways holds one of each.
    EXPECT_EQ(cache->memoryCounts(), (ArtworkCache::MemoryCounts{1, 1, 1}));
}

// The cover is swapped from red to blue after caching, and then only its modification time is
// varied. The colour read back tells whether the cover was extracted again.
TEST_F(ArtworkCacheTest, ACoverNewerThanTheCachedFileIsExtractedAgain)
{
    struct Case {
        const char* name;
        int coverAgeSeconds; // relative to the cached file
        const char* colourAfter;
    };
    for (const Case& c : {Case{"older cover", -60, "red"}, Case{"same time", 0, "red"}, Case{"newer cover", 60, "blue"}}) {
        SCOPED_TRACE(c.name);
        // Without this, the file and row of the previous case would still be there, and the first
        // ensureCached could keep them instead of caching the red cover.
        cache->clearEntireArtworkDiskAndDatabase();
        const QString audio = albumWithCover(QStringLiteral("A"), "red");
        ASSERT_TRUE(cache->ensureCached(kAlbum, audio));
        writeCover(QFileInfo(audio).absolutePath(), "blue");
        const QDateTime cachedAt = QFileInfo(cache->diskURL(kAlbum)).lastModified();
        // Set after writeCover, which gives the file the current time. With 60 the cover is a
        // minute newer and blue is expected; with 0 the times match and the cached red stays, so
        // only a strictly newer cover counts.
        setModified(QFileInfo(audio).absolutePath() + QStringLiteral("/cover.jpg"), cachedAt.addSecs(c.coverAgeSeconds));

        ASSERT_TRUE(cache->ensureCached(kAlbum, audio));
        const std::optional<QImage> image = cache->cachedArtworkImage(kAlbum.storageKey());
        ASSERT_TRUE(image);
        EXPECT_EQ(colourName(*image), QString::fromUtf8(c.colourAfter));
    }
}

TEST_F(ArtworkCacheTest, EnsureCachedWithoutAnyArtworkFails)
{
    QDir().mkpath(dir.filePath(QStringLiteral("Bare")));
    const QString audio = dir.filePath(QStringLiteral("Bare/01.mp3"));
    QFile(audio).open(QIODevice::WriteOnly);
    // An optional tells a hook that never ran from one that reported false.
    std::optional<bool> extracted;
    ArtworkCachePerfHooks::onEndEnsureCached = [&](const QString& source, double, bool ok, bool didExtract) {
        EXPECT_EQ(source, ArtworkCachePerfHooks::kSourceOther);
        EXPECT_FALSE(ok);
        extracted = didExtract;
    };
    EXPECT_FALSE(cache->ensureCached(kAlbum, audio));
    // didExtract says that an extraction was attempted, and ok whether it gave a picture. Here
    // they differ: the cover was searched for, and there was none.
    EXPECT_EQ(extracted, true);
    EXPECT_TRUE(artworkFiles().isEmpty());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), QStringLiteral("0"));
}

TEST_F(ArtworkCacheTest, LookupsResolveTheKeyAndFallBackToTheAlbumsOwnFile)
{
    const QString key = kAlbum.storageKey();
    ASSERT_TRUE(cache->storeJPEG(jpegBytes(40, Qt::red), kAlbum, QStringLiteral("/music/a.mp3")));
    // The row names a file that went missing behind the cache's back; the own file is still there.
    sqlite(QStringLiteral("UPDATE artwork_cache SET cache_path = '/nowhere/gone.jpg'"));
    ArtworkCache reopened(db, cache->artworkDirectory()); // empty memory

    struct Case {
        QString albumKey;
        bool found;
    };
    // A key may also be given as artist and album joined by "###". One more separator at the end,
    // another letter case or an unknown text finds nothing, so the match is exact.
    for (const Case& c : {Case{key, true}, Case{QStringLiteral("Artist###Album"), true}, Case{QStringLiteral("Artist###Album###"), false},
                          Case{QStringLiteral("artist###Album"), false}, Case{QStringLiteral("nothing"), false}}) {
        EXPECT_EQ(reopened.cachedImageData(c.albumKey).has_value(), c.found) << c.albumKey.toStdString();
        EXPECT_EQ(reopened.cachedArtworkFilePath(c.albumKey).has_value(), c.found) << c.albumKey.toStdString();
    }
    EXPECT_EQ(reopened.cachedArtworkFilePath(key), cache->diskURL(kAlbum));
    // storeJPEG keeps the bytes it is given. The 40 pixel picture is neither scaled nor encoded
    // again, unlike a cover extracted by ensureCached.
    EXPECT_EQ(reopened.cachedImageData(key), jpegBytes(40, Qt::red));
}

TEST_F(ArtworkCacheTest, IfReadyLookupsNeverReadDisk)
{
    ASSERT_TRUE(cache->storeJPEG(jpegBytes(300, Qt::blue), kAlbum, QStringLiteral("/music/a.mp3")));
    // A second cache over the same database and folder stands for a restart: everything is on disk
    // and nothing is in memory.
    ArtworkCache reopened(db, cache->artworkDirectory());
    int reads = 0;
    ArtworkCachePerfHooks::onDiskRead = [&reads](const QString&) { ++reads; };
    EXPECT_FALSE(reopened.cachedArtworkImageIfReady(kAlbum.storageKey()));
    EXPECT_FALSE(reopened.cachedPreviewImageIfReady(kAlbum.storageKey()));
    EXPECT_EQ(reads, 0);
    // The ordinary lookup may read the disk. It does so once and leaves the JPEG bytes in memory,
    // which is what the preview below is made from.
    ASSERT_TRUE(reopened.cachedImageData(kAlbum.storageKey()));
    EXPECT_EQ(reads, 1);
    ArtworkCachePerfHooks::onDiskRead = {};
    // With the bytes in memory the preview is decoded from them, at most 128 pixels.
    const std::optional<QImage> preview = reopened.cachedPreviewImageIfReady(kAlbum.storageKey());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), QSize(128, 128));
    // The bytes are in memory at this point, and still there is no full-size image: this lookup
    // hands out only one that is already decoded, while the preview lookup is willing to decode.
    EXPECT_FALSE(reopened.cachedArtworkImageIfReady(kAlbum.storageKey()));
}

TEST_F(ArtworkCacheTest, MemoryKeepsAtMost256JpegsAnd384PreviewsAndLargeImagesWithinTheirBytes)
{
    const QByteArray bytes = jpegBytes(8, Qt::red);
    const auto key = [](int i) { return ArtworkKey{QStringLiteral("Artist"), QString::number(i)}; };
    // 257 stores are one more than the limit of 256, so the count staying at 256 shows that an
    // entry was dropped.
    for (int i = 0; i < 257; ++i)
        ASSERT_TRUE(cache->storeJPEG(bytes, key(i), QStringLiteral("/a.mp3")));
    EXPECT_EQ(cache->memoryCounts().jpegData, 256);
    for (int i = 257; i < 385; ++i)
        ASSERT_TRUE(cache->storeJPEG(bytes, key(i), QStringLiteral("/a.mp3")));
    // The limits apply to memory only. All 385 albums keep their rows, and those whose bytes were
    // dropped are read from disk again by the preview loop below.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), QStringLiteral("385"));
    for (int i = 0; i < 385; ++i)
        ASSERT_TRUE(cache->cachedPreviewImage(key(i).storageKey()));
    // 385 previews were asked for and 384 are kept. The zero in the middle shows that making a
    // preview does not leave a full-size image behind.
    EXPECT_EQ(cache->memoryCounts(), (ArtworkCache::MemoryCounts{256, 0, 384}));
    cache->clearPreviewDecodedMemory();
    EXPECT_EQ(cache->memoryCounts(), (ArtworkCache::MemoryCounts{256, 0, 0}));

    // Large covers count by their bytes: 2000 x 2000 decodes to 15.3 MiB, four fit the 64 MiB.
    const QByteArray large = jpegBytes(2000, Qt::green);
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(cache->storeJPEG(large, key(i), QStringLiteral("/a.mp3")));
        ASSERT_TRUE(cache->cachedArtworkImage(key(i).storageKey()));
    }
    EXPECT_EQ(cache->memoryCounts().images, 4);
    // The image decoded last is among the four that stay, so room is made by dropping earlier
    // ones.
    EXPECT_TRUE(cache->cachedArtworkImageIfReady(key(5).storageKey()));
}

TEST_F(ArtworkCacheTest, StoreReplacesTheArtworkAndEmptyBytesChangeNothing)
{
    ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::red), kAlbum, QStringLiteral("/music/a.mp3")));
    ASSERT_TRUE(cache->cachedArtworkImage(kAlbum.storageKey()));
    ASSERT_TRUE(cache->cachedPreviewImage(kAlbum.storageKey()));

    // Empty bytes are refused before anything is touched: the row still names the first track, and
    // all three entries in memory stay.
    EXPECT_FALSE(cache->storeJPEG(QByteArray(), kAlbum, QStringLiteral("/music/b.mp3")));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT source_track_path FROM artwork_cache")), QStringLiteral("/music/a.mp3"));
    EXPECT_EQ(cache->memoryCounts(), (ArtworkCache::MemoryCounts{1, 1, 1}));

    ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::blue), kAlbum, QStringLiteral("/music/b.mp3")));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*), source_track_path FROM artwork_cache")), QStringLiteral("1|/music/b.mp3"));
    // The new bytes are in memory, but the decoded image and preview are gone. If they stayed,
    // lookups would go on showing the red picture after the blue one was stored.
    EXPECT_EQ(cache->memoryCounts(), (ArtworkCache::MemoryCounts{1, 0, 0}));
    EXPECT_EQ(colourName(*cache->cachedArtworkImage(kAlbum.storageKey())), QStringLiteral("blue"));
}

TEST_F(ArtworkCacheTest, AFailedRowSaveLeavesNoFile)
{
    // The trigger makes SQLite refuse every insert into the table, so both ways of caching,
    // storing given bytes and extracting a cover, fail at the row.
    sqlite(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON artwork_cache BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QString audio = albumWithCover(QStringLiteral("A"), "red");
    EXPECT_FALSE(cache->storeJPEG(jpegBytes(20, Qt::red), kAlbum, audio));
    EXPECT_FALSE(cache->ensureCached(kAlbum, audio));
    // A file without its row would still be found by a lookup, which falls back to the album's own
    // file. A failed save therefore has to take its file away and leave nothing in memory.
    EXPECT_TRUE(artworkFiles().isEmpty());
    EXPECT_FALSE(cache->cachedImageData(kAlbum.storageKey()));
    EXPECT_EQ(cache->memoryCounts(), (ArtworkCache::MemoryCounts{}));
}

TEST_F(ArtworkCacheTest, EvictionLeavesNoFileRowOrMemoryEntry)
{
    // Three albums that eviction could mix up: one with a file but no row, and two whose artists
    // differ only in the case of one letter. Evicting "Artist" must leave "artist" alone.
    const ArtworkKey rowless{QStringLiteral("Rowless"), QStringLiteral("Album")};
    const ArtworkKey lower{QStringLiteral("artist"), QStringLiteral("Album")};
    const auto fill = [&] {
        cache->clearEntireArtworkDiskAndDatabase();
        ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::red), kAlbum, QStringLiteral("/a.mp3")));
        ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::red), lower, QStringLiteral("/b.mp3")));
        writeOwnFile(rowless.storageKey(), jpegBytes(20, Qt::blue));
        // Each album is decoded both ways before the eviction, so that entries in memory exist
        // that could be left behind by mistake.
        for (const ArtworkKey& key : {kAlbum, lower, rowless}) {
            ASSERT_TRUE(cache->cachedArtworkImage(key.storageKey()));
            ASSERT_TRUE(cache->cachedPreviewImage(key.storageKey()));
        }
    };
    struct Case {
        const char* name;
        std::function<void()> evict;
        QList<ArtworkKey> gone;
    };
    // "everything" has to stay last, since the checks after the loop expect an empty cache.
    const QList<Case> cases{
        {"row-less key", [&] { cache->evictAlbum({rowless.artist, rowless.album}); }, {rowless}},
        {"key with a row", [&] { cache->evictAlbum({kAlbum.artist, kAlbum.album}); }, {kAlbum}},
        {"by exact artist", [&] { cache->evictAlbums(QStringLiteral("Artist")); }, {kAlbum}},
        {"by \"###\" key", [&] { cache->evictAlbumKeys({QStringLiteral("artist###Album")}); }, {lower}},
        {"everything", [&] { cache->clearEntireArtworkDiskAndDatabase(); }, {kAlbum, lower, rowless}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        c.evict();
        for (const ArtworkKey& key : {kAlbum, lower, rowless}) {
            const bool gone = c.gone.contains(key);
            EXPECT_EQ(QFileInfo::exists(cache->diskURL(key)), !gone) << key.artist.toStdString();
            // The IfReady lookup sees memory alone and so catches a decoded image that outlived
            // its file. The next one would also find bytes left in memory or on disk.
            EXPECT_EQ(cache->cachedArtworkImageIfReady(key.storageKey()).has_value(), !gone) << key.artist.toStdString();
            EXPECT_EQ(cache->cachedImageData(key.storageKey()).has_value(), !gone) << key.artist.toStdString();
        }
        // The album without a row never counts. Evicting it leaves 1 + 1 = 2 rows, evicting either
        // of the others leaves 1, and clearing everything leaves 0.
        const int rowsLeft = int(!c.gone.contains(kAlbum)) + int(!c.gone.contains(lower));
        EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), QString::number(rowsLeft));
    }
    EXPECT_EQ(cache->memoryCounts(), (ArtworkCache::MemoryCounts{}));
    EXPECT_TRUE(artworkFiles().isEmpty());
    EXPECT_NO_THROW(cache->clearEntireArtworkDiskAndDatabase()); // an empty cache
}

// The cache's folder may be a link into the user's pictures: clearing it all removes the files the
// cache names as its own (with or without a row, written whole or cut off), never the others.
TEST_F(ArtworkCacheTest, ClearingEverythingLeavesFilesTheCacheDidNotName)
{
    const ArtworkKey rowless{QStringLiteral("Rowless"), QStringLiteral("Album")};
    // 200 characters of two UTF-8 bytes each make 400 bytes, more than the 255 that common Linux
    // file systems allow in a name. This brings the cache's naming for long keys into the test.
    const ArtworkKey longKey{QString(200, u'\u00e9'), QStringLiteral("A long album")};
    ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::red), kAlbum, QStringLiteral("/a.mp3")));
    writeOwnFile(rowless.storageKey(), jpegBytes(20, Qt::blue));
    writeOwnFile(longKey.storageKey(), jpegBytes(20, Qt::blue));
    const QDir folder(cache->artworkDirectory());
    // The ending of a write that was cut off. It is the cache's own because the part before the
    // ending is a name the cache gives; "wedding.jpg.partial-1" below has the same kind of ending
    // and must stay.
    const QStringList own{rowless.artworkFileName() + QStringLiteral(".partial-3")};
    const QStringList users{QStringLiteral("holiday.jpg"), QStringLiteral("abcd.jpg"), QStringLiteral("IMG_0001.jpg"),
                            QStringLiteral(".hidden.jpg"), QStringLiteral("wedding.jpg.partial-1"),
                            QString(150, u'a') + QStringLiteral(".notadigest.jpg")};
    for (const QString& name : own + users) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("x") == 1) << name.toStdString();
    }
    // Checked before clearing, so that a name the cache no longer recognises fails here, with the
    // name shown, and not as an unexplained file left over.
    for (const ArtworkKey& key : {kAlbum, rowless, longKey})
        ASSERT_TRUE(ArtworkKey::isArtworkFileName(key.artworkFileName())) << key.artworkFileName().toStdString();

    cache->clearEntireArtworkDiskAndDatabase();

    // Names starting with a dot are left out of a listing unless Hidden is given, and
    // ".hidden.jpg" is one of the files that must survive.
    QStringList left = folder.entryList(QDir::Files | QDir::Hidden);
    QStringList expected = users;
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
}

// A row of the library file naming any other file as its cache file: eviction deletes only the
// file the cache names itself in its own folder, and no lookup reads the other.
TEST_F(ArtworkCacheTest, ARowNamingAFileOutsideTheCacheNeitherReadsNorDeletesIt)
{
    const QString thesis = dir.filePath(QStringLiteral("Documents/thesis.odt"));
    QDir().mkpath(QFileInfo(thesis).path());
    QFile file(thesis);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file holds a valid JPEG despite its name, so reading it would succeed. A lookup that
    // gives nothing has therefore not read it, and did not merely fail to decode it.
    file.write(jpegBytes(20, Qt::green));
    file.close();
    // The path is written in two ways. The second begins with the cache's folder and leaves it
    // through "..", so comparing only the beginning of the path would take it for a file inside.
    for (const QString& planted : {thesis, cache->artworkDirectory() + QStringLiteral("/../Documents/thesis.odt")}) {
        SCOPED_TRACE(planted.toStdString());
        ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::red), kAlbum, QStringLiteral("/a.mp3")));
        sqlite(QStringLiteral("UPDATE artwork_cache SET cache_path = '%1'").arg(planted));
        // With the album's own file gone, the lookup has no proper file to fall back to, and any
        // data it gave could only come from the outside one.
        QFile::remove(cache->diskURL(kAlbum));
        ArtworkCache fresh(db, dir.filePath(QStringLiteral("Artwork"))); // nothing in memory
        EXPECT_FALSE(fresh.cachedImageData(kAlbum.storageKey())) << "the outside file is not read as the album's artwork";
        fresh.evictAlbum({kAlbum.artist, kAlbum.album});
        EXPECT_TRUE(QFileInfo::exists(thesis));
        // The row itself does go. Only the deletion of the file is limited to the cache's own
        // folder.
        EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), u"0"_qs);
    }
}

// A row's key climbing out of the cache folder: removing the artist or clearing the cache deletes
// no picture of the user's.
TEST_F(ArtworkCacheTest, ARowKeyClimbingOutOfTheCacheDeletesNothingOutside)
{
    const QString photo = dir.filePath(QStringLiteral("Pictures/holiday.jpg"));
    QDir().mkpath(QFileInfo(photo).path());
    // Two ways to evict take turns over the same setup. The row has the artist "Artist", so
    // evicting by artist reaches it just as clearing everything does.
    for (const auto& evict : std::initializer_list<std::function<void()>>{
             [&] { cache->evictAlbums(QStringLiteral("Artist")); }, [&] { cache->clearEntireArtworkDiskAndDatabase(); }}) {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpegBytes(20, Qt::green));
        file.close();
        sqlite(QStringLiteral("INSERT INTO artwork_cache (album_key, artist, album, cache_path, source_track_path, updated_at)"
                              " VALUES ('../Pictures/holiday', 'Artist', 'Album', '%1/x.jpg', '/a.mp3', '2026-01-01 00:00:00')")
                   .arg(cache->artworkDirectory()));
        // Confirms that the row's key with ".jpg" added, taken from the cache's folder, does lead
        // to the photo. If it did not, the photo would survive for the wrong reason.
        ASSERT_TRUE(QFileInfo::exists(cache->artworkDirectory() + QStringLiteral("/../Pictures/holiday.jpg")));
        evict();
        EXPECT_TRUE(QFileInfo::exists(photo));
        EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), u"0"_qs);
    }
}

// Eviction and lookup treat a broken database differently. An eviction that failed silently would
// leave the caller believing the artwork was gone, while a failed lookup simply means no picture.
TEST_F(ArtworkCacheTest, EvictionThrowsDatabaseErrors)
{
    sqlite(QStringLiteral("DROP TABLE artwork_cache"));
    EXPECT_ANY_THROW(cache->evictAlbum({kAlbum.artist, kAlbum.album}));
    EXPECT_ANY_THROW(cache->clearEntireArtworkDiskAndDatabase());
    EXPECT_FALSE(cache->cachedImageData(kAlbum.storageKey())); // lookups give nothing instead
}

TEST_F(ArtworkCacheTest, AKeyTooLongForItsFileNameStillStores)
{
    const ArtworkKey longKey{QString(300, u'a'), QStringLiteral("Album")};
    ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::red), longKey, QStringLiteral("/a.mp3")));
    EXPECT_LE(QFileInfo(cache->diskURL(longKey)).fileName().size(), ArtworkKey::kMaxArtworkFileNameLength);
    // The memory of this cache is empty, so it has to find the shortened file starting from the
    // full key. The eviction that follows must reach that same file.
    ArtworkCache reopened(db, cache->artworkDirectory());
    EXPECT_TRUE(reopened.cachedImageData(longKey.storageKey()));
    reopened.evictAlbum({longKey.artist, longKey.album});
    EXPECT_TRUE(artworkFiles().isEmpty());
}

// Warming -----------------------------------------------------------------------------------------

ArtworkCache::AlbumArtworkPaths albumsWithPaths(int albums, int pathsPerAlbum, const QString& path)
{
    ArtworkCache::AlbumArtworkPaths list;
    for (int i = 0; i < albums; ++i)
        list.append({ArtworkKey{QStringLiteral("Artist"), QString::number(i)}, QStringList(pathsPerAlbum, path)});
    return list;
}

TEST_F(ArtworkCacheTest, WarmingReportsEvery25AlbumsAndTriesAtMost16Paths)
{
    // Inside the temporary folder, so the cover search (this folder and the one above) finds nothing.
    QDir().mkpath(dir.filePath(QStringLiteral("Bare")));
    const QString missing = dir.filePath(QStringLiteral("Bare/missing.mp3"));
    const QString audio = albumWithCover(QStringLiteral("A"), "red");
    struct Case {
        const char* name;
        ArtworkCache::AlbumArtworkPaths albums;
        QList<std::pair<int, int>> progress;
        int calls;
    };
    ArtworkCache::AlbumArtworkPaths firstSucceeds = albumsWithPaths(1, 1, audio);
    // A second path that would fail if tried. The expected single call shows that an album is
    // finished at its first success.
    firstSucceeds.first().second.append(missing);
    // Progress comes at multiples of 25 only, so 30 albums report {25, 30} and nothing at the end.
    // Calls count paths tried: 30 albums with one path give 30, and one album with 20 paths stops
    // at 16.
    const QList<Case> cases{
        {"empty library", {}, {}, 0},
        {"50 albums", albumsWithPaths(50, 0, missing), {{25, 50}, {50, 50}}, 0},
        {"30 albums", albumsWithPaths(30, 1, missing), {{25, 30}}, 30},
        {"20 paths without art", albumsWithPaths(1, 20, missing), {}, 16},
        {"first path succeeds", firstSucceeds, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> calls = 0; // the pass warms on two threads
        ArtworkCachePerfHooks::onBeginEnsureCached = [&calls](const QString& source) {
            EXPECT_EQ(source, ArtworkCachePerfHooks::kSourceWarm);
            ++calls;
        };
        QList<std::pair<int, int>> progress;
        cache->warmAlbums([&] { return c.albums; }, [&progress](int done, int total) { progress.append({done, total}); });
        EXPECT_EQ(progress, c.progress);
        EXPECT_EQ(calls, c.calls);
    }
    // Of all the cases only the last has artwork, so one row is left, and it names the path that
    // worked.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT artist, album, source_track_path FROM artwork_cache")),
              QStringLiteral("Artist|0|") + audio);
}

// The rows are counted by another process from inside the callback, so they must be committed
// before progress is reported. Of 30 albums the first 25 are there at the only report, and the
// other five follow without one.
TEST_F(ArtworkCacheTest, WarmingLandsEachStridesRowsBeforeItsProgress)
{
    const QString audio = albumWithCover(QStringLiteral("A"), "red");
    QStringList rowsAtProgress;
    cache->warmAlbums([&] { return albumsWithPaths(30, 1, audio); },
                      [&](int, int) { rowsAtProgress.append(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache"))); });
    EXPECT_EQ(rowsAtProgress, QStringList{QStringLiteral("25")});
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), QStringLiteral("30"));
    EXPECT_EQ(artworkFiles().size(), 30);
    EXPECT_EQ(cache->memoryCounts().jpegData, 30);
}

TEST_F(ArtworkCacheTest, AFailedWarmBatchIsWarmedAgainAlbumByAlbum)
{
    // One album's row is refused: the whole batch rolls back, then only that album stays uncached.
    sqlite(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON artwork_cache WHEN NEW.album = '3' "
                          "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    const QString audio = albumWithCover(QStringLiteral("A"), "red");
    cache->warmAlbums([&] { return albumsWithPaths(5, 2, audio); });
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(album) FROM (SELECT album FROM artwork_cache ORDER BY album)")),
              QStringLiteral("0,1,2,4"));
    // The files and the bytes in memory match the rows: album "3" leaves neither, although its
    // cover was extracted before its row was refused.
    EXPECT_EQ(artworkFiles().size(), 4);
    EXPECT_FALSE(cache->cachedImageData(ArtworkKey{QStringLiteral("Artist"), QStringLiteral("3")}.storageKey()));
    EXPECT_EQ(cache->memoryCounts().jpegData, 4);
}

TEST_F(ArtworkCacheTest, ArtworkStoredWhileAWarmBatchWaitsIsKept)
{
    const QString audio = albumWithCover(QStringLiteral("A"), "red");
    const ArtworkKey first{QStringLiteral("Artist"), QStringLiteral("0")};
    // The user's choice lands right after the album was extracted, before its batch's row. One
    // album: with more, the other warming thread could still be writing this one's file.
    bool stored = false;
    ArtworkCachePerfHooks::onEndEnsureCached = [&](const QString&, double, bool, bool) {
        // exchange returns the old value and sets the flag, so the picture is stored on the first
        // call only and the flag later proves that the hook ran.
        if (!std::exchange(stored, true))
            EXPECT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::blue), first, QStringLiteral("/chosen.mp3")));
    };
    cache->warmAlbums([&] { return albumsWithPaths(1, 1, audio); });
    ASSERT_TRUE(stored);
    // Both halves are checked, because the waiting batch could overwrite either one: the picture
    // must still be the blue one and the row must still name the chosen track.
    EXPECT_EQ(colourName(*cache->cachedArtworkImage(first.storageKey())), QStringLiteral("blue"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT album || '|' || source_track_path FROM artwork_cache")), QStringLiteral("0|/chosen.mp3"));
}

// Memory is checked at two moments: what was freed before the pass must be back when the list is
// asked for, and what making the list freed must be back when the first album begins.
TEST_F(ArtworkCacheTest, AWarmGivesBackWhatWasFreedBeforeItAndByItsListBeforeItsFirstAlbum)
{
    const QString audio = albumWithCover(QStringLiteral("A"), "red");
    // What the reload before the pass freed, and then what reading the list freed.
    std::optional<test::FreedHeap> beforePass(std::in_place);
    // Empty until the list callback fills it, so that it stands for memory freed while the list
    // was being made.
    std::optional<test::FreedHeap> listScratch;
    // Optionals, so that the assertion after the pass can tell a check that never ran from one
    // that came out false.
    std::optional<bool> backAtList;
    std::optional<bool> backAtFirstAlbum;
    std::string lateText;
    std::mutex firstAlbum;
    ArtworkCachePerfHooks::onBeginEnsureCached = [&](const QString&) {
        // Both warming threads may enter the hook together. The lock lets one of them make the
        // check and makes the other see that it has been done.
        const std::lock_guard lock(firstAlbum);
        if (!backAtFirstAlbum) {
            backAtFirstAlbum = listScratch->givenBack();
            // Taken at the moment of the check, so that the failure message describes the heap as
            // it was then and not after the pass.
            lateText = listScratch->text();
        }
    };
    cache->warmAlbums([&] {
        backAtList = beforePass->givenBack();
        EXPECT_TRUE(*backAtList) << beforePass->text();
        listScratch.emplace();
        return albumsWithPaths(2, 1, audio);
    });
    ASSERT_TRUE(backAtList && backAtFirstAlbum);
    EXPECT_TRUE(*backAtFirstAlbum) << lateText;
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), QStringLiteral("2"));
}

TEST_F(ArtworkCacheTest, WarmingCachesEachAlbumFromItsFirstPathWithArtwork)
{
    // Albums of four kinds in turn, enough for both warming threads: a picture in the file, a cover
    // beside an untagged file, no artwork at all, and a damaged file before one with a picture.
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    const auto copied = [&](const QString& fixture, const QString& to) {
        QDir().mkpath(QFileInfo(to).absolutePath());
        EXPECT_TRUE(QFile::copy(fixtures + u'/' + fixture, to)) << to.toStdString();
        return to;
    };
    const QString embedded = copied(QStringLiteral("ffmpeg-cover.mp3"), dir.filePath(QStringLiteral("Kinds/Embedded/01.mp3")));
    const QString folder = albumWithCover(QStringLiteral("Kinds/Folder"), "red");
    const QString none = copied(QStringLiteral("untagged.mp3"), dir.filePath(QStringLiteral("Kinds/None/01.mp3")));
    const QString damaged = dir.filePath(QStringLiteral("Kinds/Damaged/01.mp3"));
    const QString afterDamaged = copied(QStringLiteral("ffmpeg-cover.mp3"), dir.filePath(QStringLiteral("Kinds/Damaged/02.mp3")));
    {
        QFile file(damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("Not audio at all.\n").repeated(40));
    }
    // Each kind pairs the paths an album offers with the one its row should name. An empty second
    // half means that no row is expected.
    const QList<std::pair<QStringList, QString>> kinds{
        {{embedded}, embedded}, {{folder}, folder}, {{none}, {}}, {{damaged, afterDamaged}, afterDamaged}};
    ArtworkCache::AlbumArtworkPaths albums;
    QStringList expected;
    for (int i = 0; i < 60; ++i) {
        // The four kinds take turns, so the 60 albums hold 15 of each, and 45 of them should get a
        // row.
        const auto& [paths, source] = kinds[i % kinds.size()];
        // Two digits with a leading zero make the text order of the SQL query match the order of
        // this loop; without it, "10" would sort before "2".
        const QString name = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        albums.append({ArtworkKey{QStringLiteral("Artist"), name}, paths});
        if (!source.isEmpty())
            expected.append(name + u'|' + source);
    }
    QList<std::pair<int, int>> progress;
    cache->warmAlbums([&] { return albums; }, [&progress](int done, int total) { progress.append({done, total}); });
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{25, 60}, {50, 60}}));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT album || '|' || source_track_path FROM artwork_cache ORDER BY album")),
              expected.join(u'\n'));
    EXPECT_EQ(artworkFiles().size(), expected.size());
    // Checked for each album as well, so that an album without artwork cannot have picked up a
    // picture from one warmed beside it.
    for (const auto& [key, paths] : albums)
        EXPECT_EQ(cache->cachedImageData(key.storageKey()).has_value(), paths != QStringList{none}) << key.album.toStdString();
    EXPECT_EQ(identify(cache->diskURL(albums.first().first.storageKey())), QStringLiteral("JPEG 256x256"));
}

TEST_F(ArtworkCacheTest, AWarmTakesWhatItsPreparationExtractedAndReadsTheRestItself)
{
    const QString red = albumWithCover(QStringLiteral("P/Red"), "red");
    const QString blue = albumWithCover(QStringLiteral("P/Blue"), "blue");
    const QString cached = albumWithCover(QStringLiteral("P/Cached"), "red");
    QDir().mkpath(dir.filePath(QStringLiteral("P/Bare")));
    const QString bare = dir.filePath(QStringLiteral("P/Bare/01.mp3"));
    QFile(bare).open(QIODevice::WriteOnly);
    const QString second = albumWithCover(QStringLiteral("P/Second"), "blue");
    const auto key = [](const char* album) { return ArtworkKey{QStringLiteral("Artist"), QString::fromUtf8(album)}; };
    // The stored picture is blue while the cover in the folder is red. If the warm extracted this
    // album again, the colour would change.
    ASSERT_TRUE(cache->storeJPEG(jpegBytes(20, Qt::blue), key("cached"), cached));
    const ArtworkCache::AlbumArtworkPaths albums{
        {key("red"), {red}}, {key("blue"), {blue}}, {key("cached"), {cached}}, {key("second"), {bare, second}}};

    ArtworkCache::AlbumFirstPaths firstPaths;
    for (const auto& [album, paths] : albums)
        firstPaths.append({album, paths.first()});
    ArtworkCache::PreparedExtractions prepared;
    cache->prepareWarm([&] { return firstPaths; }, prepared);
    // Red, blue and the bare file make three. The cached album is skipped, and the bare file is
    // kept as "looked, found nothing", so the pass need not search it again.
    EXPECT_EQ(prepared.size(), 3) << "each uncached album's first path, the one without artwork too";
    // Changed after the preparation: the pass does not read these files again.
    writeCover(QFileInfo(red).absolutePath(), "blue");
    writeCover(QFileInfo(blue).absolutePath(), "red");
    // The covers on disk are now swapped, so the colours show where each picture came from: red
    // staying red means the prepared bytes were used. The album "second" has nothing prepared for
    // its second path and is read from disk.
    cache->warmAlbums([&] { return albums; }, {}, &prepared);
    // The pass takes each prepared entry out as it uses it, so none of their bytes stay held once
    // it is done.
    EXPECT_EQ(prepared.size(), 0);
    for (const auto& [album, colour] : {std::pair{"red", "red"}, {"blue", "blue"}, {"cached", "blue"}, {"second", "blue"}})
        EXPECT_EQ(colourName(*cache->cachedArtworkImage(key(album).storageKey())), QString::fromUtf8(colour)) << album;
    EXPECT_EQ(sqlite(QStringLiteral("SELECT album || '|' || source_track_path FROM artwork_cache ORDER BY album")),
              QStringList({u"blue|"_qs + blue, u"cached|"_qs + cached, u"red|"_qs + red, u"second|"_qs + second}).join(u'\n'));
    EXPECT_EQ(identify(cache->diskURL(key("red"))), QStringLiteral("JPEG 256x256"));

    // Albums stored while it works come in the next round; it ends once a round finds nothing new.
    const QString early = albumWithCover(QStringLiteral("P/Early"), "red");
    const QString late = albumWithCover(QStringLiteral("P/Late"), "blue");
    int lists = 0;
    ArtworkCache::PreparedExtractions growing;
    cache->prepareWarm([&] {
        ++lists;
        ArtworkCache::AlbumFirstPaths stored{{key("early"), early}};
        if (lists > 1)
            stored.append({key("late"), late});
        return stored;
    }, growing);
    // The first list brings the early album, the second adds the late one, and the third has
    // nothing new, which ends the preparation.
    EXPECT_EQ(lists, 3);
    EXPECT_EQ(growing.size(), 2);
    // take returns an optional within an optional. The outer one says whether the path was
    // prepared at all, the inner one whether artwork was found there.
    EXPECT_TRUE(growing.take(late).value_or(std::nullopt).has_value()) << "the album stored after the first list";

    // Stopped, or without a list, a preparation holds nothing; past its bytes it takes no more.
    ArtworkCache::PreparedExtractions stopped;
    // Stopped before it begins, so the preparation must not add even the first path of its list.
    stopped.stop();
    cache->prepareWarm([] { return ArtworkCache::AlbumFirstPaths{{ArtworkKey{u"A"_qs, u"B"_qs}, u"/x.mp3"_qs}}; }, stopped);
    EXPECT_EQ(stopped.size(), 0);
    ArtworkCache::PreparedExtractions unlisted;
    EXPECT_NO_THROW(cache->prepareWarm([]() -> ArtworkCache::AlbumFirstPaths { throw std::runtime_error("no list"); }, unlisted));
    EXPECT_EQ(unlisted.size(), 0);
    ArtworkCache::PreparedExtractions full;
    EXPECT_TRUE(full.put(u"/a.mp3"_qs, std::nullopt));
    // False here means that no more should be added, not that this entry was turned down: the next
    // line takes the same bytes out again in full.
    EXPECT_FALSE(full.put(u"/b.mp3"_qs, QByteArray(ArtworkCache::kPreparedBytesLimit, 'x')));
    EXPECT_EQ(full.take(u"/b.mp3"_qs).value_or(std::nullopt).value_or(QByteArray()).size(), ArtworkCache::kPreparedBytesLimit);
    EXPECT_TRUE(full.put(u"/c.mp3"_qs, QByteArray(16, 'x'))) << "what is taken no longer counts";
}

// A tile asking for an album whose cover the warm is decoding at that moment (its pass, or its
// read-ahead, which keeps what it extracts to itself) waits for it and takes what it made: the
// cover is decoded once, and the tile's album is cached all the same.
TEST_F(ArtworkCacheTest, ATileAskingWhileTheWarmDecodesTheSameCoverTakesItsResult)
{
    // The delay is global, and a failed ASSERT leaves the test at once. The guard resets it on
    // that way out too, so that later tests are not slowed.
    const auto resetDelay = qScopeGuard([] { LibraryIOStressHooks::setArtworkExtractExtraNanoseconds(0); });
    const struct {
        const char* name;
        std::function<void(ArtworkCache&, const ArtworkKey&, const QString&)> warm;
    } warms[] = {
        {"the warm's pass",
         [](ArtworkCache& cache, const ArtworkKey& key, const QString& audio) {
             EXPECT_TRUE(cache.ensureCached(key, audio, ArtworkCachePerfHooks::kSourceWarm));
         }},
        {"the warm's read-ahead",
         [](ArtworkCache& cache, const ArtworkKey& key, const QString& audio) {
             // The prepared bytes are dropped when this lambda returns and are never written to
             // the cache. The album's row and file must therefore come from the tile's own call.
             ArtworkCache::PreparedExtractions prepared;
             cache.prepareWarm([&] { return ArtworkCache::AlbumFirstPaths{{key, audio}}; }, prepared);
         }},
    };
    for (const auto& warm : warms) {
        SCOPED_TRACE(warm.name);
        // The key and the folder are named after the case, so the second case does not find the
        // album already cached by the first.
        const ArtworkKey key{QStringLiteral("Artist"), QString::fromUtf8(warm.name)};
        const QString audio = albumWithCover(QString::fromUtf8(warm.name), "red");
        // The warm holds the album for this long before it decodes: the tile comes meanwhile.
        LibraryIOStressHooks::setArtworkExtractExtraNanoseconds(300'000'000);
        // The counter is not reset between cases or tests, so only the difference over this case
        // says anything.
        const quint64 decodesBefore = ArtworkExtractor::coverDecodeCount();
        std::thread warming([&] { warm.warm(*cache, key, audio); });
        // Destroying a thread that has not been joined ends the whole program. The guard covers
        // the early return of the ASSERT below; on the normal way the thread is already joined and
        // the guard does nothing.
        const auto joinWarming = qScopeGuard([&] {
            if (warming.joinable())
                warming.join();
        });
        const auto started = std::chrono::steady_clock::now();
        // Waits until the warm really holds the album. Asking sooner could let the tile begin the
        // extraction itself, which would test the opposite order. The 30 seconds only keep a warm
        // that never starts from hanging the test.
        while (cache->extractionsInFlight() == 0 && std::chrono::steady_clock::now() - started < std::chrono::seconds(30))
            std::this_thread::yield();
        ASSERT_EQ(cache->extractionsInFlight(), 1);
        EXPECT_TRUE(cache->ensureCached(key, audio, ArtworkCachePerfHooks::kSourceTile));
        // Joined before the counts are read, because the warm may still be finishing when the tile
        // has its answer.
        warming.join();
        EXPECT_EQ(ArtworkExtractor::coverDecodeCount() - decodesBefore, 1u);
        EXPECT_EQ(cache->extractionsInFlight(), 0);
        EXPECT_EQ(colourName(*cache->cachedArtworkImage(key.storageKey())), QStringLiteral("red"));
        EXPECT_EQ(identify(cache->diskURL(key)), QStringLiteral("JPEG 256x256"));
        LibraryIOStressHooks::setArtworkExtractExtraNanoseconds(0);
    }
}

// A preparation beside a scan reads ahead only what the pass could not do quickly after it.
TEST_F(ArtworkCacheTest, APreparationLeavesThePassWhatFitsItsCpu)
{
    ArtworkCache::AlbumFirstPaths albums;
    for (int i = 0; i < 10; ++i) {
        const QString name = QStringLiteral("L/%1").arg(i);
        albums.append({ArtworkKey{QStringLiteral("Artist"), name}, albumWithCover(name, i % 2 ? "red" : "blue")});
    }
    const struct {
        // The processor time the pass may spend on what is left. The preparation extracts a few
        // albums first to measure their cost, and reads on only if the rest would not fit within
        // this time.
        double leaveToPassCpuSeconds;
        // How much of the library the list already covers. At 0.01 the ten albums listed stand for
        // 10 / 0.01 = 1,000, so the same 50 ms that was enough at 1 no longer is.
        double storedShare;
        qsizetype prepared;
    } cases[] = {
        {0, 1, 10},                                  // no budget: everything
        {1e6, 1, ArtworkCache::kPreparedCostSample}, // all fits: only the measured sample
        {1e-9, 1, 10},                               // nothing fits: everything
        // 50 ms: the six left fit at any extraction under 8 ms; a hundredth stored means about 1,000
        // left, which would need one under 0.05 ms (a 256 x 256 JPEG alone takes more).
        {0.05, 1, ArtworkCache::kPreparedCostSample},
        {0.05, 0.01, 10},
    };
    for (const auto& c : cases) {
        ArtworkCache::PreparedExtractions prepared;
        // Has to come before prepareWarm, which uses the share when it estimates how much work
        // will be left for the pass.
        prepared.noteStoredShare(c.storedShare);
        cache->prepareWarm([&] { return albums; }, prepared, c.leaveToPassCpuSeconds);
        EXPECT_EQ(prepared.size(), c.prepared) << c.leaveToPassCpuSeconds << " " << c.storedShare;
        // Which albums were prepared matters as well as how many: the sample must be the first of
        // the list, and each must hold a picture.
        for (const auto& [key, path] : std::as_const(albums).first(c.prepared))
            EXPECT_TRUE(prepared.take(path).value_or(std::nullopt).has_value()) << "in list order: " << path.toStdString();
    }
}

// The exception from the list stays inside warmAlbums, and no progress is reported, since no album
// was ever reached.
TEST_F(ArtworkCacheTest, WarmingEndsQuietlyWhenTheAlbumListFails)
{
    bool reported = false;
    EXPECT_NO_THROW(cache->warmAlbums([]() -> ArtworkCache::AlbumArtworkPaths { throw std::runtime_error("no list"); },
                                      [&reported](int, int) { reported = true; }));
    EXPECT_FALSE(reported);
}

// The warm's two threads, a tile's load and a stored cover can write one album's file at once.
TEST(FileReplacement, OverlappingWritersOfOnePathEachLandWholeAndLeaveNothingBeside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("album.jpg"));
    // The sizes and letters both differ, so a mixed result shows up: a long file partly
    // overwritten by the short one would have the wrong length or both letters in it.
    const QByteArray small(3000, 'a');
    const QByteArray large(90000, 'b');
    std::atomic<int> failures{0};
    auto writer = [&](const QByteArray& bytes) {
        // 300 rounds in each of two threads make the replacements overlap many times. Both threads
        // count into one atomic, because a lost race may show only as a failed replacement.
        for (int i = 0; i < 300; ++i) {
            if (!replaceFileContents(path, bytes))
                ++failures;
        }
    };
    std::thread first(writer, small);
    std::thread second(writer, large);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray landed = file.readAll();
    // Either writer may come last, so both contents are right. What is ruled out is any third one.
    EXPECT_TRUE(landed == small || landed == large) << landed.size();
    // A single name in the folder shows that no temporary file outlived the 600 replacements.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("album.jpg")});
}

} // namespace
} // namespace kavro
