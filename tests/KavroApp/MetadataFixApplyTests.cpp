// Applying suggested fixes from the "Fix metadata" window on a real model and library: the preflight
// sheet's switches and outcomes, the track-by-track section run (active and queued tracks, one
// audited batch per track read back with sqlite3, its cancel and its failure), and the window end
// to end: Analyze over planted faults, a row's Fix through the sheet, the banner, the repair reset,
// and the album review the section header opens in the window the application makes.
#include "KavroApp/MetadataTools/MetadataFixApplyPreflightSheet.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorView.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataFixPreviewSheet.h"
#include "KavroApp/MetadataTools/MetadataTrackArtworkView.h"
#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTable.h"
#include "KavroApp/MetadataTools/MetadataFixSuggestedFixesView.h"
#include "KavroApp/MetadataTools/MetadataPatchActionBanner.h"
#include "KavroApp/MetadataFixTestSupport.h"
#include "KavroApp/MetadataTools/MetadataFixAlbumReviewSheet.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/PixelReads.h"
#include "KavroApp/MetadataTools/MetadataFixCards.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QBackingStore>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QThread>

using namespace kavro;

namespace {


class MetadataFixApplyTest : public test::MetadataFixLibraryTest {
protected:
    void TearDown() override
    {
        window.reset();
        state.reset();
        MetadataFixLibraryTest::TearDown();
    }
    // Tracks "Song 1"… by "Band" on "Record"; a track's tags as given ("artist=…") are added after.
    QList<qint64> addAlbum(int tracks, const QHash<int, QStringList>& tags = {}, const QString& extension = u"mp3"_qs)
    {
        model->bootstrapCore();
        EXPECT_TRUE(model->isLibraryCoreReady());
        QList<test::AudioFileSpec> files;
        for (int i = 1; i <= tracks; ++i) {
            files.append({u"%1.%2"_qs.arg(i).arg(extension), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1"_qs.arg(i), u"-metadata"_qs, u"artist=Band"_qs, u"-metadata"_qs,
                           u"album=Record"_qs, u"-metadata"_qs, u"track=%1"_qs.arg(i)}});
            for (const QString& tag : tags.value(i))
                files.last().outputArguments << u"-metadata"_qs << tag;
        }
        indexFolder(media.path(), files);
        QList<qint64> ids;
        for (const QString& id : sqlite(u"SELECT id FROM tracks ORDER BY track_number"_qs).split(QLatin1Char('\n')))
            ids.append(id.toLongLong());
        return ids;
    }
    MetadataFinding sectionFinding(const QList<qint64>& ids)
    {
        RepairFixSectionModel section{u"Band|Record"_qs, u"Record"_qs, u"Band"_qs, std::nullopt, {}};
        for (qint64 id : ids) {
            MergedRepairRow row;
            row.trackId = id;
            row.mergedPatch.trackId = id;
            row.mergedPatch.patch.title = u"Fixed %1"_qs.arg(id);
            section.rows.append(row);
        }
        return *state->aggregatedFindingForRepairSection(section);
    }
    // The window with a library-wide set of 60 two-track sections landed and scrolled to the
    // suggested fixes, as a user reaching them; the first section's block once shown.
    MetadataFixRepairSectionTrackBlock* openLargeSet()
    {
        model->bootstrapCore();
        EXPECT_TRUE(model->isLibraryCoreReady());
        // The window shows its findings once the library has a folder (here an empty one).
        bool added = false;
        model->addLibraryFolder(media.path(), [&] { added = true; });
        EXPECT_TRUE(spinUntil([&] { return added && !model->indexing.isIndexing(); }));
        QString sql = u"INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES "_qs;
        for (int i = 0; i < 120; ++i)
            sql += u"%1('/m/%2.mp3', 'Song %2', 'Band', 'Album %3', 60)"_qs.arg(i ? u","_qs : QString()).arg(i).arg(i / 2, 2, 10, QLatin1Char('0'));
        sqlite(sql);
        QList<MetadataFinding> findings;
        for (const Track& track : model->repository()->allTracksForMetadataAudit()) {
            MetadataPatchItem item{track.id, {}, std::nullopt};
            item.patch.title = track.title + u" (fixed)"_qs;
            findings.append(MetadataFinding{.id = u"trim|%1"_qs.arg(track.id), .kind = MetadataFindingKind::trimmableWhitespace,
                                            .summary = u"Title has stray spaces"_qs, .affectedTrackIds = {track.id},
                                            .suggestedPatches = {item}, .isAutoFixable = true});
        }
        EXPECT_EQ(findings.size(), 120);
        window = std::make_unique<MetadataFixNavigatorWindow>(*model, settings, theme);
        window->resize(1000, 700);
        window->show();
        MetadataFixNavigatorState& shown = window->state();
        EXPECT_TRUE(spinUntil([&] { return !shown.repairPrefetchInFlight(); }));
        model->setMetadataFindings(findings);
        shown.scheduleRepairTrackPrefetch();
        MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
        if (!spinUntil([&] { return !shown.repairPrefetchInFlight() && shown.cachedRepairSections().size() == 60; }))
            return nullptr;
        window->view()->ensureWidgetVisible(fixes, 0, 0);
        MetadataFixRepairSectionTrackBlock* first = nullptr;
        spinUntil([&] { return (first = fixes->sectionBlock(shown.cachedRepairSections().first().id)) != nullptr; });
        return first;
    }
    bool runEnded() { return test::spinUntil([&] { return !state->sequentialFixRunning() && !model->metadataSequentialSuggestedFixRunning(); }); }
    // The window shown at the size, Analyze clicked, and its repair sections prepared.
    MetadataFixNavigatorView* openAnalyzed(int width, int height)
    {
        window = std::make_unique<MetadataFixNavigatorWindow>(*model, settings, theme);
        window->resize(width, height);
        window->show();
        MetadataFixNavigatorView* view = window->view();
        EXPECT_TRUE(test::spinUntil([&] { return view->analyzeButton()->isEnabled(); }));
        QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
        EXPECT_TRUE(test::spinUntil([&] {
            return !model->metadataScanning() && !window->state().repairPrefetchInFlight()
                && !window->state().cachedRepairSections().isEmpty();
        }));
        return view;
    }

