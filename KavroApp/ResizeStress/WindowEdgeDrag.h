// Synthesised left-button drags on a window's frame edge, so the window manager resizes the window
// as for a hand drag (a posted QMouseEvent never starts one). Under xcb the pointer is moved with
// QCursor::setPos and the button pressed and released with XTest; elsewhere the driver does
// nothing and the scenarios fail honestly. Points are global (screen) coordinates. Main thread.
#pragma once

#include <memory>
#include <QPoint>

namespace kavro {

class WindowEdgeDragDriver {
public:
    enum class Kind { leftDown, leftDragged, leftUp };
    virtual ~WindowEdgeDragDriver() = default;
    // Moves the pointer to the point and, for down and up, presses or releases the left button.
    virtual void post(Kind kind, QPoint globalPoint) = 0;
    virtual bool isAvailable() const = 0;

    // XTest under xcb, the no-op driver elsewhere.
    static std::unique_ptr<WindowEdgeDragDriver> forPlatform();
};

// The call chain of the current thread: frames skip+1 onwards, demangled function names (or the
// module and address), at most count of them.
QStringList currentCallStack(int skip, int count);

} // namespace kavro
