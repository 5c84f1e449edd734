// Recomputes the stored browse headliner (tracks.browse_album_display_artist) after the facts it
// depends on change. Every operation runs on the caller's writer connection inside the caller's
// write transaction and throws the first database error, so a failure rolls the whole refresh back.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Repository/BrowseFacetRuleRefresh.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Metadata/Analysis/VariousArtistsCohortChecks.h"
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

void BrowseFacetRuleRefresh::refreshForAlbumTitles(Connection& db, const QSet<QString>& albumTitles)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || albumTitles.isEmpty())
        return;
    db.run(LibraryBrowseAlbumGrouping::sqliteRefreshBrowseFacetsSql(LibraryBrowseAlbumGrouping::BrowseFacetTitles::listed),
           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sortedTitles(albumTitles))).toJson(QJsonDocument::Compact)));
}

void LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(Connection& db, const QSet<QString>& albumTitles)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || albumTitles.isEmpty())
        return;
    const QStringList titles = sortedTitles(albumTitles);
    const QString listed = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(titles)).toJson(QJsonDocument::Compact));

    // The compilation titles among these, through the album index: the library's whole set, read
    // on every write, cost as much as the library was large.
    QSet<QString> seriesTitles;
    db.fetchAll(QStringLiteral("SELECT listed.value FROM json_each(?1) AS listed\nWHERE EXISTS (\n"
                               "  SELECT 1 FROM tracks AS va\n  WHERE va.album = listed.value\n    AND ")
                    + browseVisibleTracksPredicate(QStringLiteral("va")) + QStringLiteral("\n    AND ")
                    + LibraryBrowseAlbumGrouping::sqliteIsCompilationAlbumTrackExpr(u"va.canonical_tags") + QStringLiteral("\n)"),
                listed, [&seriesTitles](const Statement& row) { seriesTitles.insert(row.text(0)); });

    // Only rows whose value really changes are written, so a refresh that finds nothing new
    // commits no change for the observers.
    db.run(LibraryBrowseAlbumGrouping::sqliteRefreshBrowseFacetsSql(LibraryBrowseAlbumGrouping::BrowseFacetTitles::listed), listed);
    for (const QString& title : titles) {
        if (seriesTitles.contains(title))
            refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
    }
    refreshBrowseAlbumReleasesListed(db, listed);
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
    db.run(LibraryBrowseAlbumGrouping::sqliteRefreshBrowseFacetsSql(LibraryBrowseAlbumGrouping::BrowseFacetTitles::every));
    refreshVASeriesBrowseHeadliners(db, true);
    refreshAllBrowseAlbumReleases(db);
}

void LibraryRepository::refreshBrowseAlbumReleases(Connection& db, const QSet<QString>& albumTitles)
{
    if (albumTitles.isEmpty())
        return;
    refreshBrowseAlbumReleasesListed(
        db, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sortedTitles(albumTitles))).toJson(QJsonDocument::Compact)));
}

void LibraryRepository::refreshAllBrowseAlbumReleases(Connection& db)
{
    refreshBrowseAlbumReleasesListed(db, std::nullopt);
}

void LibraryRepository::refreshBrowseAlbumReleasesListed(Connection& db, const std::optional<QString>& listedTitlesJson)
{
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    struct Row {
        qint64 id;
        QString stored;
    };
    // Keyed as the album lists group: the trimmed headliner and the title, ASCII letters folded.
    // Only a title whose tracks carry more than one year can hold two releases, so only those
    // titles' rows are read whole (and only those rows' visibility is worked out); rows that still
    // store a release are read too, to be cleared.
    // A phone's row takes the release its hub named (a phone's rows share one placeholder folder,
    // so the folder rule cannot tell its releases apart); the step that adds the column runs after
    // the one that first fills the releases.
    const bool hubReleases = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('tracks') WHERE name = 'hub_album_release'"))
                                 .value_or(0) > 0;
    const QString hubRelease = hubReleases ? QStringLiteral("t.hub_album_release") : QStringLiteral("NULL");
    const QString filter = listedTitlesJson ? QStringLiteral("t.album IN (SELECT value FROM json_each(?1))") : QStringLiteral("1");
    const QString sql = QStringLiteral("WITH split AS MATERIALIZED (\n  SELECT t.album AS a FROM tracks AS t\n  WHERE ") + filter
        + QStringLiteral(" AND t.year IS NOT NULL\n  GROUP BY t.album HAVING MIN(t.year) != MAX(t.year)\n)\n"
                         "SELECT t.id, t.path, t.year,\n"
                         "       LOWER(TRIM(COALESCE(t.browse_album_display_artist, ''))) || char(31) || LOWER(t.album),\n"
                         "       t.browse_album_release, (")
        + browseVisibleTracksPredicate(QStringLiteral("t")) + QStringLiteral("), ") + hubRelease
        + QStringLiteral("\nFROM tracks AS t\nWHERE ") + filter
        + QStringLiteral("\n  AND (t.browse_album_release != '' OR t.album IN (SELECT a FROM split) OR ") + hubRelease
        + QStringLiteral(" != '')");
    QHash<QString, QList<Row>> albums;
    QHash<QString, QList<LibraryBrowseAlbumGrouping::BrowseReleaseTrack>> albumTracks;
    QList<qint64> hiddenStale;
    // Only rows whose release changes are written, so a refresh that finds nothing new commits nothing.
    QHash<QString, QList<qint64>> changed;
    const auto read = [&](const Statement& row) {
        const qint64 id = row.columnInt64(0);
        const QString stored = row.optionalText(4).value_or(QString());
        if (row.optionalInt64(5).value_or(0) == 0) {
            if (!stored.isEmpty())
                hiddenStale.append(id);
            return;
        }
        const QString album = row.text(3);
        if (const std::optional<QString> named = row.optionalText(6)) {
            if (*named != stored)
                changed[*named].append(id);
            return;
        }
        albums[album].append({id, stored});
        albumTracks[album].append({MetadataAnalysis::releaseFolderOf(row.text(1)), row.optionalInt64(2)});
    };
    if (listedTitlesJson)
        db.fetchAll(sql, *listedTitlesJson, read);
    else
        db.fetchAll(sql, read);

    changed[QString()].append(hiddenStale);
    for (auto it = albums.cbegin(); it != albums.cend(); ++it) {
        const QStringList releases = LibraryBrowseAlbumGrouping::browseAlbumReleases(albumTracks.value(it.key()));
        for (qsizetype i = 0; i < releases.size(); ++i) {
            if (releases.at(i) != it.value().at(i).stored)
                changed[releases.at(i)].append(it.value().at(i).id);
        }
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        DatabaseChunking::forEachChunk(it.value(), [&](const QList<qint64>& chunk) {
            CachedStatement update = db.cached(QStringLiteral("UPDATE tracks SET browse_album_release = ?\nWHERE id IN (")
                                               + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(")"));
            update->bind(1, it.key());
            update->bindInt64s(chunk, 2);
            update->run();
        });
    }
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
