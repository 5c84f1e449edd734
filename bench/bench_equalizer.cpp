// Times the Equalizer window at 760x740 on the offscreen platform over an engine on the offline output:
//   bench_equalizer
// eq_drag_frame_p95_ms: one pointer move of a held band handle on the curve, through the band's edit
//   reaching the equaliser, the curve rebuilt and the window's repaint (95th percentile of 2000).
// eq_window_open_ms: from the open action (the window made and shown) to its first painted frame
//   (median of 30 openings).
// Prints one "name: value" line per figure.
#include "KavroApp/Equalizer/GraphEQParametricEQPanel.h"
#include "KavroApp/Equalizer/ParametricEQCurveGraphSection.h"
#include "KavroApp/Equalizer/ParametricEQGraphView.h"
#include "KavroApp/Equalizer/ParametricEQWindowView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQPreset.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include "BenchTiming.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>

using namespace kavro;

namespace {

// Notes the first paint the window itself receives.
class FirstPaint final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

void send(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

double percentile(QList<double> values, int percent)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[std::min<qsizetype>(values.size() - 1, values.size() * percent / 100)];
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme(settings, scheme);
    ParametricEQState& state = engine.parametricEQ();
    state.setEnabled(true);
    state.applyPreset(ParametricEQPreset::warmth());
    // Band 4 on, a bell at 1 kHz: the handle the drag holds.
    state.updateBand(3, [](ParametricEQBand& band) {
        band.isEnabled = true;
        band.filterType = ParametricEQFilterType::bell;
        band.frequencyHz = 1000;
        band.gainDB = 3;
    });

    QList<double> opens;
    for (int i = 0; i < 31; ++i) {
        FirstPaint paint;
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<ParametricEQWindowView>(engine, theme);
        window->installEventFilter(&paint);
        window->resize(760, 740);
        window->show();
        if (!BenchTiming::spinUntil([&] { return paint.painted; }, 20000, 1)) {
            std::fprintf(stderr, "bench_equalizer: the window never painted\n");
            return 1;
        }
        if (i > 0) // the first opening loads fonts and icons once per process
            opens.append(timer.nsecsElapsed() / 1e6);
        window->removeEventFilter(&paint);
    }

    ParametricEQWindowView window(engine, theme);
    window.resize(760, 740);
    window.show();
    QCoreApplication::processEvents();
    ParametricEQGraphView* graph = window.graphPanel()->section()->graph();
    graph->repaint();
    const QPointF start = graph->handlePoint(3);
    send(graph, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();

    // Back and forth across an octave and a half in 3-pixel steps, as a hand drags.
    QList<double> frames;
    double x = start.x(), step = 3;
    for (int i = 0; i < 2100; ++i) {
        if (x + step > start.x() + 120 || x + step < start.x() - 60)
            step = -step;
        x += step;
        QElapsedTimer timer;
        timer.start();
        send(graph, QEvent::MouseMove, {x, start.y()}, Qt::NoButton, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        if (i >= 100)
            frames.append(timer.nsecsElapsed() / 1e6);
    }
    send(graph, QEvent::MouseButtonRelease, {x, start.y()}, Qt::LeftButton, Qt::NoButton);
    if (std::abs(state.bands()[3].frequencyHz - 1000) < 1e-9 && std::abs(x - start.x()) > 1) {
        std::fprintf(stderr, "bench_equalizer: the drag did not move band 4\n");
        return 1;
    }

    std::printf("eq_drag_frame_ms: %.3f\n", BenchTiming::median(frames));
    std::printf("eq_drag_frame_p95_ms: %.3f\n", percentile(frames, 95));
    std::printf("eq_window_open_ms: %.2f\n", BenchTiming::median(opens));
    std::printf("eq_window_open_p95_ms: %.2f\n", percentile(opens, 95));
    SettingsStore::setStandard(nullptr);
    return 0;
}
