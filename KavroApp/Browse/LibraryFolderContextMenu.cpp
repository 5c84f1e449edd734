/*
 * Builds a folder's menu items from one reading of the disk, the settings and the model. Enabled
 * states are fixed at that moment, while the chosen item's action calls the model later. The
 * actions therefore capture the model's pointer and copies of the folder's id or path, never the
 * inputs, and the model must outlive the items.
 */
#include "KavroApp/Browse/LibraryFolderContextMenu.h"

#include <QFileInfo>

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro::LibraryFolderContextMenu {

namespace {

TrackListMenuItem plain(const QString& title, bool enabled, std::function<void()> run)
{
    TrackListMenuItem item = TrackListMenuItem::command(title, {}, std::move(run));
    item.enabled = enabled;
    return item;
}

} // namespace

QList<TrackListMenuItem> items(LibraryModel& model, const Inputs& inputs, SettingsStore& settings)
{
    LibraryModel* m = &model;
    const LibraryFolderRoot& folder = inputs.folder;
    const QFileInfo info(folder.pathPrefix);
    // False for a missing folder, such as one on an unplugged drive, and for a path that is now a
    // file; import, reveal, re-scan and reconcile are then disabled.
    const bool present = info.exists() && info.isDir();
    const bool indexing = model.indexing.isIndexing();
    const bool copying = LibraryImportPreferences::loadSettings(settings).copyToKavroLibrary;
    const qint64 id = folder.id;
    QList<TrackListMenuItem> list;
    // Offered only while copying into the library is switched on and the folder lies outside the
    // library's music root.
    if (copying && !MediaFolderLocation::pathIsInsideOrEqualKavroLibraryMusicRoot(folder.pathPrefix, settings)) {
        list << plain(QStringLiteral("Import to Kavro Library"), !indexing && present, [m, id] {
            m->beginCancellableLibraryWork([m, id](const CancelToken&) { m->importToKavroLibrary(id); });
        }) << TrackListMenuItem::divider();
    }
    // Both items run the same callback; the second appears only when there are issues to show.
    if (inputs.showDetailsActions && inputs.onDetails) {
        list << plain(QStringLiteral("Details"), true, inputs.onDetails);
        if (inputs.issueCount > 0)
            list << plain(QStringLiteral("Show indexing issues"), true, inputs.onDetails);
    }
    // The path is copied into the action because folder refers into the caller's inputs, which may
    // be gone when the item is chosen.
    list << plain(QStringLiteral("Show in File Manager"), present, [m, path = folder.pathPrefix] { m->revealInFileManager(path); });
    list << plain(QStringLiteral("Refresh folder access\u2026"), !indexing,
                  [m, id] { m->refreshLibraryFolderSecurityAccess(id, false); });
    list << plain(QStringLiteral("Re-scan"), !indexing && present, [m, id] { m->rescanLibraryFolder(id, true); });
    // Left out entirely with nothing to resolve; otherwise shown, but disabled while indexing or
    // another reconcile runs.
    if (model.albumFolderConsensusResolvableIssueCount(id) >= 1)
        list << plain(QStringLiteral("Reconcile folder metadata\u2026"),
                      !indexing && present && !model.isReconcilingAlbumFolderMetadata(),
                      [m, id] { m->reconcileAlbumFolderMetadata(id); });
    // Queues the folder's unanalysed tracks; the drain takes whatever is pending in the library.
    list << plain(QStringLiteral("Analyze folder audio\u2026"), model.repository() != nullptr,
                  [m, id] { m->analyzeIncompleteLibraryAudio(id); });
    // Stays enabled for a missing folder, so one that is gone from disk can still be removed.
    if (inputs.onRemove) {
        // One folder's removal at a time.
        TrackListMenuItem remove = plain(QStringLiteral("Remove"), !model.libraryFolderRemovalStatus(), inputs.onRemove);
        remove.destructive = true;
        list << TrackListMenuItem::divider() << remove;
    }
    return list;
}

} // namespace kavro::LibraryFolderContextMenu
