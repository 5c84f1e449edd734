/*
 * Reads and sets a window's outer frame, forces pending layout, reads thread and system times, and
 * writes lines to standard error. The functions share no state, and those given a window or screen
 * pointer accept null, answering with an empty rectangle, zero, a default name or no action.
 */
#include "KavroApp/StressHarness/StressWindow.h"

#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWidget>

namespace kavro::StressWindow {

void writeLine(const QString& line)
{
    // The line end joins the buffer first, so it goes out in the same write as the text; the size
    // passed on counts UTF-8 bytes, not characters.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

void harnessLine(const QString& text) { writeLine(QStringLiteral("[BrowseGridResizeStress] ") + text); }

QString whole(double points) { return LiveDebugEvents::integer(points); }

double uptime() { return KavroSupportLog::systemUptimeSeconds(); }

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadQueuedSeconds()
{
    // "<on cpu ns> <runnable, waiting ns> <slices>"; 0 where the kernel keeps no schedstat.
    std::FILE* file = std::fopen("/proc/thread-self/schedstat", "r");
    if (!file)
        return 0;
    unsigned long long onCpu = 0, waiting = 0;
    const int read = std::fscanf(file, "%llu %llu", &onCpu, &waiting);
    std::fclose(file);
    return read == 2 ? double(waiting) / 1e9 : 0;
}

QRectF frame(const QWidget* window) { return window ? QRectF(window->frameGeometry()) : QRectF(); }

void setFrame(QWidget* window, const QRectF& frame, bool display)
{
    if (!window)
        return;
    // setGeometry takes the client area alone, so the decorations' present thickness is measured
    // and taken off the wanted frame. With margins of 2, 30, 2 and 2, a frame at (100, 50) of 800
    // by 600 gives a client area at (102, 80) of 796 by 568.
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    const QRect target(int(std::lround(frame.x())), int(std::lround(frame.y())), int(std::lround(frame.width())),
                       int(std::lround(frame.height())));
    window->setGeometry(target.marginsRemoved(margins));
    if (display)
        window->repaint();
}

void layoutNow(QWidget* widget)
{
    if (!widget)
        return;
    // The null receiver delivers the waiting layout requests of every widget on this thread, not
    // just this one's, before its own layout is activated.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (QLayout* layout = widget->layout())
        layout->activate();
}

double contentWidth(const QWidget* window) { return window ? window->width() : 0; }

QString displayName(const QScreen* screen)
{
    const QString name = screen ? screen->name().trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("Display") : name;
}

} // namespace kavro::StressWindow
