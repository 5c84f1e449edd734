// The folder indexer: progress sequence, batches, read failures, consensus deferral, cancellation,
// read width, and re-runs, over generated tagged files (ffmpeg and mutagen) or a fake tag reader.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <QSet>
#include <ostream>
#include <thread>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataFieldSuggestionKind.h"
#include "LibraryCore/Database/TrackBulkLoadIndexes.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Indexing/IndexedTrackRecord.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/TagReadingError.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryDatabaseTestSupport.h"
#include "TagFixtures.h"
#include "Support/FreedHeap.h"
#include "Support/LibraryFixtures.h"

namespace kavro {
namespace {

using P = IndexingPhase;

// What a progress report says, without the rate and the start time.
struct Step {
    P phase;
    int completed;
    int total;
    std::optional<QString> detail;
    friend bool operator==(const Step&, const Step&) = default;
    friend void PrintTo(const Step& s, std::ostream* os)
    {
        *os << "(" << toText(s.phase).toStdString() << ", " << s.completed << ", " << s.total << ", "
            << (s.detail ? '"' + s.detail->toStdString() + '"' : std::string("none")) << ")";
    }
};

struct RunOutcome {
    std::optional<IndexingResult> result;
    std::exception_ptr error;
    QList<IndexingProgress> reports;
    bool deliveredOnMainThread = true;

    QList<Step> steps() const
    {
        QList<Step> out;
        for (const IndexingProgress& p : reports)
            out.append({p.phase, p.completed, p.total, p.detail});
        return out;
    }
};

// Runs one indexing call to its end. Reports reach the test thread by queued calls; onWorker (when
// given) sees each report first, on the indexer's thread.
RunOutcome runIndexer(LibraryIndexer& indexer, const QString& folder, std::optional<qint64> folderId,
                      std::function<void(const IndexingProgress&)> onWorker = {})
{
    RunOutcome outcome;
    QObject context;
    const LibraryIndexer::ProgressHandler delivered = LibraryIndexer::progressDeliveredTo(&context, [&](const IndexingProgress& p) {
        outcome.deliveredOnMainThread = outcome.deliveredOnMainThread && QThread::currentThread() == qApp->thread();
        outcome.reports.append(p);
    });
    QFuture<IndexingResult> future = indexer.indexFolder(folder, folderId, [&, delivered](const IndexingProgress& p) {
        if (onWorker)
            onWorker(p);
        delivered(p);
    });
    try {
        future.waitForFinished(); // rethrows the run's error
        outcome.result = future.result();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    QCoreApplication::processEvents(); // the queued reports
    return outcome;
}

bool isCancellation(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const IndexingCancelledError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// A library database on disk (so the sqlite3 shell can read it) with one registered folder.
struct Library {
    QTemporaryDir dir;
    QString databasePath = dir.filePath(QStringLiteral("library.sqlite"));
    QString musicPath = dir.filePath(QStringLiteral("Music"));
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
    qint64 folderId = 0;

    Library()
    {
        QDir().mkpath(musicPath);
        database = LibraryDatabase::open(databasePath);
        repository = std::make_shared<LibraryRepository>(database);
        folderId = repository->insertLibraryFolder(musicPath, FolderAccessToken::create(musicPath).encoded(), QStringLiteral("Music"));
    }

    QString sql(const QString& query) const { return test::sqliteShell({databasePath, query}).trimmed(); }
    // Every stored row the indexer can touch, as the sqlite3 shell prints them.
    QString tablesDump() const
    {
        return sql(QStringLiteral("SELECT * FROM tracks ORDER BY id; SELECT * FROM browse_artists ORDER BY id;"
                                  " SELECT * FROM browse_albums ORDER BY id; SELECT * FROM track_analysis ORDER BY track_id;"));
    }
};

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// A file made one byte longer: its size changes, so a rescan reads it again.
void grow(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append)) << path.toStdString();
    file.write("x");
}

// Empty files "Album K/NN.mp3" for the fake reader, twelve to an album.
void makeEmptyFiles(const QString& root, int count)
{
    for (int i = 0; i < count; ++i)
        touch(QStringLiteral("%1/Album %2/%3.mp3").arg(root).arg(i / 12, 3, 10, QChar(u'0')).arg(i, 4, 10, QChar(u'0')));
}

// A tag reader that needs no audio: the title is the file name, the album its folder's name;
// files whose name contains "bad" cannot be read.
AudioMetadataReader::ReadBundle fakeRead(const QString& path, const QString& = {})
{
    const QFileInfo info(path);
    if (info.fileName().contains(QStringLiteral("bad")))
        throw TagReadingError(TagReadingError::Kind::DurationUnavailable, QStringLiteral("Cannot open ") + info.fileName());
    AudioMetadataReader::ReadBundle bundle;
    bundle.title = info.completeBaseName();
    bundle.artist = QStringLiteral("Fake Artist");
    bundle.album = info.dir().dirName();
    bundle.duration = 1;
    return bundle;
}

// Tags by path below the library folder, laid over a fake read; an unset album keeps the folder's name.
struct PathTags {
    QString artist;
    std::optional<QString> albumArtist;
    std::optional<QString> album;
};
using PathTagTable = std::shared_ptr<QHash<QString, PathTags>>;

// A reader per library folder that gives each file the tags the table holds for it.
auto pathTagReader(const PathTagTable& tags)
{
    return [tags](const QString& root) {
        return [tags, root](const QString& path, const QString&) {
            AudioMetadataReader::ReadBundle bundle = fakeRead(path);
            const PathTags t = tags->value(path.mid(root.size() + 1));
            bundle.artist = t.artist;
            bundle.albumArtist = t.albumArtist;
            if (t.album)
                bundle.album = *t.album;
            return bundle;
        };
    };
}

// --- Generated tagged files through the production tag reader ---

class LibraryIndexerTagged : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_folder = new test::LibraryFixture(test::libraryFixture(QStringLiteral("Tagged/Music"), 251, 1)); }
    static void TearDownTestSuite()
    {
        delete s_folder;
        s_folder = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(s_folder->failure.isEmpty()) << s_folder->failure.toStdString(); }

    static QString folder() { return s_folder->folder; }
    static qint64 registerFolder(Library& library)
    {
        return library.repository->insertLibraryFolder(folder(), FolderAccessToken::create(folder()).encoded(), QStringLiteral("Tagged"));
    }

    static inline test::LibraryFixture* s_folder = nullptr;
};

TEST_F(LibraryIndexerTagged, IndexesAFolderInTwoBatchesWithOneFailureAndARerunChangesNothing)
{
    Library library;
    const qint64 folderId = registerFolder(library);
    LibraryIndexer indexer(library.repository);
    const RunOutcome first = runIndexer(indexer, folder(), folderId);
    ASSERT_TRUE(first.result) << "the run failed";
    EXPECT_TRUE(first.deliveredOnMainThread);

    // 252 files: 251 readable (albums 0 to 20) and one corrupt. The in-loop batch is written when
    // the 250th readable file arrives, which is read 250 or 251 depending on when the corrupt
    // file's read finished; the final batch of one record is written without a report.
    QList<Step> steps = first.steps();
    ASSERT_EQ(steps.size(), 9);
    const int batchAt = steps[5].completed;
    EXPECT_TRUE(batchAt == 250 || batchAt == 251) << batchAt;
    const QList<Step> expected{
        {P::scanningFiles, 0, 0, std::nullopt},
        {P::readingMetadata, 0, 252, std::nullopt},
        {P::readingMetadata, 64, 252, std::nullopt},
        {P::readingMetadata, 128, 252, std::nullopt},
        {P::readingMetadata, 192, 252, std::nullopt},
        {P::readingMetadata, batchAt, 252, QStringLiteral("21 albums in library")},
        {P::finalizingBrowseFacets, 252, 252, QStringLiteral("Checking folder metadata…")},
        {P::finalizingBrowseFacets, 252, 252, QStringLiteral("Updating browse index (21 albums)…")},
        {P::finished, 252, 252, std::nullopt},
    };
    EXPECT_EQ(steps, expected);
    for (const IndexingProgress& p : first.reports) {
        EXPECT_EQ(p.sessionStartedAt, first.reports.first().sessionStartedAt);
        const bool rated = p.phase == P::finished || (p.phase == P::readingMetadata && p.completed > 0);
        EXPECT_EQ(p.filesPerSecond > 0, rated) << toText(p.phase).toStdString() << " " << p.completed;
    }

    const IndexingResult& result = *first.result;
    EXPECT_EQ(result.discoveredCount, 252);
    EXPECT_EQ(result.indexedCount, 251);
    ASSERT_EQ(result.readFailures.size(), 1);
    EXPECT_EQ(result.readFailures[0].path, folder() + u'/' + s_folder->corrupt[0]);
    EXPECT_FALSE(result.readFailures[0].message.isEmpty());
    EXPECT_FALSE(result.deferredConsensusPathPrefix);
    EXPECT_FALSE(result.deferredConsensusLibraryFolderId);

    // The stored rows, read by the sqlite3 shell: one per readable file, titles from the tags.
    library.repository->replaceIndexingFailures(folderId, result.readFailures);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT album), SUM(library_folder_id = %1) FROM tracks").arg(folderId)),
              "251|21|251");
    EXPECT_EQ(library.sql(QStringLiteral("SELECT path FROM indexing_failures")), folder() + u'/' + s_folder->corrupt[0]);
    const QStringList rows = library.sql(QStringLiteral("SELECT path, title, album, artist, track_number, year FROM tracks")).split(u'\n');
    ASSERT_EQ(rows.size(), 251);
    for (const QString& row : rows) {
        const QStringList cells = row.split(u'|');
        ASSERT_EQ(cells.size(), 6) << row.toStdString();
        const int i = QFileInfo(cells[0]).completeBaseName().section(u' ', -1).toInt();
        EXPECT_EQ(cells[1], QStringLiteral("Song %1").arg(i)) << row.toStdString();
        EXPECT_EQ(cells[2], QStringLiteral("Album %1").arg(i / 12, 3, 10, QChar(u'0')));
        EXPECT_EQ(cells[3], QStringLiteral("Artist %1").arg(i / 48, 2, 10, QChar(u'0')));
        EXPECT_EQ(cells[4].toInt(), i % 12 + 1);
        EXPECT_EQ(cells[5].toInt(), 1970 + (i / 12) % 50);
    }
    library.repository->albums();
    EXPECT_EQ(library.repository->cachedBrowseForeignKeyCoverage(), true);

    const QString before = library.tablesDump();
    const RunOutcome second = runIndexer(indexer, folder(), folderId);
    ASSERT_TRUE(second.result);
    EXPECT_EQ(second.result->indexedCount, 251);
    EXPECT_EQ(second.result->readFailures, result.readFailures);
    EXPECT_EQ(library.tablesDump(), before);
}

