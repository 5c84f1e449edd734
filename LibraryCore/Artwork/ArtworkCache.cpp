#include "LibraryCore/Artwork/ArtworkCache.h"

#include <QDir>
#include <QFileInfo>

#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StorageError.h"

namespace kavro {

namespace {

QString ensuredArtworkDirectory(const std::optional<QString>& requested)
{
    const QString folder = requested ? *requested
                                     : QDir(KavroAppStorage::applicationSupportDirectory(true)).filePath(QStringLiteral("Artwork"));
    // mkpath accepts an existing folder but must not accept a plain file standing in its place.
    const QFileInfo info(folder);
    if ((info.exists() && !info.isDir()) || !QDir().mkpath(folder))
        throw StorageError(StorageError::Kind::CannotCreateFolder, QStringLiteral("The folder “%1” couldn’t be created.").arg(folder));
    return folder;
}

} // namespace

ArtworkCache::ArtworkCache(std::shared_ptr<LibraryDatabase> db, const std::optional<QString>& artworkDirectory)
    : m_db(std::move(db))
    , m_artworkDirectory(ensuredArtworkDirectory(artworkDirectory))
{
}

} // namespace kavro
