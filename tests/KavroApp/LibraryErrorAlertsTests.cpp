#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Indexing/LibraryErrorAlerts.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "tests/KavroApp/RunningAppTest.h"
#include "KavroApp/LibrarySource/LibrarySourceView.h"
#include "LibraryCore/ForgedFolderTokens.h"
#include "Playback/AudioFixtures.h"
#include "Support/SqliteShell.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

// The application with its main window up over a temporary library; errors of the folder add are
// looked for where the user looks: an alert over the window in front.
class LibraryErrorAlertsTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(music.isValid());
        RunningAppTest::SetUp();
    }
    // The alert once it shows over a window (5 s at most).
    QMessageBox* shownAlert()
    {
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (auto* box : top->findChildren<QMessageBox*>(u"libraryErrorAlert"_qs))
                    if (box->isVisible())
                        return box;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            scheduler.runDue();
        }
        return nullptr;
    }

    // Runs the event loop and the scheduler until the condition holds (60 s at most).
    bool settle(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(60000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            scheduler.runDue();
        }
        return true;
    }
    QString sqlite(const QString& sql) const
    {
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, u"-cmd"_qs, u".timeout 5000"_qs,
                                         KavroAppStorage::applicationSupportDirectory(false) + u"/library.sqlite"_qs, sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir music;
};

TEST_F(LibraryErrorAlertsTest, AFolderThatCannotBeAddedSaysWhyOverTheMainWindowEachTime)
{
    const QString gone = music.filePath(u"Gone"_qs);
    for (int attempt = 0; attempt < 2; ++attempt) {
        app->library().addLibraryFolder(gone);
        QMessageBox* alert = shownAlert();
        ASSERT_TRUE(alert) << "attempt " << attempt;
        EXPECT_EQ(alert->window()->parentWidget(), window);
        EXPECT_TRUE(alert->text().contains(gone)) << alert->text().toStdString();
        alert->done(QMessageBox::Ok);
        QCoreApplication::processEvents();
        EXPECT_FALSE(app->library().lastError()) << "read: the same failure shows again next time";
    }
}

TEST_F(LibraryErrorAlertsTest, AccessIssuesShowOverTheWindowInFrontAndJoinAnOpenAlert)
{
    QWidget settingsWindow;
    settingsWindow.show();
    QApplication::setActiveWindow(&settingsWindow);
    app->library().appendLibraryFolderAccessIssue(u"\u201CMusic\u201D (/m) could not be rescanned: gone"_qs);
    QMessageBox* alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->parentWidget(), &settingsWindow);
    // A second problem while the first is read joins it; the bare reason of the first adds nothing.
    app->library().appendLibraryFolderAccessIssue(u"\u201CTapes\u201D (/t) could not be rescanned: unlistable"_qs);
    app->library().setLastError(u"gone"_qs);
    EXPECT_EQ(alert->text(), u"\u201CMusic\u201D (/m) could not be rescanned: gone\n\n"
                             "\u201CTapes\u201D (/t) could not be rescanned: unlistable"_qs);
    alert->done(QMessageBox::Ok);
}

// A library an earlier build wrote, whose last session did not close cleanly: its folder's unsigned
// token is kept as it is and proves nothing, so the window names the folder once at launch and on
// its page; choosing it with Locate Folder… signs the token, and every track keeps its id, plays and
// rating (read with sqlite3), with nothing imported again.
TEST_F(LibraryErrorAlertsTest, AFolderOfALibraryNotClosedCleanlyIsChosenAgainAndKeepsItsSongs)
{
    const QString folder = QDir(music.path()).filePath(u"Records"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    test::makeAudioFiles(QDir(folder), {{u"1.wav"_qs, u"sine=frequency=440:duration=0.1"_qs, {u"-metadata"_qs, u"title=One"_qs}},
                                        {u"2.wav"_qs, u"sine=frequency=440:duration=0.1"_qs, {u"-metadata"_qs, u"title=Two"_qs}}});
    bool added = false;
    app->library().addLibraryFolder(folder, [&] { added = true; });
    ASSERT_TRUE(settle([&] { return added && !app->library().indexing.isIndexing(); }));
    sqlite(u"UPDATE tracks SET play_count = 7, rating = 4 WHERE title = 'One';"
           "INSERT INTO play_events (track_id, started_at, ended_at, created_at) SELECT id, '2026-12-01 10:00:00', "
           "'2026-12-01 10:03:00', '2026-12-01 10:03:00' FROM tracks WHERE title = 'Two';"_qs);
    const QString songs = u"SELECT group_concat(id || ':' || path || ':' || play_count || ':' || ifnull(rating, '-'), ',') FROM "
                          "(SELECT * FROM tracks ORDER BY id); SELECT count(*) FROM play_events;"_qs;
    const QString before = sqlite(songs);
    ASSERT_TRUE(before.contains(u":7:4"_qs) && before.endsWith(u"\n1"_qs)) << before.toStdString();

    // The earlier build's token, and a session that ended without its clean close.
    app.reset();
    const QString prefix = sqlite(u"SELECT path_prefix FROM library_folders WHERE label = 'Records';"_qs);
    sqlite(u"UPDATE library_folders SET bookmark_data = x'%1' WHERE path_prefix = '%2';"_qs.arg(
        QString::fromLatin1(test::forgedFolderToken(prefix, false).toHex()), prefix));
    QFile::remove(KavroAppStorage::applicationSupportDirectory(false) + u"/.kavro-closed-clean"_qs);
    app = std::make_unique<KavroApp>(output, scheduler);
    window = app->showMainWindow();
    ASSERT_TRUE(settle([&] { return app->library().isLibraryCoreReady(); }));

    QMessageBox* alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text().count(prefix), 1) << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains(u"Choose it again with Locate Folder\u2026"_qs)) << alert->text().toStdString();
    alert->done(QMessageBox::Ok);
    EXPECT_EQ(sqlite(u"SELECT instr(bookmark_data, '\"mac\"') FROM library_folders WHERE path_prefix = '%1';"_qs.arg(prefix)), u"0"_qs)
        << "a file not closed cleanly signs nothing at the open";
    EXPECT_EQ(sqlite(songs), before);

    // The folder's page says it, and Locate Folder… takes the same folder.
    int asked = 0;
    app->library().setLibraryFolderAccessPicker([&](const QString&, const QString&) {
        ++asked;
        return std::optional<QString>(folder);
    });
    const qint64 id = sqlite(u"SELECT id FROM library_folders WHERE path_prefix = '%1';"_qs.arg(prefix)).toLongLong();
    app->library().selectLibrarySource(id);
    LibrarySourceView* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = window->findChild<LibrarySourceView*>();
        return page && page->isVisible() && page->missingFolderNotice().isVisible();
    }));
    EXPECT_TRUE(page->missingFolderText().text().contains(u"Choose it again with Locate Folder\u2026"_qs));
    QTest::mouseClick(&page->locateFolderButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] {
        return !app->library().indexing.isIndexing() && !page->missingFolderNotice().isVisible()
            && sqlite(u"SELECT instr(bookmark_data, '\"mac\"') > 0 FROM library_folders WHERE id = %1;"_qs.arg(id)) == u"1"_qs;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(sqlite(songs), before) << "no track imported again, no play or rating lost";
    EXPECT_TRUE(app->library().libraryFolderAccessIssues().isEmpty()) << app->library().libraryFolderAccessIssues().join(u'\n').toStdString();
}

} // namespace
