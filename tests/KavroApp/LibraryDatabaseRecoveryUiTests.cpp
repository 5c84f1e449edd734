// The library database's check, repair and replacement as the application runs them: the model's
// operations (the library released and reopened, refusals), the damaged-library state a damaged
// file puts the model in (closed and untouched until the user chooses), and the support build's
// check section in the General pane read off the live widgets.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "KavroApp/Settings/LibraryHealthCheckSection.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/LibraryDatabaseTestSupport.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

// Outside the anonymous namespace: the tests derive from it.
class RecoveryUiTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    }
    void TearDown() override
    {
        model.reset();
        KavroAppStorage::setApplicationIdentifier({});
        TemporaryLibraryTest::TearDown();
    }
    // A library of count tracks in one visible folder, browse links made, then closed.
    void seedLibrary(int count)
    {
        auto seeding = std::make_unique<LibraryModel>();
        seeding->bootstrapCore();
        ASSERT_TRUE(seeding->isLibraryCoreReady());
        seeding.reset();
        QString sql = QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                     " VALUES ('/music', x'00', 'Music', 0, 1);");
        sql += QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags) "
                              "SELECT '/music/' || i || '.mp3', 'Song ' || i || ' ' || printf('%.400c', 'x'), 'Artist ' || (i / 40), "
                              "'Album ' || (i / 8), 180, 1, '{}' FROM n;")
                   .arg(count);
        sqlite(sql);
        // The repair run makes the browse links, as indexing would.
        auto linking = std::make_unique<LibraryModel>();
        linking->bootstrapCore();
        auto done = linking->recoverLibraryDatabaseForSupport();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
        ASSERT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_album_id IS NULL")), QStringLiteral("0"));
        // Closed as the app closes it: landings still queued for the model let go of its file in the
        // turn after, as the event loop would run them.
        linking.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void overwriteTrackPages()
    {
        const QStringList pages = sqlite(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'leaf'"
                                                        " ORDER BY pageno"))
                                      .split(QLatin1Char('\n'));
        ASSERT_GE(pages.size(), 6);
        const int pageSize = sqlite(QStringLiteral("PRAGMA page_size")).toInt();
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        for (const int i : {1, 3, 5}) {
            file.seek((pages[i].toLongLong() - 1) * pageSize);
            file.write(QByteArray(pageSize, '\xA5'));
        }
    }
    QByteArray databaseBytes()
    {
        QFile file(databasePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::unique_ptr<LibraryModel> model;
};

namespace {

QStringList shownTexts(QWidget* root, const QString& objectName)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(objectName))
        if (label->isVisibleTo(root))
            texts << label->text();
    return texts;
}

// The texts of the labels so named once the section's rebuilt content is on screen (a layout shows
// new children on the next turn of the loop).
QStringList labelTexts(QWidget* root, const QString& objectName)
{
    (void)QTest::qWaitFor([&] { return !shownTexts(root, objectName).isEmpty(); }, 5000);
    return shownTexts(root, objectName);
}

} // namespace

TEST_F(RecoveryUiTest, DamagedLibraryIsClosedUntouchedThenRecoveredWithItsReadableTracks)
{
    seedLibrary(200);
    overwriteTrackPages();
    const QByteArray damaged = databaseBytes();

    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    model->loadBrowseContentFromDatabase();
    ASSERT_TRUE(model->libraryDamage().has_value());
    EXPECT_TRUE(model->libraryDamage()->contains(QStringLiteral("malformed"))) << model->libraryDamage()->toStdString();
    EXPECT_FALSE(model->isLibraryCoreReady());
    EXPECT_FALSE(model->repository());
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Kavro’s library database is damaged")));
    EXPECT_EQ(databaseBytes(), damaged);

    QList<LibraryDatabaseRecoveryProgress::Phase> phases;
    QObject::connect(model.get(), &LibraryModel::libraryDatabaseRecoveryProgressChanged, model.get(), [&] {
        if (const auto& p = model->libraryDatabaseRecoveryProgress())
            phases << p->phase;
    });
    // Track lists read from the old file: their ids mean nothing in the new one.
    Track stale;
    stale.id = 999999;
    model->expandedAlbumTracksCache.insert(QStringLiteral("old"), {stale});
    model->expandedAlbumTracksCacheOrder.append(QStringLiteral("old"));
    model->genreListAlbumTracksCache.insert(QStringLiteral("old"), {stale});
    auto done = model->recoverDamagedLibrary();
    EXPECT_FALSE(model->isLibraryCoreReady());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
    const LibraryDatabaseRecoveryResult result = done.result();
    EXPECT_GT(result.salvagedTrackCount, 100);
    EXPECT_LT(result.salvagedTrackCount, 200);
    EXPECT_FALSE(model->libraryDamage().has_value());
    EXPECT_TRUE(model->isLibraryCoreReady());
    EXPECT_FALSE(model->lastError().has_value());
    EXPECT_FALSE(model->libraryDatabaseRecoveryProgress().has_value());
    EXPECT_TRUE(phases.contains(LibraryDatabaseRecoveryProgress::Phase::replacingDatabaseFile));
    EXPECT_FALSE(model->albums().isEmpty());
    EXPECT_TRUE(model->expandedAlbumTracksCache.isEmpty() && model->expandedAlbumTracksCacheOrder.isEmpty());
    EXPECT_TRUE(model->genreListAlbumTracksCache.isEmpty());
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QString::number(result.salvagedTrackCount));
}

