// Turns the free text of a disc or track tag into integers: "3", "3/12", " 07 ", "three",
// "Disc 2 of 3". Pure; the word table is built once and shared read-only; any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

namespace kavro::ParsedTagInts {

// "zero" 0 ... "ten" 10, lower-case.
const QHash<QString, qint64>& englishWords();

// Trimmed, then the first of standaloneInt, fractionalFirst, wordNumber, scrapeDigits that gives a
// result (possibly an empty list).
QList<qint64> valuesFromDiscOrTrackTagString(QStringView text);
// The same chain without digit scraping: at most one value; "Track 5" states none.
QList<qint64> valuesDeclarativeTrackSlot(QStringView text);

// The whole text as an integer (any sign, 0 included), else a number word of at least 1.
std::optional<qint64> standaloneInt(QStringView text);
// The first non-empty "/" piece, trimmed, as an integer or a number word (0 included).
std::optional<QList<qint64>> fractionalFirst(QStringView text);
// The last run of letters as a number word (0 included).
std::optional<qint64> wordNumber(QStringView text);
// Every run of numeric characters that parses as an integer, kept when in 1...500, in order.
QList<qint64> scrapeDigits(QStringView text);

} // namespace kavro::ParsedTagInts
