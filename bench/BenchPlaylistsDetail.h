// The playlist page's share of bench_playlists: opening a listed playlist of 5,000 entries in the
// main window's root view until its table has painted rows. Needs a running QApplication; prints its
// figures and returns 0, or says why it failed and returns 1.
#pragma once

namespace kavro {
class LibraryModel;
class SettingsStore;
}

namespace BenchPlaylistsDetail {

int run(kavro::LibraryModel& model, kavro::SettingsStore& settings, long long playlistId);

} // namespace BenchPlaylistsDetail
