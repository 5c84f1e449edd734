// One row of metadata_patch_audit: one audited change of one track, with the batch it belongs to,
// the row before the change and the patch as applied. Inserted by the patch application inside its
// write transaction, never updated; rows go only with their track (foreign-key cascade). A plain
// value; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"

namespace kavro {

struct MetadataPatchAuditRecord {
    std::optional<qint64> id; // absent until inserted
    QString batchId;
    QDateTime appliedAt; // UTC; the same on every row of a batch
    QString source;
    qint64 trackId = 0;
    QString priorTrackJson;
    QString appliedPatchJson;
    bool requestedEmbeddedFileWrite = false;

    friend bool operator==(const MetadataPatchAuditRecord&, const MetadataPatchAuditRecord&) = default;

    static constexpr QStringView databaseTableName = u"metadata_patch_audit";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns by name; a missing or NULL required column throws DatabaseError.
    static MetadataPatchAuditRecord fromRow(const Statement& row);
    QList<DatabaseValue> databaseValues() const;

    // The only write: sets id to the new row id once the insert succeeded.
    void insert(Connection& db);
    // Every row in id order.
    static QList<MetadataPatchAuditRecord> fetchAll(Connection& db);

    // The applied item decoded from appliedPatchJson; throws JsonDecodingError.
    MetadataPatchItem decodedAppliedPatch() const;
};

} // namespace kavro
