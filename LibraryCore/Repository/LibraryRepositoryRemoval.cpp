// Taking tracks out of the library: where the files of a removal live (managed copies or the user's
// own), the folders inside which their files may be deleted, the deletion of index rows with the
// browse refresh that follows, the path lists of an artist or album, and the reorganisation planner
// that nothing calls yet. Rows only: files are the permanent removal's.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/BrowseAlbumSql.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/LibraryFolderRecord.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

// A folder that cannot be resolved comes back as nullopt rather than as an exception, so callers
// carry on without a managed music folder.
std::optional<QString> locatedMusicFolder()
{
    try {
        return MediaFolderLocation::resolvedMusicDirectory(SettingsStore::standard(), false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The comparison is plain, case-sensitive text, so both paths must have gone through
// resolvedComparablePath first. The slash added to the root keeps "/Music/Kavro" from taking in
// "/Music/KavroOld"; a root that already ends in one, such as "/", does not get a second.
bool isAtOrInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// Runs on the caller's connection, inside the caller's read. The statement must select the path as
// its first column, and the arguments are bound in the order of its placeholders.
QStringList pathsOf(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    QStringList paths;
    CachedStatement statement = db.cached(sql);
    statement->bindValues(arguments);
    while (statement->step())
        paths.append(statement->text(0));
    return paths;
}

// Whether the other rows of a removed row's title may take another headliner, release or key once
// it is gone. Not when it has no artist (only named songs make an album's cohort), no album artist
// or compilation flag, no year (only years split releases), and no headliner or keys of its own:
// then its title, '' for every untagged song of the library, is not worked out again.
bool bearsOnItsTitle(const QString& artist, const std::optional<QString>& canonicalTags, bool hasYear,
                     const std::optional<QString>& headliner, bool hasKeys)
{
    // The cheap checks come first, so the tags' JSON is read only for a row without artist, year,
    // headliner and keys. An artist made of spaces alone trims to nothing and counts as none.
    if (hasYear || hasKeys || !Text::isBlank(headliner) || !SqlFunctions::sqlTrimmed(artist.toStdString()).empty())
        return true;
    if (!canonicalTags)
        return false;
    static constexpr std::string_view kMembers[] = {"album_artist", "is_compilation"};
    std::optional<std::string> members[2];
    // Named so that the bytes outlive the string_view over them in the next call.
    const QByteArray json = canonicalTags->toUtf8();
    SqlFunctions::readCanonicalTagMembers(std::string_view(json.constData(), size_t(json.size())), kMembers, members);
    // Either member being filled in is enough; what it holds is not looked at here.
    return members[0] || members[1];
}

} // namespace

// ---- Provenance ----

QSet<qint64> LibraryRepository::kavroLibraryCorpusFolderIds() const
{
    // A library folder counts as Kavro's own in either of two ways: it carries the Kavro label, or
    // it lies at or inside the music folder. When no music folder can be located, the label alone
    // decides.
    const std::optional<QString> music = locatedMusicFolder();
    const std::optional<QString> root = music ? std::optional(MediaFolderLocation::resolvedComparablePath(*music)) : std::nullopt;
    const QList<LibraryFolderRoot> folders = allLibraryFolders();
    QSet<qint64> ids;
    for (const LibraryFolderRoot& folder : folders) {
        if (folder.label == QString::fromUtf16(MediaFolderLocation::kavroLibraryFolderName)
            || (root && isAtOrInside(MediaFolderLocation::resolvedComparablePath(folder.pathPrefix), *root)))
            ids.insert(folder.id);
    }
    return ids;
}

LibraryRemovalProvenancePlan LibraryRepository::libraryRemovalProvenancePlan(const QList<TrackPathAndFolder>& tracks) const
{
    // Nothing to classify, so the folders and settings are not read at all.
    if (tracks.isEmpty())
        return LibraryRemovalProvenancePlan::empty();
    return LibraryTrackProvenanceClassifier::plan(tracks, kavroLibraryCorpusFolderIds(), SettingsStore::standard());
}

TrackPathAndFolder LibraryRepository::trackPathAndFolder(qint64 trackId, const QString& path) const
{
    // Only the folder id comes from the database; the path is handed back as the caller gave it
    // and is not compared with the row.
    const std::optional<qint64> folder = m_db->dbWriter->read([&](Connection& db) {
        return db.fetchOneInt64(QStringLiteral("SELECT library_folder_id FROM tracks WHERE id = ?"), trackId);
    });
    return {path, folder};
}

QList<TrackPathAndFolder> LibraryRepository::trackPathsAndFolders(const QList<Track>& tracks) const
{
    // Folder ids are gathered by chunk into a hash, then the records are built from the input
    // list. An IN query promises no order, so this is what keeps one record per given track, in
    // the given order, repeats included.
    QList<TrackPathAndFolder> records;
    records.reserve(tracks.size());
    if (tracks.isEmpty())
        return records;
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(track.id);
    QHash<qint64, std::optional<qint64>> folders;
    m_db->dbWriter->read([&](Connection& db) {
        DatabaseChunking::forEachChunk(ids, [&](const QList<qint64>& chunk) {
            CachedStatement statement = db.cached(QStringLiteral("SELECT id, library_folder_id FROM tracks WHERE id IN (")
                                                  + DatabaseChunking::placeholders(chunk.size()) + u')');
            statement->bindInt64s(chunk);
            while (statement->step())
                folders.insert(statement->columnInt64(0), statement->optionalInt64(1));
        });
    });
    // A track whose row is gone is not in the hash, and value() then gives an empty folder; its
    // path is still returned.
    for (const Track& track : tracks)
        records.append({track.path, folders.value(track.id)});
    return records;
}

QList<PermanentDeletionRoot> LibraryRepository::permanentDeletionRoots() const
{
    // Builds the list in two steps: the user's folders in their sort order, then the managed music
    // folder, which either marks an entry already listed or is added at the end.
    QList<PermanentDeletionRoot> roots;
    const QList<LibraryFolderRecord> records = m_db->dbWriter->read([&](Connection& db) {
        QList<LibraryFolderRecord> rows = LibraryFolderRecord::fetchAll(db);
        // Equal sort orders fall back to the id, so the order of the roots does not depend on how
        // the rows were fetched. A record without an id sorts as 0.
        std::stable_sort(rows.begin(), rows.end(), [](const LibraryFolderRecord& a, const LibraryFolderRecord& b) {
            return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id.value_or(0) < b.id.value_or(0);
        });
        return rows;
    });
    for (const LibraryFolderRecord& record : records) {
        // A row the user did not make on this computer deletes nothing under it.
        if (!FolderAccessToken::isFreshFor(record.bookmarkData, record.pathPrefix))
            continue;
        // The prefix is put in comparable form here, because the music folder is matched against
        // it by plain equality further down.
        PermanentDeletionRoot root{MediaFolderLocation::resolvedComparablePath(record.pathPrefix), std::nullopt};
        // A bookmark that fails to resolve costs the root only its securityScopedURL; the folder
        // itself is still listed.
        try {
            if (!record.bookmarkData.isEmpty())
                root.securityScopedURL = resolveFolderBookmark(record.bookmarkData);
        } catch (const std::exception&) {
        }
        roots.append(root);
    }
    std::optional<QString> music = locatedMusicFolder();
    // The storage roots are asked only when the music folder could not be located through the
    // settings. If they fail too, no root is marked as managed.
    if (!music) {
        try {
            music = LibraryStorageRoots::roots(KavroAppStorage::applicationSupportDirectory(true), true).mediaFolderMusicURL;
        } catch (const std::exception&) {
        }
    }
    if (music) {
        const QString prefix = MediaFolderLocation::resolvedComparablePath(*music);
        // If the user listed the music folder itself, that entry becomes the managed one, so the
        // same prefix is not listed twice. Only an equal path counts: a listed folder above or
        // inside the music folder keeps its own entry. One left out by the freshness check above
        // is not found here, and the music folder is then added on its own.
        const auto listed = std::find_if(roots.begin(), roots.end(), [&](const PermanentDeletionRoot& r) { return r.pathPrefix == prefix; });
        if (listed != roots.end())
            listed->managed = true;
        else
            roots.append({prefix, QDir::cleanPath(*music), true});
    }
    return roots;
}

// ---- Deleting rows ----

std::optional<QString> LibraryRepository::deleteTrack(qint64 id)
{
    // Stays empty when the id has no row, which tells the caller that nothing was deleted.
    std::optional<QString> path;
    m_db->dbWriter->write([&](Connection& db) {
        // The whole record is read before the DELETE, because its title, headliner and browse keys
        // steer the refresh afterwards and can no longer be queried once the row is gone.
        const std::optional<TrackRecord> record = TrackRecord::fetchOne(db, id);
        if (!record)
            return;
        db.run(QStringLiteral("DELETE FROM tracks WHERE id = ?"), id);
        QSet<QString> titles;
        if (bearsOnItsTitle(record->artist, record->canonicalTags, record->year.has_value(), record->browseAlbumDisplayArtist,
                            record->browseArtistId || record->browseAlbumId))
            titles.insert(record->album);
        // Remembers which browse artist and album the row belonged to. They are passed on even
        // when the title set is empty, since the deleted row can no longer lead to them.
        FormerBrowseEntities former;
        if (record->browseArtistId)
            former.artists.insert(*record->browseArtistId);
        if (record->browseAlbumId)
            former.albums.insert(*record->browseAlbumId);
        // Runs after the DELETE, so headliners are worked out from the remaining rows alone, and
        // before the keys step, which builds on the refreshed titles.
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
        materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles, former);
        // Set last, so a path is returned only once the row is deleted and both refresh steps have
        // finished.
        path = record->path;
    });
    return path;
}

QStringList LibraryRepository::deleteTracksForAlbumArtist(const ArtworkKey& album)
{
    QStringList paths;
    m_db->dbWriter->write([&](Connection& db) {
        // Everything needed from the album's rows is collected first and the deletes follow, so
        // the table is not changed while the SELECT is still stepping through it.
        QList<qint64> ids;
        QSet<QString> titles;
        FormerBrowseEntities former;
        // The same predicate as in trackPathsForAlbumArtist, so on an unchanged library that list
        // names exactly the files of the rows deleted here.
        const BrowseAlbumSql::Rows rows = BrowseAlbumSql::groupedRows(u"tracks", {album});
        CachedStatement statement =
            db.cached(QStringLiteral("SELECT id, path, album, browse_artist_id, browse_album_id FROM tracks WHERE ") + rows.sql);
        statement->bindValues(rows.arguments);
        while (statement->step()) {
            ids.append(statement->columnInt64(0));
            paths.append(statement->text(1));
            // Titles are collected from each row, not taken from the key. Here every title is
            // refreshed, without the bearsOnItsTitle test the other deletions by id use.
            titles.insert(statement->text(2));
            if (const std::optional<qint64> artist = statement->optionalInt64(3))
                former.artists.insert(*artist);
            if (const std::optional<qint64> entity = statement->optionalInt64(4))
                former.albums.insert(*entity);
        }
        for (const qint64 id : ids)
            db.run(QStringLiteral("DELETE FROM tracks WHERE id = ?"), id);
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
        materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles, former);
    });
    return paths;
}

