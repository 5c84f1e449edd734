// Temporary: the prepared row value until the shared track-row values land.
#pragma once

#include <optional>
#include <utility>
#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"

namespace kavro {

// Equality compares all the fields, so the same track with another favourite mark or display
// number is unequal. Compare id() to ask whether two rows show the same track.
struct TrackListPreparedRow {
    Track track;
    int displayNumber = 0;
    QString titleLine;
    QString durationText;
    bool isFavourite = false;
    qint64 id() const noexcept { return track.id; }
    friend bool operator==(const TrackListPreparedRow&, const TrackListPreparedRow&) = default;
};

namespace TrackListPreparedRows {

struct Pair {
    std::optional<TrackListPreparedRow> left;
    std::optional<TrackListPreparedRow> right;
};

// Fills one column after another with the row count divided by the columns, rounded up: 7 rows in
// 3 columns give 3, 3 and 1. Fewer than two columns gives a single column, even for no rows.
inline QList<QList<TrackListPreparedRow>> splitPrepared(const QList<TrackListPreparedRow>& rows, int columns)
{
    if (columns < 2)
        return {rows};
    QList<QList<TrackListPreparedRow>> out;
    const qsizetype n = rows.size();
    if (n > 0) {
        const qsizetype k = (n + columns - 1) / columns;
        for (qsizetype start = 0; start < n; start += k)
            out.append(rows.mid(start, std::min(k, n - start)));
    }
    // Rounding up can exhaust the rows early: 4 rows in 3 columns give 2 and 2, so an empty third
    // column keeps the count as requested.
    while (out.size() < columns)
        out.append(QList<TrackListPreparedRow>{});
    return out;
}

inline QList<Pair> twoColumnPairs(const QList<TrackListPreparedRow>& left, const QList<TrackListPreparedRow>& right)
{
    QList<Pair> pairs;
    const qsizetype count = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < count; ++i) {
        Pair pair;
        // With 3 rows on the left and 2 on the right, the third pair has no right side.
        if (i < left.size())
            pair.left = left.at(i);
        if (i < right.size())
            pair.right = right.at(i);
        pairs.append(std::move(pair));
    }
    return pairs;
}

} // namespace TrackListPreparedRows
} // namespace kavro