TEST_F(LibraryIndexerTagged, CancellingMidRunKeepsWholeBatchesAndTheNextRunCompletes)
{
    Library library;
    const qint64 folderId = registerFolder(library);
    LibraryIndexer indexer(library.repository);
    // The cached coverage of the empty library says "covered"; a committed batch must reset it.
    EXPECT_TRUE(library.repository->albums().isEmpty());
    EXPECT_EQ(library.repository->cachedBrowseForeignKeyCoverage(), true);

    // Cancel on the worker as soon as the first batch has been written: the next finished read stops the run.
    const RunOutcome cancelled = runIndexer(indexer, folder(), folderId, [&](const IndexingProgress& p) {
        if (p.detail && p.phase == P::readingMetadata)
            indexer.cancel();
    });
    EXPECT_FALSE(cancelled.result);
    EXPECT_TRUE(isCancellation(cancelled.error));
    ASSERT_FALSE(cancelled.reports.isEmpty());
    EXPECT_EQ(cancelled.reports.last().phase, P::readingMetadata);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks")), "250");
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM track_analysis")), "250");
    EXPECT_EQ(library.repository->cachedBrowseForeignKeyCoverage(), std::nullopt);
    // The browse lists fall back to the grouped form and show every committed track.
    qint64 listed = 0;
    for (const AlbumSummary& album : library.repository->albums())
        listed += album.trackCount;
    EXPECT_EQ(listed, 250);

    const RunOutcome next = runIndexer(indexer, folder(), folderId);
    ASSERT_TRUE(next.result);
    EXPECT_EQ(next.reports.last().phase, P::finished);
    EXPECT_EQ(next.result->indexedCount, 251);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT path) FROM tracks")), "251|251");
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_artist_id IS NULL OR browse_album_id IS NULL")), "0");
}

// --- The fake tag reader over empty files ---

// Untagged files read through the production tag reader: the folders that hold the library name no artist
// or album, the folders inside it still do.
TEST(LibraryIndexerRun, LibraryFolderAndAboveAreNotReadAsArtistOrAlbum)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    Library library;
    const QString untagged = fixtures + QStringLiteral("/untagged.mp3");
    ASSERT_TRUE(QDir().mkpath(library.musicPath + QStringLiteral("/Band/Record")));
    ASSERT_TRUE(QFile::copy(untagged, library.musicPath + QStringLiteral("/01 Loose.mp3")));
    ASSERT_TRUE(QFile::copy(untagged, library.musicPath + QStringLiteral("/Band/Record/02 Kept.mp3")));
    LibraryIndexer indexer(library.repository);
    const RunOutcome run = runIndexer(indexer, library.musicPath + u'/', library.folderId);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->indexedCount, 2);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT artist, album, title, track_number FROM tracks ORDER BY title")),
              QStringLiteral("Band|Record|Kept|2\nUnknown Artist|Unknown Album|Loose|1"));
}

TEST(LibraryIndexerRun, ProgressSequencesByFolderShape)
{
    struct Case {
        const char* name;
        int readable;
        int unreadable;
        QList<Step> expected; // "#" in a detail stands for the touched album count
    };
    const QString check = QStringLiteral("Checking folder metadata…");
    const QList<Case> cases{
        {"empty", 0, 0, {{P::scanningFiles, 0, 0, {}}, {P::finished, 0, 0, {}}}},
        {"64 readable", 64, 0,
         {{P::scanningFiles, 0, 0, {}}, {P::readingMetadata, 0, 64, {}}, {P::finalizingBrowseFacets, 64, 64, check},
          {P::finalizingBrowseFacets, 64, 64, QStringLiteral("Updating browse index (6 albums)…")}, {P::finished, 64, 64, {}}}},
        {"250 readable", 250, 0,
         {{P::scanningFiles, 0, 0, {}}, {P::readingMetadata, 0, 250, {}}, {P::readingMetadata, 64, 250, {}},
          {P::readingMetadata, 128, 250, {}}, {P::readingMetadata, 192, 250, {}},
          {P::readingMetadata, 250, 250, QStringLiteral("21 albums in library")}, {P::finalizingBrowseFacets, 250, 250, check},
          {P::finalizingBrowseFacets, 250, 250, QStringLiteral("Updating browse index (21 albums)…")}, {P::finished, 250, 250, {}}}},
        {"every file unreadable", 0, 5,
         {{P::scanningFiles, 0, 0, {}}, {P::readingMetadata, 0, 5, {}}, {P::finalizingBrowseFacets, 5, 5, check},
          {P::finished, 5, 5, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        makeEmptyFiles(library.musicPath, c.readable);
        for (int i = 0; i < c.unreadable; ++i)
            touch(QStringLiteral("%1/Bad/bad %2.flac").arg(library.musicPath).arg(i));
        touch(library.musicPath + QStringLiteral("/notes.txt"));
        const QString emptyDump = library.tablesDump();
        LibraryIndexer indexer(library.repository, fakeRead);
        const RunOutcome run = runIndexer(indexer, library.musicPath, library.folderId);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.steps(), c.expected);
        EXPECT_EQ(run.result->discoveredCount, c.readable + c.unreadable);
        EXPECT_EQ(run.result->indexedCount, c.readable);
        EXPECT_EQ(run.result->failedCount(), c.unreadable);
        for (const IndexingReadFailure& failure : run.result->readFailures)
            EXPECT_EQ(failure.message, QStringLiteral("Cannot open ") + QFileInfo(failure.path).fileName());
        EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks")), QString::number(c.readable));
        if (c.readable == 0) {
            EXPECT_EQ(library.tablesDump(), emptyDump);
        }
    }
}

TEST(LibraryIndexerRun, ConsensusIsDeferredFrom2000Files)
{
    Library library;
    makeEmptyFiles(library.musicPath, 2000);
    LibraryIndexer indexer(library.repository, fakeRead);
    indexer.setAlignsFolderSpellings(true);
    // The folder is given with a trailing "/" and a "." step: the deferred prefix is standardised.
    const RunOutcome run = runIndexer(indexer, library.musicPath + QStringLiteral("/./"), library.folderId);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.result->indexedCount, 2000);
    EXPECT_EQ(run.result->deferredConsensusPathPrefix, library.musicPath);
    EXPECT_EQ(run.result->deferredConsensusLibraryFolderId, library.folderId);
    const QList<Step> steps = run.steps();
    ASSERT_GE(steps.size(), 3);
    EXPECT_EQ(steps[steps.size() - 3], (Step{P::finalizingBrowseFacets, 2000, 2000, QStringLiteral("Updating browse index…")}));
    EXPECT_EQ(steps[steps.size() - 2].detail, QStringLiteral("Updating browse index (167 albums)…"));
    // Eight full batches, all written inside the loop (250 ... 2000) and each reported once.
    int batchReports = 0;
    for (const Step& s : steps)
        batchReports += s.phase == P::readingMetadata && s.completed % 250 == 0 && s.completed > 0;
    EXPECT_EQ(batchReports, 8);

    // 1999 files reconcile inside the run.
    QFile::remove(QStringLiteral("%1/Album 166/1999.mp3").arg(library.musicPath));
    const RunOutcome smaller = runIndexer(indexer, library.musicPath, std::nullopt);
    ASSERT_TRUE(smaller.result);
    EXPECT_FALSE(smaller.result->deferredConsensusPathPrefix);
    EXPECT_FALSE(smaller.result->deferredConsensusLibraryFolderId);
    // The deleted file's row stays: a run never deletes rows.
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks")), "2000");
}

// A first scan of many files stores its rows before the tracks' secondary indexes and builds them
// after its last batch: meanwhile every stored row can be searched (its full-text row goes in with
// it); afterwards the schema is a fresh library's. A rescan, which adds no rows, keeps them all
// along, and a first scan cancelled midway builds them before it ends.
TEST(LibraryIndexerRun, AFirstScanOfManyFilesBuildsTheTrackIndexesAfterItsRows)
{
    const auto missing = [](const Library& library) {
        return library.database->dbWriter->read([](Connection& db) { return TrackBulkLoadIndexes::missing(db); });
    };
    // Runs probe once, on the indexer's thread, when more than a batch is stored.
    const auto whileReading = [](const std::function<void()>& probe) {
        auto probed = std::make_shared<bool>(false);
        return [probe, probed](const IndexingProgress& p) {
            if (p.phase == P::readingMetadata && p.completed >= 300 && !*probed) {
                *probed = true;
                probe();
            }
        };
    };
    // The catalogue by name: indexes made again come after the others in the file.
    const QString catalogue = QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name;");
    const QString fresh = Library().sql(catalogue);

    Library library;
    makeEmptyFiles(library.musicPath, 600);
    LibraryIndexer indexer(library.repository, fakeRead);
    QStringList missingWhileReading;
    std::pair<qint64, qint64> storedAndFound;
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId, whileReading([&] {
                    missingWhileReading = missing(library);
                    storedAndFound = library.database->dbWriter->read([](Connection& db) {
                        return std::pair{*db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")),
                                         *db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks_fts WHERE tracks_fts MATCH 'album'"))};
                    });
                })).result);
    EXPECT_EQ(missingWhileReading, TrackBulkLoadIndexes::names());
    EXPECT_GE(storedAndFound.first, LibraryIndexer::batchSize);
    EXPECT_EQ(storedAndFound.second, storedAndFound.first);
    EXPECT_TRUE(missing(library).isEmpty());
    EXPECT_EQ(library.sql(catalogue).toStdString(), fresh.toStdString());
    EXPECT_EQ(library.sql(QStringLiteral("INSERT INTO tracks_fts(tracks_fts, rank) VALUES('integrity-check', 1); PRAGMA integrity_check;")),
              "ok");
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*), COUNT(browse_album_id) FROM tracks")), "600|600");

    QStringList missingInRescan{QStringLiteral("not probed")};
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId,
                           whileReading([&] { missingInRescan = missing(library); }))
                    .result);
    EXPECT_EQ(missingInRescan, QStringList());

    Library cancelledFirst;
    makeEmptyFiles(cancelledFirst.musicPath, 600);
    LibraryIndexer cancelling(cancelledFirst.repository, fakeRead);
    const RunOutcome cancelled =
        runIndexer(cancelling, cancelledFirst.musicPath, cancelledFirst.folderId, whileReading([&] { cancelling.cancel(); }));
    ASSERT_TRUE(isCancellation(cancelled.error));
    EXPECT_TRUE(missing(cancelledFirst).isEmpty());
    EXPECT_EQ(cancelledFirst.sql(catalogue).toStdString(), fresh.toStdString());
}

