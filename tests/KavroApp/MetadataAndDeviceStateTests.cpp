// The metadata windows' and the device shelf's state on the model: equal writes redraw nothing (the
// editor session always does), the fresh-database reset of the patch runs, and the sidebar's device
// status cache that is fresh for 5 s and moves its revision only on a real change.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"
#include "KavroApp/Shell/OptimisticShellContent.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceBootPlaceholder.h"
#include "KavroApp/LibrarySource/LibrarySourceSkeletonView.h"
#include "KavroApp/Search/SearchOptimisticShellView.h"
#include "KavroApp/Tags/TagGridSkeletonView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <atomic>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// Puts an in-memory settings store in place of the standard one around a test and supplies a
// scheduler whose clock moves when the test says so. The tests build their LibraryModel as a local
// on that scheduler, so the model exists after SetUp and is gone again before TearDown takes the
// store back.
class ModelStateTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore::setStandard(&settings); }
    // The standard store is a pointer to this fixture's member, so it is cleared before the member
    // dies.
    void TearDown() override { SettingsStore::setStandard(nullptr); }
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
};

} // namespace

TEST_F(ModelStateTest, EqualWritesRedrawNothingButTheEditorSessionAlwaysDoes)
{
    LibraryModel model(scheduler);
    EXPECT_TRUE(model.metadataAuditScopeFullIndex());
    EXPECT_FALSE(model.metadataAuditEnabledKinds()) << "all kinds";
    EXPECT_EQ(model.deviceLibraryAudioTranscodeEncoder(), LibraryImportEncoderSettings::defaults());

    QSignalSpy applying(&model, &LibraryModel::applyingMetadataPatchTrackIdsChanged);
    // Both writes name the same ids in another order and compare equal, so the first one signals
    // and the second does not: one signal.
    model.setApplyingMetadataPatchTrackIds({1, 2});
    model.setApplyingMetadataPatchTrackIds({2, 1});
    EXPECT_EQ(applying.count(), 1);

    QSignalSpy editor(&model, &LibraryModel::metadataEditorSessionChanged);
    MetadataEditorSession session;
    model.setMetadataEditorSession(session);
    model.setMetadataEditorSession(session);
    EXPECT_EQ(editor.count(), 2);

    // A fresh database takes the patch runs and the last scope size back to where they began.
    model.setMetadataFindings({MetadataFinding{u"rule|1"_qs, MetadataFindingKind::zeroDurationTracks}});
    model.setMetadataScanning(true);
    model.setMetadataPatchApplyFailedTrackIds({3});
    model.setMetadataLastUserAnalyzeTrackCount(120);
    // Moved off its default of true, so that the check after the reset can tell a scope left alone
    // from one set back.
    model.setMetadataAuditScopeFullIndex(false);
    model.resetMetadataPatchRunState(true);
    EXPECT_TRUE(model.metadataFindings().isEmpty());
    EXPECT_FALSE(model.metadataScanning());
    EXPECT_TRUE(model.metadataPatchApplyFailedTrackIds().isEmpty());
    EXPECT_EQ(model.metadataLastUserAnalyzeTrackCount(), std::nullopt);
    EXPECT_FALSE(model.metadataAuditScopeFullIndex()) << "the scope is not a patch run's";

    // Shelf items with one id but other titles are other items.
    const LibraryModel::DeviceLibraryShelfItem a{7, u"A"_qs, u"Album"_qs, u"square.stack"_qs};
    // A copy, so that the title is the one difference the comparison can find.
    LibraryModel::DeviceLibraryShelfItem b = a;
    b.title = u"B"_qs;
    EXPECT_NE(a, b);
}

