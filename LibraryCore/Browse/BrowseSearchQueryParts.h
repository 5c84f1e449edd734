// What a search query means to every library search: its lower-cased words and plausible release
// years, the punctuation-blind compact key, and the loose-or-strict rule for one text. Also the
// answer of the browse surface query (which tags, albums and artists a query touches). Pure values
// and functions; any thread.
#pragma once

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro {

struct BrowseSearchQueryParts {
    QStringList textTokens; // lower-cased words in query order, repeats kept
    QList<int> years;       // plausible release years, first appearance order, each once

    friend bool operator==(const BrowseSearchQueryParts&, const BrowseSearchQueryParts&) = default;

    QString textQuery() const { return textTokens.join(QLatin1Char(' ')); }
    bool hasText() const noexcept { return !textTokens.isEmpty(); }
    bool hasYears() const noexcept { return !years.isEmpty(); }
    bool isYearOnly() const noexcept { return hasYears() && !hasText(); }
    bool isEmpty() const noexcept { return !hasText() && !hasYears(); }

    // The longest query searched; the search fields take no more.
    static constexpr qsizetype kMaximumQueryLength = 256;
    // What of a query is searched: up to its first U+0000, at most kMaximumQueryLength units.
    static QStringView searchedText(QStringView query);
    // Splits searchedText(query) at white space: four ASCII digits within the plausible range are years, one to three
    // digits are numbers, matched as words among the words (and alone when only numbers and no years
    // are in the query), anything else a word.
    // The reference year is the year of referenceDate (the caller passes today).
    static BrowseSearchQueryParts parse(QStringView query, QDate referenceDate);
    // Lower-cased, only the letters and numbers kept (a user-perceived character at a time).
    static QString compactSearchKey(QStringView text);
    // A trimmed text holding white space, or with a compact key of 6 or more, matches anywhere.
    static bool usesLooseContainsMatch(QStringView query);
    // 1900 through the reference year plus one.
    static int latestPlausibleReleaseYear(QDate referenceDate) { return referenceDate.year() + 1; }
    static bool isPlausibleReleaseYear(qint64 year, QDate referenceDate)
    {
        return year >= 1900 && year <= latestPlausibleReleaseYear(referenceDate);
    }
};

// Which browse tiles hold at least one visible track matching the browse search text.
struct BrowseSurfaceQueryMatch {
    QSet<QString> genreNames;
    QSet<QString> composerNames;
    QSet<QString> albumKeys;   // album keys of (headliner, title)
    QSet<QString> artistNames; // browse headliners
    QStringList rankedGenreNames;    // most matching tracks first, ties by name ignoring case
    QStringList rankedComposerNames;

    friend bool operator==(const BrowseSurfaceQueryMatch&, const BrowseSurfaceQueryMatch&) = default;
    bool isEmpty() const noexcept { return *this == BrowseSurfaceQueryMatch(); }
};

} // namespace kavro
