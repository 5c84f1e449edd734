// What the path of a file under a Various Artists folder would change in its indexed tags: the
// index-time merge replayed from the path alone and compared with what the index holds, careful not
// to replace a good indexed artist or album with a worse one read from the path. Part of the
// stateless PathMetadataInference namespace; pure, never throws, any thread.
#pragma once

#include <optional>
#include <functional>
#include <QSet>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/TrackCanonicalTagPatch.h"
#include "LibraryCore/Model/TrackMetadataPatch.h"

namespace kavro::PathMetadataInference {

struct VariousArtistsPathVersusIndexDelta {
    TrackMetadataPatch narrowPatch; // title, artist, album, track number, year
    std::optional<TrackCanonicalTagPatch> canonicalPatch; // the compilation facets

    friend bool operator==(const VariousArtistsPathVersusIndexDelta&, const VariousArtistsPathVersusIndexDelta&) = default;

    // The narrow patch changes something, or the canonical patch sets a facet.
    bool hasMaterialSuggestions() const;
};

size_t qHash(const VariousArtistsPathVersusIndexDelta& delta, size_t seed = 0) noexcept;

// The comparison key of the artists, titles and albums compared here: trimmed, diacritics folded,
// lower-cased.
QString variousArtistsComparisonKey(QStringView text);

// The artist sets of one track as comparison keys: of the other tracks of its folder, and of every
// track of the scan. Built once for the many tracks that share them.
struct VariousArtistsKnownArtistKeys {
    QSet<QString> albumPeers;
    QSet<QString> library;
};

// None when the file lies under no Various Artists folder. The canonical album artist is taken but
// not read. The artist sets hold trimmed names: of the other tracks of the file's folder, and of
// every track of the scan.
std::optional<VariousArtistsPathVersusIndexDelta> variousArtistsPathVersusIndexedHotDelta(
    QStringView filePath, const QString& indexedTitle, const QString& indexedArtist, const QString& indexedAlbum,
    std::optional<int> indexedTrackNumber, std::optional<int> indexedYear, const std::optional<QString>& canonicalAlbumArtist,
    const QSet<QString>& albumPeerArtists, const QSet<QString>& libraryKnownArtists);
// The same with the artist sets already as comparison keys.
std::optional<VariousArtistsPathVersusIndexDelta> variousArtistsPathVersusIndexedHotDelta(
    QStringView filePath, const QString& indexedTitle, const QString& indexedArtist, const QString& indexedAlbum,
    std::optional<int> indexedTrackNumber, std::optional<int> indexedYear, const std::optional<QString>& canonicalAlbumArtist,
    const VariousArtistsKnownArtistKeys& artistKeys);

// The indexed artist should stay: it is a longer form of the inferred one, one of the folder's
// artists, a known artist while the inferred one is not, or it has more words.
bool shouldSuppressArtistPatch(const QString& inferredArtist, const QString& indexedArtist,
                               const QSet<QString>& albumPeerArtists, const QSet<QString>& libraryKnownArtists,
                               const std::function<QString(QStringView)>& norm);

struct PeeledIndexedAlbum {
    QString compare;
    bool hadCreditLikeNonYear = false;
};
struct PeeledMergedAlbum {
    QString compare;
    bool hadYearParenPeel = false;
};
// At most six terminal "(year)" and "(Compiled by X)" style parentheticals peeled off.
PeeledIndexedAlbum peelIndexedAlbumForVaHotAlbumPatchSuppression(QStringView album);
PeeledMergedAlbum peelMergedAlbumForVaHotAlbumPatchSuppression(QStringView album);

// Either text leaves an ASCII "(" unclosed.
bool mergedVaHotArtistTitleLooksParenCorrupted(QStringView artist, QStringView title);

} // namespace kavro::PathMetadataInference
