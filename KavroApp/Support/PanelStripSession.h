// Open/closed state of one strip above the playback bar (the up-next queue, the playback extras).
// Made by the application object, lives for the process on the main thread.
#pragma once

#include <functional>
#include <QObject>

namespace kavro {

class PanelStripSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isExpanded() const noexcept { return m_isExpanded; }
    bool isMounted() const noexcept { return m_isMounted; }
    // Whether the last change was asked to animate (the strip's view eases it in 0.2 s).
    bool lastChangeAnimated() const noexcept { return m_lastChangeAnimated; }

    // Called just before the strip opens.
    std::function<void()> onWillExpand;

    // Opening calls onWillExpand first and mounts the strip; no change, no signal.
    void setExpanded(bool expanded, bool animated);

Q_SIGNALS:
    void changed();

private:
    bool m_isExpanded = false;
    bool m_isMounted = false;
    bool m_lastChangeAnimated = false;
};

} // namespace kavro