// Bytes where a song's title goes act on nothing, so they are read once the library shows (the
// launch's open reads only what can act): cleared then with the same sentence, the copy kept, and
// the file closed as checked.
TEST_F(RecoveryUiTest, TextThatIsNotTextIsClearedOnceTheLibraryShows)
{
    seedLibrary(20);
    sqlite(QStringLiteral("UPDATE tracks SET title = x'00ff' WHERE id = 4"));
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(model->lastError().has_value());
    model->loadBrowseContentFromDatabase();
    ASSERT_TRUE(TemporaryLibraryTest::waitFor([&] { return model->lastError().has_value(); }, 30000));
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Kavro’s library file held a value that could not be read (the title of a "
                                                               "song), so it is now empty. The file as it was is kept as "
                                                               "library.sqlite.before-cleanup-")))
        << model->lastError()->toStdString();
    EXPECT_FALSE(model->libraryDamage().has_value());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*), SUM(typeof(title) = 'blob') FROM tracks")), QStringLiteral("20|0"));
}

// Zeros over a page of a long value no index holds (the song's columns after it left whole): every
// structural check passes, so the full check after the open reads the values too, and the card is
// offered.
TEST_F(RecoveryUiTest, AZeroedOverflowPageOfAnUnindexedTextGivesTheCard)
{
    seedLibrary(20);
    sqlite(QStringLiteral("UPDATE tracks SET canonical_tags = json_object('comment', printf('%.6000c', 'l')) WHERE id = 9"));
    const QStringList pages = sqlite(QStringLiteral("SELECT pageno FROM dbstat WHERE name = 'tracks' AND pagetype = 'overflow'"))
                                  .split(QLatin1Char('\n'));
    ASSERT_EQ(pages.size(), 1);
    const int pageSize = sqlite(QStringLiteral("PRAGMA page_size")).toInt();
    {
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(qint64(pages[0].toInt() - 1) * pageSize + 4);
        file.write(QByteArray(1500, '\0'));
    }
    ASSERT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady());
    model->loadBrowseContentFromDatabase();
    ASSERT_TRUE(TemporaryLibraryTest::waitFor([&] { return model->libraryDamage().has_value(); }, 30000));
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Kavro’s library database is damaged"))) << model->lastError()->toStdString();
    EXPECT_FALSE(model->isLibraryCoreReady());
}

TEST_F(RecoveryUiTest, TheResetLetsEveryHolderOfTheOldFileGoAndAttachesTheHubToTheNewOne)
{
    seedLibrary(20);
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady());
    ASSERT_EQ(model->lanHub.database(), model->db());
    const std::weak_ptr<LibraryDatabase> old = model->db();

    auto done = model->resetLibraryDatabaseFileForSupport();
    // Released before the worker touches the file: the hub and its change log and device store too.
    EXPECT_FALSE(model->lanHub.database());
    EXPECT_FALSE(model->lanHub.changeLog());
    EXPECT_FALSE(model->lanHub.deviceStore());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
    EXPECT_TRUE(old.expired());
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    EXPECT_TRUE(model->lanHub.database());
    EXPECT_EQ(model->lanHub.database(), model->db());
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

