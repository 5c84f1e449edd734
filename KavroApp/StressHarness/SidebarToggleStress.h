// The sidebar stress: the root view's sidebar collapses and comes back while a grid is on screen,
// at each scroll fraction of KAVRO_SIDEBAR_FRACTIONS (default 0 and 0.5); every frame the detail
// column and the grid's first visible row are sampled, and each toggle is judged: the column moved,
// the grid settled within 35 ms of it, its band stayed inside the column, the final gutters match,
// and no frame or main-thread stall. One summary a toggle in the live log, one verdict on standard
// error ("[Sidebar] …"). Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include "LibraryCore/Support/MainTask.h"

class QAbstractScrollArea;
class QWidget;

namespace kavro::BrowseGridResizeStress {

// KAVRO_SIDEBAR_FRACTIONS split at commas (empty pieces dropped, pieces that are not numbers dropped).
QList<double> sidebarFractions(const std::optional<QString>& variable);

struct FrameSample {
    double uptime = 0;
    double detailMinX = 0;
    double detailMaxX = 0;
    qint64 columns = 0;
    double tile = 0;
    double rowMinX = 0;
    double rowMaxX = 0;
    // Taken as the grid's viewport begins a paint, the cells still as last painted: it times the
    // settle between frames, and is no frame of its own.
    bool paintStart = false;
};
struct ToggleAnalysis {
    std::optional<QString> failure; // "no frames", "sidebar did not toggle …"
    qint64 sidebarMs = 0, gridMs = 0, lagMs = 0, frames = 0, overflow = 0, hitches = 0;
    QList<QString> layouts;
    std::optional<double> lead, trail;
    double maxGap = 0, mainBlocked = 0;
    QStringList issues;
};
// Samples a grid's detail column and first visible row (viewport band top..bottom, window y) once a
// display frame (60 Hz) and as each paint of its viewport begins, and the main thread every 2 ms,
// until stop(). A frame's sample pairs the row with the column it was painted in, as on screen.
class SidebarFrameSampler final : public QObject {
public:
    SidebarFrameSampler(QAbstractScrollArea* view, double top, double bottom);
    void stop();
    void tick();

    QList<FrameSample> samples;
    QList<double> frameTimes;
    QList<double> timerTicks;

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void sample(double at, bool paintStart);

    QPointer<QAbstractScrollArea> m_view;
    double m_top, m_bottom;
    std::optional<std::pair<double, double>> m_drawnColumn;
    QTimer m_frames;
    QTimer m_stalls;
};
// One toggle from its samples, frame ticks, 2 ms ticks and the settled first row (left, right edges).
ToggleAnalysis analyseToggle(const QList<FrameSample>& samples, const QList<double>& frameTimes, const QList<double>& timerTicks,
                             double t0, double fraction, const QList<std::pair<double, double>>& settledRow);

// The detail column's extent in window x: from the sidebar pane's right edge (0 while the splitter
// has it collapsed) to the content's width.
std::pair<double, double> detailColumnXRange(QWidget* view);

MainTask<int> runSidebarToggleStress(QWidget* window, bool albumsSurface);
// The analyses of the last run's toggles, in order (the bench reads their lags).
const QList<ToggleAnalysis>& lastToggleAnalyses();

} // namespace kavro::BrowseGridResizeStress
