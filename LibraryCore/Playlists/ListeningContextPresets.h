// The five built-in listening presets that Home offers as one-click mixes: ready-made smart-playlist
// rules with a title, subtitle and symbol, their display order by match count, and the split into the
// Listen and Explore groups. The catalog is built once on first use (each rule gets a fresh id then,
// stable for the run). Pure values; any thread.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Playlists/SmartPlaylistRules.h"

namespace kavro {

struct ListeningContextPreset {
    QString id; // stable key: "deep-focus", "workout", "chill-evening", "party", "rediscover"
    QString title;
    QString subtitle;
    QString symbol;
    SmartPlaylistRules rules;
    bool playShuffle = true;

    friend bool operator==(const ListeningContextPreset&, const ListeningContextPreset&) = default;

    // Some rule reads the analysed tempo or mood.
    bool referencesTrackAnalysis() const { return rules.referencesTrackAnalysis(); }
    bool isDiscoveryPreset() const;
};

namespace ListeningContextPresets {
using MatchCounts = QHash<QString, qint64>;

inline const QString rediscoverId = QStringLiteral("rediscover");
// A preset played in rule order takes this many tracks.
constexpr qint64 playResultLimit = 200;

const ListeningContextPreset& deepFocus();
const ListeningContextPreset& workout();
const ListeningContextPreset& chillEvening();
const ListeningContextPreset& party();
const ListeningContextPreset& rediscover();
// The five, in the order above.
const QList<ListeningContextPreset>& catalog();
// The whole catalog: presets with a count above 0 first, higher counts first, ties in catalog order
// (a missing id counts as 0).
QList<ListeningContextPreset> displayOrder(const MatchCounts& matchCounts);
// Without the discovery presets (re-listen), order kept.
QList<ListeningContextPreset> listenPresets(const QList<ListeningContextPreset>& presets);
// The catalog's re-listen preset when the list holds one with its id, else nothing.
QList<ListeningContextPreset> explorePresets(const QList<ListeningContextPreset>& presets);
} // namespace ListeningContextPresets

} // namespace kavro
