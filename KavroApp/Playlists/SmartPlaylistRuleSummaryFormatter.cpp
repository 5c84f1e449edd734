/*
 * Words a playlist rule as one line of text and picks its symbol, with functions that read the
 * rule and keep no state. summary switches on the field, tries a friendly phrase first and falls
 * back to a plainer line when the operator, value type or number fits none. plainSummary mostly
 * goes straight to genericLine, with its own words for favourites, and symbol works through the
 * rule's category.
 */
#include "KavroApp/Playlists/SmartPlaylistRuleSummaryFormatter.h"

#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"

namespace kavro::SmartPlaylistRuleSummaryFormatter {

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;

QString quoted(const QString& text) { return u'\u201C' + text + u'\u201D'; }

// The word of the picker's tempo choice a rule falls in, or the plain tempo.
QString friendlyTempoSummary(const SmartPlaylistRule& rule)
{
    const QString relaxed = QStringLiteral("Relaxed tempo");
    const QString intense = QStringLiteral("Intense tempo");
    const QString extreme = QStringLiteral("Extreme tempo");
    if (const qint64* n = rule.value.number()) {
        // The higher bound is tested first, since 170 also passes the test for 130. At least 180
        // reads as extreme, at least 140 as intense, and at least 120 has no word.
        if (rule.op == Op::gte && *n >= 170)
            return extreme;
        if (rule.op == Op::gte && *n >= 130)
            return intense;
        if (rule.op == Op::lt && *n <= 90)
            return relaxed;
    } else if (const auto* range = rule.value.range(); range && rule.op == Op::between) {
        // A range gets a word when it fits one band. 95 to 110 is groovy; 100 to 125 crosses 115
        // and takes the plain line.
        const qint64 lo = range->lower;
        const qint64 hi = range->upper;
        if (lo <= 60 && hi <= 90)
            return relaxed;
        if (lo >= 90 && hi <= 115)
            return QStringLiteral("Groovy tempo");
        if (lo >= 115 && hi <= 130)
            return QStringLiteral("Energetic tempo");
        if (lo >= 130 && hi <= 170)
            return intense;
        // No upper bound is tested here. A range of 170 to 170 does not get this far, as the
        // intense test above takes it.
        if (lo >= 170)
            return extreme;
    }
    return QStringLiteral("Tempo ") + rule.value.stringValue() + QStringLiteral(" BPM");
}

QString friendlyRecentPlaySummary(const SmartPlaylistRule& rule)
{
    if (const qint64* n = rule.value.number()) {
        // From 90 days up the phrase is the same, so 120 also reads as 3 months, while 60 takes
        // the last line.
        if (rule.op == Op::olderThanDays && *n >= 90)
            return QStringLiteral("Not played in 3 months");
        if (rule.op == Op::withinLastDays) {
            // The limits are tested upwards: 7 days is this week, 30 is this month, and 45 is
            // spelled out as the last 45 days.
            if (*n <= 7)
                return QStringLiteral("Played this week");
            if (*n <= 31)
                return QStringLiteral("Played this month");
            return QStringLiteral("Played in the last %1 days").arg(*n);
        }
    }
    return QStringLiteral("Last played ") + displayName(rule.op) + u' ' + rule.value.stringValue();
}

QString friendlyPlayCountSummary(const SmartPlaylistRule& rule)
{
    if (const qint64* n = rule.value.number()) {
        if (rule.op == Op::gte) {
            // The number of the picker's choice at or below n, so nearby counts read as that card.
            if (*n >= 20)
                return QStringLiteral("Played at least 20 times");
            // 7 reads as at least 5, while 3 is below both choices and shows its own number.
            if (*n >= 5)
                return QStringLiteral("Played at least 5 times");
            return QStringLiteral("Played at least %1 times").arg(*n);
        }
        // Zero alone has a phrase; equal to 4 takes the plain line below.
        if (rule.op == Op::eq && *n == 0)
            return QStringLiteral("Never played");
    }
    return QStringLiteral("Play count ") + displayName(rule.op) + u' ' + rule.value.stringValue();
}

// "Artist includes “text”" for a non-empty text value; another operator says itself ("Artist does
// not contain “text”"), so a rule never reads as its opposite.
std::optional<QString> includesLine(const QString& label, const SmartPlaylistRule& rule)
{
    // A value that is not text, or is empty, gives no result, and summary then uses genericLine.
    const QString* text = rule.value.text();
    if (!text || text->isEmpty())
        return std::nullopt;
    if (rule.op != Op::contains)
        return label + u' ' + displayName(rule.op) + u' ' + quoted(*text);
    return label + QStringLiteral(" includes ") + quoted(*text);
}

} // namespace

