/*
 * Checks the indexing user interface at two levels. Plain tests feed values straight into the
 * status text, the first-folder question, the drop payload rules, the removal progress and the
 * choice of start folder. The fixture tests build a library, its model and a main window, then
 * drive them with clicks, drops and progress reports. Work there finishes through the event loop,
 * so those tests spin until a state is reached before they check it. Settings go to an INI file
 * that is installed as the standard store before the model exists and taken out again before it is
 * destroyed.
 */
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Indexing/FirstLibraryFolderImportSheet.h"
#include "KavroApp/Indexing/IndexingOverlay.h"
#include "KavroApp/Indexing/LibraryFolderDropTarget.h"
#include "KavroApp/Indexing/LibraryFolderPicker.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/AudioFixtures.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QTimer>

using namespace kavro;
using namespace kavro::IndexingStatusViews;
using Kind = MainProgress::Kind;
using Phase = IndexingPhase;

namespace {

IndexingProgress progressOf(Phase phase, int completed, int total, double filesPerSecond = 0,
                            std::optional<QString> detail = std::nullopt)
{
    IndexingProgress progress;
    progress.phase = phase;
    progress.completed = completed;
    progress.total = total;
    progress.filesPerSecond = filesPerSecond;
    progress.detail = std::move(detail);
    return progress;
}

// Runs the event loop until the condition holds; false when it timed out.
bool spinUntil(const std::function<bool()>& condition, int milliseconds = 60000)
{
    // The condition is looked at before the deadline, so one that already holds returns true
    // without running any events, and the time limit counts only after a failed look. Tests that
    // need queued events to run regardless call processEvents() themselves.
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A pause between looks leaves the core to the indexing threads being waited for.
        QThread::msleep(1);
    }
    return true;
}

TEST(IndexingStatusViews, MainProgressDetailAndRateByState)
{
    const IndexingCoordinator::WarmProgress noReport{0, 0};
    const IndexingCoordinator::WarmProgress twelveOf48{12, 48};
    // An empty detail or rate means the panel has no such line. The warm report row carries 3
    // files/s and a detail text on purpose: both must be dropped while artwork is warmed. A rate
    // of 41.6 is shown rounded as 42 files/s, and a rate of 0 gives no line. Reading at 10/10
    // turns indeterminate, while finished at 10/10 keeps its counts in a file row.
    const struct {
        const char* name;
        IndexingProgress progress;
        bool warming;
        IndexingCoordinator::OptionalWarmProgress warm;
        Kind kind;
        QString title;
        std::optional<QString> detail;
        std::optional<QString> rate;
    } cases[] = {
        {"warm report", progressOf(Phase::warmingArtwork, 12, 48, 3, u"x"_qs), true, twelveOf48, Kind::determinate,
         u"Preparing artwork 12/48"_qs, {}, {}},
        {"warm without report", progressOf(Phase::warmingArtwork, 0, 0), true, noReport, Kind::indeterminate,
         title(Phase::warmingArtwork), {}, {}},
        {"reading", progressOf(Phase::readingMetadata, 3, 10, 41.6, u"2 albums"_qs), false, {}, Kind::fileRow,
         u"Indexing 3/10"_qs, u"2 albums"_qs, u"42 files/s"_qs},
        {"importing", progressOf(Phase::importingFiles, 1, 4), false, {}, Kind::fileRow, u"Importing 1/4"_qs, {}, {}},
        {"scanning, total unknown", progressOf(Phase::scanningFiles, 0, 0), false, {}, Kind::indeterminate,
         title(Phase::scanningFiles), {}, {}},
        {"reading done", progressOf(Phase::readingMetadata, 10, 10, 5), false, {}, Kind::indeterminate,
         title(Phase::readingMetadata), {}, u"5 files/s"_qs},
        {"saving failures", progressOf(Phase::savingFailures, 8, 10, 0, u"2 skipped"_qs), false, {}, Kind::indeterminate,
         title(Phase::savingFailures), u"2 skipped"_qs, {}},
        {"finished with counts", progressOf(Phase::finished, 10, 10), false, {}, Kind::fileRow, u"Indexing 10/10"_qs, {}, {}},
        {"idle", progressOf(Phase::idle, 0, 0), false, {}, Kind::indeterminate, u"Indexing…"_qs, {}, {}},
    };
    for (const auto& c : cases) {
        // The case name is streamed into each expectation because a failure inside the loop would
        // otherwise not tell which row it came from.
        const Panel panel = describe(c.progress, c.warming, c.warm);
        EXPECT_EQ(panel.main.kind, c.kind) << c.name;
        EXPECT_EQ(panel.main.title, c.title) << c.name;
        EXPECT_EQ(panel.detailLine, c.detail) << c.name;
        EXPECT_EQ(panel.rateLine, c.rate) << c.name;
    }
    // The fraction comes from the warm report, 12 / 48 = 0.25; the progress passed beside it is
    // 0/0 and could not supply it.
    EXPECT_DOUBLE_EQ(describe(progressOf(Phase::warmingArtwork, 0, 0), true, twelveOf48).main.fraction, 0.25);
    EXPECT_EQ(describe(progressOf(Phase::finished, 10, 10), false, {}).main.remainingTime, u"—"_qs);

    // The file row's remaining time through the clock: 100 of 500 files in 50 s leaves 200 s; no
    // file read yet is an estimate still to come.
    ManualClock clock(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));
    IndexingProgress timed = progressOf(Phase::readingMetadata, 100, 500);
    // The session start is held as seconds since the reference date, not as a Unix time, so the
    // clock's time goes through the same conversion before 50 s are taken off. Passing that clock
    // to describe() as well fixes the elapsed time: 100 files in 50 s is 2 files/s, and the 400
    // left need 200 s, or 3m 20s.
    timed.sessionStartedAt = DateText::secondsSinceReferenceDate(clock.now()) - 50;
    EXPECT_EQ(describe(timed, false, {}, clock).main.remainingTime, u"~3m 20s left"_qs);
    EXPECT_EQ(describe(progressOf(Phase::readingMetadata, 0, 500), false, {}, clock).main.remainingTime, u"Estimating…"_qs);
}

