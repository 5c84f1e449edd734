/*
 * Turns a stored analysis row into typed values and those into the texts the views show.
 * fromRecord reads the status, mood and vibes texts leniently, so an unknown word lowers what is
 * shown instead of failing. The text methods first branch on status and look at the measured
 * values only once it is complete. Values left on a pending or failed row therefore stay in the
 * snapshot but don't reach these texts.
 */
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"

#include <cmath>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>

namespace kavro {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");
const QString kDash = QStringLiteral("\u2014");

// Halves away from zero, as printf's "%.0f" of a rounded value.
QString wholeBPM(double bpm) { return QString::number(std::round(bpm), 'f', 0); }

// Keeps the stored order and any duplicates. Text that doesn't parse gives a null document, which
// is no array either, so bad JSON and a JSON object end the same way. Entries that are not strings
// are passed over one by one without losing the rest.
QList<AnalysisVibe> vibesFromJson(const std::optional<QString>& text)
{
    QList<AnalysisVibe> vibes;
    if (!text)
        return vibes;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return vibes;
    for (const QJsonValue& value : document.array())
        if (value.isString())
            if (const std::optional<AnalysisVibe> vibe = fromText<AnalysisVibe>(value.toString()))
                vibes.append(*vibe);
    return vibes;
}

} // namespace

QString toText(TrackAnalysisStatus status)
{
    switch (status) {
    case TrackAnalysisStatus::pending: return QStringLiteral("pending");
    case TrackAnalysisStatus::complete: return QStringLiteral("complete");
    case TrackAnalysisStatus::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the three enumerators, since each case returns.
    return {};
}

template <> std::optional<TrackAnalysisStatus> fromText(QStringView text)
{
    // Comparing against toText keeps one spelling for both directions. The match is
    // case-sensitive, so "Complete" gives nothing. A new status must be added to this list too,
    // otherwise its own text would not be read back and fromRecord would take it for pending.
    for (TrackAnalysisStatus status : {TrackAnalysisStatus::pending, TrackAnalysisStatus::complete, TrackAnalysisStatus::failed})
        if (text == toText(status))
            return status;
    return std::nullopt;
}

TrackAnalysisSnapshot TrackAnalysisSnapshot::missing(qint64 trackId)
{
    TrackAnalysisSnapshot snapshot;
    snapshot.trackId = trackId;
    return snapshot;
}

TrackAnalysisSnapshot TrackAnalysisSnapshot::fromRecord(const TrackAnalysisRecord& record)
{
    TrackAnalysisSnapshot snapshot;
    snapshot.trackId = record.trackId;
    snapshot.status = fromText<TrackAnalysisStatus>(record.status).value_or(TrackAnalysisStatus::pending);
    snapshot.bpmAnalyzed = record.bpmAnalyzed;
    // An absent confidence becomes 0, which detailBPMText then marks as lower confidence.
    snapshot.bpmConfidence = record.bpmConfidence.value_or(0);
    // An unknown mood text leaves the mood absent, so the views show the dash as if none had been
    // stored.
    if (record.analysisMood)
        snapshot.analysisMood = fromText<AnalysisMood>(*record.analysisMood);
    snapshot.analysisVibes = vibesFromJson(record.analysisVibesJson);
    snapshot.failureReason = record.failureReason;
    snapshot.analyzedAt = record.analyzedAt;
    return snapshot;
}

QString TrackAnalysisSnapshot::listBPMText() const
{
    switch (status) {
    case TrackAnalysisStatus::pending: return kEllipsis;
    case TrackAnalysisStatus::failed: return QStringLiteral("Failed");
    case TrackAnalysisStatus::complete: break;
    }
    // A measured 127.5 shows as "128". The test is for presence, not for a positive number, so a
    // stored 0 shows as "0" and only an absent tempo gives the dash.
    return bpmAnalyzed ? wholeBPM(*bpmAnalyzed) : kDash;
}

QString TrackAnalysisSnapshot::listMoodText() const
{
    switch (status) {
    case TrackAnalysisStatus::pending: return kEllipsis;
    // A failed track looks here like a complete one without a mood; in the table it is listBPMText
    // that says "Failed".
    case TrackAnalysisStatus::failed: return kDash;
    case TrackAnalysisStatus::complete: break;
    }
    return analysisMood ? displayName(*analysisMood) : kDash;
}

QString TrackAnalysisSnapshot::detailBPMText() const
{
    switch (status) {
    case TrackAnalysisStatus::pending: return QStringLiteral("Pending analysis");
    case TrackAnalysisStatus::failed: return QStringLiteral("Analysis failed");
    case TrackAnalysisStatus::complete: break;
    }
    if (!bpmAnalyzed)
        return QStringLiteral("No beat detected (ambient / beatless)");
    QString text = wholeBPM(*bpmAnalyzed) + QStringLiteral(" BPM");
    // Exactly 0.75 counts as confident. The negated form also catches NaN, for which a plain "less
    // than" would be false. For example, 127.6 at 0.6 reads "128 BPM (lower confidence)".
    if (!(bpmConfidence >= 0.75))
        text += QStringLiteral(" (lower confidence)");
    return text;
}

QString TrackAnalysisSnapshot::detailMoodText() const
{
    switch (status) {
    case TrackAnalysisStatus::pending: return QStringLiteral("Pending analysis");
    case TrackAnalysisStatus::failed: return QStringLiteral("Unavailable");
    case TrackAnalysisStatus::complete: break;
    }
    return analysisMood ? displayName(*analysisMood) : kDash;
}

std::optional<QString> TrackAnalysisSnapshot::detailVibesText() const
{
    // No value, rather than an empty text, tells the caller that there is nothing to show.
    if (status != TrackAnalysisStatus::complete || analysisVibes.isEmpty())
        return std::nullopt;
    QStringList names;
    for (AnalysisVibe vibe : analysisVibes)
        names << displayName(vibe);
    return names.join(QStringLiteral(", "));
}

std::optional<QString> TrackAnalysisSnapshot::detailStatusNote() const
{
    switch (status) {
    case TrackAnalysisStatus::pending:
        return QStringLiteral("Kavro will analyze this track in the background for smart playlist tempo and mood filters.");
    // May itself be absent, so a failed track can come without a note.
    case TrackAnalysisStatus::failed: return failureReason;
    case TrackAnalysisStatus::complete: break;
    }
    // A complete track gets a note only when no tempo was found.
    if (!bpmAnalyzed)
        return QStringLiteral("Mood is set from energy and tone. Tempo filters exclude beatless tracks.");
    return std::nullopt;
}

} // namespace kavro