TEST_F(RecoveryUiTest, RepairAndResetAreRefusedOutsideTheSupportBuildAndWhileIndexing)
{
    seedLibrary(20);
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::regularBundleIdentifier));
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    auto repair = model->recoverLibraryDatabaseForSupport();
    auto reset = model->resetLibraryDatabaseFileForSupport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return repair.isFinished() && reset.isFinished(); }, 10000));
    EXPECT_EQ(repair.result().migrationError, QStringLiteral("Library database repair is only available in Kavro Support."));
    EXPECT_EQ(reset.result().migrationError, QStringLiteral("Reset library database is only available in Kavro Support."));
    EXPECT_TRUE(repair.result().stepsCompleted.isEmpty());
    EXPECT_FALSE(repair.result().succeeded());
    EXPECT_TRUE(model->isLibraryCoreReady()); // a refusal leaves the library open
}

TEST_F(RecoveryUiTest, SectionChecksOnFirstShowAndExplainsACriticalReport)
{
    seedLibrary(12);
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    // Lost while the library is open (a later open would run the migrations again).
    sqlite(QStringLiteral("DELETE FROM kavro_migrations WHERE identifier IN "
                          "('v11_materialized_browse_entities', 'v14_repair_tracks_library_folder_id')"));
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, scheduler, settings, devices);
    GeneralSettingsPane pane(*model, engine, settings, {});
    LibraryHealthCheckSection* section = pane.healthCheck();
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->checkButton()->text(), QStringLiteral("Check library database…"));
    pane.resize(560, 900);
    pane.show();
    EXPECT_TRUE(section->isRunning());
    EXPECT_FALSE(section->checkButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->report().has_value(); }, 10000));
    EXPECT_EQ(section->checkButton()->text(), QStringLiteral("Run check again"));
    EXPECT_EQ(labelTexts(section, QStringLiteral("reportCardTitle")), QStringList{QStringLiteral("Missing database updates")});
    EXPECT_EQ(labelTexts(section, QStringLiteral("metric:Migrations OK")), QStringList{QStringLiteral("No")});
    EXPECT_EQ(labelTexts(section, QStringLiteral("missingMigrations")),
              QStringList{QStringLiteral("Missing: v11_materialized_browse_entities, v14_repair_tracks_library_folder_id")});
    EXPECT_EQ(labelTexts(section, QStringLiteral("recommendation")),
              (QStringList{QStringLiteral("What to try"),
                           QStringLiteral("• Use “Repair library database…” above (or Library tab → Repair library database)"),
                           QStringLiteral("• Nuclear option: quit Kavro Support, delete the entire Application Support folder shown "
                                          "above, reopen, and index fresh")}));
    EXPECT_EQ(labelTexts(section, QStringLiteral("lastChecked")).size(), 1);
    EXPECT_EQ(section->resetButton(), nullptr); // the library is open and nothing says the file is damaged

    // Repair through the confirmation: the result card above the new report, which is healthy.
    QTest::mouseClick(section->repairButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return section->confirmation() && section->confirmation()->isVisible(); }, 10000));
    for (QAbstractButton* button : section->confirmation()->buttons())
        if (button->text() == u"Repair Library Database")
            QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(section->isRecovering());
    EXPECT_FALSE(section->repairButton()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->isRecovering(); }, 20000));
    ASSERT_TRUE(section->recoveryResult().has_value());
    EXPECT_TRUE(section->recoveryResult()->succeeded());
    EXPECT_EQ(labelTexts(section, QStringLiteral("recoveryResultTitle")), QStringList{QStringLiteral("Repair finished")});
    EXPECT_EQ(labelTexts(section, QStringLiteral("reportCardTitle")), QStringList{QStringLiteral("Looks healthy")});
    EXPECT_TRUE(model->isLibraryCoreReady());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("12"));

    // A later check keeps the repair's report for copying.
    QTest::mouseClick(section->checkButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !section->isRunning(); }, 10000));
    QTest::mouseClick(section->copyButton(), Qt::LeftButton);
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("Library database recovery\nSteps: ")));
}

