// Player wiring, item observation and gapless advance of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <sys/stat.h>
#include <QDir>
#include <QFileInfo>

#include "Playback/Engine/PlaybackCrossfadePreferences.h"

namespace kavro {

namespace {

constexpr double kTimeObserverIntervalSeconds = 0.5;

// The path with dot components folded and symbolic links resolved (cleaned only when it does not exist).
QString normalisedPath(const QString& path)
{
    const QString cleaned = QDir::cleanPath(path);
    const QString canonical = QFileInfo(cleaned).canonicalFilePath();
    return canonical.isEmpty() ? cleaned : canonical;
}

// Device and inode of the file, which hard links and other mount paths share.
std::optional<QString> fileInodeIdentity(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return QStringLiteral("%1-%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
}

} // namespace

void PlaybackEngine::wirePlayer()
{
    const auto refreshFromPlayer = [this] {
        const std::optional<int> before = currentQueueIndex();
        refreshCurrentTrackFromItem();
        // The player went on by itself (an end the engine did not take over): follow with the look-ahead.
        if (currentQueueIndex() != before)
            prepareOffQueueSuccessor();
    };
    m_player.onCurrentItemChanged = [this, refreshFromPlayer] { m_scheduler.post(refreshFromPlayer, 0, this); };
    m_player.onItemPlayedToEnd = [this](const QueuePlayer::ItemPtr& item) { handleItemPlayedToEnd(item); };
    // Only the current item's failure counts: a successor decoding ahead is judged once it plays.
    m_player.onItemFailedToPlayToEnd = [this](const QueuePlayer::ItemPtr& item, const QString&) {
        if (!parametricEQRoutingActive() && item == m_player.currentItem())
            handleFailedPlayerItem(item);
    };
    m_player.onItemStatusChanged = [this](const QueuePlayer::ItemPtr& item) {
        if (item == m_statusObservedItem.lock())
            handleItemStatus(item);
    };
    // The overlap player only reports trouble with the incoming item, or its early end.
    m_crossfadeOverlapPlayer.onItemStatusChanged = [this](const QueuePlayer::ItemPtr& item) {
        if (item->status() == PlayerItem::Status::Failed)
            handleOverlapItemProblem(item);
    };
    m_crossfadeOverlapPlayer.onItemFailedToPlayToEnd = [this](const QueuePlayer::ItemPtr& item, const QString&) {
        handleOverlapItemProblem(item);
    };
    m_crossfadeOverlapPlayer.onItemPlayedToEnd = [this](const QueuePlayer::ItemPtr& item) {
        handleOverlapItemProblem(item);
    };
    m_player.addPeriodicTimeObserver(kTimeObserverIntervalSeconds, [this](double seconds) { handleTimeTick(seconds); });
    // Whatever decides the next entry at an item's end also decides whether the player may go on alone.
    connect(this, &PlaybackEngine::repeatModeChanged, this, [this] {
        reviewRunningCrossfade();
        syncGaplessArming();
    });
    connect(this, &PlaybackEngine::parametricEQRoutingActiveChanged, this, &PlaybackEngine::syncGaplessArming);
    // Switching crossfade off ends an overlap that runs; either way the arming is looked at again.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key != PlaybackCrossfadePreferences::enabledKey)
            return;
        reviewRunningCrossfade();
        syncGaplessArming();
    });
    m_scheduler.post(refreshFromPlayer, 0, this);
}

void PlaybackEngine::handleTimeTick(double seconds)
{
    if (parametricEQRoutingActive())
        return;
    const QueuePlayer::ItemPtr item = m_player.currentItem();
    const double duration = item ? item->durationSeconds() : 0.0;
    if (!std::isfinite(duration) || !std::isfinite(seconds))
        return;
    if (m_seekInFlightCount > 0) {
        if (duration > 0)
            assignDurationSeconds(duration);
        return;
    }
    assignCurrentTimeSeconds(seconds);
    assignDurationSeconds(std::max(duration, 0.0));
    if (const auto callback = onTimeUpdate)
        callback(seconds, duration);
    evaluateNaturalEndCrossfade(seconds, std::max(duration, 0.0));
}

