// The Visualizer window: the page edge to edge on black with the HUD over it. It owns the preset
// session, builds the music drive's context from the playing track and its analysis, shows the HUD
// on opening, pointer moves, preset keys and full-screen toggles and fades it 2.8 s after the last,
// and takes the keys (arrows, N, P, R, L, H, F) from the page's focus widget. Made once by the
// application; closing hides it (the frame clock stops until it shows again). Main thread.
#pragma once

#include "Playback/Visualizer/VisualizerDriveContext.h"

#include <memory>
#include <optional>
#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace kavro {

class LibraryModel;
class MotionPreference;
class PlaybackEngine;
class Scheduler;
class SettingsStore;
class VisualizerButterchurnView;
class VisualizerHUD;
class VisualizerSession;

class VisualizerWindowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double hudHideSeconds = 2.8;
    static constexpr int hudFadeMs = 350;
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 400;

    // The references must outlive the window. page: the visualizer page (tests load their own).
    VisualizerWindowView(PlaybackEngine& playback, LibraryModel& library, MotionPreference& motion,
                         Scheduler& scheduler, SettingsStore& settings, QWidget* parent = nullptr);
    VisualizerWindowView(PlaybackEngine& playback, LibraryModel& library, MotionPreference& motion,
                         Scheduler& scheduler, SettingsStore& settings, const QUrl& page, QWidget* parent = nullptr);
    ~VisualizerWindowView() override;

    // What the drive knows of the playing track: mood and vibes of a complete analysis, the tempo
    // the now-playing statistics resolve (falling back to the tags).
    VisualizerDriveContext driveContext() const;
    // Shows the HUD at once and restarts its hide timer.
    void bumpHUD();
    // Full screen on or off; shows the HUD.
    void toggleFullScreen();
    void loadAnalysisForCurrentTrack();

    bool hudVisible() const { return m_hudVisible; }
    bool isFullScreenShown() const { return m_isFullScreen; }
    VisualizerSession& session() const { return *m_session; }
    VisualizerButterchurnView* butterchurnView() const { return m_view; }
    VisualizerHUD* hud() const { return m_hud; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // True when the key was one of ours (and is consumed).
    bool handleKey(QKeyEvent* event);
    void setHUDVisible(bool visible, bool animated);
    void refreshTrack();
    void followFocusProxy();

    PlaybackEngine& m_playback;
    LibraryModel& m_library;
    MotionPreference& m_motion;
    Scheduler& m_scheduler;
    std::unique_ptr<VisualizerSession> m_session;
    VisualizerButterchurnView* m_view = nullptr;
    VisualizerHUD* m_hud = nullptr;
    QGraphicsOpacityEffect* m_hudOpacity = nullptr;
    QPropertyAnimation* m_hudFade = nullptr;
    QPointer<QWidget> m_focusProxy; // the page's focus widget our key filter sits on
    bool m_hudVisible = true;
    quint64 m_hudGeneration = 0; // a hide timer of an older bump is stale
    bool m_isFullScreen = false;
    std::optional<qint64> m_trackID;
};

} // namespace kavro
