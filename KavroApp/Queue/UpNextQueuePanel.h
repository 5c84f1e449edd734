// The up-next band above the playback bar: the queue strip padded 16 at the sides, 8 above and 6
// below, over a divider, 95 high. It tells the session whether the pointer rests on the open band
// or the keyboard focus is in its chips and, in the support build, logs how long the strip took to lay out after opening.
// UpNextQueuePanelSync keeps the shared session in step with the engine's queue (opens the band for
// a pending reveal, closes it when the queue empties, re-arms the 30 s collapse after queue edits)
// and warms the queued tracks' album artwork. Main thread.
#pragma once

#include <optional>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QWidget>

namespace kavro {

class BrowseEnvironment;
class QueuePanelSession;
class QueueTimelineStrip;
class Scheduler;

class UpNextQueuePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int bandHeight = 95;

    UpNextQueuePanel(BrowseEnvironment& environment, QueuePanelSession& session, Scheduler& scheduler,
                     QWidget* parent = nullptr);

    QueueTimelineStrip* strip() const noexcept { return m_strip; }
    // "playbackBarUseBlur" off draws the divider at 0.6.
    double dividerOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    QueuePanelSession& m_session;
    QueueTimelineStrip* m_strip = nullptr;
};

class UpNextQueuePanelSync final : public QObject {
    Q_OBJECT
public:
    // Installs itself on the engine's current-track and queue changes; the first reconciliation
    // waits for the first change. Warms the artwork of the queue it finds at once.
    UpNextQueuePanelSync(BrowseEnvironment& environment, QueuePanelSession& session, bool panelAvailable,
                         QObject* parent = nullptr);
    ~UpNextQueuePanelSync() override;

    // The running warm, for checks.
    const QFuture<void>& artworkPrewarm() const noexcept { return m_artworkPrewarm; }
    int prewarmCount() const noexcept { return m_prewarmCount; }

private:
    void syncPanelWithPlayback();
    void scheduleQueueArtworkPrewarm();

    BrowseEnvironment& m_environment;
    QueuePanelSession& m_session;
    const bool m_panelAvailable;
    std::optional<qint64> m_currentTrackId;
    QList<qint64> m_queueTrackIds;
    QFuture<void> m_artworkPrewarm;
    int m_prewarmCount = 0;
};

} // namespace kavro
