/*
 * Turns a set of track ids into the changes a sync sends, or into a digest that tells whether
 * those changes would differ. Both walk the ids in ascending order and read the database before
 * they look at files. snapshotDigest collects a stamp per file, and exportSnapshot can take that
 * digest back, so that the payloads carry the very stamps that were hashed. Stamps found changed
 * are kept as text rows in music_index_sync_state, which keptFileStamps reads back by path.
 */
#include "LibraryCore/Sync/DeviceLibraryMusicIndexExporter.h"

#include <algorithm>
#include <cstring>
#include <QCryptographicHash>
#include <QtEndian>

#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/HubFileLooks.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"

namespace kavro::DeviceLibraryMusicIndexExporter {

namespace {

constexpr QStringView kStampPrefix = u"file_stamp.";
// The key after the last of the prefix's: '/' follows '.'.
constexpr QStringView kStampPrefixEnd = u"file_stamp/";

// Four decimal numbers in the order stampFromText reads them: size 10, modified 20, inode 30 and
// status change 40 give "10 20 30 40".
QString stampText(const DeviceLibraryFileStamp& stamp)
{
    return QStringLiteral("%1 %2 %3 %4").arg(stamp.mark.size).arg(stamp.mark.modifiedMs).arg(stamp.inode).arg(stamp.statusChangedNs);
}

std::optional<DeviceLibraryFileStamp> stampFromText(const QString& text)
{
    const QStringList fields = text.split(u' ');
    if (fields.size() != 4)
        return std::nullopt;
    // A failed conversion returns 0, which is also a valid number, so each field needs its own
    // flag.
    bool ok[4] = {};
    DeviceLibraryFileStamp stamp{{fields[0].toLongLong(&ok[0]), fields[1].toLongLong(&ok[1])}, fields[2].toULongLong(&ok[2]),
                                 fields[3].toLongLong(&ok[3])};
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || stamp.mark.size < 0)
        return std::nullopt;
    return stamp;
}

// The indices in changed point into both paths and looked.stamps, so paths must be the same list,
// in the same order, that was given to the looks.
void writeStamps(const std::shared_ptr<LibraryDatabase>& database, const QStringList& paths, const HubFileLooks::Stamps& looked)
{
    database->dbWriter->write([&](Connection& db) {
        for (const qsizetype at : looked.changed) {
            const QString key = kStampPrefix.toString() + paths[at];
            // A changed entry without a stamp removes its row, so keptFileStamps does not bring
            // the older stamp back after a restart.
            if (const std::optional<DeviceLibraryFileStamp>& stamp = looked.stamps[at])
                db.run(QStringLiteral("INSERT INTO music_index_sync_state(key, value) VALUES (?, ?)\n"
                                      "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                       key, stampText(*stamp));
            else
                db.run(QStringLiteral("DELETE FROM music_index_sync_state WHERE key = ?"), key);
        }
    });
}

// A QSet has no fixed iteration order; sorting gives equal sets the same list, which the order of
// the changes and the digest both rest on.
QList<qint64> ascending(const QSet<qint64>& ids)
{
    QList<qint64> sorted(ids.cbegin(), ids.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

} // namespace

QList<MusicIndexChange> exportSnapshot(const QString& deviceId, const std::shared_ptr<LibraryDatabase>& database)
{
    return exportSnapshot(DeviceLibraryStore(database).resolvedTrackIds(deviceId), database);
}

QList<MusicIndexChange> exportSnapshot(const QSet<qint64>& resolved, const std::shared_ptr<LibraryDatabase>& database,
                                       const SnapshotDigest* digest)
{
    if (resolved.isEmpty())
        return {};
    const QHash<qint64, Track> tracks = LibraryRepository(database).fetchTracks(resolved);
    const QHash<qint64, QString> releases =
        database->dbWriter->read([&](Connection& db) { return DeviceLibraryStore::browseAlbumReleases(db, resolved); });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<MusicIndexChange> changes;
    changes.reserve(tracks.size());
    for (qint64 id : ascending(resolved)) {
        // Ids without a row are skipped, so the result can be shorter than resolved.
        const auto track = tracks.constFind(id);
        if (track == tracks.cend())
            continue;
        MusicIndexTrackPayload payload = MusicIndexTrackPayload::fromTrack(*track);
        payload.albumRelease = releases.value(id);
        // With a digest, an id it holds no stamp for counts as a file without one and is not
        // looked at again, so payload and digest agree even if the file appears in between.
        const std::optional<DeviceLibraryFileStamp> stamp =
            digest ? (digest->fileStamps.contains(id) ? std::optional(digest->fileStamps.value(id)) : std::nullopt)
                   : DeviceLibraryFileStamp::of(track->path);
        if (stamp) {
            payload.fileMark = stamp->mark;
            payload.fileVersion = stamp->versionText();
        }
        changes.append(MusicIndexChange{
            .id = 0,
            .entityKind = MusicIndexEntityKind::track,
            .entityId = QString::number(id),
            .revision = 1,
            .updatedAt = now,
            .isTombstone = false,
            .payloadJSON = QString::fromUtf8(payload.jsonBytes()),
        });
    }
    return changes;
}

SnapshotDigest snapshotDigest(const QSet<qint64>& resolved, const std::shared_ptr<LibraryDatabase>& database, HubFileLooks* looks)
{
    // The columns a payload is made of, each value written with its type and length so that no two
    // different rows read alike, then the file's mark; hashed once, in id order.
    static const QString columns = QStringLiteral("id, title, artist, album, duration_seconds, track_number, disc_number, year, genre, "
                                                  "composer, rating, play_count, browse_album_release, path");
    // Zero-based place of path in columns. Columns 0 to 12 are hashed, while the path only serves
    // to find the file. Adding or moving a column means checking this and the test for column 4.
    constexpr int kPathColumn = 13;
    SnapshotDigest result;
    QByteArray rows;
    // A tag byte and eight big-endian bytes, so the digest does not depend on the machine's byte
    // order. A null adds 9 bytes; the text "ab" adds 't', the length 2 and its two bytes, 11 in
    // all.
    const auto addNumber = [&](char type, quint64 bits) {
        char bytes[9] = {type};
        qToBigEndian(bits, bytes + 1);
        rows.append(bytes, sizeof bytes);
    };
    // The files are looked at once the rows are read: no look holds the database.
    struct Row {
        qint64 id;
        qsizetype end; // of its columns in rows
        std::optional<QString> path;
    };
    QList<Row> read;
    read.reserve(resolved.size());
    database->dbWriter->read([&](Connection& db) {
        // Ascending ids cut into chunks, with ORDER BY inside each, give one id order across all
        // rows however many chunks there are.
        DatabaseChunking::forEachChunk(ascending(resolved), [&](const QList<qint64>& chunk) {
            CachedStatement statement = db.cached(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM tracks WHERE id IN (")
                                                  + DatabaseChunking::placeholders(chunk.size()) + QStringLiteral(") ORDER BY id"));
            statement->bindInt64s(chunk);
            while (statement->step()) {
                ++result.trackCount;
                for (int column = 0; column < kPathColumn; ++column) {
                    if (statement->isNull(column)) {
                        addNumber('n', 0);
                    } else if (column == 4) {
                        const double seconds = statement->columnDouble(column);
                        quint64 bits;
                        std::memcpy(&bits, &seconds, sizeof bits);
                        addNumber('d', bits);
                    } else if (const std::optional<std::string_view> text = statement->optionalUtf8(column)) {
                        // The length comes first so that neighbouring texts cannot run together:
                        // "ab", "c" and "a", "bc" would otherwise add the same letters.
                        addNumber('t', text->size());
                        rows.append(text->data(), qsizetype(text->size()));
                    }
                }
                // rows.size() is where this row's bytes stop and the next row's start. Two rows of
                // 150 and 140 bytes store 150 and 290.
                read.append(Row{statement->columnInt64(0), rows.size(),
                                statement->isNull(kPathColumn) ? std::nullopt : std::optional(statement->text(kPathColumn))});
            }
        });
    });
    QList<std::optional<DeviceLibraryFileStamp>> stamps;
    if (looks) {
        QStringList paths;
        // Leads from a place in paths back to its row: if the second of three rows has no path, at
        // holds 0 and 2, and looked.stamps[1] belongs to row 2.
        QList<qsizetype> at;
        for (qsizetype i = 0; i < read.size(); ++i)
            if (read[i].path) {
                paths.append(*read[i].path);
                at.append(i);
            }
        const HubFileLooks::Stamps looked = looks->stamps(paths);
        if (!looked.changed.isEmpty()) {
            try {
                writeStamps(database, paths, looked);
            } catch (const std::exception&) {
                // Kept in memory still: only a restart with a silent disk misses them.
            }
        }
        stamps.resize(read.size());
        for (qsizetype i = 0; i < at.size(); ++i)
            stamps[at[i]] = looked.stamps[i];
        result.uncheckedFiles = looked.unchecked;
    } else {
        stamps.reserve(read.size());
        for (const Row& row : std::as_const(read))
            stamps.append(row.path ? DeviceLibraryFileStamp::of(*row.path) : std::nullopt);
    }
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    qsizetype from = 0;
    for (qsizetype i = 0; i < read.size(); ++i) {
        hash.addData(QByteArrayView(rows).sliced(from, read[i].end - from));
        from = read[i].end;
        const std::optional<DeviceLibraryFileStamp>& stamp = stamps[i];
        QByteArray marks;
        const auto addMark = [&](char type, quint64 bits) {
            char bytes[9] = {type};
            qToBigEndian(bits, bytes + 1);
            marks.append(bytes, sizeof bytes);
        };
        // A file without a stamp is hashed as a size of all ones and time 0, which keeps it apart
        // from an empty file of size 0.
        addMark('m', stamp ? quint64(stamp->mark.size) : ~quint64(0));
        addMark('m', stamp ? quint64(stamp->mark.modifiedMs) : 0);
        if (stamp) {
            // The version's numbers, not its text: a no-op sync makes none.
            addMark('v', stamp->inode);
            addMark('v', quint64(stamp->statusChangedNs));
            result.fileStamps.insert(read[i].id, *stamp);
            result.fileBytes += stamp->mark.size;
        }
        hash.addData(marks);
    }
    result.digest = hash.result();
    return result;
}

QHash<QString, std::optional<DeviceLibraryFileStamp>> keptFileStamps(const std::shared_ptr<LibraryDatabase>& database)
{
    QHash<QString, std::optional<DeviceLibraryFileStamp>> kept;
    database->dbWriter->write([&](Connection& db) {
        // substr counts from 1: the prefix has 11 characters, so the path starts at 12. Without IS
        // NOT NULL, a single null path would keep NOT IN from ever being true, and no row would be
        // dropped.
        db.run(QStringLiteral("DELETE FROM music_index_sync_state WHERE key >= ? AND key < ?"
                              " AND substr(key, ?) NOT IN (SELECT path FROM tracks WHERE path IS NOT NULL)"),
               kStampPrefix.toString(), kStampPrefixEnd.toString(), qint64(kStampPrefix.size() + 1));
        db.fetchAll(QStringLiteral("SELECT key, value FROM music_index_sync_state WHERE key >= ? AND key < ?"), kStampPrefix.toString(),
                    kStampPrefixEnd.toString(), [&](const Statement& row) {
                        // A value that does not parse is left out of the result, so its path reads
                        // as having no kept stamp; the row itself stays.
                        if (const std::optional<DeviceLibraryFileStamp> stamp = stampFromText(row.text(1)))
                            kept.insert(row.text(0).mid(kStampPrefix.size()), stamp);
                    });
    });
    return kept;
}

} // namespace kavro::DeviceLibraryMusicIndexExporter
