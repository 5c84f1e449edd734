// The main window's menu bar and keyboard: the one shortcut table, the seek and volume steps, the
// "Controls", "View", "Library" and "Help" menus on a real main window over a real engine (offline
// output), their chords pressed as key events, and the space bar's play/pause filter.
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/NowPlayingBar/PlayPauseSpaceHotkey.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/LibraryCommandsMenu.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Shell/MainWindowCommandMenus.h"
#include "KavroApp/Shell/PlaybackCommandsMenu.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/ViewCommandsMenu.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Support/KeyboardShortcuts.h"
#include "KavroApp/Theme/CardOverlay.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace kavro;
using Command = KeyboardShortcuts::Command;
using Section = LibraryNavigation::Section;

namespace {

QKeySequence chord(const char* text) { return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText); }

TEST(KeyboardShortcutTable, MapsTheMacChordsToThisDesktop)
{
    struct Case {
        const char16_t* mac;
        QKeySequence expected;
    };
    const Case cases[] = {
        {u"Command + Right Arrow", QKeySequence(Qt::CTRL | Qt::Key_Right)},
        {u"Shift + Option + Command + E", QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_E)},
        {u"Command + Delete", QKeySequence(Qt::CTRL | Qt::Key_Backspace)},
        {u"Command + [", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft)},
        {u"Command + Return", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {u"Option + Command + M", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_M)},
        {u"Space", QKeySequence(Qt::Key_Space)},
        {u"Command + ,", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.mac).toStdString());
        const auto mapped = KeyboardShortcuts::fromMacChord(c.mac);
        ASSERT_TRUE(mapped);
        EXPECT_EQ(*mapped, c.expected);
    }
    for (const char16_t* bad : {u"Hyper + K", u"Command + ", u"Command + Page Flip", u""})
        EXPECT_FALSE(KeyboardShortcuts::fromMacChord(bad)) << QString::fromUtf16(bad).toStdString();

    // The selected-album chords the album grid shares.
    EXPECT_EQ(KeyboardShortcuts::sequence(Command::playSelectedAlbums), chord("Ctrl+Return"));
    EXPECT_EQ(KeyboardShortcuts::sequence(Command::shuffleSelectedAlbums), chord("Ctrl+Alt+S"));
    EXPECT_EQ(KeyboardShortcuts::sequence(Command::playSelectedNext), chord("Ctrl+Alt+Shift+N"));
    EXPECT_EQ(KeyboardShortcuts::sequence(Command::playSelectedAfter), chord("Ctrl+Alt+Q"));
    EXPECT_EQ(KeyboardShortcuts::sequence(Command::removeSelectedAlbums), chord("Ctrl+Backspace"));
    // Space is shown, never bound: the filter alone owns the key.
    EXPECT_EQ(KeyboardShortcuts::displayText(Command::playPause), u"Space"_qs);
    EXPECT_TRUE(KeyboardShortcuts::boundSequence(Command::playPause).isEmpty());
}

TEST(KeyboardShortcutTable, EveryChordParsesOnceAndNoneIsTheDesktops)
{
    QList<QKeySequence> seen;
    for (const KeyboardShortcuts::Entry& entry : KeyboardShortcuts::table()) {
        const QString mac = QString::fromUtf16(entry.macChord);
        SCOPED_TRACE(mac.toStdString());
        const auto sequence = KeyboardShortcuts::fromMacChord(entry.macChord);
        ASSERT_TRUE(sequence);
        EXPECT_FALSE(seen.contains(*sequence)) << "bound twice: " << sequence->toString().toStdString();
        EXPECT_FALSE(KeyboardShortcuts::isDesktopReserved(*sequence));
        seen.append(*sequence);
    }
    // The check itself finds the desktop's chords.
    for (const char* reserved : {"Ctrl+Alt+Left", "Ctrl+Alt+Delete", "Ctrl+Alt+F2", "Alt+Tab", "Alt+F4", "Meta+S", "Ctrl+Alt+T",
                                 "Alt+Space", "Ctrl+Alt+L"})
        EXPECT_TRUE(KeyboardShortcuts::isDesktopReserved(chord(reserved))) << reserved;
    EXPECT_FALSE(KeyboardShortcuts::isDesktopReserved(chord("Ctrl+Shift+S")));
}

