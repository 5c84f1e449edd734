// The support build's scripted walk through the browse surfaces: section switches, scroll-gate
// pulses, album expansions one by one and in a burst, prefetches, genres, artists, Songs pages,
// Favourites, playlists and a playback burst, each step timed and graded. It runs on the main
// thread as a MainTask that waits on the model's states between steps, so the window stays live.
// The report is published as the last one and written to last-browse-stress-report.txt.
#pragma once

#include "KavroSupport/SupportBrowseStressReport.h"
#include "LibraryCore/Support/MainTask.h"

namespace kavro {
class LibraryModel;
class PlaybackEngine;
}

namespace kavro::SupportBrowseStressRunner {

struct Config {
    qint64 sectionCycles = 2;
    qint64 expandHops = 40;
    qint64 expandBurst = 24;
    qint64 scrollPulses = 24;
    qint64 prefetchAlbums = 40;
    qint64 genreSteps = 12;
    qint64 artistSteps = 12;
    qint64 playlistSteps = 24;
    qint64 songsPasses = 2;
    qint64 transportBurst = 30;
    qint64 albumBurst = 30;
    quint64 expandHopPauseNanoseconds = 180'000'000;
    quint64 stepPauseNanoseconds = 40'000'000;
    quint64 settleNanoseconds = 80'000'000;
    double expandReadyTimeoutSeconds = 6.0;
    double genreLoadTimeoutSeconds = 4.0;
    double songsLoadTimeoutSeconds = 8.0;
    double sectionSwitchWarnMs = 50.0;
    double sectionSwitchFailMs = 150.0;
    double expandWarnMs = 150.0;
    double expandFailMs = 2000.0;
    double genreWarnMs = 200.0;
    double genreFailMs = 2000.0;
    double songsWarnMs = 300.0;
    double songsFailMs = 2000.0;
    double artistWarnMs = 100.0;
    double artistFailMs = 1000.0;
    double playlistWarnMs = 100.0;
    double playlistFailMs = 1000.0;
};

MainTask<SupportBrowseStressReport::Report> run(LibraryModel& library, PlaybackEngine& playback, Config config = {});

} // namespace kavro::SupportBrowseStressRunner
