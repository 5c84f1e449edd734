// The support build's record of how the playback engine takes commands: one "Playback" line per
// interaction event with the time since the previous one, counters of accepted and suppressed
// commands and of album request paths, step watches on track and equaliser switches, and the live
// stress check that fires bursts at the engine. State under one lock, never held while a line is
// written, a watch is called or the engine is commanded (the engine reports synchronously). Any
// thread; the stress check on the main thread, where the engine lives.
#pragma once

#include "LibraryCore/Model/Track.h"

#include <optional>
#include <QList>
#include <QMap>
#include <QString>

namespace kavro {
class PlaybackEngine;
}

namespace kavro::PlaybackSupportDiagnostics {

struct Counters {
    int acceptedTransport = 0;
    int suppressedTransport = 0;
    int suppressedQueue = 0;
    int jumpPath = 0;
    int replacePath = 0;
};

void recordInteraction(const QString& name, const QMap<QString, QString>& details);
void noteEQRoutingMutation(bool willBegin);
void noteTrackDidChange(std::optional<qint64> trackId, bool eqRoutingActive);
QString runLiveStressCheck(PlaybackEngine& playback, const std::optional<QList<Track>>& albumTracks, int transportBurst,
                           int albumBurst);
QString stressSummaryForExport();
void logSessionPolicy();

Counters counters();
// The line of one interaction event, from the delta and the details (keys in ascending order).
QString interactionLine(const QString& name, std::optional<double> deltaMs, const QMap<QString, QString>& details);
// Tests: counters, the previous event and the watches forgotten.
void resetForTesting();

} // namespace kavro::PlaybackSupportDiagnostics
