// The sidebar's library folders: hiding and showing one, and the order the user drags them into.
#include <algorithm>

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {
using LibraryErrorDescription::userMessage;
} // namespace

// The change is stored first and the list is then read back, so the rows shown are the stored
// ones. If either step throws, the error is shown and both the selection and the browse data are
// left alone.
void LibraryModel::setLibraryFolderVisible(qint64 id, bool visible)
{
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    // Only hiding is refused for the managed folder; showing it goes through. An id that isn't in
    // the list isn't stopped here either and goes on to the repository.
    if (!visible && row != folders.cend() && row->isKavroLibraryManaged())
        return;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    try {
        repo->setLibraryFolderVisible(id, visible);
        setLibraryFolders(repo->allLibraryFolders());
    } catch (const std::exception& error) {
        setLastError(userMessage(error));
        return;
    }
    if (!visible && selectedLibraryFolderId() == id)
        setSelectedLibraryFolderId(std::nullopt);
    (void)reloadBrowseMetadataInBackground();
}

// insertBefore names a gap in the visible list as it stands before the move: 0 is ahead of the
// first row, visible.size() is after the last.
void LibraryModel::reorderSidebarLibraryFolders(qint64 moving, int insertBefore)
{
    QList<LibraryFolderRoot> visible;
    for (const LibraryFolderRoot& f : libraryFolders())
        if (f.isVisible)
            visible.append(f);
    std::stable_sort(visible.begin(), visible.end(), [](const LibraryFolderRoot& a, const LibraryFolderRoot& b) {
        return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
    });
    const auto from = std::find_if(visible.cbegin(), visible.cend(), [moving](const LibraryFolderRoot& f) { return f.id == moving; });
    if (from == visible.cend() || insertBefore < 0 || insertBefore > visible.size())
        return;
    const int index = static_cast<int>(from - visible.cbegin());
    if (insertBefore == index || insertBefore == index + 1)
        return; // lands where it is
    const LibraryFolderRoot item = visible.takeAt(index);
    // Taking the row out shifts the later gaps down by one. With A, B, C, D, moving A (index 0) to
    // gap 3 inserts at 2 in B, C, D and gives B, C, A, D.
    visible.insert(insertBefore > index ? insertBefore - 1 : insertBefore, item);
    persistSidebarLibraryFolderOrder(visible);
}

void LibraryModel::persistSidebarLibraryFolderOrder(const QList<LibraryFolderRoot>& visible)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    QList<qint64> ids;
    for (const LibraryFolderRoot& f : visible)
        ids.append(f.id);
    // Hidden folders follow the visible ones, so the repository is given the id of every listed
    // folder.
    for (const LibraryFolderRoot& f : libraryFolders())
        if (!f.isVisible)
            ids.append(f.id);
    try {
        repo->reorderLibraryFolders(ids);
        setLibraryFolders(repo->allLibraryFolders());
    } catch (const std::exception& error) {
        setLastError(userMessage(error));
        // The list goes back to the stored order. A second failure is swallowed, so the first
        // error stays the one shown.
        try {
            setLibraryFolders(repo->allLibraryFolders());
        } catch (...) {
        }
    }
}

} // namespace kavro
