/*
 * Turns a bulk album command into a function that runs the matching bulk action on the current
 * selection. The command is resolved once, when the function is made. The albums and the port are
 * looked up at each run, so one function serves later selections too.
 */
#include "KavroApp/AlbumGrid/AlbumGridBulkCommands.h"

#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPointer>

namespace kavro {

using Command = KeyboardShortcuts::Command;

const QList<Command>& AlbumGridBulkCommands::bound()
{
    static const QList<Command> commands{Command::playSelectedAlbums, Command::shuffleSelectedAlbums,
                                         Command::playSelectedNext, Command::playSelectedAfter,
                                         Command::removeSelectedAlbums};
    return commands;
}

std::function<void()> AlbumGridBulkCommands::action(Command command, LibraryModel& model, PlaybackEngine& engine)
{
    using Run = void (*)(const QList<AlbumSummary>&, const AlbumGridBulkPort&);
    Run run = nullptr;
    switch (command) {
    case Command::playSelectedAlbums: run = &AlbumGridBulkActions::playSelected; break;
    case Command::shuffleSelectedAlbums: run = &AlbumGridBulkActions::shuffleSelected; break;
    case Command::playSelectedNext: run = &AlbumGridBulkActions::playNextSelected; break;
    case Command::playSelectedAfter: run = &AlbumGridBulkActions::playAfterSelected; break;
    case Command::removeSelectedAlbums: run = &AlbumGridBulkActions::requestRemoveSelected; break;
    default: return {};
    }
    // The weak pointers let the function outlive the model or the engine; it then does nothing.
    // The selection is tested before the visible albums are gathered, so a run with nothing
    // selected skips that work.
    return [run, m = QPointer<LibraryModel>(&model), e = QPointer<PlaybackEngine>(&engine)] {
        if (!m || !e || !m->albumGridSelectionState.hasCommandAlbums())
            return;
        run(m->albumGridSelectionState.commandAlbums(m->albumGridVisibleAlbums()), AlbumGridBulkPort::live(*m, *e));
    };
}

} // namespace kavro
