// Makes a widget's look again whenever its parent gets a new palette (a scheme change, a page's own
// accent). A style sheet keeps the palette a widget had when it was polished, so a look built from
// the palette into a sheet has to be built again. Main thread.
#pragma once

#include <functional>
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace kavro::ParentPaletteWatch {

namespace detail {
class Watch final : public QObject {
public:
    Watch(QWidget* widget, std::function<void()> apply) : QObject(widget), m_apply(std::move(apply))
    {
        if (QWidget* parent = widget->parentWidget())
            parent->installEventFilter(this);
        m_apply();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::PaletteChange)
            m_apply();
        return false;
    }

private:
    std::function<void()> m_apply;
};
} // namespace detail

// Runs apply now and after every palette change of the widget's parent, for the widget's life.
inline void follow(QWidget* widget, std::function<void()> apply)
{
    if (widget)
        new detail::Watch(widget, std::move(apply));
}

} // namespace kavro::ParentPaletteWatch
