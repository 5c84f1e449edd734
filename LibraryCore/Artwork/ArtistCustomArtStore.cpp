/*
 * Maps an artist to one file name and hands reading, writing and deleting to CustomArtFolder under
 * a fixed folder name. An id takes precedence over the name, and loadData, save and removeAll also
 * deal with the name's file that may exist from before the id was known. followMergedArtist works
 * on the paths directly.
 */
#include "LibraryCore/Artwork/ArtistCustomArtStore.h"

#include "LibraryCore/Artwork/CustomArtFolder.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/StableStringHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavro::ArtistCustomArtStore {

namespace {
const QString kFolder = QString::fromUtf16(folderName);
} // namespace

QString directoryPath()
{
    return CustomArtFolder::directoryPath(kFolder);
}

QString fileName(const QString& artistName, std::optional<qint64> browseArtistId)
{
    // With an id the name plays no part: id 42 gives artist-42.jpg. followMergedArtist relies on
    // this when it passes an empty name.
    if (browseArtistId)
        return QStringLiteral("artist-%1.jpg").arg(*browseArtistId);
    return QStringLiteral("artist-%1.jpg").arg(kavroStableStringHash(artistName));
}

QString filePath(const QString& artistName, std::optional<qint64> browseArtistId)
{
    return QDir(directoryPath()).filePath(fileName(artistName, browseArtistId));
}

bool exists(const QString& artistName, std::optional<qint64> browseArtistId)
{
    return CustomArtFolder::fileExists(kFolder, fileName(artistName, browseArtistId));
}

std::optional<QByteArray> loadData(const QString& artistName, std::optional<qint64> browseArtistId)
{
    if (auto data = CustomArtFolder::readFile(kFolder, fileName(artistName, browseArtistId)))
        return data;
    if (browseArtistId)
        return CustomArtFolder::readFile(kFolder, fileName(artistName, std::nullopt));
    return std::nullopt;
}

void save(const QByteArray& jpegData, const QString& artistName, std::optional<qint64> browseArtistId)
{
    // Written before the name's file is removed: if the write throws, the older picture is still
    // there for loadData to fall back to.
    CustomArtFolder::writeFile(kFolder, fileName(artistName, browseArtistId), jpegData);
    if (!browseArtistId)
        return;
    try {
        CustomArtFolder::removeFile(kFolder, fileName(artistName, std::nullopt));
    } catch (const Error&) {
        // The id's file is read first, so a stale name file left behind is never shown.
    }
}

void remove(const QString& artistName, std::optional<qint64> browseArtistId)
{
    CustomArtFolder::removeFile(kFolder, fileName(artistName, browseArtistId));
}

void removeAll(const QString& artistName, std::optional<qint64> browseArtistId)
{
    // If this throws, the name's file is left untouched.
    remove(artistName, browseArtistId);
    if (browseArtistId)
        remove(artistName, std::nullopt);
}

void followMergedArtist(qint64 mergedId, qint64 intoId)
{
    try {
        const QDir folder(QDir(KavroAppStorage::applicationSupportDirectory(false)).filePath(kFolder));
        const QString merged = folder.filePath(fileName(QString(), mergedId));
        const QString into = folder.filePath(fileName(QString(), intoId));
        // Merging 7 into 9 copies artist-7.jpg to artist-9.jpg only when 9 has no file, and
        // artist-7.jpg stays. QFile::copy signals failure by its return value, so a failed copy
        // passes silently.
        if (mergedId != intoId && QFileInfo(merged).isFile() && !QFileInfo::exists(into))
            QFile::copy(merged, into);
    } catch (const Error&) {
        // No data folder: no picture to follow.
    }
}

} // namespace kavro::ArtistCustomArtStore
