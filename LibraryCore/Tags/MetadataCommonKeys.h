// The common keys and key spaces of metadata items, and the one table that says which field of
// each tag format carries which common key. Pure; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::MetadataCommonKeys {

// Key spaces: the part of an item identifier before "/".
inline constexpr QStringView kKeySpaceId3 = u"id3";     // ID3v2 frames (MP3, AIFF, WAV)
inline constexpr QStringView kKeySpaceITunes = u"itsk"; // MP4 atoms, freeform ones as "----:mean:name"
inline constexpr QStringView kKeySpaceXiph = u"xiph";   // Vorbis comments (FLAC, Ogg) and FLAC pictures
inline constexpr QStringView kKeySpaceRiff = u"riff";   // RIFF INFO chunk (WAV)
inline constexpr QStringView kKeySpaceApe = u"ape";     // APEv2 tag (MP3)
inline constexpr QStringView kKeySpaceId3v1 = u"id3v1"; // ID3v1 tag (MP3): title, artist, album, year, comment, track, genre
inline constexpr QStringView kKeySpaceCaf = u"caaf";    // CAF info chunk, through libavformat
inline constexpr QStringView kKeySpaceLavf = u"lavf";   // any other container, libavformat's own key names

// Common keys, as the tag rules and the metadata snapshot name them.
inline constexpr QStringView kTitle = u"title";
inline constexpr QStringView kArtist = u"artist";
inline constexpr QStringView kAlbumName = u"albumName";
inline constexpr QStringView kCreationDate = u"creationDate";
inline constexpr QStringView kType = u"type"; // genre
inline constexpr QStringView kContributor = u"contributor"; // composer
inline constexpr QStringView kArtwork = u"artwork";
inline constexpr QStringView kTrackNumber = u"trackNumber";
inline constexpr QStringView kDiscNumber = u"discNumber";

// Identifier of an artwork item of the format-independent key space. Our backends never make
// one, but items handed in by other sources may carry it.
inline constexpr QStringView kCommonIdentifierArtwork = u"common/artwork";

// The common key of a format's field, or none. Keys of Xiph comments, CAF, libavformat and APE are
// compared ignoring ASCII case (those formats treat field names so); the others exactly.
std::optional<QString> commonKeyFor(QStringView keySpace, QStringView key);

// keySpace + "/" + key.
QString identifier(QStringView keySpace, QStringView key);

} // namespace kavro::MetadataCommonKeys
