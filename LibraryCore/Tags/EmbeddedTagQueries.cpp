// The questions the metadata analysis and scan code ask of a stored embedded-tag snapshot: the
// artist and title the file carries, the disc and track numbers its tags state, whether it carries
// a picture. Members of EmbeddedTagPayload and EmbeddedTagItem; pure; any thread.
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

#include <cmath>

#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/ParsedTagInts.h"

namespace kavro {

namespace {

// Absent text becomes empty, in which none of the searched words occurs, so callers need no
// separate test for absence.
QString plainLower(const std::optional<QString>& text)
{
    return text ? Text::lowercased(*text) : QString();
}

// A whole, finite number in [minimum, maximum] as an integer.
std::optional<qint64> wholeNumberIn(const std::optional<double>& number, double minimum, double maximum)
{
    // NaN, infinities and fractions are refused: 3.0 gives 3, 3.5 gives nothing. The range test
    // has to come before the cast, because converting a double outside the 64-bit range is
    // undefined.
    if (!number || !std::isfinite(*number) || std::trunc(*number) != *number)
        return std::nullopt;
    if (*number < minimum || *number > maximum)
        return std::nullopt;
    return qint64(*number);
}

// Above every value of a signed 64-bit integer: 2^63.
constexpr double kInt64Limit = 9223372036854775808.0;

} // namespace

QString EmbeddedTagItem::haystack() const
{
    // The blanks stay even around absent parts, so "TPOS" with only the text "1/2" gives three
    // blanks between them. They also stop a search word from matching across two parts.
    return identifier.value_or(QString()) + u' ' + keySpace.value_or(QString()) + u' ' + commonKey.value_or(QString())
        + u' ' + stringValue.value_or(QString());
}

bool EmbeddedTagItem::isDiscLike() const
{
    // The text value is searched too, so an item with any identifier counts once its text says
    // "Disc 2".
    const QString text = Text::localeLowercased(haystack());
    if (text.contains(u"tpos") || text.contains(u"/disc") || text.contains(u"disk") || text.contains(u"discnumber"))
        return true;
    // Plain "disc" is the weakest sign and gives way to "disclaim", so "Disclaimer" is no disc
    // item. The words tested above win even when "disclaim" occurs as well.
    return text.contains(u"disc") && !text.contains(u"disclaim");
}

void EmbeddedTagItem::accumulateInts(QSet<qint64>& into) const
{
    // The largest double below 2^63 is the upper bound of the 64-bit range.
    if (const std::optional<qint64> number = wholeNumberIn(numberValue, 1, std::nextafter(kInt64Limit, 0.0)))
        into.insert(*number);
    // Number and text both contribute here, unlike in the track version: number 2 with a text that
    // yields 3 adds both.
    if (stringValue && !Text::isBlank(*stringValue)) {
        for (const qint64 value : ParsedTagInts::valuesFromDiscOrTrackTagString(*stringValue)) {
            if (value > 0)
                into.insert(value);
        }
    }
}

bool EmbeddedTagItem::declarativeTrackNumberAtom(const std::optional<QString>& identifier,
                                                 const std::optional<QString>& commonKey)
{
    const QString id = plainLower(identifier);
    const QString ck = commonKey ? Text::lowercased(Text::localeLowercased(*commonKey)) : QString();
    // Totals are ruled out before anything is accepted, so identifier "tracktotal" is refused even
    // with common key "track". The last test catches spellings with something in between, such as
    // "track_total".
    if (id.contains(u"trkt") || id.contains(u"tracktotal") || id.contains(u"totaltracks")
        || (id.contains(u"track") && id.contains(u"total")))
        return false;
    if (id.contains(u"trck"))
        return true;
    // The common key must match whole, while the identifier need only contain its word.
    return ck == u"track" || ck == u"tracknumber" || id.contains(u"trkn");
}

void EmbeddedTagItem::accumulateDeclarativeTrackInts(QSet<qint64>& into) const
{
    if (stringValue && !Text::isBlank(*stringValue)) {
        bool added = false;
        // Values outside 1...999 do not set the flag, so a text that yields only 1200 still lets
        // the number value be tried.
        for (const qint64 value : ParsedTagInts::valuesDeclarativeTrackSlot(*stringValue)) {
            if (value >= 1 && value <= 999) {
                into.insert(value);
                added = true;
            }
        }
        if (added)
            return;
    }
    // The number value is used for fewer items than the text: one accepted only through "trkn" or
    // its common key stops here. Removing blanks lets "Track Number" match; it is done on a copy
    // because remove() changes the string in place.
    const QString id = plainLower(identifier);
    if (!id.contains(u"trck") && !QString(id).remove(u' ').contains(u"tracknumber"))
        return;
    if (const std::optional<qint64> number = wholeNumberIn(numberValue, 1, 999))
        into.insert(*number);
}

std::pair<std::optional<QString>, std::optional<QString>> EmbeddedTagPayload::embeddedArtistTitleStrings() const
{
    std::optional<QString> artist;
    std::optional<QString> title;
    for (const EmbeddedTagItem& item : items) {
        if (!item.commonKey || !item.stringValue)
            continue;
        const QString text = Text::trimmed(*item.stringValue);
        // A blank item is skipped before the first-one-wins test, so it does not block a filled
        // artist or title further on.
        if (text.isEmpty())
            continue;
        const QString key = Text::lowercased(*item.commonKey);
        if (key == u"artist" && !artist)
            artist = text;
        else if (key == u"title" && !title)
            title = text;
    }
    return {artist, title};
}

QSet<qint64> EmbeddedTagPayload::embeddedDiscIntCandidates() const
{
    QSet<qint64> candidates;
    for (const EmbeddedTagItem& item : items) {
        if (item.isDiscLike())
            item.accumulateInts(candidates);
    }
    return candidates;
}

QSet<qint64> EmbeddedTagPayload::embeddedTrackIntCandidates() const
{
    QSet<qint64> candidates;
    for (const EmbeddedTagItem& item : items) {
        // accumulateDeclarativeTrackInts takes numbers from the text of whatever item it is given,
        // so this filter must run first to keep out unrelated texts such as a year.
        if (EmbeddedTagItem::declarativeTrackNumberAtom(item.identifier, item.commonKey))
            item.accumulateDeclarativeTrackInts(candidates);
    }
    return candidates;
}

bool EmbeddedTagPayload::indicatesEmbeddedRasterArtwork() const
{
    for (const EmbeddedTagItem& item : items) {
        // The summary stands in for the bytes, so a picture label without one does not count.
        if (!item.dataSummary)
            continue;
        if (item.commonKey && *item.commonKey == u"artwork")
            return true;
        const QString id = plainLower(item.identifier);
        // The identifier is lower-cased, so "PICT" and "pict" both match here, but plain "artwork"
        // in an identifier is not enough.
        if (id.contains(u"apic") || id.contains(u"covr") || id.contains(u"itunesartwork") || id.contains(u"pict"))
            return true;
    }
    return false;
}

} // namespace kavro
