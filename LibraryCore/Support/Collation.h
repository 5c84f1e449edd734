// Collators that sort names the way the user's desktop does. Make one per sort: a QCollator is not
// shared between threads.
#pragma once

#include <QCollator>
#include <QStringView>
#include <string_view>

namespace kavro::Collation {

// Case-insensitive and accent-aware in the user's locale; digit runs compare by value when
// `numericDigits`. The C locale compares code units only, so US English stands in for it.
QCollator localizedCaseInsensitive(bool numericDigits = false);

// The order of the lists' text sort keys (titles, artists, albums), in memory and in SQL alike:
// the user's locale's collation (ICU), letters of every script among their own (É with the Es, Å
// and Þ where the locale puts them), case ignored and accents only deciding between otherwise
// equal texts. Negative, zero or positive. Any thread (each keeps its own collator).
int compareSortText(QStringView a, QStringView b);
// The same order over UTF-8 text (SQLite's), without converting it first.
int compareSortTextUtf8(std::string_view a, std::string_view b);

// The name of compareSortText's collation on every library connection ("COLLATE kavro_sort").
inline constexpr const char* kSqlCollation = "kavro_sort";

} // namespace kavro::Collation
