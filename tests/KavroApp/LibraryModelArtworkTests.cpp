/*
 * Exercises how LibraryModel finds, caches and hands out album covers, over a temporary library
 * with real files on disk. The fixture writes track files and covers and inserts matching rows
 * straight into the database, so bootstrapCore() has to run before a track is added. Tests then
 * call the model and read the outcome from the artwork_cache table, the cached pictures and the
 * artwork revision. Warming is asynchronous: a test waits for the returned future, or for the
 * revision to move, before it looks at results. Several tests first call a model with no library
 * open and expect an empty or already finished answer.
 */
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include "LibraryCore/Artwork/ArtworkCache.h"

using namespace kavro;

namespace {

// Albums on disk under a registered folder: each track file is empty (no tags, no embedded art);
// an album with a cover has a cover.jpg beside its files.
class LibraryModelArtworkTest : public test::TemporaryLibraryTest {
protected:
    QString music() const { return root.filePath(QStringLiteral("music")); }

    // The album name doubles as the folder name, so tracks added for the same album share one
    // folder and one cover.jpg. Use addTrackIn() when an album has to span several folders.
    void addTrack(const QString& artist, const QString& album, const QString& file, bool withCover)
    {
        addTrackIn(album, artist, album, file, withCover ? std::optional<QColor>(Qt::red) : std::nullopt);
    }
    // Replaces a cover.jpg already in the folder, which must exist. The 300 pixel side is larger
    // than the 256 of a cached picture, so scaling is exercised too. JPEG is lossy, hence tests
    // compare colours by thresholds and not for equality.
    static void writeCover(const QString& folder, const QColor& colour)
    {
        QImage cover(300, 300, QImage::Format_RGB32);
        cover.fill(colour);
        cover.save(folder + QStringLiteral("/cover.jpg"), "JPEG");
    }
    // Creates the file, the optional cover and the rows that tie them to the library. The values
    // go into the SQL text as they are, so names passed here must not contain a single quote.
    void addTrackIn(const QString& folderName, const QString& artist, const QString& album, const QString& file,
                    std::optional<QColor> cover)
    {
        const QString folder = music() + u'/' + folderName;
        QDir().mkpath(folder);
        // Opening for writing is enough to create the empty file; the temporary QFile closes it at
        // the end of the statement. The folder must already be there.
        QFile(folder + u'/' + file).open(QIODevice::WriteOnly);
        if (cover)
            writeCover(folder, *cover);
        // Runs for every track added, so from the second one on the folder row is already present
        // and OR IGNORE lets the insert pass.
        sqlite(QStringLiteral("INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                              " VALUES ('%1', x'00', 'Music', 5, 1);").arg(music()));
        // The folder id is looked up by its prefix, not assumed, so the row above must be inserted
        // first. All four values are filled in by one arg() call, so a percent sign inside a path
        // is not taken for a placeholder.
        sqlite(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id)"
                              " VALUES ('%1', 'Song', '%2', '%3', 100, (SELECT id FROM library_folders WHERE path_prefix = '%4'));")
                   .arg(folder + u'/' + file, artist, album, music()));
    }
    // Finds a track by file name alone, so names must be unique within a test, whatever their
    // folders. The slash in the pattern keeps 1.mp3 from matching 11.mp3. With no matching row the
    // result is 0.
    qint64 trackId(const QString& file) const
    {
        return sqlite(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/%1'").arg(file)).toLongLong();
    }
};

TEST_F(LibraryModelArtworkTest, RepresentativeTrackPathIsTheFirstFileCaseInsensitively)
{
    LibraryModel closed;
    EXPECT_EQ(closed.representativeTrackPath(ArtworkKey{QStringLiteral("Artist"), QStringLiteral("Album")}), std::nullopt);

    LibraryModel model;
    model.bootstrapCore();
    // b.mp3 goes in first, so a lookup that followed insertion order would not return A.mp3.
    addTrack(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("b.mp3"), false);
    addTrack(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("A.mp3"), false);
    addTrack(QStringLiteral("Artist"), QStringLiteral("Album"), QStringLiteral("c.mp3"), false);
    struct Case {
        QString artist;
        QString album;
        std::optional<QString> path;
    };
    // The second case changes the letter case of both artist and album and must still find the
    // same file; the third names an album with no tracks.
    for (const Case& c : {Case{QStringLiteral("Artist"), QStringLiteral("Album"), music() + QStringLiteral("/Album/A.mp3")},
                          Case{QStringLiteral("artist"), QStringLiteral("ALBUM"), music() + QStringLiteral("/Album/A.mp3")},
                          Case{QStringLiteral("Artist"), QStringLiteral("Other"), std::nullopt}})
        EXPECT_EQ(model.representativeTrackPath(ArtworkKey{c.artist, c.album}), c.path) << c.album.toStdString();

    // With the table gone the query itself fails, and the caller must see that as no path.
    sqlite(QStringLiteral("DROP TABLE tracks;"));
    EXPECT_EQ(model.representativeTrackPath(ArtworkKey{QStringLiteral("Artist"), QStringLiteral("Album")}), std::nullopt);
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

    // Blocking the main thread is fine here because this future finishes without the event loop.
    // Turning the loop afterwards delivers whatever was posted to the main thread, so the signal
    // count is read only then.
    QFuture<void> warming = model.warmArtworkCache();
    warming.waitForFinished();
    QCoreApplication::processEvents();
    EXPECT_EQ(revisions, 1);
    // One row for two albums: the one without a picture leaves no entry in the cache table.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT artist, album FROM artwork_cache")), QStringLiteral("Artist|Covered"));

    const ArtworkKey key{QStringLiteral("Artist"), QStringLiteral("Covered")};
    EXPECT_EQ(model.nowPlayingArtworkPath(covered), model.artworkCache()->diskURL(key));
    EXPECT_EQ(QImage(model.artworkCache()->diskURL(key)).size(), QSize(256, 256));
    // Same tags as the covered track but another id, so an answer taken from the tags could not
    // tell the two apart.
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
    // Taken after the library is set up, so the checks below count only the bumps made by warming.
    const qint64 revision = model.indexing.artworkRevision();

    // It ends on the main thread, after the revision: the loop must turn.
    QFuture<void> warming = model.prewarmArtworkForQueueTracks({queued, bare, queued, bare});
    ASSERT_TRUE(QTest::qWaitFor([&] { return warming.isFinished(); }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT artist, album FROM artwork_cache")), QStringLiteral("Artist|Covered"));
    EXPECT_EQ(model.indexing.artworkRevision(), revision + 1) << "bumped once, back on the main thread";

    // The album is cached by now, so this run has nothing to add.
    warming = model.prewarmArtworkForQueueTracks({queued});
    ASSERT_TRUE(QTest::qWaitFor([&] { return warming.isFinished(); }));
    EXPECT_EQ(model.indexing.artworkRevision(), revision + 1) << "nothing new cached: no bump";
    EXPECT_TRUE(model.prewarmArtworkForQueueTracks({}).isFinished());
}

// The centre pixel's colour of the album's cached artwork, or none.
std::optional<QColor> cachedColour(LibraryModel& model, const QString& artist, const QString& album)
{
    // Reads through the same storage key the cache files its pictures under. Tests that
    // dereference the result rely on the album being cached already.
    const std::optional<QByteArray> jpeg = model.artworkCache()->cachedImageData(ArtworkKey::storageKey(artist, album));
    if (!jpeg)
        return std::nullopt;
    const QImage image = QImage::fromData(*jpeg);
    // Covers are one solid colour, so a single pixel well away from the edges stands for the whole
    // picture.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST_F(LibraryModelArtworkTest, PatchedTracksReExtractTheirAlbumsAndMoveTheRevisionOnce)
{
    LibraryModel model;
    EXPECT_TRUE(model.warmArtworkCachesForPatchedTrackIds({1}).isFinished()) << "no library: nothing to do";
    model.bootstrapCore();
    addTrack(QStringLiteral("Artist"), QStringLiteral("Covered"), QStringLiteral("1.mp3"), true);
    addTrack(QStringLiteral("Artist"), QStringLiteral("Other"), QStringLiteral("2.mp3"), true);
    const ArtworkKey covered{QStringLiteral("Artist"), QStringLiteral("Covered")};
    ASSERT_TRUE(model.artworkCache()->ensureCached(covered, music() + QStringLiteral("/Covered/1.mp3")));
    // A new cover older than the cached picture: only the eviction makes it count.
    writeCover(music() + QStringLiteral("/Covered"), Qt::blue);
    QFile cover(music() + QStringLiteral("/Covered/cover.jpg"));
    // setFileTime() needs an open file, and ReadWrite opens it without emptying the new cover.
    ASSERT_TRUE(cover.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cover.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    cover.close();
    ASSERT_TRUE(model.artworkCache()->ensureCached(covered, music() + QStringLiteral("/Covered/1.mp3")));
    ASSERT_GT(cachedColour(model, covered.artist, covered.album)->red(), 200) << "the red picture stays without eviction";

    const qint64 revision = model.indexing.artworkRevision();
    EXPECT_TRUE(model.warmArtworkCachesForPatchedTrackIds({}).isFinished());
    EXPECT_EQ(model.indexing.artworkRevision(), revision) << "no ids: no revision";

    // Two albums and one id with no track go in as one batch, which must move the revision by one
    // in total. Covered goes from red to blue, and Other, not cached before, gets its first
    // picture.
    QFuture<void> warming = model.warmArtworkCachesForPatchedTrackIds(
        {trackId(QStringLiteral("1.mp3")), trackId(QStringLiteral("2.mp3")), 999999});
    ASSERT_TRUE(QTest::qWaitFor([&] { return warming.isFinished(); }));
    EXPECT_GT(cachedColour(model, covered.artist, covered.album)->blue(), 200);
    EXPECT_LT(cachedColour(model, covered.artist, covered.album)->red(), 60);
    EXPECT_TRUE(cachedColour(model, QStringLiteral("Artist"), QStringLiteral("Other")));
    EXPECT_EQ(model.indexing.artworkRevision(), revision + 1);

    // An album nothing can be extracted from still moves the revision, once.
    warming = model.warmArtworkCachesForPatchedTrackIds({999999});
    ASSERT_TRUE(QTest::qWaitFor([&] { return warming.isFinished(); }));
    // Counted from the same starting value: one step for the batch above and one for this call.
    EXPECT_EQ(model.indexing.artworkRevision(), revision + 2);
}

TEST_F(LibraryModelArtworkTest, DelayedPatchedWarmRunsAfterItsDelayOnTheScheduler)
{
    // Declared before the model so that it is destroyed after it.
    ManualScheduler scheduler;
    LibraryModel model(scheduler);
    model.bootstrapCore();
    addTrack(QStringLiteral("Artist"), QStringLiteral("Covered"), QStringLiteral("1.mp3"), true);
    const qint64 revision = model.indexing.artworkRevision();
    // The empty list must not add a bump of its own: the wait below looks for exactly one.
    model.scheduleDelayedArtworkWarmForPatchedTrackIds({});
    model.scheduleDelayedArtworkWarmForPatchedTrackIds({trackId(QStringLiteral("1.mp3"))});
    // Brackets the delay from both sides: nothing is cached at 0.41, and the further 0.01 brings
    // the clock to 0.42, where the warm must start.
    scheduler.advance(0.41);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), QStringLiteral("0"));
    scheduler.advance(0.01);
    // Advancing the scheduler only starts the warm; the result arrives later, so the event loop
    // has to turn until the revision moves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.indexing.artworkRevision() == revision + 1; }));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT artist, album FROM artwork_cache")), QStringLiteral("Artist|Covered"));
}

TEST_F(LibraryModelArtworkTest, EmbeddingFindsTheAlbumsPictureInAPeerFolder)
{
    LibraryModel model;
    EXPECT_EQ(model.browseCachedArtworkJPEG(1), std::nullopt);
    model.bootstrapCore();
    // One album over two folders: only the second disc's folder holds a cover.
    addTrackIn(QStringLiteral("Disc 1"), QStringLiteral("Artist"), QStringLiteral("Split"), QStringLiteral("a.mp3"), std::nullopt);
    addTrackIn(QStringLiteral("Disc 1"), QStringLiteral("Artist"), QStringLiteral("Split"), QStringLiteral("b.mp3"), std::nullopt);
    addTrackIn(QStringLiteral("Disc 2"), QStringLiteral("Artist"), QStringLiteral("Split"), QStringLiteral("c.mp3"), Qt::green);
    addTrackIn(QStringLiteral("Lone"), QStringLiteral("Artist"), QStringLiteral("Lone"), QStringLiteral("d.mp3"), std::nullopt);
    const qint64 first = trackId(QStringLiteral("a.mp3"));

    // Starting from a.mp3, the album's index gives a, b and c, and the folder beside it gives b
    // again. The list still holds three paths, while the two counts below are taken before
    // duplicates are dropped.
    const auto candidates = LibraryModel::artworkHarvestCandidatePaths(*model.repository(), model.repository()->fetchTrack(first));
    EXPECT_EQ(candidates.paths, (QStringList{music() + QStringLiteral("/Disc 1/a.mp3"), music() + QStringLiteral("/Disc 1/b.mp3"),
                                             music() + QStringLiteral("/Disc 2/c.mp3")}))
        << "own file first, each file once";
    EXPECT_EQ(candidates.indexedAlbumPathsRawCount, 3);
    EXPECT_EQ(candidates.folderNeighborAudioCount, 1);

    // The track files hold no picture, so the green one can only come from the cover beside c.mp3
    // in the other folder.
    const QFuture<std::optional<QByteArray>> extracted = model.extractJPEGForEmbedScanningAlbumPeers(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return extracted.isFinished(); }));
    ASSERT_TRUE(extracted.result());
    EXPECT_GT(QImage::fromData(*extracted.result()).pixelColor(128, 128).green(), 200);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM artwork_cache")), QStringLiteral("0")) << "extraction caches nothing";
    EXPECT_EQ(model.browseCachedArtworkJPEG(first), std::nullopt);

    // Unlike the extraction above, this call stores what it finds, so the cached lookup that was
    // empty a moment ago now answers.
    const QFuture<void> ready = model.ensureBrowseArtworkJPEGReadyForEmbed(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready.isFinished(); }));
    const std::optional<QByteArray> cached = model.browseCachedArtworkJPEG(first);
    ASSERT_TRUE(cached);
    EXPECT_GT(QImage::fromData(*cached).pixelColor(128, 128).green(), 200);

    // An album with no picture in any folder and an id with no track both finish with an empty
    // result, and neither leaves anything in the cache.
    for (const qint64 id : {trackId(QStringLiteral("d.mp3")), qint64(999999)}) {
        const QFuture<std::optional<QByteArray>> none = model.extractJPEGForEmbedScanningAlbumPeers(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return none.isFinished(); }));
        EXPECT_EQ(none.result(), std::nullopt) << id;
        EXPECT_EQ(model.browseCachedArtworkJPEG(id), std::nullopt) << id;
    }
}

} // namespace