TEST(FirstLibraryFolderImportGate, OneWaiterAtATimeAndANewQuestionAnswersTheEarlierFalse)
{
    FirstLibraryFolderImportGate gate;
    EXPECT_FALSE(gate.answer(true)); // nobody waits
    QFuture<bool> first = gate.ask();
    QFuture<bool> second = gate.ask();
    // A fatal assertion, because result() on an unfinished future blocks: if the second question
    // left the first one open, the next line would hang rather than fail.
    ASSERT_TRUE(first.isFinished());
    EXPECT_FALSE(first.result());
    EXPECT_FALSE(second.isFinished());
    EXPECT_TRUE(gate.answer(true));
    EXPECT_TRUE(second.result());
    // Answering also clears the waiter, so a further answer would find nobody, as at the start.
    EXPECT_FALSE(gate.isWaiting());
}

TEST(LibraryFolderDropSupport, FileManagerPayloadsAndKavroOwnDrags)
{
    using namespace LibraryFolderDropSupport;
    QTemporaryDir root;
    QDir(root.path()).mkpath(u"My Music é"_qs);
    QDir(root.path()).mkpath(u"Other"_qs);
    const QString folder = root.filePath(u"My Music é"_qs);
    const QString file = root.filePath(u"song.flac"_qs);
    // Creates an empty file, so that the path exists and can be told apart from the directories by
    // its type and not by being missing.
    QFile(file).open(QIODevice::WriteOnly);
    const QByteArray encoded = QUrl::fromLocalFile(folder).toEncoded();
    // The space becomes %20 and é its two UTF-8 bytes, C3 A9. This makes sure the payload below
    // really exercises percent-decoding.
    ASSERT_TRUE(encoded.contains("My%20Music%20%C3%A9"));

    // As GNOME Files and Dolphin send it: the URI list with CRLF, the path as plain text beside it.
    QMimeData fileManager;
    // The raw bytes are set instead of calling setUrls(), so the line ending and the encoding
    // reach the code as another program would send them.
    fileManager.setData(u"text/uri-list"_qs, encoded + "\r\n");
    fileManager.setData(u"text/plain"_qs, folder.toUtf8());
    fileManager.setData(u"application/x-kde4-urilist"_qs, encoded + "\r\n");
    EXPECT_FALSE(isInternalPayload(fileManager, nullptr));
    EXPECT_TRUE(isFolderPayload(fileManager));
    EXPECT_EQ(firstDroppedDirectoryURL(fileManager), QUrl::fromLocalFile(folder));

    QMimeData fileThenFolders;
    // The file comes first and must be skipped; of the two directories the earlier in the list
    // wins, so the answer is Other and not My Music é.
    fileThenFolders.setUrls({QUrl::fromLocalFile(file), QUrl::fromLocalFile(root.filePath(u"Other"_qs)), QUrl::fromLocalFile(folder)});
    EXPECT_EQ(firstDroppedDirectoryURL(fileThenFolders), QUrl::fromLocalFile(root.filePath(u"Other"_qs)));

    QMimeData filesOnly;
    // Having URLs is enough to count as a folder payload; whether one of them is a local directory
    // is settled by firstDroppedDirectoryURL(). Neither the file nor the web address is one.
    filesOnly.setUrls({QUrl::fromLocalFile(file), QUrl(u"https://example.org/music/"_qs)});
    EXPECT_TRUE(isFolderPayload(filesOnly)); // highlighted, but adds nothing
    EXPECT_EQ(firstDroppedDirectoryURL(filesOnly), std::nullopt);

    QMimeData textOnly;
    // The text names an existing directory, yet a path without a URL list does not count.
    textOnly.setText(folder);
    EXPECT_FALSE(isFolderPayload(textOnly));

    QMimeData own;
    own.setUrls({QUrl::fromLocalFile(folder)});
    // The drag also carries the URL of a real folder, so the internal type has to take precedence
    // over the URL list.
    own.setData(QString::fromLatin1(internalMimeType), "7");
    EXPECT_TRUE(isInternalPayload(own, nullptr));
    QObject insideKavro;
    // A source object is enough by itself: Qt gives a drag's source widget only when the drag
    // began in the same application, and null otherwise. The same data counted as external above,
    // with a null source.
    EXPECT_TRUE(isInternalPayload(fileManager, &insideKavro));
}