void LibraryRepository::deleteTracks(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    // Repeats are dropped and the first occurrence keeps its place: 7, 3, 7 becomes 7, 3. Each id
    // is then bound in one chunk only.
    QList<qint64> distinct;
    {
        QSet<qint64> seen;
        for (const qint64 id : ids)
            if (!seen.contains(id)) {
                seen.insert(id);
                distinct.append(id);
            }
    }
    m_db->dbWriter->write([&](Connection& db) {
        // Both sets grow across all chunks and are used once after the last. With 1000 ids that
        // means chunks of 400, 400 and 200, but a single refresh.
        QSet<QString> titles;
        FormerBrowseEntities former;
        // 400 ids a statement, all inside the one transaction.
        DatabaseChunking::forEachChunk(distinct, [&](const QList<qint64>& chunk) {
            const QString list = DatabaseChunking::placeholders(chunk.size());
            // Reads must come before the DELETE of the same chunk. The code below goes by column
            // position: 0 album, 1 and 2 the browse keys, 3 artist, 4 tags, 5 whether there is a
            // year, 6 the headliner. Keep the two in step when adding a column.
            CachedStatement select = db.cached(QStringLiteral("SELECT album, browse_artist_id, browse_album_id, artist, canonical_tags,"
                                                              " year IS NOT NULL, browse_album_display_artist FROM tracks WHERE id IN (")
                                               + list + u')');
            select->bindInt64s(chunk);
            while (select->step()) {
                // Rows whose title cannot affect others are left out, so removing one untagged
                // song does not rework every song titled ''. Their browse keys are still collected
                // below.
                if (!select->isNull(0)
                    && bearsOnItsTitle(select->optionalText(3).value_or(QString()), select->optionalText(4), select->columnInt64(5) != 0,
                                       select->optionalText(6), !select->isNull(1) || !select->isNull(2)))
                    titles.insert(select->text(0));
                if (const std::optional<qint64> artist = select->optionalInt64(1))
                    former.artists.insert(*artist);
                if (const std::optional<qint64> album = select->optionalInt64(2))
                    former.albums.insert(*album);
            }
            CachedStatement remove = db.cached(QStringLiteral("DELETE FROM tracks WHERE id IN (") + list + u')');
            remove->bindInt64s(chunk);
            remove->run();
        });
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
        materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles, former);
    });
}

