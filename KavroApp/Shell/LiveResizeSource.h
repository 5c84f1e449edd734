// Stands in for the window's live-resize flag, which X11 and Wayland do not report: a burst of
// resizes we did not cause (two within the quiet interval) is the user dragging an edge, and 180 ms
// without one ends it. One per main window, owned by its chrome coordinator; main thread.
#pragma once

#include <optional>
#include <QObject>
#include <QSize>

namespace kavro {

class Scheduler;

class LiveResizeSource final : public QObject {
    Q_OBJECT
public:
    static constexpr double quietSeconds = 0.18;

    explicit LiveResizeSource(Scheduler& scheduler, QObject* parent = nullptr);

    bool isInLiveResize() const noexcept { return m_active; }
    // The next resize to this size is ours (a placement we applied), not the user's.
    void expectOwnResize(QSize size) { m_expected = size; }
    // One resize of the window, as its event arrives.
    void noteResize(QSize newSize);

Q_SIGNALS:
    void started();
    void ended();

private:
    void scheduleQuietCheck();

    Scheduler& m_scheduler;
    bool m_active = false;
    std::optional<double> m_lastForeignAt;
    std::optional<QSize> m_expected;
    quint64 m_quietGeneration = 0; // only the check posted last may end the burst
};

} // namespace kavro
