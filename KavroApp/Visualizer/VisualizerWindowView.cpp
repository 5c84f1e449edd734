/*
 * Stacks a page view and a HUD over the same rectangle and joins them to one session, which the
 * keys steer. Keys and pointer moves can arrive at the window itself, at the web view or at the
 * page's focus widget; all of these paths end in handleKey and bumpHUD. Track and analysis changes
 * go through refreshTrack, which gives the HUD its text and the view a fresh drive context. HUD
 * timing rests on m_hudVisible and a generation counter: each bump makes the timers before it
 * stale.
 */
#include "KavroApp/Visualizer/VisualizerWindowView.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Visualizer/VisualizerButterchurnView.h"
#include "KavroApp/Visualizer/VisualizerHUD.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/NowPlayingHiFiStats.h"
#include "Playback/Visualizer/VisualizerSession.h"

#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPropertyAnimation>

namespace kavro {

VisualizerWindowView::VisualizerWindowView(PlaybackEngine& playback, LibraryModel& library, MotionPreference& motion,
                                           Scheduler& scheduler, SettingsStore& settings, QWidget* parent)
    : VisualizerWindowView(playback, library, motion, scheduler, settings, VisualizerButterchurnView::defaultPageUrl(), parent)
{
}

VisualizerWindowView::VisualizerWindowView(PlaybackEngine& playback, LibraryModel& library, MotionPreference& motion,
                                           Scheduler& scheduler, SettingsStore& settings, const QUrl& page, QWidget* parent)
    : QWidget(parent), m_playback(playback), m_library(library), m_motion(motion), m_scheduler(scheduler),
      m_session(std::make_unique<VisualizerSession>(settings, scheduler.clock()))
{
    setWindowTitle(QStringLiteral("Visualizer"));
    setMinimumSize(minimumWidth, minimumHeight);
    // The black window colour fills whatever the child widgets leave unpainted.
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and a plain pointer move
    // would not bring the HUD back.
    setMouseTracking(true);

    m_view = new VisualizerButterchurnView(*m_session, playback, scheduler, this, page);
    m_view->setReduceMotion(m_motion.reduceMotion());
    m_hud = new VisualizerHUD(*m_session, this);
    m_hud->onToggleFullScreen = [this] { toggleFullScreen(); };
    m_hud->onPointerMoved = [this] { bumpHUD(); };
    m_hudOpacity = new QGraphicsOpacityEffect(m_hud);
    m_hudOpacity->setOpacity(1.0);
    m_hud->setGraphicsEffect(m_hudOpacity);
    m_hudFade = new QPropertyAnimation(m_hudOpacity, "opacity", this);
    m_hudFade->setDuration(hudFadeMs);
    m_hudFade->setEasingCurve(QEasingCurve::OutCubic);
    // At zero opacity the HUD would still be a shown widget lying over the page, so the end of the
    // fade hides it. The flag is tested in case the HUD has been asked for again.
    connect(m_hudFade, &QPropertyAnimation::finished, this, [this] {
        if (!m_hudVisible)
            m_hud->hide();
    });
    m_hud->raise();

    connect(&m_motion, &MotionPreference::changed, this, [this] { m_view->setReduceMotion(m_motion.reduceMotion()); });
    connect(m_session.get(), &VisualizerSession::isLockedChanged, this, [this] { m_session->persistPreferences(); });
    connect(&playback, &PlaybackEngine::currentTrackChanged, this, &VisualizerWindowView::refreshTrack);
    connect(&playback, &PlaybackEngine::currentTrackChanged, this, [this] {
        const auto& track = m_playback.currentTrack();
        const std::optional<qint64> id = track ? std::optional<qint64>(track->id) : std::nullopt;
        // The signal can come again for the same track; only a new id asks for an analysis.
        if (id == m_trackID)
            return;
        // Recorded even while the window is hidden. The load is then left to showEvent, which asks
        // for whatever track is current by that time.
        m_trackID = id;
        if (isVisible())
            loadAnalysisForCurrentTrack();
    });
    connect(&library, &LibraryModel::trackAnalysisSnapshotsByTrackIdChanged, this, [this] {
        // Every analysis refresh empties the cache: the playing track's snapshot is read again.
        refreshTrack();
        // Queued, so that the model finishes its change notification before it is asked to load
        // again.
        QMetaObject::invokeMethod(this, &VisualizerWindowView::loadAnalysisForCurrentTrack, Qt::QueuedConnection);
    });
    // The page's focus widget is made (and may be remade) by each load: our key filter follows it.
    connect(m_view, &VisualizerButterchurnView::pageLoadFinished, this, [this] { followFocusProxy(); });
    if (QWidget* web = m_view->webView()) {
        web->installEventFilter(this);
        web->setMouseTracking(true);
    }
    // A focus widget may exist before the first load finishes, so it is looked for now as well as
    // after each load.
    followFocusProxy();
    refreshTrack();
}

VisualizerWindowView::~VisualizerWindowView()
{
    // The view goes before the session it reads.
    delete m_hud;
    // Left to QWidget, the children would be deleted only after this class's members, m_session
    // among them, are gone.
    delete m_view;
}

// Built afresh from the current track at each call. A track without a cached snapshot passes an
// empty analysis, and the tempo is then resolved from the track alone.
VisualizerDriveContext VisualizerWindowView::driveContext() const
{
    const auto& track = m_playback.currentTrack();
    std::optional<TrackAnalysisSnapshot> analysis;
    if (track) {
        const auto& snapshots = m_library.trackAnalysisSnapshotsByTrackId();
        if (const auto it = snapshots.constFind(track->id); it != snapshots.cend())
            analysis = *it;
    }
    return VisualizerDriveContext::forTrack(analysis, NowPlayingHiFiStats::resolve(track, analysis).bpm);
}

// Reads only what is already cached and starts no load. With no track the HUD gets empty strings.
void VisualizerWindowView::refreshTrack()
{
    const auto& track = m_playback.currentTrack();
    m_hud->setTrack(track ? track->title : QString(), track ? track->artist : QString());
    m_view->setDriveContext(driveContext());
}

void VisualizerWindowView::loadAnalysisForCurrentTrack()
{
    if (const auto& track = m_playback.currentTrack())
        m_library.loadTrackAnalysisSnapshots({track->id});
}

// Timers are not cancelled but outnumbered. With bumps at 0 s and 1 s, the timer due at 2.8 s
// carries generation 1, finds 2 and does nothing; the one due at 3.8 s matches and fades the HUD.
void VisualizerWindowView::bumpHUD()
{
    setHUDVisible(true, false);
    const quint64 generation = ++m_hudGeneration;
    m_scheduler.post([this, generation] {
        if (generation == m_hudGeneration)
            setHUDVisible(false, true);
    }, hudHideSeconds, this);
}

void VisualizerWindowView::setHUDVisible(bool visible, bool animated)
{
    // A fade still running would go on writing the opacity set below, so it stops first.
    m_hudFade->stop();
    // The flag turns false when the fade starts, not when it ends: H pressed in mid-fade shows the
    // HUD again.
    m_hudVisible = visible;
    if (visible) {
        m_hudOpacity->setOpacity(1.0);
        m_hud->show();
        m_hud->raise();
        return;
    }
    if (!animated || m_motion.reduceMotion() || !isVisible()) {
        m_hudOpacity->setOpacity(0.0);
        m_hud->hide();
        return;
    }
    // Starts from the present opacity, so the HUD does not jump if it is already partly faded.
    m_hudFade->setStartValue(m_hudOpacity->opacity());
    m_hudFade->setEndValue(0.0);
    m_hudFade->start();
}

// Only asks for the new state; m_isFullScreen and the HUD follow in changeEvent once Qt reports
// it.
void VisualizerWindowView::toggleFullScreen()
{
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
    raise();
    activateWindow();
    bumpHUD();
}

void VisualizerWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* web = m_view->webView())
        web->setFocus();
    bumpHUD();
    // Makes up for track changes that came while the window was hidden.
    loadAnalysisForCurrentTrack();
}

void VisualizerWindowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return; // minimised or on another desktop: still the same open window
    m_session->persistPreferences();
    // Makes the pending hide timer stale, so it cannot act on a closed window or cut short the HUD
    // of the next opening.
    ++m_hudGeneration;
}

void VisualizerWindowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // There is no layout: both children are given the whole window by hand.
    m_view->setGeometry(rect());
    m_hud->setGeometry(rect());
}

void VisualizerWindowView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        // Read back from the window, as the window system can change the state without
        // toggleFullScreen.
        m_isFullScreen = isFullScreen();
        m_hud->setFullScreen(m_isFullScreen);
    }
}

void VisualizerWindowView::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

void VisualizerWindowView::mouseMoveEvent(QMouseEvent* event)
{
    bumpHUD();
    QWidget::mouseMoveEvent(event);
}

// Sees events before the page does. A key of ours returns true and never reaches it; other keys
// and all pointer events go on to the page.
bool VisualizerWindowView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent*>(event));
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
        bumpHUD();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool VisualizerWindowView::handleKey(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Shift is not counted here: Shift+N still picks the next preset, while Ctrl+N is left to the
    // page.
    const bool commandLike = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (commandLike)
        return false;
    VisualizerSession& session = *m_session;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_P:
        session.previousPreset();
        bumpHUD();
        return true;
    case Qt::Key_Right:
    case Qt::Key_N:
        session.nextPreset();
        bumpHUD();
        return true;
    case Qt::Key_R:
        session.randomPreset();
        bumpHUD();
        return true;
    case Qt::Key_L:
        session.setIsLocked(!session.isLocked()); // the change persists it
        session.persistPreferences();
        bumpHUD();
        return true;
    case Qt::Key_H:
        // No timer of its own: a shown HUD stays until a pending or later bump's timer hides it.
        setHUDVisible(!m_hudVisible, false);
        return true;
    // Auto-repeat is turned away because a held F would keep flipping the window in and out of
    // full screen.
    case Qt::Key_F:
        // Only a plain F: Shift+F goes on to the page like any other chord.
        if (mods & Qt::ShiftModifier || event->isAutoRepeat())
            return false;
        toggleFullScreen();
        return true;
    default:
        return false;
    }
}

void VisualizerWindowView::followFocusProxy()
{
    QWidget* web = m_view->webView();
    QWidget* proxy = web ? web->focusProxy() : nullptr;
    // m_focusProxy becomes null when its widget is destroyed, so a remade widget cannot be
    // mistaken for the old one and gets its own filter.
    if (proxy == m_focusProxy)
        return;
    if (m_focusProxy)
        m_focusProxy->removeEventFilter(this);
    m_focusProxy = proxy;
    if (proxy) {
        // The first stop, as its keys act on it: named for a screen reader.
        proxy->setAccessibleName(tr("Visualizer"));
        proxy->setAccessibleDescription(tr("Left and Right change the preset, R picks one at random, L locks it, F fills the screen"));
        proxy->setMouseTracking(true);
        proxy->installEventFilter(this);
    }
}

} // namespace kavro
