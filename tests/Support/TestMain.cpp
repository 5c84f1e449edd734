// Test entry: a Qt application object for the whole run, so event loops and queued calls work.
#include <gtest/gtest.h>

#ifdef KAVRO_TEST_WIDGETS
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
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
