/*
 * Carries cover art from an imported file to its copy, either as an image in the copy's folder or
 * as a picture in its tags. For the first, a cover is looked up and passed to copyCoverBeside; for
 * the second, a JPEG is extracted and given to the tag writer as a patch. The two routes share no
 * state, and finding no cover ends either one quietly.
 */
#include "LibraryCore/Import/LibraryImportArtwork.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/AudioMetadataWriter.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"

namespace kavro::LibraryImportArtwork {

void copySiblingCoverIfPresent(const QString& sourceAudio, const QString& destinationAudio)
{
    copyCoverBeside(ArtworkExtractor::siblingCoverURLIfPresent(QFileInfo(sourceAudio).absolutePath()), destinationAudio);
}

std::optional<QString> copyCoverBeside(const std::optional<QString>& cover, const QString& destinationAudio)
{
    if (!cover)
        return std::nullopt;
    const QString folder = QFileInfo(destinationAudio).absolutePath();
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    const QString first = folder + QStringLiteral("/cover.jpg");
    // QFile::copy refuses to overwrite, so a cover.jpg that appears after the check also leads on
    // to the second name.
    if (!QFileInfo::exists(first) && QFile::copy(*cover, first))
        return first;
    const QString second = folder + u'/' + QFileInfo(*cover).fileName();
    if (!QFileInfo::exists(second) && QFile::copy(*cover, second))
        return second;
    return std::nullopt;
}

void embedFromSourceIfPresent(const QString& sourceAudio, const QString& destinationAudio)
{
    const FileMetadataItemSource source;
    std::optional<QByteArray> jpeg;
    try {
        jpeg = ArtworkExtractor::extractJPEG(sourceAudio, source);
    } catch (const std::exception&) {
        // Artwork that can't be read counts as none, and the destination isn't touched.
        return;
    }
    if (!jpeg || jpeg->isEmpty())
        return;
    TrackMetadataPatch patch;
    patch.embedSiblingCoverArtIntoFileIfMissing = true;
    patch.prefetchedCoverArtJPEGForEmbedIfMissing = *jpeg;
    try {
        AudioMetadataWriter::writeTagsReplacingFile(destinationAudio, patch);
    } catch (const std::exception& error) {
        KavroPerf::info(QStringLiteral("LibraryImportArtwork: embed failed %1 \u2014 %2")
                            .arg(QFileInfo(destinationAudio).fileName(), QString::fromUtf8(error.what())));
    }
}

} // namespace kavro::LibraryImportArtwork