QString genericLine(const SmartPlaylistRule& rule)
{
    QString line = displayName(rule.field) + u' ' + displayName(rule.op);
    const QString value = rule.value.stringValue();
    // The two null tests take no value, and an empty value is skipped so that the line does not
    // end in a space.
    if (rule.op != Op::isNull && rule.op != Op::isNotNull && !value.isEmpty())
        line += u' ' + value;
    return line;
}

QString summary(const SmartPlaylistRule& rule)
{
    // The switch has no default, so a compiler can warn when a field is added without a case.
    switch (rule.field) {
    case Field::artist: return includesLine(QStringLiteral("Artist"), rule).value_or(genericLine(rule));
    case Field::album: return includesLine(QStringLiteral("Album"), rule).value_or(genericLine(rule));
    case Field::genre: return includesLine(QStringLiteral("Genre"), rule).value_or(genericLine(rule));
    case Field::rating:
        // A null n fails the condition before it is read, so a rating without a number gets the
        // generic line.
        if (const qint64* n = rule.value.number(); n && rule.op == Op::gte)
            return *n == 1 ? QStringLiteral("Rated at least 1 star") : QStringLiteral("Rated at least %1 stars").arg(*n);
        return genericLine(rule);
    case Field::playCount: return friendlyPlayCountSummary(rule);
    case Field::lastPlayedAt: return friendlyRecentPlaySummary(rule);
    case Field::search:
        // Another operator says itself, so "does not contain" never reads as its opposite.
        if (rule.op != Op::contains)
            return QStringLiteral("Search ") + displayName(rule.op) + u' ' + quoted(rule.value.stringValue());
        return QStringLiteral("Search contains ") + quoted(rule.value.stringValue());
    case Field::isFavourite:
        if (const bool* flag = rule.value.flag())
            return *flag ? QStringLiteral("Only favourites") : QStringLiteral("Exclude favourites");
        return QStringLiteral("Favourites");
    case Field::bpmAnalyzed: return friendlyTempoSummary(rule);
    case Field::analysisMood:
        // Both the value being text and the text naming a known mood can fail; either way the bare
        // word is returned.
        if (const QString* text = rule.value.text())
            if (const std::optional<AnalysisMood> mood = fromText<AnalysisMood>(*text))
                return QStringLiteral("Sounds ") + displayName(*mood).toLower();
        return QStringLiteral("Mood");
    case Field::title:
    case Field::composer:
    case Field::year:
    case Field::durationSeconds:
    case Field::libraryFolderId:
    case Field::trackNumber:
    case Field::discNumber: break;
    }
    return genericLine(rule);
}

QString plainSummary(const SmartPlaylistRule& rule)
{
    // Worded from the flag, with the bare field word when the value holds no flag.
    if (rule.field == Field::isFavourite) {
        if (const bool* flag = rule.value.flag())
            return *flag ? QStringLiteral("Favourite is Yes") : QStringLiteral("Favourite is No");
        return QStringLiteral("Favourite");
    }
    if (rule.field == Field::search)
        return summary(rule); // the card's own line, operator and all
    return genericLine(rule);
}

QString symbol(const SmartPlaylistRule& rule)
{
    // A rule that belongs to no picker category gets the fallback symbol below.
    if (const std::optional<SmartPlaylistFilterCategory> category = smartPlaylistFilterCategory(rule))
        return kavro::symbol(*category);
    return QStringLiteral("line.3.horizontal.decrease.circle");
}

} // namespace kavro::SmartPlaylistRuleSummaryFormatter
