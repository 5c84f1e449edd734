#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"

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

} // namespace

std::optional<QString> representativeCompiledBy(const QList<Track>& tracks)
{
    return greatestTrimmed(tracks, &CanonicalTrackTags::compiledBy);
}

std::optional<QString> representativeAlbumArtist(const QList<Track>& tracks)
{
    return greatestTrimmed(tracks, &CanonicalTrackTags::albumArtist);
}

} // namespace kavro::VariousArtistsAlbumFormatting