// The database path is cut in its middle with "…" to the width the pane gives it, and follows a resize.
TEST_F(RecoveryUiTest, TheDatabasePathIsCutWithAnEllipsisToItsOwnWidth)
{
    seedLibrary(1);
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, scheduler, settings, devices);
    GeneralSettingsPane pane(*model, engine, settings, {});
    auto* path = pane.findChild<QLabel*>(u"libraryDatabasePath"_qs);
    ASSERT_NE(path, nullptr);
    pane.resize(900, 900);
    pane.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return path->isVisible() && !path->toolTip().isEmpty(); }, 5000));
    const QString full = path->toolTip();
    for (const int width : {900, 420, 300}) {
        SCOPED_TRACE(width);
        pane.resize(width, 900);
        // The pane's layout runs on its posted request.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const int room = path->contentsRect().width();
        EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), room) << path->text().toStdString();
        if (path->fontMetrics().horizontalAdvance(full) > room)
            EXPECT_TRUE(path->text().contains(u'\u2026')) << path->text().toStdString();
        else
            EXPECT_EQ(path->text(), full);
    }
}

TEST_F(RecoveryUiTest, SectionOffersTheResetForACorruptionError)
{
    seedLibrary(4);
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    LibraryHealthCheckSection section(*model);
    EXPECT_FALSE(section.suggestsDatabaseFileReset());
    model->setLastError(QStringLiteral("DATABASE DISK IMAGE IS MALFORMED"));
    EXPECT_TRUE(section.suggestsDatabaseFileReset());
    ASSERT_NE(section.resetButton(), nullptr);
    model->setLastError(QStringLiteral("database is locked"));
    EXPECT_FALSE(section.suggestsDatabaseFileReset());
    EXPECT_EQ(section.resetButton(), nullptr);
}

// A reset the app was ended in, before its replacement was whole: the next launch shows the damage
// with the backup the run made, and a recovery then clears the notice.
TEST_F(RecoveryUiTest, AReplacementCutShortIsNamedWithItsBackupAtTheNextLaunch)
{
    seedLibrary(60);
    overwriteTrackPages();
    const QByteArray damaged = databaseBytes();
    const QString backup = databasePath() + QStringLiteral(".corrupt-2025-01-01T00-00-00Z");
    ASSERT_TRUE(QFile::copy(databasePath(), backup));
    QFile record(databasePath() + QStringLiteral(".recovering"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write("library.sqlite.corrupt-2025-01-01T00-00-00Z");
    record.close();

    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->libraryDamage().has_value());
    EXPECT_EQ(model->interruptedRecoveryNotice(),
              QStringLiteral("The last recovery was interrupted; your old library is kept as %1.").arg(backup));
    EXPECT_EQ(databaseBytes(), damaged);

    auto done = model->recoverDamagedLibrary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
    EXPECT_TRUE(model->isLibraryCoreReady());
    EXPECT_FALSE(model->interruptedRecoveryNotice().has_value());
    EXPECT_FALSE(QFileInfo::exists(record.fileName()));
}

// Another program with the damaged library open keeps its live state in the -wal and -shm beside
// it: Recover Library moves and deletes nothing and says why, the damage stays offered with the
// file left closed (its clean-close mark and -wal as they were), and once the program has gone the
// recovery runs.
TEST_F(RecoveryUiTest, RecoverLibraryLeavesTheFileToAnotherProgramThatHasItOpen)
{
    seedLibrary(60);
    overwriteTrackPages();
    // A mark as a clean close leaves it (one the damaged file no longer matches): any open takes it.
    const QString mark = LibraryDatabase::cleanCloseMarkPath(databasePath());
    {
        QFile file(mark);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("library.sqlite\nkavro-clean-close 1 before the damage\n");
    }
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->libraryDamage().has_value());
    const QByteArray damaged = databaseBytes();
    const QByteArray markBytes = test::fileBytes(mark);
    ASSERT_FALSE(markBytes.isEmpty()) << "the damage was found before any open took the mark";
    const QDir folder = QFileInfo(databasePath()).dir();
    {
        test::OtherProgramHolding other(databasePath());
        // The other program's own uncommitted-to-the-file state: a committed row in its -wal.
        ASSERT_EQ(other.run(QStringLiteral("PRAGMA journal_mode = WAL; CREATE TABLE other_programs_own(x); "
                                           "INSERT INTO other_programs_own VALUES (1); SELECT COUNT(*) FROM other_programs_own")),
                  QStringLiteral("wal\n1"));
        const QByteArray wal = test::fileBytes(databasePath() + QStringLiteral("-wal"));
        ASSERT_FALSE(wal.isEmpty());
        const QStringList before = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        auto done = model->recoverDamagedLibrary();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
        const QString refusal = QStringLiteral("Another program has Kavro’s library file open, so it was left as it was. Close that "
                                               "program (or another Kavro using %1), then try again.")
                                    .arg(databasePath());
        EXPECT_EQ(model->lastError().value_or(QString()), refusal);
        EXPECT_EQ(done.result().migrationError.value_or(QString()), refusal) << "the card's own sentence";
        EXPECT_TRUE(model->libraryDamage().has_value()) << "Recover Library is still offered";
        EXPECT_FALSE(model->db()) << "the damaged file stays closed";
        EXPECT_EQ(databaseBytes(), damaged);
        EXPECT_EQ(test::fileBytes(databasePath() + QStringLiteral("-wal")), wal);
        EXPECT_EQ(test::fileBytes(mark), markBytes);
        EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        EXPECT_EQ(other.run(QStringLiteral("SELECT COUNT(*) FROM other_programs_own")), QStringLiteral("1"));
    }
    auto done = model->recoverDamagedLibrary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
    EXPECT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QString::number(done.result().salvagedTrackCount));
}

