// kavro-media-probe [--for SECONDS] ART_DIR FILE...: plays the files as a queue through the engine on
// a silent output that a timer drives at the speed of sound, and publishes the player on the session
// bus as the app does. Track N (1-based) is on album "Probe Album" (N = 1) or "Probe Album N"; each
// album's artwork is extracted into an artwork cache in ART_DIR (from the cover beside its file), and
// the player's artwork is the cached file, as the app's provider picks it. What the engine does is
// printed ("engine: ...", "raise: requested"), so a check can tell bus requests reached it. Runs until killed, or for
// SECONDS and then exits 0 when something played.
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <cstdio>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>
#include <vector>

using namespace kavro;

namespace {

// Pulls from its source in real time on the main thread and throws the sound away.
class PacedSilentOutput final : public AudioOutput {
public:
    PacedSilentOutput()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { pull(); });
        m_timer.start(10);
    }
    AudioFormat format() const override { return {}; }
    // One silent device: there is nothing to switch to.
    bool setDevice(const QByteArray&) override { return true; }
    void setSource(AudioRenderSource* source) override
    {
        m_source = source;
        m_renderedFrames = m_clock.nsecsElapsed() * format().sampleRate / 1'000'000'000;
    }

private:
    void pull()
    {
        const qint64 due = m_clock.nsecsElapsed() * format().sampleRate / 1'000'000'000;
        const int frames = int(std::min<qint64>(due - m_renderedFrames, format().sampleRate));
        m_renderedFrames = due;
        if (!m_source || frames <= 0)
            return;
        m_buffer.resize(size_t(frames) * size_t(format().channels));
        m_source->render(m_buffer.data(), frames);
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_renderedFrames = 0;
    AudioRenderSource* m_source = nullptr;
    std::vector<float> m_buffer;
};

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int fail(const QString& message)
{
    std::fprintf(stderr, "kavro-media-probe: %s\n", qPrintable(message));
    return 1;
}

} // namespace

static int run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    double seconds = 0;
    if (arguments.size() >= 2 && arguments[0] == u"--for") {
        seconds = arguments[1].toDouble();
        arguments = arguments.mid(2);
        if (!(seconds > 0))
            return fail(QStringLiteral("--for takes a number of seconds"));
    }
    if (arguments.size() < 2)
        return fail(QStringLiteral("usage: kavro-media-probe [--for SECONDS] ART_DIR FILE..."));
    ArtworkCache artwork(LibraryDatabase::openInMemoryForDiagnostics(), QFileInfo(arguments[0]).absoluteFilePath());

    QList<Track> tracks;
    for (int i = 1; i < arguments.size(); ++i) {
        Track track;
        track.id = i;
        track.path = QFileInfo(arguments[i]).absoluteFilePath();
        track.title = QStringLiteral("Probe Title %1").arg(i);
        track.artist = QStringLiteral("Probe Artist");
        track.album = i == 1 ? QStringLiteral("Probe Album") : QStringLiteral("Probe Album %1").arg(i);
        // Unknown until the player reports it: the time updates must fill it in.
        track.durationSeconds = 0;
        tracks.append(track);
        const bool cached = artwork.ensureCached(ArtworkKey{track.artist, track.album}, track.path);
        say(QStringLiteral("artwork: track %1 %2").arg(i).arg(cached ? QStringLiteral("cached") : QStringLiteral("none")));
    }

    PacedSilentOutput output;
    InMemorySettingsStore settings;
    auto engine = std::make_unique<PlaybackEngine>(output, Scheduler::main(), settings);
    // The host's own callbacks go in first, as the app's would: the integration chains onto them.
    engine->onTrackChange = [](const std::optional<Track>& track) {
        say(QStringLiteral("engine: track %1").arg(track ? track->id : 0));
    };
    engine->onRateChange = [](bool playing) { say(QStringLiteral("engine: playing %1").arg(playing)); };
    QObject::connect(engine.get(), &PlaybackEngine::shuffleEnabledChanged, [&engine] {
        say(QStringLiteral("engine: shuffle %1").arg(engine->shuffleEnabled()));
    });
    QObject::connect(engine.get(), &PlaybackEngine::repeatModeChanged, [&engine] {
        say(QStringLiteral("engine: repeat %1").arg(toText(engine->repeatMode())));
    });
    QObject::connect(engine.get(), &PlaybackEngine::volumeChanged, [&engine] {
        say(QStringLiteral("engine: volume %1").arg(double(engine->volume()), 0, 'f', 3));
    });

    auto integration = std::make_unique<SystemPlaybackIntegration>();
    integration->bind(*engine);
    // No window here: the app's handler shows its main window; the probe says it was asked.
    integration->raiseWindow = [] { say(QStringLiteral("raise: requested")); };
    // No repository here: the browse album of a track is its own artist and album.
    integration->artworkProvider = [&artwork](const Track& track) {
        return artwork.cachedArtworkFilePath(ArtworkKey::storageKey(track.artist, track.album));
    };
    const bool published = integration->publishOnSessionBus(QStringLiteral("Kavro"), QStringLiteral("kavro"));
    say(published ? QStringLiteral("bus: published") : QStringLiteral("bus: none"));

    engine->replaceQueue(tracks, 0, true, false, true);
    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    // The player's own position: the engine's field moves only with its half-second observer.
    const QueuePlayer* player = engine->airPlayRoutePlayer();
    const double played = player ? player->currentTimeSeconds() : engine->currentTimeSeconds();
    integration.reset();
    engine.reset();
    if (played <= 0)
        return fail(QStringLiteral("nothing played"));
    say(QStringLiteral("played: %1 s").arg(played, 0, 'f', 3));
    return 0;
}

int main(int argc, char** argv)
{
    return run(argc, argv);
}
