/*
 * Drives the library model through ten phases in a fixed order and turns the time of each step
 * into graded samples. A phase selects its section, lets it settle where needed, then times one
 * model call per step, either alone or together with a polled wait for the model's loading state.
 * A phase that finds nothing to work on returns a note and no samples, which scoring ignores. The
 * phases share one model and run strictly one after another, so each starts from the section and
 * expansion the previous one left. run collects the results, scores them, and only then publishes,
 * writes and logs the report.
 */
#include "KavroSupport/SupportBrowseStressRunner.h"

#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroSupport/BrowseStressSeeding.h"
#include "KavroSupport/PlaybackSupportDiagnostics.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <algorithm>

namespace kavro::SupportBrowseStressRunner {

namespace {

using namespace SupportBrowseStressReport;
using Section = LibraryNavigation::Section;

// A monotonic clock keeps the measured times unaffected by changes to the system time; the
// report's start and finish are wall-clock times instead.
double nowSeconds() { return Clock::system().monotonicSeconds(); }
double msSince(double start) { return (nowSeconds() - start) * 1000; }
// The config gives its pauses in nanoseconds and sleepFor takes milliseconds: 180'000'000 becomes
// 180.
SleepFor pause(quint64 nanoseconds) { return sleepFor(double(nanoseconds) / 1e6); }
void log(const QString& message) { KavroSupportLog::log(u"BrowseStress", message); }

// Waits, 10 ms at a time, until the condition holds or the timeout runs out; the wait's length.
template <class Condition>
MainTask<double> waitUntil(Condition condition, double timeoutSeconds)
{
    const double start = nowSeconds();
    // The condition is tested before the first sleep, so a state already reached costs no 10 ms
    // step. Running out of time is not reported separately; the caller sees it only as a long
    // wait. With the default config each timeout lies above the matching fail limit (6 s against
    // 2000 ms for an expansion), so a timed-out expansion, genre or Songs step is graded fail.
    while (!condition() && nowSeconds() < start + timeoutSeconds)
        co_await sleepFor(10.0);
    co_return msSince(start);
}

// Ready means that this album is the expanded one and its tracks have finished loading. Testing
// the loading flag alone would accept the state of a previously expanded album. Names are compared
// canonically, so a different encoding of the same text does not leave the wait running to its
// timeout.
bool albumReady(const LibraryModel& library, const AlbumSummary& album)
{
    const auto& expanded = library.albumsExpanded;
    return expanded && Text::canonicallyEqual(expanded->artist, album.artist) && Text::canonicallyEqual(expanded->album, album.album)
        && !library.albumsExpandedTracksLoading();
}

Sample sample(const QString& name, double elapsedMs, const QString& detail, double warnMs, double failMs)
{
    return Sample{name, elapsedMs, detail, grade(elapsedMs, warnMs, failMs)};
}

// The config is taken by value, here and in the other phases, because a coroutine keeps its
// parameters in its frame across suspensions. The library is only a reference and must outlive the
// whole run.
MainTask<PhaseResult> sectionSwitchPhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("sectionSwitch"), {}, {}};
    // The list starts and ends with albums, so from the second cycle on the first step selects the
    // section that is already selected. Two cycles give 14 samples.
    const Section sequence[] = {Section::albums, Section::artists, Section::genres, Section::songs,
                                Section::favourites, Section::playlists, Section::albums};
    for (qint64 cycle = 1; cycle <= config.sectionCycles; ++cycle)
        for (const Section section : sequence) {
            const double start = nowSeconds();
            library.selectSection(section, false);
            phase.samples.append(sample(QStringLiteral("selectSection.") + toText(section), msSince(start),
                                        QStringLiteral("cycle=") + QString::number(cycle), config.sectionSwitchWarnMs,
                                        config.sectionSwitchFailMs));
            // The pause follows the sample, so it gives the event loop time to work without being
            // counted in the step.
            co_await pause(config.stepPauseNanoseconds);
        }
    co_return phase;
}

