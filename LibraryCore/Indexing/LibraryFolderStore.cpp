/*
 * Saves, reads, clears and resolves one folder token under a single settings key, keeping no copy
 * of its own, so each call works on what the settings store holds at that moment.
 */
#include "LibraryCore/Indexing/LibraryFolderStore.h"

#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {

QString keyText()
{
    return LibraryFolderStore::key.toString();
}

} // namespace

LibraryFolderStore::LibraryFolderStore(SettingsStore& defaults) : m_defaults(defaults) {}

std::optional<QByteArray> LibraryFolderStore::savedBookmarkData() const
{
    return m_defaults.bytesValue(keyText());
}

void LibraryFolderStore::saveBookmark(const QString& folder)
{
    const QByteArray token = FolderAccessToken::create(folder).encoded();
    m_defaults.setBytes(keyText(), token);
}

void LibraryFolderStore::clearSavedBookmark()
{
    m_defaults.remove(keyText());
}

std::optional<QString> LibraryFolderStore::resolveFolderURL() const
{
    const std::optional<QByteArray> saved = savedBookmarkData();
    if (!saved)
        return std::nullopt;
    const FolderAccessToken::Resolved resolved = FolderAccessToken::resolve(*saved);
    // A stale token gives the same empty answer as nothing saved; savedBookmarkData tells the two
    // apart.
    if (resolved.isStale)
        return std::nullopt;
    return resolved.path;
}

} // namespace kavro
