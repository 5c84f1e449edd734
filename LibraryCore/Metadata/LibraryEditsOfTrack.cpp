#include "LibraryCore/Metadata/LibraryEditsOfTrack.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::LibraryEditsOfTrack {

MetadataPatchItem asTheyStand(Connection& db, const TrackRecord& stored)
{
    MetadataPatchItem kept;
    kept.trackId = *stored.id;
    QSet<QString> facets;
    TrackMetadataPatch& fields = kept.patch;
    QList<std::pair<QString, MetadataPatchItem>> standing; // batch, its edit; oldest first
    db.fetchAll(QStringLiteral("SELECT batch_id, source, applied_patch_json FROM metadata_patch_audit WHERE track_id = ? ORDER BY id"),
                *stored.id, [&](const Statement& row) {
                    const QString source = row.optionalText(1).value_or(QString());
                    if (MetadataPatchAuditSourceFormatting::isRevertSource(source)) {
                        const QString undone = source.mid(MetadataPatchAuditSourceFormatting::revertPrefix.size());
                        standing.removeIf([&](const auto& edit) { return edit.first == undone; });
                        return;
                    }
                    try {
                        standing.append({row.optionalText(0).value_or(QString()), MetadataPatchAuditCoding::decodePatchItem(row.text(2))});
                    } catch (const std::exception&) {
                        // an unreadable entry names no field
                    }
                });
    for (const auto& [batch, edit] : std::as_const(standing)) {
        const TrackMetadataPatch& named = edit.patch;
        if (named.title)
            fields.title = stored.title;
        if (named.artist)
            fields.artist = stored.artist;
        if (named.album)
            fields.album = stored.album;
        if (named.trackNumber)
            fields.trackNumber = stored.trackNumber;
        if (named.discNumber)
            fields.discNumber = stored.discNumber;
        if (named.year)
            fields.year = stored.year;
        if (named.genre)
            fields.genre = stored.genre.value_or(QString());
        if (named.composer)
            fields.composer = stored.composer.value_or(QString());
        if (edit.canonicalPatch)
            for (const QString& key : edit.canonicalPatch->touchingKeys([](const QString&) { return true; }))
                facets.insert(key);
    }
    if (!facets.isEmpty() && stored.canonicalTags) {
        try {
            const TrackCanonicalTagPatch held = TrackCanonicalTagPatch::fromJson(
                QJsonDocument::fromJson(stored.canonicalTags->toUtf8()).object());
            QSet<QString> others;
            for (const QString& key : held.touchingKeys([&](const QString& key) { return !facets.contains(key); }))
                others.insert(key);
            kept.canonicalPatch = held.withoutFacets(others);
        } catch (const std::exception&) {
            // Stored tags that do not read keep no facet.
        }
    }
    return kept;
}

} // namespace kavro::LibraryEditsOfTrack
