// The "Recent metadata changes" window the application opens, over a real library whose batches
// were applied through the model: a failed read shown where the list goes, the selection rules,
// the per-track changes, and a restore driven through its confirmation, checked with sqlite3.
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataPatchHistoryView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Support/ScrollAreaFocus.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/AudioFixtures.h"
#include "tests/KavroApp/PixelReads.h"

#include <gtest/gtest.h>
#include <QScreen>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QToolBar>

using namespace kavro;

namespace {

using Presentation = LibraryModel::MetadataFindingsScanPresentation;

QByteArray historyDigest(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

class MetadataPatchHistoryWindowTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        app = std::make_unique<KavroApp>(output, scheduler);
        model().bootstrapCore();
        ASSERT_TRUE(model().isLibraryCoreReady());
        // What the main window binds when it is shown.
        model().openMetadataPatchHistoryWindowAction = [this] { app->openWindow(u"metadataPatchHistory"_qs); };
    }
    void TearDown() override
    {
        app.reset();
        TemporaryLibraryTest::TearDown();
    }
    LibraryModel& model() { return app->library(); }
    MetadataPatchHistoryView* window()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* view = qobject_cast<MetadataPatchHistoryView*>(widget); view && view->isVisible())
                return view;
        }
        return nullptr;
    }
    QString sidebarPage()
    {
        auto* area = window()->findChild<QStackedWidget*>(u"metadataPatchHistoryListArea"_qs);
        const int page = area->currentIndex();
        return page == 0 ? u"loading"_qs : page == 1 ? u"list"_qs : page == 2 ? u"empty"_qs : u"failed"_qs;
    }
    QString text(const QString& name)
    {
        auto* label = window()->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }
    QString apply(const QList<qint64>& ids, const QString& title, const QString& source, bool writeToFiles)
    {
        QList<MetadataPatchItem> items;
        for (qint64 id : ids) {
            MetadataPatchItem item{id, {}, std::nullopt};
            item.patch.title = title;
            item.patch.year = 2001;
            items.append(item);
        }
        const QFuture<bool> done = model().applyMetadataPatchesAwaitable(items, writeToFiles, std::nullopt, source, Presentation::skip);
        EXPECT_TRUE(waitFor([&] { return done.isFinished(); }));
        EXPECT_TRUE(done.result());
        return model().metadataPatchApplyAcknowledgment()->batchId;
    }

    ManualScheduler scheduler;
    OfflineOutput output;
    std::unique_ptr<KavroApp> app;
    QTemporaryDir media;
};

