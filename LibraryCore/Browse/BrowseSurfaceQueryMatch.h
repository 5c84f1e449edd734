// Stand-in for the surface match of the browse search (built elsewhere): the fields the grid reads.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace kavro {

struct BrowseSurfaceQueryMatch {
    QSet<QString> genreNames;
    QSet<QString> composerNames;
    QSet<QString> albumKeys;
    QSet<QString> artistNames;
    QStringList rankedGenreNames;
    QStringList rankedComposerNames;

    friend bool operator==(const BrowseSurfaceQueryMatch&, const BrowseSurfaceQueryMatch&) = default;
};

} // namespace kavro
