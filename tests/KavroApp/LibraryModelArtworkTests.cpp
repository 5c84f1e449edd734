#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

using namespace kavro;

namespace {

// Albums on disk under a registered folder: each track file is empty (no tags, no embedded art);
// an album with a cover has a cover.jpg beside its files.
class LibraryModelArtworkTest : public test::TemporaryLibraryTest {
protected:
    QString music() const { return root.filePath(QStringLiteral("music")); }

    void addTrack(const QString& artist, const QString& album, const QString& file, bool withCover)
    {
        const QString folder = music() + u'/' + album;
        QDir().mkpath(folder);
        QFile(folder + u'/' + file).open(QIODevice::WriteOnly);
        if (withCover) {
            QImage cover(300, 300, QImage::Format_RGB32);
            cover.fill(Qt::red);
            cover.save(folder + QStringLiteral("/cover.jpg"), "JPEG");
        }
        sqlite(QStringLiteral("INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                              " VALUES ('%1', x'00', 'Music', 5, 1);").arg(music()));
        sqlite(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
                              " VALUES ('%1', 'Song', '%2', '%3', 100, (SELECT id FROM library_folders WHERE path_prefix = '%4'));")
                   .arg(folder + u'/' + file, artist, album, music()));
    }
    qint64 trackId(const QString& file) const
    {
        return sqlite(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/%1'").arg(file)).toLongLong();
    }
};

TEST_F(LibraryModelArtworkTest, RepresentativeTrackPathIsTheFirstFileCaseInsensitively)
{
    LibraryModel closed;
    EXPECT_EQ(closed.representativeTrackPath(QStringLiteral("Artist"), QStringLiteral("Album")), std::nullopt);

    LibraryModel model;
    model.bootstrapCore();
    addTrack(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("b.mp3"), false);
    addTrack(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("A.mp3"), false);
    addTrack(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("c.mp3"), false);
    struct Case {
        QString artist;
        QString album;
        std::optional<QString> path;
    };
    for (const Case& c : {Case{QStringLiteral("Artist"), QStringLiteral("Album"), music() + QStringLiteral("/Album/A.mp3")},
                          Case{QStringLiteral("artist"), QStringLiteral("ALBUM"), music() + QStringLiteral("/Album/A.mp3")},
                          Case{QStringLiteral("Artist"), QStringLiteral("Other"), std::nullopt}})
        EXPECT_EQ(model.representativeTrackPath(c.artist, c.album), c.path) << c.album.toStdString();

    sqlite(QStringLiteral("DROP TABLE tracks;"));
    EXPECT_EQ(model.representativeTrackPath(QStringLiteral("Artist"), QStringLiteral("Album")), std::nullopt);
}

TEST_F(LibraryModelArtworkTest, WarmingCachesEveryAlbumAndGivesTheNowPlayingCover)
{
    LibraryModel model;
    EXPECT_TRUE(model.warmArtworkCache().isFinished()); // no library: nothing to do
    model.bootstrapCore();
    addTrack(QStringLiteral("Artist"), QStringLiteral("Covered"), QStringLiteral("1.mp3"), true);
    addTrack(QStringLiteral("Artist"), QStringLiteral("Bare"), QStringLiteral("2.mp3"), false);
    int revisions = 0;
    QObject::connect(&model.artworkWarmer, &ArtworkCacheWarmer::artworkRevisionChanged, [&revisions] { ++revisions; });

    Track covered;
    covered.id = trackId(QStringLiteral("1.mp3"));
    covered.artist = QStringLiteral("Tag artist"); // the browse album, not the tags, picks the cover
    covered.album = QStringLiteral("Tag album");
    EXPECT_EQ(model.nowPlayingArtworkPath(covered), std::nullopt);

    QFuture<void> warming = model.warmArtworkCache();
    warming.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(revisions, 1);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT artist, album FROM artwork_cache")), QStringLiteral("Artist|Covered"));

    const ArtworkKey key{QStringLiteral("Artist"), QStringLiteral("Covered")};
    EXPECT_EQ(model.nowPlayingArtworkPath(covered), model.artworkCache()->diskURL(key));
    EXPECT_EQ(QImage(model.artworkCache()->diskURL(key)).size(), QSize(256, 256));
    Track bare = covered;
    bare.id = trackId(QStringLiteral("2.mp3"));
    EXPECT_EQ(model.nowPlayingArtworkPath(bare), std::nullopt);
}

TEST_F(LibraryModelArtworkTest, QueueWarmCachesEachQueuedAlbumOnceFromItsOwnFiles)
{
    LibraryModel model;
    Track queued;
    queued.artist = QStringLiteral("Artist");
    queued.album = QStringLiteral("Covered");
    queued.path = QStringLiteral("/gone/1.mp3"); // moved away: the album's own files are tried next
    EXPECT_TRUE(model.prewarmArtworkForQueueTracks({queued}).isFinished()) << "no library: nothing to do";
    model.bootstrapCore();
    addTrack(QStringLiteral("Artist"), QStringLiteral("Covered"), QStringLiteral("1.mp3"), true);
    addTrack(QStringLiteral("Artist"), QStringLiteral("Bare"), QStringLiteral("2.mp3"), false);
    Track bare = queued;
    bare.album = QStringLiteral("Bare");
    bare.path = music() + QStringLiteral("/Bare/2.mp3");
    const qint64 revision = model.indexing.artworkRevision();

    // It ends on the main thread, after the revision: the loop must turn.
    QFuture<void> warming = model.prewarmArtworkForQueueTracks({queued, bare, queued, bare});
    ASSERT_TRUE(QTest::qWaitFor([&] { return warming.isFinished(); }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT artist, album FROM artwork_cache")), QStringLiteral("Artist|Covered"));
    EXPECT_EQ(model.indexing.artworkRevision(), revision + 1) << "bumped once, back on the main thread";

    warming = model.prewarmArtworkForQueueTracks({queued});
    ASSERT_TRUE(QTest::qWaitFor([&] { return warming.isFinished(); }));
    EXPECT_EQ(model.indexing.artworkRevision(), revision + 1) << "nothing new cached: no bump";
    EXPECT_TRUE(model.prewarmArtworkForQueueTracks({}).isFinished());
}

} // namespace
