// The progress block of a background analysis drain, shared by the floating overlay and the
// Analysis settings pane: described first as plain values (testable without widgets), then drawn by
// TrackAnalysisProgressPanel. The texts follow the progress only; nothing redraws them on a timer.
// Main thread.
#pragma once

#include <optional>
#include <QString>
#include <QWidget>

#include "LibraryCore/Analysis/TrackAnalysisTypes.h"

class QLabel;
class QProgressBar;

namespace kavro {

class ElidedLine;

namespace TrackAnalysisStatusViews {

struct Panel {
    enum class Kind { cancelling, preparing, running };
    Kind kind = Kind::preparing;
    QString countText;              // "3 of 10 tracks" (running)
    QString remainingText;          // remainingTimeLabel (running)
    double fraction = 0;            // running
    std::optional<QString> fileName; // the current file's name, when there is one
    std::optional<QString> rateLine; // "1.5 tracks/s", once the rate is above 0
    friend bool operator==(const Panel&, const Panel&) = default;
};

// now: seconds on the progress's clock (the worker's absolute clock).
Panel describe(const TrackAnalysisProgress& progress, bool isCancelling, double now);
// "Estimating…", "—", "Almost done", "~42s left", "~3m 20s left", "~1h 5m left"…
QString remainingTimeLabel(const TrackAnalysisProgress& progress, double now);

} // namespace TrackAnalysisStatusViews

// Draws one described block: the stopping row, the preparing bar, or the running bar with its count
// and remaining time, the file line and the rate line.
class TrackAnalysisProgressPanel final : public QWidget {
    Q_OBJECT
public:
    explicit TrackAnalysisProgressPanel(QWidget* parent = nullptr);
    void setPanel(const TrackAnalysisStatusViews::Panel& panel);
    const TrackAnalysisStatusViews::Panel& panel() const noexcept { return m_panel; }

private:
    TrackAnalysisStatusViews::Panel m_panel;
    QWidget* m_stopping = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_remaining = nullptr;
    QProgressBar* m_bar = nullptr;
    ElidedLine* m_file = nullptr; // cut in its middle to the block's width
    QLabel* m_rate = nullptr;
};

} // namespace kavro
