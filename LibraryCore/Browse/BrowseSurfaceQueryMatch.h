// The surface match of the browse search: the fields the grid reads (the search fills it later).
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
