// The layout timing of the resize test grids, summed up as one line with percentiles and hitch
// counts, and the test-4 layer the sandbox shows (KAVRO_TEST4_LAYER, 0 to 4). The stress run
// clears the samples before each pass and prints the summary at its end. Main thread.
#pragma once

#include <QList>
#include <QString>

namespace kavro {

namespace GridResizeTest4Layer {
// The layer, "0" when unset; anything but a trimmed decimal 0…4 is 0.
int fromEnvironment();
int fromText(const QString* value);
QString label(int layer); // "L3"
} // namespace GridResizeTest4Layer

namespace GridResizeTestPerf {

struct Sample {
    double uptime = 0;
    double width = 0;
    qint64 columns = 0;
    double tile = 0;
    double workMs = 0;
};

QList<Sample>& samples();
qint64& layoutCallCount();
QList<double> interSampleGapsMs();
// The element at round(p × (n − 1)) (halves away from zero) of an ascending list; 0 when empty.
double percentile(const QList<double>& sortedAscending, double p);
QString summaryLine(const QString& prefix);
void reset();
// One timed commit of a test grid.
void record(const Sample& sample);

} // namespace GridResizeTestPerf
} // namespace kavro
