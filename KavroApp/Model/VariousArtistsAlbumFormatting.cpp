#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::VariousArtistsAlbumFormatting {

namespace {

template <typename Member>
std::optional<QString> greatestTrimmed(const QList<Track>& tracks, Member member)
{
    std::optional<QString> best;
    for (const Track& track : tracks) {
        const std::optional<QString> value = Text::trimmedNonEmpty(track.resolvedCanonicalTags().*member);
        // Byte order of the UTF-8 forms, as SQL's MAX compares text.
        if (value && (!best || value->toUtf8() > best->toUtf8()))
            best = value;
    }
    return best;
}

constexpr QStringView fullLabel = LibraryBrowseAlbumGrouping::inferredVariousArtistsBrowseLabel;
constexpr QStringView shortLabel = u"VA";

bool isBareLabel(QStringView text)
{
    return text.compare(fullLabel, Qt::CaseInsensitive) == 0 || text.compare(shortLabel, Qt::CaseInsensitive) == 0;
}

QString withCredit(const QString& credit)
{
    return fullLabel.toString() + QStringLiteral(" & ") + credit;
}

} // namespace

std::optional<QString> representativeCompiledBy(const QList<Track>& tracks)
{
    return greatestTrimmed(tracks, &CanonicalTrackTags::compiledBy);
}

std::optional<QString> representativeAlbumArtist(const QList<Track>& tracks)
{
    return greatestTrimmed(tracks, &CanonicalTrackTags::albumArtist);
}

QString enrichedBrowseArtistLine(QStringView browseArtist, const std::optional<QString>& representativeCompiledBy,
                                 const std::optional<QString>& representativeAlbumArtist)
{
    const QString trimmed = Text::trimmed(browseArtist);
    if (isBareLabel(trimmed)) {
        if (const auto compiledBy = Text::trimmedNonEmpty(representativeCompiledBy))
            return withCredit(*compiledBy);
        if (const auto credit = BrowseArtistNavigationAnchor::extractedCandidate(representativeAlbumArtist.value_or(QString())))
            return withCredit(*credit);
        return fullLabel.toString();
    }
    if (LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(trimmed)) {
        if (const auto credit = BrowseArtistNavigationAnchor::extractedCandidate(trimmed))
            return withCredit(*credit);
    }
    return trimmed;
}

QString abbreviateVariousArtistsLabel(QStringView artistLine)
{
    if (!artistLine.startsWith(fullLabel, Qt::CaseInsensitive))
        return artistLine.toString();
    return shortLabel.toString() + artistLine.mid(fullLabel.size()).toString();
}

} // namespace kavro::VariousArtistsAlbumFormatting
