// Metadata patch application: the one road by which metadata fixes reach the tracks table, with
// one audit row per changed track when the caller asks for an audit trail.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <algorithm>
#include <QDateTime>

#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Metadata/MetadataLowRiskApply.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Repository/FileWriteJournalRows.h"
#include "LibraryCore/Repository/RepositoryRows.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/AudioMetadataWriter.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Support/Error.h"

namespace kavro {

namespace {

// Genre and composer trimmed (a blank one stays present, as an empty text); what is applied and
// what the audit row records.
TrackMetadataPatch normalizedNarrowPatch(TrackMetadataPatch patch)
{
    if (patch.genre)
        patch.genre = Text::trimmed(*patch.genre);
    if (patch.composer)
        patch.composer = Text::trimmed(*patch.composer);
    return patch;
}

// Applies one item inside the caller's write transaction. Returns false when skipped (nothing to
// change, or no such track). When the item moved what the album's headliner is made of, the album
// titles before and after go into touchedAlbums.
bool applyOneMetadataPatch(const MetadataPatchItem& item, Connection& db,
                           const std::optional<MetadataPatchApplyAuditContext>& auditContext, const QDateTime& appliedAt,
                           QSet<QString>& touchedAlbums)
{
    // What is applied is also what the audit row records.
    const MetadataPatchItem applied{.trackId = item.trackId, .patch = normalizedNarrowPatch(item.patch),
                                    .canonicalPatch = item.canonicalPatch};
    if (applied.materiallyEmpty())
        return false;

    std::optional<TrackRecord> row = TrackRecord::fetchOne(db, item.trackId);
    if (!row)
        return false;
    const QString priorTrackJson = MetadataPatchAuditCoding::encodePriorTrack(*row);
    const TrackRecord before = *row;
    applied.applyTo(*row);
    row->canonicalizeNames();
    row->update(db);
    if (RepositoryRows::browseAlbumInputsDiffer(before, *row)) {
        touchedAlbums.insert(before.album);
        touchedAlbums.insert(row->album);
    }

    if (auditContext) {
        MetadataPatchAuditRecord audit{
            .batchId = auditContext->batchId,
            .appliedAt = appliedAt,
            .source = auditContext->source,
            .trackId = item.trackId,
            .priorTrackJson = priorTrackJson,
            .appliedPatchJson = MetadataPatchAuditCoding::encodePatchItem(applied),
            .requestedEmbeddedFileWrite = auditContext->requestedEmbeddedFileWrite,
        };
        audit.insert(db);
    }
    return true;
}

// The write the batch owes the item's file, when the track exists and its file takes tag writes
// (FLAC and Ogg are indexed only: nothing is owed them).
void journalFileTagWrite(Connection& db, const QString& batchId, const QDateTime& queuedAt, const MetadataPatchItem& item)
{
    CachedStatement path = db.cached(QStringLiteral("SELECT path FROM tracks WHERE id = ?"));
    path->bind(1, item.trackId);
    if (!path->step() || !AudioMetadataWriter::acceptsTagWrites(path->text(0)))
        return;
    db.run(QStringLiteral("INSERT OR REPLACE INTO metadata_file_write_journal (batch_id, track_id, queued_at, patch_json)\n"
                          "VALUES (?, ?, ?, ?)"),
           batchId, item.trackId, RecordRow::dateValue(queuedAt), MetadataPatchAuditCoding::encodePatchItem(item));
}

// Gives every track without canonical tags its stored ones. Only the tags and the columns they are
// completed from are read; a track whose columns changed since it was loaded is read again whole.
void completeStoredCanonicalTags(Connection& db, QList<Track>& tracks)
{
    QHash<qint64, qsizetype> positionsWithoutTags;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        if (!tracks[i].canonicalTags)
            positionsWithoutTags.insert(tracks[i].id, i);
    }
    static const QString columns = QStringLiteral(
        "SELECT id, canonical_tags, title, artist, album, genre, composer, year, track_number, disc_number FROM tracks");
    QSet<qint64> changedSinceLoad;
    const auto take = [&](const Statement& row) {
        const auto position = positionsWithoutTags.constFind(row.columnInt64(0));
        if (position == positionsWithoutTags.constEnd())
            return;
        Track& track = tracks[*position];
        const auto optionalInt = [&](int column) {
            const std::optional<qint64> value = row.optionalInt64(column);
            return value ? std::optional<int>(int(*value)) : std::nullopt;
        };
        if (row.text(2) != track.title || row.text(3) != track.artist || row.text(4) != track.album
            || row.optionalText(5) != track.genre || row.optionalText(6) != track.composer || optionalInt(7) != track.year
            || optionalInt(8) != track.trackNumber || optionalInt(9) != track.discNumber) {
            changedSinceLoad.insert(track.id);
            return;
        }
        track.canonicalTags = CanonicalTrackTags::resolving(row.optionalText(1), track);
    };
    // Most of the library (the whole-library load of the post-index road): one pass in table order
    // beats a lookup per track. A few tracks: 400 ids to a statement.
    const qint64 rowCount = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")).value_or(0);
    if (positionsWithoutTags.size() * 4 >= rowCount) {
        db.fetchAll(columns, take);
    } else {
        DatabaseChunking::forEachChunk(positionsWithoutTags.keys(), [&](const QList<qint64>& chunk) {
            CachedStatement statement =
                db.cached(columns + QStringLiteral(" WHERE id IN (") + DatabaseChunking::placeholders(chunk.size()) + u')');
            statement->bindInt64s(chunk);
            while (statement->step())
                take(*statement);
        });
    }
    for (const TrackRecord& record : LibraryRepository::fetchTrackRecords(db, changedSinceLoad)) {
        Track& track = tracks[positionsWithoutTags.value(record.id.value_or(0))];
        const std::optional<qint64> copy = track.linkedKavroCopyTrackId;
        track = RepositoryRows::trackFromRecord(record);
        track.linkedKavroCopyTrackId = copy;
    }
}

} // namespace

