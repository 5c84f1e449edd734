// One apply batch of metadata_patch_audit as the history lists it: when, by which flow, how many
// tracks, whether file tag writes were asked for and whether a revert has been recorded. Read by
// LibraryRepository::fetchMetadataPatchAuditBatches. A plain value; any thread.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kavro {

struct MetadataPatchAuditBatchSummary {
    QString batchId;
    QDateTime appliedAt; // UTC; the earliest applied_at of the batch's rows
    QString source;      // the smallest source of its rows (all rows of a batch share one)
    qint64 trackCount = 0;
    bool requestedEmbeddedFileWrite = false; // any row asked for file writes
    bool wasRestored = false;                // a revert of this batch is recorded

    const QString& id() const noexcept { return batchId; }
    friend bool operator==(const MetadataPatchAuditBatchSummary&, const MetadataPatchAuditBatchSummary&) = default;

    // The six field names, all required; appliedAt as seconds since 2001-01-01 UTC. Nothing stores
    // it. fromJson throws JsonDecodingError.
    QJsonObject toJson() const;
    static MetadataPatchAuditBatchSummary fromJson(const QJsonObject& object);
};

size_t qHash(const MetadataPatchAuditBatchSummary& summary, size_t seed = 0) noexcept;

// The vocabulary of audit source tokens: a base token, optionally "|" and the flow's detail;
// "revert:" + a batch id marks the rows of a batch revert. Stateless; any thread.
namespace MetadataPatchAuditSourceFormatting {
inline constexpr QStringView revertPrefix = u"revert:";
QString revertSource(const QString& originalBatchId);
// Begins with "revert:" exactly (letter case counts, unlike the SQL LIKE of the history reads).
bool isRevertSource(QStringView source);
// The user-visible name of a flow; a token no rule names shows as its base token.
QString displayLabel(QStringView source);
} // namespace MetadataPatchAuditSourceFormatting

} // namespace kavro
