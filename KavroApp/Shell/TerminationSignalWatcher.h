// Turns SIGTERM (and SIGINT) into a call on the main thread, so a signalled quit takes the same
// terminate path as Ctrl+Q. The handler only writes a byte to a socket pair. One per process; main thread.
#pragma once

#include <functional>
#include <QObject>

class QSocketNotifier;

namespace kavro {

class TerminationSignalWatcher final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignalWatcher(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignalWatcher() override;

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kavro
