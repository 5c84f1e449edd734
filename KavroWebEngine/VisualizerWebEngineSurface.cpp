// The visualizer page's view on Qt WebEngine, loaded by VisualizerWebSurface::create.
#include "KavroApp/Visualizer/VisualizerWebSurface.h"

#include <QColor>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace kavro {
namespace {

// Wraps a web view, its page, a private profile and a script channel behind the surface interface.
// Page signals are passed on to the callbacks in m_events, any of which may be empty.
class WebEngineSurface final : public VisualizerWebSurface {
public:
    WebEngineSurface(QWidget* parent, QObject* channelObject, const QString& channelName, Events&& events)
        : m_events(std::move(events))
    {
        // Off the record: the page keeps nothing on disk.
        m_profile = new QWebEngineProfile;
        // The parent gives the view its place in the widget tree; the destructor below still
        // deletes the view explicitly.
        m_view = new QWebEngineView(parent);
        // The page uses the profile but is a child of the view, so deleting the view deletes the
        // page as well.
        auto* page = new QWebEnginePage(m_profile, m_view);
        page->setBackgroundColor(Qt::black);
        auto* settings = page->settings();
        // The page and everything it loads live in the resources; it reaches neither files nor the network.
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        settings->setAttribute(QWebEngineSettings::WebGLEnabled, true);
        m_view->setPage(page);
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        // The channel has no parent, so the destructor deletes it. Registering channelObject does
        // not take ownership of it; that object stays the caller's.
        m_channel = new QWebChannel;
        m_channel->registerObject(channelName, channelObject);
        page->setWebChannel(m_channel);

        // Using the page as the context object ends this connection, and those below, when the
        // page is destroyed.
        QObject::connect(page, &QWebEnginePage::loadStarted, page, [this] {
            if (m_events.loadStarted)
                m_events.loadStarted();
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool ok) {
            if (m_events.loadFinished)
                m_events.loadFinished(ok);
        });
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, page,
                         [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                             if (m_events.rendererEnded)
                                 m_events.rendererEnded(int(status), exitCode);
                         });
        // Passes on the error text of a failed load, which the bool from loadFinished cannot
        // carry.
        QObject::connect(page, &QWebEnginePage::loadingChanged, page, [this](const QWebEngineLoadingInfo& info) {
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && m_events.loadFailed)
                m_events.loadFailed(info.errorString());
        });
    }

    ~WebEngineSurface() override
    {
        // Callbacks are dropped first, so a signal sent during teardown no longer reaches the
        // owner.
        detach();
        // The page goes before its profile, and both before the channel object they call.
        delete m_view;
        delete m_profile;
        delete m_channel;
    }

    QWidget* widget() const override { return m_view; }
    void load(const QUrl& url) override { m_view->load(url); }
    void reload() override { m_view->page()->triggerAction(QWebEnginePage::Reload); }

    void runScript(const QString& script, std::function<void()> completion) override
    {
        // An empty std::function throws when called, so it is never wrapped in a callback. The
        // script's result is discarded; completion only tells that the script has run.
        if (completion)
            m_view->page()->runJavaScript(script, [completion = std::move(completion)](const QVariant&) { completion(); });
        else
            m_view->page()->runJavaScript(script);
    }

    qint64 rendererPid() const override { return m_view->page()->renderProcessPid(); }
    // Clears the callbacks but leaves the view and page working. The signal handlers test each
    // callback before calling it, so later signals do nothing.
    void detach() override { m_events = {}; }

private:
    Events m_events;
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
    QWebChannel* m_channel = nullptr;
};

} // namespace
} // namespace kavro

// C linkage keeps the exported name unmangled, so it can be looked up by name at run time. The
// caller owns the returned object.
extern "C" Q_DECL_EXPORT kavro::VisualizerWebSurface* kavroMakeVisualizerWebSurface(
    QWidget* parent, QObject* channelObject, const QString& channelName, kavro::VisualizerWebSurface::Events&& events)
{
    return new kavro::WebEngineSurface(parent, channelObject, channelName, std::move(events));
}
