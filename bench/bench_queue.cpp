// Times the up-next band over a 5,000-entry queue on the offscreen platform, in the bar's real
// host (the stack the window docks): the first opening up to the painted band, the frames of
// animated follows of the playing entry, and a chip drop through the engine's move to the repaint.
//   bench_queue
// Prints one "name: value" line per figure.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarStack.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Queue/QueueStripDrag.h"
#include "KavroApp/Queue/QueueTimelineStrip.h"
#include "KavroApp/Queue/UpNextQueuePanel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <vector>

using namespace kavro;

namespace {

double ms(const QElapsedTimer& timer) { return timer.nsecsElapsed() / 1e6; }

double percentile(std::vector<double> values, int p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * p / 100)];
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // The engine's own timers wait on a manual scheduler (the files do not exist: nothing may skip
    // them); the band's run on the event loop, as in the application.
    ManualScheduler engineScheduler;
    InMemorySettingsStore settings;
    OfflineOutput output;
    FakeAudioDeviceCatalogue devices;
    PlaybackEngine engine(output, engineScheduler, settings, devices);
    LibraryModel model(engineScheduler);
    FixedColorSchemeSource scheme;
    ThemeController theme(settings, scheme);
    BrowseEnvironment environment(model, engine, theme);
    QueuePanelSession session(Scheduler::main());
    environment.queuePanel = &session;

    QList<Track> tracks;
    for (int i = 0; i < 5000; ++i) {
        Track track;
        track.id = i + 1;
        track.path = QStringLiteral("/nonexistent/queue-%1.flac").arg(i);
        track.title = QStringLiteral("Queued track number %1").arg(i + 1);
        track.artist = QStringLiteral("Artist %1").arg(i % 97);
        track.album = QStringLiteral("Album %1").arg(i / 12);
        track.durationSeconds = 200;
        tracks.append(track);
    }
    NowPlayingBarStack stack(environment, NowPlayingBar::Frame::docked, true);
    stack.resize(1280, NowPlayingBar::barHeight);
    stack.show();
    engine.playAlbumTracks(tracks, 2500, true);
    QCoreApplication::processEvents();

    // First opening: the band is built, the strip syncs to the playing entry and paints.
    QElapsedTimer timer;
    timer.start();
    session.setExpanded(true, false);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QueueTimelineStrip* strip = stack.upNextPanel()->strip();
    {
        QImage band(stack.size() * stack.devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        stack.render(&band);
    }
    const double openMs = ms(timer);

    // Animated follows of three entries (0.84 s each): every frame is the animation's tick and the paint.
    std::vector<double> frames;
    QImage canvas(strip->size() * strip->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(strip->devicePixelRatioF());
    int current = 2500;
    for (int follow = 0; follow < 12; ++follow) {
        current += 3;
        engine.jumpToQueueIndex(current, false);
        QElapsedTimer animation;
        animation.start();
        while (animation.elapsed() < 900) {
            const double before = strip->rowOffset();
            QElapsedTimer frame;
            frame.start();
            QCoreApplication::processEvents();
            if (strip->rowOffset() == before)
                continue; // no tick of the animation in this turn
            strip->render(&canvas);
            frames.push_back(ms(frame));
        }
    }

    // Drops: an upcoming chip onto the left half of one three further on, through the engine, repainted.
    std::vector<double> drops;
    for (int i = 0; i < 20; ++i) {
        const int anchor = strip->scrollAnchorIndex();
        const int source = anchor + 1;
        const int onto = anchor + 4;
        const QueueStripDragPayload payload{source, engine.queue().at(source).id, engine.queueInstanceIds().at(source)};
        QMimeData mime;
        mime.setData(QString::fromLatin1(QueueStripDrag::mimeType), QueueStripDrag::encode(payload));
        const QRectF chip = strip->chipRect(onto);
        const QPointF at(chip.left() + 10, chip.center().y());
        // The drag moves over the strip before it lets go, as a real one does.
        QDragEnterEvent enter(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        QDropEvent drop(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        timer.restart();
        QApplication::sendEvent(strip, &drop);
        QCoreApplication::processEvents();
        strip->render(&canvas);
        if (!drop.isAccepted()) {
            const auto at = strip->insertBeforeAt(QPointF(chip.left() + 10, chip.center().y()));
            std::fprintf(stderr, "a drop was refused: anchor %d current %d chip x %.0f width %d insert %d ids %lld queue %lld\n", anchor,
                         engine.currentQueueIndex().value_or(-1), chip.left(), strip->width(), at.value_or(-1),
                         (long long)engine.queueInstanceIds().size(), (long long)engine.queue().size());
            std::fprintf(stderr, "iteration %d accepts %d\n", i, int(QueueStripDrag::acceptsDrop(payload, at.value_or(-1), engine.queueInstanceIds())));
            return 1;
        }
        drops.push_back(ms(timer));
    }

    std::printf("queue_strip_open_ms: %.1f\n", openMs);
    std::printf("queue_follow_frame_p95_ms: %.2f\n", percentile(frames, 95));
    std::printf("queue_follow_frames: %zu\n", frames.size());
    std::printf("queue_drop_to_paint_ms: %.1f\n", percentile(drops, 50));
    std::printf("queue_drop_to_paint_max_ms: %.1f\n", percentile(drops, 100));
    return 0;
}