TEST(LibraryRemovalCoordinator, ProgressClampsAndSummary)
{
    LibraryRemovalCoordinator coordinator;
    EXPECT_EQ(coordinator.progressSummary(), std::nullopt);
    // A total of 0 is raised to 1, so the summary reads 0/1 and a fraction taken from it has no
    // zero divisor.
    coordinator.beginRemoval(0, u"Removing"_qs);
    EXPECT_EQ(coordinator.progressSummary(), u"0/1"_qs);
    coordinator.beginRemoval(10, u"Removing"_qs);
    // Without a total and a label the earlier ones stay: 12 is cut to the total of 10, and the
    // label is still Removing.
    coordinator.updateProgress(12);
    EXPECT_EQ(coordinator.progressCompleted(), 10);
    EXPECT_EQ(coordinator.progressLabel(), u"Removing"_qs);
    // The total is settled before the count is clamped to it: 0 becomes 1, then 5 is cut to 1,
    // which gives 1/1.
    coordinator.updateProgress(5, 0, u"Deleting files"_qs);
    EXPECT_EQ(coordinator.progressTotal(), 1);
    EXPECT_EQ(coordinator.progressCompleted(), 1);
    EXPECT_EQ(coordinator.progressLabel(), u"Deleting files"_qs);

    int notified = 0;
    QObject::connect(&coordinator, &LibraryRemovalCoordinator::progressLabelChanged, [&] { ++notified; });
    // The coordinator already stands at 1/1 with this label after the clamping above, so the call
    // repeats its state exactly.
    coordinator.updateProgress(1, 1, u"Deleting files"_qs);
    EXPECT_EQ(notified, 0); // same values publish nothing
    coordinator.resetProgress();
    EXPECT_EQ(coordinator.progressSummary(), std::nullopt);

    Track track;
    track.id = 4;
    LibraryRemovalRequest a{.target = track};
    LibraryRemovalRequest b{.target = track};
    EXPECT_NE(a, b); // each request is its own, even for the same track
}