// A -wal beside the library that is not the file's is kept aside unread before the launch reads the
// file, so neither the damage check nor a recovery takes its pages for the library's. The library
// opens as it stands and the sentence names the -wal kept.
class WalBesideTheLibraryTest : public RecoveryUiTest {
protected:
    // The bytes put beside the library as its -wal, with no -shm to index them.
    void putBeside(const QByteArray& walBytes)
    {
        ASSERT_GT(walBytes.size(), 32);
        QFile::remove(databasePath() + QStringLiteral("-shm"));
        QFile file(databasePath() + QStringLiteral("-wal"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(walBytes) == walBytes.size());
    }
    void launchKeepsItAside(const QByteArray& walBytes)
    {
        ASSERT_NO_FATAL_FAILURE(putBeside(walBytes));
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        ASSERT_FALSE(model->libraryDamage().has_value()) << model->libraryDamage()->toStdString();
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
        const QDir folder = QFileInfo(databasePath()).dir();
        const QStringList aside = folder.entryList({QStringLiteral("library.sqlite.other-wal-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(model->lastError().value_or(QString()),
                  QStringLiteral("A journal file beside Kavro’s library file belongs to another database, so it was not read into the "
                                 "library. It is kept as %1.")
                      .arg(aside.first()));
        EXPECT_EQ(test::fileBytes(folder.filePath(aside.first())), walBytes) << "kept whole";
        model.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    }
};

TEST_F(WalBesideTheLibraryTest, OneOfThisLibrarySavedBeforeTheFileMovedOn)
{
    seedLibrary(200);
    {
        test::OtherProgramHolding program(databasePath());
        ASSERT_EQ(program.run(QStringLiteral("PRAGMA wal_autocheckpoint = 0; CREATE INDEX stale_index ON tracks(artist); "
                                             "UPDATE tracks SET title = 'Old ' || id; SELECT COUNT(*) FROM tracks")),
                  QStringLiteral("0\n200"));
        program.kill();
    }
    const QByteArray walBytes = test::fileBytes(databasePath() + QStringLiteral("-wal"));
    // The file goes on past the saved -wal: its own titles, and two changes of its catalogue.
    sqlite(QStringLiteral("DROP INDEX stale_index; UPDATE tracks SET title = 'Current ' || id; CREATE INDEX passing ON tracks(year); "
                          "DROP INDEX passing; PRAGMA wal_checkpoint(TRUNCATE);"));
    ASSERT_EQ(QFileInfo(databasePath() + QStringLiteral("-wal")).size(), 0);
    launchKeepsItAside(walBytes);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE title LIKE 'Current %'")), QStringLiteral("200"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'stale_index'")), QStringLiteral("0"));
}