    std::unique_ptr<MetadataFixNavigatorState> state;
    std::unique_ptr<MetadataFixNavigatorWindow> window;
};

TEST_F(MetadataFixApplyTest, SectionRunAppliesTrackByTrackWithActiveAndQueuedIntoOneBatch)
{
    const QList<qint64> ids = addAlbum(3);
    state = std::make_unique<MetadataFixNavigatorState>(*model, settings, false);
    QList<std::pair<std::optional<qint64>, QList<qint64>>> steps;
    QObject::connect(model.get(), &LibraryModel::metadataSequentialPatchActiveTrackIdChanged, [&] {
        steps.append({model->metadataSequentialPatchActiveTrackId(), model->metadataSequentialPatchQueuedTrackIds()});
    });
    const MetadataFinding finding = sectionFinding(ids);
    EXPECT_TRUE(finding.id.startsWith(u"ui_agg_section|Band|Record|"_qs));
    EXPECT_EQ(finding.summary, u"Suggested edits for 3 tracks"_qs);
    state->applySuggestedFixFromTable(finding, false, true, u"Band|Record"_qs);
    EXPECT_TRUE(model->metadataSequentialSuggestedFixRunning());
    EXPECT_TRUE(state->showsSequentialFixCancel(u"Band|Record"_qs));
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(steps, (QList<std::pair<std::optional<qint64>, QList<qint64>>>{
                         {ids[0], {ids[1], ids[2]}}, {ids[1], {ids[2]}}, {ids[2], {}}, {std::nullopt, {}}}));
    EXPECT_EQ(sqlite(u"SELECT source FROM metadata_patch_audit ORDER BY id"_qs),
              QStringList({u"metadata_fix_suggested|"_qs + finding.id + u"|seq|0"_qs, u"metadata_fix_suggested|"_qs + finding.id + u"|seq|1"_qs,
                           u"metadata_fix_suggested|"_qs + finding.id + u"|seq|2"_qs})
                  .join(QLatin1Char('\n')));
    EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT batch_id) FROM metadata_patch_audit"_qs), u"1"_qs) << "one change of three tracks";
    EXPECT_EQ(sqlite(u"SELECT title FROM tracks WHERE id = %1"_qs.arg(ids[2])), u"Fixed %1"_qs.arg(ids[2]));
    EXPECT_EQ(model->metadataLastActionMessage(), u"Applied 3 tracks in section (\u201cSuggested edits for 3 tracks\u201d)."_qs);
    EXPECT_EQ(state->sequentialFixSourceSectionId(), std::nullopt);
}

TEST_F(MetadataFixApplyTest, CancelWhileTheLastTrackAppliesAndAFailureAtTheSecondStopTheRun)
{
    const QList<qint64> ids = addAlbum(5);
    state = std::make_unique<MetadataFixNavigatorState>(*model, settings, false);
    // Cancel while the last of three is being applied: that track still lands.
    auto cancelOnLast = QObject::connect(model.get(), &LibraryModel::metadataSequentialPatchActiveTrackIdChanged, [&] {
        if (model->metadataSequentialPatchActiveTrackId() == ids[2])
            state->cancelSequentialFix();
    });
    state->applySuggestedFixFromTable(sectionFinding(ids.mid(0, 3)), false, true, u"s"_qs);
    ASSERT_TRUE(runEnded());
    QObject::disconnect(cancelOnLast);
    EXPECT_EQ(model->metadataLastActionMessage(), u"Cancelled after 3 of 3 tracks (\u201cSuggested edits for 3 tracks\u201d)."_qs);
    EXPECT_FALSE(state->sequentialFixCancelPending());
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs), u"3"_qs);

    // The second track is held by another apply: the run stops after the first.
    auto holdSecond = QObject::connect(model.get(), &LibraryModel::metadataSequentialPatchActiveTrackIdChanged, [&] {
        if (model->metadataSequentialPatchActiveTrackId() == ids[0])
            model->setApplyingMetadataPatchTrackIds(model->applyingMetadataPatchTrackIds() + QSet<qint64>{ids[1]});
    });
    state->applySuggestedFixFromTable(sectionFinding(ids), false, true, u"s"_qs);
    ASSERT_TRUE(runEnded());
    QObject::disconnect(holdSecond);
    EXPECT_EQ(model->metadataLastActionMessage(), u"Stopped after 1 of 5 tracks in section (\u201cSuggested edits for 5 tracks\u201d)."_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs), u"4"_qs);

    // Cancelled before the first track starts.
    model->setApplyingMetadataPatchTrackIds({});
    state->applySuggestedFixFromTable(sectionFinding(ids.mid(3)), false, true, u"s"_qs);
    state->cancelSequentialFix();
    ASSERT_TRUE(runEnded());
    EXPECT_EQ(model->metadataLastActionMessage(), u"Section fix cancelled (\u201cSuggested edits for 2 tracks\u201d)."_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs), u"4"_qs);
}

