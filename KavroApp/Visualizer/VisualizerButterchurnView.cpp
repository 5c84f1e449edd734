/*
 * Runs a web page that draws the visualizer and feeds it sound, presets and song titles by script.
 * The Coordinator's clock calls pushFrame, which turns the meter's waveform into a script and
 * waits for the page's answer before it sends the next, up to a timeout. The page reports back
 * through postMessage, and only then do frames and presets go to it. The view owns the web
 * surface, watches for a page that does not start, stalls or ends, and loads it again a limited
 * number of times. Both sides call forgetPage when a page is given up, so late answers from it
 * count for nothing.
 */
#include "KavroApp/Visualizer/VisualizerButterchurnView.h"

#include "KavroApp/Visualizer/VisualizerWebSurface.h"

#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Visualizer/VisualizerSession.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

// Resources of a static library are registered only once someone asks; Q_INIT_RESOURCE must be
// called outside any namespace.
static void initVisualizerWeb()
{
    Q_INIT_RESOURCE(KavroVisualizerWeb);
}

namespace kavro {

Q_LOGGING_CATEGORY(lcVisualizer, "kavro.visualizer", QtWarningMsg)

namespace {
constexpr int kFrameBytes = 1024;
constexpr double kFallbackRefreshHz = 60;

// A name that is not text reads as empty, which matches no message in postMessage.
QString messageName(const QVariantMap& message)
{
    const auto name = message.value(QStringLiteral("name"));
    return name.typeId() == QMetaType::QString ? name.toString() : QString();
}

// The "names" of a "presets" message; anything but a list of texts counts as no presets.
QStringList presetNames(const QVariantMap& message)
{
    const auto value = message.value(QStringLiteral("names"));
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return {};
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // One item that is not text rejects the whole list, so a partly read list is never installed.
    QStringList names;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return {};
        names.append(item.toString());
    }
    return names;
}
} // namespace

// ---- Coordinator ----

VisualizerButterchurnView::Coordinator::Coordinator(VisualizerSession& session, PlaybackEngine& playback,
                                                    Scheduler& scheduler, const VisualizerDriveContext& driveContext)
    : m_session(session), m_playback(playback), m_scheduler(scheduler), m_driveContext(driveContext)
{
    // At 60 Hz a step is only 17 ms, so the timer is asked for millisecond accuracy.
    m_frameClock.setTimerType(Qt::PreciseTimer);
    connect(&m_frameClock, &QTimer::timeout, this, &Coordinator::pushFrame);
    // What the page shows follows the session and the track as soon as they change, also while
    // reduce motion keeps the frame step from syncing.
    connect(&m_session, &VisualizerSession::currentChanged, this, &Coordinator::syncPresetIfNeeded);
    connect(&m_session, &VisualizerSession::engineReadyChanged, this, &Coordinator::syncPresetIfNeeded);
    connect(&m_playback, &PlaybackEngine::currentTrackChanged, this, &Coordinator::syncPresetIfNeeded);
}

VisualizerButterchurnView::Coordinator::~Coordinator()
{
    m_frameClock.stop();
}

void VisualizerButterchurnView::Coordinator::start(double refreshRateHz)
{
    // A screen may report 0 or no usable rate; the fallback also keeps the division below away
    // from zero.
    const double rate = std::isfinite(refreshRateHz) && refreshRateHz >= 1 ? refreshRateHz : kFallbackRefreshHz;
    // Whole milliseconds, at least 1, since an interval of 0 would fire on every pass of the event
    // loop: 60 Hz gives 17 ms, 144 Hz gives 7.
    m_frameClock.setInterval(std::max(1, int(std::lround(1000.0 / rate))));
    // A running timer takes the new interval by itself, so start may be called again on a change
    // of screen.
    if (!m_frameClock.isActive())
        m_frameClock.start();
}

void VisualizerButterchurnView::Coordinator::stop()
{
    m_frameClock.stop();
    // A hidden window is no page that stopped answering.
    m_unansweredSince.reset();
}

