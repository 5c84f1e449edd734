// Metadata patch application: the one road by which metadata fixes reach the tracks table, with
// one audit row per changed track when the caller asks for an audit trail.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <QDateTime>
#include <QLoggingCategory>

#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"
#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcMetadataAudit, "kavro.metadataAudit")

// Nothing to change in the library or in the files: no narrow change or embed request, and no
// canonical facet set.
bool materiallyEmpty(const MetadataPatchItem& item)
{
    return item.patch.isEmpty() && (!item.canonicalPatch || item.canonicalPatch->isEmpty());
}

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
// change, or no such track). The album titles before and after go into touchedAlbums.
bool applyOneMetadataPatch(const MetadataPatchItem& item, Connection& db,
                           const std::optional<MetadataPatchApplyAuditContext>& auditContext, const QDateTime& appliedAt,
                           QSet<QString>& touchedAlbums)
{
    const TrackMetadataPatch narrow = normalizedNarrowPatch(item.patch);
    const bool hasCanonicalChange = item.canonicalPatch && !item.canonicalPatch->isEmpty();
    if (narrow.isEmpty() && !hasCanonicalChange)
        return false;

    std::optional<TrackRecord> row = TrackRecord::fetchOne(db, item.trackId);
    if (!row)
        return false;
    const QString priorTrackJson = MetadataPatchAuditCoding::encodePriorTrack(*row);
    touchedAlbums.insert(row->album);

    CanonicalTrackTags tags = CanonicalTrackTags::resolving(*row);
    if (!narrow.isEmpty())
        tags.applyNarrowHotFields(narrow);
    // The canonical patch goes last, so where both name a facet it wins.
    if (hasCanonicalChange)
        tags.apply(*item.canonicalPatch);
    // Every hot column is recomputed, so a row drifted from its tags comes back in line.
    CanonicalTagsHotProjector::apply(tags, *row);
    row->update(db);
    touchedAlbums.insert(row->album);

    if (auditContext) {
        const MetadataPatchItem applied{.trackId = item.trackId, .patch = narrow, .canonicalPatch = item.canonicalPatch};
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

} // namespace

void LibraryRepository::applyMetadataPatches(const QList<MetadataPatchItem>& items,
                                             const std::optional<MetadataPatchApplyAuditContext>& auditContext)
{
    QList<MetadataPatchItem> material;
    material.reserve(items.size());
    for (const MetadataPatchItem& item : items) {
        if (!materiallyEmpty(item))
            material.append(item);
    }
    if (material.isEmpty())
        return;

    const QDateTime appliedAt = QDateTime::currentDateTimeUtc();
    QSet<QString> touchedAlbums;
    m_db->dbWriter->write([&](Connection& db) {
        touchedAlbums.clear();
        for (const MetadataPatchItem& item : std::as_const(material))
            applyOneMetadataPatch(item, db, auditContext, appliedAt, touchedAlbums);
        // A headliner depends only on the tracks of its album title: the albums the patch touched
        // before and after are all that can have moved.
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, touchedAlbums);
        // A changed artist or album must also move the track's browse keys: left alone they would
        // keep it under its old album in the joined browse lists.
        materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, touchedAlbums);
    });
    if (!touchedAlbums.isEmpty())
        invalidateBrowseForeignKeyCoverageCache();

    if (auditContext) {
        qCInfo(lcMetadataAudit).noquote() << QStringLiteral("metadata_patch_audit committed batch %1 source %2")
                                                 .arg(auditContext->batchId, auditContext->source);
    }
}

} // namespace kavro
