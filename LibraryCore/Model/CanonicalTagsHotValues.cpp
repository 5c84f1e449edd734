// The values canonical tags put into the hot columns of a tracks row, with their fallbacks, and the
// artist browsing groups a track under.
#include "LibraryCore/Model/CanonicalTrackTags.h"

#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

std::optional<QString> trimmedIfNotBlank(const std::optional<QString>& text)
{
    return Text::trimmedNonEmpty(text);
}

// Skips blank entries and trims the one it returns: {" ", " Rock "} gives "Rock". An empty or
// all-blank list gives no value.
std::optional<QString> firstNonBlankEntry(const QStringList& entries)
{
    for (const QString& entry : entries) {
        QString trimmed = Text::trimmed(entry);
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return std::nullopt;
}

} // namespace

QString CanonicalTrackTags::titleForHotRow(const QString& previous) const
{
    return trimmedIfNotBlank(title).value_or(previous);
}

QString CanonicalTrackTags::albumForHotRow(const QString& previous) const
{
    return trimmedIfNotBlank(album).value_or(previous);
}

// The order is artist, then albumArtist, then the first usable entry of artists; the previous
// value comes back untouched when all three are blank.
QString CanonicalTrackTags::primaryArtistForHotRow(const QString& previous) const
{
    if (auto value = trimmedIfNotBlank(artist))
        return *value;
    if (auto value = trimmedIfNotBlank(albumArtist))
        return *value;
    return firstNonBlankEntry(artists).value_or(previous);
}

std::optional<QString> CanonicalTrackTags::primaryGenreHotValue(const std::optional<QString>& previousHot) const
{
    if (auto value = trimmedIfNotBlank(genre))
        return value;
    if (auto value = firstNonBlankEntry(genres))
        return value;
    return previousHot;
}

// A track without a composer tag shows its first performer here, before the previous column value
// is considered.
std::optional<QString> CanonicalTrackTags::primaryComposerHotValue(const std::optional<QString>& previousHot) const
{
    if (auto value = trimmedIfNotBlank(composer))
        return value;
    if (auto value = canonicalComposerFromPerformersList())
        return value;
    return previousHot;
}

std::optional<QString> CanonicalTrackTags::canonicalComposerFromPerformersList() const
{
    // Joining before splitting also separates names stored within one entry: {"A; B", "C"} becomes
    // "A; B; C" and yields "A".
    const QString joined = Text::trimmed(normalizedMultiValueFacet(performers));
    if (joined.isEmpty())
        return std::nullopt;
    const QStringList pieces = joined.split(u';', Qt::SkipEmptyParts);
    if (!pieces.isEmpty()) {
        QString first = Text::trimmed(pieces.first());
        if (!first.isEmpty())
            return first;
    }
    // Reached when the text holds nothing but separators: ";" has no pieces and is returned as it
    // is.
    return joined;
}

// The album artist comes first, so tracks of one album with different artists stay in one group.
QString CanonicalTrackTags::effectiveBrowseGroupingArtist(const QString& hotNarrowArtist) const
{
    if (auto value = trimmedIfNotBlank(albumArtist))
        return *value;
    QString given = Text::trimmed(hotNarrowArtist);
    // A blank artist is handed back exactly as given, not as its trimmed form.
    return given.isEmpty() ? hotNarrowArtist : given;
}

} // namespace kavro
