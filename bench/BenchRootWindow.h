// The main window's root view over a model, as the window benches show it: sound into an offline
// output, a fixed colour scheme, no desktop session, 1280x800. Members go in reverse order, the
// window (and the root view it owns) first.
#pragma once

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Shell/RootModelSources.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"

#include <QMainWindow>

namespace BenchRootWindow {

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

} // namespace BenchRootWindow
