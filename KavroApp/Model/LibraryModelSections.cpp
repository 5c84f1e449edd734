// Section switching: the sidebar highlight, the navigation section and the content section move in
// that order, warm surfaces at once and cold ones a turn apart; then the work of leaving one section
// and entering the next. Also the choice of the Library section's source.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"

#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/SidebarDiagnostics.h"
#include "LibraryCore/Support/KavroPerf.h"

#include <QElapsedTimer>
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

QString drillFlagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// The drill and the album expansion are read at the time of the call, so the same pair of sections
// can give other effects once a drill has closed.
MainSurfaceNavigationPolicy::SelectSectionEffects LibraryModel::sectionSwitchEffects(Section from, Section to) const
{
    return MainSurfaceNavigationPolicy::selectSectionEffects(from, to, navigation.drill().has_value(),
                                                             albumsExpanded.has_value(), false);
}

// A warm target, or commitImmediately, commits within this call; a cold one commits a turn later.
// Search and Home sit between the two: going from Albums to a cold Search moves navigation and
// content now, while the drill reset and the rest follow a turn later.
void LibraryModel::selectSection(Section section, bool commitImmediately)
{
    const Section target = LibraryNavigation::isDevOnlyResizeSandbox(section) ? Section::albums : section;
    // The effects are decided against this section: the early content commit below moves
    // navigation.section, and a commit judged after it would find nothing to do.
    const Section prior = navigation.section();
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("navigation.selectSection"),
        {{QStringLiteral("from"), toText(prior)}, {QStringLiteral("to"), toText(target)},
         {QStringLiteral("hadDrill"), drillFlagText(navigation.drill().has_value())}});
    // Comes before the no-op check, so even a choice that changes nothing cancels waiting deferred
    // work.
    cancelDeferredSectionWorkTask(true);

    const SelectSectionEffects fx = sectionSwitchEffects(prior, target);
    if (fx.isNoop)
        return;
    // Has to move before anything is posted: the posted steps go ahead only while the sidebar
    // still shows their target.
    sidebarSelection.setSection(target);
    BrowseSurfaceReadyProbe::markSectionSelected(toText(target));
    BrowseSurfaceReadyProbe::markContentReady(toText(target) + QStringLiteral(".shellIntent"), QStringLiteral("sidebarSelection=1"));

    bool synchronous = commitImmediately;
    if (!commitImmediately && fx.sectionChanged) {
        synchronous = isBrowseSectionWarm(target);
        if (shouldCommitContentSectionImmediately(target)) {
            if (contentSectionCommitTask)
                contentSectionCommitTask->cancel();
            contentSectionCommitTask.reset();
            navigation.setSection(target);
            setContentSection(target);
        }
    }

    // A newer choice replaces a waiting one, so quick clicks on two cold sections commit the
    // second alone.
    if (selectSectionCommitTask)
        selectSectionCommitTask->cancel();
    selectSectionCommitTask.reset();
    if (synchronous) {
        navigation.setSuppressNextMainSurfaceEntrance(true);
        commitSelectSection(target, commitImmediately, prior);
        return;
    }
    const CancelToken task;
    selectSectionCommitTask = task;
    QPointer<LibraryModel> self(this);
    m_scheduler.post(
        [self, task, target, prior] {
            if (!self || task.isCancelled())
                return;
            self->selectSectionCommitTask.reset();
            if (self->sidebarSelection.section() == target)
                self->commitSelectSection(target, false, prior);
        },
        0, this);
}

// The effects are worked out from priorSection, since navigation may already stand at the target
// after the early move in selectSection. They are also taken before the drill is cleared below, as
// they depend on whether one is open.
void LibraryModel::commitSelectSection(Section target, bool contentImmediate, Section priorSection)
{
    const SelectSectionEffects fx = sectionSwitchEffects(priorSection, target);
    if (fx.isNoop)
        return;
    QElapsedTimer syncTimer;
    syncTimer.start();
    KavroPerf::measure(u"selectSection(sync)", [&] {
        if (fx.suppressEntranceOnSectionChange)
            navigation.setSuppressNextMainSurfaceEntrance(true);
        navigation.setSection(target);
        navigation.setDrill(std::nullopt);
        navigation.setDrillContext(std::nullopt);
        navigation.setBrowseArtistDrillHeadline(std::nullopt);
        scheduleContentSectionCommit(target, fx.sectionChanged, contentImmediate);
        if (fx.sectionChanged)
            persistLastSidebarSection(target);
    });
    // The entered section's own load runs in the deferred side effects.
    QString deferredWork;
    if (fx.sectionChanged) {
        if (target == Section::search)
            deferredWork = QStringLiteral("search");
        else if (target == Section::home)
            deferredWork = QStringLiteral("homeHighlights");
        else if (target == Section::library)
            deferredWork = QStringLiteral("librarySource");
    }
    SidebarNavigationLiveDebug::recordSelectSection(toText(priorSection), toText(target), syncTimer.nsecsElapsed() / 1e6,
                                                    fx.closingDrill, deferredWork);
    if (fx.applyGenreListAfterSectionChange) {
        activateGenreListSplitIfNeeded();
        applyDefaultGenreListSelectionIfNeeded();
    }

    SelectSectionEffects deferred = fx;
    deferred.isNoop = false;
    deferred.applyGenreListAfterSectionChange = false;
    QPointer<LibraryModel> self(this);
    m_scheduler.post(
        [self, target, deferred] {
            // Both are checked because the sidebar moves ahead of navigation: after a click on a
            // cold section the sidebar can name the new one while navigation still names this one.
            if (!self || self->sidebarSelection.section() != target || self->navigation.section() != target)
                return; // the selection moved on
            KavroPerf::measure(u"selectSection(sideEffects)", [&] { self->commitSelectSectionSideEffects(target, deferred); });
        },
        0, this);
}

