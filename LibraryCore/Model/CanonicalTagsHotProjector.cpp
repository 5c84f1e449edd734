#include "LibraryCore/Model/CanonicalTagsHotProjector.h"

#include <limits>

namespace kavro::CanonicalTagsHotProjector {

namespace {

// A tag number the int column can hold; a larger one (only from hand-edited JSON) leaves the
// column as it was rather than wrapping around.
std::optional<int> fittingInt(const std::optional<qint64>& value, const std::optional<int>& previous)
{
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return previous;
    return static_cast<int>(*value);
}

} // namespace

void apply(const CanonicalTrackTags& tags, TrackRecord& record)
{
    record.title = tags.titleForHotRow(record.title);
    record.artist = tags.primaryArtistForHotRow(record.artist);
    record.album = tags.albumForHotRow(record.album);
    record.trackNumber = fittingInt(tags.track, record.trackNumber);
    record.discNumber = fittingInt(tags.disc, record.discNumber);
    record.year = fittingInt(tags.year, record.year);
    record.genre = tags.primaryGenreHotValue(record.genre);
    record.composer = tags.primaryComposerHotValue(record.composer);
    record.canonicalTags = QString::fromUtf8(tags.jsonString());
}

} // namespace kavro::CanonicalTagsHotProjector
