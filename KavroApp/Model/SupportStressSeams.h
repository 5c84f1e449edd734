// The support build's stress tools that are not built yet: seeding and purging stress playlists.
// Each is a named no-op, and `isAvailable` stays false until they arrive, so the General pane shows
// their buttons disabled. (The browse and playback stress checks go through SupportHooks.) Main thread.
#pragma once

namespace kavro {

class LibraryModel;

namespace SupportStressSeams {

inline constexpr bool isAvailable = false;

// LibraryModel.seedBrowseStressData: ~1K (or ~2K) stress playlists, favourites and ratings.
inline void seedBrowseStressData(LibraryModel& /*library*/, bool /*heavy*/) {}
// LibraryModel.purgeBrowseStressPlaylists: deletes playlists named "Stress · …".
inline void purgeBrowseStressPlaylists(LibraryModel& /*library*/) {}

} // namespace SupportStressSeams
} // namespace kavro
