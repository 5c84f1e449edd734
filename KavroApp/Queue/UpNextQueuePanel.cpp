/*
 * Draws the queue band and reports pointer and focus changes on it to the session, but only while
 * the band is expanded. A second object listens to the engine and decides from the queue and the
 * current track when the session expands or collapses. The two do not call each other; both work
 * through the shared session. The engine side remembers the last ids it saw, so notifications
 * without a real change stop early. A real queue change first reconciles the session, then
 * restarts the artwork warm and may re-arm the collapse.
 */
#include "KavroApp/Queue/UpNextQueuePanel.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Queue/QueueTimelineStrip.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace kavro {

namespace {

// Keeps order and duplicates, as the queue comparison relies on both: [5, 7] against [7, 5] counts
// as a change.
QList<qint64> trackIds(const QList<Track>& tracks)
{
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(track.id);
    return ids;
}

} // namespace

UpNextQueuePanel::UpNextQueuePanel(BrowseEnvironment& environment, QueuePanelSession& session, Scheduler& scheduler,
                                   QWidget* parent)
    : QWidget(parent), m_environment(environment), m_session(session)
{
    setObjectName(QStringLiteral("UpNextQueuePanel"));
    setAccessibleName(tr("Up Next"));
    setFixedHeight(bandHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 6);
    layout->setSpacing(0);
    m_strip = new QueueTimelineStrip(environment, scheduler, this);
    layout->addWidget(m_strip);
    layout->addStretch(1);
    m_strip->installEventFilter(this);
    connect(&environment.theme(), &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));

    // Support build: one line per opening, the time until the strip has laid out.
    connect(&session, &QueuePanelSession::changed, this, [this, was = session.isExpanded()]() mutable {
        const bool expanded = m_session.isExpanded();
        // The lambda is mutable so that its own copy of was survives from one signal to the next.
        // Only the step from collapsed to expanded passes, not other session changes while the
        // band is open.
        const bool opened = expanded && !was;
        was = expanded;
        if (!opened || !KavroAppStorage::isSupportApp())
            return;
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        // Queued, so the reading is taken when the event loop gets to it and not inside the
        // signal; the shared pointer keeps the timer alive until then. 12,340,000 ns is logged as
        // 12.3.
        QMetaObject::invokeMethod(this, [timer] {
            KavroSupportLog::log(u"QueuePanel", QStringLiteral("queue.panel.layoutMs %1").arg(double(timer->nsecsElapsed()) / 1e6, 0, 'f', 1));
        }, Qt::QueuedConnection);
    });
}

// An unset value counts as on and gives 1.0. Read at each paint, so a changed setting shows with
// the next repaint.
double UpNextQueuePanel::dividerOpacity() const
{
    return SettingsStore::standard().boolValue(QStringLiteral("playbackBarUseBlur")).value_or(true) ? 1.0 : 0.6;
}

void UpNextQueuePanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ThemeTokens& tokens = m_environment.theme().tokens();
    painter.setPen(withOpacity(tokens.border, dividerOpacity()));
    // Top margin, strip and bottom margin put the line just under the padded strip; the extra 0.5
    // centres a one-pixel pen on a pixel row.
    const double y = 8 + QueueTimelineStrip::stripHeight + 6 + 0.5;
    painter.drawLine(QPointF(0, y), QPointF(width(), y));
}

bool UpNextQueuePanel::eventFilter(QObject* watched, QEvent* event)
{
    // The keys in the chips hold the band open as the pointer on it does.
    if (watched == m_strip && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        && m_session.isExpanded())
        m_session.setFocusInStrip(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

void UpNextQueuePanel::enterEvent(QEnterEvent*)
{
    if (m_session.isExpanded())
        m_session.setPointerOverStrip(true);
}

void UpNextQueuePanel::leaveEvent(QEvent*)
{
    if (m_session.isExpanded())
        m_session.setPointerOverStrip(false);
}

UpNextQueuePanelSync::UpNextQueuePanelSync(BrowseEnvironment& environment, QueuePanelSession& session,
                                           bool panelAvailable, QObject* parent)
    : QObject(parent), m_environment(environment), m_session(session), m_panelAvailable(panelAvailable)
{
    PlaybackEngine& engine = environment.engine();
    // Start from the present state, so that a first notification carrying the same track or queue
    // is dropped.
    m_currentTrackId = engine.currentTrack() ? std::optional(engine.currentTrack()->id) : std::nullopt;
    m_queueTrackIds = trackIds(engine.queue());
    connect(&engine, &PlaybackEngine::currentTrackChanged, this, [this] {
        const auto& track = m_environment.engine().currentTrack();
        const std::optional<qint64> id = track ? std::optional(track->id) : std::nullopt;
        // The exchange stores the new id and yields the old one in one step: 7 to 7 stops here, 7
        // to no track goes on.
        if (id == std::exchange(m_currentTrackId, id))
            return;
        syncPanelWithPlayback();
    });
    connect(&engine, &PlaybackEngine::queueChanged, this, [this] {
        QList<qint64> ids = trackIds(m_environment.engine().queue());
        const QList<qint64> old = std::exchange(m_queueTrackIds, ids);
        // Entries of the same track swapping places change nothing here.
        if (ids == old)
            return;
        syncPanelWithPlayback();
        scheduleQueueArtworkPrewarm();
        // Asked after the sync, which may just have opened or closed the band.
        if (QueuePanelPolicy::shouldScheduleAutoCollapse(m_session.isExpanded(), m_session.isHeldOpen()))
            m_session.scheduleAutoCollapseIfNeeded(QueuePanelPolicy::autoCollapseAfterQueueEditSeconds);
    });
    scheduleQueueArtworkPrewarm();
}

UpNextQueuePanelSync::~UpNextQueuePanelSync() = default;

void UpNextQueuePanelSync::syncPanelWithPlayback()
{
    const PlaybackEngine& engine = m_environment.engine();
    const qsizetype count = engine.queue().size();
    // A reveal whose conditions are not met stays pending for a later change.
    const bool hasQueue = count > 0;
    const bool hasCurrentTrack = engine.currentTrack().has_value();
    if (QueuePanelPolicy::shouldRevealPending(m_session.pendingRevealAfterLoad, hasQueue, hasCurrentTrack, m_panelAvailable)) {
        // Cleared before expanding, so whatever runs inside setExpanded finds the reveal already
        // used.
        m_session.pendingRevealAfterLoad = false;
        m_session.setExpanded(true, false);
    }
    if (QueuePanelPolicy::shouldCollapseWhenIdle(m_session.isExpanded(), hasQueue, hasCurrentTrack))
        m_session.setExpanded(false, false);
}

void UpNextQueuePanelSync::scheduleQueueArtworkPrewarm()
{
    // Cancelled ahead of the empty check, so emptying the queue also cancels the warm for the old
    // tracks. On the first call the future is default-built and the cancel has no effect.
    m_artworkPrewarm.cancel();
    const QList<Track>& queue = m_environment.engine().queue();
    if (queue.isEmpty())
        return;
    ++m_prewarmCount;
    m_artworkPrewarm = m_environment.model().prewarmArtworkForQueueTracks(queue);
}

} // namespace kavro
