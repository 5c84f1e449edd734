#include "LibraryCore/Repository/BrowseAlbumSql.h"

#include <optional>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"

namespace kavro::BrowseAlbumSql {

QString joinedTitleExpr()
{
    return QStringLiteral("CASE\n  WHEN bal.id IS NOT NULL THEN bal.title\n  ELSE TRIM(COALESCE(t.album, ''))\nEND");
}

QString joinedBucketKeyExpr()
{
    return QStringLiteral("CASE\n  WHEN bal.id IS NOT NULL THEN 'bal:' || CAST(bal.id AS TEXT)\n"
                          "  ELSE 'raw:' || LOWER(TRIM(COALESCE(t.album, ''))) || ':ba:' || CAST(ba.id AS TEXT)\nEND"
                          " || char(31) || t.browse_album_release");
}

QString joinedCondition(QStringView artist, QStringView title, QStringView release)
{
    return QStringLiteral("ba.name COLLATE NOCASE = ") + artist.toString() + QStringLiteral(" COLLATE NOCASE\n  AND (")
        + joinedTitleExpr() + QStringLiteral(") COLLATE NOCASE = ") + title.toString()
        + QStringLiteral(" COLLATE NOCASE\n  AND t.browse_album_release = ") + release.toString();
}

QString groupedCondition(QStringView tableName, QStringView artist, QStringView title, QStringView release)
{
    const QString prefix = tableName.isEmpty() ? QString() : tableName.toString() + u'.';
    const std::optional<QString> alias = tableName.isEmpty() ? std::nullopt : std::optional<QString>(tableName.toString());
    return u'(' + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(alias) + QStringLiteral(") COLLATE NOCASE = ")
        + artist.toString() + QStringLiteral(" COLLATE NOCASE\n  AND ") + prefix + QStringLiteral("album COLLATE NOCASE = ")
        + title.toString() + QStringLiteral(" COLLATE NOCASE\n  AND ") + prefix + QStringLiteral("browse_album_release = ")
        + release.toString();
}

QList<DatabaseValue> arguments(const ArtworkKey& album)
{
    return {DatabaseValue(album.artist), DatabaseValue(album.album), DatabaseValue(album.release)};
}

} // namespace kavro::BrowseAlbumSql