TEST(PlaybackCommandSteps, SeekAndVolumeValues)
{
    using namespace PlaybackCommandSteps;
    struct Seek {
        double position, duration, forward;
    };
    for (const Seek& s : {Seek{190, 200, 195}, {197, 200, 199.75}, {199.9, 200, 199.9}, {199.75, 200, 199.75}, {10, 0, 15},
                          {300, 0, 305}, {0, 0.1, 0}, {3, -1, 8}})
        EXPECT_DOUBLE_EQ(seekForwardTarget(s.position, s.duration), s.forward) << s.position << " of " << s.duration;
    for (auto [position, back] : {std::pair{3.0, 0.0}, {5.0, 0.0}, {12.5, 7.5}})
        EXPECT_DOUBLE_EQ(seekBackwardTarget(position), back) << position;

    EXPECT_FLOAT_EQ(volumeUp(0.98f), 1.0f);
    EXPECT_FLOAT_EQ(volumeUp(0.5f), 0.55f);
    EXPECT_FLOAT_EQ(volumeDown(0.03f), 0.0f);
    EXPECT_FLOAT_EQ(volumeDown(0.5f), 0.45f);
    EXPECT_FLOAT_EQ(muteTarget(0.01f), 0.0f);
    EXPECT_FLOAT_EQ(muteTarget(0.005f), 0.2f);
    EXPECT_FLOAT_EQ(muteTarget(0.0f), 0.2f);
    EXPECT_FLOAT_EQ(muteTarget(0.8f), 0.0f);
}

TEST(PlayPauseSpaceRules, WhenSpaceTogglesPassesOrIsSwallowed)
{
    using namespace PlayPauseSpaceHotkeyInstaller;
    using D = Decision;
    struct Case {
        const char* name;
        KeyFacts facts;
        D decision;
    };
    const KeyFacts loaded{Qt::Key_Space, {}, false, false, false, true};
    auto with = [&](auto change) {
        KeyFacts f = loaded;
        change(f);
        return f;
    };
    const Case cases[] = {
        {"plain", loaded, D::toggle},
        {"shift", with([](KeyFacts& f) { f.modifiers = Qt::ShiftModifier; }), D::toggle},
        {"ctrl", with([](KeyFacts& f) { f.modifiers = Qt::ControlModifier; }), D::pass},
        {"alt", with([](KeyFacts& f) { f.modifiers = Qt::AltModifier; }), D::pass},
        {"meta", with([](KeyFacts& f) { f.modifiers = Qt::MetaModifier | Qt::ShiftModifier; }), D::pass},
        {"typing", with([](KeyFacts& f) { f.focusEditsText = true; }), D::pass},
        {"typing, held", with([](KeyFacts& f) { f.focusEditsText = f.autoRepeat = true; }), D::pass},
        {"menu open", with([](KeyFacts& f) { f.menuOpen = true; }), D::pass},
        {"a focused button or tab", with([](KeyFacts& f) { f.focusTakesSpace = true; }), D::pass},
        {"nothing loaded", with([](KeyFacts& f) { f.trackLoaded = false; }), D::pass},
        {"held", with([](KeyFacts& f) { f.autoRepeat = true; }), D::swallow},
        {"under a card", with([](KeyFacts& f) { f.underCard = true; }), D::pass},
        {"another key", with([](KeyFacts& f) { f.key = Qt::Key_Return; }), D::pass},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decide(c.facts), c.decision) << c.name;
}

