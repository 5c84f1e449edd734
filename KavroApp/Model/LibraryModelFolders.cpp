// The managed "Kavro Library" music folder as a registered library folder.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/MediaFolderLocation.h"

namespace kavro {

namespace {
constexpr QStringView kavroLibraryLabel = u"Kavro Library";
} // namespace

void LibraryModel::provisionKavroLibraryFolderIfNeeded(LibraryRepository& repository)
{
    const QString folder = MediaFolderLocation::resolvedMusicDirectory(m_settings, true);
    const QString pathPrefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
    const QByteArray token = LibraryRepository::freshSecurityScopedBookmarkData(pathPrefix);
    const QString label = kavroLibraryLabel.toString();

    const std::optional<qint64> existing = repository.libraryFolderId(pathPrefix);
    if (!existing) {
        const qint64 id = repository.insertLibraryFolder(pathPrefix, token, label);
        repository.assignTracksPathPrefix(pathPrefix, id, false);
        return;
    }
    // Runs at every reload: rewrite only what changed, and leave the row's visibility to the user.
    const auto folders = repository.allLibraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [&](const LibraryFolderRoot& f) { return f.id == *existing; });
    const bool labelChanged = row == folders.cend() || row->label != label;
    if (labelChanged || repository.bookmarkData(*existing) != token) {
        repository.replaceLibraryFolderBookmark(*existing, token, pathPrefix, label);
        repository.assignTracksPathPrefix(pathPrefix, *existing, false);
    }
}

} // namespace kavro
