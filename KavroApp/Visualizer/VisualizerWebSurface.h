// The visualizer page's web view, made by a module loaded when the first page opens: linked into
// the app, the web engine and the GL stack it sets up would be mapped from launch, ~90 MB of a
// window that most sessions never show. The module sees only Qt and this header.
#pragma once

#include <functional>
#include <memory>
#include <QString>
#include <QtGlobal>

class QObject;
class QUrl;
class QWidget;

namespace kavro {

class VisualizerWebSurface {
public:
    // Called on the main thread until detach().
    struct Events {
        std::function<void()> loadStarted;
        std::function<void(bool ok)> loadFinished;
        std::function<void(const QString& error)> loadFailed;
        std::function<void(int status, int exitCode)> rendererEnded;
    };

    virtual ~VisualizerWebSurface() = default;

    // The web view, a child of the parent the surface was made for.
    virtual QWidget* widget() const = 0;
    virtual void load(const QUrl& url) = 0;
    virtual void reload() = 0;
    // The completion (may be empty) runs once the page has run the script, with success or error alike.
    virtual void runScript(const QString& script, std::function<void()> completion) = 0;
    // 0 while no renderer runs.
    virtual qint64 rendererPid() const = 0;
    // No event is reported after this.
    virtual void detach() = 0;

    // A view with the object published on the page's web channel under the name; off the record,
    // reaching neither files nor the network. Null, with the sentence in error, when the engine
    // cannot be loaded.
    static std::unique_ptr<VisualizerWebSurface> create(QWidget* parent, QObject* channelObject,
                                                        const QString& channelName, Events events, QString* error);
};

// The module's one entry point.
using VisualizerWebSurfaceFactory = VisualizerWebSurface* (*)(QWidget* parent, QObject* channelObject,
                                                              const QString& channelName,
                                                              VisualizerWebSurface::Events&& events);
inline constexpr char visualizerWebSurfaceFactoryName[] = "kavroMakeVisualizerWebSurface";

} // namespace kavro
