// Tells its owner about left and right clicks outside the floating panel, in any application, while
// it runs: the widget view starts it when its volume panel opens and stops it when it closes. On
// X11 it reads XInput2 raw button events of the root window over a connection of its own; elsewhere
// it sees the clicks made in this application only. Tests install a factory for a fake. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QRect>

namespace kavro {

class OutsideClickWatcher {
public:
    // The panel's frame in global coordinates, or none (then every click counts as outside).
    using PanelFrame = std::function<std::optional<QRect>()>;

    virtual ~OutsideClickWatcher() = default;
    // Replaces a running watch.
    virtual void start(PanelFrame panelFrame, std::function<void()> onOutsideClick) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // The watcher for this platform, or what the installed factory makes.
    static std::unique_ptr<OutsideClickWatcher> create();
    using Factory = std::function<std::unique_ptr<OutsideClickWatcher>()>;
    // Tests: the factory create() uses from now on; empty restores the platform's.
    static void setFactoryForTesting(Factory factory);

protected:
    // The shared decision of every watcher, run on the main thread for a click at globalPos.
    static void decide(const PanelFrame& panelFrame, const std::function<void()>& onOutsideClick, QPoint globalPos);
};

// The name the widget view knows it by.
using FlowWidgetOutsideClickMonitor = OutsideClickWatcher;

// A watcher the test clicks by hand.
class FakeOutsideClickWatcher final : public OutsideClickWatcher {
public:
    void start(PanelFrame panelFrame, std::function<void()> onOutsideClick) override;
    void stop() override;
    bool isRunning() const override { return bool(m_onOutsideClick); }
    // A left or right click at globalPos; does nothing while stopped.
    void click(QPoint globalPos);

private:
    PanelFrame m_panelFrame;
    std::function<void()> m_onOutsideClick;
};

} // namespace kavro
