// Makes a widget's look again whenever its parent gets a new palette (a scheme change, a page's own
// accent). A style sheet keeps the palette a widget had when it was polished, so a look built from
// the palette into a sheet has to be built again. Main thread.
#pragma once

#include "KavroApp/Support/PaletteRedraw.h"

#include <functional>
#include <QWidget>

namespace kavro::ParentPaletteWatch {

// Runs apply now and after every palette change of the widget's parent, for the widget's life.
inline void follow(QWidget* widget, std::function<void()> apply)
{
    if (widget)
        (new PaletteRedraw::detail::Redraw(widget, widget->parentWidget()))->set(std::move(apply));
}

} // namespace kavro::ParentPaletteWatch
