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
    const QCollator& collator = shared();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        keys.push_back(collator.sortKey(text));
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
    std::vector<int> result(keys.size());
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && keys[size_t(order[i - 1])].compare(keys[size_t(order[i])]) != 0)
            ++rank;
        result[size_t(order[i])] = rank;
    }
    return result;
}

} // namespace kavro::BrowseSortCollator
