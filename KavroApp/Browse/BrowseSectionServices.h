// What a section's browse surface (Artists, Favourites, Genres, Composers) is built with.
#pragma once

namespace kavro {

class BrowseEnvironment;
class LibraryModel;
class MotionPreference;
class PlaybackEngine;
class Scheduler;
class SettingsStore;

struct BrowseSectionServices {
    LibraryModel* model = nullptr;
    SettingsStore* settings = nullptr;
    Scheduler* scheduler = nullptr;
    PlaybackEngine* engine = nullptr;         // optional: play, shuffle and the menus' playback
    BrowseEnvironment* environment = nullptr; // optional: theme, skeleton switch and toolbar strip
    MotionPreference* motion = nullptr;       // optional (else the system's)

    // The window's: the environment's model and engine, the standard settings and main scheduler.
    static BrowseSectionServices of(BrowseEnvironment& environment);
};

} // namespace kavro