TEST_F(MetadataPatchHistoryWindowTest, AFailedReadOffersRefreshThenBatchesAreSelectedShownAndRestored)
{
    const QString folder = QDir(media.path()).filePath(u"A"_qs);
    QDir().mkpath(folder);
    const QStringList paths = test::makeAudioFiles(
        QDir(folder), {{u"one.mp3"_qs, u"sine=frequency=440:duration=0.3"_qs, {u"-metadata"_qs, u"title=Old One"_qs}},
                       {u"two.mp3"_qs, u"sine=frequency=440:duration=0.3"_qs, {u"-metadata"_qs, u"title=Old Two"_qs}}});
    bool added = false;
    model().addLibraryFolder(folder, [&] { added = true; });
    ASSERT_TRUE(waitFor([&] { return added && !model().indexing.isIndexing() && !model().indexing.isWarmingArtwork(); }));
    const auto id = [&](const QString& path) { return sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(path)).toLongLong(); };
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    const QString album = apply({id(paths[0]), id(paths[1])}, u"New"_qs, u"metadata_fix_album_review_batch"_qs, true);
    const QByteArray written = historyDigest(paths[0]);
    const QString manual = apply({id(paths[1])}, u"Newer"_qs, u"manual"_qs, false);

    // The history cannot be read: the sidebar says so and offers a refresh, not "No recorded changes".
    sqlite(u"ALTER TABLE metadata_patch_audit RENAME TO metadata_patch_audit_away"_qs);
    model().openMetadataPatchHistoryWindowIfPossible(std::nullopt);
    ASSERT_TRUE(window());
    EXPECT_EQ(window()->windowTitle(), u"Recent metadata changes"_qs);
    // Its own size, shrunk to the screen's available area (the test screen may be smaller).
    EXPECT_EQ(window()->size(), QSize(900, 640).boundedTo(window()->screen()->availableGeometry().size()));
    EXPECT_EQ(window()->findChild<QSplitter*>(u"metadataPatchHistorySplitter"_qs)->widget(0)->minimumWidth(), 280);
    ASSERT_TRUE(waitFor([&] { return !model().metadataPatchHistoryLoading(); }));
    EXPECT_EQ(sidebarPage(), u"failed"_qs);
    EXPECT_FALSE(text(u"metadataPatchHistoryLoadError"_qs).isEmpty());
    sqlite(u"ALTER TABLE metadata_patch_audit_away RENAME TO metadata_patch_audit"_qs);
    QTest::mouseClick(window()->findChild<QPushButton*>(u"metadataPatchHistoryRetry"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sidebarPage() == u"list" && !model().metadataPatchHistoryDetailLoading(); }));

    // The newest batch is chosen; its row and header say what it was.
    auto* list = window()->findChild<QListWidget*>(u"metadataPatchHistoryBatchList"_qs);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(window()->selectedBatchId(), manual);
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), manual);
    EXPECT_EQ(text(u"metadataPatchHistoryBatchTitle"_qs), u"Manual apply"_qs);
    EXPECT_EQ(text(u"metadataPatchHistoryBatchCount"_qs), u"1 tracks \u00b7 library index updated"_qs);
    EXPECT_EQ(window()->restoreDialogTitle(), u"Restore library index for 1 tracks?"_qs);

    // Clicking the other row selects it and loads its two tracks.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    EXPECT_EQ(window()->selectedBatchId(), album);
    ASSERT_TRUE(waitFor([&] { return window()->findChildren<MetadataPatchTrackChangeCard*>().size() == 2; }));
    EXPECT_EQ(text(u"metadataPatchHistoryTracksHeading"_qs), u"Tracks changed (2)"_qs);
    const auto chips = window()->findChild<MetadataPatchFacetSummaryChips*>();
    ASSERT_TRUE(chips);
    EXPECT_TRUE(chips->chipTexts().join(u'\n').contains(u" \u00b7 2"_qs)) << chips->chipTexts().join(u", ").toStdString();
    EXPECT_TRUE(window()->findChild<QWidget*>(u"metadataPatchHistoryFileWriteNote"_qs));
    window()->close();

    // Opened again: the closed window kept no selection, so the newest batch is chosen.
    QWidget* reopened = app->openWindow(u"metadataPatchHistory"_qs);
    EXPECT_EQ(reopened, window()) << "one window";
    EXPECT_EQ(window()->selectedBatchId(), manual);
    window()->close();

    // Opened from the banner on a batch: that batch is selected.
    model().openMetadataPatchHistoryWindowIfPossible(album);
    ASSERT_TRUE(waitFor([&] { return window() && window()->selectedBatchId() == album; }));
    EXPECT_EQ(window()->findChild<QListWidget*>(u"metadataPatchHistoryBatchList"_qs)->currentItem()->data(Qt::UserRole).toString(), album);

    // Restore through the confirmation.
    QTest::mouseClick(window()->findChild<QPushButton*>(u"metadataPatchHistoryRestore"_qs), Qt::LeftButton);
    QMessageBox* confirm = window()->restoreConfirmation();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), u"Restore library index for 2 tracks?"_qs);
    EXPECT_EQ(confirm->informativeText(),
              u"Puts Kavro\u2019s library index back how it was before this batch. Audio files on disk are not changed. This batch "
              u"requested file tag writes \u2014 restoring the index may leave Kavro and your files out of sync until you fix tags "
              u"again. Tracks edited again after this batch are skipped."_qs);
    QAbstractButton* restore = nullptr;
    for (QAbstractButton* button : confirm->buttons())
        if (button->text() == u"Restore library index")
            restore = button;
    ASSERT_TRUE(restore);
    QTest::mouseClick(restore, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        return !model().metadataPatchRevertInFlight() && window()->findChild<QWidget*>(u"metadataPatchHistoryRestoredBanner"_qs);
    }));
    // The second track was edited again by the later batch and is skipped.
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM metadata_patch_audit WHERE source = 'revert:%1'"_qs.arg(album)), u"1"_qs);
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks ORDER BY path"_qs), u"Old One\nNewer"_qs);
    EXPECT_EQ(historyDigest(paths[0]), written) << "a restore leaves the files alone";
    EXPECT_TRUE(window()->findChild<QWidget*>(u"metadataPatchHistoryAlreadyRestored"_qs));
    EXPECT_FALSE(window()->findChild<QPushButton*>(u"metadataPatchHistoryRestore"_qs));
    EXPECT_TRUE(window()->findChild<QLabel*>(u"metadataPatchHistoryRestoredBadge"_qs));
    EXPECT_EQ(window()->selectedBatchId(), album);
    // The badge has a style sheet of its own (its fill): its "Restored" takes the new ink at a
    // scheme switch all the same.
    for (const QString& scheme : {u"dark"_qs, u"light"_qs}) {
        settings.setString(u"appearanceMode"_qs, scheme);
        QCoreApplication::processEvents();
        auto* badge = window()->findChild<QLabel*>(u"metadataPatchHistoryRestoredBadge"_qs);
        ASSERT_TRUE(badge);
        const QImage shot = test::shotOf(badge);
        const QColor fill = shot.pixelColor(3, shot.height() / 2);
        EXPECT_GE(test::strongestContrast(shot, fill), 4.5) << scheme.toStdString() << " on " << fill.name().toStdString();
    }

    // The banner goes with "Dismiss"; the result is the model's.
    for (QPushButton* button : window()->findChild<QWidget*>(u"metadataPatchHistoryRestoredBanner"_qs)->findChildren<QPushButton*>())
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(model().metadataPatchRevertLastResult());
    EXPECT_TRUE(waitFor([&] { return !window()->findChild<QWidget*>(u"metadataPatchHistoryRestoredBanner"_qs); }));
}

