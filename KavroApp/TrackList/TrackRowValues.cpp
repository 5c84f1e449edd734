/*
 * Turns tracks into rows with finished texts and supplies the measurements and fonts those rows
 * are drawn with. prepareAlbumRows picks one title mode for the whole list and then composes each
 * title in it, so a single track by a second artist can change the titles of its neighbours. The
 * column helpers work on positions or on rows already prepared and leave their input as it was.
 */
#include "KavroApp/TrackList/TrackRowValues.h"

#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace TrackRowTitleDisplay {

QString composedTitle(TrackRowTitleDisplayMode mode, const Track& track, const std::optional<QString>& browseHeadliner)
{
    if (mode == TrackRowTitleDisplayMode::standard)
        return track.title;
    // The performer is trimmed, the title is returned as stored: "Song" by " Ann " gives "Song
    // (Ann)". A blank artist adds no empty parentheses.
    const QString performer = Text::trimmed(track.artist);
    if (performer.isEmpty())
        return track.title;
    if (VariousArtistsAlbumFormatting::shouldSuppressCompilationPerformerParenthetical(performer, browseHeadliner, track))
        return track.title;
    // A remix title that already names the band stays as it is.
    if (Text::trimmed(track.title).contains(performer, Qt::CaseInsensitive))
        return track.title;
    return track.title + QStringLiteral(" (") + performer + u')';
}

TrackRowTitleDisplayMode forComposerDetailTracks(const QList<Track>& tracks)
{
    QSet<QString> artists;
    for (const Track& track : tracks) {
        // The library's artist key: "Artist 1" and "Artist １" are one performer.
        const QString artist = MetadataUnicodeNormalization::browseArtistCompareKey(track.artist);
        if (!artist.isEmpty())
            artists.insert(artist);
        // Two different keys settle the mode, so the rest of a long list is not read.
        if (artists.size() > 1)
            return TrackRowTitleDisplayMode::compilationParentheticalPerformer;
    }
    return TrackRowTitleDisplayMode::standard;
}

TrackRowTitleDisplayMode forAlbumScope(const QString& browseHeadliner, const QList<Track>& tracks)
{
    if (VariousArtistsAlbumFormatting::isVariousArtistsStyleBrowseHeadliner(browseHeadliner))
        return TrackRowTitleDisplayMode::compilationParentheticalPerformer;
    return forComposerDetailTracks(tracks);
}

} // namespace TrackRowTitleDisplay

namespace TrackListPreparedRows {

QList<IndexRange> splitIndexRanges(int count, int columnCount)
{
    if (columnCount < 2)
        return count <= 0 ? QList<IndexRange>{} : QList<IndexRange>{{0, count}};
    QList<IndexRange> ranges;
    if (count > 0) {
        // Rounded up, so the last filled column takes the shortage: 5 rows in 4 columns give k = 2
        // and the ranges 0-2, 2-4 and 4-5.
        const int k = (count + columnCount - 1) / columnCount;
        for (int start = 0; start < count; start += k)
            ranges.append({start, std::min(start + k, count)});
    }
    // Callers get one range per column even with few rows; in the example above the fourth is the
    // empty {0, 0}.
    while (ranges.size() < columnCount)
        ranges.append({0, 0});
    return ranges;
}

QList<Pair> twoColumnPairs(const Column& left, const Column& right)
{
    QList<Pair> pairs;
    const qsizetype lines = std::max(left.size(), right.size());
    pairs.reserve(lines);
    for (qsizetype i = 0; i < lines; ++i) {
        Pair pair;
        if (i < left.size())
            pair.left = left[i];
        if (i < right.size())
            pair.right = right[i];
        pairs.append(std::move(pair));
    }
    return pairs;
}

QList<TrackListPreparedRow> prepareAlbumRows(const QList<Track>& tracks, const QString& albumArtist,
                                             const QSet<qint64>& favouriteTrackIds)
{
    const TrackRowTitleDisplayMode mode = TrackRowTitleDisplay::forAlbumScope(albumArtist, tracks);
    QList<TrackListPreparedRow> rows;
    rows.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Track& track = tracks[i];
        // The values follow the field order of TrackListPreparedRow. The position stands in only
        // for a missing number: the third track without one shows 3.
        rows.append({track, track.trackNumber.value_or(int(i) + 1),
                     TrackRowTitleDisplay::composedTitle(mode, track, albumArtist),
                     TrackListHelpers::format(track.durationSeconds), favouriteTrackIds.contains(track.id)});
    }
    return rows;
}

} // namespace TrackListPreparedRows

TrackRowMetrics TrackRowMetrics::of(TrackRowDensity density)
{
    switch (density) {
    case TrackRowDensity::compact:
        // The values follow the field order of TrackRowMetrics. Compact differs from regular in
        // its first three only. In each density the row height is the cell height plus twice the
        // vertical padding, here 20 + 2 × 4 = 28; keep that when changing one of them.
        return {28, 4, 4, 10, 32, 20, {28, 20}, 11, 9.6, 12, {36, 20}, 20, 44, 80, 13, 10};
    case TrackRowDensity::readable:
        return {40, 9, 8, 12, 38, 22, {30, 22}, 12, 10, 13, {38, 22}, 22, 52, 88, 15, 11};
    // Regular shares the return below the switch, which also serves a value outside the enum.
    case TrackRowDensity::regular:
        break;
    }
    return {36, 8, 6, 10, 32, 20, {28, 20}, 11, 9.6, 12, {36, 20}, 20, 44, 80, 13, 10};
}

QFont TrackRowMetrics::titleFont() const
{
    // Loaded first, so that the family named next can be found when the font is used.
    ThemeAssets::ensureFontsLoaded();
    QFont font(ThemeAssets::fontFamily);
    font.setPixelSize(titlePixelSize);
    return font;
}

QFont TrackRowMetrics::numberFont() const
{
    // Qt has no tabular-figures switch: the mono face keeps digits in line from row to row.
    ThemeAssets::ensureFontsLoaded();
    QFont font(ThemeAssets::monospacedFontFamily);
    font.setPixelSize(captionPixelSize);
    return font;
}

} // namespace kavro