MainTask<PhaseResult> scrollGatePhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("scrollGate"), {},
                      {QStringLiteral("Pulses BrowseGridScrollGate (artwork coordination). Wheel-scroll layout still needs a manual pass.")}};
    library.selectSection(Section::albums, false);
    co_await pause(config.settleNanoseconds);
    for (qint64 i = 0; i < config.scrollPulses; ++i) {
        const double start = nowSeconds();
        BrowseGridScrollGate::begin();
        // The sleep lies inside the timed span, so a healthy pulse already measures about 25 ms.
        // The limits of 80 and 500 therefore judge how late the main thread resumes, not the cost
        // of the gate calls.
        co_await sleepFor(25.0);
        // Each begin needs its end before the next pulse; an early exit between the two would
        // leave the gate open for the rest of the session.
        BrowseGridScrollGate::end();
        phase.samples.append(sample(QStringLiteral("scrollGate.pulse"), msSince(start), QStringLiteral("i=") + QString::number(i), 80, 500));
        co_await sleepFor(15.0);
    }
    co_return phase;
}

MainTask<PhaseResult> albumExpandPhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("albumExpand"), {}, {}};
    library.selectSection(Section::albums, false);
    co_await pause(config.settleNanoseconds);
    // A copy of the list, so the album references taken from it stay valid across the waits even
    // if the model replaces its own list.
    const QList<AlbumSummary> albums = library.albums();
    const qint64 n = albums.size();
    if (n < 2) {
        phase.notes.append(QStringLiteral("Need \u22652 albums in the library index."));
        co_return phase;
    }
    // Each album is visited at most three times: 5 albums give 15 hops, 100 albums give the
    // configured 40. The modulo below wraps around the list.
    const qint64 hops = std::min(3 * n, config.expandHops);
    for (qint64 h = 0; h < hops; ++h) {
        const AlbumSummary& album = albums.at(h % n);
        const double start = nowSeconds();
        library.expandAlbum(ArtworkKey::from(album), nullptr, false);
        const double waited = co_await waitUntil([&] { return albumReady(library, album); }, config.expandReadyTimeoutSeconds);
        // start was taken before expandAlbum, so the sample covers the call itself as well as the
        // wait for the tracks.
        const double elapsed = std::max(waited, msSince(start));
        phase.samples.append(sample(QStringLiteral("expand.ready"), elapsed,
                                    QStringLiteral("i=%1 tracks=%2 artist=%3 album=%4")
                                        .arg(h)
                                        .arg(library.albumsExpandedTracks().size())
                                        .arg(album.artist, album.album),
                                    config.expandWarnMs, config.expandFailMs));
        co_await pause(config.expandHopPauseNanoseconds);
    }
    // The burst fires expansions 8 ms apart without waiting for each to become ready. It is never
    // longer than the list.
    const qint64 burst = std::min(n, config.expandBurst);
    const double start = nowSeconds();
    if (config.expandBurst != 0) {
        for (qint64 k = 0; k < burst; ++k) {
            // A stride of 3 makes successive expansions jump rather than move to the neighbouring
            // album. With 10 albums the order is 0, 3, 6, 9, 2, 5 and so on, visiting each once;
            // with 9 albums it repeats 0, 3, 6.
            const AlbumSummary& album = albums.at((3 * k) % n);
            library.expandAlbum(ArtworkKey::from(album), nullptr, false);
            co_await sleepFor(8.0);
        }
        // The same formula with the last k finds the album the burst ended on. Only that one is
        // awaited, as it is the one expected to remain expanded.
        const AlbumSummary last = albums.at((3 * (burst - 1)) % n);
        co_await waitUntil([&] { return albumReady(library, last); }, config.expandReadyTimeoutSeconds);
    }
    const double elapsed = msSince(start);
    // The sample stores the total time but is graded on the average, because the total grows with
    // the burst length. A burst of 24 taking 2400 ms averages 100 ms and passes the default warn
    // limit of 150. The divisor is at least 1, so a burst of 0 is no division by zero; it still
    // adds a sample with count=0.
    const double perAlbum = elapsed / double(std::max<qint64>(burst, 1));
    phase.samples.append(Sample{QStringLiteral("expand.burst"), elapsed, QStringLiteral("count=") + QString::number(burst),
                                grade(perAlbum, config.expandWarnMs, config.expandFailMs)});
    library.collapseAlbumsExpansion(false);
    co_return phase;
}