void PlaybackEngine::handleItemPlayedToEnd(const QueuePlayer::ItemPtr& item)
{
    if (parametricEQRoutingActive() && !m_takingQueuePlayerEndsDry)
        return;
    // When the player went on into an armed successor, the ended item is still listed first until
    // this handler moves the list, so the check holds for both kinds of end.
    if (item != m_player.currentItem())
        return;
    // A crossfade owns this end: its hand-off advances (or its cancellation takes the end).
    if (m_crossfadeSuppressNaturalAdvance) {
        m_crossfadeHeldEndItem = item;
        return;
    }
    advanceAfterEnd();
}

void PlaybackEngine::refreshCurrentTrackFromItem()
{
    const QueuePlayer::ItemPtr item = m_player.currentItem();
    if (!item) {
        if (m_player.items().isEmpty()) {
            assignCurrentTrack(std::nullopt);
            assignCurrentQueueIndex(std::nullopt);
            assignCurrentTimeSeconds(0);
            assignDurationSeconds(0);
            announceTrackChange();
        }
        return;
    }
    const QList<Track> matches = queueTracksMatchingPath(item->path());
    if (matches.isEmpty())
        return;
    QSet<qint64> ids;
    for (const Track& track : matches)
        ids.insert(track.id);

    const QList<Track>& entries = queue();
    const auto holdsMatch = [&](qsizetype position) {
        return position >= 0 && position < entries.size() && ids.contains(entries.at(position).id);
    };
    // Prefer where the engine already is, then the entry after it, so repeated tracks follow the
    // position the engine moved to instead of jumping back to the first occurrence.
    std::optional<qsizetype> chosen;
    const std::optional<int> index = currentQueueIndex();
    if (index && holdsMatch(*index))
        chosen = *index;
    else if (index && *index >= 0 && *index < entries.size() && holdsMatch(*index + 1))
        chosen = *index + 1;
    for (qsizetype position = index.value_or(0); !chosen && position >= 0 && position < entries.size(); ++position)
        if (holdsMatch(position))
            chosen = position;
    for (qsizetype position = 0; !chosen && position < entries.size(); ++position)
        if (holdsMatch(position))
            chosen = position;
    if (!chosen)
        return;
    assignCurrentQueueIndex(int(*chosen));
    assignCurrentTrack(entries.at(*chosen));
    announceTrackChange();
    observeCurrentPlayerItemStatus();
}

std::optional<Track> PlaybackEngine::trackForPlayerItem(const QueuePlayer::ItemPtr& item) const
{
    const QList<Track> matches = queueTracksMatchingPath(item->path());
    if (currentTrack())
        for (const Track& track : matches)
            if (track.id == currentTrack()->id)
                return currentTrack();
    if (matches.isEmpty())
        return std::nullopt;
    return matches.first();
}

QList<Track> PlaybackEngine::queueTracksMatchingPath(const QString& path) const
{
    const auto matching = [this](const std::function<bool(const Track&)>& test) {
        QList<Track> found;
        for (const Track& track : queue())
            if (test(track))
                found.append(track);
        return found;
    };
    const QString normalised = normalisedPath(path);
    QList<Track> found = matching([&](const Track& track) { return normalisedPath(track.path) == normalised; });
    if (found.isEmpty())
        found = matching([&](const Track& track) { return track.path == path; });
    if (found.isEmpty()) {
        const QString cleaned = QDir::cleanPath(path);
        found = matching([&](const Track& track) { return QDir::cleanPath(track.path) == cleaned; });
    }
    // Last, and only now touching the disk: the same file under another path (hard link, other mount).
    if (found.isEmpty()) {
        const std::optional<QString> identity = fileInodeIdentity(normalised);
        if (!identity)
            return {};
        found = matching([&](const Track& track) { return fileInodeIdentity(normalisedPath(track.path)) == identity; });
    }
    return found;
}

void PlaybackEngine::prepareOffQueueSuccessor()
{
    // Every edit and jump comes here: an overlap never hands over to an entry that no longer follows.
    reviewRunningCrossfade();
    const std::optional<int> index = currentQueueIndex();
    if (!index || *index + 1 >= queue().size()) {
        m_preparedSuccessor.reset();
        syncGaplessArming();
        return;
    }
    const int next = *index + 1;
    const Track& track = queue().at(next);
    if (!m_preparedSuccessor || m_preparedSuccessor->queueIndex != next || m_preparedSuccessor->trackId != track.id) {
        m_preparedSuccessor = PreparedSuccessor{next, track.id, queueInstanceIds().value(next), makePlayerItem(track)};
        // Decoding starts now, so the successor is ready long before the hand-over.
        m_player.openAhead(m_preparedSuccessor->item);
    } else {
        // Same file at the same place: the item serves whichever entry now holds it.
        m_preparedSuccessor->instanceId = queueInstanceIds().value(next);
    }
    syncGaplessArming();
}

