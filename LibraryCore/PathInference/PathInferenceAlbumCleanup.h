// Album name clean-up: turns a release folder name or a release title into a presentable album name by
// removing trailing format and bit-rate brackets, uploader and release-group credits, edition and scene
// notes, years and disc annotations; also reads the catalogue year and compiler such a name announces.
// Part of the stateless PathMetadataInference namespace; pure, never throws, callable from any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::PathMetadataInference {

// An album name with its trailing "(1999)" and "(Compiled by X)" peeled off.
struct PeeledCatalogueDecorations {
    QString album;
    std::optional<int> catalogueYear; // the rightmost year peeled
    std::optional<QString> compiledBy; // the rightmost compiler peeled
    friend bool operator==(const PeeledCatalogueDecorations&, const PeeledCatalogueDecorations&) = default;
};

// The catalogue presentation of an album name: the clean name, its release year and its compiler.
struct CatalogueReleaseAlbumPresentation {
    QString album;
    std::optional<int> leadingCatalogueYear; // a leading "1999 - " wins over a peeled "(1999)"
    std::optional<QString> compiledBy;
    friend bool operator==(const CatalogueReleaseAlbumPresentation&, const CatalogueReleaseAlbumPresentation&) = default;
};

// The main clean-up of trailing decorations; never removes everything ("[FLAC]" stays "[FLAC]").
QString normalizeAlbumPresentation(QStringView text);

// The bracket's inner text reads like an uploader or release-group credit ("JohnDoe", "THE RIPPER CREW").
bool looksLikeTorrentUploaderCredit(QStringView inner);
// Drops trailing uploader credit brackets.
QString stripTrailingTorrentUploaderAnnotations(QStringView text);
// Drops trailing format or quality brackets ("[FLAC 24-96]", "(24bit)").
QString stripTrailingFormatBrackets(QStringView text);
// The bracket's inner text is a scene note ("2 CDs", "Deluxe Edition", "1997/2003", "2001 Rock").
bool looksLikeSceneReleaseMetadataParen(QStringView inner);
// Drops trailing scene note brackets.
QString stripTrailingSceneReleaseParentheticals(QStringView text);
// Drops trailing "Hi-Res", "CD FLAC", "(1999) FLAC", ", 1987 Japan" words.
QString stripTrailingFormatAndSceneWords(QStringView text);

// Peels at most six terminal "(year)" / "(Compiled by X)" groups.
PeeledCatalogueDecorations peelTrailingCatalogueDecorations(QStringView text);
// Cleans an album name; the release folder's own year (from `folderLeafBasename`) is dropped from the end.
CatalogueReleaseAlbumPresentation catalogueReleaseAlbumPresentation(
    QStringView album, const std::optional<QString>& folderLeafBasename = std::nullopt);
// The album of catalogueReleaseAlbumPresentation.
QString normalizedReleaseAlbumPresentation(QStringView album,
                                           const std::optional<QString>& folderLeafBasename = std::nullopt);

// "Artist - Album" with a known artist (folded comparison) gives "Album".
std::optional<QString> albumNameStrippingKnownArtistPrefix(QStringView album, QStringView artist);
// Removes every non-empty "[...]" group and collapses white space; may give the empty text.
QString stripBracketAnnotations(QStringView text);

} // namespace kavro::PathMetadataInference
