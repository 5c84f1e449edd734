// The identity of a browse album (headliner plus album title) and the album key derived from it,
// which favourites, artwork caches, grid selection and expansion all use. A plain value; pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringView>

namespace kavro {

struct AlbumSummary;

struct ArtworkKey {
    QString artist;  // browse headliner, unchanged
    QString album;   // album title, unchanged
    QString release; // which release of a shared artist and title; "" for the only or the earliest one

    // Cache file names stay within the usual 255-byte file-name limit, with room left for the
    // suffix of a temporary file written beside them before the rename.
    static constexpr qsizetype kMaxArtworkFileNameLength = 239;
    // A key too long for its exact file name keeps this many of its leading characters, then "."
    // and the SHA-256 hex of the whole key. Exact names never contain ".", so the two never meet.
    static constexpr qsizetype kBoundedFileNameKeyPrefixLength = 150;

    // The summary's own artist and album texts (its albumKey is not read).
    static ArtworkKey from(const AlbumSummary& summary);

    // Standard Base64 (padding kept) of the UTF-8 of artist + U+001F + "|" + album, then U+001F + "#" +
    // release when there is one, with "/" written as "_" and "+" as "-". Exact bytes: no trimming,
    // folding or normalisation. Never fails. The key of an album without a release is the same
    // bytes as before releases were told apart, so what favourites, artwork and devices stored holds.
    static QString storageKey(QStringView artist, QStringView album, QStringView release = {});
    QString storageKey() const { return storageKey(artist, album, release); }
    // The artist, album and release a storage key was made of; none when the text is no such key.
    static std::optional<ArtworkKey> fromStorageKey(QStringView storageKey);

    // The artwork file name of a key: the key plus ".jpg" while that fits kMaxArtworkFileNameLength,
    // else a prefix of the key, ".", the SHA-256 hex of the key and ".jpg". The key itself stays the
    // album's identity (favourites, the artwork_cache row); only the name on disk is bounded.
    static QString artworkFileName(QStringView storageKey);
    // A name artworkFileName can give (of any key): how the cache knows its own files in a folder
    // that may hold others.
    static bool isArtworkFileName(QStringView name);
    QString artworkFileName() const { return artworkFileName(storageKey()); }

    // Unicode canonical equivalence of the texts (a precomposed and a decomposed accent are equal,
    // although their storage keys differ); artist first.
    friend bool operator==(const ArtworkKey& lhs, const ArtworkKey& rhs);

    // {"artist", "album"}, in that order, then "release" when there is one. fromJson throws
    // JsonDecodingError when artist or album is missing or not a string, a release is not a string,
    // or the bytes are not one JSON object.
    QJsonObject toJson() const;
    QByteArray toJsonBytes() const;
    static ArtworkKey fromJson(const QJsonObject& object);
    static ArtworkKey fromJson(QByteArrayView utf8);
};

// Hashes the canonically composed texts, artist, album then release, so equal keys hash alike.
size_t qHash(const ArtworkKey& key, size_t seed = 0) noexcept;

} // namespace kavro
