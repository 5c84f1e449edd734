/*
 * Filters what is typed into the tag editor's fields and checks a draft before saving. applying
 * limits characters and length but does not judge the value, so unfinished input can stay in a
 * field. validationErrors judges the values later, using parseOptionalInt for numbers and a
 * pattern for dates. Blank numbers and dates are accepted; title, artist and album must have text.
 */
#include "LibraryCore/Metadata/TrackMetadataEditorInputPolicy.h"

#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Support/TextGraphemes.h"

namespace kavro {

namespace {

bool numberCharacter(char32_t c)
{
    return Text::hasNumericType(c);
}

bool numberCharacterOrHyphen(char32_t c)
{
    return c == U'-' || Text::hasNumericType(c);
}

QString cut(const QString& text, int maxLength)
{
    // A text of no more code units than the limit cannot hold more characters.
    if (maxLength < 1 || text.size() <= maxLength)
        return text;
    return Text::graphemePrefix(text, maxLength);
}

std::optional<QString> rangeMessage(const QString& text, TrackMetadataEditorInputPolicy::Range range, const char* prefix)
{
    // parseOptionalInt returns nothing for blank and for bad text alike, so blank is tested first
    // to let an empty field pass. "0" as a track number fails the range and gives "Track # must be
    // a number between 1 and 999."
    if (Text::isBlank(text) || TrackMetadataEditorInputPolicy::parseOptionalInt(text, range))
        return std::nullopt;
    return QString::fromUtf8(prefix) + QString::number(range.lower) + QStringLiteral(" and ") + QString::number(range.upper)
        + QStringLiteral(".");
}

std::optional<QString> isoDateValidationMessage(const QString& text, const QString& label)
{
    // Built once, on first use. It checks the shape and not the calendar: a year alone passes, and
    // a day is accepted only after a month.
    static const Text::Regex pattern(u"^\\d{4}(-\\d{2}(-\\d{2})?)?$");
    const QString trimmed = Text::trimmed(text);
    if (trimmed.isEmpty() || pattern.matches(trimmed))
        return std::nullopt;
    return label + QStringLiteral(" must look like YYYY, YYYY-MM, or YYYY-MM-DD.");
}

} // namespace

QString TrackMetadataEditorInputPolicy::applying(const Rule& rule, const QString& text)
{
    switch (rule.kind) {
    case Rule::Kind::plainText: return cut(text, rule.limit);
    // The filter keeps any character with a numeric type, but the parser takes ASCII digits only,
    // so a character such as ½ can stay in the field and is then reported by validationErrors.
    case Rule::Kind::digitsOnly: return Text::graphemesKeeping(text, numberCharacter, rule.limit);
    // This kind and the two below use fixed limits; their factories leave rule.limit at 0, which
    // would mean no limit.
    case Rule::Kind::yearDigits: return Text::graphemesKeeping(text, numberCharacter, yearDigitLimit);
    // Separators other than the hyphen are dropped: "2024/05" becomes "202405", which the date
    // check then reports.
    case Rule::Kind::isoDate: return Text::graphemesKeeping(text, numberCharacterOrHyphen, isoDateMaxLength);
    case Rule::Kind::multiset: return cut(text, multisetMaxLength);
    }
    return text;
}

std::optional<qint64> TrackMetadataEditorInputPolicy::parseOptionalInt(const QString& text, Range range)
{
    const QString trimmed = Text::trimmed(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    const std::optional<qint64> value = Text::decimalInt64(trimmed);
    if (!value || !range.contains(*value))
        return std::nullopt;
    return value;
}

QStringList TrackMetadataEditorInputPolicy::validationErrors(const DraftTexts& draft)
{
    QStringList messages;
    // Collects a message if there is one and carries on, so the user sees all the problems at
    // once.
    const auto add = [&](const std::optional<QString>& message) {
        if (message)
            messages.append(*message);
    };
    if (Text::isBlank(draft.title))
        messages.append(QStringLiteral("Title can\u2019t be empty."));
    if (Text::isBlank(draft.artist))
        messages.append(QStringLiteral("Artist can\u2019t be empty."));
    if (Text::isBlank(draft.album))
        messages.append(QStringLiteral("Album can\u2019t be empty."));
    add(rangeMessage(draft.trackNumberText, trackNumberRange, "Track # must be a number between "));
    add(rangeMessage(draft.discNumberText, discNumberRange, "Disc # must be a number between "));
    add(rangeMessage(draft.trackTotalText, trackTotalRange, "Track total must be a number between "));
    add(rangeMessage(draft.discTotalText, discTotalRange, "Disc total must be a number between "));
    add(rangeMessage(draft.yearText, yearRange, "Year must be a four-digit year between "));
    add(rangeMessage(draft.bpmText, bpmRange, "BPM must be a number between "));
    add(isoDateValidationMessage(draft.releaseDate, QStringLiteral("Release date")));
    add(isoDateValidationMessage(draft.originalReleaseDate, QStringLiteral("Original release")));
    return messages;
}

} // namespace kavro
