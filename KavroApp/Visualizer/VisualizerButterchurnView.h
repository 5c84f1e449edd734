// The visualizer page and its bridge: a web view running our page around butterchurn (loaded from
// qrc:/VisualizerWeb/index.html), the "kavro" channel object the page posts "ready" and "presets" to,
// and the frame clock that, once per screen refresh, drives the music drive with the analyser's
// waveform, ticks the preset cycling and pushes one 1024-byte PCM frame into the page. A page whose
// renderer dies, hangs or never becomes ready is loaded again; after several such ends in a row the
// view says so in place of the picture. The window owns one view; the view owns its Coordinator,
// which holds all bridge state. Main thread.
#pragma once

#include "Playback/Visualizer/VisualizerDriveContext.h"
#include "Playback/Visualizer/VisualizerMusicDrive.h"

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

class QLabel;

namespace kavro {

class PlaybackEngine;
class Scheduler;
class VisualizerSession;
class VisualizerWebSurface;

class VisualizerButterchurnView final : public QWidget {
    Q_OBJECT
public:
    class Coordinator;

    static QUrl defaultPageUrl() { return QUrl(QStringLiteral("qrc:/VisualizerWeb/index.html")); }

    // A load that has not said "ready" after this long counts as a page that ended.
    static constexpr double startSeconds = 60;
    // More ends than this in a row, with no frame drawn in between, and the view stops loading the
    // page again.
    static constexpr int maxRestarts = 3;
    static inline const QString stoppedText = QStringLiteral(
        "The visualizer stopped: its page could not be started again. Close the Visualizer and open it to try again.");

    // Loads the page (none for an empty URL: the caller sets the content); the frame clock runs while
    // the view is shown. The references must outlive the view.
    VisualizerButterchurnView(VisualizerSession& session, PlaybackEngine& playback, Scheduler& scheduler,
                              QWidget* parent = nullptr, const QUrl& page = defaultPageUrl());
    ~VisualizerButterchurnView() override;

    void setDriveContext(const VisualizerDriveContext& context);
    // When on, no PCM reaches the page; preset changes still do.
    void setReduceMotion(bool reduceMotion);

    // The page's web view (a QWebEngineView); null when the web engine could not be loaded.
    QWidget* webView() const;
    Coordinator& coordinator() const { return *m_coordinator; }
    // The sentence shown in place of the picture once the view gave up on the page.
    QLabel* stoppedLabel() const { return m_stopped; }

Q_SIGNALS:
    // A load of the page ended, with success or not.
    void pageLoadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followScreen();
    // The page ended (its renderer died, or it failed to load): load it again, unless it ended too
    // often lately.
    void restartPage();
    // The page hangs: its renderer is ended, which restarts it.
    void endHungPage();
    void setStopped(bool stopped);
    void detachPage();

    std::unique_ptr<Coordinator> m_coordinator;
    const QUrl m_page;
    std::unique_ptr<VisualizerWebSurface> m_web;
    QLabel* m_stopped = nullptr;
    QTimer m_startWatch;
    int m_restarts = 0; // ends since the page last drew a frame
    bool m_restartQueued = false;
    QMetaObject::Connection m_screenConnection;
};

// The bridge state and its steps; registered on the page's web channel as "kavro".
class VisualizerButterchurnView::Coordinator final : public QObject {
    Q_OBJECT
public:
    // Evaluates a script in the page; the completion (may be empty) runs on the main thread when the
    // page has finished it, with success or error alike.
    using ScriptRunner = std::function<void(const QString& script, std::function<void()> completion)>;

    // A PCM script the page has not completed stops holding back frame steps after this long.
    static constexpr double pushTimeoutSeconds = 0.25;
    // Pushes that the page answers none of for this long mean its renderer hangs (a preset's shaders
    // took up to 15 s to build on a busy software renderer).
    static constexpr double stallSeconds = 30;
    // PCM scripts sent and not yet completed at most: a slow page draws the newest frames, not a backlog.
    static constexpr int maxPushesInFlight = 2;

