// Test entry: a Qt application object for the whole run, so event loops and queued calls work.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#ifdef KAVRO_TEST_WIDGETS
#include <unistd.h>
#include <QApplication>
using TestApplication = QApplication;
#elif defined(KAVRO_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Process-wide stores (crash diagnostics, settings) resolve the user's data folders: point them
    // at a folder of this run so no test writes into the real ones.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath("data").toUtf8());
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath("config").toUtf8());
    // Without a runtime folder the sound library makes one of its own in /tmp for every run and
    // never removes it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString run = QDir(home.path()).filePath("run");
        if (QDir().mkpath(run) && QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            qputenv("XDG_RUNTIME_DIR", run.toUtf8());
    }
    ::testing::InitGoogleTest(&argc, argv);
#ifdef KAVRO_TEST_WIDGETS
    // The visualizer's web engine, as the application sets it up (app/main.cpp).
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
