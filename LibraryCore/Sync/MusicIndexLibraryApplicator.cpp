#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"

#include <algorithm>
#include <QDir>
#include <QFileInfo>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/DeviceLibraryFileMark.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"

namespace kavro::MusicIndexLibraryApplicator {

namespace {

// A LIKE pattern matching the text literally ("\" escapes).
QString likeLiteral(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped.append(u'\\');
        escaped.append(c);
    }
    return escaped;
}

// A managed audio file of the track, under any root of a media store.
QString managedFilePattern(qint64 macTrackId)
{
    return QStringLiteral("%/DeviceLibraryMedia/audio/") + QString::number(macTrackId) + QStringLiteral(".%");
}

std::optional<TrackRecord> recordWhere(Connection& db, const QString& condition, const QString& argument)
{
    CachedStatement statement = db.cached(QStringLiteral("SELECT * FROM tracks WHERE ") + condition + QStringLiteral("\nORDER BY id\nLIMIT 1"));
    statement->bindAll(argument);
    if (!statement->step())
        return std::nullopt;
    return TrackRecord::fromRow(*statement);
}

std::optional<TrackRecord> recordWithPath(Connection& db, const QString& path)
{
    return recordWhere(db, QStringLiteral("path = ?"), path);
}

std::optional<TrackRecord> recordOfManagedFile(Connection& db, qint64 macTrackId)
{
    return recordWhere(db, QStringLiteral("path LIKE ?"), managedFilePattern(macTrackId));
}

bool fileExists(const QString& path)
{
    return QFileInfo::exists(path);
}

QString standardized(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString deviceLibraryCondition()
{
    return LibraryRepository::deviceLibraryTrackPathPredicate(std::nullopt);
}

// The size of the file at the path, none when there is none: the inventory's word for a file of its
// folder, the disk's otherwise.
std::optional<qint64> existingFileSize(const QString& path, const DeviceLibraryAudioInventory* inventory)
{
    const QFileInfo info(path);
    if (inventory && QDir::cleanPath(info.absolutePath()) == inventory->folder())
        return inventory->sizeOf(QDir::cleanPath(info.absoluteFilePath()));
    return info.exists() ? std::optional(info.size()) : std::nullopt;
}

// The marks of a track's audio on the phone, kept in music_index_sync_state: the hub's latest
// ("device_library_audio.<hub id>.hub") and the fetched file's ("….fetched"), each with the
// file's version in the same row where the hub sent one, so a sync reads and writes one row per
// mark. An earlier build kept the versions in rows of their own ("….hubVersion",
// "….fetchedVersion"): read while they are there, and folded into the marks' rows when next written.
constexpr QStringView kMarkPrefix = u"device_library_audio.";
constexpr QStringView kHubMark = u"hub";
constexpr QStringView kFetchedMark = u"fetched";
constexpr QStringView kOldHubVersion = u"hubVersion";
constexpr QStringView kOldFetchedVersion = u"fetchedVersion";

struct TrackMarks {
    std::optional<DeviceLibraryFileMark> hub;
    std::optional<DeviceLibraryFileMark> fetched;
    std::optional<QString> hubVersion;
    std::optional<QString> fetchedVersion;
    bool oldVersionRows = false;
};

QString markKey(qint64 macTrackId, QStringView which)
{
    return kMarkPrefix.toString() + QString::number(macTrackId) + u'.' + which.toString();
}

// Every track's marks, or one track's (its rows found by their keys' range, not by a scan).
QHash<qint64, TrackMarks> readMarks(Connection& db, std::optional<qint64> only = std::nullopt)
{
    QHash<qint64, TrackMarks> marks;
    QHash<qint64, std::pair<std::optional<QString>, std::optional<QString>>> oldVersions;
    const auto each = [&](const Statement& row) {
                    const QString key = row.text(0);
                    const QStringView rest = QStringView(key).sliced(kMarkPrefix.size());
                    const qsizetype dot = rest.indexOf(u'.');
                    const std::optional<qint64> id = dot > 0 ? Text::decimalInt64(rest.first(dot)) : std::nullopt;
                    if (!id)
                        return;
                    const QStringView which = rest.sliced(dot + 1);
                    if (which == kHubMark) {
                        TrackMarks& held = marks[*id];
                        held.hub = DeviceLibraryFileMark::fromText(row.text(1), &held.hubVersion);
                    } else if (which == kFetchedMark) {
                        TrackMarks& held = marks[*id];
                        held.fetched = DeviceLibraryFileMark::fromText(row.text(1), &held.fetchedVersion);
                    } else if (which == kOldHubVersion) {
                        oldVersions[*id].first = row.text(1);
                    } else if (which == kOldFetchedVersion) {
                        oldVersions[*id].second = row.text(1);
                    }
                };
    if (only) {
        // "<prefix><id>." up to "<prefix><id>/", the character after the dot.
        const QString from = kMarkPrefix.toString() + QString::number(*only) + u'.';
        db.fetchAll(QStringLiteral("SELECT key, value FROM music_index_sync_state WHERE key >= ? AND key < ?"), from,
                    kMarkPrefix.toString() + QString::number(*only) + u'/', each);
    } else {
        db.fetchAll(QStringLiteral("SELECT key, value FROM music_index_sync_state WHERE key LIKE ? ESCAPE '\\'"),
                    likeLiteral(kMarkPrefix.toString()) + u'%', each);
    }
    for (auto it = oldVersions.cbegin(); it != oldVersions.cend(); ++it) {
        TrackMarks& held = marks[it.key()];
        held.oldVersionRows = true;
        if (!held.hubVersion)
            held.hubVersion = it->first;
        if (!held.fetchedVersion)
            held.fetchedVersion = it->second;
    }
    return marks;
}

// A version comes only with its mark: without one there is nothing to tell the file by.
void storeMark(Connection& db, qint64 macTrackId, QStringView which, const std::optional<DeviceLibraryFileMark>& mark,
               const std::optional<QString>& version)
{
    if (mark)
        db.run(QStringLiteral("INSERT INTO music_index_sync_state(key, value) VALUES (?, ?)\n"
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
               markKey(macTrackId, which), mark->text(version));
    else
        db.run(QStringLiteral("DELETE FROM music_index_sync_state WHERE key = ?"), markKey(macTrackId, which));
}

void dropOldVersionRows(Connection& db, qint64 macTrackId)
{
    db.run(QStringLiteral("DELETE FROM music_index_sync_state WHERE key IN (?, ?)"), markKey(macTrackId, kOldHubVersion),
           markKey(macTrackId, kOldFetchedVersion));
}

void forgetMarks(Connection& db, qint64 macTrackId)
{
    db.run(QStringLiteral("DELETE FROM music_index_sync_state WHERE key IN (?, ?, ?, ?)"), markKey(macTrackId, kHubMark),
           markKey(macTrackId, kFetchedMark), markKey(macTrackId, kOldHubVersion), markKey(macTrackId, kOldFetchedVersion));
}

} // namespace

std::optional<qint64> macTrackIdFromDeviceLibraryPath(const QString& path)
{
    const QString prefix = MusicIndexTrackPayload::syncPathPrefix.toString();
    if (path.startsWith(prefix))
        return Text::decimalInt64(QStringView(path).mid(prefix.size()));
    return DeviceLibraryMediaStore::macTrackIdFromManagedAudioPath(path);
}

namespace {

// The rows of managed audio files by the name their file has before its first dot, as the pattern
// "%/DeviceLibraryMedia/audio/<id>.%" finds them (the marker in any letter case), the smallest row
// id per name. Read once and kept up to date by the writes of one transaction, so a snapshot's
// upserts make one pass over the library instead of one each.
class ManagedFileRows {
public:
    static ManagedFileRows read(Connection& db)
    {
        ManagedFileRows rows;
        db.fetchAll(QStringLiteral("SELECT id, path FROM tracks WHERE path LIKE '%/DeviceLibraryMedia/audio/%' ORDER BY id"),
                    [&](const Statement& row) { rows.add(row.columnInt64(0), row.text(1)); });
        return rows;
    }

    std::optional<qint64> rowOf(qint64 macTrackId) const
    {
        const auto found = m_rows.constFind(QString::number(macTrackId));
        return found == m_rows.cend() ? std::nullopt : std::optional<qint64>(*found);
    }

    // A row's path changed (or it was inserted, with an empty old path).
    void moved(qint64 rowId, const QString& oldPath, const QString& newPath)
    {
        for (const QString& name : names(oldPath))
            if (m_rows.value(name) == rowId)
                m_rows.remove(name);
        add(rowId, newPath);
    }

private:
    static QStringList names(const QString& path)
    {
        static const QString marker = QStringLiteral("/devicelibrarymedia/audio/");
        QStringList found;
        for (qsizetype at = path.indexOf(marker, 0, Qt::CaseInsensitive); at >= 0;
             at = path.indexOf(marker, at + 1, Qt::CaseInsensitive)) {
            const qsizetype from = at + marker.size();
            const qsizetype dot = path.indexOf(u'.', from);
            if (dot > from)
                found.append(path.mid(from, dot - from));
        }
        return found;
    }

    void add(qint64 rowId, const QString& path)
    {
        for (const QString& name : names(path)) {
            const auto existing = m_rows.constFind(name);
            if (existing == m_rows.cend() || *existing > rowId)
                m_rows.insert(name, rowId);
        }
    }

    QHash<QString, qint64> m_rows;
};

// The hub's word on each row's release ("" from a hub that names none). A snapshot's rows read
// what they hold once and write only the releases that change, one statement per release: a
// statement per row cost a 4,000-track first sync about a tenth of its time.
class HubReleases {
public:
    static HubReleases read(Connection& db)
    {
        HubReleases releases;
        db.fetchAll(QStringLiteral("SELECT id, hub_album_release FROM tracks WHERE hub_album_release IS NOT NULL"),
                    [&](const Statement& row) { releases.m_held.insert(row.columnInt64(0), row.text(1)); });
        return releases;
    }

    // True when the row's release changes.
    bool set(qint64 rowId, const QString& release)
    {
        const auto held = m_held.constFind(rowId);
        if (held != m_held.cend() && *held == release)
            return false;
        m_held.insert(rowId, release);
        m_changed[release].append(rowId);
        return true;
    }

    void write(Connection& db)
    {
        for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it)
            DatabaseChunking::forEachChunk(it.value(), [&](const QList<qint64>& chunk) {
                CachedStatement update = db.cached(QStringLiteral("UPDATE tracks SET hub_album_release = ? WHERE id IN (")
                                                   + DatabaseChunking::placeholders(chunk.size()) + u')');
                update->bind(1, it.key());
                update->bindInt64s(chunk, 2);
                update->run();
            });
        m_changed.clear();
    }

private:
    QHash<qint64, QString> m_held;
    QHash<QString, QList<qint64>> m_changed;
};

bool storeHubRelease(Connection& db, qint64 rowId, const QString& release, HubReleases* releases)
{
    if (releases)
        return releases->set(rowId, release);
    return db.run(QStringLiteral("UPDATE tracks SET hub_album_release = ? WHERE id = ? AND hub_album_release IS NOT ?"), release, rowId,
                  release) > 0;
}

// Stores the payload's row; the album titles whose rows changed (the old title too when it moved)
// go into changedTitles.
void upsertRow(Connection& db, const MusicIndexTrackPayload& payload, const QString& path, ManagedFileRows* managedFiles,
               QSet<QString>* changedTitles = nullptr, HubReleases* releases = nullptr)
{
    TrackRecord record;
    record.path = path;
    record.title = payload.title;
    record.artist = payload.artist;
    record.album = payload.album;
    record.durationSeconds = payload.durationSeconds;
    record.trackNumber = payload.trackNumber;
    record.discNumber = payload.discNumber;
    record.year = payload.year;
    record.genre = payload.genre;
    record.composer = payload.composer;
    record.rating = payload.rating;
    record.playCount = payload.playCount;
    // A peer's names enter as a scan's do.
    record.canonicalizeNames();

    std::optional<TrackRecord> found = recordWithPath(db, path);
    if (!found)
        found = recordWithPath(db, payload.syncPlaceholderPath());
    if (!found) {
        if (!managedFiles)
            found = recordOfManagedFile(db, payload.macTrackId);
        else if (const std::optional<qint64> row = managedFiles->rowOf(payload.macTrackId))
            found = TrackRecord::fetchOne(db, *row);
    }
    if (found) {
        record.id = found->id;
        // The phone's own plays are never lost, and its rating stands until the hub sends one.
        record.playCount = std::max(found->playCount, payload.playCount);
        if (!payload.rating)
            record.rating = found->rating;
        record.lastPlayedAt = found->lastPlayedAt;
    }
    if (found) {
        // A row the payload leaves as it was is not written again; it keeps its browse keys and the
        // headliner its album's refresh gave it.
        record.browseArtistId = found->browseArtistId;
        record.browseAlbumId = found->browseAlbumId;
        record.browseAlbumDisplayArtist = found->browseAlbumDisplayArtist;
        if (record == *found) {
            if (storeHubRelease(db, *found->id, payload.albumRelease, releases) && changedTitles)
                changedTitles->insert(found->album);
            return;
        }
        record.browseArtistId.reset();
        record.browseAlbumId.reset();
        record.browseAlbumDisplayArtist = LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(record);
        record.update(db);
        if (changedTitles)
            changedTitles->insert(found->album);
    } else {
        record.browseAlbumDisplayArtist = LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(record);
        record.insert(db);
    }
    storeHubRelease(db, *record.id, payload.albumRelease, releases);
    if (changedTitles)
        changedTitles->insert(record.album);
    if (managedFiles)
        managedFiles->moved(*record.id, found ? found->path : QString(), record.path);
}

} // namespace

void upsertDeviceLibraryTrackRow(Connection& db, const MusicIndexTrackPayload& payload, const QString& path)
{
    upsertRow(db, payload, path, nullptr);
}

void upsertDeviceLibraryTrack(Connection& db, const MusicIndexTrackPayload& payload, const QString& path)
{
    upsertDeviceLibraryTrackRow(db, payload, path);
    const QSet<QString> titles{payload.album};
    LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
    LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
}

int removeOrphanDeviceLibraryTracks(Connection& db, const QSet<qint64>& keepingMacIds, const DeviceLibraryMediaStore* mediaStore,
                                    DeviceLibraryAudioInventory* inventory)
{
    QList<std::pair<qint64, QString>> candidates;
    QSet<qint64> seen;
    db.fetchAll(QStringLiteral("SELECT id, path FROM tracks WHERE path LIKE ? ESCAPE '\\'"),
                likeLiteral(MusicIndexTrackPayload::syncPathPrefix.toString()) + u'%', [&](const Statement& row) {
                    if (row.isNull(0) || row.isNull(1))
                        return;
                    if (!seen.contains(row.columnInt64(0))) {
                        seen.insert(row.columnInt64(0));
                        candidates.append({row.columnInt64(0), row.text(1)});
                    }
                });
    if (mediaStore) {
        db.fetchAll(QStringLiteral("SELECT id, path FROM tracks"), [&](const Statement& row) {
            if (row.isNull(0) || row.isNull(1) || seen.contains(row.columnInt64(0)))
                return;
            const QString path = row.text(1);
            if (mediaStore->isManagedAudioPath(path)) {
                seen.insert(row.columnInt64(0));
                candidates.append({row.columnInt64(0), path});
            }
        });
    }
    std::optional<DeviceLibraryAudioInventory> listed;
    if (mediaStore && !inventory && !candidates.isEmpty())
        inventory = &listed.emplace(mediaStore->inventory());
    int removed = 0;
    for (const auto& [id, path] : candidates) {
        const std::optional<qint64> macId = macTrackIdFromDeviceLibraryPath(path);
        if (!macId || keepingMacIds.contains(*macId))
            continue;
        db.run(QStringLiteral("DELETE FROM tracks WHERE id = ?"), id);
        forgetMarks(db, *macId);
        if (mediaStore)
            mediaStore->removeAudio(*macId, *inventory);
        ++removed;
    }
    return removed;
}

void refreshBrowseFacetsAfterDeviceLibraryApply(Connection& db)
{
    if (!LibraryRepository::browseForeignKeysTablesExist(db) || !TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return;
    QList<qint64> ids;
    db.fetchAll(QStringLiteral("SELECT id FROM tracks WHERE ") + deviceLibraryCondition(),
                [&](const Statement& row) { ids.append(row.columnInt64(0)); });
    if (!ids.isEmpty())
        LibraryRepository::materializeBrowseForeignKeys(db, ids);
}

namespace {

int repairStalePaths(Connection& db, const DeviceLibraryMediaStore& mediaStore, const DeviceLibraryAudioInventory* inventory)
{
    const QHash<qint64, QString> files = inventory ? inventory->files() : mediaStore.existingAudioURLs();
    const QHash<qint64, TrackMarks> marks = readMarks(db);
    QList<std::pair<qint64, QString>> rows;
    db.fetchAll(QStringLiteral("SELECT id, path FROM tracks WHERE ") + deviceLibraryCondition(),
                [&](const Statement& row) { rows.append({row.columnInt64(0), row.text(1)}); });
    int repaired = 0;
    for (const auto& [id, path] : rows) {
        if (existingFileSize(path, inventory))
            continue;
        const std::optional<qint64> macId = macTrackIdFromDeviceLibraryPath(path);
        if (!macId)
            continue;
        const auto file = files.constFind(*macId);
        if (file == files.cend())
            continue;
        // A row still waiting for its file is bound only to one whose fetch was recorded: a file put in
        // the folder by a run stopped before it bound the row may be of a version the hub has since
        // replaced (its size kept), and would be kept as the hub's for good. It is fetched again.
        if (path.startsWith(MusicIndexTrackPayload::syncPathPrefix) && !marks.value(*macId).fetched)
            continue;
        db.run(QStringLiteral("UPDATE tracks SET path = ? WHERE id = ?"), standardized(*file), id);
        ++repaired;
    }
    return repaired;
}

} // namespace

MusicIndexApplyResult applyDeviceLibrarySnapshot(const QList<MusicIndexChange>& snapshot,
                                                 const std::shared_ptr<LibraryDatabase>& database,
                                                 const DeviceLibraryMediaStore* mediaStore, DeviceLibraryAudioInventory* inventory)
{
    QList<MusicIndexTrackPayload> payloads;
    for (const MusicIndexChange& change : snapshot) {
        if (change.entityKind != MusicIndexEntityKind::track || change.isTombstone)
            continue;
        try {
            payloads.append(MusicIndexTrackPayload::fromJson(change.payloadJSON.toUtf8()));
        } catch (const JsonDecodingError&) {
            // Passed over: the hub sent something this build cannot read.
        }
    }
    QSet<qint64> keep;
    for (const MusicIndexTrackPayload& payload : payloads)
        keep.insert(payload.macTrackId);
    DatabasePool& pool = *database->dbWriter;
    // The rows go in one write with the browse facets of the albums whose rows changed, refreshed
    // once for all their titles: a commit waits for the disk, so one per row made a 4,000-track
    // snapshot take seconds, and a title none of whose rows changed has nothing new to refresh.
    std::optional<DeviceLibraryAudioInventory> listed;
    if (mediaStore && !inventory)
        inventory = &listed.emplace(mediaStore->inventory());
    const QHash<qint64, QString> files = inventory ? inventory->files() : QHash<qint64, QString>();
    QList<QString> paths;
    paths.reserve(payloads.size());
    for (const MusicIndexTrackPayload& payload : payloads) {
        const auto file = files.constFind(payload.macTrackId);
        paths.append(file != files.cend() ? standardized(*file) : payload.syncPlaceholderPath());
    }
    pool.write([&](Connection& db) {
        QSet<QString> titles;
        ManagedFileRows managedFiles = ManagedFileRows::read(db);
        const QHash<qint64, TrackMarks> marks = readMarks(db);
        HubReleases releases = HubReleases::read(db);
        // A file in the media folder whose fetch was never recorded, and that no row holds yet, was
        // put there by a run stopped before it bound the row: it may be of a version the hub has
        // since replaced with its size kept. The row waits for it to be fetched again.
        for (qsizetype i = 0; i < payloads.size(); ++i)
            if (paths[i] != payloads[i].syncPlaceholderPath() && !marks.value(payloads[i].macTrackId).fetched
                && !recordWithPath(db, paths[i]))
                paths[i] = payloads[i].syncPlaceholderPath();
        for (qsizetype i = 0; i < payloads.size(); ++i) {
            upsertRow(db, payloads[i], paths[i], &managedFiles, &titles, &releases);
            const MusicIndexTrackPayload& payload = payloads[i];
            const TrackMarks held = marks.value(payload.macTrackId);
            // A file fetched before versions were sent is taken to be of the first version the hub
            // names while its mark is the fetched one: its later rewrites are then seen.
            const std::optional<QString> fetchedVersion =
                payload.fileVersion && !held.fetchedVersion && held.fetched && held.fetched == payload.fileMark ? payload.fileVersion
                                                                                                                : held.fetchedVersion;
            if (held.oldVersionRows || held.hub != payload.fileMark || held.hubVersion != payload.fileVersion)
                storeMark(db, payload.macTrackId, kHubMark, payload.fileMark, payload.fileVersion);
            if (held.oldVersionRows || fetchedVersion != held.fetchedVersion)
                storeMark(db, payload.macTrackId, kFetchedMark, held.fetched, fetchedVersion);
            if (held.oldVersionRows)
                dropOldVersionRows(db, payload.macTrackId);
        }
        releases.write(db);
        LibraryRepository::finalizeBrowseAlbumFacets(db, titles);
    });
    MusicIndexApplyResult result;
    result.upsertedTracks = int(payloads.size());
    result.removedTracks = pool.write([&](Connection& db) { return removeOrphanDeviceLibraryTracks(db, keep, mediaStore, inventory); });
    pool.write([&](Connection& db) { refreshBrowseFacetsAfterDeviceLibraryApply(db); });
    if (mediaStore)
        pool.write([&](Connection& db) { return repairStalePaths(db, *mediaStore, inventory); });
    return result;
}

MusicIndexApplyResult clearDeviceLibraryCorpus(const std::shared_ptr<LibraryDatabase>& database,
                                               const DeviceLibraryMediaStore* mediaStore)
{
    MusicIndexApplyResult result;
    result.removedTracks = database->dbWriter->write([&](Connection& db) {
        const int removed = removeOrphanDeviceLibraryTracks(db, {}, mediaStore);
        db.run(QStringLiteral("DELETE FROM music_index_sync_state WHERE key LIKE ? ESCAPE '\\'"), likeLiteral(kMarkPrefix.toString()) + u'%');
        return removed;
    });
    if (mediaStore)
        mediaStore->removeAllAudio();
    return result;
}

void bindLocalAudioFile(qint64 macTrackId, const QString& filePath, const std::shared_ptr<LibraryDatabase>& database,
                        const std::optional<DeviceLibraryFileMark>& fetchedMark, const std::optional<QString>& fetchedVersion)
{
    database->dbWriter->write([&](Connection& db) {
        std::optional<TrackRecord> row = recordWithPath(db, MusicIndexTrackPayload::syncPlaceholderPath(macTrackId));
        if (!row)
            row = recordWithPath(db, filePath);
        if (!row)
            row = recordOfManagedFile(db, macTrackId);
        if (!row)
            return;
        row->path = filePath;
        row->update(db);
        storeMark(db, macTrackId, kFetchedMark, fetchedMark, fetchedVersion);
        dropOldVersionRows(db, macTrackId);
    });
}

QList<qint64> macTrackIdsNeedingAudio(const std::shared_ptr<LibraryDatabase>& database, const DeviceLibraryMediaStore& mediaStore,
                                      const DeviceLibraryAudioInventory* inventory)
{
    const QString audioFolder = mediaStore.audioDirectoryURL();
    QList<qint64> ids;
    database->dbWriter->read([&](Connection& db) {
        const QHash<qint64, TrackMarks> marks = readMarks(db);
        db.fetchAll(QStringLiteral("SELECT path FROM tracks\nWHERE path LIKE ? ESCAPE '\\'\nOR path LIKE ? ESCAPE '\\'"),
                    likeLiteral(MusicIndexTrackPayload::syncPathPrefix.toString()) + u'%',
                    likeLiteral(audioFolder) + QStringLiteral("/%"), [&](const Statement& row) {
                        if (row.isNull(0))
                            return;
                        const QString path = row.text(0);
                        const std::optional<qint64> macId = macTrackIdFromDeviceLibraryPath(path);
                        if (!macId)
                            return;
                        if (path.startsWith(MusicIndexTrackPayload::syncPathPrefix)) {
                            ids.append(*macId);
                            return;
                        }
                        const std::optional<qint64> size = existingFileSize(path, inventory);
                        const TrackMarks mark = marks.value(*macId);
                        // A file fetched before marks were kept is the hub's while its size is; one
                        // fetched since, while its size is still the fetched one's (a cut copy is not).
                        // And one rewritten on the hub with its size and time kept is not of the version fetched.
                        if (!size || (mark.hub && (mark.fetched ? *mark.fetched != *mark.hub || *size != mark.fetched->size : *size != mark.hub->size))
                            || (mark.hubVersion && mark.fetchedVersion && *mark.hubVersion != *mark.fetchedVersion))
                            ids.append(*macId);
                    });
    });
    std::sort(ids.begin(), ids.end());
    return ids;
}

QHash<qint64, DeviceLibraryFileMark> hubFileMarks(const std::shared_ptr<LibraryDatabase>& database)
{
    QHash<qint64, DeviceLibraryFileMark> hub;
    database->dbWriter->read([&](Connection& db) {
        const QHash<qint64, TrackMarks> marks = readMarks(db);
        for (auto it = marks.cbegin(); it != marks.cend(); ++it)
            if (it->hub)
                hub.insert(it.key(), *it->hub);
    });
    return hub;
}

std::optional<DeviceLibraryPartialAudio> unsettledCopyOf(qint64 macTrackId, const std::shared_ptr<LibraryDatabase>& database,
                                                         const DeviceLibraryMediaStore& mediaStore,
                                                         const DeviceLibraryAudioInventory* inventory)
{
    // A track with no file (most of those a sync fetches) is passed without a read of the library.
    const std::optional<QString> path = inventory ? inventory->fileOf(macTrackId) : mediaStore.existingAudioURL(macTrackId);
    if (!path)
        return std::nullopt;
    const TrackMarks mark = database->dbWriter->read([&](Connection& db) { return readMarks(db, macTrackId).value(macTrackId); });
    if (!mark.hub || mark.hub->size <= 0 || !mark.fetched || *mark.hub != *mark.fetched || !mark.hubVersion || !mark.fetchedVersion
        || *mark.fetchedVersion != DeviceLibraryFileMark::unsettledVersion(*mark.hubVersion) || existingFileSize(*path, inventory) != mark.hub->size)
        return std::nullopt;
    const QString version = DeviceLibraryMediaStore::storableVersion(*mark.hubVersion);
    if (version.isEmpty())
        return std::nullopt;
    return DeviceLibraryPartialAudio{*path, macTrackId, *mark.hub, DeviceLibraryMediaStore::normalizedExtension(QFileInfo(*path).suffix()),
                                     mark.hub->size, version, true};
}

int repairStaleDeviceLibraryAudioPaths(const std::shared_ptr<LibraryDatabase>& database, const DeviceLibraryMediaStore& mediaStore,
                                       const DeviceLibraryAudioInventory* inventory)
{
    return database->dbWriter->write([&](Connection& db) { return repairStalePaths(db, mediaStore, inventory); });
}

std::optional<QString> resolvedDeviceLibraryPlaybackPath(const QString& path, const DeviceLibraryMediaStore& mediaStore)
{
    if (fileExists(path))
        return path;
    const std::optional<qint64> macId = macTrackIdFromDeviceLibraryPath(path);
    if (!macId)
        return std::nullopt;
    const std::optional<QString> file = mediaStore.existingAudioURL(*macId);
    if (!file)
        return std::nullopt;
    return standardized(*file);
}

} // namespace kavro::MusicIndexLibraryApplicator
