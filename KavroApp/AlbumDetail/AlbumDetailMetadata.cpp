/*
 * Derives the album page's descriptive texts from its tracks, playback queue and library folders.
 * from() picks genre and year, which compactMetadataDashLine() joins with a format and a folder
 * label, while both count lines get their length from totalSeconds().
 */
#include "KavroApp/AlbumDetail/AlbumDetailMetadata.h"

#include <cmath>
#include <QDir>
#include <QStringList>

#include "KavroApp/Model/TrackListHelpers.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

AlbumDetailMetadata AlbumDetailMetadata::from(const QList<Track>& tracks)
{
    AlbumDetailMetadata metadata;
    for (const Track& track : tracks) {
        if (track.genre && !track.genre->isEmpty()) {
            metadata.genre = *track.genre;
            break;
        }
    }
    // A separate pass, so the year may come from another track than the genre.
    for (const Track& track : tracks) {
        if (track.year) {
            metadata.year = QString::number(*track.year);
            break;
        }
    }
    return metadata;
}

namespace AlbumDetailFacts {

double totalSeconds(const QList<Track>& playbackQueue)
{
    double total = 0;
    for (const Track& track : playbackQueue) {
        // A single NaN or infinity would otherwise spoil the whole sum.
        if (std::isfinite(track.durationSeconds) && track.durationSeconds > 0)
            total += track.durationSeconds;
    }
    return total;
}

QString songsSummary(qsizetype slotCount, const QList<Track>& playbackQueue)
{
    const QString count = slotCount == 1 ? QStringLiteral("1 song") : QString::number(slotCount) + QStringLiteral(" songs");
    return count + QStringLiteral(" \u00B7 ") + TrackListHelpers::formatAlbumDuration(totalSeconds(playbackQueue));
}

QString tracksSummaryLine(qsizetype slotCount, const QList<Track>& playbackQueue)
{
    return TrackListHelpers::albumTracksSummary(slotCount, totalSeconds(playbackQueue));
}

std::optional<QString> libraryFolderLabel(const QList<Track>& tracks, const QList<LibraryFolderRoot>& folders)
{
    if (tracks.isEmpty())
        return std::nullopt;
    const QString path = QDir::cleanPath(tracks.first().path);
    const LibraryFolderRoot* best = nullptr;
    // Below any real length, so the first match always wins.
    qsizetype bestLength = -1;
    for (const LibraryFolderRoot& folder : folders) {
        const QString prefix = QDir::cleanPath(folder.pathPrefix);
        // An empty prefix would become "/" below and match every absolute path.
        if (prefix.isEmpty())
            continue;
        // "/" itself cleans to "/", which a plain "prefix + /" test would never match.
        const QString withSlash = prefix.endsWith(u'/') ? prefix : prefix + u'/';
        // The slash keeps "/music" from claiming "/musicals/a.flac", while "/music/a.flac"
        // matches.
        const bool matches = path == prefix || path.startsWith(withSlash);
        // Strictly longer, so of two equal prefixes the earlier folder stays.
        if (matches && prefix.size() > bestLength) {
            best = &folder;
            bestLength = prefix.size();
        }
    }
    if (!best)
        return std::nullopt;
    return Text::trimmedNonEmpty(best->label);
}

std::optional<QString> compactMetadataDashLine(const std::optional<QString>& activeFormatLabel,
                                               const AlbumDetailMetadata& metadata,
                                               const std::optional<QString>& folderLabel)
{
    QStringList parts;
    // The list order is the display order. No format, "Rock", "1999" and a blank folder label give
    // "Rock - 1999".
    for (const std::optional<QString>* part : {&activeFormatLabel, &metadata.genre, &metadata.year, &folderLabel}) {
        if (const auto trimmed = Text::trimmedNonEmpty(*part))
            parts.append(*trimmed);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" - "));
}

} // namespace AlbumDetailFacts

} // namespace kavro