// Cancels a waiting commit first, then does nothing if the content already shows the target, as
// after the early move in selectSection. A turn's wait is kept for a real section change to a
// target that may not be shown at once.
void LibraryModel::scheduleContentSectionCommit(Section target, bool sectionChanged, bool immediate)
{
    if (contentSectionCommitTask)
        contentSectionCommitTask->cancel();
    contentSectionCommitTask.reset();
    if (contentSection() == target)
        return;
    if (sectionChanged && !immediate && !shouldCommitContentSectionImmediately(target)) {
        const CancelToken task;
        contentSectionCommitTask = task;
        QPointer<LibraryModel> self(this);
        m_scheduler.post(
            [self, task, target] {
                if (!self || task.isCancelled())
                    return;
                self->contentSectionCommitTask.reset();
                // Navigation may have moved on during that turn, and the content must not follow
                // to a section already left.
                if (self->navigation.section() == target)
                    self->setContentSection(target);
            },
            0, this);
        return;
    }
    setContentSection(target);
}

void LibraryModel::commitSelectSectionSideEffects(Section target, const SelectSectionEffects& fx)
{
    // The split is switched off either way. The browse state is parked while the genres surface is
    // warm, and cleared when it is not.
    if (fx.clearGenreListLeavingGenres) {
        setGenresListSplitActive(false);
        if (BrowseKeepAliveRegistry::warm().contains(Section::genres))
            parkGenreListBrowseStateForGrid();
        else
            clearGenreListBrowseState();
    }
    if (fx.collapseAlbumExpansionLeavingAlbums)
        collapseAlbumsExpansion(false);
    if (fx.reapplyGenreListWithoutSectionChange)
        applyDefaultGenreListSelectionIfNeeded();
    // What follows is for entering a section. Closing a drill within the same one stops here, so
    // it neither clears the last error nor loads anything.
    if (!fx.sectionChanged)
        return;
    setLastError(std::nullopt);
    cancelSongsFilterUpdate();
    switch (target) {
    case Section::library: {
        // Folder 12 gives the key "12", no folder gives "all". If "all" is loaded and folder 12 is
        // selected, the keys differ and the source is reloaded; a load still marked as running is
        // also started again.
        const QString key = selectedLibraryFolderId() ? QString::number(*selectedLibraryFolderId()) : QStringLiteral("all");
        if (librarySourceLoadedKey != key || sourceContentLoading())
            beginLibrarySourceReload(false);
        break;
    }
    case Section::home:
        // One filled list is enough to skip the load.
        if (homeAlbums().isEmpty() && homeArtists().isEmpty())
            reloadHomeHighlights();
        break;
    case Section::songs:
        if (songsBrowse.tracks().isEmpty() || songsBrowseNeedsReload) {
            songsBrowseNeedsReload = false;
            loadSongsPage(true);
        }
        break;
    case Section::favourites:
        refreshFavouriteBrowseAlbums();
        loadFavouriteBrowseTracks();
        break;
    case Section::deviceLibrary:
        scheduleDeviceLibraryShelfRefresh(std::nullopt);
        break;
    // These sections start no load here. Naming them instead of using a default lets the compiler
    // warn when a new section has no case.
    case Section::search:
    case Section::artists:
    case Section::albums:
    case Section::genres:
    case Section::composers:
    case Section::playlists:
    case Section::test:
    case Section::test3:
    case Section::test4:
        break;
    }
}

bool LibraryModel::shouldCommitContentSectionImmediately(Section section)
{
    return section == Section::search || section == Section::home || isBrowseSectionWarm(section);
}

void LibraryModel::persistLastSidebarSection(Section section)
{
    // For these the stored value is left as it was, so the last ordinary section stays remembered.
    if (LibraryNavigation::isDevOnlyResizeSandbox(section) || section == Section::deviceLibrary)
        return;
    m_settings.setString(QStringLiteral("lastSidebarSection"), toText(section));
}

void LibraryModel::cancelDeferredSectionWorkTask(bool clearLibraryLoadingLatch)
{
    // With no task to cancel, the loading flag is left alone, even if clearing was asked for.
    if (!deferredSectionWorkTask)
        return;
    deferredSectionWorkTask->cancel();
    deferredSectionWorkTask.reset();
    if (clearLibraryLoadingLatch)
        setSourceContentLoading(false);
}

void LibraryModel::activateGenreListSplitIfNeeded()
{
    // A missing setting counts as "grid". This only turns the split on; it is turned off when
    // Genres is left.
    if (m_settings.stringValue(QStringLiteral("genresBrowseViewMode")).value_or(QStringLiteral("grid")) == u"list")
        setGenresListSplitActive(true);
}

void LibraryModel::selectLibrarySource(std::optional<qint64> folderId)
{
    // Compared before the new id is stored, as it would match itself afterwards.
    const bool same = selectedLibraryFolderId() == folderId;
    setSelectedLibraryFolderId(folderId);
    QString title = QStringLiteral("All Libraries");
    if (folderId) {
        for (const LibraryFolderRoot& folder : libraryFolders())
            if (folder.id == *folderId)
                title = folder.isKavroLibraryManaged() ? QStringLiteral("Kavro Library") : folder.label;
    }
    SidebarNavigationLiveDebug::recordLibrarySourceSelected(folderId, title);
    // From another section the reload is left to the entry work in commitSelectSectionSideEffects,
    // which compares the loaded key with the id stored above.
    if (navigation.section() != Section::library || navigation.drill()) {
        selectSection(Section::library, false);
        return;
    }
    if (same)
        return;
    navigation.setSuppressNextMainSurfaceEntrance(true);
    beginLibrarySourceReload(false);
}

} // namespace kavro
