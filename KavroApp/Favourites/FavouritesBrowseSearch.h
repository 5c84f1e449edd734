// What the Favourites surface lists for its search field: the favourite albums filtered and put in
// the stored album order, the favourite songs filtered in the model's order (newest favourite
// first) and, for the song table, in its column order; stabilisers that keep the last answered
// lists on screen while the model answers a refined query; and the counts, title and kind decisions
// read from those lists. Pure; main thread.
#pragma once

#include <array>
#include <optional>
#include <vector>
#include <utility>
#include <QList>
#include <QString>
#include <QStringView>

#include "KavroApp/AlbumGrid/BrowseSearchResultStabilizer.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Model/TrackListViewOptionsProfile.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

// The two things the surface lists; stored by name under "favouritesBrowseKindRaw".
enum class FavouritesBrowseKind { albums, songs };

inline constexpr QStringView favouritesBrowseKindSettingsKey = u"favouritesBrowseKindRaw";

QString toText(FavouritesBrowseKind kind);
template <> std::optional<FavouritesBrowseKind> fromText(QStringView text);
// A stored text naming no kind reads as albums.
FavouritesBrowseKind favouritesBrowseKindFromStoredText(QStringView text);

// One reading of the surface's inputs and the model's search state.
struct FavouritesBrowseInput {
    QList<AlbumSummary> albums; // the model's favourite albums, newest favourite first
    QList<Track> tracks;        // the model's favourite songs, newest favourite first
    QString query;              // the field's text as typed
    QString albumSortRaw;       // the stored favourites album sort
    QString kindRaw;            // the stored kind
    // The model's state.
    QString matchedText; // the trimmed query the surface match answers; empty when none answered
    std::optional<BrowseSurfaceQueryMatch> surfaceMatch;

    FavouritesBrowseKind kind() const { return favouritesBrowseKindFromStoredText(kindRaw); }
};

// The lists the field's text selects now, before any stabilising.
struct FavouritesLiveLists {
    QList<AlbumSummary> albums;
    QList<Track> tracks;
};

// The favourite songs' searched fields (title, artist, album, genre, composer) lower-cased with
// their compact keys, made once per list so that a keystroke compares prepared texts only.
class FavouriteTrackSearchIndex {
public:
    void rebuild(const QList<Track>& tracks);
    qsizetype size() const noexcept { return qsizetype(m_lower.size()); }
    // matchesTrack for the track at that position of the indexed list, the query prepared from its
    // trimmed, lower-cased text.
    bool matches(qsizetype position, const Track& track, const BrowseSurfaceFilter::PreparedFieldText& query,
                 const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool surfaceMatchPending) const;

private:
    static constexpr int kFields = 5;
    std::vector<std::array<QString, kFields>> m_lower;
    std::vector<std::array<QString, kFields>> m_compact;
};

// The favourite albums' title and artist lower-cased with their compact keys, in the order of the
// list indexed, made once per list and sort so that a keystroke compares prepared texts only.
class FavouriteAlbumSearchIndex {
public:
    void rebuild(const QList<AlbumSummary>& albums);
    qsizetype size() const noexcept { return qsizetype(m_texts.size()); }
    // BrowseSurfaceFilter::matchesAlbum for the album at that position of the indexed list.
    bool matches(qsizetype position, const AlbumSummary& album, const BrowseSearchQueryParts& query,
                 const BrowseSurfaceFilter::PreparedFieldText& text,
                 const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool surfaceMatchPending) const;

private:
    struct Texts {
        QString lowerAlbum, compactAlbum, lowerArtist, compactArtist;
    };
    std::vector<Texts> m_texts;
};