void VisualizerButterchurnView::Coordinator::pushFrame()
{
    // A tick that finds the last push still open does nothing at all, so the drive and the auto
    // cycle skip it too.
    if (m_pushQueued)
        return;
    // Set before anything else runs. Each early return below has to open the gate again, or no
    // later tick would get past it; the stall branch does so through forgetPage.
    m_pushQueued = true;

    const auto& track = m_playback.currentTrack();
    if (!track) {
        // The drive is reset once when the track goes away and once for each new track, so its
        // state does not carry over between songs.
        if (m_lastTrackID) {
            m_lastTrackID.reset();
            m_drive.reset();
        }
    } else if (m_lastTrackID != track->id) {
        m_lastTrackID = track->id;
        m_drive.reset();
    }

    // The given context is copied, and the playback position and state are filled in fresh for
    // this frame.
    VisualizerDriveContext context = m_driveContext;
    context.mediaSeconds = m_playback.currentTimeSeconds();
    context.isPlaying = m_playback.isPlaying();
    const VisualizerAudioState audio = m_playback.outputMeter().visualizer().snapshot();
    const VisualizerDriveFrame frame = m_drive.frame(audio.waveform, context);
    m_lastBlendSeconds = frame.blendSeconds;
    // This runs before the page is checked, so presets go on cycling while the page loads or
    // motion is reduced.
    m_session.tickAutoCycle(frame.cycleMultiplier);

    if (!m_pageReady || m_reduceMotion || !m_runScript) {
        m_pushQueued = false;
        // Time without pushes must not count as waiting, or the first frame afterwards could look
        // like a stall.
        m_unansweredSince.reset();
        return;
    }
    const double now = m_scheduler.clock().monotonicSeconds();
    if (pushesInFlight() > 0) {
        if (!m_unansweredSince)
            m_unansweredSince = now;
        // The wait is tested before the in-flight limit below; the other way round, a page at the
        // limit would never be declared stalled.
        if (now - *m_unansweredSince >= m_stallSeconds) {
            qCWarning(lcVisualizer, "the page answered no frame for %.1f s; ending its renderer", now - *m_unansweredSince);
            // The page is forgotten after the log line, which still reads the start of the wait,
            // and before the signal, whose receiver may restart the page.
            forgetPage();
            Q_EMIT pageStalled();
            return;
        }
        // At the limit nothing more is handed to the page, but the gate opens so that the next
        // tick tests the wait again.
        if (pushesInFlight() >= maxPushesInFlight) {
            m_pushQueued = false;
            return;
        }
    }
    const quint64 generation = ++m_pushGeneration;
    if (!m_unansweredSince)
        m_unansweredSince = now;
    // The answer may arrive after the coordinator is gone.
    QPointer<Coordinator> self(this);
    m_runScript(pushScript(frame.pcm), [self, generation] {
        if (!self)
            return;
        ++self->m_completedPushes;
        // Only the newest push opens the gate. If push 7 timed out and push 8 is open, a late
        // answer to 7 leaves the gate shut.
        if (self->m_pushGeneration == generation)
            self->m_pushQueued = false;
        // The page runs its scripts in order: an answer also settles every earlier push of this
        // page, a lost completion included. Pushes of an earlier page are settled already.
        if (generation > self->m_answeredPush) {
            // Still equal means that no push of this page was answered before, so pageDrew is sent
            // once for each page.
            if (self->m_answeredPush == self->m_pageFirstPush)
                Q_EMIT self->pageDrew();
            self->m_answeredPush = generation;
            // Pushes that remain open are timed from this answer: the page is slow, but it still
            // responds.
            if (self->pushesInFlight() > 0)
                self->m_unansweredSince = self->m_scheduler.clock().monotonicSeconds();
            else
                self->m_unansweredSince.reset();
        }
    });
    // A page that never completes (hung, or gone without a word) must not stop every later frame.
    m_scheduler.post([this, generation] {
        // The number is compared here too, so the timeout of an answered push cannot open the gate
        // for a later one.
        if (m_pushGeneration == generation)
            m_pushQueued = false;
    }, pushTimeoutSeconds, this);
    syncPresetIfNeeded();
}

void VisualizerButterchurnView::Coordinator::forgetPage()
{
    // Moving the number on settles all earlier pushes. After push 12 all three become 13: a late
    // answer to 12 is not above 13 and is ignored, while the next push is 14 and its answer counts
    // as the first of the new page.
    m_answeredPush = m_pageFirstPush = ++m_pushGeneration;
    m_pushQueued = false;
    m_unansweredSince.reset();
    m_pageReady = false;
}

