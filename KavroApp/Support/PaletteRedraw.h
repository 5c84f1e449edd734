// Draws what a widget shows from its palette now and again after each palette change of that
// widget, for as long as it lives or until cleared: a colour or symbol drawn once keeps the scheme
// it was made in. One drawing per widget; a later one replaces it. Main thread.
#pragma once

#include <functional>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace kavro::PaletteRedraw {

namespace detail {
class Redraw final : public QObject {
public:
    static Redraw* find(QWidget* widget)
    {
        for (QObject* child : widget->children())
            if (auto* redraw = dynamic_cast<Redraw*>(child))
                return redraw;
        return nullptr;
    }
    explicit Redraw(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    void set(std::function<void()> draw)
    {
        m_draw = std::move(draw);
        run();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // By the widget's own change event its parent's palette, and its own, are the new ones.
        if (event->type() == QEvent::PaletteChange)
            run();
        return false;
    }

private:
    void run()
    {
        // A drawing that sets the widget's palette sends it another change.
        if (m_running || !m_draw)
            return;
        m_running = true;
        m_draw();
        m_running = false;
    }
    std::function<void()> m_draw;
    bool m_running = false;
};
} // namespace detail

inline void set(QWidget* widget, std::function<void()> draw)
{
    if (!widget)
        return;
    detail::Redraw* redraw = detail::Redraw::find(widget);
    (redraw ? redraw : new detail::Redraw(widget))->set(std::move(draw));
}

// The widget's look is fixed from now on (a colour of its own that no scheme changes).
inline void clear(QWidget* widget)
{
    if (widget)
        delete detail::Redraw::find(widget);
}

} // namespace kavro::PaletteRedraw