// Sources nobody reads here.
class StillSources final : public RootModelSources {
public:
    LibraryNavigation::Section sidebarSelection() const override { return LibraryNavigation::Section::albums; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    // The request is dropped, so sidebarSelection() goes on answering albums whatever the window
    // asks for.
    void selectSection(LibraryNavigation::Section) override {}
};

// A real library, its model and a main window with the root view; settings in an INI file.
class IndexingUiTest : public test::TemporaryLibraryTest {
protected:
    // The order follows the references handed over: the engine and the theme take the store, the
    // environment takes the model, engine and theme, and the root view takes the environment. The
    // base set-up runs first because iniPath() needs the inherited root directory.
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        // Makes Qt use its own widget dialog. A native one would not appear among the top-level
        // widgets, and the picker test could not find its line edit.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        iniStore = std::make_unique<QSettingsStore>(iniPath());
        // The standard store is a plain pointer to an object this fixture owns. TearDown() has to
        // point it elsewhere before iniStore is freed.
        SettingsStore::setStandard(iniStore.get());
        // The widget's first-launch card would lie over the content these tests click and drop on.
        iniStore->setStringList(QStringLiteral("featureSpotlightSeenIDs"), {QStringLiteral("playbackFlowWidget")});
        model = std::make_unique<LibraryModel>();
        engine = std::make_unique<PlaybackEngine>(output, Scheduler::main(), *iniStore);
        theme = std::make_unique<ThemeController>(*iniStore, scheme);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, *theme);
        window = std::make_unique<QMainWindow>();
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->resize(1131, 700);
        rootView = new RootView(*environment, system, sources, *iniStore);
        // The window takes ownership of the root view here, so rootView must not be deleted
        // separately and dangles once the window is gone.
        window->setCentralWidget(rootView);
        model->bootstrapCore();
        // A fatal failure in SetUp() makes the test framework skip the test body, so no test runs
        // on a model whose core did not start.
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
        // The indexing overlay stays hidden until start-up is ready, so the tests begin from this
        // phase; the overlay test steps back from it to check that.
        model->setStartupPhase(LibraryModel::StartupPhase::ready);
        window->show();
    }
    // Takes things down in the reverse order of their references: the window with its root view
    // first, then the environment, then what it refers to. The standard store is switched back
    // before the INI store it pointed to is destroyed. The resets are explicit because member
    // destructors would run only after the base TearDown().
    void TearDown() override
    {
        window.reset();
        environment.reset();
        theme.reset();
        engine.reset();
        model.reset();
        SettingsStore::setStandard(&settings);
        iniStore.reset();
        TemporaryLibraryTest::TearDown();
    }
    QString iniPath() const { return root.filePath(u"settings.ini"_qs); }

    // NAME/a/1.wav, NAME/a/2.flac, NAME/b/3.wav and a text file.
    QString makeMusicFolder(const QString& name)
    {
        QDir dir(media.path());
        dir.mkpath(name + u"/a"_qs);
        dir.mkpath(name + u"/b"_qs);
        const QString folder = dir.filePath(name);
        const QString tone = u"sine=frequency=440:duration=0.2"_qs;
        test::makeAudioFile(QDir(folder + u"/a"_qs), u"1.wav"_qs, tone, {u"-metadata"_qs, u"title=One"_qs});
        test::makeAudioFile(QDir(folder + u"/a"_qs), u"2.flac"_qs, tone, {u"-metadata"_qs, u"title=Two"_qs});
        test::makeAudioFile(QDir(folder + u"/b"_qs), u"3.wav"_qs, tone, {u"-metadata"_qs, u"title=Three"_qs});
        // A file that must not become a track: the tests expect 3 tracks from this folder although
        // it holds 4 files.
        QFile notes(folder + u"/notes.txt"_qs);
        notes.open(QIODevice::WriteOnly);
        notes.write("not audio");
        return folder;
    }
    // Counts with the find program, so the expected number does not come from the indexer under
    // test. If find fails, the output is empty and the count is 0, which is why the picker test
    // also compares it with 3.
    static int audioFilesFound(const QString& folder)
    {
        QProcess find;
        find.start(u"find"_qs, {folder, u"-type"_qs, u"f"_qs, u"("_qs, u"-name"_qs, u"*.wav"_qs, u"-o"_qs, u"-name"_qs,
                                 u"*.flac"_qs, u")"_qs});
        find.waitForFinished();
        // The output ends in a newline, so three paths split into four parts; skipping the empty
        // one gives 3.
        return QString::fromUtf8(find.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).size();
    }
    QString folderRows(const QString& folder)
    {
        // The path is normalized the same way before the comparison, since the table is searched
        // by its normalized prefix. The count comes back as text, hence the comparisons with "0"
        // and "1".
        return sqlite(u"SELECT count(*) FROM library_folders WHERE path_prefix = '%1'"_qs
                          .arg(LibraryRepository::normalizeLibraryPathPrefix(folder)));
    }
    QString visibleTracksUnder(const QString& folder)
    {
        // The join leaves out tracks of a hidden folder, so a result above 0 shows that the folder
        // is both indexed and visible.
        return sqlite(u"SELECT count(*) FROM tracks t JOIN library_folders f ON f.id = t.library_folder_id "
                      "WHERE f.is_visible AND f.path_prefix = '%1'"_qs.arg(LibraryRepository::normalizeLibraryPathPrefix(folder)));
    }
    bool addFinished(const QString& folder)
    {
        // Both conditions are needed. Not indexing is also true before the work has begun, and the
        // first tracks may be there while indexing still runs.
        return spinUntil([&] { return !model->indexing.isIndexing() && visibleTracksUnder(folder) != u"0"_qs; });
    }

    QTemporaryDir media;
    std::unique_ptr<QSettingsStore> iniStore;
    // These plain members outlive TearDown(), and with it the engine, theme and root view that
    // were given references to them.
    OfflineOutput output;
    FixedColorSchemeSource scheme;
    SystemPlaybackIntegration system;
    StillSources sources;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<ThemeController> theme;
    std::unique_ptr<BrowseEnvironment> environment;
    std::unique_ptr<QMainWindow> window;
    RootView* rootView = nullptr;
};