TEST(LibraryIndexerRun, LibraryCorrectionsStayWhenASiblingFileChanges)
{
    // Two folders: in "Abbey Road" three files say Alpha and two spell it "Al-pha", so consensus
    // makes the two "Al-pha" tracks Alpha in the library; "Quiet" agrees with itself.
    Library library;
    const QString abbeyRoad = library.musicPath + QStringLiteral("/Abbey Road");
    for (int i = 1; i <= 5; ++i)
        touch(abbeyRoad + QStringLiteral("/0%1.mp3").arg(i));
    for (int i = 1; i <= 3; ++i)
        touch(library.musicPath + QStringLiteral("/Quiet/0%1.mp3").arg(i));
    // The file tags, by file name; the reader is called on reader threads while a run goes on.
    auto artists = std::make_shared<QHash<QString, QString>>(
        QHash<QString, QString>{{QStringLiteral("04.mp3"), QStringLiteral("Al-pha")}, {QStringLiteral("05.mp3"), QStringLiteral("Al-pha")}});
    LibraryIndexer indexer(library.repository, [artists](const QString& path, const QString&) {
        AudioMetadataReader::ReadBundle bundle = fakeRead(path);
        bundle.artist = artists->value(QFileInfo(path).fileName(), QStringLiteral("Alpha"));
        return bundle;
    });
    indexer.setAlignsFolderSpellings(true);
    std::mutex mutex;
    QList<QSet<QString>> commits;
    library.database->dbWriter->addCommitObserver([&](const QSet<QString>& tables) {
        std::lock_guard lock(mutex);
        commits.append(tables);
    });
    const QString abbeyArtists = QStringLiteral("SELECT artist FROM tracks WHERE path LIKE '%/Abbey Road/%' ORDER BY path");
    const QString auditBatches = QStringLiteral("SELECT COUNT(DISTINCT batch_id), COUNT(*) FROM metadata_patch_audit");

    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result);
    EXPECT_EQ(library.sql(abbeyArtists), QStringLiteral("Alpha\nAlpha\nAlpha\nAlpha\nAlpha"));
    EXPECT_EQ(library.sql(auditBatches), QStringLiteral("1|2"));

    // Unchanged rescans: the whole database, as the sqlite3 shell dumps it, stays byte for byte,
    // and no commit tells the observers that anything changed.
    const QString before = library.sql(QStringLiteral(".dump"));
    ASSERT_TRUE(before.contains(QStringLiteral("CREATE TABLE")));
    commits.clear();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const RunOutcome rescan = runIndexer(indexer, library.musicPath, library.folderId);
        ASSERT_TRUE(rescan.result);
        EXPECT_EQ(rescan.result->indexedCount, 8);
        EXPECT_EQ(library.sql(QStringLiteral(".dump")), before);
        std::lock_guard lock(mutex);
        EXPECT_TRUE(commits.isEmpty()) << QStringList(commits.value(0).cbegin(), commits.value(0).cend()).join(u',').toStdString();
    }

    // The user retags 01 to "Al-pha": only 01 is read again; its siblings keep what the library says
    // (the corrected 04 and 05 included), so consensus aligns the one newcomer with its folder. The
    // other folder is not rewritten.
    const QString quietRows = library.sql(QStringLiteral("SELECT * FROM tracks WHERE path LIKE '%/Quiet/%' ORDER BY path"));
    artists->insert(QStringLiteral("01.mp3"), QStringLiteral("Al-pha"));
    ASSERT_NO_FATAL_FAILURE(grow(abbeyRoad + QStringLiteral("/01.mp3")));
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result);
    EXPECT_EQ(library.sql(abbeyArtists), QStringLiteral("Alpha\nAlpha\nAlpha\nAlpha\nAlpha"));
    EXPECT_EQ(library.sql(auditBatches), QStringLiteral("2|3"));
    EXPECT_EQ(library.sql(QStringLiteral("SELECT * FROM tracks WHERE path LIKE '%/Quiet/%' ORDER BY path")), quietRows);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_artist_id IS NULL OR browse_album_id IS NULL")), "0");

    // A fix made in the library only stays when a sibling file changes and the folder is rescanned.
    const qint64 second = library.sql(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/Quiet/02.mp3'")).toLongLong();
    MetadataPatchItem fix{.trackId = second};
    fix.patch.title = QStringLiteral("Fixed in the library");
    library.repository->applyMetadataPatches({fix}, MetadataPatchApplyAuditContext::newBatch(QStringLiteral("test")));
    ASSERT_NO_FATAL_FAILURE(grow(library.musicPath + QStringLiteral("/Quiet/01.mp3")));
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT title FROM tracks WHERE id = %1").arg(second)), QStringLiteral("Fixed in the library"));
}

