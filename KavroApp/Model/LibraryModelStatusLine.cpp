// The browse status line: what the surface on screen shows, counted and timed from state already in
// memory (a genre drill alone queries its albums; the Songs list's length comes with its count). Recomputed at most once per turn after any of its
// inputs changed; browseStatusLineChanged only when the text differs.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/BrowseStatusPreferences.h"
#include "KavroApp/Model/GridResizeTest4Layer.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumTrackFormatPresentation.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"

#include <QFileInfo>

namespace kavro {

namespace {

// Only exactly 1 takes the singular: 0 gives "0 tracks", 1 gives "1 track", 5 gives "5 tracks".
// Both words are read as Latin-1, so they cannot hold characters outside it.
QString countPhrase(qint64 count, const char* singular, const char* plural)
{
    return count == 1 ? QStringLiteral("1 ") + QLatin1String(singular)
                      : QString::number(count) + u' ' + QLatin1String(plural);
}

QString durationPhrase(double seconds, BrowseStatusDurationFormat format)
{
    return format == BrowseStatusDurationFormat::clock ? TrackListHelpers::formatClockTotalDuration(seconds)
                                                       : TrackListHelpers::formatAlbumDuration(seconds);
}

double totalSeconds(const QList<Track>& tracks)
{
    double total = 0;
    for (const Track& track : tracks)
        total += track.durationSeconds;
    return total;
}

// Gathers the pieces of one line in display order. trackPart and durationPart obey the user's
// preferences and may add nothing; add does not look at them, so it is for pieces that must show
// whatever the preferences say. The defaults here are replaced before computeBrowseStatusLine adds
// a piece.
struct StatusParts {
    bool showTrackCounts = true;
    bool showDurations = true;
    BrowseStatusDurationFormat format = BrowseStatusDurationFormat::human;
    QStringList parts;

    void add(const QString& part) { parts.append(part); }
    void trackPart(qint64 count)
    {
        if (showTrackCounts)
            parts.append(countPhrase(count, "track", "tracks"));
    }
    void durationPart(double seconds)
    {
        if (showDurations)
            parts.append(durationPhrase(seconds, format));
    }
};

} // namespace

// Empty pieces are dropped before joining so that no separator stands at an end or twice in a row:
// "3 albums", "" and "40 tracks" give "3 albums · 40 tracks". With nothing left the result is an
// empty string.
QString LibraryModel::joinBrowseStatusParts(const QStringList& parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(QStringLiteral(" \u00B7 "));
}

QString LibraryModel::appendNowPlayingFileFormat(const QString& text, bool showFormat, const std::optional<Track>& track)
{
    if (!showFormat || !track)
        return text;
    // Only what follows the last dot of the file name counts: "live.take2.flac" gives "FLAC", so
    // "12 tracks" becomes "12 tracks · FLAC". A file without an extension leaves the text alone,
    // and an empty text becomes the extension without a separator.
    const QString extension = QFileInfo(track->path).suffix().toLower().toUpper();
    if (extension.isEmpty())
        return text;
    return text.isEmpty() ? extension : text + QStringLiteral(" \u00B7 ") + extension;
}

// Builds the text afresh from the current state on each call. An open drill wins over the section
// beneath it, and every result except the dash for a missing repository passes through finish,
// which may add the playing file's format. A new branch has to return through finish as well, or
// the format vanishes on that surface. It can also set the last error, when a genre's albums fail
// to load.
QString LibraryModel::computeBrowseStatusLine()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QStringLiteral("\u2014");
    StatusParts p;
    p.showTrackCounts = BrowseStatusPreferences::resolvedShowTrackCounts(m_settings);
    p.showDurations = BrowseStatusPreferences::resolvedShowDurations(m_settings);
    p.format = BrowseStatusPreferences::resolvedDurationFormat(m_settings);
    const bool showFormat = BrowseStatusPreferences::resolvedShowNowPlayingFormat(m_settings);
    // Captures by reference and is called only within this function, so the locals it uses are
    // still alive.
    const auto finish = [&](const QString& text) { return appendNowPlayingFileFormat(text, showFormat, nowPlayingTrack()); };

