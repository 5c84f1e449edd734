// Item failure, start watchdog and recovery of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <QFileInfo>
#include <QLoggingCategory>

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(playbackEngineLog, "kavro.playback.engine")

constexpr double kStartWatchdogSeconds = 2.0;
constexpr double kWatchdogMinimumDurationSeconds = 1.0;
constexpr double kWatchdogStartedPositionSeconds = 0.25;
constexpr qsizetype kEventMessageLength = 240;

} // namespace

void PlaybackEngine::observeCurrentPlayerItemStatus()
{
    const QueuePlayer::ItemPtr item = m_player.currentItem();
    m_statusObservedItem = item;
    if (!item)
        return;
    // The status may have settled already (a successor decoded ahead): look once now as well.
    m_scheduler.post([this, item] { handleItemStatus(item); }, 0, this);
}

void PlaybackEngine::handleItemStatus(const QueuePlayer::ItemPtr& item)
{
    if (item != m_player.currentItem())
        return;
    switch (item->status()) {
    case PlayerItem::Status::ReadyToPlay:
        schedulePlaybackStartWatchdog(item);
        break;
    case PlayerItem::Status::Failed:
        handleFailedPlayerItem(item);
        break;
    case PlayerItem::Status::Unknown:
        break;
    }
}

void PlaybackEngine::schedulePlaybackStartWatchdog(const QueuePlayer::ItemPtr& item)
{
    if (!isPlaying() || parametricEQRoutingActive())
        return;
    const quint64 generation = ++m_playbackStartWatchdogGeneration;
    m_scheduler.post(
        [this, item, generation] {
            // An item that became ready but never started while the engine believes it plays is stuck.
            const double duration = item->durationSeconds();
            if (m_playbackStartWatchdogGeneration == generation && m_player.currentItem() == item && isPlaying()
                && !parametricEQRoutingActive() && item->status() == PlayerItem::Status::ReadyToPlay
                && std::isfinite(duration) && duration > kWatchdogMinimumDurationSeconds && m_player.rate() == 0
                && currentTimeSeconds() < kWatchdogStartedPositionSeconds) {
                // Silence from an output that is not there is not the file's fault.
                if (!m_output.unavailableReason().isEmpty())
                    reactToOutputAvailability();
                else
                    handleFailedPlayerItem(item);
            }
        },
        kStartWatchdogSeconds, this);
}

void PlaybackEngine::reactToOutputAvailability()
{
    const QString reason = m_output.unavailableReason();
    if (reason.isEmpty()) {
        if (playbackOutputProblem().isEmpty())
            return;
        assignPlaybackOutputProblem({});
        qCInfo(playbackEngineLog, "an audio output is back: playing");
        play();
        return;
    }
    if (!isPlaying())
        return;
    qCWarning(playbackEngineLog, "no audio output (%s): waiting for one", qUtf8Printable(reason));
    // Paused until then: the controls never show playback that makes no sound.
    m_player.pause();
    assignIsPlaying(false);
    announceRateChange(false);
    assignPlaybackOutputProblem(noAudioOutputMessage.toString());
}

void PlaybackEngine::handleFailedPlayerItem(const QueuePlayer::ItemPtr& item)
{
    if (m_isRecoveringFromPlaybackFailure || parametricEQRoutingActive() || item == m_handledFailedItem.lock())
        return;
    m_isRecoveringFromPlaybackFailure = true;
    // A failed item that stays current after a stop reports again (its status, its end): once is enough.
    m_handledFailedItem = item;
    const std::optional<Track> failed = trackForPlayerItem(item);
    const QString message = playbackFailureMessage(item, failed);
    emitInteraction(QStringLiteral("playback.itemFailed"),
                    {{QStringLiteral("trackId"), failed ? QString::number(failed->id) : QStringLiteral("unknown")},
                     {QStringLiteral("queueCount"), QString::number(queue().size())},
                     {QStringLiteral("fileName"), failed ? QFileInfo(failed->path).fileName() : QStringLiteral("unknown")},
                     {QStringLiteral("message"), message.left(kEventMessageLength)},
                     {QStringLiteral("parametricEQActive"), parametricEQRoutingActive() ? QStringLiteral("true")
                                                                                         : QStringLiteral("false")}});
    qCWarning(playbackEngineLog, "playback item failed: %s (%s)", qUtf8Printable(message),
              qUtf8Printable(item->errorText()));

    std::optional<int> next;
    if (failed) {
        for (qsizetype position = 0; position < queue().size() && !next; ++position)
            if (queue().at(position).id == failed->id)
                next = int(position) + 1;
    }
    if (!next && currentQueueIndex())
        next = *currentQueueIndex() + 1;

    if (next && *next < queue().size()) {
        if (const auto callback = onPlaybackItemFailure)
            callback(failed, message, true);
        // Read after the callback: the host may have paused.
        loadPlayer(queue(), *next, isPlaying());
    } else {
        if (const auto callback = onPlaybackItemFailure)
            callback(failed, message, false);
        stopAfterPlaybackFailure();
    }
    m_isRecoveringFromPlaybackFailure = false;
}

QString PlaybackEngine::playbackFailureMessage(const QueuePlayer::ItemPtr& item, const std::optional<Track>& track) const
{
    // The decoder's reason is technical: it goes to the log, the user gets the plain sentence.
    (void)item;
    QString name = track ? track->title.trimmed() : QString();
    if (name.isEmpty())
        name = QStringLiteral("This track");
    // A file that is gone (its folder renamed or moved) is not damaged: say where it was looked for.
    if (track && !track->path.isEmpty() && !QFileInfo::exists(track->path))
        return QStringLiteral("Couldn't play \"%1\": the file \"%2\" could not be found.").arg(name, track->path);
    return QStringLiteral("Couldn't play \"%1\". The file may be damaged or unreadable.").arg(name);
}

void PlaybackEngine::stopAfterPlaybackFailure()
{
    // The failed track stays current, with the queue as it was.
    m_player.pause();
    assignIsPlaying(false);
    announceRateChange(false);
}

bool PlaybackEngine::playNextAfterFailure(qint64 skippingFailedTrackId)
{
    for (qsizetype position = 0; position < queue().size(); ++position) {
        if (queue().at(position).id != skippingFailedTrackId)
            continue;
        if (position + 1 >= queue().size())
            return false;
        loadPlayer(queue(), int(position) + 1, true);
        return true;
    }
    return false;
}

} // namespace kavro