TEST_F(IndexingUiTest, PickerAfterTheFirstFolderQuestionAddsAndIndexesTheTypedFolder)
{
    const QString folder = makeMusicFolder(u"Picked"_qs);
    int dialogsSeen = 0;
    // Whenever the real (widget) folder dialog comes up: type the folder and accept.
    QTimer typist;
    // The dialog comes up while the test is inside a click or spinUntil(), so the typing has to
    // come from a timer event and not from the test body.
    QObject::connect(&typist, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(top);
            // Skips other windows, and a dialog that has been closed but not yet deleted, which
            // would otherwise be counted twice.
            if (!dialog || !dialog->isVisible())
                continue;
            ++dialogsSeen;
            EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
            EXPECT_EQ(dialog->directory().absolutePath(), LibraryFolderPicker::startFolder()) << "not the working folder";
            // fileNameEdit is the object name Qt's widget file dialog gives its path field.
            dialog->findChild<QLineEdit*>(u"fileNameEdit"_qs)->setText(folder);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    typist.start(20);

    // Cancel: no picker, nothing added, nothing recorded; the question comes again with a new prompt.
    LibraryFolderPicker::addFolder(*model);
    // The sheet pointer may be null until the question is shown. The assertion stops the test
    // here, before the lines below dereference it.
    ASSERT_TRUE(spinUntil([&] { return rootView->firstFolderSheet() && rootView->firstFolderSheet()->isVisible(); }));
    EXPECT_FALSE(DialogChrome::framedByWindowManager(*rootView->firstFolderSheet())) << "a card, not a framed window";
    const QUuid firstPrompt = *model->firstLibraryFolderImportPrompt();
    rootView->firstFolderSheet()->cancelButton()->click();
    // Lets what the cancel queued run first, so that a folder dialog or an added row would have a
    // chance to show before their absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->firstLibraryFolderImportPrompt(), std::nullopt);
    EXPECT_EQ(dialogsSeen, 0);
    EXPECT_EQ(folderRows(folder), u"0"_qs);
    EXPECT_FALSE(iniStore->contains(u"firstLibraryFolderImportChoiceRecorded"_qs));

    LibraryFolderPicker::addFolder(*model);
    ASSERT_TRUE(spinUntil([&] { return rootView->firstFolderSheet() && rootView->firstFolderSheet()->isVisible(); }));
    EXPECT_NE(*model->firstLibraryFolderImportPrompt(), firstPrompt);
    rootView->firstFolderSheet()->okButton()->click();
    ASSERT_TRUE(addFinished(folder));
    // The count covers the whole test: a dialog opened late by the cancelled question would make
    // it 2.
    EXPECT_EQ(dialogsSeen, 1);
    EXPECT_EQ(folderRows(folder), u"1"_qs);
    EXPECT_EQ(visibleTracksUnder(folder), QString::number(audioFilesFound(folder)));
    EXPECT_EQ(audioFilesFound(folder), 3);
    // QSettings writes to disk lazily. After sync() the file itself is read, so the check does not
    // rely on values the store holds in memory.
    iniStore->sync();
    QFile ini(iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("firstLibraryFolderImportChoiceRecorded=true"));
}

TEST_F(IndexingUiTest, FolderDroppedFromAFileManagerIsAddedAndKavroOwnDragIsRefused)
{
    // With the choice already recorded, the drop leads straight to adding the folder; no question
    // sheet has to be answered here.
    iniStore->setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
    const QString folder = makeMusicFolder(u"Dropped Music é"_qs);
    QWidget* content = rootView->detailContent();
    const QPointF centre = QRectF(content->rect()).center();
    // Sends the enter and drop events directly, so their handlers have finished when sendEvent()
    // returns. The pair tells whether the target lit up on entering and whether the drop was
    // accepted; the highlight must be off after the drop in either case.
    auto dragAndDrop = [&](const QMimeData& data) {
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &enter);
        const bool highlighted = rootView->folderDropTarget()->isActive();
        QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(content, &drop);
        EXPECT_FALSE(rootView->folderDropTarget()->isActive());
        return std::pair{highlighted, drop.isAccepted()};
    };

    QMimeData own;
    // A real folder that would be added if it came from outside; only the internal type set next
    // makes the difference.
    own.setUrls({QUrl::fromLocalFile(folder)});
    own.setData(QString::fromLatin1(LibraryFolderDropSupport::internalMimeType), "1");
    EXPECT_EQ(dragAndDrop(own), std::pair(false, false));
    QCoreApplication::processEvents();
    EXPECT_EQ(folderRows(folder), u"0"_qs);

    QMimeData fileManager;
    // The file is listed before its folder. It has to be passed over and the folder added, which
    // is why 3 tracks are expected below and not 1.
    fileManager.setData(u"text/uri-list"_qs, QUrl::fromLocalFile(folder + u"/a/1.wav"_qs).toEncoded() + "\r\n"
                                                 + QUrl::fromLocalFile(folder).toEncoded() + "\r\n");
    fileManager.setData(u"text/plain"_qs, folder.toUtf8());
    EXPECT_EQ(dragAndDrop(fileManager), std::pair(true, true));
    ASSERT_TRUE(addFinished(folder));
    EXPECT_EQ(folderRows(folder), u"1"_qs);
    EXPECT_EQ(visibleTracksUnder(folder), u"3"_qs);
}

