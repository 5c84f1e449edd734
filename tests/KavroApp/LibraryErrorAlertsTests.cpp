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

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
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

} // namespace