// A scan of 600 files in 50 albums stores its first batches before the finish is known to be the
// whole-library pass, and gives the later ones their browse keys as they are stored. Whatever the
// scans add, retag, move or leave behind, the library ends as the same scans leave it when every
// key waits for that pass: the same rows, headliners, artists and albums, read with sqlite3.
TEST(LibraryIndexerRun, BrowseKeysGivenWhileReadingEndAsTheWholeLibraryFinishLeavesThem)
{
    // File tags by path below the library folder: the album is the folder's name unless moved.
    using Tags = PathTags;
    auto tags = std::make_shared<QHash<QString, Tags>>();
    const auto reader = pathTagReader(tags);
    const auto addFiles = [&](const QStringList& roots, int firstAlbum, int albums) {
        for (int album = firstAlbum; album < firstAlbum + albums; ++album) {
            for (int track = 0; track < 12; ++track) {
                const QString relative = QStringLiteral("Album %1/%2.mp3").arg(album, 3, 10, QChar(u'0')).arg(track, 2, 10, QChar(u'0'));
                tags->insert(relative, {QStringLiteral("Artist %1").arg(album % 9), std::nullopt, std::nullopt});
                for (const QString& root : roots)
                    touch(root + u'/' + relative);
            }
        }
    };
    // Retags a file: its size changes, so a rescan reads it again.
    const auto retag = [&](const QStringList& roots, const QString& relative, const std::function<void(Tags&)>& change) {
        change((*tags)[relative]);
        for (const QString& root : roots)
            ASSERT_NO_FATAL_FAILURE(grow(root + u'/' + relative));
    };
    const auto track = [](int album, int track) {
        return QStringLiteral("Album %1/%2.mp3").arg(album, 3, 10, QChar(u'0')).arg(track, 2, 10, QChar(u'0'));
    };

    // "ahead" runs the indexer; "whole" stores the same batches without keys and then finishes the
    // whole library once, through the repository.
    Library ahead;
    Library whole;
    const QStringList roots{ahead.musicPath, whole.musicPath};
    LibraryIndexer indexer(ahead.repository, reader(LibraryRepository::normalizeLibraryPathPrefix(ahead.musicPath)));
    const auto wholeScan = [&](Library& library, std::optional<int> batchesBeforeCancel = std::nullopt) {
        const QString root = LibraryRepository::normalizeLibraryPathPrefix(library.musicPath);
        const auto read = reader(root);
        const QStringList files = LibraryScanner::scanFolder(root).audioFiles;
        QSet<QString> touched;
        for (qsizetype start = 0; start < files.size(); start += LibraryIndexer::batchSize) {
            if (batchesBeforeCancel && start == *batchesBeforeCancel * LibraryIndexer::batchSize)
                return;
            QList<TrackRecord> batch;
            for (const QString& path : files.mid(start, LibraryIndexer::batchSize))
                batch.append(IndexedTrackRecord::fromMergedPathInferenceRead(path, library.folderId, read(path, root), root));
            touched.unite(library.repository->upsertTracksBatch(batch, false, true).touchedAlbumTitles);
        }
        library.repository->finalizeBrowseAlbumFacets(touched);
    };
    const auto browseState = [](const Library& library) {
        QString state = library.sql(QStringLiteral(
            "SELECT t.path, t.album, t.browse_album_display_artist, a.name, b.title, ba.name FROM tracks AS t\n"
            "LEFT JOIN browse_artists AS a ON a.id = t.browse_artist_id\n"
            "LEFT JOIN browse_albums AS b ON b.id = t.browse_album_id\n"
            "LEFT JOIN browse_artists AS ba ON ba.id = b.browse_artist_id ORDER BY t.path;\n"
            "SELECT '--'; SELECT name FROM browse_artists ORDER BY name;\n"
            "SELECT '--'; SELECT a.name, b.title FROM browse_albums AS b JOIN browse_artists AS a ON a.id = b.browse_artist_id ORDER BY 1, 2;"));
        return state.replace(library.musicPath, QStringLiteral("MUSIC"));
    };
    const auto expectSame = [&] {
        const QString state = browseState(ahead);
        EXPECT_EQ(state, browseState(whole));
        EXPECT_EQ(ahead.sql(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_artist_id IS NULL OR browse_album_id IS NULL")), "0");
        return state;
    };

    // First scan: two compilations, two albums with a single various-artists track, and an album
    // artist who sings on none of the album (its keys ahead name an artist the finish leaves
    // without tracks).
    addFiles(roots, 0, 50);
    for (int t = 0; t < 12; ++t) {
        (*tags)[track(0, t)].albumArtist = QStringLiteral("Various Artists");
        (*tags)[track(1, t)].albumArtist = QStringLiteral("VA");
        (*tags)[track(5, t)].albumArtist = QStringLiteral("Only Here");
    }
    (*tags)[track(3, 5)].albumArtist = QStringLiteral("Various Artists");
    (*tags)[track(6, 11)].albumArtist = QStringLiteral("Various Artists");
    std::optional<qint64> keyedWhileReading;
    ASSERT_TRUE(runIndexer(indexer, ahead.musicPath, ahead.folderId, [&](const IndexingProgress& p) {
                    if (p.phase == IndexingPhase::readingMetadata && p.completed >= 2 * LibraryIndexer::batchSize
                        && !keyedWhileReading)
                        keyedWhileReading = ahead.database->dbWriter->read([](Connection& db) {
                            return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_album_id IS NOT NULL"));
                        });
                }).result);
    wholeScan(whole);
    const QString first = expectSame();
    EXPECT_EQ(keyedWhileReading, 2 * LibraryIndexer::batchSize);
    EXPECT_TRUE(first.contains(QStringLiteral("MUSIC/Album 003/00.mp3|Album 003|")));
    EXPECT_FALSE(first.contains(QStringLiteral("Only Here\n")));

    // Adds, retags, moves and removes: an album loses its only various-artists track, another
    // becomes a compilation, one moves to a new title and one artist changes name; new albums come
    // and one album's files go (their rows stay until removed from the library).
    addFiles(roots, 60, 3);
    retag(roots, track(3, 5), [](Tags& t) { t.albumArtist.reset(); });
    for (int t = 0; t < 12; ++t) {
        retag(roots, track(10, t), [](Tags& tag) { tag.albumArtist = QStringLiteral("Various Artists"); });
        retag(roots, track(20, t), [](Tags& tag) { tag.album = QStringLiteral("Moved Away"); });
        retag(roots, track(40, t), [](Tags& tag) { tag.artist = QStringLiteral("Renamed Artist"); });
        for (const QString& root : roots)
            ASSERT_TRUE(QFile::remove(root + u'/' + track(30, t)));
    }
    ASSERT_TRUE(runIndexer(indexer, ahead.musicPath, ahead.folderId).result);
    wholeScan(whole);
    const QString changed = expectSame();
    EXPECT_NE(changed, first);
    EXPECT_TRUE(changed.contains(QStringLiteral("|Moved Away|")));

    // An unchanged rescan changes nothing.
    ASSERT_TRUE(runIndexer(indexer, ahead.musicPath, ahead.folderId).result);
    wholeScan(whole);
    EXPECT_EQ(expectSame(), changed);

    // A scan cancelled after two batches keeps what it stored; the next one finishes the library.
    for (int t = 0; t < 12; ++t)
        retag(roots, track(45, t), [](Tags& tag) { tag.album = QStringLiteral("Late Title"); });
    addFiles(roots, 70, 2);
    const RunOutcome cancelled = runIndexer(indexer, ahead.musicPath, ahead.folderId, [&](const IndexingProgress& p) {
        if (p.phase == IndexingPhase::readingMetadata && p.completed >= 2 * LibraryIndexer::batchSize)
            indexer.cancel();
    });
    ASSERT_TRUE(isCancellation(cancelled.error));
    wholeScan(whole, 2);
    ASSERT_TRUE(runIndexer(indexer, ahead.musicPath, ahead.folderId).result);
    wholeScan(whole);
    EXPECT_TRUE(expectSame().contains(QStringLiteral("|Late Title|")));

    // A first scan cancelled after two batches leaves its rows as they are without keys given
    // ahead; the scan after it finishes them as the whole-library pass does.
    Library aheadFirst;
    Library wholeFirst;
    for (const auto& [relative, t] : tags->asKeyValueRange())
        for (const Library* library : {&aheadFirst, &wholeFirst})
            touch(library->musicPath + u'/' + relative);
    LibraryIndexer firstIndexer(aheadFirst.repository, reader(LibraryRepository::normalizeLibraryPathPrefix(aheadFirst.musicPath)));
    const RunOutcome cancelledFirst = runIndexer(firstIndexer, aheadFirst.musicPath, aheadFirst.folderId, [&](const IndexingProgress& p) {
        if (p.phase == IndexingPhase::readingMetadata && p.completed >= 2 * LibraryIndexer::batchSize)
            firstIndexer.cancel();
    });
    ASSERT_TRUE(isCancellation(cancelledFirst.error));
    EXPECT_EQ(aheadFirst.sql(QStringLiteral("SELECT COUNT(*), COUNT(browse_album_id) FROM tracks; SELECT COUNT(*) FROM browse_artists")),
              QStringLiteral("500|0\n0"));
    ASSERT_TRUE(runIndexer(firstIndexer, aheadFirst.musicPath, aheadFirst.folderId).result);
    wholeScan(wholeFirst, 2);
    wholeScan(wholeFirst);
    EXPECT_EQ(browseState(aheadFirst), browseState(wholeFirst));
}

TEST(LibraryIndexerRun, WithoutAlignmentIndexingChangesNoValueTheFilesGave)
{
    Library library;
    for (int i = 1; i <= 3; ++i)
        touch(library.musicPath + QStringLiteral("/Nova/0%1.mp3").arg(i));
    LibraryIndexer indexer(library.repository, [](const QString& path, const QString&) {
        AudioMetadataReader::ReadBundle bundle = fakeRead(path);
        bundle.artist = path.endsWith(QStringLiteral("03.mp3")) ? QStringLiteral("Dj Nova") : QStringLiteral("DJ Nova");
        return bundle;
    });
    const RunOutcome run = runIndexer(indexer, library.musicPath, library.folderId);
    ASSERT_TRUE(run.result);
    EXPECT_FALSE(run.result->deferredConsensusPathPrefix);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT artist FROM tracks ORDER BY path")), QStringLiteral("DJ Nova\nDJ Nova\nDj Nova"));
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit")), QStringLiteral("0"));
}

// The reads and the run's own thread, which writes what they read, take the process's share of the
// cores against other programs: neither is lowered below the caller's priority (a program beside a
// lowered scan took nine tenths of every core it shared with it).
TEST(LibraryIndexerRun, TheRunAndItsTagReadsRunAtTheCallersPriority)
{
    Library library;
    makeEmptyFiles(library.musicPath, 12);
    const auto niceOf = [] { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); };
    // The slice a normal thread runs with; kernels before 6.12 keep none and say 0.
    const auto sliceOf = [] {
        detail::SchedulingAttributes attributes;
        return ::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) == 0 ? attributes.runtime : 0;
    };
    const int callers = niceOf();
    const bool slicesKept = sliceOf() != 0;
    std::mutex mutex;
    QList<int> readers;
    QList<std::uint64_t> readerSlices;
    QList<int> reports; // the progress handler is called on the run's thread
    LibraryIndexer indexer(library.repository, [&](const QString& path, const QString&) {
        const std::lock_guard guard(mutex);
        readers.append(niceOf());
        readerSlices.append(sliceOf());
        return fakeRead(path);
    });
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId, [&](const IndexingProgress&) {
                    reports.append(niceOf());
                }).result);
    ASSERT_EQ(readers.size(), 12);
    for (const int nice : readers)
        EXPECT_EQ(nice, callers);
    // The readers' weight is the caller's, their slice a long one: the caller's turns go first.
    if (slicesKept)
        for (const std::uint64_t slice : readerSlices)
            EXPECT_EQ(slice, kThroughputSliceNs);
    ASSERT_FALSE(reports.isEmpty());
    for (const int nice : reports)
        EXPECT_EQ(nice, callers);
    EXPECT_EQ(niceOf(), callers);
}

