// Where the keys go when a list changes under them (an item removed, the rows built again): the
// item they stood on while it is still listed, else the first item after it that still is, else the
// last one before it; none when nothing of the list is left. Every list that keeps the keys on one
// of its items through a change passes this rule, so they all behave alike. Pure; any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>

namespace kavro::ListKeys {

// The index the keys go to, for keys on `keysOn` of `before` (or of the stretch of it around them
// that is known), where `indexNow(key)` tells an item's index in the list now, negative when gone.
template <typename Key, typename IndexNow>
std::optional<qsizetype> indexAfterChangeWith(const QList<Key>& before, const Key& keysOn, IndexNow&& indexNow)
{
    if (const qsizetype same = indexNow(keysOn); same >= 0)
        return same;
    const qsizetype at = before.indexOf(keysOn);
    if (at < 0)
        return std::nullopt;
    for (qsizetype i = at + 1; i < before.size(); ++i)
        if (const qsizetype next = indexNow(before.at(i)); next >= 0)
            return next;
    for (qsizetype i = at - 1; i >= 0; --i)
        if (const qsizetype previous = indexNow(before.at(i)); previous >= 0)
            return previous;
    return std::nullopt;
}

// The same over the whole list now.
template <typename Key>
std::optional<qsizetype> indexAfterChange(const QList<Key>& before, const Key& keysOn, const QList<Key>& after)
{
    QHash<Key, qsizetype> listed;
    listed.reserve(after.size());
    for (qsizetype i = after.size() - 1; i >= 0; --i)
        listed.insert(after.at(i), i);
    return indexAfterChangeWith(before, keysOn, [&listed](const Key& key) { return listed.value(key, -1); });
}

} // namespace kavro::ListKeys
