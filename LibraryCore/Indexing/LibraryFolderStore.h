// Keeps the legacy single-folder access token in the settings store under "libraryFolderBookmarks"
// (one byte value despite the plural key): the application still writes it as a backup of a
// registered folder, migrates it into the folder registry at start-up and falls back on it when no
// folder is registered. Relies on the settings store's own thread safety; used from the main thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace kavro {

class SettingsStore;

class LibraryFolderStore final {
public:
    static constexpr QStringView key = u"libraryFolderBookmarks";

    // The store must outlive this object.
    explicit LibraryFolderStore(SettingsStore& defaults);

    std::optional<QByteArray> savedBookmarkData() const;
    // Makes a token of the folder and stores it, replacing any earlier one. When the token cannot be
    // made, FolderAccessTokenError is thrown and the stored value stays as it was.
    void saveBookmark(const QString& folder);
    void clearSavedBookmark();
    // None when nothing is saved or the saved token is stale; the folder path when it resolves.
    // Damaged data or a missing folder throws FolderAccessTokenError. Never changes the stored value.
    std::optional<QString> resolveFolderURL() const;

private:
    SettingsStore& m_defaults;
};

} // namespace kavro
