// The 34 canonical tag facets listed once, in declaration order: member name and JSON key.
// Only the sources that walk every facet (coding, overlay, patches) include it, so none can miss one.
#pragma once

// Each entry passes X a bare member name and a string literal, so one macro can form both
// tags.name and u"" jsonKey. StrictTagsReader takes an entry's position as its bit in a 64-bit
// mask, title being bit 0 and grouping bit 33, so the list must not grow past 64 entries. The
// three list facets are artists, genres and performers; a fourth would also need the list count in
// StrictTagsReader and kAllListBits in CanonicalTrackTags::fromJson changed.
#define KAVRO_CANONICAL_TAG_FACETS(X)                      \
    X(title, "title")                                      \
    X(artist, "artist")                                    \
    X(artists, "artists")                                  \
    X(album, "album")                                      \
    X(albumArtist, "album_artist")                         \
    X(artworkPath, "artwork_path")                         \
    X(albumSort, "album_sort")                             \
    X(albumArtistSort, "album_artist_sort")                \
    X(artistSort, "artist_sort")                           \
    X(titleSort, "title_sort")                             \
    X(genre, "genre")                                      \
    X(genres, "genres")                                    \
    X(year, "year")                                        \
    X(releaseDate, "release_date")                         \
    X(originalReleaseDate, "original_release_date")        \
    X(track, "track")                                      \
    X(trackTotal, "track_total")                           \
    X(disc, "disc")                                        \
    X(discTotal, "disc_total")                             \
    X(composer, "composer")                                \
    X(performers, "performers")                            \
    X(label, "label")                                      \
    X(bpm, "bpm")                                          \
    X(subtitle, "subtitle")                                \
    X(remixer, "remixer")                                  \
    X(mixer, "mixer")                                      \
    X(producer, "producer")                                \
    X(engineer, "engineer")                                \
    X(arranger, "arranger")                                \
    X(conductor, "conductor")                              \
    X(compiledBy, "compiled_by")                           \
    X(isCompilation, "is_compilation")                     \
    X(comment, "comment")                                  \
    X(grouping, "grouping")

// Every entry becomes +1, so the leading 0 in the assertion turns into 0 +1 +1 and so on, a
// constant the compiler can check.
#define KAVRO_COUNT_FACET(name, jsonKey) +1
// Adding or removing a facet stops the build here. The key lists in
// CanonicalTagsEmbeddedPassthroughCoverage and CanonicalTrackTagsCatalog are written by hand, so
// they have to be changed along with this number.
static_assert(0 KAVRO_CANONICAL_TAG_FACETS(KAVRO_COUNT_FACET) == 34, "the canonical tag set has 34 facets");
#undef KAVRO_COUNT_FACET