QStringList LibraryRepository::deleteTracksForArtist(const QString& artist)
{
    QStringList paths;
    m_db->dbWriter->write([&](Connection& db) {
        QList<qint64> ids;
        // Selects by the track's own artist column, whereas trackPathsForArtist goes by the browse
        // headliner. A guest's song on another headliner's album is deleted here under the guest's
        // name but listed there under the headliner's, so the two can cover different rows.
        db.fetchAll(QStringLiteral("SELECT id, path FROM tracks WHERE artist = ?"), artist, [&](const Statement& row) {
            ids.append(row.columnInt64(0));
            paths.append(row.text(1));
        });
        for (const qint64 id : ids)
            db.run(QStringLiteral("DELETE FROM tracks WHERE id = ?"), id);
        // No titles or former keys were collected, so headliners are refreshed for the whole
        // library and the keys are then rebuilt in bulk. This costs more than the refresh by title
        // in the other deletions.
        refreshAllBrowseAlbumDisplayArtists(db);
        // The bulk rebuild needs the browse tables, so it is skipped when they do not exist.
        if (browseForeignKeysTablesExist(db))
            materializeBrowseForeignKeysBulkSQL(db);
    });
    return paths;
}

QStringList LibraryRepository::trackPathsForAlbumArtist(const ArtworkKey& album) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        const BrowseAlbumSql::Rows rows = BrowseAlbumSql::groupedRows(u"tracks", {album});
        return pathsOf(db, QStringLiteral("SELECT path FROM tracks WHERE ") + rows.sql, rows.arguments);
    });
}

