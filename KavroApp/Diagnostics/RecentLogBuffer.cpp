/*
 * Routes each Qt message through keepAndPassOn into the shared buffer and on to the earlier
 * handler. install() makes that link, append() trims from the front, and recentLines() formats a
 * copy under the same lock.
 */
#include "KavroApp/Diagnostics/RecentLogBuffer.h"

#include <QStringList>
#include <QtGlobal>

#include "LibraryCore/Support/Clock.h"

namespace kavro {

namespace {
QtMessageHandler previousHandler = nullptr;

void keepAndPassOn(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    RecentLogBuffer::shared().append(context.category ? QString::fromUtf8(context.category) : QStringLiteral("default"), message);
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

RecentLogBuffer::RecentLogBuffer(const Clock& clock) : m_clock(clock) {}

RecentLogBuffer& RecentLogBuffer::shared()
{
    static RecentLogBuffer buffer(Clock::system());
    return buffer;
}

void RecentLogBuffer::install()
{
    static std::once_flag once;
    // Runs once only: a second installation would get keepAndPassOn back as the previous handler,
    // which would then call itself without end.
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(keepAndPassOn); });
}

void RecentLogBuffer::append(const QString& category, const QString& message)
{
    const QDateTime now = m_clock.now().toUTC();
    std::lock_guard lock(m_lock);
    m_entries.push_back({now, category, message});
    while (m_entries.size() > size_t(capacity))
        m_entries.pop_front();
}

QStringList RecentLogBuffer::recentLines(double seconds, int maxLines) const
{
    const QDateTime since = m_clock.now().toUTC().addMSecs(-qint64(seconds * 1000));
    QStringList lines;
    std::lock_guard lock(m_lock);
    for (const Entry& entry : m_entries) {
        // Tests each entry instead of stopping at the first recent one: append() reads the clock
        // before it takes the lock, so two threads can store entries slightly out of time order.
        if (entry.time < since)
            continue;
        lines.append(entry.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000 [") + entry.category
                     + QStringLiteral("] ") + entry.message);
    }
    // A negative maxLines means no limit.
    if (maxLines >= 0 && lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines;
}

} // namespace kavro