// The browse finish and the reload build on top of what the reads freed: it goes back first.
TEST(LibraryIndexerRun, ReadsGiveTheMemoryTheyFreedBackBeforeTheBrowseFinish)
{
    Library library;
    makeEmptyFiles(library.musicPath, 12);
    LibraryIndexer indexer(library.repository, [](const QString& path, const QString&) { return fakeRead(path); });
    const test::FreedHeap freed;
    std::optional<std::string> atFinish;
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId, [&](const IndexingProgress& progress) {
        if (progress.phase == IndexingPhase::finalizingBrowseFacets && !atFinish)
            atFinish = freed.givenBack() ? std::string() : freed.text();
    }).result);
    EXPECT_EQ(atFinish, std::string());
}

TEST(LibraryIndexerRun, ReadsAtMostTheWidthAtOnce)
{
    // The reads are as many as the cores the caller may use, six at most.
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const int cores = CPU_COUNT(&allowed);
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    }
    struct Case {
        int files;
        std::optional<int> override;
        bool onTwoCores;
        int expectedWidth;
    };
    const Case cases[] = {{3, std::nullopt, false, std::min(3, cores)},
                          {40, std::nullopt, false, std::min(6, cores)},
                          {40, std::nullopt, true, std::min(2, cores)},
                          {40, 2, false, std::min(2, cores)},
                          {40, 0, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.files << " files, " << (c.onTwoCores ? "on two cores" : "on every core"));
        LibraryIOStressHooks::setMetadataConcurrencyOverride(c.override);
        // The run's thread starts from this one and inherits its cores.
        const cpu_set_t& given = c.onTwoCores ? two : allowed;
        ASSERT_EQ(::sched_setaffinity(0, sizeof given, &given), 0);
        // A read for every core keeps each to its own; fewer are left to the scheduler.
        const bool boundEach = c.expectedWidth == CPU_COUNT(&given) && c.expectedWidth > 1;
        Library library;
        makeEmptyFiles(library.musicPath, c.files);
        std::mutex mutex;
        std::condition_variable changed;
        int inFlight = 0;
        int widest = 0;
        std::set<int> singleCores; // the core of each read kept to one
        int readsOnEveryCore = 0;
        // Each read waits (briefly) for the expected width to be reached, so the widest count seen
        // is the real limit, not an accident of timing.
        LibraryIndexer indexer(library.repository, [&](const QString& path, const QString&) {
            cpu_set_t mine;
            CPU_ZERO(&mine);
            (void)::sched_getaffinity(0, sizeof mine, &mine);
            std::unique_lock lock(mutex);
            if (CPU_EQUAL(&mine, &given))
                ++readsOnEveryCore;
            else if (CPU_COUNT(&mine) == 1)
                for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                    if (CPU_ISSET(cpu, &mine))
                        singleCores.insert(cpu);
            widest = std::max(widest, ++inFlight);
            changed.notify_all();
            changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return inFlight >= c.expectedWidth; });
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lock.lock();
            --inFlight;
            return fakeRead(path);
        });
        const RunOutcome run = runIndexer(indexer, library.musicPath, std::nullopt);
        LibraryIOStressHooks::clear();
        ASSERT_EQ(::sched_setaffinity(0, sizeof allowed, &allowed), 0);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(widest, c.expectedWidth);
        EXPECT_EQ(run.result->indexedCount, c.files);
        if (boundEach) {
            EXPECT_EQ(readsOnEveryCore, 0);
            EXPECT_EQ(int(singleCores.size()), c.expectedWidth); // one core each, every core used
            for (const int cpu : singleCores)
                EXPECT_TRUE(CPU_ISSET(cpu, &given)) << cpu;
        } else {
            EXPECT_EQ(readsOnEveryCore, c.files);
        }
    }
}

TEST(LibraryIndexerRun, ListsEachCoverFolderOncePerRunAndTheNextRunSeesNewCovers)
{
    Library library;
    // One short untagged MP3 from ffmpeg, copied three times into each of three albums; only A has
    // a cover, so B and C also look one folder up, at Music.
    const QString source = library.dir.filePath(QStringLiteral("source.mp3"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                            QStringLiteral("-i"), QStringLiteral("anullsrc=r=44100:cl=mono"), QStringLiteral("-t"),
                                            QStringLiteral("0.2"), source});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    for (const QString& album : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}) {
        QDir().mkpath(library.musicPath + u'/' + album);
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(QFile::copy(source, QStringLiteral("%1/%2/0%3.mp3").arg(library.musicPath, album).arg(i)));
    }
    QImage cover(16, 16, QImage::Format_RGB32);
    cover.fill(Qt::red);
    ASSERT_TRUE(cover.save(library.musicPath + QStringLiteral("/A/cover.jpg")));

    // The production reader, keeping whether each file was seen to have artwork (by album folder).
    std::mutex mutex;
    QMap<QString, QList<bool>> artwork;
    LibraryIndexer indexer(library.repository, [&](const QString& path, const QString& libraryFolder) {
        const AudioMetadataReader::ReadBundle bundle = AudioMetadataReader::readMergedWithPathInference(path, libraryFolder);
        const std::lock_guard lock(mutex);
        artwork[QFileInfo(path).dir().dirName()].append(bundle.hasEmbeddedArtwork);
        return bundle;
    });
    const auto indexOnce = [&] {
        artwork.clear();
        const quint64 before = ArtworkExtractor::coverFolderListingCount();
        const RunOutcome run = runIndexer(indexer, library.musicPath, library.folderId);
        EXPECT_TRUE(run.result && run.result->indexedCount == 9);
        return ArtworkExtractor::coverFolderListingCount() - before;
    };
    const QList<bool> yes{true, true, true};
    const QList<bool> no{false, false, false};

    EXPECT_EQ(indexOnce(), 4u); // A, B, Music, C
    EXPECT_EQ(artwork, (QMap<QString, QList<bool>>{{"A", yes}, {"B", no}, {"C", no}}));

    cover.save(library.musicPath + QStringLiteral("/B/folder.png"));
    EXPECT_EQ(indexOnce(), 4u); // A, B, C, Music
    EXPECT_EQ(artwork, (QMap<QString, QList<bool>>{{"A", yes}, {"B", yes}, {"C", no}}));
}