    if (const auto& drill = navigation.drill()) {
        if (const auto* genre = drill->as<LibraryNavigation::DrillRoute::Genre>()) {
            QList<AlbumSummary> genreAlbums;
            try {
                // A reader set on the model takes the place of the repository's own query.
                genreAlbums = m_genreAlbumsReader ? m_genreAlbumsReader(*repo, genre->name) : repo->albumsForGenre(genre->name);
            } catch (const std::exception& error) {
                setLastError(LibraryErrorDescription::userMessage(error));
            }
            // Reached with an empty list after a failed read too; the error itself has gone to the
            // last error.
            if (genreAlbums.isEmpty())
                return finish(QStringLiteral("0 albums"));
            // Track counts come from the album summaries, so no track is loaded: albums of 10 and
            // 12 tracks give "2 albums · 22 tracks". No duration is shown for a genre.
            qint64 tracks = 0;
            for (const AlbumSummary& album : genreAlbums)
                tracks += album.trackCount;
            p.add(countPhrase(genreAlbums.size(), "album", "albums"));
            p.trackPart(tracks);
            return finish(joinBrowseStatusParts(p.parts));
        }
        QList<Track> tracks;
        if (drill->as<LibraryNavigation::DrillRoute::SmartPlaylistComposer>()) {
            // The whole match the rules hold, not only the rows the preview shows.
            const TrackListTotals& totals = smartPlaylistPreviewTotals();
            // With 500 matches and 100 preview rows the totals supply both count and time. When
            // the totals name no more than the rows on hand, the rows themselves are counted and
            // timed below.
            if (totals.count > smartPlaylistPreviewTracks().size()) {
                p.trackPart(totals.count);
                p.durationPart(totals.seconds);
                return finish(joinBrowseStatusParts(p.parts));
            }
            tracks = smartPlaylistPreviewTracks();
        } else if (const auto& context = navigation.drillContext())
            tracks = context->tracks;
        if (const auto* album = drill->as<LibraryNavigation::DrillRoute::Album>()) {
            // What the page lists and plays: one copy of each song, the one its format choice picks.
            const PlaybackFormatPreferencesStore& formats = *playbackFormatPreferences;
            tracks = AlbumTrackFormatPresentation(tracks, album->key().storageKey(),
                                                  formats.variantPolicy(), formats.overrides())
                         .playbackQueue();
        }
        // A drill with no context arrives here with an empty list and reads as zero tracks.
        p.trackPart(tracks.size());
        p.durationPart(totalSeconds(tracks));
        return finish(joinBrowseStatusParts(p.parts));
    }

    switch (navigation.section()) {
    case Section::search: {
        // A query of blanks alone counts as no query, so the line is empty apart from the playing
        // file's format.
        if (Text::trimmed(searchQuery()).isEmpty())
            return finish(QString());
        const SearchResults& results = searchResults();
        if (results.isEmpty())
            return finish(QStringLiteral("No results"));
        // The best result is held apart from the three lists and adds one: 5 tracks, 2 artists, 1
        // album and a best result make "9 results". The track-count preference does not hide this
        // number.
        const qint64 count = results.topTracks.size() + results.artists.size() + results.albums.size()
                             + (results.bestResult ? 1 : 0);
        const QString phrase = countPhrase(count, "result", "results");
        if (!p.showDurations)
            return finish(phrase);
        // Only the top tracks and the best result add time; artists and albums are counted but not
        // timed.
        const double seconds = totalSeconds(results.topTracks) + (results.bestResult ? results.bestResult->durationSeconds : 0);
        return finish(phrase + QStringLiteral(" \u00B7 ") + durationPhrase(seconds, p.format));
    }
    case Section::home: {
        const qint64 total = libraryTrackCount();
        if (total == 0)
            return finish(QStringLiteral("Get started"));
        // Goes through add, so the home counts stay visible even when track counts are switched
        // off.
        p.add(countPhrase(total, "track", "tracks"));
        if (!albums().isEmpty())
            p.add(countPhrase(albums().size(), "album", "albums"));
        return finish(joinBrowseStatusParts(p.parts));
    }
    case Section::songs:
    case Section::library: {
        // The whole list the count names is timed, loaded or not.
        const bool songs = navigation.section() == Section::songs;
        // Songs and Library share the wording but take their totals from different lists, so count
        // and time must be picked by the same test.
        const qint64 total = songs ? songsBrowse.totalCount() : sourceTrackTotalCount();
        p.trackPart(total);
        p.durationPart(total == 0 ? 0 : songs ? songsBrowse.totalSeconds() : sourceTrackTotalSeconds());
        return finish(joinBrowseStatusParts(p.parts));
    }
    // What the surface shows (its filter narrows it, to none too); until it has told, the whole list.
    case Section::artists: return finish(countPhrase(browseShownCounts().value(Section::artists, artists().size()), "artist", "artists"));
    case Section::albums: return finish(countPhrase(browseShownCounts().value(Section::albums, albums().size()), "album", "albums"));
    case Section::genres: return finish(countPhrase(browseShownCounts().value(Section::genres, genres().size()), "genre", "genres"));
    case Section::composers:
        return finish(countPhrase(browseShownCounts().value(Section::composers, composers().size()), "composer", "composers"));
    // With neither albums nor songs the pieces stay empty, and so does the joined text.
    case Section::favourites: {
        if (!favouriteBrowseAlbums().isEmpty())
            p.add(countPhrase(favouriteBrowseAlbums().size(), "album", "albums"));
        if (!favouriteBrowseTracks().isEmpty()) {
            // Tests the preference by hand because trackPart would say "tracks" where this surface
            // says "songs".
            if (p.showTrackCounts)
                p.add(countPhrase(favouriteBrowseTracks().size(), "song", "songs"));
            p.durationPart(totalSeconds(favouriteBrowseTracks()));
        }
        return finish(joinBrowseStatusParts(p.parts));
    }
    case Section::playlists: return finish(countPhrase(playlists().size(), "playlist", "playlists"));
    case Section::deviceLibrary:
        p.add(countPhrase(deviceLibraryShelfItems().size(), "item", "items"));
        p.trackPart(deviceLibraryResolvedTrackCount());
        return finish(joinBrowseStatusParts(p.parts));
    case Section::test: return finish(QStringLiteral("resize sandbox"));
    case Section::test3: return finish(QStringLiteral("120 mock albums"));
    case Section::test4: return finish(QStringLiteral("ladder L") + QString::number(GridResizeTest4Layer::fromEnvironment()));
    }
    // Reached only by a section value that matches no case above.
    return finish(QString());
}