namespace FavouritesBrowseSearch {

// The trimmed text is not empty.
bool searchActive(const FavouritesBrowseInput& in);
// The model is still answering a refinement: the field and the answered text differ.
bool isAwaitingSurface(const FavouritesBrowseInput& in);
// The model's match, only while it answers exactly the text in the field.
std::optional<BrowseSurfaceQueryMatch> activeSurfaceMatch(const FavouritesBrowseInput& in);

QList<AlbumSummary> liveFilteredSortedAlbums(const FavouritesBrowseInput& in);
QList<Track> liveFilteredSortedTracks(const FavouritesBrowseInput& in);
FavouritesLiveLists liveLists(const FavouritesBrowseInput& in);
// The same lists from what the surface keeps across keystrokes: the albums already in the sort
// key's order (filtering keeps a stable sort's order) and the songs' index of in.tracks.
QList<AlbumSummary> liveFilteredSortedAlbums(const FavouritesBrowseInput& in, const QList<AlbumSummary>& sortedAlbums);
// With the index of sortedAlbums.
QList<AlbumSummary> liveFilteredSortedAlbums(const FavouritesBrowseInput& in, const QList<AlbumSummary>& sortedAlbums,
                                             const FavouriteAlbumSearchIndex& index);
QList<Track> liveFilteredSortedTracks(const FavouritesBrowseInput& in, const FavouriteTrackSearchIndex& index);
// The shown songs in table order, read off all the songs in table order (a stable sort whose ties
// go by id is a total order, so filtering the sorted list gives the sorted filtered list).
QList<Track> tracksForTable(const QList<Track>& shown, const QList<Track>& allInTableOrder);

// Changes whenever the live results may; the stabilisers are synchronised on its changes.
QString stabilityToken(const FavouritesBrowseInput& in, const FavouritesLiveLists& live);

// The song table's column rules: equal on the column, and a before b under the sort. Text columns
// compare in the user's locale ignoring case; absent values come last in both directions; a column
// without a rule ties always and orders by id.
bool favouriteTracksTie(const Track& a, const Track& b, TrackListColumnID column);
bool favouriteTrackIsBefore(const Track& a, const Track& b, const TrackListColumnSort& sort);
// The songs in table order: a stable sort by the column, ties by ascending id; none keeps the order.
QList<Track> tracksForTable(const QList<Track>& tracks, const std::optional<TrackListColumnSort>& sort);

bool hasAnyFavourites(const FavouritesBrowseInput& in);
// The model's list of the selected kind is empty, unfiltered.
bool activeCollectionEmpty(const FavouritesBrowseInput& in);
// A search answered by the model left nothing of the selected kind.
bool searchMissesResults(const FavouritesBrowseInput& in, qsizetype displayedCount);
// "Favourites", or with a count: albums and songs together, or the shown results of the selected
// kind while a search narrows them.
QString title(const FavouritesBrowseInput& in, qsizetype displayedCount);
QString albumHeadlineSubtitle(qsizetype count);
QString songHeadlineSubtitle(qsizetype count);

} // namespace FavouritesBrowseSearch

// The two stabilised lists of the surface.
class FavouritesSearchStabilizers {
public:
    void sync(const FavouritesBrowseInput& in, const FavouritesLiveLists& live);
    // Only the stabiliser of that kind, from its live list.
    void sync(const FavouritesBrowseInput& in, const FavouritesLiveLists& live, FavouritesBrowseKind kind);

    // The live list, or the frozen one while the model answers an older text.
    QList<AlbumSummary> filteredSortedAlbums(const FavouritesBrowseInput& in, const FavouritesLiveLists& live) const;
    QList<Track> filteredSortedTracks(const FavouritesBrowseInput& in, const FavouritesLiveLists& live) const;

    const BrowseSearchResultStabilizer<AlbumSummary>& albums() const noexcept { return m_albums; }
    const BrowseSearchResultStabilizer<Track>& tracks() const noexcept { return m_tracks; }

private:
    BrowseSearchResultStabilizer<AlbumSummary> m_albums;
    BrowseSearchResultStabilizer<Track> m_tracks;
};

// Moves the kind to the collection that has favourites when the other has none; it looks when the
// surface appears and again only when a count changed, so a kind the user picked stays otherwise.
class FavouritesKindAligner {
public:
    // The kind text to store, or none to keep the current one.
    std::optional<QString> appeared(QStringView kindRaw, qsizetype albumCount, qsizetype trackCount);
    std::optional<QString> observed(QStringView kindRaw, qsizetype albumCount, qsizetype trackCount);

    static std::optional<QString> aligned(QStringView kindRaw, qsizetype albumCount, qsizetype trackCount);

private:
    std::optional<std::pair<qsizetype, qsizetype>> m_counts;
};

} // namespace kavro
