/*
 * Each of the three switches emits its request on the shared StressBus and then writes a log line;
 * none waits for the window to settle, so a caller that measures next must allow time itself.
 * warmDetachSplit is a coroutine that opens and closes the live-resize gate around one forced
 * layout, with the frame left unchanged.
 */
#include "KavroApp/StressHarness/ShellToggles.h"

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/StressHarness/StressWindow.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"

namespace kavro::BrowseGridResizeStress {

void setMinimalShell(bool on)
{
    Q_EMIT StressBus::shared().setMinimalShell(on);
    AlbumGridLiveDebug::log(u"resize.stress.shell", [&] { return on ? QStringLiteral("minimal.nosplit") : QStringLiteral("restore.split"); });
}

void setChromeHidden(bool on)
{
    Q_EMIT StressBus::shared().setChrome(on);
    AlbumGridLiveDebug::log(u"resize.stress.chrome", [&] { return on ? QStringLiteral("hidePlayback") : QStringLiteral("restorePlayback"); });
}

void setDetailOnlySidebar(bool on)
{
    Q_EMIT StressBus::shared().setSidebar(on);
    AlbumGridLiveDebug::log(u"resize.stress.sidebar", [&] { return on ? QStringLiteral("detailOnly") : QStringLiteral("restore.all"); });
}

MainTask<void> warmDetachSplit(QWidget* window)
{
    AlbumGridLiveDebug::log(u"resize.stress.warmDetach", [] { return QStringLiteral("begin"); });
    BrowseWindowLiveResizeGate::beginLiveResize(false, window);
    // Returning to the event loop here lets work queued by the start run before the layout and the
    // end; otherwise the two would follow back to back.
    co_await StressWindow::yield();
    co_await sleepFor(120.0);
    StressWindow::layoutNow(window);
    // Must come after the layout, which is meant to happen while the gate is still open.
    BrowseWindowLiveResizeGate::endLiveResize();
    co_await StressWindow::yield();
    co_await sleepFor(160.0);
    AlbumGridLiveDebug::log(u"resize.stress.warmDetach", [] { return QStringLiteral("end"); });
}

} // namespace kavro::BrowseGridResizeStress
