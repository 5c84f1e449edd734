// Genre and composer browse: tag tiles with their counts, the no-genre bucket, and the tracks
// behind a tile. Values are grouped and matched on their exact stored text.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include "LibraryCore/Browse/BrowseGenrePolicy.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/SqlIdentifier.h"

namespace kavro {

namespace {

const QString kTagTrackOrder = QStringLiteral("\nORDER BY artist, album, disc_number, track_number, title");

QList<Track> tagTracksOf(Connection& db, const QString& condition, const QList<DatabaseValue>& arguments)
{
    CachedStatement statement = db.cached(QStringLiteral("SELECT * FROM tracks\nWHERE ") + condition + kTagTrackOrder);
    statement->bindValues(arguments);
    return RepositoryRows::tracksOfStatement(*statement);
}

QString tagColumnEqualsAnyOf(const QString& column, qsizetype count)
{
    return count == 1 ? column + QStringLiteral(" = ?")
                      : column + QStringLiteral(" IN (") + DatabaseChunking::placeholders(count) + QStringLiteral(")");
}

QList<DatabaseValue> tagTextValues(const QStringList& texts)
{
    QList<DatabaseValue> values;
    values.reserve(texts.size());
    for (const QString& text : texts)
        values.append(DatabaseValue(text));
    return values;
}

} // namespace

LibraryRepository::GenreSQLFilter LibraryRepository::genreSQLFilter(const QString& browseName,
                                                                     const std::optional<QString>& tableAlias)
{
    const QStringList tags = BrowseGenrePolicy::indexedGenreTags(browseName);
    return {tagColumnEqualsAnyOf(SqlIdentifier::qualifierPrefix(tableAlias) + QStringLiteral("genre"), tags.size()), tags};
}

QList<BrowseTagSummary> LibraryRepository::browseTags(Connection& db, QStringView column, std::optional<qint64> libraryFolderId)
{
    SqlIdentifier::requirePlain(column);
    const QString c = column.toString();
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId);
    QList<BrowseTagSummary> tags;
    CachedStatement statement = db.cached(QStringLiteral("SELECT ") + c + QStringLiteral(" AS name, COUNT(*) AS c, MAX(id) AS max_tid\nFROM tracks\nWHERE ")
                                          + source.sql + QStringLiteral(" AND ") + c + QStringLiteral(" IS NOT NULL AND TRIM(") + c
                                          + QStringLiteral(") != ''\nGROUP BY ") + c + QStringLiteral("\nORDER BY ") + c
                                          + QStringLiteral(" COLLATE NOCASE"));
    statement->bindValues(source.arguments);
    while (statement->step())
        tags.append({statement->optionalText(0).value_or(QString()), statement->columnInt64(1), statement->columnInt64(2)});
    return tags;
}

std::optional<BrowseTagSummary> LibraryRepository::noGenreBrowseTagSummary(Connection& db, std::optional<qint64> libraryFolderId)
{
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId);
    BrowseTagSummary bucket;
    {
        CachedStatement count = db.cached(QStringLiteral("SELECT COUNT(*) AS c, MAX(id) AS max_tid\nFROM tracks\nWHERE ") + source.sql
                                          + QStringLiteral(" AND ") + BrowseGenrePolicy::missingGenreSQL(u"genre"));
        count->bindValues(source.arguments);
        if (!count->step() || count->columnInt64(0) < 1)
            return std::nullopt;
        bucket.trackCount = count->columnInt64(0);
        bucket.maxTrackId = count->columnInt64(1);
    }
    QStringList names;
    CachedStatement existing = db.cached(QStringLiteral("SELECT DISTINCT genre AS name\nFROM tracks\nWHERE ") + source.sql
                                         + QStringLiteral(" AND genre IS NOT NULL AND TRIM(genre) != ''"));
    existing->bindValues(source.arguments);
    while (existing->step())
        names.append(existing->optionalText(0).value_or(QString()));
    bucket.name = BrowseGenrePolicy::resolvedUnknownGenreBucketName(names);
    return bucket;
}

QList<BrowseTagSummary> LibraryRepository::genres() const
{
    return genresIncludingNoGenreBucket(std::nullopt);
}

QList<BrowseTagSummary> LibraryRepository::genres(std::optional<qint64> libraryFolderId) const
{
    return genresIncludingNoGenreBucket(libraryFolderId);
}

QList<BrowseTagSummary> LibraryRepository::genresIncludingNoGenreBucket(std::optional<qint64> libraryFolderId) const
{
    const QList<BrowseTagSummary> indexed =
        m_db->dbWriter->read([&](Connection& db) { return browseTags(db, u"genre", libraryFolderId); });
    QList<BrowseTagSummary> tiles =
        BrowseGenreProjection::projectedTags(indexed, PreferredGenreStore::load(), GenreVocabulary::shared());
    if (const auto bucket = m_db->dbWriter->read([&](Connection& db) { return noGenreBrowseTagSummary(db, libraryFolderId); }))
        tiles.append(*bucket);
    return tiles;
}

QList<BrowseTagSummary> LibraryRepository::composers() const
{
    return m_db->dbWriter->read([&](Connection& db) { return browseTags(db, u"composer", std::nullopt); });
}

QList<Track> LibraryRepository::tracksForGenre(const QString& browseName) const
{
    if (BrowseGenrePolicy::isUnknownGenreBucket(browseName))
        return tracksWithMissingGenre();
    return tracksForTagColumn(u"genre", genreSQLFilter(browseName).arguments);
}

QList<Track> LibraryRepository::tracksForComposer(const QString& composer) const
{
    return tracksForTagColumn(u"composer", {composer});
}

QList<Track> LibraryRepository::tracksForTagColumn(QStringView column, const QStringList& matchingAnyOf) const
{
    SqlIdentifier::requirePlain(column);
    const QString condition = browseVisibleTracksPredicate() + QStringLiteral(" AND ") + tagColumnEqualsAnyOf(column.toString(), matchingAnyOf.size());
    return m_db->dbWriter->read([&](Connection& db) { return tagTracksOf(db, condition, tagTextValues(matchingAnyOf)); });
}

QList<Track> LibraryRepository::tracksWithMissingGenre() const
{
    const QString condition = browseVisibleTracksPredicate() + QStringLiteral(" AND ") + BrowseGenrePolicy::missingGenreSQL(u"genre");
    return m_db->dbWriter->read([&](Connection& db) { return tagTracksOf(db, condition, {}); });
}

} // namespace kavro