// A real main window with its menus over a real engine; its content holds the kinds of widget the
// space bar and the chords meet.
class MenuBarTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        makeEngine();
        model = std::make_unique<LibraryModel>(scheduler);
        window = std::make_unique<MainWindow>();
        menus = new MainWindowCommandMenus(*window, *model, *engine);
        window->setCommandMenus(menus);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        button = new QPushButton(u"Button"_qs, content);
        line = new QLineEdit(content);
        list = new QListWidget(content);
        list->addItems({u"a"_qs, u"b"_qs});
        editableCombo = new QComboBox(content);
        editableCombo->setEditable(true);
        spin = new QSpinBox(content);
        text = new QTextEdit(content);
        for (QWidget* w : std::initializer_list<QWidget*>{button, line, list, editableCombo, spin, text})
            layout->addWidget(w);
        window->setRootView(content);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        PlayPauseSpaceHotkeyInstaller::installIfNeeded(*engine);
        PlayPauseSpaceHotkeyInstaller::installIfNeeded(*engine); // again, as each appearance does
    }
    void TearDown() override
    {
        window.reset();
        model.reset();
        engine.reset();
        SettingsStore::setStandard(nullptr);
    }
    CommandMenu& controls() const { return *menus->controls().menu(); }
    CommandMenu& view() const { return *menus->view().menu(); }
    QAction* control(const char16_t* title) const { return controls().action({QString::fromUtf16(title)}); }
    void playAlbum()
    {
        engine->playAlbumTracks(test::makeTracks(3), 0, true);
        ASSERT_TRUE(engine->isPlaying());
    }
    // A key as the desktop delivers it to the focused widget: shortcuts first, then the widget.
    void press(QWidget* focus, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        focus->setFocus();
        QTest::keyClick(focus, key, modifiers);
    }
    // A held key's auto-repeated release and press, which QTest cannot send: flagged as a repeat,
    // or, as X delivers them when the two are read apart, only sharing one time stamp.
    static void autoRepeat(QWidget* focus, Qt::Key key, bool flagged = true)
    {
        static quint64 time = 1000;
        time += 40;
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, u" "_qs, flagged);
        up.setTimestamp(time);
        QApplication::sendEvent(focus, &up);
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, u" "_qs, flagged);
        down.setTimestamp(time);
        QApplication::sendEvent(focus, &down);
    }

    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<MainWindow> window;
    MainWindowCommandMenus* menus = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* line = nullptr;
    QListWidget* list = nullptr;
    QComboBox* editableCombo = nullptr;
    QSpinBox* spin = nullptr;
    QTextEdit* text = nullptr;
};

