// The user's own genre pictures: one JPEG per genre, "genre-<hash>.jpg" with the stable hash of the
// genre name, in the "GenreCustomArt" folder of the flavour folder. Stateless; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QImage>
#include <QString>

namespace kavro::GenreCustomArtStore {

inline constexpr char16_t folderName[] = u"GenreCustomArt";

// The folder, made when missing; throws StorageError.
QString directoryPath();
// "genre-<hash>.jpg". Pure.
QString fileName(const QString& genreName);
// False when the file is missing or the folder cannot be resolved.
bool exists(const QString& genreName);
// The file's bytes; nothing when it is missing or unreadable. Never throws.
std::optional<QByteArray> loadData(const QString& genreName);
// Replaces the file (written aside, then renamed). Throws StorageError or CustomArtFileError.
void save(const QByteArray& jpegData, const QString& genreName);
// Deletes the file; a missing file is no error. Throws on a folder or deletion failure.
void remove(const QString& genreName);

// The image shrunk to at most maxDimension on its longer side (never enlarged) and encoded as JPEG
// at quality (0 to 1); nothing when it cannot be encoded.
std::optional<QByteArray> jpegData(const QImage& image, int maxDimension, double quality);

} // namespace kavro::GenreCustomArtStore
