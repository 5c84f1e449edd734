// The support build's stress tools that are not built yet: the full browse stress suite, the
// playback stress check, and seeding and purging stress playlists. Each is a named no-op, and
// `isAvailable` stays false until the support stress tools arrive, so the General pane shows
// their buttons disabled. Main thread.
#pragma once

namespace kavro {

class LibraryModel;
class PlaybackEngine;

namespace SupportStressSeams {

inline constexpr bool isAvailable = false;

// SupportBrowseStressRunner.run: the scripted browse suite and its scored report.
inline void runFullBrowseStress(LibraryModel& /*library*/, PlaybackEngine& /*playback*/) {}
// PlaybackSupportDiagnostics.runLiveStressCheck: next-track and album bursts on the engine.
inline void runPlaybackStressCheck(LibraryModel& /*library*/, PlaybackEngine& /*playback*/) {}
// LibraryModel.seedBrowseStressData: ~1K (or ~2K) stress playlists, favourites and ratings.
inline void seedBrowseStressData(LibraryModel& /*library*/, bool /*heavy*/) {}
// LibraryModel.purgeBrowseStressPlaylists: deletes playlists named "Stress · …".
inline void purgeBrowseStressPlaylists(LibraryModel& /*library*/) {}

} // namespace SupportStressSeams
} // namespace kavro