TEST_F(MenuBarTest, MenusStandInOrderAndControlsFollowTheTrackAndTheSelection)
{
    QStringList titles;
    for (QAction* action : window->menuBar()->actions())
        titles.append(action->text());
    // Alt and the first letter opens each.
    EXPECT_EQ(titles, (QStringList{u"&Kavro"_qs, u"&View"_qs, u"&Controls"_qs, u"&Library"_qs, u"&Help"_qs}));

    const char16_t* transport[] = {u"Play / Pause", u"Next Track", u"Previous Track", u"Seek Backward", u"Seek Forward",
                                   u"Shuffle On/Off", u"Repeat (cycle mode)"};
    const char16_t* albums[] = {u"Play Selected Albums", u"Shuffle Selected Albums", u"Play Selected Next", u"Play Selected After",
                                u"Remove Selected Albums\u2026"};
    for (const char16_t* title : transport)
        EXPECT_FALSE(control(title)->isEnabled()) << QString::fromUtf16(title).toStdString();
    for (const char16_t* title : {u"Volume Up", u"Volume Down", u"Mute"})
        EXPECT_TRUE(control(title)->isEnabled());
    // Until the menus are told which windows exist, the visualizer's item waits.
    EXPECT_FALSE(control(u"Visualizer")->isEnabled());
    EXPECT_TRUE(control(u"Visualizer")->shortcut().isEmpty());

    playAlbum();
    for (const char16_t* title : transport)
        EXPECT_TRUE(control(title)->isEnabled()) << QString::fromUtf16(title).toStdString();

    // The album items: a selection alone is not enough until the grid's action is set.
    AlbumSummary album;
    album.artist = u"A"_qs;
    album.album = u"B"_qs;
    model->albumGridSelectionState.toggleBulkSelection(album, 0);
    ASSERT_TRUE(model->albumGridSelectionState.hasSelection());
    for (const char16_t* title : albums)
        EXPECT_FALSE(control(title)->isEnabled()) << QString::fromUtf16(title).toStdString();
    QList<Command> ran;
    const Command commands[] = {Command::playSelectedAlbums, Command::shuffleSelectedAlbums, Command::playSelectedNext,
                                Command::playSelectedAfter, Command::removeSelectedAlbums};
    for (const Command command : commands)
        menus->controls().setSelectedAlbumsAction(command, [&ran, command] { ran.append(command); });
    // Nor while no grid shows it (another section is in front): the chords then reach nothing.
    for (const char16_t* title : albums)
        EXPECT_FALSE(control(title)->isEnabled()) << QString::fromUtf16(title).toStdString();
    press(list, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_TRUE(ran.isEmpty());
    model->albumGridSelectionState.noteGridShown(true);
    for (const char16_t* title : albums)
        EXPECT_TRUE(control(title)->isEnabled()) << QString::fromUtf16(title).toStdString();
    EXPECT_TRUE(control(u"Remove Selected Albums\u2026")->property("kavroDestructive").toBool());
    // Their chords are the table's, pressed anywhere outside a text field.
    press(list, Qt::Key_Return, Qt::ControlModifier);
    press(list, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    press(list, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(ran, (QList<Command>{Command::playSelectedAlbums, Command::shuffleSelectedAlbums, Command::removeSelectedAlbums}));
    // In a text field Ctrl+Backspace deletes the word before the cursor and removes no album.
    line->setText(u"two words"_qs);
    line->end(false);
    press(line, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(line->text(), u"two "_qs);
    EXPECT_EQ(ran.size(), 3);

    model->albumGridSelectionState.noteGridShown(false);
    for (const char16_t* title : albums)
        EXPECT_FALSE(control(title)->isEnabled()) << QString::fromUtf16(title).toStdString();
    model->albumGridSelectionState.noteGridShown(true);
    model->albumGridSelectionState.clearBulkSelection();
    for (const char16_t* title : albums)
        EXPECT_FALSE(control(title)->isEnabled()) << QString::fromUtf16(title).toStdString();
}

// Alt pressed and let go alone puts the keys on the menu bar's first menu, as on every desktop here
// (the stock style leaves it to the mouse); Escape gives them back; Alt and a title's letter opens
// that menu.
TEST_F(MenuBarTest, AltAloneTakesTheKeysToTheMenuBarAndAltWithALetterOpensAMenu)
{
    OverlayScrollbarStyle style(QApplication::style()->name());
    QMenuBar* bar = window->menuBar();
    bar->setStyle(&style);
    list->setFocus();
    QTest::keyPress(list, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(list, Qt::Key_Alt, Qt::NoModifier);
    EXPECT_TRUE(bar->hasFocus());
    ASSERT_TRUE(bar->activeAction());
    EXPECT_EQ(bar->activeAction()->text(), u"&Kavro"_qs);
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_TRUE(list->hasFocus());

    QTest::keyClick(list, Qt::Key_C, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controls().isVisible(); }, 2000));
    controls().close();
    bar->setStyle(nullptr);
}

TEST_F(MenuBarTest, ChordsDriveTheEngineAndTextFieldsKeepCtrlArrows)
{
    // Files that exist: the skip lands on track 2 and stays there.
    QTemporaryDir dir;
    QList<Track> album = test::makeTracks(3);
    QList<test::AudioFileSpec> files;
    for (const Track& track : album)
        files.append({QStringLiteral("%1.flac").arg(track.id), u"sine=duration=20"_qs, {}});
    const QStringList paths = test::makeAudioFiles(dir.path(), files);
    for (qsizetype i = 0; i < album.size(); ++i)
        album[i].path = paths[i];
    engine->playAlbumTracks(album, 0, true);
    // Every item with a chord owns exactly the table's, Play / Pause none (it only shows "Space").
    EXPECT_TRUE(control(u"Play / Pause")->shortcut().isEmpty());
    EXPECT_TRUE(control(u"Play / Pause")->text().endsWith(u"\tSpace"_qs));
    EXPECT_EQ(control(u"Next Track")->shortcut(), chord("Ctrl+Right"));
    EXPECT_EQ(control(u"Mute")->shortcut(), chord("Ctrl+Alt+M"));

    clearRecords();
    press(list, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(eventsNamed(u"playback.advanceToNext"_qs).size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { scheduler.runDue(); return engine->currentTrack() && engine->currentTrack()->id == 2; }, 5000));

    engine->setVolume(0.5f);
    press(list, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(engine->volume(), 0.55f);
    press(button, Qt::Key_Down, Qt::ControlModifier);
    press(button, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(engine->volume(), 0.45f);
    press(list, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FLOAT_EQ(engine->volume(), 0.0f);
    press(list, Qt::Key_M, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FLOAT_EQ(engine->volume(), 0.2f);

    press(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(engine->shuffleEnabled());

    // In a text field the arrows move the cursor by words; the track and the volume stay.
    line->setText(u"one two three"_qs);
    line->home(false);
    press(line, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(line->cursorPosition(), 4);
    press(line, Qt::Key_Up, Qt::ControlModifier);
    press(text, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(eventsNamed(u"playback.advanceToNext"_qs).size(), 1);
    EXPECT_EQ(engine->currentTrack()->id, 2);
    EXPECT_FLOAT_EQ(engine->volume(), 0.2f);
}

TEST_F(MenuBarTest, SpaceTogglesOnceOutsideTextAndHeldSpaceOnlyOnce)
{
    QSignalSpy clicks(button, &QPushButton::clicked);
    // Nothing loaded: as if there were no filter, the focused button takes the press.
    press(button, Qt::Key_Space);
    EXPECT_EQ(clicks.size(), 1);

    playAlbum();
    clearRecords();
    // The menu item owns no Space shortcut and the filter was installed twice: one press, one toggle.
    // A button the pointer focused leaves Space to playback (a click on Play, then Space pauses).
    list->setFocus();
    button->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(eventsNamed(u"playback.togglePlayPause"_qs).size(), 1);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(clicks.size(), 1) << "the button saw the press";
    // One the keyboard reached takes Space itself, as a button does.
    list->setFocus();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicks.size(), 2);
    EXPECT_EQ(eventsNamed(u"playback.togglePlayPause"_qs).size(), 1);
    press(list, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_TRUE(engine->isPlaying());

    // Held: the first press toggles, every auto-repeat is swallowed without toggling.
    list->setFocus();
    QTest::keyPress(list, Qt::Key_Space);
    for (int i = 0; i < 5; ++i)
        autoRepeat(list, Qt::Key_Space, i % 2 == 0);
    QTest::keyRelease(list, Qt::Key_Space);
    EXPECT_FALSE(engine->isPlaying());
    EXPECT_EQ(eventsNamed(u"playback.togglePlayPause"_qs).size(), 3);

    // Typing keeps its spaces, held ones too, in every kind of field; playback stays as it was.
    for (QWidget* field : std::initializer_list<QWidget*>{line, editableCombo, text}) {
        press(field, Qt::Key_Space);
        autoRepeat(field, Qt::Key_Space);
    }
    EXPECT_EQ(line->text(), u"  "_qs);
    EXPECT_EQ(editableCombo->currentText(), u"  "_qs);
    EXPECT_EQ(text->toPlainText(), u"  "_qs);
    press(spin, Qt::Key_Space);
    // With Ctrl the press is the application's, not the filter's.
    press(list, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(eventsNamed(u"playback.togglePlayPause"_qs).size(), 3);
    EXPECT_FALSE(engine->isPlaying());
}

// Under a card (the Remove sheet) or a modal dialog Space is theirs, whatever focused its control:
// a box ticked by a click and then Space is unticked, and the song behind plays on.
TEST_F(MenuBarTest, SpaceUnderACardIsTheCardsWhateverFocusedItsControl)
{
    struct Card final : CardOverlay {
        explicit Card(QWidget* parent) : CardOverlay(parent)
        {
            auto* body = new QWidget(this);
            auto* layout = new QVBoxLayout(body);
            box = new QCheckBox(u"Also delete"_qs, body);
            layout->addWidget(box);
            setCard(body);
        }
        QCheckBox* box = nullptr;
    };
    playAlbum();
    clearRecords();
    auto* card = new Card(window.get());
    card->resize(window->size());
    card->show();
    QCoreApplication::processEvents();
    // The box ticked by a click, which gave it the keys.
    card->setFocus();
    card->box->setFocus(Qt::MouseFocusReason);
    card->box->setChecked(true);
    ASSERT_TRUE(card->box->hasFocus());
    QTest::keyClick(card->box, Qt::Key_Space);
    EXPECT_FALSE(card->box->isChecked());
    EXPECT_TRUE(engine->isPlaying());
    EXPECT_TRUE(eventsNamed(u"playback.togglePlayPause"_qs).isEmpty());
    delete card;
    // So under a modal dialog.
    QDialog dialog(window.get());
    auto* artist = new QCheckBox(u"Artist"_qs, &dialog);
    dialog.setModal(true);
    dialog.show();
    QCoreApplication::processEvents();
    dialog.setFocus();
    artist->setFocus(Qt::MouseFocusReason);
    artist->setChecked(true);
    QTest::keyClick(artist, Qt::Key_Space);
    EXPECT_FALSE(artist->isChecked());
    EXPECT_TRUE(engine->isPlaying());
    dialog.hide();
    // In the Settings window, which is neither, a switch clicked and then Space is the switch's.
    {
        SettingsWindow settingsWindow(*model, *engine, settings, PlaybackFormatPreferencesStore::shared());
        settingsWindow.view()->selectTab(SettingsTab::playback);
        settingsWindow.show();
        QApplication::setActiveWindow(&settingsWindow);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&settingsWindow));
        QCheckBox* soundCheck = nullptr;
        for (auto* box : settingsWindow.findChildren<QCheckBox*>())
            if (box->accessibleName() == u"Sound Check"_qs)
                soundCheck = box;
        ASSERT_TRUE(soundCheck);
        const bool was = soundCheck->isChecked();
        QTest::mouseClick(soundCheck, Qt::LeftButton);
        ASSERT_TRUE(soundCheck->hasFocus());
        ASSERT_NE(soundCheck->isChecked(), was);
        QTest::keyClick(soundCheck, Qt::Key_Space);
        EXPECT_EQ(soundCheck->isChecked(), was);
        EXPECT_TRUE(engine->isPlaying());
    }
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Without either a control the pointer focused leaves Space to playback again.
    line->setFocus();
    button->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_FALSE(engine->isPlaying());
}

// A link the keys reached answers Space as a button does; clicked, it leaves Space to playback.
TEST_F(MenuBarTest, SpaceOnALinkWithTheKeysFollowsIt)
{
    playAlbum();
    auto* link = new ClampedTextLabel(button->parentWidget());
    link->setFullText(u"Amber Coast"_qs);
    link->setClickable(true);
    link->show();
    QSignalSpy followed(link, &ClampedTextLabel::clicked);
    link->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(link->hasFocus());
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(followed.count(), 1);
    EXPECT_TRUE(engine->isPlaying());
    line->setFocus();
    link->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_EQ(followed.count(), 1);
    EXPECT_FALSE(engine->isPlaying());
    // A label that is no link is text: Space plays and pauses over it.
    link->setClickable(false);
    line->setFocus();
    link->setFocusPolicy(Qt::TabFocus);
    link->setFocus(Qt::TabFocusReason);
    QTest::keyClick(link, Qt::Key_Space);
    EXPECT_TRUE(engine->isPlaying());
}

TEST_F(MenuBarTest, ViewMenuSortsSongsOnlyOnSongsAndTogglesSections)
{
    QMenu* sort = view().submenu({u"Sort by"_qs});
    ASSERT_TRUE(sort);
    const auto sortShown = [&] {
        view().refresh(); // as when the menu opens
        return sort->isEnabled();
    };
    model->navigation.setSection(Section::albums);
    EXPECT_FALSE(sortShown());
    EXPECT_EQ(sort->menuAction()->toolTip(), u"Sorting is available on the Songs browse surface"_qs);
    model->navigation.setSection(Section::songs);
    model->sidebarSelection.setSection(Section::songs);
    EXPECT_TRUE(sortShown());
    EXPECT_EQ(sort->menuAction()->toolTip(), u"Sort the Songs list"_qs);
    model->navigation.setDrill(LibraryNavigation::DrillRoute::artist(u"A"_qs));
    EXPECT_FALSE(sortShown());
    model->navigation.setDrill(std::nullopt);
    ASSERT_TRUE(sortShown());

    // "Recently Played" is newest first whatever the direction; "Ascending" then keeps its key.
    view().action({u"Sort by"_qs, u"Year"_qs})->trigger();
    EXPECT_EQ(model->songsBrowse.sortKey(), SongsSortKey::year);
    EXPECT_TRUE(model->songsBrowse.sortAscending());
    view().action({u"Sort by"_qs, u"Recently Played"_qs})->trigger();
    EXPECT_EQ(model->songsBrowse.sortKey(), SongsSortKey::recentlyPlayed);
    EXPECT_FALSE(model->songsBrowse.sortAscending());
    view().action({u"Sort by"_qs, u"Ascending"_qs})->trigger();
    EXPECT_EQ(model->songsBrowse.sortKey(), SongsSortKey::recentlyPlayed);
    EXPECT_TRUE(model->songsBrowse.sortAscending());
    EXPECT_EQ(settings.stringValue(u"songsSortKey"_qs), u"recentlyPlayed"_qs);

    // Hiding Songs while Songs shows leaves for Home; hiding Genres from Songs leaves Songs alone.
    QAction* songs = view().action({u"Browse Sections"_qs, u"Songs"_qs});
    QAction* genres = view().action({u"Browse Sections"_qs, u"Genres"_qs});
    EXPECT_TRUE(songs->isChecked());
    genres->trigger();
    EXPECT_FALSE(model->showGenresBrowseRow());
    EXPECT_FALSE(genres->isChecked());
    EXPECT_EQ(settings.boolValue(u"showGenresBrowseRow"_qs), false);
    EXPECT_EQ(model->sidebarSelection.section(), Section::songs);
    songs->trigger();
    EXPECT_FALSE(model->showSongsBrowseRow());
    EXPECT_EQ(model->sidebarSelection.section(), Section::home);

    QAction* status = view().action({u"Show Status"_qs});
    ASSERT_TRUE(status->isChecked());
    status->trigger();
    EXPECT_FALSE(model->showSidebarStatusBar());
    EXPECT_EQ(settings.boolValue(u"showSidebarStatusBar"_qs), false);

    view().action({u"Track List View Options\u2026"_qs})->trigger();
    EXPECT_TRUE(model->trackListViewOptionsPresented());
}

TEST_F(MenuBarTest, WindowItemsWaitForTheirWindowsThenOpenThem)
{
    QStringList opened;
    const std::pair<LibraryModel::Action*, QString> actions[] = {
        {&model->openVisualizerWindowAction, u"visualizer"_qs},
        {&model->openMetadataReviewWindowAction, u"metadataReview"_qs},
        {&model->openFixMetadataWindowAction, u"fixMetadata"_qs},
        {&model->openMetadataPatchHistoryWindowAction, u"metadataPatchHistory"_qs},
    };
    for (const auto& [action, id] : actions)
        *action = [&opened, id = id] { opened.append(id); };
    CommandMenu& library = *menus->library().menu();
    const QStringList libraryItems{u"Review Metadata\u2026"_qs, u"Fix metadata\u2026"_qs, u"Recent metadata changes\u2026"_qs};
    QAction* visualizer = view().action({u"Visualizer"_qs});
    EXPECT_EQ(visualizer->shortcut(), chord("Ctrl+Shift+V"));
    for (const QString& title : libraryItems)
        EXPECT_FALSE(library.action({title})->isEnabled()) << title.toStdString();
    press(list, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(opened.isEmpty());

    // The application's own answer: every one of these windows is built.
    menus->setWindowAvailable(&KavroApp::hasWindowContent);
    EXPECT_TRUE(view().action({u"Visualizer"_qs})->isEnabled());
    EXPECT_TRUE(control(u"Visualizer")->isEnabled());
    for (const QString& title : libraryItems)
        EXPECT_TRUE(library.action({title})->isEnabled()) << title.toStdString();

    menus->setWindowAvailable([](const QString&) { return true; });
    press(list, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    control(u"Visualizer")->trigger();
    for (const QString& title : libraryItems)
        library.action({title})->trigger();
    EXPECT_EQ(opened, (QStringList{u"visualizer"_qs, u"visualizer"_qs, u"metadataReview"_qs, u"fixMetadata"_qs,
                                   u"metadataPatchHistory"_qs}));

    // The help group: this build offers no updates, so the export stands alone, waiting for its flow.
    CommandMenu& help = *menus->help().menu();
    ASSERT_EQ(help.actions().size(), 1);
    QAction* crash = help.action({u"Export Crash Report\u2026"_qs});
    EXPECT_EQ(crash->shortcut(), chord("Ctrl+Alt+Shift+E"));
    EXPECT_FALSE(crash->isEnabled());
    const auto withUpdates = CrashReportCommandsMenu::items(true, {});
    ASSERT_EQ(withUpdates.size(), 3);
    EXPECT_EQ(withUpdates[0].title, u"Check for Updates\u2026"_qs);
    EXPECT_EQ(withUpdates[1].kind, CommandMenuItem::Kind::divider);
    int exported = 0;
    menus->help().setExportCrashReportAction([&exported] { ++exported; });
    press(list, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(exported, 1);
}

} // namespace
