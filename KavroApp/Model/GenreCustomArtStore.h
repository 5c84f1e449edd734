// The user's own genre images. They arrive with artist pictures; until then no genre has one.
#pragma once

#include <QString>

namespace kavro::GenreCustomArtStore {

inline bool exists(const QString& /*genreName*/)
{
    return false;
}

} // namespace kavro::GenreCustomArtStore
