/*
 * Converts a batch summary to and from JSON, hashes it, and turns a batch's source token into the
 * text a user sees. The JSON reader is strict: it looks up all six keys as required, and the date
 * must convert to a real time. The source functions share one revert prefix. The label lookup cuts
 * the token down to its base and then tries its rules in an order that matters.
 */
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"

#include "LibraryCore/Model/RecordHash.h"
#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/DateText.h"

namespace kavro {

QJsonObject MetadataPatchAuditBatchSummary::toJson() const
{
    return QJsonObject{
        {QStringLiteral("batchId"), batchId},
        {QStringLiteral("appliedAt"), DateText::secondsSinceReferenceDate(appliedAt)},
        {QStringLiteral("source"), source},
        {QStringLiteral("trackCount"), QJsonValue(trackCount)},
        {QStringLiteral("requestedEmbeddedFileWrite"), requestedEmbeddedFileWrite},
        {QStringLiteral("wasRestored"), wasRestored},
    };
}

MetadataPatchAuditBatchSummary MetadataPatchAuditBatchSummary::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    MetadataPatchAuditBatchSummary summary;
    summary.batchId = asString(required(object, u"batchId"), u"batchId");
    const std::optional<QDateTime> appliedAt =
        DateText::fromSecondsSinceReferenceDate(asDouble(required(object, u"appliedAt"), u"appliedAt"));
    // A number can still give no date; stopping here keeps the dereference below valid.
    if (!appliedAt)
        fail(u"appliedAt", u"expected seconds since 2001-01-01");
    summary.appliedAt = *appliedAt;
    summary.source = asString(required(object, u"source"), u"source");
    summary.trackCount = asInt64(required(object, u"trackCount"), u"trackCount");
    summary.requestedEmbeddedFileWrite = asBool(required(object, u"requestedEmbeddedFileWrite"), u"requestedEmbeddedFileWrite");
    summary.wasRestored = asBool(required(object, u"wasRestored"), u"wasRestored");
    return summary;
}

size_t qHash(const MetadataPatchAuditBatchSummary& summary, size_t seed) noexcept
{
    return RecordHasher(seed)
        .add(summary.batchId)
        .add(summary.appliedAt)
        .add(summary.source)
        .add(summary.trackCount)
        .add(summary.requestedEmbeddedFileWrite)
        .add(summary.wasRestored)
        .result();
}

namespace MetadataPatchAuditSourceFormatting {

namespace {

// The first non-empty run between "|" separators; the whole source when there is none.
QStringView sourceBaseToken(QStringView source)
{
    // For "|manual|x" the empty run before the first bar is skipped and "manual" is returned. For
    // "||" start goes 0, 1, 2, 3, and the loop ends without finding a run.
    qsizetype start = 0;
    while (start <= source.size()) {
        qsizetype end = source.indexOf(u'|', start);
        if (end < 0)
            end = source.size();
        if (end > start)
            return source.mid(start, end - start);
        start = end + 1;
    }
    return source;
}

} // namespace

QString revertSource(const QString& originalBatchId)
{
    return revertPrefix.toString() + originalBatchId;
}

bool isRevertSource(QStringView source)
{
    return source.startsWith(revertPrefix);
}

QString displayLabel(QStringView source)
{
    const QStringView base = sourceBaseToken(source);
    if (base.startsWith(revertPrefix))
        return QStringLiteral("Restored library index");
    if (base == u"post_index_low_risk")
        return QStringLiteral("Post-index low-risk auto-fix");
    // This token and metadata_fix_album_review_batch also begin with prefixes tested further down,
    // so the exact matches have to come first or both would get the general label.
    if (base == u"metadata_review_apply_low_risk")
        return QStringLiteral("Metadata review \u00b7 low-risk");
    if (base == u"context_menu_edit")
        return QStringLiteral("Track editor");
    if (base == u"manual")
        return QStringLiteral("Manual apply");
    if (base == u"metadata_fix_album_review_batch")
        return QStringLiteral("Album review");
    if (base.startsWith(u"fix_metadata") || base.startsWith(u"metadata_fix")) {
        // Searches the whole source, because the base stops at the bar and the flow's detail lies
        // behind it. Carousel wins when both marks occur. "metadata_fix|seq|2" gets the section
        // label, "metadata_fix|seq" the plain one.
        if (source.contains(u"carousel"))
            return QStringLiteral("Fix metadata \u00b7 preview");
        if (source.contains(u"|seq|"))
            return QStringLiteral("Fix metadata \u00b7 section");
        return QStringLiteral("Fix metadata");
    }
    if (base.startsWith(u"metadata_review"))
        return QStringLiteral("Metadata review");
    return base.toString();
}

} // namespace MetadataPatchAuditSourceFormatting

} // namespace kavro
