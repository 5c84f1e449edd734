// The indexing overlay's perf panel in Kavro Support: the monitor's bottleneck verdict, phase, tile
// and warm lines, and, once there are any, the live browse refreshes and the last closed phases.
// Shown while a session runs or its last phase was not idle; empty in the regular build. Main thread.
#pragma once

#include <QWidget>

class QLabel;

namespace kavro {

class IndexArtworkPerfMonitor;

class IndexArtworkPerfLivePanel final : public QWidget {
    Q_OBJECT
public:
    explicit IndexArtworkPerfLivePanel(IndexArtworkPerfMonitor& monitor, QWidget* parent = nullptr);

    // Whether the panel has anything to show for the monitor's present figures.
    static bool showsContent(const IndexArtworkPerfMonitor& monitor);
    static QString phaseLine(const IndexArtworkPerfMonitor& monitor);
    static QString tileLine(const IndexArtworkPerfMonitor& monitor);
    static QString warmLine(const IndexArtworkPerfMonitor& monitor);
    static QString liveBrowseLine(const IndexArtworkPerfMonitor& monitor);
    static QString recentPhasesLine(const IndexArtworkPerfMonitor& monitor);

private:
    void refresh();

    IndexArtworkPerfMonitor& m_monitor;
    QLabel* m_bottleneck = nullptr;
    QLabel* m_phase = nullptr;
    QLabel* m_tile = nullptr;
    QLabel* m_warm = nullptr;
    QLabel* m_liveBrowse = nullptr;
    QLabel* m_recentPhases = nullptr;
};

} // namespace kavro
