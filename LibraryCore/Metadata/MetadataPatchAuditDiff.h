// What one apply batch changed, track by track and field by field, computed from its audit rows
// alone (the snapshot before, the stored patch re-applied to it), so an old batch's diff never
// moves with later edits. Shown by the recent metadata changes window. Pure; any thread.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"

namespace kavro {

struct MetadataPatchAuditFieldChange {
    QString fieldLabel;
    QString before; // as displayed
    QString after;

    QString id() const { return fieldLabel + u'|' + before + u'|' + after; }
    friend bool operator==(const MetadataPatchAuditFieldChange&, const MetadataPatchAuditFieldChange&) = default;

    QJsonObject toJson() const;
    static MetadataPatchAuditFieldChange fromJson(const QJsonObject& object);
};

struct MetadataPatchAuditTrackChange {
    qint64 trackId = 0;
    QString path; // from the snapshot before the batch
    QList<MetadataPatchAuditFieldChange> fieldChanges; // may be empty

    qint64 id() const noexcept { return trackId; }
    friend bool operator==(const MetadataPatchAuditTrackChange&, const MetadataPatchAuditTrackChange&) = default;

    // Field names as keys, all required (nothing stores them). fromJson throws JsonDecodingError.
    QJsonObject toJson() const;
    static MetadataPatchAuditTrackChange fromJson(const QJsonObject& object);
};

size_t qHash(const MetadataPatchAuditFieldChange& change, size_t seed = 0) noexcept;
size_t qHash(const MetadataPatchAuditTrackChange& change, size_t seed = 0) noexcept;

struct MetadataFacetChangeCount {
    QString label;
    qint64 count = 0;
    friend bool operator==(const MetadataFacetChangeCount&, const MetadataFacetChangeCount&) = default;
};

// How many tracks of the list changed each field label; labels in the user's locale order,
// ignoring case (counts take no part in the order).
QList<MetadataFacetChangeCount> metadataFacetChangeCounts(const QList<MetadataPatchAuditTrackChange>& changes);

namespace MetadataPatchAuditDiffBuilder {
// One change per row, in row order before a stable sort by path (locale order, ignoring case);
// tracks whose patch changed nothing visible stay with an empty list. The first snapshot or patch
// that does not decode, or tags that do not encode, throws and no list is returned.
QList<MetadataPatchAuditTrackChange> trackChanges(const QList<MetadataPatchAuditRecord>& rows);
} // namespace MetadataPatchAuditDiffBuilder

} // namespace kavro