QStringList LibraryRepository::trackPathsForArtist(const QString& headliner) const
{
    // Compares the headliner that browsing groups by, not the artist column. SQLite's NOCASE folds
    // ASCII letters only: "mira" finds "Mira", but "élodie" does not find "Élodie".
    return m_db->dbWriter->read([&](Connection& db) {
        return pathsOf(db,
                       QStringLiteral("SELECT path FROM tracks WHERE (")
                           + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(std::nullopt)
                           + QStringLiteral(") COLLATE NOCASE = ? COLLATE NOCASE"),
                       {DatabaseValue(headliner)});
    });
}

// ---- Reorganisation plan (a dry run that nothing calls yet) ----

std::optional<QString> LibraryRepository::sanitizeReorganizationPathComponent(const QString& text, bool enabled)
{
    // With cleaning off the text comes back untouched, even when empty, so nullopt and the
    // callers' fallback names arise only with cleaning on.
    if (!enabled)
        return text;
    QString cleaned = text.trimmed();
    if (cleaned.isEmpty())
        return std::nullopt;
    // Slash and colon become spaces, so the text stays one path component. "AC/DC: Live" first
    // turns into "AC DC  Live", and the run of two spaces is then reduced to one: "AC DC Live".
    cleaned = cleaned.split(QRegularExpression(QStringLiteral("[/:]"))).join(u' ');
    static const QRegularExpression runs(QStringLiteral("[\\s]{2,}"));
    cleaned.replace(runs, QStringLiteral(" "));
    if (cleaned.isEmpty())
        return std::nullopt;
    return cleaned;
}

