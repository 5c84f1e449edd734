/*
 * Turns the outcome of a batch revert into text, JSON and a hash, and supplies the sentences for a
 * revert that fails. A result describes itself through summaryLine, while MetadataPatchRevertError
 * picks its sentence from the kind alone and keeps the batch id as data for the caller.
 */
#include "LibraryCore/Metadata/MetadataPatchRevert.h"

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

namespace {

// Adds a plain "s" for every count but 1, zero included: "0 tracks", "1 track", "2 missing
// tracks". The noun must therefore form its plural that way.
QString revertTrackCount(qint64 count, QStringView noun)
{
    return QString::number(count) + u' ' + noun.toString() + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString MetadataPatchRevertResult::summaryLine() const
{
    QString line = QStringLiteral("Restored library index for ") + revertTrackCount(restoredTrackCount, u"track")
        + QStringLiteral(". Audio files were not changed.");
    // Each kind of skip adds its sentence only when it happened. With 3 restored, 1 conflict and 0
    // missing, the line ends in " Skipped 1 track edited again after this batch." and says nothing
    // of missing tracks.
    if (skippedConflictTrackCount >= 1)
        line += QStringLiteral(" Skipped ") + revertTrackCount(skippedConflictTrackCount, u"track")
            + QStringLiteral(" edited again after this batch.");
    if (skippedMissingTrackCount >= 1)
        line += QStringLiteral(" Skipped ") + revertTrackCount(skippedMissingTrackCount, u"missing track") + u'.';
    return line;
}

QJsonObject MetadataPatchRevertResult::toJson() const
{
    return QJsonObject{
        {QStringLiteral("originalBatchId"), originalBatchId},
        {QStringLiteral("revertBatchId"), revertBatchId},
        {QStringLiteral("restoredTrackCount"), QJsonValue(restoredTrackCount)},
        {QStringLiteral("skippedConflictTrackCount"), QJsonValue(skippedConflictTrackCount)},
        {QStringLiteral("skippedMissingTrackCount"), QJsonValue(skippedMissingTrackCount)},
    };
}

MetadataPatchRevertResult MetadataPatchRevertResult::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // Braced initialisers are evaluated in order, so with several keys missing the error concerns
    // the first of them in this list.
    return MetadataPatchRevertResult{
        .originalBatchId = asString(required(object, u"originalBatchId"), u"originalBatchId"),
        .revertBatchId = asString(required(object, u"revertBatchId"), u"revertBatchId"),
        .restoredTrackCount = asInt64(required(object, u"restoredTrackCount"), u"restoredTrackCount"),
        .skippedConflictTrackCount = asInt64(required(object, u"skippedConflictTrackCount"), u"skippedConflictTrackCount"),
        .skippedMissingTrackCount = asInt64(required(object, u"skippedMissingTrackCount"), u"skippedMissingTrackCount"),
    };
}

size_t qHash(const MetadataPatchRevertResult& result, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(result.originalBatchId)
        .add(result.revertBatchId)
        .add(result.restoredTrackCount)
        .add(result.skippedConflictTrackCount)
        .add(result.skippedMissingTrackCount)
        .result();
}

// The base class is constructed before m_kind exists, which is why message is static and receives
// the kind as an argument.
MetadataPatchRevertError::MetadataPatchRevertError(Kind kind, QString batchId)
    : Error(message(kind))
    , m_kind(kind)
    , m_batchId(std::move(batchId))
{
}

QString MetadataPatchRevertError::message(Kind kind)
{
    switch (kind) {
    case Kind::batchNotFound:
        return QStringLiteral("That metadata change could not be found. It may have been removed with deleted tracks.");
    case Kind::batchAlreadyRestored:
        return QStringLiteral("This change was already restored. Kavro\u2019s library index was rolled back once for this batch.");
    case Kind::nothingToRestore:
        return QStringLiteral("Nothing could be restored \u2014 every track in this batch was edited again afterward or is no "
                              "longer in your library.");
    }
    // Only a value outside the enumerators gets here, and it yields an empty message.
    return {};
}

} // namespace kavro
