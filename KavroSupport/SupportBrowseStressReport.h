// The scored result of the browse stress check: the timed steps of each phase graded pass, warn or
// fail, the percentiles and the overall grade, the two texts made from a report (the summary shown
// in Settings and written to last-browse-stress-report.txt, and the one-line-per-phase export text),
// and the last report of this process under its own lock. Values; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace kavro::SupportBrowseStressReport {

inline constexpr char16_t fileName[] = u"last-browse-stress-report.txt";

enum class Outcome { pass, warn, fail, skipped };
QString rawValue(Outcome outcome);
std::optional<Outcome> outcomeFromRawValue(const QString& raw);
// fail at or above the fail limit, else warn at or above the warn limit, else pass.
Outcome grade(double elapsedMs, double warnMs, double failMs);

struct Sample {
    QString name;
    double elapsedMs = 0;
    QString detail;
    Outcome outcome = Outcome::pass;
};

struct PhaseResult {
    QString name;
    QList<Sample> samples;
    QStringList notes;
    double p50Ms() const;
    double p95Ms() const;
    double worstMs() const;
    int warnCount() const;
    int failCount() const;
};

struct LibraryCounts {
    qint64 albums = 0;
    qint64 artists = 0;
    qint64 genres = 0;
    qint64 playlists = 0;
    qint64 songsLoaded = 0;
};

struct Report {
    QDateTime startedAt;
    QDateTime finishedAt;
    LibraryCounts libraryCounts;
    QList<PhaseResult> phases;
    QString playbackSummary;
    Outcome overall = Outcome::skipped;
    // logPath: the support log's path, or absent ("—").
    QString displaySummary(const std::optional<QString>& logPath) const;
    QString displaySummary() const; // with the support log's own path
    QString exportText() const;
};

// The value at floor(p × (n − 1)) of the sorted values, no interpolation; 0 for none.
double percentile(QList<double> values, double p);
Outcome scoreOverall(const QList<PhaseResult>& phases);
QString phaseExportLine(const PhaseResult& phase);

// Stores the report as this process's last one (under the slot's lock).
void publish(const Report& report);
// Runs read on the last report while holding the slot's lock; an empty text when there is none.
QString withLastReport(const std::function<QString(const Report&)>& read);
bool hasLastReport();
void clearLastReportForTesting();
// Writes the display summary to the support folder's report file, atomically; errors are dropped.
void persistReportFile(const Report& report);

} // namespace kavro::SupportBrowseStressReport
