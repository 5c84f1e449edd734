// Recomputes the stored browse headliner (tracks.browse_album_display_artist) after the facts it
// depends on change. Every operation runs on the caller's writer connection inside the caller's
// write transaction and throws the first database error, so a failure rolls the whole refresh back.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <algorithm>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// Titles in a fixed order, so that two titles differing only in letter case always resolve the same way.
QStringList sortedTitles(const QSet<QString>& titles)
{
    QStringList list(titles.cbegin(), titles.cend());
    std::sort(list.begin(), list.end());
    return list;
}

QString updateDisplayArtistFromExpr(const QString& expression)
{
    return QStringLiteral("UPDATE tracks AS outer\nSET browse_album_display_artist = (") + expression + QStringLiteral(")");
}

} // namespace

void LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(Connection& db, const QSet<QString>& albumTitles)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || albumTitles.isEmpty())
        return;

    QSet<QString> variousArtistsTitles;
    for (const QString& title : albumTitlesWithVariousArtistsEmbedded(db, true))
        variousArtistsTitles.insert(Text::lowercased(title));

    // Only rows whose value really changes are written, so a refresh that finds nothing new
    // commits no change for the observers.
    const QString facet = LibraryBrowseAlbumGrouping::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("outer"));
    const QString refreshOneTitle = updateDisplayArtistFromExpr(facet)
        + QStringLiteral("\nWHERE outer.album COLLATE NOCASE = ? COLLATE NOCASE\n  AND outer.browse_album_display_artist IS NOT (")
        + facet + QStringLiteral(")");
    for (const QString& title : sortedTitles(albumTitles)) {
        if (variousArtistsTitles.contains(Text::lowercased(title)))
            refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
        else
            db.run(refreshOneTitle, title);
    }
}

void LibraryRepository::backfillEmptyBrowseAlbumDisplayArtistsFast(Connection& db)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    db.run(updateDisplayArtistFromExpr(LibraryBrowseAlbumGrouping::sqliteFastBrowseDisplayArtistExpr(QStringLiteral("outer")))
           + QStringLiteral("\nWHERE browse_album_display_artist IS NULL\n   OR TRIM(browse_album_display_artist) = ''"));
}

void LibraryRepository::refreshAllBrowseAlbumDisplayArtists(Connection& db)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    db.run(updateDisplayArtistFromExpr(
        LibraryBrowseAlbumGrouping::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("outer"))));
    refreshVASeriesBrowseHeadliners(db, true);
}

QSet<QString> LibraryRepository::albumTitlesWithVariousArtistsEmbedded(Connection& db, bool visibleOnly)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return {};
    const QString sql = QStringLiteral("SELECT DISTINCT TRIM(t.album) AS album_title\nFROM tracks AS t\n"
                                       "WHERE LENGTH(TRIM(COALESCE(t.album, ''))) > 0\n  ")
        + (visibleOnly ? QStringLiteral("AND ") + browseVisibleTracksPredicate(QStringLiteral("t")) : QString())
        + QStringLiteral("\n  AND ")
        + LibraryBrowseAlbumGrouping::sqliteIsCompilationAlbumTrackExpr(u"t.canonical_tags");
    QSet<QString> titles;
    db.fetchAll(sql, [&titles](const Statement& row) {
        const std::optional<QString> title = Text::trimmedNonEmpty(row.optionalText(0));
        if (title)
            titles.insert(*title);
    });
    return titles;
}

void LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(Connection& db, const QString& albumTitle)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    const QString title = Text::trimmed(albumTitle);
    if (title.isEmpty())
        return;

    // Hidden tracks of the title are refreshed too: the headliner belongs to the album title.
    const QString headliner = VASeriesBrowseHeadliner::headliner(title);
    const QString normalizedHeadliner = headliner.normalized(QString::NormalizationForm_C);
    QList<qint64> staleIds;
    db.fetchAll(QStringLiteral("SELECT id, browse_album_display_artist FROM tracks\n"
                               "WHERE album COLLATE NOCASE = ? COLLATE NOCASE"),
                title, [&](const Statement& row) {
                    const std::optional<QString> stored = row.optionalText(1);
                    if (!stored || stored->normalized(QString::NormalizationForm_C) != normalizedHeadliner)
                        staleIds.append(row.columnInt64(0));
                });

    // Only rows whose value really changes are written.
    DatabaseChunking::forEachChunk(staleIds, [&](const QList<qint64>& chunk) {
        CachedStatement update = db.cached(QStringLiteral("UPDATE tracks SET browse_album_display_artist = ?\nWHERE id IN (")
                                           + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(")"));
        update->bind(1, headliner);
        update->bindInt64s(chunk, 2);
        update->run();
    });
}

void LibraryRepository::refreshVASeriesBrowseHeadliners(Connection& db, bool visibleOnly)
{
    for (const QString& title : sortedTitles(albumTitlesWithVariousArtistsEmbedded(db, visibleOnly)))
        refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
}

void LibraryRepository::refreshRemainingBareVariousArtistsBrowseFacets(Connection& db)
{
    QStringList titles;
    db.fetchAll(QStringLiteral("SELECT DISTINCT TRIM(album) AS album_title\nFROM tracks\n"
                               "WHERE LENGTH(TRIM(COALESCE(album, ''))) > 0\n  AND (\n"
                               "    browse_album_display_artist = ? COLLATE NOCASE\n"
                               "    OR LOWER(TRIM(COALESCE(browse_album_display_artist, ''))) = 'va'\n"
                               "    OR browse_album_display_artist GLOB 'Various Artists*'\n  )"),
                QStringLiteral("Various Artists"), [&titles](const Statement& row) {
                    if (const std::optional<QString> title = Text::trimmedNonEmpty(row.optionalText(0)))
                        titles.append(*title);
                });
    for (const QString& title : titles)
        refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
}

} // namespace kavro
