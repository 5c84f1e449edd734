// Where the keys go when a list changes under them (an item removed, the rows built again): the
// item they stood on while it is still listed, else the first item after it that still is, else the
// last one before it; none when nothing of the list is left. Every list that keeps the keys on one
// of its items through a change passes this rule, so they all behave alike. Pure; any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>

namespace kavro::ListKeys {

// The index in `after` the keys go to, for keys on `keysOn` of `before`.
template <typename Key>
std::optional<qsizetype> indexAfterChange(const QList<Key>& before, const Key& keysOn, const QList<Key>& after)
{
    QHash<Key, qsizetype> listed;
    listed.reserve(after.size());
    for (qsizetype i = after.size() - 1; i >= 0; --i)
        listed.insert(after.at(i), i);
    if (const auto same = listed.constFind(keysOn); same != listed.cend())
        return *same;
    const qsizetype at = before.indexOf(keysOn);
    if (at < 0)
        return std::nullopt;
    for (qsizetype i = at + 1; i < before.size(); ++i)
        if (const auto next = listed.constFind(before.at(i)); next != listed.cend())
            return *next;
    for (qsizetype i = at - 1; i >= 0; --i)
        if (const auto previous = listed.constFind(before.at(i)); previous != listed.cend())
            return *previous;
    return std::nullopt;
}

} // namespace kavro::ListKeys