TEST_F(MetadataFixApplyTest, EmptyPatchesApplyNothingAndASingleTrackSectionIsOneBatch)
{
    const QList<qint64> ids = addAlbum(2);
    state = std::make_unique<MetadataFixNavigatorState>(*model, settings, false);
    RepairFixSectionModel empty{u"e"_qs, {}, {}, {}, {MergedRepairRow{ids[0], MetadataPatchItem{ids[0], {}, std::nullopt}}}};
    EXPECT_EQ(state->aggregatedFindingForRepairSection(empty), std::nullopt);
    state->fixSection(empty);
    EXPECT_EQ(state->pendingFixPreflight(), std::nullopt);
    // A row whose patch is empty still asks; after Fix nothing is applied.
    state->pickFix(empty.rows[0]);
    ASSERT_TRUE(state->pendingFixPreflight());
    EXPECT_EQ(state->pendingFixPreflight()->patchCount(), 1);
    state->confirmPreflight(false, false);
    EXPECT_EQ(model->metadataLastActionMessage(), u"Nothing to apply \u2014 this finding has no non-empty suggested patches (check Patch "
                                                  u"fields to allow fixing)."_qs);
    // One applicable track: a single apply, no run, no "|seq|".
    const MetadataFinding one = sectionFinding({ids[1]});
    settings.setBool(MetadataFixNavigatorState::showApplyPreflightKey, false);
    state->queueSuggestedTableFix(one, true, u"s"_qs);
    EXPECT_FALSE(model->metadataSequentialSuggestedFixRunning());
    ASSERT_TRUE(test::spinUntil([&] { return sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs) == u"1"_qs; }));
    EXPECT_EQ(sqlite(u"SELECT source FROM metadata_patch_audit"_qs), u"metadata_fix_suggested|"_qs + one.id);
    EXPECT_EQ(sqlite(u"SELECT requested_embedded_file_write FROM metadata_patch_audit"_qs), u"0"_qs);
}

namespace {
// Every shown wrapped text of the sheet has the height its lines need at its width.
void expectNoTextCut(QWidget* sheet)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->isVisible() && label->wordWrap() && !label->text().isEmpty())
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
}
} // namespace

TEST(MetadataFixApplyPreflightSheet, SwitchesFollowThePermissionAndTheStoredDefault)
{
    InMemorySettingsStore settings;
    EXPECT_EQ(MetadataFixApplyPreflightSheet::affectedTracksText(1), u"1 affected track."_qs);
    EXPECT_EQ(MetadataFixApplyPreflightSheet::affectedTracksText(0), u"1 affected track."_qs);
    EXPECT_EQ(MetadataFixApplyPreflightSheet::affectedTracksText(2), u"2 affected tracks."_qs);
    std::optional<std::pair<bool, bool>> applied;
    int cancelled = 0;
    const auto sheet = [&](bool suggested) {
        auto dialog = std::make_unique<MetadataFixApplyPreflightSheet>(settings, 3, suggested, [&] { ++cancelled; },
                                                                       [&](bool write, bool again) { applied = {write, again}; });
        dialog->show();
        return dialog;
    };
    {
        // Writes off: red banner, the switch off and disabled, and Fix hands write false.
        auto dialog = sheet(true);
        EXPECT_TRUE(dialog->fileWritesDisabledBanner()->isVisible());
        expectNoTextCut(dialog.get());
        dialog->resize(dialog->minimumSize());
        expectNoTextCut(dialog.get());
        EXPECT_FALSE(dialog->writeToggle()->isEnabled());
        EXPECT_FALSE(dialog->writeToggle()->isChecked());
        EXPECT_FALSE(dialog->embeddedWriteRiskBanner()->isVisible());
        // Its dim is its disabled look: enabled it reads, and the two looks differ.
        const auto [enabled, disabled] = test::enabledAndDisabled(dialog->writeToggle());
        EXPECT_NE(enabled, disabled);
        EXPECT_GE(test::strongestContrast(enabled, test::behindOf(dialog->writeToggle())), 4.5);
        QTest::mouseClick(dialog->dontShowAgainToggle(), Qt::LeftButton, {}, QPoint(6, dialog->dontShowAgainToggle()->height() / 2));
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        EXPECT_EQ(applied, (std::pair<bool, bool>{false, true}));
    }
    {
        // Enabling from the banner with the default on: the switch comes on and the warning shows.
        auto dialog = sheet(true);
        QTest::mouseClick(dialog->enableFileTagWritesButton(), Qt::LeftButton);
        EXPECT_EQ(settings.boolValue(u"libraryMetadataAllowWritingTagsToFiles"_qs), true);
        EXPECT_FALSE(dialog->fileWritesDisabledBanner()->isVisible());
        EXPECT_TRUE(dialog->writeToggle()->isEnabled());
        EXPECT_TRUE(dialog->writeToggle()->isChecked());
        EXPECT_TRUE(dialog->embeddedWriteRiskBanner()->isVisible());
        // Turning the permission off clears the switch; Escape cancels and the setting stays as set.
        settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, false);
        EXPECT_FALSE(dialog->writeToggle()->isChecked());
        settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
        EXPECT_TRUE(dialog->writeToggle()->isChecked());
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(settings.boolValue(u"libraryMetadataAllowWritingTagsToFiles"_qs), true);
    }
    {
        // Writes on, the default off: the switch starts off, no warning; on, Fix hands write true.
        auto dialog = sheet(false);
        EXPECT_FALSE(dialog->writeToggle()->isChecked());
        EXPECT_FALSE(dialog->embeddedWriteRiskBanner()->isVisible());
        QTest::mouseClick(dialog->writeToggle(), Qt::LeftButton, {}, QPoint(6, dialog->writeToggle()->height() / 2));
        EXPECT_TRUE(dialog->embeddedWriteRiskBanner()->isVisible());
        QTest::mouseClick(dialog->fixButton(), Qt::LeftButton);
        EXPECT_EQ(applied, (std::pair<bool, bool>{true, false}));
        EXPECT_EQ(cancelled, 1);
    }
    {
        // Files no write can reach are named while writes are on, and only then; the sheet grows to
        // hold the note and the warning whole.
        auto dialog = sheet(true);
        dialog->setIndexOnlyFileCount(2);
        EXPECT_TRUE(dialog->indexOnlyNote()->isVisible());
        expectNoTextCut(dialog.get());
        dialog->resize(dialog->minimumSize());
        expectNoTextCut(dialog.get());
        EXPECT_EQ(dialog->indexOnlyNote()->text(), u"2 of the affected files (FLAC, Ogg \u2026) cannot take tag writes: only the "
                                                   "library index changes for them."_qs);
        QTest::mouseClick(dialog->writeToggle(), Qt::LeftButton, {}, QPoint(6, dialog->writeToggle()->height() / 2));
        EXPECT_FALSE(dialog->indexOnlyNote()->isVisible());
        dialog->setIndexOnlyFileCount(0);
        EXPECT_TRUE(dialog->indexOnlyNote()->text().isEmpty());
    }
}

