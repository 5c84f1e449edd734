/*
 * Turns a list of albums into year runs, then numbers a header row and the tile rows of each run
 * in one sequence. The layout's constructor fills the rows, the header ids and the album lookup in
 * a single pass, so the three agree as long as nobody edits one alone. Lookups by row depend on a
 * row's id being its index.
 */
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"

#include <algorithm>

namespace kavro {

QString AlbumBrowseYearSection::id() const
{
    return year ? QString::number(*year) : QStringLiteral("unknown-year");
}

QString AlbumBrowseYearSection::headerLabel() const
{
    return year ? QString::number(*year) : QStringLiteral("Unknown year");
}

QList<AlbumBrowseYearSection> AlbumBrowseYearSection::sections(const QList<AlbumSummary>& albums)
{
    QList<AlbumBrowseYearSection> out;
    qsizetype start = 0;
    // The loop goes one step past the end so that the last run is closed too. Years 2001, 2001,
    // 1999 close [0, 2) at i = 2 and [2, 3) at i = 3; an empty list gives no section.
    for (qsizetype i = 1; i <= albums.size(); ++i) {
        if (i < albums.size() && albums[i].year == albums[start].year)
            continue;
        if (i > start)
            out.append({albums[start].year, albums.mid(start, i - start)});
        start = i;
    }
    return out;
}

AlbumGridYearSectionedLayout::AlbumGridYearSectionedLayout(QList<AlbumBrowseYearSection> sectionList,
                                                           const AlbumGridMetrics& metrics)
    : sections(std::move(sectionList))
{
    const qint64 columns = metrics.columnCount;
    qsizetype albumTotal = 0;
    for (const AlbumBrowseYearSection& section : sections)
        albumTotal += section.albums.size();
    // An upper bound: each section can add one part-filled row. Sections of 5 and 3 albums in 4
    // columns reserve 2 + 8 / 4 + 2 = 6 rows and use 5.
    rows.reserve(size_t(sections.size() + (columns > 0 ? albumTotal / columns + sections.size() : 0)));
    headerRowIds.reserve(size_t(sections.size()));
    if (columns > 0)
        albumRowIndexByKey.reserve(albumTotal);
    qint64 counter = 0;
    for (qsizetype s = 0; s < sections.size(); ++s) {
        headerRowIds.push_back(counter);
        rows.push_back({counter++, Row::Kind::yearHeader, s, s == 0, 0});
        const QList<AlbumSummary>& albums = sections[s].albums;
        // Without columns the header rows still exist, but no album gets a row.
        if (columns <= 0 || albums.isEmpty())
            continue;
        // Rounds up, so 5 albums in 4 columns take (5 + 3) / 4 = 2 rows.
        const qint64 tileRows = (qint64(albums.size()) + columns - 1) / columns;
        for (qint64 r = 0; r < tileRows; ++r) {
            const qsizetype end = std::min<qsizetype>(albums.size(), qsizetype((r + 1) * columns));
            for (qsizetype i = qsizetype(r * columns); i < end; ++i)
                albumRowIndexByKey.insert(albums[i].albumKey, counter);
            rows.push_back({counter++, Row::Kind::albumTiles, s, false, r});
        }
    }
}

QList<AlbumSummary> AlbumGridYearSectionedLayout::albumsForRow(qint64 row, qint64 columnCount) const
{
    if (row < 0 || row >= qint64(rows.size()) || columnCount <= 0)
        return {};
    const Row& r = rows[size_t(row)];
    if (r.kind != Row::Kind::albumTiles)
        return {};
    const QList<AlbumSummary>& albums = sections[r.section].albums;
    // The column count must be the one the layout was built with, or the start points at the wrong
    // album. Row 1 of 5 albums in 4 columns starts at 4 and holds one.
    const qsizetype start = qsizetype(r.rowInSection * columnCount);
    return albums.mid(start, std::min<qsizetype>(columnCount, albums.size() - start));
}

qint64 AlbumGridYearSectionedLayout::headersBefore(qint64 row) const
{
    // With headers at rows 0 and 3, row 3 gives 1 because a header does not count itself, and row
    // 4 gives 2.
    return qint64(std::lower_bound(headerRowIds.begin(), headerRowIds.end(), row) - headerRowIds.begin());
}

double AlbumGridYearSectionHeaderGeometry::width(const AlbumGridMetrics& m)
{
    // Four tiles of 180 with spacing 20 give 720 + 60 = 780; zero columns give 0, not a negative
    // gap.
    return double(m.columnCount) * m.tileSize + double(std::max<qint64>(m.columnCount - 1, 0)) * m.spacing;
}

} // namespace kavro
