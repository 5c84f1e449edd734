#include "LibraryCore/Repository/RepositoryRows.h"

#include <array>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro::RepositoryRows {

Track trackFromRecord(const TrackRecord& record)
{
    Track track = record.toHotShapeTrack();
    // Resolved over the track just made: building it again (its stored JSON parsed twice) cost a
    // large playlist's read a tenth of its time.
    track.canonicalTags = CanonicalTrackTags::resolving(record.canonicalTags, track);
    return track;
}

bool browseAlbumInputsDiffer(const TrackRecord& before, const TrackRecord& after)
{
    // The year splits one title's tracks into releases where their folders differ.
    if (before.artist != after.artist || before.album != after.album || before.path != after.path
        || before.libraryFolderId != after.libraryFolderId || before.year != after.year)
        return true;
    if (before.canonicalTags == after.canonicalTags)
        return false;
    // The album artist and the compilation flag as the headliner rule reads them out of the stored
    // tags: unticking "Compilation album" alone moves a song out of its Various Artists album.
    static constexpr std::string_view kMembers[] = {"album_artist", "is_compilation"};
    const auto members = [](const std::optional<QString>& tags) {
        std::array<std::optional<std::string>, 2> values;
        if (tags)
            SqlFunctions::readCanonicalTagMembers(tags->toStdString(), kMembers, values);
        return values;
    };
    return members(before.canonicalTags) != members(after.canonicalTags);
}

QString releaseFolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QList<Track> tracksOfStatement(Statement& statement)
{
    QList<Track> tracks;
    const TrackRecord::RowColumns columns = TrackRecord::columnsOf(statement);
    while (statement.step())
        tracks.append(trackFromRecord(TrackRecord::fromRow(statement, columns)));
    return tracks;
}

QList<Track> tracksOfQuery(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    CachedStatement statement = db.cached(sql);
    statement->bindValues(arguments);
    return tracksOfStatement(*statement);
}

} // namespace kavro::RepositoryRows