TEST_F(IndexingUiTest, OverlayShowsLibraryWorkAndCancelReturnsToIdle)
{
    IndexingOverlay* overlay = rootView->indexingOverlay();
    IndexingCoordinator& indexing = model->indexing;
    // The coordinator runs for real over an indexer and a warm that report what the test says.
    LibraryIndexer::ProgressHandler report;
    // An optional, because a finished promise cannot be started again: emplace() gives the second
    // session a new one.
    std::optional<QPromise<IndexingResult>> reading;
    std::function<void(int, int)> warmReport;
    std::optional<QPromise<void>> warming;
    IndexingCoordinator::Services services;
    // Keeps the progress handler and hands back an open future, so the run lasts until the test
    // finishes the promise. The lambdas capture locals of this test by reference, so no session
    // may still be running when the body ends.
    services.indexFolder = [&](const QString&, std::optional<qint64>, LibraryIndexer::ProgressHandler onProgress) {
        report = std::move(onProgress);
        reading.emplace();
        reading->start();
        return reading->future();
    };
    services.warmArtwork = [&](std::function<void(int, int)> progress) {
        warmReport = std::move(progress);
        warming.emplace();
        warming->start();
        return warming->future();
    };
    auto startSession = [&] {
        model->beginCancellableLibraryWork([&](const CancelToken& task) {
            indexing.indexAndWarm(media.path(), std::nullopt, false, task, {});
        });
    };
    indexing.setServices(services);

    model->setStartupPhase(LibraryModel::StartupPhase::verifyingLibraryFolders);
    startSession();
    EXPECT_TRUE(indexing.isIndexing());
    EXPECT_FALSE(overlay->isVisible()); // not before start-up is ready

    model->setStartupPhase(LibraryModel::StartupPhase::ready);
    // Calling report here relies on indexFolder having run inside startSession(), which stores the
    // handler before it returns.
    report(progressOf(Phase::readingMetadata, 3, 10));
    // A report reaches the coordinator's progress by way of the event loop, so it is awaited
    // before the overlay is looked at.
    ASSERT_TRUE(spinUntil([&] { return indexing.progress().completed == 3; }));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->cancelButton()->isVisible());
    EXPECT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(overlay->progressPanel()->panel().main.title, u"Indexing 3/10"_qs);

    // A burst of reports redraws the panel at its pace, not once a report, and ends on the last one.
    const auto* bar = overlay->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    int barChanges = 0;
    const QMetaObject::Connection counting = QObject::connect(bar, &QProgressBar::valueChanged, [&] { ++barChanges; });
    QElapsedTimer burst;
    burst.start();
    // Sends 40 reports, from 4 to 43, without running the event loop in between.
    for (int completed = 4; completed <= 43; ++completed)
        report(progressOf(Phase::readingMetadata, completed, 50));
    ASSERT_TRUE(spinUntil([&] { return indexing.progress().completed == 43; }));
    const qint64 burstMs = burst.elapsed();
    // The coordinator has the last report before the panel does, since the panel redraws at its
    // own interval; this waits for the redraw that catches up.
    ASSERT_TRUE(spinUntil([&] { return overlay->progressPanel()->panel().main.title == u"Indexing 43/50"_qs; }));
    // The bar counts in thousandths: 43 / 50 = 0.86, so 860.
    EXPECT_EQ(bar->value(), 860);
    // Allows one change per full interval, plus 2 for the redraws at the start and the end. A
    // burst shorter than one interval may therefore change the bar twice at most, where a redraw
    // per report would give 40 changes.
    EXPECT_LE(barChanges, 2 + burstMs / IndexingOverlay::kProgressRedrawIntervalMs) << "over " << burstMs << " ms";
    QObject::disconnect(counting);

    // The warm: display only, clicks pass through.
    IndexingResult result;
    result.discoveredCount = result.indexedCount = 10;
    reading->addResult(result);
    reading->finish();
    // warmReport is set when warmArtwork is called, so its being filled shows that the finished
    // reading has led on to the warm.
    ASSERT_TRUE(spinUntil([&] { return bool(warmReport); }));
    warmReport(12, 48);
    ASSERT_TRUE(spinUntil([&] { return indexing.artworkWarmProgress() == IndexingCoordinator::WarmProgress{12, 48}; }));
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->cancelButton()->isVisible());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(spinUntil([&] { return overlay->progressPanel()->panel().main.title == u"Preparing artwork 12/48"_qs; }));
    warming->finish();
    ASSERT_TRUE(spinUntil([&] { return !indexing.isWarmingArtwork(); }));
    EXPECT_FALSE(overlay->isVisible());

    // Cancel (also Escape) while reading: idle at once, a late report of the old run changes nothing.
    startSession();
    report(progressOf(Phase::readingMetadata, 5, 10));
    // Makes sure 5 has arrived before the cancel; otherwise the 0 at the end could be a count that
    // was never raised.
    ASSERT_TRUE(spinUntil([&] { return indexing.progress().completed == 5; }));
    EXPECT_EQ(overlay->cancelButton()->shortcut(), QKeySequence(Qt::Key_Escape));
    overlay->cancelButton()->click();
    // No events run between the click and these checks, so the cancel has to take effect within
    // the click itself.
    EXPECT_FALSE(indexing.isIndexing());
    EXPECT_FALSE(overlay->isVisible());
    // The cancelled run's handler and promise still work. Both are used, with the promise finished
    // without a result, and the count must stay 0 and not become 6.
    report(progressOf(Phase::readingMetadata, 6, 10));
    reading->finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(indexing.progress().completed, 0);
}

} // namespace

TEST(LibraryFolderPickerStart, OpensInTheMusicFolderElseHome)
{
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    // Qt looks up the Music folder in user-dirs.dirs under this directory. Pointing it into the
    // empty home keeps the real user's entry out, so the default of Music below HOME applies.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(u".config"_qs)));
    EXPECT_EQ(LibraryFolderPicker::startFolder(), home.path()) << "no Music folder: home";
    // The folder has to exist to be chosen: the same environment gave the home directory just
    // before it was made.
    ASSERT_TRUE(QDir(home.path()).mkdir(u"Music"_qs));
    EXPECT_EQ(LibraryFolderPicker::startFolder(), home.filePath(u"Music"_qs));
    qputenv("HOME", savedHome);
    // qgetenv() returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so isNull() restores either state as it was.
    savedConfig.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", savedConfig);
}
