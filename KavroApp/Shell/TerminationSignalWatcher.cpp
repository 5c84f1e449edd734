/*
 * Carries a signal from its handler to the event loop: the handler writes a byte to one end of a
 * socket pair, and a notifier on the other end runs the callback. The pair is shared by the whole
 * process.
 */
#include "KavroApp/Shell/TerminationSignalWatcher.h"

#include <csignal>
#include <QSocketNotifier>
#include <sys/socket.h>
#include <unistd.h>

namespace kavro {

namespace {
int signalSockets[2] = {-1, -1};

void handleSignal(int)
{
    // Only async-signal-safe calls may be made here; write is one, while Qt calls and allocation
    // are not.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalSockets[0], &byte, 1);
}
} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    // The pair comes before the handlers, so they never write to an unopened socket. On failure
    // the signals keep their former action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) {
        qWarning("No termination signal handling: socketpair failed");
        return;
    }
    m_notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        // Without this read the notifier would keep firing.
        [[maybe_unused]] const auto read = ::read(signalSockets[1], &byte, 1);
        if (m_onSignal)
            m_onSignal();
    });
    struct sigaction action {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

} // namespace kavro
