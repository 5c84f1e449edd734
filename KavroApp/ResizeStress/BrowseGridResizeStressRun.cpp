/*
 * Reads the environment and, when a known suite is named, starts a coroutine that takes the main
 * window through it and then exits the process with a result code. runIfEnabled decides and
 * returns at once, while runSuite does its waiting between resumptions. It therefore tracks the
 * window through a QPointer, and the library it holds by reference must outlive the run.
 */
#include "KavroApp/ResizeStress/BrowseGridResizeStressRun.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/ResizeStress/AlbumGridGutterStress.h"
#include "KavroApp/ResizeStress/AlbumGridRealDragStress.h"
#include "LibraryCore/Support/Clock.h"

#include <cstdio>
#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

namespace {

void emitLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

MainTask<> runSuite(QPointer<QWidget> window, LibraryModel& library, QString suite)
{
    // The albums are listed and laid out before the first measurement.
    const double start = Clock::system().monotonicSeconds();
    // Polls every 50 ms for up to 60 seconds. An album list still empty by then does not stop the
    // run, which goes on to the suite.
    while (window && library.albums().isEmpty()
           && Clock::system().monotonicSeconds() - start < 60)
        co_await sleepFor(50.0);
    if (!window) {
        QCoreApplication::exit(1);
        co_return;
    }
    library.selectSection(LibraryNavigation::Section::albums, true);
    co_await sleepFor(1500.0);
    // Starts at 1 so that a window destroyed during the 1.5 second wait, when neither branch runs,
    // ends as a failure and not as a pass.
    int failures = 1;
    if (window && suite == u"gutter")
        failures = co_await AlbumGridGutterStress::run(window, library, true);
    else if (window && suite == u"realdrag")
        failures = co_await AlbumGridRealDragStress::run(window, true);
    emitLine(QStringLiteral("[ResizeStress] suite=%1 failures=%2").arg(suite).arg(failures));
    QCoreApplication::exit(failures > 0 ? 1 : 0);
}

} // namespace

bool runIfEnabled(QWidget* mainWindow, LibraryModel& library)
{
    if (qgetenv("KAVRO_GRID_RESIZE_STRESS") != "1" || !mainWindow)
        return false;
    const QString suite = qEnvironmentVariable("KAVRO_GRID_RESIZE_STRESS_SUITE").trimmed().toLower();
    if (suite != u"gutter" && suite != u"realdrag") {
        emitLine(QStringLiteral("[ResizeStress] suite=%1 is not available in this version (gutter, realdrag)").arg(suite));
        QCoreApplication::exit(2);
        return true;
    }
    runSuite(QPointer<QWidget>(mainWindow), library, suite).start();
    return true;
}

} // namespace kavro::BrowseGridResizeStress
