// The one channel from a running metadata findings scan (a worker thread) to the model's progress
// state: it remembers what it last delivered, drops throttled reports that would change the display
// too little too soon, and hands the others to the model's handler (which queues them to the main
// thread). One relay per scan. Any thread; one mutex guards the fields.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <QString>

#include "LibraryCore/Support/Clock.h"

namespace kavro {

enum class MetadataAnalyzeScanPhase { local, musicBrainz };

struct MetadataScanProgressReport {
    MetadataAnalyzeScanPhase phase = MetadataAnalyzeScanPhase::local;
    double fraction = 0;
    QString label;
    QString caption;
    bool captionWarning = false;
    friend bool operator==(const MetadataScanProgressReport&, const MetadataScanProgressReport&) = default;
};

class MetadataScanProgressRelay {
public:
    using Handler = std::function<void(const MetadataScanProgressReport&)>;
    static constexpr double throttleSeconds = 0.16;
    static constexpr double throttleFractionStep = 0.008;
    static constexpr double completionFraction = 0.999;

    explicit MetadataScanProgressRelay(Handler report, const Clock& clock = Clock::system());

    // Delivers unconditionally.
    void emit(const MetadataScanProgressReport& report);
    // Delivers (with the fraction clamped to 0...1) when it is the first, changes phase, is forced,
    // is complete, moved 0.008 or more, or 0.16 s passed since the last delivery; true when delivered.
    bool emitIfDue(MetadataScanProgressReport report, bool force = false);

    // The step text alone, or "step · detail".
    static QString formattedLabel(const QString& phase, const std::optional<QString>& unitDetail);

private:
    void deliver(const MetadataScanProgressReport& report, double now, std::unique_lock<std::mutex>& lock);

    Handler m_report;
    const Clock& m_clock;
    std::mutex m_mutex;
    double m_lastEmitTime = 0;
    double m_lastFraction = -1;
    std::optional<MetadataAnalyzeScanPhase> m_lastPhase;
};

} // namespace kavro