TEST_F(WalBesideTheLibraryTest, AnotherLibrarysOfTheSamePageSize)
{
    seedLibrary(200);
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("library.sqlite"));
    LibraryDatabase::open(other).reset();
    {
        test::OtherProgramHolding program(other);
        ASSERT_EQ(program.run(QStringLiteral("PRAGMA wal_autocheckpoint = 0; INSERT INTO library_folders (path_prefix, bookmark_data, "
                                             "label, sort_order, is_visible) VALUES ('/elsewhere', x'00', 'Elsewhere', 0, 1); "
                                             "INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags) "
                                             "SELECT '/elsewhere/1.mp3', 'Not yours', 'Someone', 'Else', 60, id, '{}' FROM library_folders "
                                             "WHERE label = 'Elsewhere'; SELECT COUNT(*) FROM tracks")),
                  QStringLiteral("0\n1"));
        program.kill();
    }
    const QString titles = sqlite(QStringLiteral("SELECT group_concat(title, '|') FROM tracks"));
    launchKeepsItAside(test::fileBytes(other + QStringLiteral("-wal")));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(title, '|') FROM tracks")), titles);
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM library_folders WHERE label = 'Elsewhere'")), QStringLiteral("0"));
}

// Another library's hot rollback journal copied beside this one: the launch plays none of it (its
// pages would replace the library's), keeps it whole under a name of its own and says so.
TEST_F(WalBesideTheLibraryTest, AnotherLibrarysRollbackJournalIsKeptAsideUnplayed)
{
    seedLibrary(200);
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("other.sqlite"));
    QByteArray journal;
    {
        ConnectionOptions options;
        options.walJournal = false;
        Connection writer(other, options);
        writer.execute(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA cache_size = 8; CREATE TABLE pad (x); INSERT INTO pad VALUES (1); "
                                      "INSERT INTO pad VALUES (2); INSERT INTO pad VALUES (3); INSERT INTO pad VALUES (4)"));
        writer.execute(QStringLiteral("BEGIN IMMEDIATE; CREATE TABLE spill (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                      "FROM n WHERE i < 3000) INSERT INTO spill SELECT printf('%0200d', i) FROM n"));
        journal = test::fileBytes(other + QStringLiteral("-journal"));
        writer.execute(QStringLiteral("ROLLBACK"));
    }
    ASSERT_GT(journal.size(), 4096);
    const QString titles = sqlite(QStringLiteral("SELECT group_concat(title, '|') FROM tracks"));
    {
        QFile file(databasePath() + QStringLiteral("-journal"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(journal) == journal.size());
    }
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_FALSE(model->libraryDamage().has_value()) << model->libraryDamage()->toStdString();
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    const QDir folder = QFileInfo(databasePath()).dir();
    const QStringList aside = folder.entryList({QStringLiteral("library.sqlite.other-journal-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(model->lastError().value_or(QString()),
              QStringLiteral("A rollback journal beside Kavro’s library file was not written for this library (copied there, or left "
                             "by another copy of it), so nothing in it was played into the library. It is kept as %1.")
                  .arg(aside.first()));
    EXPECT_EQ(test::fileBytes(folder.filePath(aside.first())), journal) << "kept whole";
    model.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(sqlite(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT group_concat(title, '|') FROM tracks")), titles);
}

// A launch that also clears a value says both: one sentence never hides the -wal it kept aside.
TEST_F(WalBesideTheLibraryTest, IsNamedBesideAValueTheLaunchCleared)
{
    seedLibrary(20);
    sqlite(QStringLiteral("UPDATE tracks SET play_count = 'lots' WHERE id = 2"));
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath(QStringLiteral("other.sqlite"));
    {
        test::OtherProgramHolding program(other);
        ASSERT_EQ(program.run(QStringLiteral("PRAGMA page_size = 8192; PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                                             "CREATE TABLE x(y); INSERT INTO x VALUES (1); SELECT COUNT(*) FROM x")),
                  QStringLiteral("wal\n0\n1"));
        program.kill();
    }
    ASSERT_NO_FATAL_FAILURE(putBeside(test::fileBytes(other + QStringLiteral("-wal"))));
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    const QStringList aside = QFileInfo(databasePath()).dir().entryList({QStringLiteral("library.sqlite.other-wal-*")});
    ASSERT_EQ(aside.size(), 1);
    const QString said = model->lastError().value_or(QString());
    EXPECT_TRUE(said.startsWith(QStringLiteral("Kavro’s library file held a value that could not be read (the play count of "))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral(" A journal file beside Kavro’s library file belongs to another database, so it was not "
                                             "read into the library. It is kept as %1.")
                                  .arg(aside.first())))
        << said.toStdString();
}

// A library file linked to another disk: SQLite keeps its -wal beside the file the link names, so a
// copy's -wal there after a clean close is kept aside there, unread, and named; the link stays.
TEST_F(WalBesideTheLibraryTest, OneBesideTheFileALinkedLibraryNamesIsKeptAside)
{
    seedLibrary(20);
    QTemporaryDir disk;
    const QString target = disk.filePath(QStringLiteral("library.sqlite"));
    ASSERT_TRUE(QFile::rename(databasePath(), target));
    ASSERT_TRUE(QFile::link(target, databasePath()));
    const QString copy = disk.filePath(QStringLiteral("copy.sqlite"));
    ASSERT_TRUE(QFile::copy(target, copy));
    {
        test::OtherProgramHolding program(copy);
        ASSERT_EQ(program.run(QStringLiteral("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET composer = 'FROM THE COPY'; "
                                             "SELECT COUNT(*) FROM tracks WHERE composer = 'FROM THE COPY'")),
                  QStringLiteral("0\n20"));
        program.kill();
    }
    const QByteArray copyWal = test::fileBytes(copy + QStringLiteral("-wal"));
    sqlite(QStringLiteral("UPDATE tracks SET composer = 'USER EDIT' WHERE id = 1"));
    // Kavro's own clean close of the linked library, its pass after the open run as the window runs it.
    LibraryDatabase::open(databasePath())->clearLateValues();
    ASSERT_TRUE(QFileInfo::exists(LibraryDatabase::cleanCloseMarkPath(databasePath())));
    ASSERT_FALSE(QFileInfo::exists(target + QStringLiteral("-wal")));
    QFile::remove(target + QStringLiteral("-shm"));
    {
        QFile wal(target + QStringLiteral("-wal"));
        ASSERT_TRUE(wal.open(QIODevice::WriteOnly) && wal.write(copyWal) == copyWal.size());
    }
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    const QStringList aside = QDir(disk.path()).entryList({QStringLiteral("library.sqlite.other-wal-*")});
    ASSERT_EQ(aside.size(), 1) << QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toStdString();
    EXPECT_EQ(model->lastError().value_or(QString()),
              QStringLiteral("A journal file beside Kavro’s library file came after Kavro last closed the library cleanly (copied "
                             "there, or left by another program), so it was not read into the library. It is kept as %1.")
                  .arg(aside.first()));
    EXPECT_EQ(test::fileBytes(QDir(disk.path()).filePath(aside.first())), copyWal) << "kept whole";
    model.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QFileInfo(databasePath()).isSymLink());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT composer FROM tracks WHERE id = 1")), QStringLiteral("USER EDIT"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE composer = 'FROM THE COPY'")), QStringLiteral("0"));
}

// The library's own -wal holds the last edits and the header's page size is the damaged part: the
// -wal is not taken for another file's; the card offers the recovery, which keeps those edits.
TEST_F(RecoveryUiTest, TheLibrarysOwnWalStaysForItsRecoveryWhenTheHeaderIsDamaged)
{
    seedLibrary(60);
    {
        test::OtherProgramHolding program(databasePath());
        ASSERT_EQ(program.run(QStringLiteral("PRAGMA wal_autocheckpoint = 0; UPDATE tracks SET title = 'Only in the journal' WHERE id = 1; "
                                             "SELECT title FROM tracks WHERE id = 1")),
                  QStringLiteral("0\nOnly in the journal"));
        program.kill();
    }
    {
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(16) && file.write(QByteArray("\x20\x00", 2)) == 2);
    }
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->libraryDamage().has_value());
    EXPECT_TRUE(QFileInfo(databasePath()).dir().entryList({QStringLiteral("library.sqlite.other-wal-*")}).isEmpty());
    auto done = model->recoverDamagedLibrary();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 20000));
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*) FROM tracks")), QStringLiteral("60"));
    EXPECT_EQ(sqlite(QStringLiteral("SELECT title FROM tracks WHERE path = '/music/1.mp3'")), QStringLiteral("Only in the journal"));
}

