// The width the library source surface hands its album and artist sections: the detail column's
// width less the side insets, at most 1920, snapped down to whole steps of 8 points so small resizes
// redraw no grid. Window resizes land 40 ms after the last one of a burst; the first appearance and a
// change of the detail column's reported width land at once. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QObject>

#include "KavroApp/Model/CancelToken.h"

namespace kavro {

class Scheduler;

class LibrarySourceSectionWidth final : public QObject {
    Q_OBJECT
public:
    static constexpr double initialWidth = 720;
    static constexpr double sideInsets = 48;
    static constexpr double maximumWidth = 1920;
    static constexpr double step = 8;
    static constexpr double debounceSeconds = 0.04;

    explicit LibrarySourceSectionWidth(Scheduler& scheduler, QObject* parent = nullptr);

    // The target for a detail width: less the insets, 0 when negative or not a number, at most 1920.
    static double target(double detailWidth) noexcept;
    // Snapped down to a multiple of 8; 0 for anything not positive.
    static double snapped(double width) noexcept;

    double width() const noexcept { return m_width; }
    bool hasPending() const noexcept { return m_pending.has_value(); }
    // Moves the width to the snapped target, now or after the debounce. A target that snaps to 0
    // changes nothing; one that snaps to the current width drops a pending update, so the last
    // request of a burst is the one that holds.
    void schedule(double targetWidth, bool immediate);
    void cancelPending();

Q_SIGNALS:
    void widthChanged(double width);

private:
    void assign(double width);

    Scheduler& m_scheduler;
    double m_width = initialWidth;
    std::optional<CancelToken> m_pending;
};

} // namespace kavro
