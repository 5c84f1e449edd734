// Various Artists release folders ("VA - Summer Hits 2003", "VA & Some DJ - Night Drive", "VA_Hits"):
// finds such a folder above a file, fills placeholder album, artist and title values from the folder and
// file names, and builds the canonical patch (album artist "Various Artists", compiler, compilation
// flag, performers) the tag reader overlays. Part of the stateless PathMetadataInference namespace;
// pure, never throws, callable from any thread. File locations are POSIX paths; only their components
// are read, never the file system.
#pragma once

#include <optional>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Model/TrackCanonicalTagPatch.h"

namespace kavro::PathMetadataInference {

// The album artist text of every Various Artists release.
inline constexpr QStringView variousArtistsAlbumArtist = u"Various Artists";

// The raw (untrimmed) names of the Various Artists folder and of the album folder; the same name when
// the album folder itself carries the Various Artists prefix.
struct VariousArtistsPathContext {
    QString vaFolder;
    QString albumFolder;
    friend bool operator==(const VariousArtistsPathContext&, const VariousArtistsPathContext&) = default;
};

// A title and its performer read from a Various Artists file name.
struct ParsedVaStem {
    QString title;
    std::optional<QString> creditedArtist;
    friend bool operator==(const ParsedVaStem&, const ParsedVaStem&) = default;
};

struct VariousArtistsCanonicalHints {
    QString albumArtist = variousArtistsAlbumArtist.toString();
    std::optional<QString> compiledBy;
    bool isCompilation = true;
    friend bool operator==(const VariousArtistsCanonicalHints&, const VariousArtistsCanonicalHints&) = default;
};

// "VA - X", "VA_X", "VA, X", "VA & X", "Various Artists X"; not "VA" or "Various Artists" alone.
bool looksVariousArtistsFolder(QStringView name);

// The Various Artists folder at most three levels above the album folder (a disc subfolder skipped).
std::optional<VariousArtistsPathContext> variousArtistsPathContext(QStringView filePath);
// The same, for callers outside path inference.
std::optional<VariousArtistsPathContext> variousArtistsLibraryPathContext(QStringView filePath);
// A folder above the file was a Various Artists folder to an earlier build and is none now: that
// build stored the folder's compilation reading for the file ("Various Artists (Band)/Hits/01.flac").
bool readAsVariousArtistsOnlyByAnEarlierFolderRule(QStringView filePath);
// The same, or that build found another Various Artists folder or album folder than today's rule:
// "VA - Series/Various Artists (Band)/01.flac" was read as the album "(Band)" of that folder.
bool readOtherwiseByAnEarlierFolderRule(QStringView filePath);

// Fills placeholder album and artist values and a title equal to the stem from a Various Artists
// folder and the file's stem (file name without extension, trimmed).
void mergeVariousArtistsFolder(QStringView vaFolderBasename, QStringView albumFolderBasename, QStringView stem,
                               bool artistPlaceholder, bool albumPlaceholder, QString& artist, QString& album,
                               QString& title);

// The canonical patch of a file under a Various Artists folder; empty for any other file. A list of
// artists already read from the file is kept (no `artists` in the patch).
TrackCanonicalTagPatch vaPathCanonicalPatch(QStringView filePath, QStringView hotArtist, QStringView hotTitle,
                                            const std::optional<QString>& embeddedAlbumArtist,
                                            const TrackCanonicalTagPatch& existingCanonicalEnrichment);
// The performers a Various Artists file name or its title credits.
std::optional<QStringList> vaPathInferredPerformerArtists(QStringView filePath, QStringView title);
VariousArtistsCanonicalHints variousArtistsCanonicalHints(QStringView vaFolderBasename);

// "VA & Some DJ - Night Drive" gives "Some DJ - Night Drive": everything after the ampersand.
std::optional<QString> inferredCompiledByForVariousArtistsFolder(QStringView name);
// The artist is blank, a Various Artists label, the folder's name, or a "VA & X" compiler form.
bool hotArtistIsVariousArtistsCompilerNoise(QStringView artist, QStringView vaFolderBasename);
// "VA - X", "VA & X", "VA, X", "VA_X", "Various Artists X" give "X".
QString stripVariousArtistsPrefix(QStringView text);
// "VA - Series" over "VA - Series - Vol. 2" gives "Vol. 2".
QString albumLeafBasenameAfterRepeatingVaFolderPrefix(QStringView vaFolderBasename, QStringView albumLeafBasename);
// "VA - Series - Title (Artist)".
std::optional<ParsedVaStem> parseVaHyphenSeriesStem(QStringView stem);
// "VA & Compiler - Title (Artist)".
std::optional<ParsedVaStem> parseVaCompilerAmpersandStem(QStringView stem);
// The title without a performer bracket that the stem parse already read.
QString alignTitleWithVaStemParsedCore(QStringView title, QStringView stem, QStringView titleCore,
                                       const std::optional<QString>& creditedArtist);

} // namespace kavro::PathMetadataInference
