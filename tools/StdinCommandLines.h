// Commands for the check programs, one a line on standard input, read as they arrive: every whole
// line in a read is handled, so lines written together are never left waiting in a buffer.
#pragma once

#include <functional>
#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <unistd.h>

namespace kavro {

class StdinCommandLines {
public:
    // handle returns false to stop; the application quits then, or when standard input closes.
    explicit StdinCommandLines(std::function<bool(const QString& line)> handle)
        : m_handle(std::move(handle)), m_notifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readAvailable(); });
    }

private:
    void readAvailable()
    {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count <= 0)
            return stop();
        m_pending.append(buffer, count);
        for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            if (!m_handle(line))
                return stop();
        }
    }

    void stop()
    {
        m_notifier.setEnabled(false);
        QCoreApplication::quit();
    }

    std::function<bool(const QString&)> m_handle;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};

} // namespace kavro
