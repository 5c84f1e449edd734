#include "VisualizerPages.h"

#include "PageSettle.h"

#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Visualizer/VisualizerButterchurnView.h"
#include "KavroApp/Visualizer/VisualizerWindowView.h"
#include "Playback/Visualizer/VisualizerSession.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QKeyEvent>
#include <QWebEnginePage>
#include <memory>
#include <QWebEngineView>

namespace kavro {

namespace {

// A preset of the package with colour all over the picture.
constexpr char16_t kShownPreset[] = u"Flexi, fishbrain, Geiss + Martin - tokamak witchery";

// The window open on the shown preset after the page has drawn a good many frames of it.
VisualizerWindowView* openVisualizer(KavroApp& app)
{
    // Each preset the session passes through is loaded by the page, which blocks its script while
    // the software renderer compiles the preset's shaders (seconds each on a busy machine): the
    // shown one is remembered before the window opens, and cycling is held off while it draws.
    SettingsStore::standard().setString(VisualizerPreferences::presetIDKey.toString(), QString::fromUtf16(kShownPreset));
    auto* window = qobject_cast<VisualizerWindowView*>(app.openWindow(QStringLiteral("visualizer")));
    if (!window)
        return nullptr;
    window->setGeometry(0, 0, 1280, 800);
    window->setProperty("kavroGrabFromScreen", true);
    VisualizerSession& session = window->session();
    const bool locked = session.isLocked();
    session.setIsLocked(true);
    // The frames are pushed one at a time, each after the page ran the last: the frame clock sends
    // one every 0.25 s while the page's script is blocked, and the backlog kept the page's GL
    // thread drawing long after (holding the lock the window's own flush waits on), so each turn
    // of the event loop took seconds and the two shots ran past the run's time limit.
    auto& bridge = window->butterchurnView()->coordinator();
    bridge.stop();
    shots::settleWhen([&] { return session.engineReady(); }, 60000, 0);
    const auto& presets = session.presets();
    for (int i = 0; i < presets.size() && session.current().id != QStringView(kShownPreset); ++i)
        session.nextPreset();
    // The page draws at most one pushed frame per screen frame (the others it answers wait or are
    // replaced): pushed one at a time until it has drawn 180, as it says when asked.
    QWebEnginePage* page = qobject_cast<QWebEngineView*>(window->butterchurnView()->webView())->page();
    auto drawn = std::make_shared<int>(-1);
    auto asked = std::make_shared<bool>(false);
    const auto askDrawn = [&] {
        if (*asked)
            return;
        *asked = true;
        page->runJavaScript(QStringLiteral("window.kavroFramesDrawn || 0"), [drawn, asked](const QVariant& value) {
            *drawn = value.toInt();
            *asked = false;
        });
    };
    askDrawn();
    shots::settleWhen([&] { return *drawn >= 0; }, 30000, 0);
    const int from = *drawn;
    quint64 endsInFlight = 0; // the completed count that ends the frame in flight; 0 for none
    shots::settleWhen([&] {
        bridge.stop(); // a show or a screen change starts the clock again
        const quint64 done = bridge.completedPushes();
        if (endsInFlight == 0 || done >= endsInFlight) {
            bridge.pushFrame();
            endsInFlight = bridge.pushQueued() ? done + 1 : 0; // not sent: the page is not ready yet
        }
        askDrawn();
        return *drawn >= from + 180;
    }, 90000, 0);
    session.setIsLocked(locked);
    return window;
}

void pressKey(QWidget* target, Qt::Key key)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, QKeySequence(key).toString().toLower());
        QCoreApplication::sendEvent(target, &event);
    }
}

} // namespace

QWidget* showVisualizer(KavroApp& app)
{
    VisualizerWindowView* window = openVisualizer(app);
    if (window)
        window->bumpHUD();
    return window;
}

QWidget* showVisualizerPage(KavroApp& app)
{
    VisualizerWindowView* window = openVisualizer(app);
    if (!window)
        return nullptr;
    window->bumpHUD();
    // H, as a user hides the HUD, into the page's focus widget.
    QWidget* page = window->butterchurnView()->webView()->focusProxy();
    pressKey(page ? page : window, Qt::Key_H);
    return window;
}

} // namespace kavro
