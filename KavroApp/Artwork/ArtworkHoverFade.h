// An eased 0..1 value that moves toward on (1) or off (0) over a fixed duration, read on a
// scheduler's clock, and the frame ticks that repaint a widget while it moves. The hover controls
// fade with it, so tests step the fades with a manual scheduler. Main thread.
#pragma once

#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <QPointer>
#include <QWidget>

namespace kavro {

class ArtworkHoverFade {
public:
    explicit ArtworkHoverFade(double durationSeconds, bool on = false)
        : m_duration(durationSeconds), m_on(on), m_from(on ? 1 : 0) {}

    bool isOn() const noexcept { return m_on; }
    // Starts moving toward the target from where the value is now; animated false jumps there.
    // False when the target is unchanged.
    bool setOn(bool on, double now, bool animated)
    {
        if (on == m_on)
            return false;
        m_from = animated ? linear(now) : (on ? 1 : 0);
        m_start = now;
        m_on = on;
        return true;
    }
    // Ease-in-out of the linear progress.
    double value(double now) const
    {
        const double t = linear(now);
        return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    }
    bool isRunning(double now) const { return linear(now) != (m_on ? 1.0 : 0.0); }

private:
    double linear(double now) const
    {
        const double step = m_duration > 0 ? (now - m_start) / m_duration : 1;
        return std::clamp(m_on ? m_from + step : m_from - step, 0.0, 1.0);
    }

    double m_duration;
    bool m_on;
    double m_from;
    double m_start = 0;
};

// Repaints the widget about 60 times a second on the scheduler while running() holds, then calls
// finished (when given) once. One chain per ticker: starting it again while it runs does nothing.
class ArtworkHoverFrameTicker {
public:
    void start(Scheduler& scheduler, QWidget* widget, std::function<bool()> running, std::function<void()> finished = {})
    {
        m_running = std::move(running);
        m_finished = std::move(finished);
        if (m_ticking)
            return;
        m_ticking = true;
        tick(scheduler, widget);
    }

private:
    void tick(Scheduler& scheduler, QWidget* widget)
    {
        scheduler.post(
            [this, &scheduler, widget] {
                widget->update();
                if (m_running && m_running())
                    return tick(scheduler, widget);
                m_ticking = false;
                if (m_finished)
                    m_finished();
            },
            1.0 / 60, widget);
    }

    bool m_ticking = false;
    std::function<bool()> m_running;
    std::function<void()> m_finished;
};

} // namespace kavro