void LibraryRepository::completeWithStoredCanonicalTags(QList<Track>& tracks) const
{
    if (std::any_of(tracks.cbegin(), tracks.cend(), [](const Track& track) { return !track.canonicalTags; }))
        m_db->dbWriter->read([&](Connection& db) { completeStoredCanonicalTags(db, tracks); });
}

int LibraryRepository::applyLowRiskAutoFixes(QList<Track> tracks)
{
    const LibraryMetadataAnalyzer analyzer = LibraryMetadataAnalyzer::forFolders(allLibraryFolders());
    return applyLowRiskAutoFixes(std::move(tracks), [&analyzer, this](const QList<Track>& analysed) {
        return sparingTypedMetadataValues(analyzer.analyze(analysed, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, {}),
                                          analysed);
    });
}

int LibraryRepository::applyLowRiskAutoFixes(QList<Track> tracks, const LowRiskAnalysis& analysis)
{
    // The rules that set whole artist lists or album artists build them from the tags, and the
    // apply replaces the stored lists: tracks loaded without their tags (a large audit load) would
    // have them rebuilt from the hot columns alone. Such tracks get their stored tags first.
    completeWithStoredCanonicalTags(tracks);
    const QList<MetadataPatchItem> items = MetadataLowRiskApply::mergedPatchItems(analysis(tracks));
    if (items.isEmpty())
        return 0;
    applyMetadataPatches(items, MetadataPatchApplyAuditContext::newBatch(QStringLiteral("post_index_low_risk"), false));
    return static_cast<int>(items.size());
}

void LibraryRepository::applyMetadataPatches(const QList<MetadataPatchItem>& items,
                                             const std::optional<MetadataPatchApplyAuditContext>& auditContext,
                                             const QList<MetadataPatchItem>& fileWrites)
{
    QList<MetadataPatchItem> material;
    material.reserve(items.size());
    for (const MetadataPatchItem& item : items) {
        if (!item.materiallyEmpty())
            material.append(item);
    }
    if (material.isEmpty() && fileWrites.isEmpty())
        return;
    if (!fileWrites.isEmpty() && !auditContext)
        throw Error(QStringLiteral("A batch that owes file writes needs its batch id."));

    const QDateTime appliedAt =
        auditContext && auditContext->appliedAt ? *auditContext->appliedAt : QDateTime::currentDateTimeUtc();
    QSet<QString> touchedAlbums;
    m_db->dbWriter->write([&](Connection& db) {
        touchedAlbums.clear();
        QSet<qint64> written;
        for (const MetadataPatchItem& item : fileWrites)
            written.insert(item.trackId);
        for (const MetadataPatchItem& item : std::as_const(material)) {
            applyOneMetadataPatch(item, db, auditContext, appliedAt, touchedAlbums);
            // A save to the library alone replaces what an earlier save still owes the file in the
            // same fields: that write would put the value the user has since replaced into the file.
            if (!written.contains(item.trackId))
                FileWriteJournalRows::stripFields(db, item.trackId, MetadataRepairAggregation::touchedFacadeKeys(item));
        }
        for (const MetadataPatchItem& item : fileWrites)
            journalFileTagWrite(db, auditContext->batchId, appliedAt, item);
        // A headliner depends only on the tracks of its album title: the albums the patch touched
        // before and after are all that can have moved.
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, touchedAlbums);
        // A changed artist or album must also move the track's browse keys: left alone they would
        // keep it under its old album in the joined browse lists.
        materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, touchedAlbums);
    });
    if (!touchedAlbums.isEmpty())
        invalidateBrowseForeignKeyCoverageCache();

    if (auditContext)
        MetadataAuditLog::metadataPatchAuditBatchCommitted(auditContext->batchId, auditContext->source);
}

} // namespace kavro