bool PlaybackEngine::preparedSuccessorFits() const
{
    const std::optional<int> index = currentQueueIndex();
    return index && m_preparedSuccessor && m_preparedSuccessor->queueIndex == *index + 1
           && m_preparedSuccessor->queueIndex < queue().size()
           && queue().at(m_preparedSuccessor->queueIndex).id == m_preparedSuccessor->trackId;
}

bool PlaybackEngine::gaplessArmingAllowed() const
{
    // With crossfade on the join stays gapless wherever no overlap runs (too little time left for one).
    return repeatMode() != RepeatMode::one && !parametricEQRoutingActive() && !m_crossfadeSuppressNaturalAdvance;
}

QueuePlayer::ItemPtr PlaybackEngine::repeatOneWrapItem()
{
    const QueuePlayer::ItemPtr current = m_player.currentItem();
    if (repeatMode() != RepeatMode::one || m_crossfadeSuppressNaturalAdvance || !current || !currentTrack()) {
        m_repeatOneItem.reset();
        return nullptr;
    }
    // A fresh item of the track, decoding from its start ahead of the wrap; never one played into.
    if (!m_repeatOneItem || m_repeatOneItem == current || m_repeatOneItem->path() != current->path()) {
        m_repeatOneItem = makePlayerItem(*currentTrack());
        m_player.openAhead(m_repeatOneItem);
    }
    return m_repeatOneItem;
}

void PlaybackEngine::syncGaplessArming()
{
    const QueuePlayer::ItemPtr current = m_player.currentItem();
    if (!current)
        return;

    // With repeat one the track follows itself, so the wrap is as gapless as any other join.
    const QueuePlayer::ItemPtr wrap = repeatOneWrapItem();
    const bool arm = wrap ? !parametricEQRoutingActive() : gaplessArmingAllowed() && preparedSuccessorFits();
    const QueuePlayer::ItemPtr successor = !arm ? nullptr : wrap ? wrap : m_preparedSuccessor->item;
    // The queue player heard until the graph takes over goes on at a join as it was armed to, or
    // the card would play silence past the song's end until the take-over.
    if (!m_queuePlayerArmingHeld) {
        QList<QueuePlayer::ItemPtr> stale = m_player.items();
        stale.removeIf([&](const QueuePlayer::ItemPtr& item) { return item == current || item == successor; });
        // Pause first, so the render thread never goes on into an item that is being taken out.
        if (!arm || !stale.isEmpty())
            m_player.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
        for (const QueuePlayer::ItemPtr& item : stale) {
            m_player.remove(item);
            // The render thread may have started it in the meantime: never reuse a played-into item.
            if (m_preparedSuccessor && m_preparedSuccessor->item == item) {
                const Track& track = queue().value(m_preparedSuccessor->queueIndex);
                m_preparedSuccessor->item = makePlayerItem(track);
                m_player.openAhead(m_preparedSuccessor->item);
            }
        }
        if (arm) {
            m_player.insert(successor, current);
            m_player.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Advance);
        }
    }
    // Routed, the graph goes on into the successor by itself; the queue player stays with its item.
    const bool graphArmed = parametricEQRoutingActive() && !m_crossfadeSuppressNaturalAdvance
                            && (wrap || (repeatMode() != RepeatMode::one && preparedSuccessorFits()));
    m_parametricEQAudioGraph.setNextItem(!graphArmed ? nullptr : wrap ? wrap : m_preparedSuccessor->item);
}