// "Fix section" over eight tracks stores each track on its own, but as one change: one row in the
// list, whose "View change…" selection and one restore take all eight back (sqlite3), asked in a
// prompt whose window title is short enough for any title bar.
TEST_F(MetadataPatchHistoryWindowTest, OneSectionRunIsOneChangeThatOneRestoreUndoes)
{
    const QString folder = QDir(media.path()).filePath(u"Eight"_qs);
    QDir().mkpath(folder);
    QList<test::AudioFileSpec> files;
    for (int i = 1; i <= 8; ++i)
        files.append({u"%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs, {u"-metadata"_qs, u"title=Old %1"_qs.arg(i)}});
    test::makeAudioFiles(QDir(folder), files);
    bool added = false;
    model().addLibraryFolder(folder, [&] { added = true; });
    ASSERT_TRUE(waitFor([&] { return added && !model().indexing.isIndexing() && !model().indexing.isWarmingArtwork(); }));
    const QString titles = u"SELECT group_concat(title, ',') FROM (SELECT title FROM tracks ORDER BY path)"_qs;
    const QString before = sqlite(titles);
    MetadataFinding section{.id = u"ui_agg_section|Eight|1"_qs, .kind = MetadataFindingKind::uiAggregatedTrackRepair,
                            .summary = u"Suggested edits for 8 tracks"_qs, .isAutoFixable = true};
    for (const QString& id : sqlite(u"SELECT id FROM tracks ORDER BY path"_qs).split(u'\n'))
        section.suggestedPatches.append(MetadataPatchItem{id.toLongLong(), TrackMetadataPatch{.title = u"New"_qs}, std::nullopt});
    MetadataFixNavigatorState state(model(), settings, false);
    state.applySuggestedFixFromTable(section, false, true, u"Eight"_qs);
    ASSERT_TRUE(waitFor([&] { return !state.sequentialFixRunning() && !model().metadataSequentialSuggestedFixRunning(); }));
    EXPECT_EQ(sqlite(titles), u"New,New,New,New,New,New,New,New"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) || '/' || COUNT(DISTINCT batch_id) FROM metadata_patch_audit"_qs), u"8/1"_qs);
    const QString batch = model().metadataPatchApplyAcknowledgment()->batchId;

    model().openMetadataPatchHistoryWindowIfPossible(batch);
    ASSERT_TRUE(waitFor([&] { return window() && sidebarPage() == u"list" && !model().metadataPatchHistoryDetailLoading(); }));
    auto* list = window()->findChild<QListWidget*>(u"metadataPatchHistoryBatchList"_qs);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(window()->selectedBatchId(), batch);
    EXPECT_EQ(text(u"metadataPatchHistoryBatchTitle"_qs), u"Fix metadata \u00b7 section"_qs);
    EXPECT_EQ(text(u"metadataPatchHistoryBatchCount"_qs), u"8 tracks \u00b7 library index updated"_qs);
    ASSERT_TRUE(waitFor([&] { return window()->findChildren<MetadataPatchTrackChangeCard*>().size() == 8; }));
    // Opened from the keyboard, the keys stand on the list of changes once it has loaded (the list
    // shows the batch before the history's read of the others ends).
    EXPECT_TRUE(waitFor([&] { return !model().metadataPatchHistoryLoading() && window()->focusWidget() == list; }));

    QTest::mouseClick(window()->findChild<QPushButton*>(u"metadataPatchHistoryRestore"_qs), Qt::LeftButton);
    QMessageBox* confirm = window()->restoreConfirmation();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->text(), u"Restore library index for 8 tracks?"_qs);
    EXPECT_EQ(confirm->windowTitle(), u"Restore Library Index"_qs);
    for (QAbstractButton* button : confirm->buttons())
        if (button->text() == u"Restore library index")
            QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !model().metadataPatchRevertInFlight() && sqlite(titles) == before; }));
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit WHERE source = 'revert:%1'"_qs.arg(batch)), u"8"_qs);
}