TEST(LibraryIndexerRun, CancelledRunsStopAndLaterRunsAreUnaffected)
{
    Library library;
    makeEmptyFiles(library.musicPath, 30);
    std::atomic<bool> release{false};
    LibraryIndexer indexer(library.repository, [&](const QString& path, const QString&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fakeRead(path);
    });
    // The first run blocks in its reads; the second waits its turn. cancel() stops both.
    QFuture<IndexingResult> running = indexer.indexFolder(library.musicPath, std::nullopt);
    QFuture<IndexingResult> queued = indexer.indexFolder(library.musicPath, std::nullopt);
    indexer.cancel();
    QFuture<IndexingResult> later = indexer.indexFolder(library.musicPath, std::nullopt);
    release = true;
    for (QFuture<IndexingResult>* f : {&running, &queued})
        EXPECT_THROW(f->waitForFinished(), IndexingCancelledError);
    later.waitForFinished();
    EXPECT_EQ(later.result().indexedCount, 30);

    // Cancelling the future itself also stops the run; nothing is written before the first batch.
    Library other;
    makeEmptyFiles(other.musicPath, 30);
    release = false;
    LibraryIndexer second(other.repository, [&](const QString& path, const QString&) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fakeRead(path);
    });
    QFuture<IndexingResult> future = second.indexFolder(other.musicPath, std::nullopt);
    future.cancel();
    release = true;
    future.waitForFinished();
    EXPECT_TRUE(future.isCanceled());
    EXPECT_EQ(other.sql(QStringLiteral("SELECT COUNT(*) FROM tracks")), "0");
    second.indexFolder(other.musicPath, std::nullopt).waitForFinished();
    EXPECT_EQ(other.sql(QStringLiteral("SELECT COUNT(*) FROM tracks")), "30");
}

TEST(LibraryIndexerRun, DatabaseErrorOfABatchEndsTheRunWithThatError)
{
    Library library;
    makeEmptyFiles(library.musicPath, 260);
    // A trigger that refuses one album makes the first batch containing it fail as a whole.
    library.database->dbWriter->write([](Connection& db) {
        db.execute(QStringLiteral("CREATE TRIGGER refuse_album BEFORE INSERT ON tracks WHEN NEW.album = 'Album 021'"
                                  " BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    LibraryIndexer indexer(library.repository, fakeRead);
    const RunOutcome run = runIndexer(indexer, library.musicPath, std::nullopt);
    EXPECT_FALSE(run.result);
    ASSERT_TRUE(run.error);
    EXPECT_FALSE(isCancellation(run.error));
    EXPECT_NE(run.reports.last().phase, P::finished);
    const QString count = library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks"));
    EXPECT_TRUE(count == "0" || count == "250") << count.toStdString();
}

// A folder named by a relative path or through a symbolic link is registered and indexed under the
// one canonical path, so the registry's prefix and the consensus find its tracks.
TEST(LibraryIndexerRun, RelativeAndLinkedFoldersIndexUnderTheCanonicalPath)
{
    const QString previousDirectory = QDir::currentPath();
    const struct { const char* name; QString folder; } cases[] = {
        {"relative", QStringLiteral("../Music")},
        {"relative through a link, trailing slash", QStringLiteral("../Link/./")},
        {"symbolic link", QStringLiteral("LINK")}, // replaced by the absolute link path below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        makeEmptyFiles(library.musicPath, 3);
        const QString link = library.dir.filePath(QStringLiteral("Link"));
        ASSERT_TRUE(QFile::link(library.musicPath, link));
        ASSERT_TRUE(QDir().mkpath(library.dir.filePath(QStringLiteral("Elsewhere"))));
        ASSERT_TRUE(QDir::setCurrent(library.dir.filePath(QStringLiteral("Elsewhere"))));
        const QString folder = c.folder == u"LINK" ? link : c.folder;
        const QString canonical = QFileInfo(library.musicPath).canonicalFilePath();

        // Registering: the prefix of the folder as given, looked up before inserting.
        const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
        EXPECT_EQ(prefix, canonical);
        std::optional<qint64> folderId = library.repository->libraryFolderId(prefix);
        if (!folderId)
            folderId = library.repository->insertLibraryFolder(prefix, FolderAccessToken::create(folder).encoded(), QStringLiteral("Music"));

        // The root the readers get must be the one the paths start with, or folder names above it
        // are read as the artist and album.
        std::mutex mutex;
        QSet<QString> roots;
        LibraryIndexer indexer(library.repository, [&](const QString& path, const QString& libraryFolder) {
            const std::lock_guard lock(mutex);
            roots.insert(libraryFolder);
            return fakeRead(path, libraryFolder);
        });
        const RunOutcome run = runIndexer(indexer, folder, folderId);
        QDir::setCurrent(previousDirectory);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.result->indexedCount, 3);
        EXPECT_EQ(roots, QSet<QString>{canonical});
        EXPECT_EQ(library.sql(QStringLiteral("SELECT path FROM tracks ORDER BY path")),
                  QStringList({canonical + QStringLiteral("/Album 000/0000.mp3"), canonical + QStringLiteral("/Album 000/0001.mp3"),
                               canonical + QStringLiteral("/Album 000/0002.mp3")}).join(u'\n'));
        EXPECT_EQ(library.repository->fetchTracksUnderPathPrefix(prefix, folderId).size(), 3);
        EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE library_folder_id = %1").arg(*folderId)), "3");
    }
}

// Creates a file (and its folders) at a path given as raw bytes.
void touchBytes(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    for (qsizetype at = path.indexOf('/', 1); at > 0 && at <= slash; at = path.indexOf('/', at + 1))
        ::mkdir(path.left(at).constData(), 0755);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ::close(fd);
}

// A file whose path is not valid UTF-8 cannot be opened by its text path: it is reported and stored
// as a read failure that says why, instead of being passed over in silence.
TEST(LibraryIndexerRun, FileNamesThatAreNotUtf8AreRecordedAsReadFailures)
{
    const struct {
        const char* name;
        QList<QByteArray> files;
        int indexed;
        QList<QByteArray> failed; // the files recorded as failures
    } cases[] = {
        {"beside a readable file", {"good.mp3", "caf\xe9.mp3", "notes\xff.txt"}, 1, {"caf\xe9.mp3"}},
        {"the only audio file", {"\xff\xfe.flac"}, 0, {"\xff\xfe.flac"}},
        {"in a folder whose name is not UTF-8", {"Live \xe9t\xe9/01.mp3", "Live/02.mp3"}, 1, {"Live \xe9t\xe9/01.mp3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library library;
        const QByteArray root = QFile::encodeName(library.musicPath) + '/';
        for (const QByteArray& file : c.files)
            touchBytes(root + file);
        LibraryIndexer indexer(library.repository, fakeRead);
        const RunOutcome run = runIndexer(indexer, library.musicPath, library.folderId);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.result->indexedCount, c.indexed);
        EXPECT_EQ(run.result->discoveredCount, c.indexed + c.failed.size());
        QList<IndexingReadFailure> expected;
        for (const QByteArray& file : c.failed)
            expected.append({QString::fromUtf8(root + file), LibraryScanner::invalidFileNameMessage()});
        EXPECT_EQ(run.result->readFailures, expected);

        // Stored as the folder's failure rows, as the sqlite3 shell reads them back.
        library.repository->replaceIndexingFailures(library.folderId, run.result->readFailures);
        QStringList rows;
        for (const IndexingReadFailure& failure : expected)
            rows.append(failure.path + u'|' + failure.message);
        EXPECT_EQ(library.sql(QStringLiteral("SELECT path, message FROM indexing_failures ORDER BY id")), rows.join(u'\n'));

        // QTemporaryDir cannot remove what it cannot name.
        for (const QByteArray& file : c.files) {
            ::unlink((root + file).constData());
            ::rmdir((root + file.left(std::max<qsizetype>(file.lastIndexOf('/'), 0))).constData());
        }
    }
    EXPECT_EQ(LibraryScanner::invalidFileNameMessage(),
              QStringLiteral("The file name is not valid UTF-8, so Kavro cannot open it. Rename the file to add it to the library."));
}

// A retag that keeps the file's size (the tag's padding takes the new title) and puts its times
// back (touch -r) is still read by the next scan: mutagen and sqlite3 agree on the title.
TEST(LibraryIndexerRun, ARetagThatKeptSizeAndTimesIsReadAgain)
{
    Library library;
    const QString song = library.musicPath + QStringLiteral("/song.mp3");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a",
                                            "libmp3lame", "-metadata", "title=Before", song});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    LibraryIndexer indexer(library.repository);
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result);
    ASSERT_EQ(library.sql(QStringLiteral("SELECT title FROM tracks")), QStringLiteral("Before"));
    const qint64 size = QFileInfo(song).size();

    QProcess mutagen;
    mutagen.start(QStringLiteral("/usr/bin/python3"),
                  {"-c",
                   "import os, sys, mutagen.id3\n"
                   "s = os.stat(sys.argv[1])\n"
                   "t = mutagen.id3.ID3(sys.argv[1]); t.add(mutagen.id3.TIT2(encoding=3, text='Beyond')); t.save()\n"
                   "os.utime(sys.argv[1], ns=(s.st_atime_ns, s.st_mtime_ns))\n"
                   "print(mutagen.id3.ID3(sys.argv[1])['TIT2'].text[0])",
                   song});
    ASSERT_TRUE(mutagen.waitForFinished(60000) && mutagen.exitCode() == 0) << mutagen.readAllStandardError().toStdString();
    const QString retagged = QString::fromUtf8(mutagen.readAllStandardOutput()).trimmed();
    ASSERT_EQ(retagged, QStringLiteral("Beyond"));
    ASSERT_EQ(QFileInfo(song).size(), size) << "the retag changed the size";

    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT title FROM tracks")), retagged);
}

// Files that spell one name two ways (the accent composed in two, decomposed in the others, which also
// end their album artist, genre and composer with a blank, as mutagen reads them) give one stored
// spelling, one browse artist and one album; the next run finds every row as it left it.
TEST(LibraryIndexerRun, OneNameSpelledTwoWaysInTheTagsIsStoredOnce)
{
    Library library;
    const QString composed = QStringLiteral("Caf\u00e9 Zo\u00eb");
    const QString decomposed = QStringLiteral("Cafe\u0301 Zoe\u0308");
    for (int i = 0; i < 4; ++i) {
        const QString name = i < 2 ? composed : decomposed;
        const QString edge = i < 2 ? QString() : QStringLiteral(" ");
        const QString song = library.musicPath + QStringLiteral("/Album/%1.mp3").arg(i);
        QDir().mkpath(QFileInfo(song).path());
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "libmp3lame", "-metadata",
                      QStringLiteral("title=Song %1").arg(i), "-metadata", "artist=" + name, "-metadata", "album=" + name, "-metadata",
                      "album_artist=" + name + edge, "-metadata", "genre=" + name + edge, "-metadata", "composer=" + name + edge, song});
        ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    }
    QProcess mutagen;
    mutagen.start(QStringLiteral("/usr/bin/python3"),
                  {"-c", "import sys, mutagen.id3\nfor p in sys.argv[1:]: print(ascii(str(mutagen.id3.ID3(p)['TCON'].text[0])))",
                   library.musicPath + "/Album/0.mp3", library.musicPath + "/Album/3.mp3"});
    ASSERT_TRUE(mutagen.waitForFinished(60000) && mutagen.exitCode() == 0) << mutagen.readAllStandardError().toStdString();
    ASSERT_EQ(QString::fromUtf8(mutagen.readAllStandardOutput()).trimmed(),
              QStringLiteral("'Caf\\xe9 Zo\\xeb'\n'Cafe\\u0301 Zoe\\u0308 '"));

    LibraryIndexer indexer(library.repository);
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result);
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(DISTINCT artist), COUNT(DISTINCT album), COUNT(DISTINCT genre),"
                                         " COUNT(DISTINCT composer), COUNT(DISTINCT browse_album_display_artist),"
                                         " COUNT(DISTINCT browse_artist_id), COUNT(DISTINCT browse_album_id) FROM tracks")),
              QStringLiteral("1|1|1|1|1|1|1"));
    EXPECT_EQ(library.sql(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE artist = '%1' AND album = '%1' AND genre = '%1'"
                                         " AND composer = '%1' AND browse_album_display_artist = '%1'")
                              .arg(composed)),
              QStringLiteral("4"));
    EXPECT_EQ(library.sql(QStringLiteral("SELECT name FROM browse_artists; SELECT title FROM browse_albums;")), composed + u'\n' + composed);
    const QString stored = library.tablesDump();
    ASSERT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result);
    EXPECT_EQ(library.tablesDump(), stored);
}

