#include "LibraryCore/Tags/AudioMetadataReader.h"

#include <cmath>
#include <QFileInfo>

#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/PathInference/PathInferenceMerge.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/CanonicalEnrichment.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"
#include "LibraryCore/Tags/MetadataCommonKeys.h"
#include "LibraryCore/Tags/TagFieldLookup.h"

namespace kavro::AudioMetadataReader {

namespace {

namespace Keys = MetadataCommonKeys;

// ID3 frames, MP4 atoms, Vorbis and RIFF INFO fields that carry the track and disc numbers.
const QStringList kTrackNumberKeys{QStringLiteral("TRCK"), QStringLiteral("track"), QStringLiteral("Track"),
                                   QStringLiteral("trkn"), QStringLiteral("ITRK"), QStringLiteral("IPRT")};
const QStringList kDiscNumberKeys{QStringLiteral("TPOS"), QStringLiteral("disc"), QStringLiteral("Disc"),
                                  QStringLiteral("disk")};


const FileMetadataItemSource& productionSource()
{
    static const FileMetadataItemSource source;
    return source;
}

// The last path component without its last extension ("a.b.flac" gives "a.b"); a name that only
// starts with a dot keeps it.
QString fileStem(const QString& filePath)
{
    QString name = filePath;
    while (name.size() > 1 && name.endsWith(u'/'))
        name.chop(1);
    name = name.mid(name.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

QString parentDirectory(const QString& filePath)
{
    return QFileInfo(filePath).absolutePath();
}

QString normalizedText(QStringView text)
{
    return Text::trimmed(text).normalized(QString::NormalizationForm_C);
}

} // namespace

ReadBundle read(const QString& filePath, const MetadataItemSource& source)
{
    const std::unique_ptr<MetadataAsset> asset = source.openAsset(filePath);
    ReadBundle bundle;
    const double seconds = asset->loadDuration(); // the one failure a reading reports
    bundle.duration = std::isfinite(seconds) ? seconds : 0;

    // One load of the item list, classified once; the common list is the part of it with a common key.
    QList<MetadataItem> loaded;
    try {
        loaded = asset->loadMetadata();
    } catch (const Error&) {
        // No tags to read: every field takes its fall-back.
    }
    const TagItems all(loaded);
    const TagItems common = all.commonOnly();

    const bool coverFileBeside = ArtworkExtractor::siblingCoverURLIfPresent(parentDirectory(filePath)).has_value();
    const bool pictureInFile = detectEmbeddedArtwork(all);
    bundle.hasEmbeddedArtwork = coverFileBeside || pictureInFile;

    const std::optional<QString> taggedTitle = firstString(common, Keys::kTitle);
    bundle.titleTagged = taggedTitle.has_value();
    bundle.title = taggedTitle.value_or(fileStem(filePath));
    // A blank artist or album tag names nothing, as a missing one: it takes the placeholder, and the
    // rows it gives group as untagged files do.
    bundle.artist = firstNonBlankString(common, Keys::kArtist).value_or(placeholderArtist.toString());
    bundle.album = firstNonBlankString(common, Keys::kAlbumName).value_or(placeholderAlbum.toString());
    bundle.albumArtist = readAlbumArtist(common, all);
    bundle.trackNumber = firstNumber(common, kTrackNumberKeys, true);
    bundle.discNumber = firstNumber(common, kDiscNumberKeys, false);
    std::optional<int> year = parseYear(common);
    if (!year)
        year = parseYearFromFormatSpecific(all);
    if (year && *year >= kYearMin && *year <= kYearMax)
        bundle.year = year;
    bundle.genre = firstString(common, Keys::kType);
    bundle.composer = readComposer(common);
    bundle.canonicalEnrichment = readCanonicalEnrichment(all);
    return bundle;
}

ReadBundle read(const QString& filePath)
{
    return read(filePath, productionSource());
}

ReadBundle readMergedWithPathInference(const QString& filePath, const MetadataItemSource& source,
                                       const QString& libraryRoot)
{
    const ReadBundle reading = read(filePath, source);

    PathMetadataInference::PathInferenceReading plain;
    plain.title = reading.title;
    plain.titleTagged = reading.titleTagged;
    plain.artist = reading.artist;
    plain.album = reading.album;
    plain.duration = reading.duration;
    plain.trackNumber = reading.trackNumber;
    plain.discNumber = reading.discNumber;
    plain.year = reading.year;
    plain.genre = reading.genre;
    plain.composer = reading.composer;
    plain.albumArtist = reading.albumArtist;
    plain.hasEmbeddedArtwork = reading.hasEmbeddedArtwork;
    const PathMetadataInference::PathInferenceReading merged =
        PathMetadataInference::mergeReading(filePath, plain, libraryRoot);

    ReadBundle bundle;
    bundle.title = normalizedText(merged.title);
    bundle.titleTagged = reading.titleTagged;
    bundle.artist = normalizedText(merged.artist);
    bundle.album = normalizedText(merged.album);
    if (merged.albumArtist)
        bundle.albumArtist = normalizedText(*merged.albumArtist);
    bundle.duration = merged.duration;
    bundle.trackNumber = merged.trackNumber;
    bundle.discNumber = merged.discNumber;
    bundle.year = merged.year;
    bundle.genre = merged.genre;
    bundle.composer = merged.composer;
    bundle.hasEmbeddedArtwork = merged.hasEmbeddedArtwork;
    bundle.canonicalEnrichment = reading.canonicalEnrichment;

    // Only the Various Artists facets of the path patch count; every other facet stays as read.
    const TrackCanonicalTagPatch vaPatch = PathMetadataInference::vaPathCanonicalPatch(
        PathMetadataInference::pathBelowLibraryRoot(filePath, libraryRoot), merged.artist, merged.title,
        reading.albumArtist, reading.canonicalEnrichment);
    if (!vaPatch.isEmpty()) {
        TrackCanonicalTagPatch& enrichment = bundle.canonicalEnrichment;
        if (vaPatch.albumArtist)
            enrichment.albumArtist = vaPatch.albumArtist;
        if (vaPatch.compiledBy)
            enrichment.compiledBy = vaPatch.compiledBy;
        if (vaPatch.isCompilation)
            enrichment.isCompilation = vaPatch.isCompilation;
        if (vaPatch.artists)
            enrichment.artists = vaPatch.artists;
    }
    return bundle;
}

ReadBundle readMergedWithPathInference(const QString& filePath, const QString& libraryRoot)
{
    return readMergedWithPathInference(filePath, productionSource(), libraryRoot);
}

} // namespace kavro::AudioMetadataReader
