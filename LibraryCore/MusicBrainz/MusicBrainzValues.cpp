/*
 * Combines a search hit with the extra data of later lookups and tells whether such a lookup
 * brought anything. Both merges work on a copy, so the hit they are called on stays as it was and
 * they can be chained. The field diff's text and hash are built here too.
 */
#include "LibraryCore/MusicBrainz/MusicBrainzValues.h"

#include <QHashFunctions>

#include "LibraryCore/Support/Text.h"

namespace kavro {

bool MusicBrainzRecordingDetail::isEmpty() const
{
    // An optional that holds an empty text counts as present, so such a detail is not empty.
    return !genre && !composer && !remixer && !producer && !engineer && !mixer && !isrc && performers.isEmpty();
}

bool MusicBrainzReleaseDetail::isEmpty() const
{
    return !label && !catalogNumber && !barcode && !date;
}

MusicBrainzRecordingHit MusicBrainzRecordingHit::merging(const MusicBrainzRecordingDetail& detail) const
{
    MusicBrainzRecordingHit hit = *this;
    // An absent value leaves the field alone, so a sparse detail cannot erase what the search
    // found.
    const auto take = [](std::optional<QString>& field, const std::optional<QString>& value) {
        if (value)
            field = value;
    };
    take(hit.genre, detail.genre);
    take(hit.composer, detail.composer);
    take(hit.remixer, detail.remixer);
    take(hit.producer, detail.producer);
    take(hit.engineer, detail.engineer);
    take(hit.mixer, detail.mixer);
    take(hit.isrc, detail.isrc);
    // The list is replaced as a whole; the two sets of performers are not joined.
    if (!detail.performers.isEmpty())
        hit.performers = detail.performers;
    return hit;
}

MusicBrainzRecordingHit MusicBrainzRecordingHit::merging(const MusicBrainzReleaseDetail& detail,
                                                         const QString& releaseMBID) const
{
    MusicBrainzRecordingHit hit = *this;
    for (MusicBrainzReleaseHint& release : hit.releases) {
        if (!release.releaseMBID || *release.releaseMBID != releaseMBID)
            continue;
        if (detail.label)
            release.label = detail.label;
        if (!release.releaseDate)
            release.releaseDate = detail.date;
        // "1997-05" gives 1997. The size test has to come first, because first(4) needs four
        // characters. A text that is no number, or a year out of range, leaves the year absent.
        if (!release.year && detail.date && detail.date->size() >= 4) {
            const std::optional<qint64> year = Text::decimalInt64(QStringView(*detail.date).first(4));
            if (year && *year >= 1800 && *year <= 2100)
                release.year = year;
        }
    }
    return hit;
}

QString MusicBrainzFieldDiff::line() const
{
    return MusicBrainzFieldFamilies::displayName(family) + QStringLiteral(": ") + localDisplay + QStringLiteral(" \u2192 ") + musicBrainzDisplay;
}

size_t qHash(const MusicBrainzFieldDiff& diff, size_t seed) noexcept
{
    // Covers the same four fields as operator==, so equal diffs hash alike; a field added to the
    // struct belongs in both.
    return qHashMulti(seed, MusicBrainzFieldFamilies::rawValue(diff.family), diff.localDisplay, diff.musicBrainzDisplay,
                      diff.isCorrection);
}

} // namespace kavro