// One album and one artist whatever way a scan meets the names: spellings that differ by case beyond
// ASCII, Unicode form or edge spaces in the album artist or the title keep an album whole, through a
// scan of a few titles, a scan of many (the whole-library finish) and a rescan after a retag, and the
// two scans put every album under the same artist. Read with sqlite3. The spelling shown for a name
// the tracks disagree on is the one stored first, which the readers' order decides: compared folded.
TEST(LibraryIndexerRun, NameSpellingsGroupAlikeOnEveryScanPath)
{
    struct Song {
        const char16_t* artist;
        const char16_t* albumArtist; // nullptr: none
        const char16_t* album;
    };
    struct Case {
        const char* folder;
        QList<Song> songs;
        QList<Song> retagged; // the same songs after a retag; empty: no rescan
    };
    const QList<Case> cases{
        {"accent-case", {{u"\u00e9lan", u"\u00e9lan", u"Eulogy"}, {u"\u00e9lan", u"\u00e9lan", u"Eulogy"}, {u"Eve", u"\u00c9LAN", u"Eulogy"}}, {}},
        {"ascii-case", {{u"elan", u"elan", u"Elegy"}, {u"elan", u"elan", u"Elegy"}, {u"Eve", u"ELAN", u"Elegy"}}, {}},
        {"retag-case",
         {{u"Dee", u"\u00d3lafur", u"Requiem"}, {u"\u00d3lafur", u"\u00d3lafur", u"Requiem"}, {u"\u00d3lafur", u"\u00d3lafur", u"Requiem"}},
         {{u"Dee", u"\u00d3lafur", u"Requiem"}, {u"\u00d3lafur", u"o\u0301lafur", u"Requiem"}, {u"\u00d3lafur", u"\u00d3LAFUR", u"Requiem"}}},
        {"title-case", {{u"Dee", u"Orchestre", u"\u00c9t\u00e9"}, {u"Dee", u"Orchestre", u"\u00c9t\u00e9"}, {u"Eve", u"Orchestre", u"\u00c9T\u00c9"}}, {}},
        {"dominant", {{u"Dee", u"Orchestre", u"Summer"}, {u"Dee", u"Orchestre", u"Summer"}, {u"Eve", u"Orchestre", u"SUMMER"}}, {}},
        {"nfd-padded", {{u"Zo\u00eb", u"Zo\u00eb", u"Caf\u00e9"}, {u"Zo\u00eb", u"Zoe\u0308 ", u"Cafe\u0301"}, {u"Ann", u" ZO\u00cb", u"CAF\u00c9 "}}, {}},
    };
    auto tags = std::make_shared<QHash<QString, PathTags>>();
    const auto reader = pathTagReader(tags);
    const auto tag = [&](const QString& relative, const Song& song) {
        tags->insert(relative, {QString::fromUtf16(song.artist),
                                song.albumArtist ? std::optional(QString::fromUtf16(song.albumArtist)) : std::nullopt,
                                QString::fromUtf16(song.album)});
    };
    const auto relative = [](const Case& c, qsizetype i) { return QStringLiteral("%1/%2.mp3").arg(QLatin1String(c.folder)).arg(i); };

    // "few" holds the cases alone (a finish per title), "many" the same beside 40 filler albums.
    Library few;
    Library many;
    for (const Case& c : cases) {
        for (qsizetype i = 0; i < c.songs.size(); ++i) {
            tag(relative(c, i), c.songs.at(i));
            touch(few.musicPath + u'/' + relative(c, i));
            touch(many.musicPath + u'/' + relative(c, i));
        }
    }
    for (int i = 0; i < 40; ++i) {
        const QString filler = QStringLiteral("filler/%1.mp3").arg(i);
        tags->insert(filler, {QStringLiteral("Filler"), std::nullopt, QStringLiteral("Filler %1").arg(i)});
        touch(many.musicPath + u'/' + filler);
    }
    const auto scan = [&](Library& library) {
        LibraryIndexer indexer(library.repository, reader(LibraryRepository::normalizeLibraryPathPrefix(library.musicPath)));
        const RunOutcome outcome = runIndexer(indexer, library.musicPath, library.folderId);
        EXPECT_TRUE(outcome.result) << "the scan failed";
    };
    // Per case: the albums and artists its songs point at, and each song's artist and album by name.
    const auto grouping = [&](const Library& library, const Case& c) {
        const QString like = QStringLiteral("'%/") + QLatin1String(c.folder) + QStringLiteral("/%'");
        return library.sql(QStringLiteral("SELECT COUNT(DISTINCT browse_album_id) || ' album, ' || COUNT(DISTINCT browse_artist_id) || ' artist'"
                                          " FROM tracks WHERE path LIKE %1;"
                                          " SELECT substr(t.path, -5) || ' ' || a.name || ' / ' || b.title FROM tracks AS t"
                                          " JOIN browse_artists AS a ON a.id = t.browse_artist_id JOIN browse_albums AS b ON b.id = t.browse_album_id"
                                          " WHERE t.path LIKE %1 ORDER BY t.path")
                              .arg(like))
            .normalized(QString::NormalizationForm_C)
            .toCaseFolded();
    };
    scan(few);
    scan(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString small = grouping(few, c);
        EXPECT_TRUE(small.startsWith(QStringLiteral("1 album, 1 artist\n"))) << small.toStdString();
        EXPECT_EQ(grouping(many, c), small) << "a scan of many titles groups apart from a scan of few";
    }
    EXPECT_EQ(few.sql(QStringLiteral("SELECT DISTINCT a.name FROM tracks AS t JOIN browse_artists AS a ON a.id = t.browse_artist_id"
                                     " WHERE t.path LIKE '%/dominant/%'")),
              QStringLiteral("Dee"))
        << "an album artist no track credits gives way to the artist of most of its tracks";

    for (const Case& c : cases) {
        for (qsizetype i = 0; i < c.retagged.size(); ++i) {
            tag(relative(c, i), c.retagged.at(i));
            for (Library* library : {&few, &many})
                ASSERT_NO_FATAL_FAILURE(grow(library->musicPath + u'/' + relative(c, i)));
        }
    }
    scan(few);
    scan(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 after the rescan").arg(QLatin1String(c.folder)).toStdString());
        const QString small = grouping(few, c);
        EXPECT_TRUE(small.startsWith(QStringLiteral("1 album, 1 artist\n"))) << small.toStdString();
        EXPECT_EQ(grouping(many, c), small);
    }
}

