// LibraryModel: the track tables' view-options profile, the Songs sort it drives, and the
// favourite and rating edits with their shared per-track flags.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

using C = TrackListColumnID;

// The column, width, sort and artwork edits below change a copy of the profile and pass it through
// here, so the profile in memory and the saved one are the same normalized value.
void LibraryModel::publishTrackListViewOptions(const TrackListViewOptionsProfile& profile)
{
    const TrackListViewOptionsProfile normalized = profile.normalized();
    assignTrackListViewOptions(normalized);
    normalized.save(m_settings);
}

// Keeps the artwork column and the artwork mode in step: showing the column keeps a large mode and
// turns others to small, hiding it turns the mode off. The title column cannot be hidden.
void LibraryModel::setTrackListColumn(TrackListColumnID column, bool visible)
{
    TrackListViewOptionsProfile profile = trackListViewOptions();
    if (visible) {
        if (!profile.visibleColumns.contains(column))
            profile.visibleColumns.append(column);
        if (column == C::artwork && profile.artworkMode != TrackListArtworkMode::large)
            profile.artworkMode = TrackListArtworkMode::small;
    } else {
        if (column == C::title)
            return;
        profile.visibleColumns.removeAll(column);
        if (column == C::artwork)
            profile.artworkMode = TrackListArtworkMode::off;
    }
    publishTrackListViewOptions(profile);
}

// Moves one visible column next to another. Nothing happens when both are the same or either is
// hidden.
void LibraryModel::moveTrackListColumn(TrackListColumnID column, TrackListColumnID target, bool insertAfterTarget)
{
    TrackListViewOptionsProfile profile = trackListViewOptions();
    QList<C>& columns = profile.visibleColumns;
    if (column == target || !columns.contains(column) || !columns.contains(target))
        return;
    const QList<C> before = columns;
    columns.removeAt(columns.indexOf(column));
    // The target is looked up after the removal because its position may have shifted. Moving
    // title after album in title, artist, album, year leaves artist, album, year with album at 1,
    // so title goes in at 2: artist, album, title, year.
    const qsizetype at = columns.indexOf(target) + (insertAfterTarget ? 1 : 0);
    columns.insert(qMin(at, columns.size()), column);
    // The column was already in that place, so nothing is published or saved.
    if (columns == before)
        return;
    publishTrackListViewOptions(profile);
}

// Stores a width held between the profile's minimum and maximum; a column with a fixed width
// ignores the request.
void LibraryModel::setTrackListColumnWidth(TrackListColumnID column, double width)
{
    if (TrackListColumns::fixedWidth(column))
        return;
    TrackListViewOptionsProfile profile = trackListViewOptions();
    profile.columnWidths.insert(column, std::clamp(width, TrackListViewOptionsProfile::minimumColumnWidth,
                                                   TrackListViewOptionsProfile::maximumColumnWidth));
    publishTrackListViewOptions(profile);
}

// The profile takes any sortable column. The Songs list follows just where songsSortKey has a
// matching key and otherwise keeps its order.
void LibraryModel::setTrackListSort(TrackListColumnID column, bool ascending)
{
    if (!TrackListColumns::isSortable(column))
        return;
    TrackListViewOptionsProfile profile = trackListViewOptions();
    profile.sortColumn = column;
    profile.sortAscending = ascending;
    publishTrackListViewOptions(profile);
    if (const auto key = songsSortKey(column))
        setSongsSort(*key, ascending);
}

// The counterpart of setTrackListColumn, with the mode deciding whether the column shows. A newly
// shown artwork column is put in front here, whereas setTrackListColumn appends it.
void LibraryModel::setTrackListArtworkMode(TrackListArtworkMode mode)
{
    TrackListViewOptionsProfile profile = trackListViewOptions();
    if (mode == TrackListArtworkMode::off)
        profile.visibleColumns.removeAll(C::artwork);
    else if (!profile.visibleColumns.contains(C::artwork))
        profile.visibleColumns.prepend(C::artwork);
    profile.artworkMode = mode;
    publishTrackListViewOptions(profile);
}

