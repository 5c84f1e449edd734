// The one way a missing artist or album is written in a track row; every subsystem that stores or
// recognises a missing name uses these (compared exactly: case-sensitive, untrimmed).
#pragma once

#include <QStringView>

namespace kavro::PlaceholderNames {

inline constexpr QStringView unknownArtist = u"Unknown Artist";
inline constexpr QStringView unknownAlbum = u"Unknown Album";

} // namespace kavro::PlaceholderNames
