// The small values the simple track lists share (album, artist, composer and genre pages, and the
// album grid's inline list): a row whose texts were computed once when the list changed, the split of
// one list into columns, the rule that names each track's performer on compilations, the three row
// densities with the measurements they select, and the row chrome style. The playback context and the
// format copy offered in a row's menu live with the track menu. Plain values; main thread.
#pragma once

#include <optional>
#include <QFont>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>

#include "KavroApp/TrackList/TrackContextMenu.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

// One row with its texts ready, so drawing it formats nothing.
struct TrackListPreparedRow {
    Track track;
    int displayNumber = 0;
    QString titleLine;    // the performer already added where the mode asks for it
    QString durationText;
    bool isFavourite = false;

    qint64 id() const noexcept { return track.id; }
    friend bool operator==(const TrackListPreparedRow&, const TrackListPreparedRow&) = default;
};

enum class TrackRowTitleDisplayMode { standard, compilationParentheticalPerformer };
enum class TrackRowDensity { regular, compact, readable };
enum class TrackRowChromeStyle { standard, albumGridInline };

namespace TrackRowTitleDisplay {

// The title line of a track: the title as stored, or in compilation mode the title followed by
// " (performer)" unless the page or the title already names the performer.
QString composedTitle(TrackRowTitleDisplayMode mode, const Track& track, const std::optional<QString>& browseHeadliner);
// Compilation mode for a Various Artists style headliner, or for tracks naming more than one
// artist (trimmed, case-blind, blanks ignored).
TrackRowTitleDisplayMode forAlbumScope(const QString& browseHeadliner, const QList<Track>& tracks);
// The artist count rule alone.
TrackRowTitleDisplayMode forComposerDetailTracks(const QList<Track>& tracks);

} // namespace TrackRowTitleDisplay

namespace TrackListPreparedRows {

using Column = QList<TrackListPreparedRow>;

// Half-open [begin, end) positions of one column's rows.
struct IndexRange {
    int begin = 0;
    int end = 0;
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

// One line of a two-column list; a shorter column leaves its side empty.
struct Pair {
    std::optional<TrackListPreparedRow> left;
    std::optional<TrackListPreparedRow> right;
};

// Columns of ceil(n / c) items, filled top to bottom, left to right, then empty columns up to c: five
// into four give 2, 2, 1 and 0. Below two columns: one column of everything (also of nothing).
template <typename T>
QList<QList<T>> split(const QList<T>& items, int columnCount)
{
    if (columnCount < 2)
        return {items};
    QList<QList<T>> columns;
    const qsizetype n = items.size();
    if (n > 0) {
        const qsizetype k = (n + columnCount - 1) / columnCount;
        for (qsizetype start = 0; start < n; start += k)
            columns.append(items.mid(start, k));
    }
    while (columns.size() < columnCount)
        columns.append(QList<T>{});
    return columns;
}

inline QList<Column> splitPrepared(const QList<TrackListPreparedRow>& rows, int columnCount)
{
    return split(rows, columnCount);
}
// The same division as ranges; unlike the row split, one column of nothing gives no range.
QList<IndexRange> splitIndexRanges(int count, int columnCount);
// As many pairs as the longer column has rows; two empty columns give none.
QList<Pair> twoColumnPairs(const Column& left, const Column& right);

// The rows of an album's songs (the chosen copy of each, in album order): the track number or the
// position from 1, the title in the album's display mode with its artist as headliner, the duration,
// and the favourite flag from the given set.
QList<TrackListPreparedRow> prepareAlbumRows(const QList<Track>& tracks, const QString& albumArtist,
                                             const QSet<qint64>& favouriteTrackIds);

} // namespace TrackListPreparedRows

// What one density sets for the rows drawn in it, in points.
struct TrackRowMetrics {
    double rowHeight;            // also the blank left under each non-empty column
    double verticalPadding;
    double horizontalPadding;
    double spacing;              // between the leading slot, the title and the trailing slot
    double leadingSlotWidth;
    double leadingControlHeight; // the leading slot's box is leadingSlotWidth by this
    QSizeF innerBox;             // number, play or pause glyph, playing bars
    int playGlyphSize;
    double maxBarHeight;
    int menuGlyphSize;
    QSizeF menuButtonBox;
    double cellHeight;           // rating and favourite cells, duration box
    double durationWidth;        // also the trailing slot's base minimum
    double hoveredTrailingMinWidth;
    int titlePixelSize;          // body 13, title 3 15
    int captionPixelSize;        // number and duration: caption 10, subheadline 11

    static TrackRowMetrics of(TrackRowDensity density);
    QFont titleFont() const;
    QFont numberFont() const; // monospaced digits
};

} // namespace kavro