// Publishing a profile does not touch the Songs sort, so that is set back separately.
void LibraryModel::resetTrackListViewOptionsToDefault()
{
    publishTrackListViewOptions(TrackListViewOptionsProfile::defaultProfile());
    setSongsSort(SongsSortKey::title, true);
}

std::optional<SongsSortKey> LibraryModel::songsSortKey(TrackListColumnID column)
{
    switch (column) {
    case C::title: return SongsSortKey::title;
    case C::artist: return SongsSortKey::artist;
    case C::album: return SongsSortKey::album;
    case C::year: return SongsSortKey::year;
    case C::trackNumber: return SongsSortKey::trackNumber;
    case C::discNumber: return SongsSortKey::discNumber;
    case C::duration: return SongsSortKey::duration;
    case C::rating: return SongsSortKey::rating;
    case C::plays: return SongsSortKey::plays;
    case C::lastPlayed: return SongsSortKey::recentlyPlayed;
    default: return std::nullopt;
    }
}

// Changes the order of the Songs list, saves it and reloads what depends on it. An unchanged order
// returns early, which spares the reload and keeps the loaded pages.
void LibraryModel::setSongsSort(SongsSortKey key, bool ascending)
{
    if (songsBrowse.sortKey() == key && songsBrowse.sortAscending() == ascending)
        return;
    songsBrowse.setSort(key, ascending);
    m_settings.setString(QStringLiteral("songsSortKey"), toText(key));
    m_settings.setBool(QStringLiteral("songsSortAscending"), ascending);
    // setSort dropped the pages of the old order; the list starts again from the top.
    loadSongsPage(true);
    // The Library section's tracks come in the same order: read again now while it shows, else at
    // the next entry (its list keeps paging in the order it was read in until then).
    if (navigation.section() == Section::library && !navigation.drill())
        reloadLibrarySourceData();
    else
        forgetLibrarySourceList();
}

// Returns the one flag object shared by all who ask for this track, made on first use and owned by
// the model. It starts from the favourite set; later changes reach it through setFavourite.
TrackFavouriteFlag& LibraryModel::favouriteFlag(qint64 trackId)
{
    // operator[] adds a null entry for an unknown id, and the reference lets the new flag be
    // written straight into it.
    TrackFavouriteFlag*& flag = favouriteFlagsByTrackId[trackId];
    if (!flag) {
        flag = new TrackFavouriteFlag(this);
        flag->setIsFavourite(favouriteTrackIds().contains(trackId));
    }
    return *flag;
}

// The fallback counts just when the flag is first made; for an existing flag it is ignored.
// Without one, the Songs rows are searched before the source rows, and a track in neither starts
// unrated.
TrackRatingFlag& LibraryModel::ratingFlag(qint64 trackId, std::optional<int> fallback)
{
    TrackRatingFlag*& flag = ratingFlagsByTrackId[trackId];
    if (!flag) {
        flag = new TrackRatingFlag(this);
        if (!fallback) {
            // The rating the loaded rows show, so an edit's undo has the value the user saw.
            for (const QList<Track>* rows : {&songsBrowse.tracks(), &sourceTracks()}) {
                const auto row = std::find_if(rows->cbegin(), rows->cend(), [trackId](const Track& t) { return t.id == trackId; });
                if (row != rows->cend()) {
                    fallback = row->rating;
                    break;
                }
            }
        }
        flag->setRating(fallback);
    }
    return *flag;
}

