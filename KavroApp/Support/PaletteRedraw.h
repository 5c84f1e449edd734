// Draws what a widget shows from its palette now and again after each palette change of that
// widget, for as long as it lives or until cleared: a colour or symbol drawn once keeps the scheme
// it was made in. One drawing per widget; a later one replaces it. Main thread.
#pragma once

#include <functional>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kavro::PaletteRedraw {

namespace detail {
class Redraw final : public QObject {
public:
    // The drawing of the widget that follows the widget's own palette.
    static Redraw* find(QWidget* widget)
    {
        for (QObject* child : widget->children())
            if (auto* redraw = dynamic_cast<Redraw*>(child); redraw && redraw->m_watched == widget)
                return redraw;
        return nullptr;
    }
    // Lives as long as the owner; draws on each palette change of the watched widget.
    Redraw(QWidget* owner, QWidget* watched) : QObject(owner), m_watched(watched)
    {
        if (!watched)
            return;
        watched->installEventFilter(this);
        // Qt leaves a widget with its own style sheet out of its parent's palette changes: such a
        // widget is drawn again at its parent's.
        m_parent = watched->parentWidget();
        if (m_parent)
            m_parent->installEventFilter(this);
    }
    void set(std::function<void()> draw)
    {
        m_draw = std::move(draw);
        run();
    }
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // By the watched widget's change event its palette (and its parents') is the new one.
        if (event->type() == QEvent::PaletteChange
            && (object == m_watched || (object == m_parent && m_watched->testAttribute(Qt::WA_StyleSheet))))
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
    QWidget* m_watched;
    QPointer<QWidget> m_parent;
    std::function<void()> m_draw;
    bool m_running = false;
};
} // namespace detail

inline void set(QWidget* widget, std::function<void()> draw)
{
    if (!widget)
        return;
    detail::Redraw* redraw = detail::Redraw::find(widget);
    (redraw ? redraw : new detail::Redraw(widget, widget))->set(std::move(draw));
}

// The widget's look is fixed from now on (a colour of its own that no scheme changes).
inline void clear(QWidget* widget)
{
    if (widget)
        delete detail::Redraw::find(widget);
}

} // namespace kavro::PaletteRedraw
