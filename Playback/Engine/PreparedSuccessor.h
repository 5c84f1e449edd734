// The next queue entry's player item, made ahead of time outside the queue player; valid only while
// the entry at its index still has its track id. Plain value; main thread.
#pragma once

#include <QUuid>
#include <QtGlobal>

#include "Playback/Audio/QueuePlayer.h"

namespace kavro {

struct PreparedSuccessor {
    int queueIndex = 0;
    qint64 trackId = 0;
    QUuid instanceId; // the entry's, so a queue edit that keeps the entry keeps the item
    QueuePlayer::ItemPtr item;
};

} // namespace kavro
