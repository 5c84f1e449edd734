// The built-in listening presets offered on Home as shuffle mixes, and their display order. Only
// what Home shows of a preset lives here; its smart-playlist rules come with the playlist rules.
// Pure values; any thread.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace kavro {

struct ListeningContextPreset {
    QString id; // stable key
    QString title;
    QString subtitle;
    QString symbol;
    bool playShuffle = true;
    // Whether any rule reads the analysed tempo or mood.
    bool referencesTrackAnalysis = false;
    friend bool operator==(const ListeningContextPreset&, const ListeningContextPreset&) = default;
};

namespace ListeningContextPresets {
using MatchCounts = QHash<QString, qint64>;

inline const QString rediscoverId = QStringLiteral("rediscover");

const QList<ListeningContextPreset>& catalog();
// The whole catalog: presets with a count above 0 first, higher counts first, ties in catalog order
// (a missing id counts as 0).
QList<ListeningContextPreset> displayOrder(const MatchCounts& matchCounts);
// Without the discovery presets (re-listen), order kept.
QList<ListeningContextPreset> listenPresets(const QList<ListeningContextPreset>& presets);
// The re-listen preset alone when the list holds it, else nothing.
QList<ListeningContextPreset> explorePresets(const QList<ListeningContextPreset>& presets);
} // namespace ListeningContextPresets

} // namespace kavro
