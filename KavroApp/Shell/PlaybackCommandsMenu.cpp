/*
 * Builds the Controls menu from a small State snapshot, so that what is enabled is decided apart
 * from what an item does when run. The menu calls back for its items, state() reads the engine,
 * the album selection and the bound actions, and items() turns that into entries. Running an entry
 * goes to the live engine or model, not to the snapshot. Signals and the two setters refresh the
 * menu when something that decides an enabled flag changes.
 */
#include "KavroApp/Shell/PlaybackCommandsMenu.h"

#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>

namespace kavro {

namespace PlaybackCommandSteps {

namespace {
constexpr double kSeekStep = 5;
// Keeps a forward seek short of the very end of the track.
constexpr double kEndGuard = 0.25;
constexpr float kVolumeStep = 0.05f;
constexpr float kMutedBelow = 0.01f;
constexpr float kUnmuteTo = 0.2f;
} // namespace

// From 12 this gives 7; from 3 it gives 0, not -2.
double seekBackwardTarget(double position) { return std::max(0.0, position - kSeekStep); }

// With a duration of 200 the cap is 199.75: from 100 the target is 105, from 197 it is 199.75, and
// from 199.9 it stays 199.9.
double seekForwardTarget(double position, double duration)
{
    const double ahead = position + kSeekStep;
    // A duration of zero or less counts as unknown and gives no cap, so 10 becomes 15.
    if (duration <= 0)
        return ahead;
    const double cap = std::max(0.0, duration - kEndGuard);
    // Already past the cap (the last quarter second): stay, a step forward never goes back.
    return std::max(position, std::min(ahead, cap));
}

float volumeUp(float volume) { return std::min(1.0f, volume + kVolumeStep); }
float volumeDown(float volume) { return std::max(0.0f, volume - kVolumeStep); }
// The earlier volume is not remembered: muting at 0.8 and then unmuting gives 0.2. A volume of
// 0.005 already counts as muted.
float muteTarget(float volume) { return volume < kMutedBelow ? kUnmuteTo : 0.0f; }

} // namespace PlaybackCommandSteps

PlaybackCommandsMenu::PlaybackCommandsMenu(PlaybackEngine& playback, LibraryModel& library, QWidget* parent)
    : QObject(parent), m_playback(playback), m_library(library)
{
    // The menu gets a function instead of a finished list, so each call reads a new state.
    m_menu = new CommandMenu(QStringLiteral("Controls"), [this] { return items(state()); }, parent);
    m_menu->setObjectName(QStringLiteral("controlsMenu"));
    // These signals cover the track and album conditions behind the enabled flags. Volume needs
    // none, as its items are enabled in every state.
    connect(&playback, &PlaybackEngine::currentTrackChanged, m_menu, &CommandMenu::refresh);
    connect(&library.albumGridSelectionState, &AlbumGridSelectionState::selectedAlbumKeysChanged, m_menu,
            &CommandMenu::refresh);
    connect(&library.albumGridSelectionState, &AlbumGridSelectionState::shownGridsChanged, m_menu, &CommandMenu::refresh);
    connect(&library.albumGridSelectionState, &AlbumGridSelectionState::focusedAlbumKeyChanged, m_menu,
            &CommandMenu::refresh);
}

// An empty function removes the binding. Storing it would leave its key in the map, and state()
// would report as bound a command that does nothing.
void PlaybackCommandsMenu::setSelectedAlbumsAction(Command command, std::function<void()> action)
{
    if (action)
        m_selectedAlbumsActions.insert(command, std::move(action));
    else
        m_selectedAlbumsActions.remove(command);
    m_menu->refresh();
}

void PlaybackCommandsMenu::setVisualizerAvailable(std::function<bool()> available)
{
    m_visualizerAvailable = std::move(available);
    m_menu->refresh();
}

PlaybackCommandsMenu::State PlaybackCommandsMenu::state() const
{
    State s;
    s.hasCurrentTrack = m_playback.currentTrack().has_value();
    s.hasSelectedAlbums = m_library.albumGridSelectionState.hasCommandAlbums();
    // The first test covers the time before a function is set; calling an empty std::function
    // would throw.
    s.visualizerAvailable = m_visualizerAvailable && m_visualizerAvailable();
    for (auto it = m_selectedAlbumsActions.cbegin(); it != m_selectedAlbumsActions.cend(); ++it)
        s.boundSelectedAlbumsActions.append(it.key());
    return s;
}

// The run functions capture the engine, the library and this menu object by pointer, so the items
// must not be run after any of them is gone.
QList<CommandMenuItem> PlaybackCommandsMenu::items(const State& state)
{
    PlaybackEngine* engine = &m_playback;
    LibraryModel* library = &m_library;
    const auto item = [](const char16_t* title, const char16_t* symbol, std::optional<Command> shortcut, bool enabled,
                         std::function<void()> run) {
        CommandMenuItem i;
        i.title = QString::fromUtf16(title);
        i.symbol = QString::fromUtf16(symbol);
        i.shortcut = shortcut;
        i.enabled = enabled;
        i.run = std::move(run);
        return i;
    };
    const bool track = state.hasCurrentTrack;
    const auto selected = [&](const char16_t* title, const char16_t* symbol, Command command) {
        const bool bound = state.boundSelectedAlbumsActions.contains(command);
        // The action is looked up when the item runs, so a replaced binding takes effect at once
        // and a removed one does nothing. value returns a copy, which stays valid even if the
        // action changes its own binding.
        return item(title, symbol, command, bound && state.hasSelectedAlbums, [this, command] {
            if (const auto action = m_selectedAlbumsActions.value(command))
                action();
        });
    };
    // Made ahead of the list because the destructive flag has to be set before the item is copied
    // in.
    CommandMenuItem remove = selected(u"Remove Selected Albums\u2026", u"trash", Command::removeSelectedAlbums);
    remove.destructive = true;
    // The order here is the menu's order. Volume items pass true because they work without a
    // track; Visualizer passes no shortcut. Its enabled flag comes from the availability function
    // but its action from the library, so both must be set for it to open anything.
    return {
        item(u"Play / Pause", u"playpause.fill", Command::playPause, track, [engine] { engine->togglePlayPause(); }),
        CommandMenuItem::divider(),
        item(u"Next Track", u"forward.fill", Command::nextTrack, track, [engine] { engine->advanceToNext(); }),
        item(u"Previous Track", u"backward.fill", Command::previousTrack, track, [engine] { engine->skipToPrevious(); }),
        CommandMenuItem::divider(),
        item(u"Seek Backward", u"gobackward.5", Command::seekBackward, track,
             [engine] { engine->seek(PlaybackCommandSteps::seekBackwardTarget(engine->currentTimeSeconds())); }),
        item(u"Seek Forward", u"goforward.5", Command::seekForward, track, [engine] {
            engine->seek(PlaybackCommandSteps::seekForwardTarget(engine->currentTimeSeconds(), engine->durationSeconds()));
        }),
        CommandMenuItem::divider(),
        item(u"Shuffle On/Off", u"shuffle", Command::toggleShuffle, track, [engine] { engine->toggleShuffle(); }),
        item(u"Repeat (cycle mode)", u"repeat", Command::cycleRepeat, track, [engine] { engine->cycleRepeatMode(); }),
        CommandMenuItem::divider(),
        item(u"Volume Up", u"speaker.plus.fill", Command::volumeUp, true,
             [engine] { engine->setVolume(PlaybackCommandSteps::volumeUp(engine->volume())); }),
        item(u"Volume Down", u"speaker.minus.fill", Command::volumeDown, true,
             [engine] { engine->setVolume(PlaybackCommandSteps::volumeDown(engine->volume())); }),
        item(u"Mute", u"speaker.slash.fill", Command::mute, true,
             [engine] { engine->setVolume(PlaybackCommandSteps::muteTarget(engine->volume())); }),
        CommandMenuItem::divider(),
        item(u"Visualizer", u"waveform.circle", std::nullopt, state.visualizerAvailable, [library] {
            if (library->openVisualizerWindowAction)
                library->openVisualizerWindowAction();
        }),
        CommandMenuItem::divider(),
        selected(u"Play Selected Albums", u"play.fill", Command::playSelectedAlbums),
        selected(u"Shuffle Selected Albums", u"shuffle", Command::shuffleSelectedAlbums),
        selected(u"Play Selected Next", u"text.line.first.and.arrowtriangle.forward", Command::playSelectedNext),
        selected(u"Play Selected After", u"text.line.last.and.arrowtriangle.forward", Command::playSelectedAfter),
        remove,
    };
}

} // namespace kavro
