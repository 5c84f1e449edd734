// Pairs the albums of a new list with their places in the previous one by album key, walking both
// in order: a list that gained, lost or moved a few albums pairs every other album with its old
// place, so caches kept by position can be reused without a lookup per album. Pure; any thread.
#pragma once

#include <QList>
#include <vector>

#include "LibraryCore/Browse/AlbumSummary.h"

namespace kavro::AlbumListAlignment {

// For each position of `current`, the position in `previous` of the same album key, or -1. Paired
// positions increase; an album whose old place lies beyond a short look-ahead is left unpaired.
inline std::vector<qsizetype> pairedPositions(const QList<AlbumSummary>& previous, const QList<AlbumSummary>& current)
{
    constexpr qsizetype lookahead = 8;
    const qsizetype n = current.size();
    const qsizetype m = previous.size();
    std::vector<qsizetype> paired(size_t(n), -1);
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (current[i].albumKey == previous[j].albumKey) {
            paired[size_t(i++)] = j++;
            continue;
        }
        qsizetype skip = 0;
        for (qsizetype k = 1; k <= lookahead && skip == 0; ++k) {
            if (j + k < m && current[i].albumKey == previous[j + k].albumKey) {
                j += k; // previous[j, j + k) left the list
                skip = k;
            } else if (i + k < n && current[i + k].albumKey == previous[j].albumKey) {
                i += k; // current[i, i + k) are new
                skip = k;
            }
        }
        if (skip == 0) { // replaced in place, or moved far
            ++i;
            ++j;
        }
    }
    return paired;
}

} // namespace kavro::AlbumListAlignment
