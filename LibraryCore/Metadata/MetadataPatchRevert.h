// The outcome of reverting one apply batch in the library index, and the three ways a revert
// ends without one. Made by LibraryRepository::revertMetadataPatchBatch; the history window shows
// summaryLine or the error's sentence. Plain values; any thread.
#pragma once

#include <QJsonObject>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

struct MetadataPatchRevertResult {
    QString originalBatchId;
    QString revertBatchId;
    qint64 restoredTrackCount = 0;
    qint64 skippedConflictTrackCount = 0; // changed again by a later audit row of another batch
    qint64 skippedMissingTrackCount = 0;  // no longer in the library

    friend bool operator==(const MetadataPatchRevertResult&, const MetadataPatchRevertResult&) = default;

    bool hadSkips() const noexcept { return skippedConflictTrackCount > 0 || skippedMissingTrackCount > 0; }
    // "Restored library index for 3 tracks. Audio files were not changed.", then a sentence per
    // kind of skip that happened.
    QString summaryLine() const;

    // The five field names, all required. Nothing stores it. fromJson throws JsonDecodingError.
    QJsonObject toJson() const;
    static MetadataPatchRevertResult fromJson(const QJsonObject& object);
};

size_t qHash(const MetadataPatchRevertResult& result, size_t seed = 0) noexcept;

class MetadataPatchRevertError : public Error {
public:
    enum class Kind { batchNotFound, batchAlreadyRestored, nothingToRestore };

    MetadataPatchRevertError(Kind kind, QString batchId);

    static QString message(Kind kind);

    Kind kind() const noexcept { return m_kind; }
    const QString& batchId() const noexcept { return m_batchId; }
    std::optional<QString> userFacingDescription() const override { return description(); }

    friend bool operator==(const MetadataPatchRevertError& a, const MetadataPatchRevertError& b) noexcept
    {
        return a.m_kind == b.m_kind && a.m_batchId == b.m_batchId;
    }

private:
    Kind m_kind;
    QString m_batchId;
};

} // namespace kavro
