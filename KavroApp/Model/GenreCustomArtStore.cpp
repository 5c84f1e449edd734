/*
 * Maps a genre name to a file name by hash and hands the file work to the shared custom-art folder
 * code, so each operation on one genre meets the same file.
 */
#include "KavroApp/Model/GenreCustomArtStore.h"

#include "KavroApp/Model/CustomArtImageEncoding.h"
#include "LibraryCore/Artwork/CustomArtFolder.h"
#include "LibraryCore/Support/StableStringHash.h"

namespace kavro::GenreCustomArtStore {

namespace {
const QString kFolder = QString::fromUtf16(folderName);
} // namespace

QString directoryPath()
{
    return CustomArtFolder::directoryPath(kFolder);
}

QString fileName(const QString& genreName)
{
    // The name is found from the genre text alone, with no index kept: another spelling that
    // hashes differently looks for another file, and a change of hash would orphan the pictures
    // already saved.
    return QStringLiteral("genre-%1.jpg").arg(kavroStableStringHash(genreName));
}

bool exists(const QString& genreName)
{
    return CustomArtFolder::fileExists(kFolder, fileName(genreName));
}

std::optional<QByteArray> loadData(const QString& genreName)
{
    return CustomArtFolder::readFile(kFolder, fileName(genreName));
}

void save(const QByteArray& jpegData, const QString& genreName)
{
    CustomArtFolder::writeFile(kFolder, fileName(genreName), jpegData);
}

void remove(const QString& genreName)
{
    CustomArtFolder::removeFile(kFolder, fileName(genreName));
}

std::optional<QByteArray> jpegData(const QImage& image, int maxDimension, double quality)
{
    return CustomArtImageEncoding::jpegData(image, maxDimension, quality);
}

} // namespace kavro::GenreCustomArtStore