// A row's Fix over a FLAC file: the preflight says the file takes no tag write.
TEST_F(MetadataFixApplyTest, ThePreflightNamesTheFilesNoWriteCanReachAndTheirRowsOfferNoRetry)
{
    settings.setBool(u"libraryMetadataAllowWritingTagsToFiles"_qs, true);
    settings.setBool(MetadataFixNavigatorState::preflightWriteDefaultKey, true);
    const QStringList noted{u"album=Record (Deluxe Edition) [FLAC]"_qs};
    addAlbum(2, {{1, noted}, {2, noted}}, u"flac"_qs);
    MetadataFixNavigatorView* view = openAnalyzed(1000, 900);
    ASSERT_FALSE(HasFailure());
    const RepairFixSectionModel section = window->state().cachedRepairSections().first();
    MetadataFixRepairSectionTrackBlock* block = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (block = view->suggestedFixes()->sectionBlock(section.id)) != nullptr; }));
    MetadataFixRepairTrackTable* table = block->table();
    const qint64 row = section.rows.first().trackId;
    ASSERT_TRUE(table && table->fixControl(row).enabled);
    MetadataFixRepairTablePage* page = table->pages().first();
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->fixRect(row).center()));
    ASSERT_TRUE(test::spinUntil([&] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }));
    EXPECT_TRUE(window->preflightSheet()->writeToggle()->isChecked());
    EXPECT_TRUE(window->preflightSheet()->indexOnlyNote()->isVisible());
    EXPECT_EQ(window->preflightSheet()->indexOnlyNote()->text(),
              MetadataFixApplyPreflightSheet::indexOnlyFilesText(1));
    // Applied with writes on, the FLAC row is fixed in the library and offers no "Retry file tags":
    // no write could ever reach it.
    QTest::keyClick(window->preflightSheet(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] {
        const auto& sections = window->state().cachedRepairSections();
        MetadataFixRepairSectionTrackBlock* shown = sections.isEmpty() ? nullptr : view->suggestedFixes()->sectionBlock(sections.first().id);
        return shown && shown->table() && shown->table()->fixControl(row).state == MetadataFixRowFixControl::State::applied;
    }));
    const MetadataFixRowFixControl control =
        view->suggestedFixes()->sectionBlock(window->state().cachedRepairSections().first().id)->table()->fixControl(row);
    EXPECT_EQ(control.help, u"Library index updated for this row."_qs);
    EXPECT_TRUE(model->metadataPatchEmbeddedWriteFailedTrackIds().isEmpty());
}

TEST_F(MetadataFixApplyTest, WindowAnalyzesShowsSectionsAndARowFixGoesThroughThePreflight)
{
    const QStringList noted{u"album=Record (Deluxe Edition) [FLAC]"_qs};
    const QList<qint64> ids = addAlbum(3, {{1, noted}, {2, noted}, {3, noted}});
    window = std::make_unique<MetadataFixNavigatorWindow>(*model, settings, theme);
    window->resize(1000, 900);
    window->show();
    MetadataFixNavigatorView* view = window->view();
    ASSERT_TRUE(test::spinUntil([&] { return view->analyzeButton()->isEnabled(); }));
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    const auto sectionOf = [&](qint64 trackId) -> std::optional<RepairFixSectionModel> {
        for (const RepairFixSectionModel& section : window->state().cachedRepairSections())
            for (const RepairDisplayRow& row : section.rows)
                if (row.trackId == trackId)
                    return section;
        return std::nullopt;
    };
    ASSERT_TRUE(test::spinUntil([&] { return !model->metadataScanning() && !window->state().repairPrefetchInFlight() && sectionOf(ids[1]); }));
    EXPECT_TRUE(view->findingsBlock()->isVisible());
    // Three requests at once: only the last lands, and the spinner stays until it has.
    int landings = 0;
    auto counting = QObject::connect(&window->state(), &MetadataFixNavigatorState::repairSectionsChanged, [&] { ++landings; });
    for (int i = 0; i < 3; ++i)
        window->state().scheduleRepairTrackPrefetch();
    EXPECT_TRUE(view->preparingRow()->isVisible());
    ASSERT_TRUE(test::spinUntil([&] { return !window->state().repairPrefetchInFlight(); }));
    QObject::disconnect(counting);
    EXPECT_EQ(landings, 1);
    EXPECT_FALSE(view->preparingRow()->isVisible());
    const RepairFixSectionModel section = *sectionOf(ids[1]);
    EXPECT_EQ(section.rows.size(), 3);
    EXPECT_EQ(section.title, u"Record (Deluxe Edition) [FLAC]"_qs);
    MetadataFixRepairSectionTrackBlock* block = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (block = view->suggestedFixes()->sectionBlock(section.id)) != nullptr; }));
    EXPECT_TRUE(block->fixSectionButton()->isEnabled());
    MetadataFixRepairTrackTable* table = block->table();
    ASSERT_TRUE(table && table->fixControl(ids[1]).enabled);
    EXPECT_EQ(table->fixControl(ids[1]).text, u"Fix"_qs);
    MetadataFixRepairTablePage* page = table->pages().first();
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->fixRect(ids[1]).center()));
    ASSERT_TRUE(test::spinUntil([&] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }));
    EXPECT_EQ(window->preflightSheet()->countLabel()->text(), u"1 affected track."_qs);
    EXPECT_TRUE(window->preflightSheet()->fileWritesDisabledBanner()->isVisible());
    QTest::keyClick(window->preflightSheet(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs) == u"1"_qs; }));
    EXPECT_EQ(sqlite(u"SELECT source FROM metadata_patch_audit"_qs), u"metadata_fix_suggested|ui_agg_track|%1"_qs.arg(ids[1]));
    EXPECT_EQ(sqlite(u"SELECT album FROM tracks WHERE id = %1"_qs.arg(ids[1])), u"Record"_qs);
    EXPECT_EQ(sqlite(u"SELECT album FROM tracks WHERE id = %1"_qs.arg(ids[0])), u"Record (Deluxe Edition) [FLAC]"_qs);
    EXPECT_EQ(settings.boolValue(MetadataFixNavigatorState::preflightWriteDefaultKey), false);
    // After the quiet rescan the applied track keeps its row, marked applied.
    ASSERT_TRUE(test::spinUntil([&] {
        const auto current = sectionOf(ids[1]);
        MetadataFixRepairSectionTrackBlock* shown = current ? view->suggestedFixes()->sectionBlock(current->id) : nullptr;
        return shown && shown->table() && shown->table()->fixControl(ids[1]).state == MetadataFixRowFixControl::State::applied;
    }));
    // Nothing was written into the file, and the row says so.
    EXPECT_EQ(view->suggestedFixes()->sectionBlock(sectionOf(ids[1])->id)->table()->fixControl(ids[1]).help,
              u"Library index updated for this row."_qs);
    // The banner acknowledges the apply and opens the history on its batch.
    MetadataPatchActionBanner* banner = view->suggestedFixes()->actionBanner();
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->messageLabel()->text(), u"Updated 1 track in your library index. File tags were not changed."_qs);
    EXPECT_EQ(banner->symbolName(), u"clock.arrow.circlepath"_qs);
    int historyOpened = 0;
    model->openMetadataPatchHistoryWindowAction = [&] { ++historyOpened; };
    ASSERT_TRUE(banner->viewChangeButton()->isVisible());
    QTest::mouseClick(banner->viewChangeButton(), Qt::LeftButton);
    EXPECT_EQ(historyOpened, 1);
    EXPECT_EQ(model->metadataPatchHistoryInitialBatchId(), sqlite(u"SELECT batch_id FROM metadata_patch_audit"_qs));

    // Findings cleared outside a scan: every repair structure goes.
    model->setMetadataFindings({});
    EXPECT_TRUE(window->state().cachedRepairSections().isEmpty());
    EXPECT_TRUE(model->metadataPatchApplySucceededTrackIds().isEmpty());
    EXPECT_FALSE(view->findingsBlock()->isVisible());
}

