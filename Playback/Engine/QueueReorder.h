// Moving one entry of a list to an insert-before position: for n entries, position p < n is the gap
// in front of entry p and n is the end. Pure functions for the queue strip's drag and drop and the
// engine's moves (also used for the sidebar's folders and playlists); any thread.
#pragma once

#include <cmath>
#include <optional>
#include <QList>

namespace kavro::QueueReorder {

// False for a move that would leave the entry where it is (before itself, or the last to the end).
inline bool validatesDrop(qsizetype from, qsizetype insertBefore, qsizetype queueCount)
{
    if (queueCount <= 0 || from < 0 || from >= queueCount || insertBefore < 0 || insertBefore > queueCount)
        return false;
    return insertBefore == queueCount ? from != queueCount - 1 : from != insertBefore;
}

// The list with the entry moved, or none for an invalid move. Inserting before the entry's own
// successor is valid and gives the list unchanged.
template <typename T>
std::optional<QList<T>> reorder(QList<T> list, qsizetype from, qsizetype insertBefore)
{
    const qsizetype count = list.size();
    if (!validatesDrop(from, insertBefore, count))
        return std::nullopt;
    T moved = list.takeAt(from);
    if (insertBefore == count)
        list.append(std::move(moved));
    else
        list.insert(from < insertBefore ? insertBefore - 1 : insertBefore, std::move(moved));
    return list;
}

// Where the entry at oldIndex ends up after the move; itself when the move is invalid.
inline std::optional<int> indexAfterMove(int oldIndex, int from, int insertBefore, int queueCount)
{
    if (oldIndex < 0 || oldIndex >= queueCount)
        return std::nullopt;
    QList<int> indices(queueCount);
    for (int i = 0; i < queueCount; ++i)
        indices[i] = i;
    const auto moved = reorder(indices, from, insertBefore);
    return moved ? int(moved->indexOf(oldIndex)) : oldIndex;
}

// True when the move happened wholly before the current entry, which therefore keeps its index
// and everything after it.
inline bool preservesPlayerQueueWithoutRebuild(std::optional<int> oldCurrentIndex, int sourceIndex,
                                               int destinationIndex, std::optional<int> newCurrentIndex)
{
    return oldCurrentIndex && sourceIndex < *oldCurrentIndex && destinationIndex < *oldCurrentIndex
           && newCurrentIndex == oldCurrentIndex;
}

inline std::optional<int> moveDestinationIndex(int insertBefore, int queueCount)
{
    return insertBefore >= 0 && insertBefore <= queueCount ? std::optional<int>(insertBefore) : std::nullopt;
}

// The drop position for a pointer over a chip: before it on the left half, after it otherwise
// (a position that is not a number counts as the right half).
inline int insertBefore(int chipIndex, double pointerFractionX, double chipWidth)
{
    return pointerFractionX < chipWidth * 0.5 ? chipIndex : chipIndex + 1;
}

} // namespace kavro::QueueReorder
