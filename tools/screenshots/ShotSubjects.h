// The subjects the page shots open. The fixed demo library has the names the shots were written
// for; the messy variant has none of them, so there a shot opens the subject of the longest name
// instead of an empty page.
#pragma once

#include <optional>
#include <QList>
#include <QString>

namespace kavro::shots {

// The item (an album, a genre tile) whose `field` reads `demo`, else the one whose `field` is
// longest; none in an empty library.
template <typename Item, typename Field>
std::optional<Item> demoOrLongest(const QList<Item>& items, const QString& demo, Field field)
{
    const Item* longest = nullptr;
    for (const Item& item : items) {
        const QString value = field(item);
        if (value == demo)
            return item;
        if (!longest || value.size() > field(*longest).size())
            longest = &item;
    }
    return longest ? std::optional<Item>(*longest) : std::nullopt;
}

} // namespace kavro::shots
