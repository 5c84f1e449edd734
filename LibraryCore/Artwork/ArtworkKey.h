// The identity of a browse album (headliner plus album title) and the album key derived from it,
// which favourites, artwork caches, grid selection and expansion all use. A plain value; pure; any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace kavro {

struct ArtworkKey {
    QString artist; // browse headliner
    QString album;

    friend bool operator==(const ArtworkKey&, const ArtworkKey&) = default;

    // Standard Base64 (padding kept) of the UTF-8 of artist + U+001F + "|" + album, with "/" written
    // as "_" and "+" as "-" so the key is safe in file names. Never fails.
    static QString storageKey(QStringView artist, QStringView album);
};

} // namespace kavro