QList<FilesystemTrackMoveProposal> LibraryRepository::planFilesystemReorganization(const QList<qint64>& trackIds,
                                                                                   const FilesystemNamingProfile& profile,
                                                                                   bool sanitizeFilenames,
                                                                                   bool forbidCrossVolumeMoves) const
{
    Q_UNUSED(profile); // the planner follows one fixed layout
    QList<FilesystemTrackMoveProposal> proposals;
    if (trackIds.isEmpty())
        return proposals;
    m_db->dbWriter->read([&](Connection& db) {
        for (const qint64 id : trackIds) {
            const std::optional<TrackRecord> record = TrackRecord::fetchOne(db, id);
            // An id without a row is skipped, so there may be fewer proposals than ids; match them
            // by trackId, not by position.
            if (!record)
                continue;
            const CanonicalTrackTags tags = CanonicalTrackTags::resolving(*record);
            const QFileInfo source(record->path);
            const QString extension = source.suffix();
            // The first one present wins: the album artist tag, then the artist tag, then the
            // row's own artist.
            const QString artist = (tags.albumArtist ? *tags.albumArtist : tags.artist ? *tags.artist : record->artist).trimmed();
            const QString album = record->album.trimmed();
            const QString folderName = sanitizeReorganizationPathComponent(artist + QStringLiteral(" \u2014 ") + album, sanitizeFilenames)
                                           .value_or(QStringLiteral("Unresolved Album Folder"));
            // A title with nothing left after cleaning falls back to the file's present name
            // without its last extension.
            QString title = sanitizeReorganizationPathComponent(tags.title ? *tags.title : record->title, sanitizeFilenames)
                                .value_or(source.completeBaseName());
            // Has an effect only with cleaning off, as cleaning has already removed slashes. It
            // keeps a slash in the title from adding a folder level.
            title.replace(u'/', u':');
            // Padded to at least two digits: track 3 gives "03-", track 12 "12-" and track 123
            // "123-". Without a track number there is no prefix.
            const QString prefix = tags.track ? QStringLiteral("%1-").arg(qlonglong(*tags.track), 2, 10, QChar(u'0')) : QString();
            // The album folder is placed inside the file's present folder. "/Music/in/a.flac" by
            // Mira, album Dawn, track 3, title Rise, becomes "/Music/in/Mira — Dawn/03-Rise.flac".
            QString toPath = source.path() + u'/' + folderName + u'/' + prefix + title;
            if (!extension.isEmpty())
                toPath += u'.' + extension;
            FilesystemTrackMoveProposal proposal;
            proposal.trackId = record->id.value_or(id);
            proposal.fromPath = record->path;
            proposal.toPath = toPath;
            proposal.missingSecurityScopedRoot = true;
            if (forbidCrossVolumeMoves)
                proposal.note = QStringLiteral("Dry-run planner stub (**ADR\u20140012**); template + security-scope checks unfinished.");
            proposals.append(proposal);
        }
    });
    return proposals;
}

void LibraryRepository::applyFilesystemReorganization(const QList<FilesystemTrackMoveProposal>& proposals) const
{
    Q_UNUSED(proposals); // moves nothing: the planner's proposals are a dry run
}

} // namespace kavro
