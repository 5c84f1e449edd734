// The user's own artist pictures: one JPEG per artist in the "ArtistCustomArt" folder of the flavour
// folder, with no database row. An artist is named by its display name and, when the browse tables
// know it, its browse artist id: the file is "artist-<id>.jpg" with an id, else "artist-<hash>.jpg"
// with the stable hash of the name (the same in every launch). Reads fall back from the id's file
// to the name's. The bytes are stored as given. Stateless; any thread; two saves of one artist race
// at the rename and the later wins.
#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace kavro::ArtistCustomArtStore {

inline constexpr char16_t folderName[] = u"ArtistCustomArt";

// The folder, made when missing; throws StorageError.
QString directoryPath();
// The file the artist's picture is written to (the id's when given). Pure.
QString fileName(const QString& artistName, std::optional<qint64> browseArtistId);
// directoryPath() + fileName; throws StorageError.
QString filePath(const QString& artistName, std::optional<qint64> browseArtistId);
// Whether that one file exists (the name's file is not consulted when an id is given); false when
// the folder cannot be resolved.
bool exists(const QString& artistName, std::optional<qint64> browseArtistId);
// The id's file, else (with an id) the name's file; nothing when neither reads. Never throws.
std::optional<QByteArray> loadData(const QString& artistName, std::optional<qint64> browseArtistId);
// Replaces the artist's file (written aside, then renamed). With an id, the name's file goes too
// (ignoring a failure there), so only the id's file remains. Throws StorageError or CustomArtFileError.
void save(const QByteArray& jpegData, const QString& artistName, std::optional<qint64> browseArtistId);
// Deletes the artist's file; a missing file is no error. Throws on a folder or deletion failure.
void remove(const QString& artistName, std::optional<qint64> browseArtistId);
// remove, then with an id also the name's file; the first failure is thrown.
void removeAll(const QString& artistName, std::optional<qint64> browseArtistId);
// An artist merged into another (two spellings of one name): its picture becomes the other's when
// that one has none. A copy, so a merge that does not commit loses nothing; no folder is made and
// nothing is thrown.
void followMergedArtist(qint64 mergedId, qint64 intoId);

} // namespace kavro::ArtistCustomArtStore
