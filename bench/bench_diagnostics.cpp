// Crash diagnostics: the cost of one breadcrumb with a full trail, which every section switch pays
// on the main thread (the file write itself is on the store's writer thread). Prints "name: value" lines.
#include "LibraryCore/Support/ProcessMemory.h"
#include <algorithm>
#include <cstdio>
#include <vector>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "LibraryCore/Support/Clock.h"

using namespace kavro;

int main(int argc, char** argv)
{
    kavro::ProcessMemory::keepFreedMemoryForReuse(); // as the application does
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    CrashDiagnostics store(root.filePath(QStringLiteral("Diagnostics")), Clock::system());
    store.startSession(QStringLiteral("bench"));
    const QMap<QString, QString> details{{QStringLiteral("from"), QStringLiteral("albums")},
                                         {QStringLiteral("to"), QStringLiteral("songs")},
                                         {QStringLiteral("hadDrill"), QStringLiteral("false")}};
    for (int i = 0; i < CrashDiagnostics::maxBreadcrumbs; ++i)
        store.recordBreadcrumb(QStringLiteral("navigation.selectSection"), details);

    std::vector<double> samples;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer timer;
        timer.start();
        store.recordBreadcrumb(QStringLiteral("navigation.selectSection"), details);
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    std::printf("breadcrumb_record_p95_ms: %.3f\n", samples[samples.size() * 95 / 100]);
    std::printf("breadcrumb_record_median_ms: %.3f\n", samples[samples.size() / 2]);
    return 0;
}
