#include "KavroApp/Browse/BrowseSortCollator.h"

#include "LibraryCore/Support/Collation.h"

#include <algorithm>
#include <numeric>

namespace kavro::BrowseSortCollator {

const QCollator& shared()
{
    thread_local const QCollator collator = Collation::localizedCaseInsensitive();
    return collator;
}

std::vector<int> ranks(const QList<QString>& texts)
{
    // Direct comparison beats building sort keys here: names share long prefixes, which the
    // collator's incremental compare skips at once.
    const QCollator& collator = shared();
    const size_t count = size_t(texts.size());
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return collator.compare(texts[a], texts[b]) < 0; });
    std::vector<int> result(count);
    int rank = 0;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0 && collator.compare(texts[order[i - 1]], texts[order[i]]) != 0)
            ++rank;
        result[size_t(order[i])] = rank;
    }
    return result;
}

} // namespace kavro::BrowseSortCollator