// The column keeps the user's place: a row's Fix and the refresh after it leave it where it was,
// and Analyze started below the top neither moves it (the progress shows where the user is).
TEST_F(MetadataFixApplyTest, TheColumnKeepsItsPlaceThroughARowFixAndAnalyze)
{
    const QStringList noted{u"album=Record (Deluxe Edition) [FLAC]"_qs};
    QHash<int, QStringList> tags;
    for (int i = 1; i <= 30; ++i)
        tags.insert(i, noted);
    const QList<qint64> ids = addAlbum(30, tags);
    MetadataFixNavigatorView* view = openAnalyzed(1000, 700);
    ASSERT_FALSE(HasFailure());
    const QString sectionId = window->state().cachedRepairSections().first().id;
    QScrollBar* bar = view->verticalScrollBar();
    const auto block = [&] { return view->suggestedFixes()->sectionBlock(sectionId); };
    // The user scrolls down to the section's rows.
    ASSERT_TRUE(test::spinUntil([&] { return block() != nullptr; }));
    bar->setValue(block()->mapTo(view->widget(), QPoint(0, 0)).y());
    ASSERT_TRUE(test::spinUntil([&] { return block() && block()->table() && block()->table()->fixControl(ids[5]).enabled; }));
    const int atRows = bar->value();
    ASSERT_GT(atRows, 300);
    int lowest = atRows;
    QObject::connect(bar, &QScrollBar::valueChanged, window.get(), [&](int value) { lowest = std::min(lowest, value); });

    MetadataFixRepairTrackTable* table = block()->table();
    MetadataFixRepairTablePage* page = table->pages().first();
    QTest::mouseClick(page, Qt::LeftButton, {}, page->mapFrom(table, table->fixRect(ids[5]).center()));
    ASSERT_TRUE(test::spinUntil([&] { return window->preflightSheet() && window->preflightSheet()->isVisible(); }));
    QTest::keyClick(window->preflightSheet(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] {
        MetadataFixRepairSectionTrackBlock* shown = block();
        return shown && shown->table() && shown->table()->fixControl(ids[5]).state == MetadataFixRowFixControl::State::applied
            && !window->state().repairPrefetchInFlight() && !model->metadataQuietPatchRescanRunning();
    }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs), u"1"_qs);
    EXPECT_GE(lowest, atRows - 48) << "the column moved up to " << lowest << " from " << atRows << " during the fix";
    EXPECT_NEAR(bar->value(), atRows, 48);

    // Analyze from below the top: the column stays, and the progress is in view while it runs.
    bar->setValue(view->analyzeButton()->mapTo(view->widget(), QPoint(0, 0)).y() - 200);
    const int atAnalyze = bar->value();
    ASSERT_GT(atAnalyze, 100);
    lowest = atAnalyze;
    bool progressSeen = false;
    QObject::connect(model.get(), &LibraryModel::metadataScanProgressChanged, window.get(), [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect shown(view->scanningBlock()->mapTo(view->viewport(), QPoint(0, 0)), view->scanningBlock()->size());
        progressSeen = progressSeen || (view->scanningBlock()->isVisible() && view->viewport()->rect().intersects(shown));
    });
    QTest::mouseClick(view->analyzeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return model->metadataScanning(); }));
    ASSERT_TRUE(test::spinUntil([&] { return !model->metadataScanning() && !window->state().repairPrefetchInFlight(); }));
    EXPECT_TRUE(progressSeen);
    EXPECT_GE(lowest, atAnalyze - 48) << "Analyze moved the column up to " << lowest << " from " << atAnalyze;
}

