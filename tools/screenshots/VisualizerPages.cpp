#include "VisualizerPages.h"

#include "PageSettle.h"

#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Visualizer/VisualizerButterchurnView.h"
#include "KavroApp/Visualizer/VisualizerWindowView.h"
#include "Playback/Visualizer/VisualizerSession.h"

#include <QKeyEvent>
#include <QScreen>
#include <QWebEngineView>

namespace kavro {

namespace {

// A preset of the package with colour all over the picture.
constexpr char16_t kShownPreset[] = u"Flexi, fishbrain, Geiss + Martin - tokamak witchery";

// The window open on the shown preset after the page has drawn a good many frames of it.
VisualizerWindowView* openVisualizer(KavroApp& app)
{
    auto* window = qobject_cast<VisualizerWindowView*>(app.openWindow(QStringLiteral("visualizer")));
    if (!window)
        return nullptr;
    window->setGeometry(0, 0, 1280, 800);
    window->setProperty("kavroGrabFromScreen", true);
    VisualizerSession& session = window->session();
    shots::settleWhen([&] { return session.engineReady(); }, 60000, 0);
    const auto& presets = session.presets();
    for (int i = 0; i < presets.size() && session.current().id != QStringView(kShownPreset); ++i)
        session.nextPreset();
    auto& bridge = window->butterchurnView()->coordinator();
    // The shot before this one stopped the frames.
    bridge.start(window->screen() ? window->screen()->refreshRate() : 0.0);
    const quint64 from = bridge.completedPushes();
    shots::settleWhen([&] { return bridge.completedPushes() >= from + 180; }, 60000, 0);
    // Held still for the photograph and the walk: on the software renderer a page drawing frame
    // after frame holds the GL lock the window's own flush waits on, so each turn of the event
    // loop took seconds and the two shots ran past the run's time limit.
    bridge.stop();
    shots::settleWhen([&] { return !bridge.pushQueued(); }, 5000, 0);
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