// Flag, id set and order list change at once so the click shows immediately; the settings write
// and the reloads follow in a posted task.
void LibraryModel::setFavourite(qint64 trackId, bool isFavourite)
{
    TrackFavouriteFlag& flag = favouriteFlag(trackId);
    // Both the flag and the set must already agree with the request, so a flag out of step with
    // the set is still put right.
    if (flag.isFavourite() == isFavourite && favouriteTrackIds().contains(trackId) == isFavourite)
        return;
    flag.setIsFavourite(isFavourite);
    QSet<qint64> ids = favouriteTrackIds();
    if (isFavourite) {
        ids.insert(trackId);
        // The list keeps the order in which tracks became favourites. With 5, 8, 9, removing 5 and
        // adding it again gives 8, 9, 5.
        if (!favouriteTrackIdOrder.contains(trackId))
            favouriteTrackIdOrder.append(trackId);
    } else {
        ids.remove(trackId);
        favouriteTrackIdOrder.removeOne(trackId);
    }
    setFavouriteTrackIds(ids);
    // The task reads the order list when it runs, not when it is posted, so after several quick
    // edits each save holds the latest state.
    m_scheduler.post(
        [this] {
            m_settings.setIntList(QStringLiteral("favouriteTrackIds"), favouriteTrackIdOrder);
            refreshHomeFavouriteTracks();
            loadFavouriteBrowseTracks();
            recountSmartPlaylists(smartPlaylistIdsReferencingFavourites);
            reloadOpenSmartPlaylistIn(smartPlaylistIdsReferencingFavourites);
        },
        0, this);
}

// Stands in for the repository's updateTrackRating. It reports failure by throwing a
// std::exception, which setTrackRating answers by undoing the edit. The posted task looks it up
// when it runs.
void LibraryModel::setTrackRatingWriter(TrackRatingWriter writer)
{
    m_trackRatingWriter = std::move(writer);
}

// Accepts 1 to 5, or no value to remove the rating; other numbers are ignored. The flag shows the
// new rating at once, and the write follows in a posted task that puts the old one back if it
// throws.
void LibraryModel::setTrackRating(qint64 trackId, std::optional<int> rating)
{
    if (rating && (*rating < 1 || *rating > 5))
        return;
    if (!repository())
        return;
    TrackRatingFlag& flag = ratingFlag(trackId);
    // Taken before the flag changes, as the value to return to: going from 3 to 5 with a failed
    // write puts the flag back to 3.
    const std::optional<int> previous = flag.rating();
    flag.setRating(rating);
    const auto patchRating = [this, trackId](std::optional<int> value) {
        patchLoadedTrack(trackId, [value](Track& track) { track.rating = value; });
    };
    // A Songs list sorted by rating moves the row at once; a failed write moves it back.
    const bool patchedNow = navigation.section() == Section::songs && !navigation.drill()
        && songsBrowse.sortKey() == SongsSortKey::rating;
    // The decision is kept for the posted task, which must undo or complete exactly what was done
    // here even if the user has since changed the section or the sort.
    if (patchedNow)
        patchRating(rating);
    QPointer<TrackRatingFlag> guarded(&flag);
    m_scheduler.post(
        [this, trackId, rating, previous, guarded, patchedNow, patchRating] {
            const std::shared_ptr<LibraryRepository> repo = repository();
            if (!repo)
                return;
            try {
                if (m_trackRatingWriter)
                    m_trackRatingWriter(*repo, trackId, rating);
                else
                    repo->updateTrackRating(trackId, rating);
            } catch (const std::exception& error) {
                // The flag is held by a guarded pointer because it may be gone by the time the
                // write fails.
                if (guarded)
                    guarded->setRating(previous);
                if (patchedNow)
                    patchRating(previous);
                setLastError(LibraryErrorDescription::userMessage(error));
                return;
            }
            // Rows not changed up front get the new rating after the write has succeeded, so a
            // failure leaves nothing to undo in them.
            if (!patchedNow)
                patchRating(rating);
            refreshHomeRatedTracks();
            recountSmartPlaylists(smartPlaylistIdsReferencingRating);
            reloadOpenSmartPlaylistIn(smartPlaylistIdsReferencingRating);
        },
        0, this);
}

} // namespace kavro