// A name whose tracks spell it several ways (case beyond ASCII, a no-break or doubled space, an
// invisible character, full-width letters) is one artist and one album, shown as most of its
// tracks spell it, the first bytewise on a tie: the same through a scan of few titles and of many,
// whichever file was read first, and again once a retag changes which spelling most carry. The tag
// editor suggests that spelling alone. Read with sqlite3.
TEST(LibraryIndexerRun, ANameShowsTheSpellingMostOfItsTracksCarry)
{
    struct Case {
        const char* folder;
        QList<std::pair<const char16_t*, const char16_t*>> songs; // artist (also album artist), album
        QString shown;                                            // "artist / album"
        QList<std::pair<qsizetype, std::pair<const char16_t*, const char16_t*>>> retags;
        QString shownAfter;
    };
    const QList<Case> cases{
        {"blanks",
         {{u"Daft  Punk", u"Discovery"}, {u"Daft\u00a0Punk", u"Discovery"}, {u"Daft Punk", u"Discovery"}, {u"Daft Punk", u"Discovery"}},
         QStringLiteral("Daft Punk / Discovery"),
         {{2, {u"Daft\u00a0Punk", u"Discovery"}}, {3, {u"Daft\u00a0Punk", u"Discovery"}}},
         QStringLiteral("Daft\u00a0Punk / Discovery")},
        {"case",
         {{u"BEYONC\u00c9", u"LEMONADE"}, {u"Beyonc\u00e9", u"Lemonade"}, {u"Beyonce\u0301", u"Lemonade"}},
         QStringLiteral("Beyonc\u00e9 / Lemonade"),
         {{1, {u"BEYONC\u00c9", u"LEMONADE"}}},
         QStringLiteral("BEYONC\u00c9 / LEMONADE")},
        {"tie", {{u"\u00e9lan", u"\u00c9t\u00e9"}, {u"\u00c9LAN", u"\u00c9T\u00c9"}}, QStringLiteral("\u00c9LAN / \u00c9t\u00e9"), {}, {}},
        {"mixed case", {{u"BJ\u00d6RK", u"POST"}, {u"Bj\u00f6rk", u"Post"}, {u"bj\u00f6rk", u"post"}}, QStringLiteral("Bj\u00f6rk / Post"), {}, {}},
        {"tab", {{u"The\tKnife", u"Deep\tCuts"}, {u"The Knife", u"Deep Cuts"}}, QStringLiteral("The Knife / Deep Cuts"), {}, {}},
        {"width", {{u"\uff21\uff22\uff22\uff21", u"Gold"}, {u"ABBA", u"Gold"}, {u"ABBA", u"Gold"}}, QStringLiteral("ABBA / Gold"), {}, {}},
        {"invisible",
         {{u"Mirror", u"Glass"}, {u"Mir\u200bror", u"Gla\u200bss"}, {u"Mirror", u"Glass"}},
         QStringLiteral("Mirror / Glass"), {}, {}},
    };
    struct Tags {
        QString name;
        QString album;
    };
    auto tags = std::make_shared<QHash<QString, Tags>>();
    const auto reader = [tags](const QString& root) {
        return [tags, root](const QString& path, const QString&) {
            AudioMetadataReader::ReadBundle bundle = fakeRead(path);
            const Tags t = tags->value(path.mid(root.size() + 1));
            bundle.artist = t.name;
            bundle.albumArtist = t.name;
            bundle.album = t.album;
            return bundle;
        };
    };
    const auto relative = [](const Case& c, qsizetype i) { return QStringLiteral("%1/%2.mp3").arg(QLatin1String(c.folder)).arg(i); };
    const auto tag = [&](const Case& c, qsizetype i, std::pair<const char16_t*, const char16_t*> song) {
        tags->insert(relative(c, i), {QString::fromUtf16(song.first), QString::fromUtf16(song.second)});
    };
    // "few" holds the cases alone (a finish per title), "many" beside 40 filler albums.
    Library few;
    Library many;
    for (const Case& c : cases) {
        for (qsizetype i = 0; i < c.songs.size(); ++i) {
            tag(c, i, c.songs.at(i));
            touch(few.musicPath + u'/' + relative(c, i));
            touch(many.musicPath + u'/' + relative(c, i));
        }
    }
    for (int i = 0; i < 40; ++i) {
        const QString filler = QStringLiteral("filler/%1.mp3").arg(i);
        tags->insert(filler, {QStringLiteral("Filler"), QStringLiteral("Filler %1").arg(i)});
        touch(many.musicPath + u'/' + filler);
    }
    const auto scan = [&](Library& library) {
        LibraryIndexer indexer(library.repository, reader(LibraryRepository::normalizeLibraryPathPrefix(library.musicPath)));
        EXPECT_TRUE(runIndexer(indexer, library.musicPath, library.folderId).result) << "the scan failed";
    };
    const auto shown = [](const Library& library, const Case& c) {
        return library.sql(QStringLiteral("SELECT COUNT(DISTINCT t.browse_artist_id) || ' ' || COUNT(DISTINCT t.browse_album_id) || ' '"
                                          " || MIN(a.name) || ' / ' || MIN(b.title) || ' ' || (MIN(a.name) = MAX(a.name))"
                                          " FROM tracks AS t JOIN browse_artists AS a ON a.id = t.browse_artist_id"
                                          " JOIN browse_albums AS b ON b.id = t.browse_album_id WHERE t.path LIKE '%/%1/%'")
                               .arg(QLatin1String(c.folder)));
    };
    scan(few);
    scan(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(shown(few, c), QStringLiteral("1 1 ") + c.shown + QStringLiteral(" 1"));
        EXPECT_EQ(shown(many, c), QStringLiteral("1 1 ") + c.shown + QStringLiteral(" 1"));
    }
    const auto suggested = [&](const QString& prefix) {
        return few.repository->metadataFieldSuggestions(MetadataFieldSuggestionKind::artist, prefix, 12);
    };
    EXPECT_EQ(suggested(QStringLiteral("daft")), QStringList{QStringLiteral("Daft Punk")});
    EXPECT_EQ(suggested(QStringLiteral("mirr")), QStringList{QStringLiteral("Mirror")});
    EXPECT_EQ(suggested(QStringLiteral("beyonc\u00e9")), QStringList{QStringLiteral("Beyonc\u00e9")});
    EXPECT_EQ(suggested(QStringLiteral("\u00e9LA")), QStringList{QStringLiteral("\u00c9LAN")});

    for (const Case& c : cases) {
        for (const auto& [i, song] : c.retags) {
            tag(c, i, song);
            for (Library* library : {&few, &many})
                ASSERT_NO_FATAL_FAILURE(grow(library->musicPath + u'/' + relative(c, i)));
        }
    }
    scan(few);
    scan(many);
    for (const Case& c : cases) {
        if (c.retags.isEmpty())
            continue;
        SCOPED_TRACE(QStringLiteral("%1 after the retag").arg(QLatin1String(c.folder)).toStdString());
        EXPECT_EQ(shown(few, c), QStringLiteral("1 1 ") + c.shownAfter + QStringLiteral(" 1"));
        EXPECT_EQ(shown(many, c), QStringLiteral("1 1 ") + c.shownAfter + QStringLiteral(" 1"));
    }
    EXPECT_EQ(suggested(QStringLiteral("daft")), QStringList{QStringLiteral("Daft\u00a0Punk")});
}

// A folder registered inside the one indexed keeps its tracks: a run of the outer folder (after a
// move of both, say) files each track under the deepest registered folder holding it.
TEST(LibraryIndexerRun, AFolderRegisteredInsideTheIndexedOneKeepsItsTracks)
{
    Library library;
    const QString music = QFileInfo(library.musicPath).canonicalFilePath();
    for (const char* file : {"/a.mp3", "/Sub/b.mp3", "/Sub/Deeper/c.mp3", "/Subway/d.mp3"})
        touch(music + QLatin1String(file));
    const qint64 sub = library.repository->insertLibraryFolder(music + QStringLiteral("/Sub"),
                                                               FolderAccessToken::create(music + QStringLiteral("/Sub")).encoded(),
                                                               QStringLiteral("Sub"));
    LibraryIndexer indexer(library.repository, fakeRead);
    for (const auto& [folder, id] : {std::pair{music, library.folderId}, std::pair{music + QStringLiteral("/Sub"), sub},
                                     std::pair{music, library.folderId}}) {
        SCOPED_TRACE(folder.toStdString());
        ASSERT_TRUE(runIndexer(indexer, folder, id).result);
        EXPECT_EQ(library.sql(QStringLiteral("SELECT SUBSTR(path, %1), library_folder_id FROM tracks ORDER BY path").arg(music.size() + 1)),
                  QStringLiteral("/Sub/Deeper/c.mp3|%2\n/Sub/b.mp3|%2\n/Subway/d.mp3|%1\n/a.mp3|%1").arg(library.folderId).arg(sub));
    }
}

} // namespace
} // namespace kavro
