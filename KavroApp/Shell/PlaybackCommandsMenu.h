// The "Controls" menu: transport, seeking, shuffle and repeat, volume, the visualizer window and the
// album grid's selected-album actions, all but the visualizer with a chord from the shortcut table,
// so playback can be driven from the keyboard from anywhere in the application. Owns no state: every
// item reads the engine or the model and calls one of their operations. Main thread.
#pragma once

#include "KavroApp/Shell/CommandMenu.h"

#include <functional>
#include <QList>
#include <QMap>

namespace kavro {

class LibraryModel;
class PlaybackEngine;

// The steps of the seek and volume items, from the engine's values of the moment.
namespace PlaybackCommandSteps {
// t - 5, not below 0.
double seekBackwardTarget(double position);
// t + 5, capped at duration - 0.25 (not below 0) once the duration is known, and never behind t.
double seekForwardTarget(double position, double duration);
float volumeUp(float volume);
float volumeDown(float volume);
// Below 0.01 unmutes to 0.2, else mutes to 0.
float muteTarget(float volume);
} // namespace PlaybackCommandSteps

class PlaybackCommandsMenu final : public QObject {
    Q_OBJECT
public:
    using Command = KeyboardShortcuts::Command;

    // What the items read.
    struct State {
        bool hasCurrentTrack = false;
        bool hasSelectedAlbums = false;
        bool visualizerAvailable = false;
        QList<Command> boundSelectedAlbumsActions;
    };

    PlaybackCommandsMenu(PlaybackEngine& playback, LibraryModel& library, QWidget* parent);

    // The five selected-album items (play, shuffle, play next, play after, remove: the commands
    // playSelectedAlbums ... removeSelectedAlbums) run these; each stays disabled until its action is
    // set, and while no album is selected on a grid
    // that shows. The action finds the selected albums itself.
    void setSelectedAlbumsAction(Command command, std::function<void()> action);
    // Whether the visualizer window exists to be opened; until it does the item is disabled.
    void setVisualizerAvailable(std::function<bool()> available);

    State state() const;
    // The items for a state; run reads the engine and the model when it runs.
    QList<CommandMenuItem> items(const State& state);

    CommandMenu* menu() const { return m_menu; }

private:
    PlaybackEngine& m_playback;
    LibraryModel& m_library;
    QMap<Command, std::function<void()>> m_selectedAlbumsActions;
    std::function<bool()> m_visualizerAvailable;
    CommandMenu* m_menu = nullptr;
};

} // namespace kavro