// The window as the application opens it, with the environment its album review draws through.
// A library-wide set of sections: the column holds only the blocks built for what is in view,
// stacked in section order at their own heights, and scrolling to its end builds the last one there.
TEST_F(MetadataFixApplyTest, ALargeSetBuildsOnlyTheBlocksInViewStackedInSectionOrder)
{
    MetadataFixRepairSectionTrackBlock* first = openLargeSet();
    ASSERT_TRUE(first);
    MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
    const QList<RepairFixSectionModel> sections = window->state().cachedRepairSections();
    EXPECT_EQ(fixes->sectionSlotCount(), 60);
    QScrollBar* bar = window->view()->verticalScrollBar();
    bar->setValue(first->mapTo(window->view()->widget(), QPoint(0, 0)).y());
    ASSERT_TRUE(spinUntil([&] { return fixes->sectionBlock(sections[1].id) != nullptr; }));
    QWidget* column = first->parentWidget();
    // Built blocks are the column's only widgets: no widget stands in for a slot out of view.
    const auto builtBlocks = [&] {
        QList<QWidget*> widgets;
        for (QWidget* child : column->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isHidden())
                widgets.append(child);
        return widgets;
    };
    EXPECT_EQ(builtBlocks().size(), fixes->builtSectionCount());
    EXPECT_LT(fixes->builtSectionCount(), 60);
    const auto stackedInOrder = [&] {
        int bottom = -1;
        for (const RepairFixSectionModel& section : sections) {
            const MetadataFixRepairSectionTrackBlock* block = fixes->sectionBlock(section.id);
            if (!block)
                continue;
            EXPECT_GT(block->y(), bottom) << section.id.toStdString();
            EXPECT_GE(block->height(), block->minimumSizeHint().height()) << section.id.toStdString();
            EXPECT_EQ(block->width(), column->width());
            bottom = block->geometry().bottom();
        }
        return bottom;
    };
    stackedInOrder();
    // Two blocks built next to each other sit one section spacing apart.
    const MetadataFixRepairSectionTrackBlock* second = fixes->sectionBlock(sections[1].id);
    EXPECT_EQ(second->y(), first->geometry().bottom() + 1 + 20);

    const auto lastBlock = [&] { return fixes->sectionBlock(sections.last().id); };
    ASSERT_TRUE(spinUntil([&] {
        bar->setValue(bar->maximum());
        return lastBlock() != nullptr && lastBlock()->isVisible();
    }, 20000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(stackedInOrder(), column->height() - 1) << "the column ends with the last block";
    EXPECT_FALSE(lastBlock()->visibleRegion().isEmpty());
    EXPECT_EQ(builtBlocks().size(), fixes->builtSectionCount());
}

// A block made again changes the column's height by far more than a pixel: what repaints is the
// column from that block down, not the window above it.
TEST_F(MetadataFixApplyTest, ABlockMadeAgainRepaintsNothingAboveTheSections)
{
    MetadataFixRepairSectionTrackBlock* first = openLargeSet();
    ASSERT_TRUE(first);
    MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
    const QString id = window->state().cachedRepairSections().first().id;
    // The header at the top of the view, the first block under it.
    window->view()->verticalScrollBar()->setValue(fixes->headerWidget()->mapTo(window->view()->widget(), QPoint(0, 0)).y());
    ASSERT_TRUE(spinUntil([&] { return !first->visibleRegion().isEmpty(); }));
    ASSERT_FALSE(fixes->headerWidget()->visibleRegion().isEmpty());
    window->repaint();
    struct Paints final : QObject {
        QHash<QObject*, int> counts;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++counts[watched];
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    // Collapsing the first section's table makes its block again, far shorter.
    QTest::mouseClick(first->collapseToggle(), Qt::LeftButton);
    MetadataFixRepairSectionTrackBlock* collapsed = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (collapsed = fixes->sectionBlock(id)) && collapsed->collapsedLabel() && paints.counts.contains(collapsed); }));
    qApp->removeEventFilter(&paints);
    QList<QWidget*> above = fixes->headerWidget()->findChildren<QWidget*>();
    above.append(fixes->headerWidget());
    for (QWidget* widget : above)
        EXPECT_EQ(paints.counts.value(widget), 0) << widget->metaObject()->className();
    // What was not repainted still shows what the window holds now: its backing store, its
    // pending repaints done, is the window drawn afresh.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(window.get(), QEvent::UpdateRequest);
    auto* store = dynamic_cast<QImage*>(window->backingStore()->paintDevice());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->convertToFormat(QImage::Format_RGB32), window->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

// A later landing with fewer patches recounts the header the window already shows.
TEST_F(MetadataFixApplyTest, ALandingRecountsTheSuggestedFixesHeader)
{
    ASSERT_TRUE(openLargeSet());
    MetadataFixSuggestedFixesView* fixes = window->view()->suggestedFixes();
    const auto count = [&] { return fixes->headerWidget()->findChild<QLabel*>(u"sectionCount"_qs); };
    ASSERT_TRUE(count());
    EXPECT_EQ(count()->text(), u"(120)"_qs);
    MetadataFixNavigatorState& shown = window->state();
    model->setMetadataFindings(model->metadataFindings().mid(0, 30));
    shown.scheduleRepairTrackPrefetch();
    ASSERT_TRUE(spinUntil([&] { return !shown.repairPrefetchInFlight() && shown.cachedMergedRepairRows().size() == 30; }));
    EXPECT_EQ(count()->text(), u"(30)"_qs);
    EXPECT_EQ(fixes->headerWidget()->findChildren<QLabel*>(u"sectionCount"_qs).size(), 1);
    EXPECT_TRUE(count()->isVisible());
}

class FixMetadataAppWindowTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"firstLibraryFolderImportChoiceRecorded"_qs, true);
        app = std::make_unique<KavroApp>(output, scheduler);
        app->library().bootstrapCore();
        ASSERT_TRUE(app->library().isLibraryCoreReady());
    }
    void TearDown() override
    {
        app.reset();
        TemporaryLibraryTest::TearDown();
    }

    // The media folder with these files indexed, then the window as the application opens it.
    MetadataFixNavigatorWindow* indexAndOpen(const QList<test::AudioFileSpec>& files)
    {
        LibraryModel& model = app->library();
        test::makeAudioFiles(QDir(media.path()), files);
        bool added = false;
        model.addLibraryFolder(media.path(), [&] { added = true; });
        EXPECT_TRUE(waitFor([&] { return added && !model.indexing.isIndexing() && !model.indexing.isWarmingArtwork(); }));
        return qobject_cast<MetadataFixNavigatorWindow*>(app->openWindow(u"fixMetadata"_qs));
    }
    // Three songs by "Band" on an album whose name has a suggested cleanup, indexed, the window
    // opened and Analyze run: its first section reviews that album.
    MetadataFixNavigatorWindow* openOnAnAlbumToReview()
    {
        QList<test::AudioFileSpec> files;
        for (int i = 1; i <= 3; ++i)
            files.append({u"%1.mp3"_qs.arg(i), u"sine=frequency=440:duration=0.3"_qs,
                          {u"-metadata"_qs, u"title=Song %1"_qs.arg(i), u"-metadata"_qs, u"artist=Band"_qs, u"-metadata"_qs,
                           u"album=Record (Deluxe Edition) [FLAC]"_qs, u"-metadata"_qs, u"track=%1"_qs.arg(i)}});
        auto* window = indexAndOpen(files);
        if (!window || !waitFor([&] { return window->view()->analyzeButton()->isEnabled(); }))
            return nullptr;
        QTest::mouseClick(window->view()->analyzeButton(), Qt::LeftButton);
        const bool analyzed = waitFor([&] {
            return !app->library().metadataScanning() && !window->state().repairPrefetchInFlight()
                && !window->state().cachedRepairSections().isEmpty();
        });
        return analyzed && window->state().cachedRepairSections().first().browseAlbum ? window : nullptr;
    }
    // The "Review album…" button of the window's first section, once it shows.
    static QPushButton* reviewAlbumButton(MetadataFixNavigatorWindow* window)
    {
        const QString id = window->state().cachedRepairSections().first().id;
        MetadataFixRepairSectionTrackBlock* block = window->view()->suggestedFixes()->sectionBlock(id);
        for (QPushButton* button : block ? block->findChildren<QPushButton*>() : QList<QPushButton*>())
            if (button->isVisible() && button->text().compare(u"Review album\u2026"_qs, Qt::CaseInsensitive) == 0)
                return button;
        return nullptr;
    }

    ManualScheduler scheduler;
    OfflineOutput output;
    std::unique_ptr<KavroApp> app;
    QTemporaryDir media;
};

