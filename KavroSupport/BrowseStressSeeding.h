// Synthetic user data for timing the browse surfaces at scale: manual "Stress · " playlists with
// tracks, star ratings in id order, and the track ids and album keys the model marks as
// favourites; and the purge of the generated playlists. Repository operations, each one
// transaction on the caller's thread; database errors are thrown and roll the write back.
#pragma once

#include <optional>
#include <QList>
#include <QString>

namespace kavro {

class LibraryRepository;

namespace BrowseStressSeeding {

// "Stress · " (nine characters); a generated name is it, then "<stamp>-<n>".
inline const QString browseStressPlaylistNamePrefix = QStringLiteral("Stress \u00b7 ");

struct BrowseStressSeedReport {
    int playlistsCreated = 0;
    int playlistTrackLinks = 0;
    int ratingsAssigned = 0; // filled by the caller from the rating seed
    int availableTrackCount = 0;
    int availableAlbumCount = 0;
    friend bool operator==(const BrowseStressSeedReport&, const BrowseStressSeedReport&) = default;
};

BrowseStressSeedReport seedBrowseStressPlaylists(LibraryRepository& repository, int count, int tracksPerPlaylist,
                                                 const QString& namePrefix);
// Rates the first limit tracks by id 1, 2, 3, 4, 5, 1, ...; returns how many were rated.
int seedBrowseStressRatings(LibraryRepository& repository, int limit);
// Deletes the playlists whose name is the prefix followed by digits, "-" and digits, exactly as the
// seeding writes them (a user's "stress · Run" stays); returns how many went.
int purgeBrowseStressPlaylists(LibraryRepository& repository, const QString& namePrefix);
bool isGeneratedPlaylistName(const QString& name, const QString& namePrefix);
QList<qint64> browseStressFavouriteTrackIds(LibraryRepository& repository, int limit);
QList<QString> browseStressFavouriteAlbumKeys(LibraryRepository& repository, int limit);

} // namespace BrowseStressSeeding
} // namespace kavro

namespace kavro {

class LibraryModel;
class SettingsStore;

namespace BrowseStressSeeding {

// What a seed made; ratedTrackCount comes from the rating step.
struct BrowseStressSeedSummary {
    int playlistsCreated = 0;
    int playlistTrackLinks = 0;
    int favouriteTrackCount = 0;
    int favouriteAlbumCount = 0;
    int ratedTrackCount = 0;
    int availableTrackCount = 0;
    int availableAlbumCount = 0;
    friend bool operator==(const BrowseStressSeedSummary&, const BrowseStressSeedSummary&) = default;
};

// The model's seed: the repository rows, then the favourites merged into the model and stored in
// settings (the model's own store), then the lists they touch read again. None on failure, with
// the sentence in lastError ("Library isn’t open yet." without a library); what earlier steps
// wrote stays. Main thread.
std::optional<BrowseStressSeedSummary> seedBrowseStressData(LibraryModel& library, SettingsStore& settings, int playlistCount,
                                                            int tracksPerPlaylist, int favouriteTrackCount, int favouriteAlbumCount,
                                                            int ratedTrackCount);
// Deletes the generated playlists and reads the playlists again; favourites and ratings stay.
std::optional<int> purgeBrowseStressPlaylists(LibraryModel& library);
// The sentences the General pane shows after each.
QString summaryText(const BrowseStressSeedSummary& summary);
QString purgeText(int removed);

} // namespace BrowseStressSeeding
} // namespace kavro
