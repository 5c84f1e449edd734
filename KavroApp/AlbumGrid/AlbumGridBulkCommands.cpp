#include "KavroApp/AlbumGrid/AlbumGridBulkCommands.h"

#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkShortcuts.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QAction>
#include <QApplication>
#include <QPalette>
#include <QPointer>

namespace kavro {

const QList<AlbumGridBulkCommands::Command>& AlbumGridBulkCommands::all()
{
    static const QList<Command> commands{Command::playSelected, Command::shuffleSelected, Command::playNext,
                                         Command::playAfter, Command::removeSelected};
    return commands;
}

QString AlbumGridBulkCommands::title(Command command)
{
    switch (command) {
    case Command::playSelected: return QStringLiteral("Play Selected Albums");
    case Command::shuffleSelected: return QStringLiteral("Shuffle Selected Albums");
    case Command::playNext: return QStringLiteral("Play Selected Next");
    case Command::playAfter: return QStringLiteral("Play Selected After");
    case Command::removeSelected: return QStringLiteral("Remove Selected Albums\u2026");
    }
    return {};
}

QString AlbumGridBulkCommands::symbol(Command command)
{
    switch (command) {
    case Command::playSelected: return QStringLiteral("play.fill");
    case Command::shuffleSelected: return QStringLiteral("shuffle");
    case Command::playNext: return QStringLiteral("text.line.first.and.arrowtriangle.forward");
    case Command::playAfter: return QStringLiteral("text.line.last.and.arrowtriangle.forward");
    case Command::removeSelected: return QStringLiteral("trash");
    }
    return {};
}

QKeySequence AlbumGridBulkCommands::keys(Command command)
{
    switch (command) {
    case Command::playSelected: return AlbumGridBulkShortcuts::playSelected();
    case Command::shuffleSelected: return AlbumGridBulkShortcuts::shuffleSelected();
    case Command::playNext: return AlbumGridBulkShortcuts::playNext();
    case Command::playAfter: return AlbumGridBulkShortcuts::playAfter();
    case Command::removeSelected: return AlbumGridBulkShortcuts::removeSelected();
    }
    return {};
}

void AlbumGridBulkCommands::bind(QAction* action, Command command, LibraryModel& model, PlaybackEngine* engine)
{
    action->setText(title(command));
    action->setIcon(ThemeAssets::symbolIcon(symbol(command), QApplication::palette().color(QPalette::Text)));
    action->setShortcut(keys(command));
    // The chord works wherever focus is in the window, not only while the menu is open.
    action->setShortcutContext(Qt::WindowShortcut);
    // The removal confirmation is not built yet: its command stays disabled.
    const bool available = command != Command::removeSelected;
    if (command == Command::removeSelected)
        action->setProperty("kavroDestructive", true);
    QPointer<LibraryModel> m(&model);
    QPointer<PlaybackEngine> e(engine);
    const auto sync = [action, m, available] {
        action->setEnabled(available && m && m->albumGridSelectionState.hasSelection());
    };
    sync();
    QObject::connect(&model.albumGridSelectionState, &AlbumGridSelectionState::selectedAlbumKeysChanged, action, sync);
    QObject::connect(action, &QAction::triggered, action, [command, m, e] {
        if (!m || !m->albumGridSelectionState.hasSelection())
            return;
        const QList<AlbumSummary> albums = m->albumGridSelectionState.selectedAlbums(m->albumGridVisibleAlbums());
        if (command == Command::removeSelected) {
            AlbumGridBulkActions::requestRemoveSelected(albums, *m);
            return;
        }
        if (!e)
            return;
        const AlbumGridBulkPort port = AlbumGridBulkPort::live(*m, *e);
        switch (command) {
        case Command::playSelected: AlbumGridBulkActions::playSelected(albums, port); break;
        case Command::shuffleSelected: AlbumGridBulkActions::shuffleSelected(albums, port); break;
        case Command::playNext: AlbumGridBulkActions::playNextSelected(albums, port); break;
        case Command::playAfter: AlbumGridBulkActions::playAfterSelected(albums, port); break;
        case Command::removeSelected: break;
        }
    });
}

} // namespace kavro