// In either scheme the window's text links read at 4.5:1 on what they stand on, and the lookup
// source cards look disabled when they are.
TEST_F(FixMetadataAppWindowTest, TheLinksReadAndTheLookupSourcesFadeWhenDisabledInEitherScheme)
{
    auto* window = indexAndOpen({{u"1.mp3"_qs, u"sine=frequency=440:duration=0.3"_qs, {u"-metadata"_qs, u"title=Song"_qs}}});
    ASSERT_NE(window, nullptr);
    MetadataFixNavigatorView* view = window->view();
    QTest::mouseClick(view->musicBrainzCard(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return view->retryLookupsButton()->isVisible(); }));
    for (const QString& scheme : {u"dark"_qs, u"light"_qs}) {
        SCOPED_TRACE(scheme.toStdString());
        settings.setString(AppearanceModes::storageKey, scheme);
        ASSERT_TRUE(waitFor([&] { return (window->palette().color(QPalette::Window).lightness() < 128) == (scheme == u"dark"); }));
        for (QPushButton* link : {view->selectAllButton(), view->restoreDefaultsButton(), view->retryLookupsButton()}) {
            SCOPED_TRACE(link->text().toStdString());
            view->ensureWidgetVisible(link);
            QCoreApplication::processEvents();
            const auto [enabled, disabled] = test::enabledAndDisabled(link);
            EXPECT_GE(test::strongestContrast(enabled, test::behindOf(link)), 4.5);
            EXPECT_NE(enabled, disabled);
        }
        for (MetadataFixLookupSourceCard* card : {view->localCard(), view->musicBrainzCard()}) {
            view->ensureWidgetVisible(card);
            QCoreApplication::processEvents();
            const auto [enabled, disabled] = test::enabledAndDisabled(card);
            EXPECT_NE(enabled, disabled) << "a disabled source card reads as a choice";
        }
    }
}

TEST_F(FixMetadataAppWindowTest, ReviewAlbumInASectionHeaderOpensTheAlbumReviewOnThatAlbum)
{
    LibraryModel& model = app->library();
    auto* window = openOnAnAlbumToReview();
    ASSERT_NE(window, nullptr);
    const RepairFixSectionModel section = window->state().cachedRepairSections().first();
    const auto reviewButton = [&] { return reviewAlbumButton(window); };
    ASSERT_TRUE(waitFor([&] { return reviewButton(); }));

    QTest::mouseClick(reviewButton(), Qt::LeftButton);
    MetadataFixAlbumReviewSheet* sheet = window->albumReviewSheet();
    ASSERT_TRUE(sheet && sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->parentWidget(), window);
    EXPECT_EQ(window->state().albumReviewTarget(), section.browseAlbum);
    EXPECT_EQ(sheet->albumTracks().size(), 3);
    EXPECT_EQ(sheet->applyButton()->text(), u"Apply all 3 suggested patches"_qs);
    // Done closes it and clears the target; a second review opens afresh.
    QTest::mouseClick(sheet->findChild<QPushButton*>(u"metadataFixAlbumReviewDone"_qs), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !window->albumReviewSheet(); }));
    EXPECT_EQ(window->state().albumReviewTarget(), std::nullopt);

    QTest::mouseClick(reviewButton(), Qt::LeftButton);
    ASSERT_TRUE(window->albumReviewSheet());
    QTest::mouseClick(window->albumReviewSheet()->applyButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sqlite(u"SELECT COUNT(*) FROM metadata_patch_audit"_qs) == u"3"_qs; }));
    EXPECT_EQ(sqlite(u"SELECT DISTINCT source FROM metadata_patch_audit"_qs), u"metadata_fix_album_review_batch"_qs);
    EXPECT_EQ(sqlite(u"SELECT COUNT(DISTINCT batch_id) FROM metadata_patch_audit"_qs), u"1"_qs);
    EXPECT_EQ(sqlite(u"SELECT DISTINCT album FROM tracks"_qs), u"Record"_qs);
    EXPECT_EQ(window->state().albumReviewTarget(), std::nullopt);
}