void VisualizerButterchurnView::Coordinator::setPageReady()
{
    // A page may send both "ready" and "presets", so pageStarted can come twice; its receiver only
    // stops a timer, which does no harm when repeated.
    m_pageReady = true;
    Q_EMIT pageStarted();
}

void VisualizerButterchurnView::Coordinator::syncPresetIfNeeded()
{
    if (!m_pageReady || !m_session.engineReady())
        return;
    const VisualizerPresetItem& current = m_session.current();
    if (current.isPlaceholder() || m_loadedPresetID == current.id)
        return;
    // The first preset after a reset has nothing to blend from and appears at once; later ones use
    // the blend time of the latest frame.
    const double blend = m_loadedPresetID ? m_lastBlendSeconds : 0.0;
    // Recorded before the script runs, so the sync made on each frame does not load the same
    // preset again.
    m_loadedPresetID = current.id;
    if (m_runScript)
        m_runScript(loadPresetScript(current.id, blend), {});

    const auto& track = m_playback.currentTrack();
    const QString title = track ? track->title : QString();
    if (title != m_lastTitle && !title.isEmpty()) {
        m_lastTitle = title;
        if (m_runScript)
            m_runScript(songTitleScript(title), {});
    }
}

void VisualizerButterchurnView::Coordinator::postMessage(const QVariantMap& message)
{
    const QString name = messageName(message);
    if (name == u"ready") {
        setPageReady();
        syncPresetIfNeeded();
    } else if (name == u"presets") {
        // The chosen preset loads again, at once, even if it was loaded before (a reloaded page).
        // Cleared first: installing may already sync it from the session's change signal.
        m_loadedPresetID.reset();
        m_session.installPresets(presetNames(message));
        // On a page that was not ready, the sync during the install returned early, so the one
        // below loads the preset. On a page that was ready it finds the preset loaded and does
        // nothing.
        setPageReady();
        syncPresetIfNeeded();
    }
}

QString VisualizerButterchurnView::Coordinator::encodePCM(const QList<float>& samples)
{
    // 128 is the zero level, so a short or empty waveform is filled up with silence to the full
    // frame.
    QByteArray bytes(kFrameBytes, char(128));
    const qsizetype count = std::min<qsizetype>(samples.size(), kFrameBytes);
    for (qsizetype i = 0; i < count; ++i) {
        const float sample = samples[i];
        // NaN counts as silence; std::lround rounds halves away from zero.
        const double scaled = std::isnan(sample) ? 0.0 : std::clamp(double(sample) * 127.0, -1024.0, 1024.0);
        // 0.5 gives 63.5, rounded to 64 and stored as 192; -1 is stored as 1; 2 would be 382 and
        // is held at 255. The clamp above also brings infinities into a range that lround can
        // handle.
        bytes[i] = char(std::clamp<long>(std::lround(scaled) + 128, 0, 255));
    }
    // Base64 turns the 1024 bytes into 1368 plain ASCII characters.
    return QString::fromLatin1(bytes.toBase64());
}

QString VisualizerButterchurnView::Coordinator::javaScriptString(QStringView text)
{
    static constexpr char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The continue in each case goes on with the next character of the loop, past the general
        // rule below.
        switch (u) {
        case u'"': out.append(QLatin1String("\\\"")); continue;
        case u'\\': out.append(QLatin1String("\\\\")); continue;
        case u'\n': out.append(QLatin1String("\\n")); continue;
        case u'\r': out.append(QLatin1String("\\r")); continue;
        case u'\t': out.append(QLatin1String("\\t")); continue;
        default: break;
        }
        if (u >= 0x20 && u < 0x7f) {
            out.append(c);
            continue;
        }
        // Everything else by code unit: the script text stays ASCII, so no conversion on the way
        // into the page can touch it.
        out.append(QLatin1String("\\u"));
        for (int shift = 12; shift >= 0; shift -= 4)
            out.append(QLatin1Char(hex[(u >> shift) & 0xf]));
    }
    out.append(QLatin1Char('"'));
    return out;
}

