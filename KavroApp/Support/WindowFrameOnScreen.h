// Where a top-level window's frame really stands on the screen, title bar included. On X11 it is
// read from the server: the window's own position and the window manager's _NET_FRAME_EXTENTS. Qt's
// reading of a framed window can keep the origin it asked for where the window manager put the
// frame's corner instead. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QRect>

class QWidget;

namespace kavro::WindowFrameOnScreen {

// The frame, in screen coordinates; none where the window is not mapped or the platform is not X11.
std::optional<QRect> frame(const QWidget& window);

// frame() where the server tells it, else Qt's own frame geometry.
QRect frameOrEstimate(const QWidget& window);

// Calls `framed` once, on the main thread, when the window manager has said how it frames the
// window (at once, from the event loop, where it already has, or off X11); nothing after the
// window is gone.
void whenFramed(QWidget* window, std::function<void()> framed);

} // namespace kavro::WindowFrameOnScreen