bool PlaybackEngine::wrapIntoRepeatOneItem()
{
    const QueuePlayer::ItemPtr wrap = m_repeatOneItem;
    if (!wrap)
        return false;
    if (parametricEQRoutingActive()) {
        // The graph went on into it; the silent queue player lists it, as after any advance there.
        if (m_parametricEQAudioGraph.currentItem() != wrap)
            return false;
        silenceQueuePlayer();
        m_player.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
        m_player.removeAllItems();
        m_player.insert(wrap);
    } else {
        const QList<QueuePlayer::ItemPtr> items = m_player.items();
        if (items.size() < 2 || items[1] != wrap)
            return false;
        // The render thread already plays it from its first frame.
        m_player.advanceToNextItem();
    }
    observeCurrentPlayerItemStatus();
    syncGaplessArming();
    return true;
}

void PlaybackEngine::stageImmediateSuccessorForAdvance()
{
    const std::optional<int> index = currentQueueIndex();
    const QueuePlayer::ItemPtr current = m_player.currentItem();
    if (!index || *index + 1 >= queue().size() || !current)
        return;
    const int next = *index + 1;
    const Track& track = queue().at(next);
    QueuePlayer::ItemPtr item;
    if (m_preparedSuccessor && m_preparedSuccessor->queueIndex == next && m_preparedSuccessor->trackId == track.id)
        item = m_preparedSuccessor->item;
    else
        item = makePlayerItem(track);
    m_preparedSuccessor.reset();
    // An armed successor stays where it is: the render thread may already be playing it.
    for (const QueuePlayer::ItemPtr& other : m_player.items())
        if (other != current && other != item)
            m_player.remove(other);
    m_player.insert(item, current);
}

void PlaybackEngine::advanceAfterEnd()
{
    if (repeatMode() == RepeatMode::one && currentTrack()) {
        if (isPlaying() && wrapIntoRepeatOneItem())
            return;
        seek(0);
        play();
        return;
    }
    if (currentTrack())
        if (const auto callback = onTrackFinished)
            callback(*currentTrack());
    if (!advanceToQueuedSuccessor(false))
        advancePastEndOfQueue();
}

bool PlaybackEngine::advanceToQueuedSuccessor(bool manualSkip)
{
    const std::optional<int> index = currentQueueIndex();
    if (!index || *index + 1 >= queue().size())
        return false;
    const int next = *index + 1;
    stageImmediateSuccessorForAdvance();
    if (m_player.items().size() >= 2) {
        // A skip's new track fades in: silent from its first frame, so the level is down before the advance.
        if (manualSkip)
            applyIncomingFadeInIfEnabled();
        m_player.advanceToNextItem();
        // Set first, so an entry repeating the previous track is passed like any other.
        assignCurrentQueueIndex(next);
        refreshCurrentTrackFromItem();
        prepareOffQueueSuccessor();
        if (parametricEQRoutingActive()) {
            // The graph reads the same item (and may already be playing it, gapless): no seek.
            silenceQueuePlayer();
            reloadParametricEQRoutingForCurrentTrack(true);
        } else {
            startQueuePlaybackAfterTrackChange();
        }
        m_crossfadeArmedTrackId.reset();
        return true;
    }
    if (currentQueueIndex() && *currentQueueIndex() + 1 < queue().size()) {
        loadPlayer(queue(), next, true);
        return true;
    }
    return false;
}

void PlaybackEngine::advancePastEndOfQueue()
{
    if (repeatMode() == RepeatMode::off && tryExtendGenreShuffleQueue())
        return;
    if (repeatMode() == RepeatMode::off && !m_genreShuffleLoadMore && isPlayNextAlbumAfterAlbumEnabled()
        && currentTrack() && resolveNextAlbumTracks) {
        const std::optional<QList<Track>> next = resolveNextAlbumTracks(*currentTrack(), m_queueSession.sourceQueue());
        if (next && !next->isEmpty()) {
            m_queueSession.setSource(*next, true);
            const auto order = playbackOrder(*next, next->first().id);
            loadPlayer(order.tracks, order.startIndex, true);
            return;
        }
    }
    if (repeatMode() == RepeatMode::all && !m_queueSession.sourceQueue().isEmpty()) {
        const QList<Track> source = m_queueSession.sourceQueue();
        const auto order = playbackOrder(source, source.first().id);
        loadPlayer(order.tracks, order.startIndex, true);
        return;
    }
    // Stop: the queue, the index and the ended item stay.
    m_queueEndedItem = m_player.currentItem();
    m_player.pause();
    assignIsPlaying(false);
    announceRateChange(false);
}

} // namespace kavro