// A count of 0 and no count differ. With 40 artists, publishing 0 shows "0 artists" for a filter
// that matches none, while nullopt removes the entry and the line falls back to "40 artists".
void LibraryModel::publishBrowseShownCount(Section section, std::optional<qint64> count)
{
    ShownCounts counts = browseShownCounts();
    if (count)
        counts.insert(section, *count);
    else
        counts.remove(section);
    setBrowseShownCounts(counts);
}

// Merges a burst of changes into one recompute: the first call queues it and later ones return
// while it is pending. The line is thus computed after the current handlers have run, not between
// two related changes.
void LibraryModel::scheduleBrowseStatusLineRefresh()
{
    if (m_browseStatusLineRefreshPending)
        return;
    m_browseStatusLineRefreshPending = true;
    // The next turn of the event loop (not the model's scheduler: no clock is involved).
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the recompute, so an input that changes during it can queue another
            // turn instead of being swallowed.
            m_browseStatusLineRefreshPending = false;
            refreshBrowseStatusLineNow();
        },
        Qt::QueuedConnection);
}

void LibraryModel::refreshBrowseStatusLineNow()
{
    QString line = computeBrowseStatusLine();
    if (line == m_browseStatusLine)
        return;
    // Stored before the signal, so a slot that reads the line gets the new text.
    m_browseStatusLine = std::move(line);
    Q_EMIT browseStatusLineChanged();
}

// Meant to run once for a model: a second call would connect every signal again. Whatever
// computeBrowseStatusLine comes to read needs its change signal connected here, or the line keeps
// its old text until some other input changes.
void LibraryModel::observeBrowseStatusLineInputs()
{
    const auto refresh = [this] { scheduleBrowseStatusLineRefresh(); };
    // The list deduces one element type, so only signals with the same signature fit; any other
    // needs a connect of its own.
    for (auto signal : {&LibraryModel::repositoryChanged, &LibraryModel::searchQueryChanged,
                        &LibraryModel::searchResultsChanged, &LibraryModel::albumsChanged, &LibraryModel::artistsChanged,
                        &LibraryModel::genresChanged, &LibraryModel::composersChanged, &LibraryModel::playlistsChanged,
                        &LibraryModel::favouriteBrowseTracksChanged, &LibraryModel::favouriteBrowseAlbumsChanged,
                        &LibraryModel::smartPlaylistPreviewTracksChanged, &LibraryModel::smartPlaylistPreviewTotalsChanged,
                        &LibraryModel::deviceLibraryShelfItemsChanged,
                        &LibraryModel::deviceLibraryResolvedTrackCountChanged, &LibraryModel::nowPlayingTrackChanged,
                        &LibraryModel::browseShownCountsChanged, &LibraryModel::libraryTrackCountChanged})
        connect(this, signal, this, refresh);
    connect(&navigation, &MainSurfaceNavigationStore::sectionChanged, this, refresh);
    connect(&navigation, &MainSurfaceNavigationStore::drillChanged, this, refresh);
    connect(&navigation, &MainSurfaceNavigationStore::drillContextChanged, this, refresh);
    connect(&songsBrowse, &SongsBrowseStore::totalCountChanged, this, refresh);
    connect(&songsBrowse, &SongsBrowseStore::totalSecondsChanged, this, refresh);
    connect(&librarySourceTracks, &PagedTrackList::totalCountChanged, this, refresh);
    connect(&librarySourceTracks, &PagedTrackList::totalSecondsChanged, this, refresh);
    // An album page counts the copies its format choice plays.
    connect(playbackFormatPreferences, &PlaybackFormatPreferencesStore::overridesChanged, this, refresh);
    connect(playbackFormatPreferences, &PlaybackFormatPreferencesStore::variantPolicyChanged, this, refresh);
    // The store reports other keys through this signal too; only the four that shape the line
    // cause a recompute.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == BrowseStatusPreferences::showTrackCountsKey || key == BrowseStatusPreferences::showDurationsKey
            || key == BrowseStatusPreferences::durationFormatKey || key == BrowseStatusPreferences::showNowPlayingFormatKey)
            scheduleBrowseStatusLineRefresh();
    });
    // Sets the starting text directly, without a signal, so the first refresh has a real line to
    // compare with.
    m_browseStatusLine = computeBrowseStatusLine();
}

} // namespace kavro
