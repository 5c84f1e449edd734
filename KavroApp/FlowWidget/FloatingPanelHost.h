// The window the floating widget lives in: a frameless tool window above every other window and on
// every desktop that never takes the focus. The panel controller owns one while the widget is up;
// tests hand the controller a host that records instead of mapping a window. Main thread.
#pragma once

#include <memory>
#include <QRect>
#include <QWidget>

namespace kavro {

class FloatingPanelHost {
public:
    virtual ~FloatingPanelHost() = default;

    // The widget the panel shows; the host is its parent and owner.
    virtual QWidget* container() = 0;
    virtual QRect frame() const = 0;
    // Moves and resizes at once (no window animation) and repaints.
    virtual void setFrame(const QRect& frame) = 0;
    // Shows and raises the panel without activating the application or taking the focus.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
    virtual bool isOnScreen() const = 0;

    // The window flags and attributes of the real panel, for its tests and its check script.
    static constexpr Qt::WindowFlags windowFlags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    // The real panel: a top-level window with windowFlags.
    static std::unique_ptr<FloatingPanelHost> create();
};

// The real panel window. Translucent, no shadow of its own, shown without activation; on X11 it
// asks for every desktop (_NET_WM_DESKTOP 0xFFFFFFFF) each time it is mapped.
class FloatingPanelWindow final : public QWidget, public FloatingPanelHost {
    Q_OBJECT
public:
    explicit FloatingPanelWindow(QWidget* parent = nullptr);

    QWidget* container() override { return this; }
    QRect frame() const override { return geometry(); }
    void setFrame(const QRect& frame) override;
    void orderFrontRegardless() override;
    void orderOut() override;
    bool isOnScreen() const override { return isVisible(); }

private:
    void joinAllDesktops();
};

} // namespace kavro