MainTask<PhaseResult> prefetchPhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("prefetch"), {}, {}};
    library.selectSection(Section::albums, false);
    const QList<AlbumSummary> albums = library.albums();
    if (albums.isEmpty()) {
        phase.notes.append(QStringLiteral("No albums to prefetch."));
        co_return phase;
    }
    const qint64 count = std::min<qint64>(albums.size(), config.prefetchAlbums);
    for (qint64 i = 0; i < count; ++i) {
        // Only the scheduling call is timed, hence the tight fixed limits of 30 and 200 ms; the 5
        // ms gaps keep the main thread responsive between calls.
        const double start = nowSeconds();
        library.prefetchExpandedAlbumTracks(ArtworkKey::from(albums.at(i)));
        phase.samples.append(sample(QStringLiteral("prefetch.schedule"), msSince(start), QStringLiteral("i=") + QString::number(i), 30, 200));
        co_await sleepFor(5.0);
    }
    co_await pause(config.settleNanoseconds);
    phase.notes.append(QStringLiteral("Measures scheduling cost; DB work is async."));
    co_return phase;
}

MainTask<PhaseResult> genrePhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("genres"), {}, {}};
    library.selectSection(Section::genres, false);
    co_await pause(config.settleNanoseconds);
    const QList<BrowseTagSummary> genres = library.orderedGenresForListBrowse();
    if (genres.isEmpty()) {
        phase.notes.append(QStringLiteral("No genres indexed."));
        co_return phase;
    }
    for (qint64 i = 0; i < std::min<qint64>(genres.size(), config.genreSteps); ++i) {
        const QString name = genres.at(i).name;
        const double start = nowSeconds();
        library.setGenreListSelection(name);
        // This relies on the loading flag being raised before setGenreListSelection returns;
        // otherwise the wait ends at once and only the call is measured. The lambda refers to the
        // model, which the suspended phase keeps using, so the reference stays good.
        const double waited = co_await waitUntil([&] { return !library.genreListAlbumsLoading(); }, config.genreLoadTimeoutSeconds);
        phase.samples.append(sample(QStringLiteral("genre.albumsLoad"), std::max(waited, msSince(start)),
                                    QStringLiteral("genre=%1 albums=%2").arg(name).arg(library.genreDrillAlbums().size()),
                                    config.genreWarnMs, config.genreFailMs));
        co_await pause(config.stepPauseNanoseconds);
    }
    co_return phase;
}

MainTask<PhaseResult> artistPhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("artists"), {}, {}};
    library.selectSection(Section::artists, false);
    co_await pause(config.settleNanoseconds);
    const QList<ArtistSummary> artists = library.artists();
    if (artists.isEmpty()) {
        phase.notes.append(QStringLiteral("No artists indexed."));
        co_return phase;
    }
    for (qint64 i = 0; i < std::min<qint64>(artists.size(), config.artistSteps); ++i) {
        const ArtistSummary& artist = artists.at(i);
        const double start = nowSeconds();
        library.openArtistDetailFromBrowseFacet(artist.artist, artist.browseArtistId);
        // Read before the detail text is built, so that formatting is not charged to the drill.
        const double elapsed = msSince(start);
        // The drill context can be empty after the call, in which case the detail reports 0 tracks
        // instead of dereferencing nothing.
        const auto& drill = library.navigation.drillContext();
        phase.samples.append(sample(QStringLiteral("artist.drill"), elapsed,
                                    QStringLiteral("artist=%1 tracks=%2").arg(artist.artist).arg(drill ? drill->tracks.size() : 0),
                                    config.artistWarnMs, config.artistFailMs));
        co_await pause(config.stepPauseNanoseconds);
    }
    // The last step leaves an artist's detail open; selecting the section again returns to the
    // artist list before the next phase.
    library.selectSection(Section::artists, false);
    co_return phase;
}