QString VisualizerButterchurnView::Coordinator::blendText(double seconds)
{
    // NaN and infinity would be printed as words that are no JavaScript numbers.
    if (!std::isfinite(seconds))
        seconds = 0;
    // The shortest text that reads back as the same value, with a point in every locale: 0.35
    // stays "0.35" and 2 becomes "2.0".
    QString text = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text.append(QLatin1String(".0"));
    return text;
}

QString VisualizerButterchurnView::Coordinator::pushScript(const QList<float>& samples)
{
    // Base64 contains neither quotes nor backslashes, so plain single quotes are enough; free text
    // goes through javaScriptString instead.
    return QLatin1String("window.kavroPushPCM('") + encodePCM(samples) + QLatin1String("');");
}

QString VisualizerButterchurnView::Coordinator::loadPresetScript(const QString& presetID, double blendSeconds)
{
    return QLatin1String("window.kavroLoadPreset(") + javaScriptString(presetID) + QLatin1String(", ")
        + blendText(blendSeconds) + QLatin1String(");");
}

QString VisualizerButterchurnView::Coordinator::songTitleScript(const QString& title)
{
    return QLatin1String("window.kavroSetSongTitle(") + javaScriptString(title) + QLatin1String(");");
}

// ---- The view ----

VisualizerButterchurnView::VisualizerButterchurnView(VisualizerSession& session, PlaybackEngine& playback,
                                                     Scheduler& scheduler, QWidget* parent, const QUrl& page)
    : QWidget(parent), m_coordinator(std::make_unique<Coordinator>(session, playback, scheduler)),
      m_page(page)
{
    // The page's resources must be registered before the load at the end of this constructor.
    initVisualizerWeb();
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    VisualizerWebSurface::Events events;
    events.loadStarted = [this] {
        // A new load, whoever began it, settles the pushes to the page before it and starts the
        // time allowed for getting ready.
        m_coordinator->forgetPage();
        m_startWatch.start();
    };
    events.loadFinished = [this](bool) { Q_EMIT pageLoadFinished(); };
    events.rendererEnded = [this](int status, int exitCode) {
        qCWarning(lcVisualizer, "the page's renderer ended (status %d, exit code %d)", status, exitCode);
        restartPage();
    };
    events.loadFailed = [this](const QString& error) {
        qCWarning(lcVisualizer, "the page did not load: %s", qUtf8Printable(error));
        restartPage();
    };
    QString failure;
    // The coordinator is handed over as the object the page calls, so it has to outlive m_web. A
    // null result leaves the reason in failure.
    m_web = VisualizerWebSurface::create(this, m_coordinator.get(), QStringLiteral("kavro"), std::move(events), &failure);
    if (m_web) {
        m_coordinator->setScriptRunner([this](const QString& script, std::function<void()> completion) {
            if (m_web)
                m_web->runScript(script, std::move(completion));
        });
    }
    // A page that ends is loaded again: a dead renderer leaves its last frame on screen for good.
    m_startWatch.setSingleShot(true);
    m_startWatch.setInterval(int(startSeconds * 1000));
    connect(&m_startWatch, &QTimer::timeout, this, [this] {
        qCWarning(lcVisualizer, "the page was not ready %.0f s after its load started", startSeconds);
        endHungPage();
    });
    connect(m_coordinator.get(), &Coordinator::pageStarted, &m_startWatch, &QTimer::stop);
    // Being ready is not enough to clear the count: a page that starts and then dies before it
    // answers a frame still uses up its tries.
    connect(m_coordinator.get(), &Coordinator::pageDrew, this, [this] { m_restarts = 0; });
    connect(m_coordinator.get(), &Coordinator::pageStalled, this, &VisualizerButterchurnView::endHungPage);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &VisualizerButterchurnView::detachPage);

    m_stopped = new QLabel(stoppedText, this);
    m_stopped->setAlignment(Qt::AlignCenter);
    m_stopped->setWordWrap(true);
    m_stopped->setContentsMargins(40, 0, 40, 0);
    QPalette dimWhite = m_stopped->palette();
    dimWhite.setColor(QPalette::WindowText, QColor(255, 255, 255, 179));
    m_stopped->setPalette(dimWhite);
    QFont font = m_stopped->font();
    font.setPixelSize(15);
    m_stopped->setFont(font);
    m_stopped->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (m_web)
        layout->addWidget(m_web->widget());
    // The page and the message share the layout, and setStopped shows one and hides the other.
    layout->addWidget(m_stopped);
    if (!m_web) {
        // Nothing to retry: the engine stays missing for this run.
        m_stopped->setText(failure);
        m_stopped->show();
    } else if (!page.isEmpty()) {
        m_web->load(page);
    }
}

