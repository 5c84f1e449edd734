// The main window's root view over a model, as the window benches show it: sound into an offline
// output, a fixed colour scheme, no desktop session, 1280x800. Members go in reverse order, the
// window (and the root view it owns) first.
#pragma once

#include "BenchTiming.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootModelSources.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <QMainWindow>

namespace BenchRootWindow {

// The root view's sources as the benches need them: the model's section, nothing else.
class ModelSources final : public kavro::RootModelSources {
public:
    explicit ModelSources(kavro::LibraryModel& model) : m_model(model) {}
    kavro::LibraryNavigation::Section sidebarSelection() const override { return m_model.navigation.section(); }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(kavro::LibraryNavigation::Section section) override { m_model.selectSection(section, true); }

private:
    kavro::LibraryModel& m_model;
};

struct Window {
    Window(kavro::LibraryModel& model, kavro::SettingsStore& settings, kavro::RootModelSources& sources)
        : engine(output, kavro::Scheduler::main(), settings), theme(settings, scheme), environment(model, engine, theme)
    {
        window.resize(1280, 800);
        root = new kavro::RootView(environment, system, sources, settings);
        window.setCentralWidget(root);
    }

    kavro::OfflineOutput output;
    kavro::PlaybackEngine engine;
    kavro::FixedColorSchemeSource scheme;
    kavro::ThemeController theme;
    kavro::BrowseEnvironment environment;
    kavro::SystemPlaybackIntegration system;
    QMainWindow window;
    kavro::RootView* root = nullptr;
};

// A returning user's window, as the interaction benches time it: the first launch's feature card
// (it animates over the whole window at the first play) seen long ago, and the browse content read
// (until then the boot skeleton covers every surface), start-up's background work done. False when
// the content never loads.
inline bool asReturningUser(kavro::LibraryModel& model, kavro::SettingsStore& settings)
{
    kavro::FeatureSpotlightPreferences::markSeen(kavro::FeatureSpotlightID::playbackFlowWidget, settings);
    if (!model.isBrowseContentLoaded())
        model.loadBrowseContentFromDatabase();
    if (!BenchTiming::spinUntil([&] { return model.isBrowseContentLoaded(); }))
        return false;
    // Start-up's own background work (the first-screen prefetch, the search index) is over.
    BenchTiming::spinUntil([&] { return model.firstScreenPrefetchCompleted(); }, 30000);
    if (const auto repository = model.repository())
        repository->waitForSearchIndexWarmForTesting();
    return true;
}

} // namespace BenchRootWindow