MainTask<PhaseResult> songsPhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("songs"), {}, {}};
    for (qint64 pass = 1; pass <= config.songsPasses; ++pass) {
        library.selectSection(Section::songs, false);
        // The clock starts after the section switch, so only the page load is graded here.
        const double start = nowSeconds();
        library.loadSongsPage(true);
        // The wait ends when loading stops or as soon as any rows are there, whichever comes
        // first. Rows already present satisfy it immediately, even while a load is still running,
        // so the sample measures the time until there is something to show, not until the page is
        // complete.
        co_await waitUntil([&] { return !(library.songsBrowse.isLoading() && library.songsBrowse.tracks().isEmpty()); },
                           config.songsLoadTimeoutSeconds);
        phase.samples.append(sample(QStringLiteral("songs.pageLoad"), msSince(start),
                                    QStringLiteral("pass=%1 tracks=%2").arg(pass).arg(library.songsBrowse.tracks().size()),
                                    config.songsWarnMs, config.songsFailMs));
        co_await pause(config.settleNanoseconds);
    }
    co_return phase;
}

// The section switch and both reloads make up a single sample, timed as synchronous calls with no
// wait. It is added even when there are no favourites, so this phase never counts as skipped.
MainTask<PhaseResult> favouritesPhase(LibraryModel& library, Config)
{
    const double start = nowSeconds();
    library.selectSection(Section::favourites, false);
    library.loadFavouriteBrowseAlbums();
    library.loadFavouriteBrowseTracks();
    const double elapsed = msSince(start);
    co_return PhaseResult{QStringLiteral("favourites"),
                          {sample(QStringLiteral("favourites.reload"), elapsed,
                                  QStringLiteral("favTracks=%1 favAlbums=%2")
                                      .arg(library.favouriteTrackIds().size())
                                      .arg(library.favouriteAlbumKeys().size()),
                                  80, 800)},
                          {}};
}

MainTask<PhaseResult> playlistPhase(LibraryModel& library, Config config)
{
    PhaseResult phase{QStringLiteral("playlists"), {}, {}};
    library.selectSection(Section::playlists, false);
    co_await pause(config.settleNanoseconds);
    const QList<Playlist> playlists = library.playlists();
    if (playlists.isEmpty()) {
        phase.notes.append(QStringLiteral("No playlists \u2014 seed Stress playlists first for sidebar/drill load."));
        co_return phase;
    }
    // Seeded playlists are preferred, and the two kinds are not mixed: one seeded playlist among
    // thirty gives a single step. Only when none carries the prefix are the user's own playlists
    // opened, and the note at the end records that.
    QList<Playlist> candidates;
    for (const Playlist& p : playlists)
        if (p.name.startsWith(BrowseStressSeeding::browseStressPlaylistNamePrefix))
            candidates.append(p);
    const bool seeded = !candidates.isEmpty();
    if (!seeded)
        candidates = playlists;
    for (qint64 i = 0; i < std::min<qint64>(candidates.size(), config.playlistSteps); ++i) {
        const Playlist playlist = candidates.at(i);
        const double start = nowSeconds();
        library.drillToPlaylist(playlist);
        const double elapsed = msSince(start);
        phase.samples.append(sample(QStringLiteral("playlist.drill"), elapsed,
                                    QStringLiteral("name=%1 entries=%2").arg(playlist.name).arg(library.playlistEntries().size()),
                                    config.playlistWarnMs, config.playlistFailMs));
        co_await pause(config.stepPauseNanoseconds);
    }
    library.selectSection(Section::playlists, false);
    if (!seeded)
        phase.notes.append(QStringLiteral("Using real playlists (no Stress \u00b7 seed)."));
    co_return phase;
}

// Carries the stress check's line beside the phase, because run also needs it as the report's
// playback summary.
struct PlaybackPhase {
    PhaseResult phase;
    QString summaryLine;
};