QWidget* VisualizerButterchurnView::webView() const
{
    return m_web ? m_web->widget() : nullptr;
}

void VisualizerButterchurnView::detachPage()
{
    // A page taken down (with the view, or by the engine as the application quits) is no page that ended.
    if (m_web)
        m_web->detach();
    m_startWatch.stop();
}

void VisualizerButterchurnView::restartPage()
{
    m_coordinator->forgetPage();
    m_startWatch.stop();
    // One restart at a time, none after the view gave up, and none without an engine. isHidden
    // asks whether the label itself was hidden, so the test also holds while the whole window is
    // not visible.
    if (m_restartQueued || !m_stopped->isHidden() || !m_web)
        return;
    // The first maxRestarts endings each load the page again; the next one shows the message
    // instead.
    if (++m_restarts > maxRestarts) {
        qCWarning(lcVisualizer, "the page ended %d times before it drew a frame; not loading it again", m_restarts);
        setStopped(true);
        return;
    }
    qCWarning(lcVisualizer, "loading the page again");
    // Queued: not from inside the engine's own signal.
    m_restartQueued = true;
    // With this as the context object, Qt drops the queued call if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] {
        m_restartQueued = false;
        if (m_page.isEmpty())
            m_web->reload();
        else
            m_web->load(m_page);
    }, Qt::QueuedConnection);
}

void VisualizerButterchurnView::endHungPage()
{
    m_coordinator->forgetPage();
    // A reload would go to the same hung renderer; its end restarts the page.
    const qint64 pid = m_web ? m_web->rendererPid() : 0;
    // The pid test must come first: kill takes 0 and negative numbers as process groups, the
    // application's own among them. After a successful kill the rendererEnded event restarts the
    // page; without a process to end, the restart is made here.
    if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
        restartPage();
}

void VisualizerButterchurnView::setStopped(bool stopped)
{
    if (m_web)
        m_web->widget()->setVisible(!stopped);
    m_stopped->setVisible(stopped);
}

VisualizerButterchurnView::~VisualizerButterchurnView()
{
    // The clock stops first, so no frame is pushed into a page that is being taken down.
    m_coordinator->stop();
    detachPage();
    // The page goes before the channel object it calls.
    m_web.reset();
}

void VisualizerButterchurnView::setDriveContext(const VisualizerDriveContext& context)
{
    m_coordinator->setDriveContext(context);
}

void VisualizerButterchurnView::setReduceMotion(bool reduceMotion)
{
    m_coordinator->setReduceMotion(reduceMotion);
}

void VisualizerButterchurnView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened again after the view gave up: one more round of tries.
    if (!m_stopped->isHidden() && !event->spontaneous() && m_web) {
        // The message must be hidden before restartPage, which does nothing while it shows.
        // Spontaneous show events come from the window system, such as a restored window, and do
        // not begin a new round.
        setStopped(false);
        m_restarts = 0;
        restartPage();
    }
    followScreen();
}

void VisualizerButterchurnView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden window draws nothing: no frame steps until it shows again.
    m_coordinator->stop();
}

void VisualizerButterchurnView::followScreen()
{
    QScreen* screen = this->screen();
    // Without a screen the rate is 0, which start replaces with its fallback.
    m_coordinator->start(screen ? screen->refreshRate() : 0.0);
    // Each show comes through here, so the old connection is cut first; otherwise they would pile
    // up, or follow a window the view has left.
    disconnect(m_screenConnection);
    if (QWindow* handle = window()->windowHandle())
        m_screenConnection = connect(handle, &QWindow::screenChanged, this, [this](QScreen* moved) {
            // A hidden view keeps its clock stopped when its window changes screen; the next show
            // reads the rate again.
            if (isVisible())
                m_coordinator->start(moved ? moved->refreshRate() : 0.0);
        });
}

} // namespace kavro
