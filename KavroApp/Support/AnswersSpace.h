// Space plays and pauses anywhere in the window except on a control that answers it itself: a
// button, a tab, or a control marked here (a link, a tile, a table's cell, a list whose entries
// Space picks). With the keys on it, Space is its press.
#pragma once

#include <QWidget>

namespace kavro {

inline constexpr const char* takesSpaceProperty = "kavroTakesSpace";

inline void answersSpace(QWidget* widget, bool answers = true)
{
    if (widget)
        widget->setProperty(takesSpaceProperty, answers);
}

} // namespace kavro
