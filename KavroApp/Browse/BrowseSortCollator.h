// The one collator of the browse name orders (artists, genres, composers): the user's locale, letter
// case ignored. Opening an ICU collator costs milliseconds, so each thread keeps one for good.
#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QList>
#include <QString>
#include <vector>

namespace kavro::BrowseSortCollator {

const QCollator& shared();

// Rank of each text in collation order by position; texts the collator does not separate share a
// rank, so comparing ranks compares the texts as the collator does.
std::vector<int> ranks(const QList<QString>& texts);

} // namespace kavro::BrowseSortCollator