TEST_F(ModelStateTest, TheSidebarDeviceStatusIsFreshForFiveSecondsAndItsRevisionMovesOnlyOnAChange)
{
    LibraryModel model(scheduler);
    // The reader below holds both counters by reference. They are atomic so that it may run on
    // another thread than the test's.
    std::atomic_int computed = 0;
    std::atomic_int assignments = 1;
    model.setDeviceShelfStatusReader([&](const QString&) {
        ++computed;
        DeviceLibraryShelfSyncStatus status;
        status.assignmentCount = assignments;
        return std::optional(status);
    });
    // Runs what is due on the scheduler and lets Qt handle events until no device is marked as
    // refreshing. It does not advance the clock, so the steps of 4.9 s and 0.1 s below add up to
    // exactly 5 s.
    const auto settle = [&] {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return model.deviceLibrarySidebarStatusRefreshing.isEmpty();
        }, 5000);
    };
    EXPECT_EQ(model.sidebarShelfSyncStatus(u"phone"_qs), std::nullopt) << "nothing cached yet: none at once";
    EXPECT_EQ(model.sidebarShelfSyncStatus(u"phone"_qs), std::nullopt) << "one computation in flight";
    ASSERT_TRUE(settle());
    EXPECT_EQ(computed, 1);
    // Going from no status to the first one counts as a change.
    EXPECT_EQ(model.deviceLibrarySidebarRevision(), 1u);
    ASSERT_TRUE(model.sidebarShelfSyncStatus(u"phone"_qs));
    // The status is 4.9 s old: the read answers from the cache and starts nothing, so settle
    // returns at once.
    scheduler.advance(4.9);
    model.sidebarShelfSyncStatus(u"phone"_qs);
    ASSERT_TRUE(settle());
    EXPECT_EQ(computed, 1) << "within 5 s: cached";

    // At exactly 5 s the status is stale. The read computes it again, but the assignment count is
    // still 1, so the revision stays.
    scheduler.advance(0.1);
    model.sidebarShelfSyncStatus(u"phone"_qs);
    ASSERT_TRUE(settle());
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(model.deviceLibrarySidebarRevision(), 1u) << "the same status again";

    assignments = 2;
    scheduler.advance(5);
    // This read starts the computation; the new count of 2 is there for the read after settle.
    // That last read falls within the new 5 s and leaves no computation running on the locals.
    model.sidebarShelfSyncStatus(u"phone"_qs);
    ASSERT_TRUE(settle());
    EXPECT_EQ(model.deviceLibrarySidebarRevision(), 2u);
    EXPECT_EQ(model.sidebarShelfSyncStatus(u"phone"_qs)->assignmentCount, 2);
}

TEST_F(ModelStateTest, EachSectionShellShowsTheSkeletonOfItsSurface)
{
    // Each object here is built on ones declared above it, so the order of the declarations also
    // keeps them alive for as long as they are used.
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model(scheduler);
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    QWidget host;
    // The skeletons get the host as parent, which deletes them with itself.
    const auto make = [&](Section section) { return OptimisticShellContent::make(section, environment, settings, &host); };
    EXPECT_TRUE(qobject_cast<LibrarySourceSkeletonView*>(make(Section::library)));
    EXPECT_TRUE(qobject_cast<LibrarySourceSkeletonView*>(make(Section::deviceLibrary)));
    EXPECT_TRUE(qobject_cast<SearchOptimisticShellView*>(make(Section::search)));
    EXPECT_TRUE(qobject_cast<BrowseSurfaceBootPlaceholder*>(make(Section::favourites))) << "albums even for songs";
    EXPECT_TRUE(qobject_cast<TagGridSkeletonView*>(make(Section::genres)));
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    // The view mode is read when the skeleton is made, so a new one is made after each change of
    // the setting. The list form is told by its accessible name.
    QWidget* list = make(Section::genres);
    EXPECT_FALSE(qobject_cast<TagGridSkeletonView*>(list));
    EXPECT_EQ(list->accessibleName(), u"Loading genres"_qs);
    settings.setString(u"genresBrowseViewMode"_qs, u"cards"_qs);
    EXPECT_TRUE(qobject_cast<TagGridSkeletonView*>(make(Section::genres))) << "anything but list is the grid";
    EXPECT_EQ(make(Section::test3), nullptr);

    // The page itself: the section's title, its skeleton filling it.
    BrowseOptimisticSectionShell::setContentFactory([&](Section section, QWidget* parent) {
        return OptimisticShellContent::make(section, environment, settings, parent);
    });
    BrowseOptimisticSectionShell shell(Section::composers);
    shell.resize(1000, 700);
    shell.show();
    EXPECT_EQ(shell.windowTitle(), u"Composers"_qs);
    ASSERT_TRUE(shell.content());
    // The content must cover the whole shell, 1000 by 700 from its top left corner, without a
    // margin.
    EXPECT_EQ(shell.content()->geometry(), shell.rect());
    EXPECT_EQ(shell.content()->accessibleName(), u"Loading composers"_qs);
    // The factory is static and its lambda refers to this test's locals, so it is emptied before
    // they go out of scope.
    BrowseOptimisticSectionShell::setContentFactory({});
}