// The album review left open across a light/dark switch paints as one opened afresh in the new
// scheme, pixel for pixel, both ways; so does the preview a row opens over it.
TEST_F(FixMetadataAppWindowTest, AnOpenAlbumReviewSwitchedPaintsAsOneOpenedInTheNewScheme)
{
    auto* window = openOnAnAlbumToReview();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitFor([&] { return reviewAlbumButton(window); }));
    const auto useScheme = [&](const QString& scheme) {
        settings.setString(AppearanceModes::storageKey, scheme);
        const bool switched = waitFor([&] { return (window->palette().color(QPalette::Window).lightness() < 128) == (scheme == u"dark"); });
        QCoreApplication::processEvents();
        return switched;
    };
    // Shown once its covers have landed at full size, with no crossfade under way.
    const auto landed = [&](QDialog* sheet) -> QDialog* {
        const bool settled = sheet && QTest::qWaitForWindowExposed(sheet) && waitFor([&] {
            for (MetadataTrackArtworkView* cover : sheet->findChildren<MetadataTrackArtworkView*>()) {
                const AlbumArtworkThumb& thumb = cover->thumb().albumThumb();
                if (thumb.resolvedPresence() == AlbumArtworkThumb::ResolvedArtworkPresence::pending || !thumb.transitionImage().isNull()
                    || (!thumb.image().isNull() && !thumb.imageIsFullQuality()))
                    return false;
            }
            return true;
        }, 10000);
        QCoreApplication::processEvents();
        return settled ? sheet : nullptr;
    };
    // The review as its button opens it, or the preview its first row opens over it.
    const auto open = [&](bool preview) -> QDialog* {
        QTest::mouseClick(reviewAlbumButton(window), Qt::LeftButton);
        MetadataFixAlbumReviewSheet* sheet = window->albumReviewSheet();
        if (!landed(sheet) || !preview)
            return landed(sheet);
        auto* row = sheet->findChild<QAbstractButton*>(u"metadataFixAlbumReviewTrack"_qs);
        if (!row)
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton);
        return landed(sheet->preview());
    };
    const auto close = [&] {
        if (MetadataFixAlbumReviewSheet* sheet = window->albumReviewSheet()) {
            if (sheet->preview())
                sheet->preview()->reject();
            sheet->reject();
        }
        return waitFor([&] { return !window->albumReviewSheet(); });
    };
    // A first switch gives the application the theme's font, as the running app's main window does
    // at start (this fixture shows none): sheets made before and after it would differ by that alone.
    ASSERT_TRUE(useScheme(u"dark"_qs));
    for (const bool preview : {false, true})
        for (const auto& [from, to] : {std::pair(u"light"_qs, u"dark"_qs), std::pair(u"dark"_qs, u"light"_qs)}) {
            SCOPED_TRACE((preview ? "the preview, " : "the review, ") + from.toStdString() + " to " + to.toStdString());
            ASSERT_TRUE(useScheme(from));
            QDialog* sheet = open(preview);
            ASSERT_NE(sheet, nullptr);
            const QImage before = test::comparableShot(sheet);
            ASSERT_TRUE(useScheme(to));
            ASSERT_EQ(landed(sheet), sheet);
            const QImage switched = test::comparableShot(sheet);
            EXPECT_NE(test::firstDifference(switched, before), "") << "the switch changed nothing";
            ASSERT_TRUE(close());
            QDialog* fresh = open(preview);
            ASSERT_NE(fresh, nullptr);
            EXPECT_EQ(test::firstDifference(switched, test::comparableShot(fresh)), "");
            ASSERT_TRUE(close());
        }
}

} // namespace

// A live switch of scheme reaches Metadata Review's detail column: its ground and its text follow.
TEST_F(FixMetadataAppWindowTest, MetadataReviewsDetailFollowsALiveSchemeSwitch)
{
    QWidget* review = app->openWindow(u"metadataReview"_qs);
    ASSERT_NE(review, nullptr);
    review->resize(1000, 700);
    review->show();
    auto* content = review->findChild<QWidget*>(u"metadataReviewFindingDetailContent"_qs);
    ASSERT_NE(content, nullptr);
    for (const QString& scheme : {u"dark"_qs, u"light"_qs, u"dark"_qs}) {
        SCOPED_TRACE(scheme.toStdString());
        const bool dark = scheme == u"dark";
        settings.setString(AppearanceModes::storageKey, scheme);
        ASSERT_TRUE(waitFor([&] { return (review->palette().color(QPalette::Window).lightness() < 128) == dark; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(content->palette().color(QPalette::Window).lightness() < 128, dark) << content->palette().color(QPalette::Window).name().toStdString();
        const QImage shot = test::shotOf(content);
        EXPECT_EQ(shot.pixelColor(shot.width() - 4, shot.height() - 4).lightness() < 128, dark)
            << shot.pixelColor(shot.width() - 4, shot.height() - 4).name().toStdString();
    }
}
