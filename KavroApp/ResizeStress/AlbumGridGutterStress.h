// The gutter scenario of the resize stress: the main window at three widths and after two real
// drags of its right edge, then with an album expanded, expanded and playing, and playing; in each
// state the left and right gutters of the tiles in view are measured from the visual probe. The
// right gutter must be 24 points (±1.5) and the open panel's gutters the grid's (±1.0). One line a
// measurement and one verdict a state on standard error ("[Gutter] …"); the result counts the failed
// states. Either build, under KAVRO_GRID_RESIZE_STRESS=1. Main thread.
#pragma once

#include "LibraryCore/Support/MainTask.h"

#include <optional>
#include <QPointer>
#include <QString>

class QWidget;

namespace kavro {
class LibraryModel;
class PlaybackEngine;
}

namespace kavro::AlbumGridGutterStress {

inline constexpr double expectedRightGutter = 24;

struct Gutters {
    double lead = 0;
    double trail = 0;
    std::optional<double> panelLead;
    std::optional<double> panelTrail;
    double clipWidth = 0;
    double scrollWidth = 0;
    int cellCount = 0;
    QString note;
};

// The engine the scenario plays through; the shell sets it when the main window's content shows.
QPointer<PlaybackEngine>& playback();

// The verdict of one state: empty when it passes, else its problems.
QStringList problems(const Gutters& gutters);

MainTask<int> run(QWidget* window, LibraryModel& library, bool albumSurface);

} // namespace kavro::AlbumGridGutterStress
