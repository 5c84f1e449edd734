// Release context read from the folders above an audio file and from folder or album names:
// the release folder and its cleaned album name, disc subfolders and disc annotations, the year a
// folder name announces, Artist/Album nesting, and small leading/trailing year operations.
// Part of the stateless PathMetadataInference namespace; pure, callable from any thread. File
// locations are POSIX paths; only their components are read, never the file system.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace kavro::PathMetadataInference {

// The folder that holds a release (the parent, or the grandparent above a disc subfolder).
struct ReleaseFolderContext {
    QString album;                 // the release folder's name after the leading clean-up
    QString folderLeafBasename;    // the release folder's name exactly as in the path
    std::optional<int> discNumber; // 1 to 99, from the disc subfolder the file sits in
    friend bool operator==(const ReleaseFolderContext&, const ReleaseFolderContext&) = default;
};

// A disc annotation at the end of a name: "(Disc 2 of 3)", "[CD Two]", "(Side B)".
struct DiscAnnotationResult {
    int discNumber = 0; // 1 to 99
    std::optional<int> discTotal;
    bool fromSideLetter = false;
    bool fromNumberWord = false;
    friend bool operator==(const DiscAnnotationResult&, const DiscAnnotationResult&) = default;
};

struct NestedArtistAlbumPathContext {
    QString artistFolder;
    QString albumFolder;
    friend bool operator==(const NestedArtistAlbumPathContext&, const NestedArtistAlbumPathContext&) = default;
};

struct ArtistAlbumFolderSplit {
    QString left;
    QString right;
    friend bool operator==(const ArtistAlbumFolderSplit&, const ArtistAlbumFolderSplit&) = default;
};

struct AlbumStemParenthetical {
    QString core;
    QString inner;
    friend bool operator==(const AlbumStemParenthetical&, const AlbumStemParenthetical&) = default;
};

// The release folder of a file, its cleaned album name and the disc number of a disc subfolder.
ReleaseFolderContext releaseFolderContextForPathInference(QStringView filePath);
// "CD2", "disc 07", "Disk 0" (not "Disc 100", "Disc Two").
bool looksLikeMediaDiscSubfolder(QStringView name);
// The disc number of a disc subfolder name, 1 to 99.
std::optional<int> discNumberFromMediaSubfolderName(QStringView name);

// The latest year (1900 to 2100) a release folder name announces.
std::optional<int> extractCatalogueYearFromFolder(QStringView name);
// The second year of "(1997/2003)" or "(1997-2003)".
std::optional<int> extractDualSlashParenYear(QStringView text);
// A bare year at the end, before "FLAC", or as a "-" separated piece.
std::optional<int> extractTrailingBareYear(QStringView text);
// The digits of every "(1999)" style parenthesised year, left to right.
QStringList matchesParenYears(QStringView text);

// A disc annotation standing at the very end of a text.
std::optional<DiscAnnotationResult> extractDiscAnnotation(QStringView text);

// "Artist - Album" split at the first white-space, hyphen, white-space run.
std::optional<ArtistAlbumFolderSplit> splitArtistAlbumFolder(QStringView name);
// Exactly four characters naming a year 1900 to 2099.
bool isCalendarYearOnly(QStringView text);
// "Music", "Downloads", "Library" and the like: not an artist folder.
bool looksLikeLibraryRootFolderSegment(QStringView name);
// The Artist/Album folders above a file, when the nesting reads that way.
std::optional<NestedArtistAlbumPathContext> nestedArtistAlbumPathContext(QStringView filePath);

// Drops a leading "(1999) ".
QString stripLeadingParenYearPrefix(QStringView text);
// Drops a leading "1999 - " (the text is returned untrimmed when there is none).
QString stripLeadingAlbumYearHyphenPrefix(QStringView text);
// The year of a leading "1999 - ".
std::optional<int> leadingAlbumYearHyphenPrefixYear(QStringView text);
// Drops a terminal "(year)" when it names `year` and something stands before it.
QString stripTrailingParenYear(QStringView text, qint64 year, bool requireWhitespaceBeforeParen);
// Four digits naming a year 1900 to 2100.
bool isParenInnerAlbumYear(QStringView text);
// "Album (Live)" as ("Album", "Live"); tolerates one dangling "(" at the end.
std::optional<AlbumStemParenthetical> albumStemWithoutTerminalParenthetical(QStringView text);

} // namespace kavro::PathMetadataInference