    Coordinator(VisualizerSession& session, PlaybackEngine& playback, Scheduler& scheduler,
                const VisualizerDriveContext& driveContext = {});
    ~Coordinator() override;

    // The frame clock: a precise timer at the screen's refresh rate (60 Hz when it reports none).
    void start(double refreshRateHz);
    void stop();
    bool isRunning() const { return m_frameClock.isActive(); }
    int frameIntervalMs() const { return m_frameClock.interval(); }

    // One frame step; skipped while the page has not finished the previous PCM script.
    void pushFrame();
    int pushesInFlight() const { return int(m_pushGeneration - m_answeredPush); }
    // Sends the current preset (and then a changed title) once the page and the session are ready.
    void syncPresetIfNeeded();
    // The page reloads or its process ended: a PCM script in flight will never complete, and nothing
    // is pushed until the next page says it is ready.
    void forgetPage();

    void setDriveContext(const VisualizerDriveContext& context) { m_driveContext = context; }
    const VisualizerDriveContext& driveContext() const { return m_driveContext; }
    void setReduceMotion(bool reduceMotion) { m_reduceMotion = reduceMotion; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setStallSeconds(double seconds) { m_stallSeconds = seconds; }
    void setScriptRunner(ScriptRunner runner) { m_runScript = std::move(runner); }
    const ScriptRunner& scriptRunner() const { return m_runScript; }

    bool pageReady() const { return m_pageReady; }
    bool pushQueued() const { return m_pushQueued; }
    const std::optional<QString>& loadedPresetID() const { return m_loadedPresetID; }
    double lastBlendSeconds() const { return m_lastBlendSeconds; }
    // PCM scripts the page has completed so far (answered, not all drawn: the page draws one a screen frame).
    quint64 completedPushes() const { return m_completedPushes; }
    const VisualizerMusicDrive& drive() const { return m_drive; }

    // The frame's samples as 1024 unsigned bytes (sample × 127 rounded half away from zero, + 128,
    // clamped; 128 past the input), in standard Base64: always 1368 characters.
    static QString encodePCM(const QList<float>& samples);
    // A JavaScript string literal (double-quoted, ASCII only) that reads back as exactly the text:
    // tags may hold any character, line and paragraph separators and lone surrogates included.
    static QString javaScriptString(QStringView text);
    // The blend time as the page reads it: shortest round-trip decimal with a digit after the point.
    static QString blendText(double seconds);

    static QString pushScript(const QList<float>& samples);
    static QString loadPresetScript(const QString& presetID, double blendSeconds);
    static QString songTitleScript(const QString& title);

public Q_SLOTS:
    // The page's messages: a map with "name" ("ready", or "presets" with "names"); others are ignored.
    void postMessage(const QVariantMap& message);

Q_SIGNALS:
    // The page said it is ready (also again after a reload).
    void pageStarted();
    // The page answered its first PCM script.
    void pageDrew();
    // Pushes went unanswered for the stall time; the page counts as gone (forgetPage).
    void pageStalled();

private:
    void setPageReady();

    VisualizerSession& m_session;
    PlaybackEngine& m_playback;
    Scheduler& m_scheduler;
    VisualizerDriveContext m_driveContext;
    bool m_reduceMotion = false;
    ScriptRunner m_runScript;
    QTimer m_frameClock;
    std::optional<QString> m_loadedPresetID; // the preset last sent with a load call
    QString m_lastTitle;                     // the title last sent
    std::optional<qint64> m_lastTrackID;     // the track the drive state belongs to
    bool m_pageReady = false;
    VisualizerMusicDrive m_drive;
    double m_lastBlendSeconds = 2.7;
    bool m_pushQueued = false;
    quint64 m_pushGeneration = 0; // of the last push sent; a completion or timeout of an older one is stale
    quint64 m_completedPushes = 0;
    double m_stallSeconds = stallSeconds;
    quint64 m_answeredPush = 0;              // the generation of the page's last answered push
    quint64 m_pageFirstPush = 0;             // m_answeredPush when the page began
    std::optional<double> m_unansweredSince; // since when the page owes an answer and gave none
};

} // namespace kavro