// From the keyboard, with no change listed and with one: Tab goes round the window's named controls,
// Refresh among them (a tool bar's button takes no focus of itself; with a change listed Tab went
// only from the list to Restore and back), and the list is named.
TEST_F(MetadataPatchHistoryWindowTest, TabGoesRoundItsNamedControlsAndReachesRefresh)
{
    ScrollAreaFocus::install(); // as the main window does for the process
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "a change listed" : "no change listed");
        if (listed) {
            const QString folder = QDir(media.path()).filePath(u"K"_qs);
            QDir().mkpath(folder);
            const QStringList paths = test::makeAudioFiles(QDir(folder), {{u"k.mp3"_qs, u"sine=frequency=440:duration=0.3"_qs, {}}});
            bool added = false;
            model().addLibraryFolder(folder, [&] { added = true; });
            ASSERT_TRUE(waitFor([&] { return added && !model().indexing.isIndexing() && !model().indexing.isWarmingArtwork(); }));
            apply({sqlite(u"SELECT id FROM tracks WHERE path = '%1'"_qs.arg(paths[0])).toLongLong()}, u"Keyed"_qs, u"manual"_qs, false);
        }
        model().openMetadataPatchHistoryWindowIfPossible(std::nullopt);
        ASSERT_TRUE(window());
        ASSERT_TRUE(waitFor([&] { return !model().metadataPatchHistoryLoading() && !model().metadataPatchHistoryDetailLoading(); }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
        if (!QApplication::focusWidget())
            QTest::keyClick(window(), Qt::Key_Tab);
        auto* list = window()->findChild<QListWidget*>(u"metadataPatchHistoryBatchList"_qs);
        EXPECT_EQ(list->count(), listed ? 1 : 0);
        QStringList stops;
        for (int i = 0; i < 12; ++i) {
            QWidget* focus = QApplication::focusWidget();
            ASSERT_TRUE(focus && focus->window() == window()) << "after " << i << " Tabs";
            const QString name = QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
            EXPECT_FALSE(name.isEmpty()) << focus->metaObject()->className();
            stops.append(name);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        EXPECT_TRUE(stops.contains(u"Refresh"_qs)) << stops.join(u", ").toStdString();
        if (listed)
            EXPECT_TRUE(stops.contains(u"Recent metadata changes"_qs)) << stops.join(u", ").toStdString();
        window()->close();
        ASSERT_TRUE(waitFor([&] { return !window(); }));
    }
}

TEST(MetadataPatchHistoryDates, AbbreviatedAndCompleteInTheLocale)
{
    const QDateTime when(QDate(2026, 12, 19), QTime(17, 40), Qt::LocalTime);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(MetadataPatchHistoryView::abbreviatedDateTime(when, english),
              u"Dec 19, 2026, "_qs + english.toString(QTime(17, 40), QLocale::ShortFormat));
    EXPECT_TRUE(MetadataPatchHistoryView::completeDateTime(when, english).startsWith(u"Saturday, December 19, 2026"_qs));
}

} // namespace