// The library file itself unusable: a sentence naming it and what to do, and the file left as it is.
TEST_F(RecoveryUiTest, ALibraryFileThatCannotBeOpenedIsNamedInASentence)
{
    QFile::remove(databasePath());
    ASSERT_TRUE(QDir().mkpath(databasePath()));
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    EXPECT_FALSE(model->isLibraryCoreReady());
    EXPECT_EQ(model->lastError(), QStringLiteral("Kavro can’t open its library at %1. Make sure it is a file Kavro can read and "
                                                 "write (not a folder), then quit and open Kavro again.")
                                      .arg(databasePath()));
    EXPECT_TRUE(QFileInfo(databasePath()).isDir());
    EXPECT_TRUE(QDir(databasePath()).isEmpty());
}

// A pipe in the library's place or in its -journal's: the launch says so at once (SQLite's open, or
// its look for a hot journal, would wait on the pipe for ever) and leaves the folder as it was.
TEST_F(RecoveryUiTest, APipeInTheLibrarysPlaceOrItsJournalsIsNamedAtLaunch)
{
    seedLibrary(3);
    for (const char* pipeAt : {"-journal", ""}) {
        SCOPED_TRACE(pipeAt);
        model.reset();
        const QString pipe = databasePath() + QLatin1String(pipeAt);
        if (QByteArray(pipeAt).isEmpty())
            for (const char* side : {"", "-wal", "-shm"})
                QFile::remove(databasePath() + QLatin1String(side));
        ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        EXPECT_FALSE(model->isLibraryCoreReady());
        const QString said = QByteArray(pipeAt).isEmpty()
            ? QStringLiteral("Kavro can’t open its library: %1 is not a file but a special file (such as a pipe). Move it out of "
                             "the folder, then quit and open Kavro again.")
                  .arg(pipe)
            : QStringLiteral("Kavro can’t open its library: %1 beside it is a special file (such as a pipe), where Kavro keeps a "
                             "file of its own. Move it out of the folder, then quit and open Kavro again.")
                  .arg(pipe);
        EXPECT_EQ(model->lastError(), said);
        struct stat info {};
        EXPECT_TRUE(::lstat(QFile::encodeName(pipe).constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        QFile::remove(pipe);
    }
}

// A file edited by someone else: a song's duration stored as words opens with every song shown and
// the value read as empty, said in a sentence; one of our tables renamed away behind a view is
// damage, and the window offers its recovery with the file left as it was.
TEST_F(RecoveryUiTest, AValueOfTheWrongKindIsClearedWithASentenceAndAMissingTableIsDamage)
{
    seedLibrary(20);
    sqlite(QStringLiteral("UPDATE tracks SET duration_seconds = 'long' WHERE id = 3"));
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    model->loadBrowseContentFromDatabase();
    ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
    EXPECT_FALSE(model->libraryDamage().has_value());
    ASSERT_TRUE(model->lastError().has_value());
    EXPECT_TRUE(model->lastError()->startsWith(QStringLiteral("Kavro’s library file held a value that could not be read (the duration "
                                                               "seconds of “Song 3 x")))
        << model->lastError()->toStdString();
    EXPECT_TRUE(model->lastError()->contains(QStringLiteral("so it is now empty. The file as it was is kept as library.sqlite.before-cleanup-")));
    EXPECT_FALSE(model->albums().isEmpty());
    EXPECT_EQ(sqlite(QStringLiteral("SELECT COUNT(*), SUM(duration_seconds = 0) FROM tracks")), QStringLiteral("20|1"));

    model.reset();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    sqlite(QStringLiteral("ALTER TABLE playlist_tracks RENAME TO pt_old; CREATE VIEW playlist_tracks AS SELECT * FROM pt_old"));
    const QByteArray edited = databaseBytes();
    model = std::make_unique<LibraryModel>();
    model->bootstrapCore();
    ASSERT_TRUE(model->libraryDamage().has_value());
    EXPECT_EQ(*model->libraryDamage(), QStringLiteral("the library file lacks its table playlist_tracks"));
    EXPECT_FALSE(model->isLibraryCoreReady());
    EXPECT_EQ(databaseBytes(), edited);
}
