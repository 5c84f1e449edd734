/*
 * Builds and classifies the artist text of albums credited to many artists. Tag values are first
 * reduced to one name per album by greatestTrimmed; enrichedBrowseArtistLine joins such a name to
 * the full label, and displayedArtistLine shortens or reduces a line for the caption. The two
 * predicates at the end answer for track rows, using the same labels and the same extraction of a
 * credited name. Nothing is stored between calls.
 */
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::VariousArtistsAlbumFormatting {

namespace {

// Picks one value of the given tag for the whole album. Blank values are skipped, equal ones keep
// the first, and no usable value gives an empty result. Bytes decide, not the alphabet: "abc"
// beats "Zed", since a is 0x61 and Z is 0x5A.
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
// Tags write "VA"; the setting abbreviates as "V.A", as the series headliners read.
constexpr QStringView taggedShortLabel = u"VA";
constexpr QStringView shortLabel = u"V.A";

// Matches the whole text, so callers trim first, and "VA - X" is not bare.
bool isBareLabel(QStringView text)
{
    return text.compare(fullLabel, Qt::CaseInsensitive) == 0 || text.compare(taggedShortLabel, Qt::CaseInsensitive) == 0
        || text.compare(shortLabel, Qt::CaseInsensitive) == 0;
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
        // The compiled-by name wins; the album artist is searched for a credit only when there is
        // none.
        if (const auto compiledBy = Text::trimmedNonEmpty(representativeCompiledBy))
            return withCredit(*compiledBy);
        if (const auto credit = BrowseArtistNavigationAnchor::extractedCandidate(representativeAlbumArtist.value_or(QString())))
            return withCredit(*credit);
        return fullLabel.toString();
    }
    // No track is at hand here, so the compilation flag is passed as false and the name alone
    // decides. When no name can be extracted, the trimmed text falls through unchanged.
    if (LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(trimmed, false)) {
        if (const auto credit = BrowseArtistNavigationAnchor::extractedCandidate(trimmed))
            return withCredit(*credit);
    }
    return trimmed;
}

QString abbreviateVariousArtistsLabel(QStringView artistLine)
{
    if (!artistLine.startsWith(fullLabel, Qt::CaseInsensitive))
        return artistLine.toString();
    // Only the label's length is cut, so the rest keeps its own case: "various artists & Ann"
    // becomes "V.A & Ann".
    return shortLabel.toString() + artistLine.mid(fullLabel.size()).toString();
}

QString displayedArtistLine(QStringView artistLine, bool abbreviate)
{
    // Tested first, because abbreviating alone would leave the series name in the line.
    if (VASeriesBrowseHeadliner::isVASeriesBrowseHeadliner(artistLine))
        return (abbreviate ? shortLabel : fullLabel).toString();
    return abbreviate ? abbreviateVariousArtistsLabel(artistLine) : artistLine.toString();
}

bool isVariousArtistsStyleBrowseHeadliner(QStringView browseHeadliner)
{
    const QString trimmed = Text::trimmed(browseHeadliner);
    if (trimmed.isEmpty())
        return false;
    return VASeriesBrowseHeadliner::isVASeriesBrowseHeadliner(trimmed) || isBareLabel(trimmed)
        || LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(trimmed, false)
        || BrowseArtistNavigationAnchor::extractedCandidate(trimmed).has_value();
}

bool shouldSuppressCompilationPerformerParenthetical(QStringView performer, const std::optional<QString>& browseHeadliner,
                                                     const Track& track)
{
    const QString name = Text::trimmed(performer);
    if (name.isEmpty())
        return false;
    const CanonicalTrackTags tags = track.resolvedCanonicalTags();
    if (LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(name, tags.isCompilation.value_or(false)))
        return true;
    std::optional<QString> compiledBy = Text::trimmedNonEmpty(tags.compiledBy);
    // Both sides go through the same compare key, so the match is made on normalized names, not
    // raw text.
    if (compiledBy && MetadataUnicodeNormalization::browseArtistCompareKey(*compiledBy) == MetadataUnicodeNormalization::browseArtistCompareKey(name))
        return true;
    if (!browseHeadliner)
        return false;
    const std::optional<QString> candidate = BrowseArtistNavigationAnchor::extractedCandidate(*browseHeadliner);
    if (!candidate || candidate->compare(name, Qt::CaseInsensitive) != 0)
        return false;
    // Only the " & " compound credits the performer beside the label; "VA - X" leaves the row to say it.
    const QString headliner = Text::trimmed(*browseHeadliner);
    // Both spellings are tried because the headliner may arrive abbreviated. With "V.A & Ann",
    // cutting the 3 characters of the label leaves " & Ann", which passes.
    for (const QStringView label : {fullLabel, shortLabel}) {
        if (headliner.startsWith(label, Qt::CaseInsensitive) && QStringView(headliner).mid(label.size()).startsWith(u" & "))
            return true;
    }
    return false;
}

} // namespace kavro::VariousArtistsAlbumFormatting
