/*
 * Adds the four command menus to the window's menu bar and installs one application-wide filter
 * that lets text fields keep their editing chords. The filter asks textFieldKeepsChord about each
 * shortcut override, so the rule lives in one place. setWindowAvailable passes a single
 * availability test on to the menus that open other windows.
 */
#include "KavroApp/Shell/MainWindowCommandMenus.h"

#include "KavroApp/NowPlayingBar/PlayPauseSpaceHotkey.h"
#include "KavroApp/Shell/LibraryCommandsMenu.h"
#include "KavroApp/Shell/PlaybackCommandsMenu.h"
#include "KavroApp/Shell/ViewCommandsMenu.h"
#include "KavroApp/Theme/CardOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

namespace kavro {

namespace {

// Hands the editing chords to the text field that has the focus before any shortcut sees them.
class TextFieldChordFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!MainWindowCommandMenus::textFieldKeepsChord(static_cast<QWidget*>(watched), *key))
            return false;
        // Qt sends ShortcutOverride before it matches shortcuts; accepting it makes the chord
        // arrive as an ordinary key press in the field instead of triggering a menu item.
        key->accept();
        return true;
    }
};

void installTextFieldChordFilterOnce()
{
    // Several main windows share one filter. It dies with the application object, which clears the
    // pointer and lets a later application install its own.
    static QPointer<TextFieldChordFilter> installed;
    if (installed || !qApp)
        return;
    installed = new TextFieldChordFilter(qApp);
    qApp->installEventFilter(installed);
}

} // namespace

bool MainWindowCommandMenus::textFieldKeepsChord(const QWidget* focus, const QKeyEvent& event)
{
    if (!PlayPauseSpaceHotkeyInstaller::editsText(focus))
        return false;
    // Arrow keys may carry the keypad modifier, which would spoil the exact comparison. Ctrl+Left
    // and Ctrl+Shift+Left stay with the field; Ctrl+Alt+Left does not.
    const Qt::KeyboardModifiers m = event.modifiers() & ~Qt::KeypadModifier;
    if (m != Qt::ControlModifier && m != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    switch (event.key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        return false;
    }
}

MainWindowCommandMenus::MainWindowCommandMenus(QMainWindow& window, LibraryModel& library, PlaybackEngine& playback)
    : QObject(&window)
{
    QMenuBar* bar = window.menuBar();
    // Their shortcuts act from any window of the app, and wait while a box over one has the keys.
    CardOverlay::gateShortcuts();
    m_view = new ViewCommandsMenu(library, bar);
    m_controls = new PlaybackCommandsMenu(playback, library, bar);
    m_library = new LibraryCommandsMenu(library, bar);
    m_help = new CrashReportCommandsMenu(library, playback, bar);
    // The order of this list is the order on the menu bar.
    for (QMenu* menu : {static_cast<QMenu*>(m_view->menu()), static_cast<QMenu*>(m_controls->menu()),
                        static_cast<QMenu*>(m_library->menu()), static_cast<QMenu*>(m_help->menu())}) {
        // Alt and the title's first letter opens the menu.
        menu->setTitle(u'&' + menu->title());
        bar->addMenu(menu);
    }
    installTextFieldChordFilterOnce();
}

void MainWindowCommandMenus::setWindowAvailable(const std::function<bool(const QString&)>& available)
{
    // An empty function counts as no visualizer. The test is captured by value because the menus
    // may call it after this method has returned.
    const auto visualizer = [available] { return available && available(QStringLiteral("visualizer")); };
    m_controls->setVisualizerAvailable(visualizer);
    m_view->setVisualizerAvailable(visualizer);
    m_library->setWindowAvailable(available);
}

} // namespace kavro