MainTask<PlaybackPhase> playbackPhase(LibraryModel& library, PlaybackEngine& playback, Config config)
{
    PhaseResult phase{QStringLiteral("playback"), {}, {}};
    library.selectSection(Section::albums, false);
    co_await pause(config.settleNanoseconds);
    const QList<AlbumSummary> albums = library.albums();
    if (albums.isEmpty()) {
        phase.notes.append(QStringLiteral("No albums for playback burst."));
        co_return PlaybackPhase{phase, QStringLiteral("skipped")};
    }
    const AlbumSummary first = albums.first();
    library.expandAlbum(ArtworkKey::from(first), nullptr, false);
    co_await waitUntil([&] { return albumReady(library, first); }, config.expandReadyTimeoutSeconds);
    // Stays absent when the first album delivered no tracks, whether it is empty or timed out, so
    // the stress check is told "no album" rather than given an empty list.
    std::optional<QList<Track>> tracks;
    if (!library.albumsExpandedTracks().isEmpty())
        tracks = library.albumsExpandedTracks();
    const double start = nowSeconds();
    // Runs as one plain call on the main thread without suspending, so the window does not update
    // until it returns. The whole burst is one sample, hence the wide limits of 2 and 15 seconds.
    const QString line = PlaybackSupportDiagnostics::runLiveStressCheck(playback, tracks, int(config.transportBurst), int(config.albumBurst));
    phase.samples.append(sample(QStringLiteral("playback.liveStress"), msSince(start), line, 2000, 15000));
    co_return PlaybackPhase{phase, line};
}

} // namespace

// Both references must outlive the task. The walk really changes the selected section and the
// expanded album, and drives the playback engine, so the model is left where the last phase put
// it.
MainTask<Report> run(LibraryModel& library, PlaybackEngine& playback, Config config)
{
    Report report;
    // Outside the support build nothing is touched: no section changes, and the skipped report is
    // only returned, not published or written, so an earlier last report stays.
    if (!KavroAppStorage::isSupportApp()) {
        report.startedAt = QDateTime::currentDateTimeUtc();
        report.finishedAt = QDateTime::currentDateTimeUtc();
        report.playbackSummary = QStringLiteral("skipped (not Support)");
        report.overall = Outcome::skipped;
        co_return report;
    }
    report.startedAt = QDateTime::currentDateTimeUtc();
    log(QStringLiteral("begin expandHops=%1 burst=%2 sections=%3").arg(config.expandHops).arg(config.expandBurst).arg(config.sectionCycles));
    // Taken before the walk starts, so songsLoaded is what was already in memory and can be 0 even
    // for a large library.
    report.libraryCounts = LibraryCounts{library.albums().size(), library.artists().size(), library.genres().size(),
                                         library.playlists().size(), library.songsBrowse.tracks().size()};
    report.phases.append(co_await sectionSwitchPhase(library, config));
    report.phases.append(co_await scrollGatePhase(library, config));
    report.phases.append(co_await albumExpandPhase(library, config));
    report.phases.append(co_await prefetchPhase(library, config));
    report.phases.append(co_await genrePhase(library, config));
    report.phases.append(co_await artistPhase(library, config));
    report.phases.append(co_await songsPhase(library, config));
    report.phases.append(co_await favouritesPhase(library, config));
    report.phases.append(co_await playlistPhase(library, config));
    PlaybackPhase played = co_await playbackPhase(library, playback, config);
    report.phases.append(played.phase);
    report.playbackSummary = played.summaryLine;
    // The grade and the finish time must be set before publish, which stores the report as it
    // stands; later changes would not reach the stored one or the file.
    report.overall = scoreOverall(report.phases);
    report.finishedAt = QDateTime::currentDateTimeUtc();
    publish(report);
    persistReportFile(report);
    // Line breaks become separators so that the export stays a single log entry.
    log(QStringLiteral("end overall=") + rawValue(report.overall) + u' ' + report.exportText().replace(u'\n', QStringLiteral(" | ")));
    co_return report;
}

} // namespace kavro::SupportBrowseStressRunner
