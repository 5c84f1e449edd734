// What every surface of the detail column reads from its surroundings: the settled detail width,
// whether the sidebar is collapsed, whether surfaces must show skeletons, the theme, the model and
// the engine. One per main window, made and written by its root view; each value announces its
// changes. Main thread only.
#pragma once

#include "LibraryCore/Support/Observable.h"

#include <functional>
#include <QObject>

namespace kavro {

class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class BrowseToolbarHost;
class LibraryModel;
class PlaybackEngine;
class PlaybackExtrasPanelSession;
class QueuePanelSession;
class ThemeController;
struct ThemeTokens;

class BrowseEnvironment final : public QObject {
    Q_OBJECT
public:
    BrowseEnvironment(LibraryModel& model, PlaybackEngine& engine, ThemeController& theme, QObject* parent = nullptr)
        : QObject(parent), m_model(model), m_engine(engine), m_theme(theme)
    {
    }

    LibraryModel& model() const noexcept { return m_model; }
    PlaybackEngine& engine() const noexcept { return m_engine; }
    // Surfaces follow its tokensChanged signal.
    ThemeController& theme() const noexcept { return m_theme; }
    // The window's access to album artwork, made on first use over the model's artwork cache, and
    // the load mode of artwork outside the browse grids (the playback bar, track rows).
    ArtworkBrowseLoader& artworkLoader();
    BrowseArtworkEnvironment& chromeArtwork();
    // The window's toolbar strip and the surfaces' way into it (BrowseToolbarHost.h).
    BrowseToolbarHost& toolbar();

    // Points; 1200 until the detail column first measures itself.
    KAVRO_OBSERVABLE(double, browseDetailContentWidth, setBrowseDetailContentWidth, public, 1200)
    KAVRO_OBSERVABLE(bool, browseSidebarCollapsed, setBrowseSidebarCollapsed, public, false)
    KAVRO_OBSERVABLE(bool, forceBrowseSkeletons, setForceBrowseSkeletons, public, false)

public:
    // A surface takes the theme's tokens and the forced-skeleton flag now and on every change, for
    // as long as `surface` lives.
    void followThemeAndSkeletons(QObject* surface, std::function<void(const ThemeTokens&)> setTokens,
                                 std::function<void(bool)> setForceSkeleton);

    // The strips above the playback bar, set by the application; null where a host has none.
    QueuePanelSession* queuePanel = nullptr;
    PlaybackExtrasPanelSession* playbackExtrasPanel = nullptr;

private:
    ArtworkBrowseLoader* m_artworkLoader = nullptr;
    BrowseArtworkEnvironment* m_chromeArtwork = nullptr;
    BrowseToolbarHost* m_toolbar = nullptr;
    LibraryModel& m_model;
    PlaybackEngine& m_engine;
    ThemeController& m_theme;
};

} // namespace kavro
