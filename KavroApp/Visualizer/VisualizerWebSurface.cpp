#include "KavroApp/Visualizer/VisualizerWebSurface.h"

#include <dlfcn.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace kavro {
namespace {

QtMessageHandler previousHandler = nullptr;

void dropLateAttributeWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Attribute Qt::AA_ShareOpenGLContexts")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

// What the application object sets up when the attribute is set before it exists: one context
// every GL surface shares, which the engine's compositor needs before its first view.
void shareGLContexts()
{
    if (qt_gl_global_share_context())
        return;
    // Qt warns that the attribute belongs before the application object; set late is the point here.
    previousHandler = qInstallMessageHandler(dropLateAttributeWarning);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    qInstallMessageHandler(previousHandler);
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    qAddPostRoutine([] {
        QOpenGLContext* shared = qt_gl_global_share_context();
        qt_gl_set_global_share_context(nullptr);
        delete shared;
    });
}

// Beside the program (the app in the build folder), else where this build put it (tests, tools).
QString modulePath()
{
    const QFileInfo built(QStringLiteral(KAVRO_WEB_ENGINE_MODULE));
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = QDir(programDir).filePath(built.fileName());
    // The build folder's module serves only programs inside that build (its tests and tools): a
    // copied kavro would load a module of another commit, unchecked, where it should say it has none.
    const QString buildDir = built.absolutePath();
    const bool insideBuild = programDir == buildDir || programDir.startsWith(buildDir + QLatin1Char('/'));
    return QFileInfo::exists(beside) || !insideBuild ? beside : built.absoluteFilePath();
}

// Loaded once and never unloaded: the engine cannot be taken down inside a running process.
VisualizerWebSurfaceFactory factory(QString* error)
{
    static VisualizerWebSurfaceFactory loaded = nullptr;
    static QString failure;
    if (loaded || !failure.isEmpty()) {
        if (!loaded && error)
            *error = failure;
        return loaded;
    }
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (error)
            *error = QStringLiteral("The visualizer needs a window system.");
        return nullptr;
    }
    shareGLContexts();
    const QByteArray path = modulePath().toLocal8Bit();
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        loaded = reinterpret_cast<VisualizerWebSurfaceFactory>(::dlsym(handle, visualizerWebSurfaceFactoryName));
    if (!loaded) {
        const char* reason = ::dlerror();
        qWarning("The visualizer's web engine did not load from %s: %s", path.constData(), reason ? reason : "no entry point");
        failure = QStringLiteral("The visualizer could not start: its web engine did not load.");
        if (error)
            *error = failure;
    }
    return loaded;
}

} // namespace

std::unique_ptr<VisualizerWebSurface> VisualizerWebSurface::create(QWidget* parent, QObject* channelObject,
                                                                   const QString& channelName, Events events,
                                                                   QString* error)
{
    const VisualizerWebSurfaceFactory make = factory(error);
    if (!make)
        return nullptr;
    return std::unique_ptr<VisualizerWebSurface>(make(parent, channelObject, channelName, std::move(events)));
}

} // namespace kavro
