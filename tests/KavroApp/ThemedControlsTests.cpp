// The application style draws the controls in the theme: the running app's Settings window, its
// playlist name prompt, its error alert, its folder picker and its crash report's save dialog, read
// from their pixels in the light and the dark scheme. Edges read against what they sit on, labels
// reach 4.5:1, the main action is the accent, and a disabled control is drawn apart from the
// enabled one.
#include "KavroApp/Indexing/LibraryFolderPicker.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailPanel.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingsList.h"
#include "KavroApp/MetadataTools/MetadataReviewView.h"
#include "KavroApp/Settings/AppearanceSettingsPane.h"
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "KavroApp/Settings/LibraryFolderSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroTheme/ThemeStyles.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "tests/KavroApp/PixelReads.h"
#include "tests/Playback/AudioFixtures.h"
#include "tests/KavroApp/RunningAppTest.h"
#include "Support/SqliteShell.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include <QLabel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QUrl>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QHash>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kavro;

namespace {

struct Scheme {
    const char* name;
    bool dark;
};
constexpr Scheme kSchemes[] = {{"light", false}, {"dark", true}};

QPushButton* buttonNamed(QWidget* in, const QString& text)
{
    for (QPushButton* button : in->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class ThemedControlsTest : public test::RunningAppTest {
protected:
    void useScheme(const Scheme& scheme)
    {
        if (scheme.dark)
            settings.setString(u"appearanceMode"_qs, u"dark"_qs);
        else
            settings.remove(u"appearanceMode"_qs);
        QCoreApplication::processEvents();
    }
    QColor accent() const { return QApplication::palette().color(QPalette::Active, QPalette::Link); }

    // Rows put into the running app's library as sqlite3 writes them: "(path, title, artist, album, seconds), …".
    void insertTracks(const QString& values)
    {
        QProcess sqlite;
        test::startSqliteShell(sqlite, {u"-batch"_qs, KavroAppStorage::applicationSupportDirectory(false) + u"/library.sqlite"_qs,
                                        u"INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES "_qs + values});
        ASSERT_TRUE(sqlite.waitForFinished(10000));
        ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    }
    // Adds the folder and waits until it is indexed and its artwork warmed.
    bool addFolder(const QString& path)
    {
        LibraryModel& model = app->library();
        bool added = false;
        model.addLibraryFolder(path, [&] { added = true; });
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return added && !model.indexing.isIndexing() && !model.indexing.isWarmingArtwork();
        }, 60000);
    }
    // Settings on that pane; what is on the pane, or null.
    static QWidget* onPane(QWidget* opened, SettingsTab tab)
    {
        auto* settingsWindow = qobject_cast<SettingsWindow*>(opened);
        if (!settingsWindow)
            return nullptr;
        settingsWindow->view()->selectTab(tab);
        QCoreApplication::processEvents();
        return settingsWindow->view()->pane();
    }
    // Until what the open windows read as they open has landed: Fix Metadata's scan and repairs, the
    // change history's batches (its Refresh is disabled meanwhile).
    bool settle()
    {
        const bool settled = QTest::qWaitFor([&] {
            scheduler.runDue();
            if (app->library().metadataScanning() || app->library().metadataPatchHistoryLoading())
                return false;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* fix = qobject_cast<MetadataFixNavigatorWindow*>(top);
                    fix && (fix->state().repairPrefetchInFlight() || fix->state().scopedTrackCountInFlight()))
                    return false;
                // Settings' database check runs as its pane shows; its button is disabled until it lands.
                for (QPushButton* check : top->findChildren<QPushButton*>(u"checkLibraryDatabase"_qs))
                    if (check->isVisible() && !check->isEnabled())
                        return false;
            }
            return true;
        }, 5000);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return settled;
    }
    // What `present` brings the window to once it opens (a pane, a clicked row, a sheet or alert over
    // it), returning what to shoot: the window itself, or null when the state could not be reached.
    using Present = std::function<QWidget*(QWidget* opened)>;
    // Both ways: opened in one scheme and switched, it paints as the same opened afresh in the new one.
    void expectSwitchedPaintsAsFresh(const QString& identifier, const Present& present)
    {
        // Opened after a click, as the pictures are compared: the keys' ring comes a moment after a
        // window's activation, so it would stand in one picture and not yet in the other.
        QWidget pointer;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&pointer, &press);
        const auto open = [&]() -> QWidget* {
            QWidget* opened = app->openWindow(identifier);
            if (!opened || !QTest::qWaitForWindowExposed(opened) || !QTest::qWaitForWindowActive(opened))
                return nullptr;
            // The window gives its focus again on a zero timer queued by its activation; one queued
            // after it runs after it, so the ring stands before the picture is taken.
            bool afterFocus = false;
            QTimer::singleShot(0, opened, [&afterFocus] { afterFocus = true; });
            if (!QTest::qWaitFor([&afterFocus] { return afterFocus; }) || !settle())
                return nullptr;
            QWidget* shown = present ? present(opened) : opened;
            return shown && QTest::qWaitForWindowExposed(shown) && settle() ? shown : nullptr;
        };
        const auto shot = [](QWidget* shown) {
            QImage image = test::comparableShot(shown);
            // The time of the last database check, which may turn a minute between the two shots.
            QPainter painter(&image);
            // A label the pane replaced is hidden until its deferred delete; only the part the pane's
            // scroll area shows is covered, not what lies over the chrome above or below it.
            for (QWidget* time : shown->findChildren<QWidget*>(u"lastChecked"_qs))
                if (time->isVisibleTo(shown))
                    painter.fillRect(time->visibleRegion().boundingRect().translated(time->mapTo(shown, QPoint())), Qt::black);
            return image;
        };
        for (const auto& [from, to] : {std::pair(kSchemes[0], kSchemes[1]), std::pair(kSchemes[1], kSchemes[0])}) {
            SCOPED_TRACE(std::string(from.name) + " to " + to.name);
            useScheme(from);
            const QPointer<QWidget> shown = open();
            ASSERT_TRUE(shown);
            const QImage before = shot(shown);
            useScheme(to);
            ASSERT_TRUE(settle());
            ASSERT_TRUE(shown);
            const QImage switched = shot(shown);
            EXPECT_NE(test::firstDifference(switched, before), "") << "the switch changed nothing";
            // The same made afresh in the new scheme.
            delete app->openWindow(identifier);
            QWidget* fresh = open();
            ASSERT_TRUE(fresh);
            EXPECT_EQ(test::firstDifference(switched, shot(fresh)), "");
            delete app->openWindow(identifier);
        }
    }
};

TEST_F(ThemedControlsTest, SettingsCheckBoxesSlidersAndButtonsReadInBothSchemes)
{
    for (const Scheme& scheme : kSchemes) {
        SCOPED_TRACE(scheme.name);
        useScheme(scheme);
        auto* settingsWindow = qobject_cast<SettingsWindow*>(app->openWindow(u"settings"_qs));
        ASSERT_TRUE(settingsWindow);
        settingsWindow->view()->selectTab(SettingsTab::appearance);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settingsWindow));
        auto* pane = settingsWindow->findChild<AppearanceSettingsPane*>();
        ASSERT_TRUE(pane && pane->isVisible());

        // An unticked check box: its box stands out from the pane at 3:1, and ticked it is the accent.
        QCheckBox* ratings = pane->showRatingsToggle();
        const bool wasChecked = ratings->isChecked();
        QSignalBlocker quiet(ratings);
        ratings->setChecked(false);
        const QColor behind = test::behindOf(ratings);
        QStyleOptionButton option;
        option.initFrom(ratings);
        const QRect box = ratings->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, ratings);
        EXPECT_GE(test::strongestContrast(test::shotOf(ratings), behind, box), 3.0) << "the unticked box";
        ratings->setChecked(true);
        const QImage ticked = test::shotOf(ratings);
        const QPoint fill(box.center().x(), box.top() + box.height() / 5); // above the check mark
        EXPECT_TRUE(test::closeColour(ticked.pixelColor(fill), accent(), 24)) << ticked.pixelColor(fill).name().toStdString();
        ratings->setChecked(wasChecked);

        // A slider's track reads beside its handle, on the side where the track is longest.
        QSlider* contrast = pane->contrastSlider();
        QStyleOptionSlider sliderOption;
        sliderOption.initFrom(contrast);
        sliderOption.orientation = contrast->orientation();
        sliderOption.minimum = contrast->minimum();
        sliderOption.maximum = contrast->maximum();
        sliderOption.sliderPosition = contrast->sliderPosition();
        sliderOption.sliderValue = contrast->value();
        const QRect handle = contrast->style()->subControlRect(QStyle::CC_Slider, &sliderOption, QStyle::SC_SliderHandle, contrast);
        const int trackX = handle.left() > contrast->width() - handle.right() ? handle.left() / 2
                                                                              : (handle.right() + contrast->width()) / 2;
        const QImage slider = test::shotOf(contrast);
        EXPECT_GE(test::strongestContrast(slider, test::behindOf(contrast), QRect(trackX - 2, 0, 5, slider.height())), 2.0)
            << "the track at x " << trackX;

        // "Background tint" (disabled for some presets) is drawn apart from its enabled look.
        QSlider* tint = pane->backgroundTintSlider();
        const auto [tintEnabled, tintDisabled] = test::enabledAndDisabled(tint);
        EXPECT_NE(tintEnabled, tintDisabled);
        EXPECT_LT(test::strongestContrast(tintDisabled, test::behindOf(tint)), test::strongestContrast(tintEnabled, test::behindOf(tint)));

        // A plain button of the window: its label reads at 4.5:1, and disabled it is drawn apart.
        settingsWindow->view()->selectTab(SettingsTab::playback);
        QCoreApplication::processEvents();
        QPushButton* openVisualizer = buttonNamed(settingsWindow, u"Open Visualizer\u2026"_qs);
        ASSERT_TRUE(openVisualizer && openVisualizer->isVisible());
        settingsWindow->view()->paneArea()->ensureWidgetVisible(openVisualizer);
        QCoreApplication::processEvents();
        EXPECT_GE(test::labelContrast(openVisualizer), 4.5);
        const auto [visualizerEnabled, visualizerDisabled] = test::enabledAndDisabled(openVisualizer);
        EXPECT_NE(visualizerEnabled, visualizerDisabled);
        EXPECT_LT(test::strongestContrast(visualizerDisabled, test::behindOf(openVisualizer)), test::strongestContrast(visualizerEnabled, test::behindOf(openVisualizer)));
        settingsWindow->close();
    }
}

// The prompt, the alert and the folder picker: the main action in the accent with its label on it,
// the other buttons plain with a label at 4.5:1, the picker titled and its tools in the theme's symbols.
TEST_F(ThemedControlsTest, ThePromptTheAlertAndTheFolderPickerTakeTheThemesButtons)
{
    for (const Scheme& scheme : kSchemes) {
        SCOPED_TRACE(scheme.name);
        useScheme(scheme);
        const QColor expected = accent();
        const auto expectProminent = [&](QPushButton* button) {
            ASSERT_TRUE(button);
            const QImage shot = test::shotOf(button);
            EXPECT_TRUE(test::closeColour(shot.pixelColor(5, shot.height() / 2), expected, 16))
                << button->text().toStdString() << ": " << shot.pixelColor(5, shot.height() / 2).name().toStdString();
            EXPECT_GE(test::labelContrast(button), 4.5) << button->text().toStdString();
        };

        // A card of the theme's, not a window in the window manager's frame: no title bar, minimise
        // or maximise; its hairline edge in the border colour; the theme's font.
        const auto expectCard = [&](QWidget* dialog) {
            EXPECT_FALSE(DialogChrome::framedByWindowManager(*dialog));
            const QImage shot = dialog->grab().toImage();
            const QColor edge = shot.pixelColor(0, shot.height() / 2);
            EXPECT_TRUE(test::closeColour(edge, dialog->palette().color(QPalette::Mid), 40)) << "edge " << edge.name().toStdString();
            for (QLabel* label : dialog->findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    EXPECT_EQ(label->font().family(), ThemeStyles::font(TextStyle::Body).family()) << label->text().toStdString();
        };
        bool prompted = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog && dialog->objectName() == u"PlaylistNamePrompt"_qs);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            prompted = true;
            expectCard(dialog);
            QLineEdit* field = dialog->findChild<QLineEdit*>(u"PlaylistNamePromptField"_qs);
            field->setText(u"Mix"_qs); // OK waits for a name
            expectProminent(buttonNamed(dialog, u"OK"_qs));
            QPushButton* cancel = buttonNamed(dialog, u"Cancel"_qs);
            ASSERT_TRUE(cancel);
            EXPECT_GE(test::labelContrast(cancel), 4.5);
            field->clearFocus();
            EXPECT_GE(test::strongestContrast(test::shotOf(field), test::behindOf(field), QRect(0, 0, field->width(), 2)), 1.8) << "the field's edge";
            dialog->reject();
        });
        EXPECT_FALSE(PlaylistNamePrompt::request(u"New Playlist"_qs, u"Name it."_qs, {}, window));
        EXPECT_TRUE(prompted);

        app->library().setLastError(u"The folder could not be read."_qs);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            scheduler.runDue();
            alert = window->findChild<QMessageBox*>(u"libraryErrorAlert"_qs);
            return alert && alert->isVisible();
        }, 5000));
        expectProminent(qobject_cast<QPushButton*>(alert->button(QMessageBox::Ok)));
        expectCard(alert);
        const QImage icon = alert->iconPixmap().toImage();
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(test::closeColour(icon.pixelColor(icon.width() * 3 / 10, icon.height() * 3 / 4), expected, 40))
            << "the warning symbol in the accent";
        alert->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->findChild<QMessageBox*>(u"libraryErrorAlert"_qs); }, 5000));

        const std::unique_ptr<QFileDialog> picker =
            LibraryFolderPicker::makeFolderDialog(window, QString::fromLatin1(LibraryFolderPicker::kTitle), root.path());
        EXPECT_EQ(picker->windowTitle(), u"Choose a Folder"_qs);
        picker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
        auto* buttons = picker->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons);
        for (QAbstractButton* button : buttons->buttons()) {
            if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
                expectProminent(qobject_cast<QPushButton*>(button));
            else
                EXPECT_GE(test::labelContrast(qobject_cast<QPushButton*>(button)), 4.5) << button->text().toStdString();
        }
        auto* back = picker->findChild<QToolButton*>(u"backButton"_qs);
        ASSERT_TRUE(back);
        const QImage chevron = back->icon().pixmap(16, 16).toImage();
        const QColor ink = picker->palette().color(QPalette::Active, QPalette::WindowText);
        bool inked = false;
        for (int y = 0; y < chevron.height() && !inked; ++y)
            for (int x = 0; x < chevron.width() && !inked; ++x)
                inked = chevron.pixelColor(x, y).alpha() > 200 && test::closeColour(chevron.pixelColor(x, y), ink, 30);
        EXPECT_TRUE(inked) << "the back tool in the theme's chevron";
        // A place named longer than the places column is elided within it, not cut at its edge.
        const QString longName = root.filePath(u"A Folder Named Far Longer Than The Places Column"_qs);
        ASSERT_TRUE(QDir().mkpath(longName));
        picker->setSidebarUrls({QUrl::fromLocalFile(root.path()), QUrl::fromLocalFile(longName)});
        auto* places = picker->findChild<QListView*>(u"sidebar"_qs);
        ASSERT_TRUE(places);
        ASSERT_TRUE(QTest::qWaitFor([&] { return places->model()->rowCount() == 2; }, 5000));
        for (int row = 0; row < 2; ++row) {
            const QRect item = places->visualRect(places->model()->index(row, 0));
            EXPECT_LE(item.right(), places->viewport()->width() - 1) << "place " << row;
        }
        EXPECT_EQ(places->horizontalScrollBar()->maximum(), 0);
        picker->reject();
    }
}

// A window left open across a light/dark switch paints as the same window opened in the new scheme,
// pixel for pixel, both ways: nothing in it keeps a colour, picture or style sheet of the old one.
TEST_F(ThemedControlsTest, AnOpenWindowSwitchedPaintsAsOneOpenedInTheNewScheme)
{
    // Padded titles: Metadata Review opens on a list of findings, not on its empty state.
    insertTracks(u"('/m/1.mp3', '  Harbour Lights ', 'The Velvet Engines', 'Coastline', 200), "
                 "('/m/2.mp3', 'Tidewater  ', 'The Velvet Engines', 'Coastline', 210)"_qs);

    // Settings on each of its panes, then each other window as it opens.
    for (const SettingsTab pane : {SettingsTab::appearance, SettingsTab::general, SettingsTab::playback, SettingsTab::kavroWidget,
                                   SettingsTab::services, SettingsTab::library, SettingsTab::kavroLibrarySync, SettingsTab::audioAnalysis,
                                   SettingsTab::metadata}) {
        SCOPED_TRACE("settings pane " + std::to_string(int(pane)));
        expectSwitchedPaintsAsFresh(u"settings"_qs, [pane](QWidget* opened) { return onPane(opened, pane); });
    }
    for (const QString& identifier : {u"parametricEQ"_qs, u"metadataPatchHistory"_qs, u"fixMetadata"_qs}) {
        SCOPED_TRACE(identifier.toStdString());
        expectSwitchedPaintsAsFresh(identifier, {});
    }
    // Metadata Review with a finding clicked: the list, its selected row and the finding's detail.
    SCOPED_TRACE("metadataReview");
    expectSwitchedPaintsAsFresh(u"metadataReview"_qs, [](QWidget* opened) -> QWidget* {
        auto* review = qobject_cast<MetadataReviewView*>(opened);
        if (!review)
            review = opened->findChild<MetadataReviewView*>();
        MetadataReviewFindingsList* list = review ? review->findingsList() : nullptr;
        if (!list || list->findings().size() < 2)
            return nullptr;
        const qsizetype row = list->findings().size() - 1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(int(row)).center());
        return review->selection() == list->findings()[row].id && review->detailArea()->isVisible() ? opened : nullptr;
    });
}

// Settings shows colours of their own for a folder's state and a notice: with each of them showing,
// Settings (and the folder's details sheet over it) switched paints as one opened in the new scheme.
TEST_F(ThemedControlsTest, AnOpenSettingsWindowSwitchedPaintsAsOneOpenedInTheNewSchemeWithEveryStateShowing)
{
    LibraryModel& model = app->library();
    // Rows tied to no folder (the notice); a hidden folder with a skipped file; a folder since gone from disk.
    insertTracks(u"('/elsewhere/1.mp3', 'Loose', 'Nobody', 'Nowhere', 100)"_qs);
    const QString jazzPath = root.filePath(u"media/Jazz"_qs);
    const QString gonePath = root.filePath(u"media/The Complete Recorded Works Of The Northern Provinces Orchestra And Choir"_qs);
    for (const QString& path : {jazzPath, gonePath}) {
        ASSERT_TRUE(QDir().mkpath(path));
        test::makeAudioFiles(QDir(path), {{u"1.mp3"_qs, u"sine=frequency=440:duration=0.3"_qs, {u"-metadata"_qs, u"title=Song"_qs}}});
        if (path == jazzPath) {
            QFile notes(path + u"/notes.mp3"_qs);
            ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("These are my notes, not music.\n") > 0);
        }
        ASSERT_TRUE(addFolder(path));
    }
    const auto folderAt = [&](const QString& path) -> std::optional<LibraryFolderRoot> {
        for (const LibraryFolderRoot& folder : model.libraryFolders())
            if (QDir::cleanPath(folder.pathPrefix) == QDir::cleanPath(path))
                return folder;
        return std::nullopt;
    };
    ASSERT_TRUE(folderAt(jazzPath) && folderAt(gonePath));
    model.setLibraryFolderVisible(folderAt(jazzPath)->id, false);
    ASSERT_TRUE(QDir(gonePath).removeRecursively());
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return !model.indexing.isIndexing() && !folderAt(jazzPath)->isVisible
            && model.indexingFailureCountsByFolder().value(folderAt(jazzPath)->id) >= 1 && model.unassignedIndexedTrackCount() >= 1;
    }, 60000));
    // The skipped file's alert went up over the main window; read, it goes.
    for (QMessageBox* alert : window->findChildren<QMessageBox*>(u"libraryErrorAlert"_qs))
        alert->done(QMessageBox::Ok);

    const auto libraryPane = [](QWidget* opened) { return qobject_cast<LibraryFolderSettingsPane*>(onPane(opened, SettingsTab::library)); };
    // The Library pane with the hidden folder's row selected.
    {
        SCOPED_TRACE("the Library pane");
        expectSwitchedPaintsAsFresh(u"settings"_qs, [&](QWidget* opened) -> QWidget* {
            LibraryFolderSettingsPane* pane = libraryPane(opened);
            QWidget* row = pane ? pane->folderRow(folderAt(jazzPath)->id) : nullptr;
            if (!row)
                return nullptr;
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, 2));
            QCoreApplication::sendPostedEvents();
            return pane->folderRow(folderAt(gonePath)->id) && pane->findChild<QWidget*>(u"FolderNotFound"_qs) ? opened : nullptr;
        });
    }
    // Each folder's details sheet over the pane: hidden with a skipped file, and not found on disk.
    for (const QString& path : {jazzPath, gonePath}) {
        SCOPED_TRACE("the details of " + path.toStdString());
        expectSwitchedPaintsAsFresh(u"settings"_qs, [&](QWidget* opened) -> QWidget* {
            LibraryFolderSettingsPane* pane = libraryPane(opened);
            if (!pane)
                return nullptr;
            pane->openFolderDetailsSheet(*folderAt(path));
            return pane->detailsSheet();
        });
    }
}

// An alert open across a light/dark switch paints as one put up in the new scheme, both ways: its
// symbol, its text and its buttons.
TEST_F(ThemedControlsTest, AnOpenAlertSwitchedPaintsAsOnePutUpInTheNewScheme)
{
    const auto putUp = [&]() -> QMessageBox* {
        app->library().setLastError(u"The folder could not be read."_qs);
        QMessageBox* alert = nullptr;
        const bool shown = QTest::qWaitFor([&] {
            scheduler.runDue();
            alert = window->findChild<QMessageBox*>(u"libraryErrorAlert"_qs);
            return alert && alert->isVisible();
        }, 5000);
        return shown && QTest::qWaitForWindowExposed(alert) ? alert : nullptr;
    };
    const auto takeDown = [&](QMessageBox* alert) {
        alert->button(QMessageBox::Ok)->click();
        return QTest::qWaitFor([&] { return !window->findChild<QMessageBox*>(u"libraryErrorAlert"_qs); }, 5000);
    };
    for (const auto& [from, to] : {std::pair(kSchemes[0], kSchemes[1]), std::pair(kSchemes[1], kSchemes[0])}) {
        SCOPED_TRACE(std::string(from.name) + " to " + to.name);
        useScheme(from);
        const QPointer<QMessageBox> alert = putUp();
        ASSERT_TRUE(alert);
        const QImage before = test::comparableShot(alert);
        useScheme(to);
        ASSERT_TRUE(alert);
        const QImage switched = test::comparableShot(alert);
        EXPECT_NE(test::firstDifference(switched, before), "") << "the switch changed nothing";
        ASSERT_TRUE(takeDown(alert));
        QMessageBox* fresh = putUp();
        ASSERT_TRUE(fresh);
        EXPECT_EQ(test::firstDifference(switched, test::comparableShot(fresh)), "");
        ASSERT_TRUE(takeDown(fresh));
    }
}


// The crash report's save dialog left open across a light/dark switch (the desktop's scheme may
// change under it) draws its symbols in the new scheme: its tools stand out from what they sit on,
// and it paints as the same dialog opened in the new scheme, folder icons and all.
TEST_F(ThemedControlsTest, TheCrashReportSaveDialogSwitchedWhileOpenPaintsAsOneOpenedInTheNewScheme)
{
    const QString folder = root.filePath(u"reports"_qs);
    ASSERT_TRUE(QDir().mkpath(folder + u"/Older"_qs));
    QFile earlier(folder + u"/Kavro-Crash-Report-20261102-091530.zip"_qs);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly) && earlier.write("x") == 1);
    earlier.close();
    for (const auto& [from, to] : {std::pair(kSchemes[0], kSchemes[1]), std::pair(kSchemes[1], kSchemes[0])}) {
        SCOPED_TRACE(std::string(from.name) + " to " + to.name);
        useScheme(from);
        QWidget* opened = app->openWindow(u"settings"_qs);
        ASSERT_TRUE(opened && QTest::qWaitForWindowExposed(opened));
        auto* general = qobject_cast<GeneralSettingsPane*>(onPane(opened, SettingsTab::general));
        ASSERT_TRUE(general);
        // Opened from Settings, in the folder of earlier reports; the second time already in the new scheme.
        std::vector<QImage> shots;
        for (const bool switchWhileOpen : {true, false}) {
            QTimer::singleShot(0, [&, switchWhileOpen] {
                QFileDialog* dialog = nullptr;
                QListView* list = nullptr;
                const bool shown = QTest::qWaitFor([&] {
                    dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    return dialog && dialog->isVisible();
                }, 5000);
                if (shown) {
                    // By way of its parent, so that both openings have somewhere to go back to.
                    dialog->setDirectory(root.path());
                    dialog->setDirectory(folder);
                    list = dialog->findChild<QListView*>(u"listView"_qs);
                }
                const bool listed = shown && QTest::qWaitForWindowExposed(dialog) && QTest::qWaitFor([&] {
                    return list && list->model() && list->model()->rowCount(list->rootIndex()) == 2;
                }, 5000);
                if (listed && switchWhileOpen)
                    useScheme(to);
                if (listed && settle()) {
                    for (const char* name : {"toParentButton", "newFolderButton", "listModeButton"}) {
                        auto* tool = dialog->findChild<QToolButton*>(QString::fromLatin1(name));
                        ASSERT_TRUE(tool) << name;
                        EXPECT_GE(test::strongestContrast(test::shotOf(tool), test::behindOf(tool)), 3.0) << name;
                    }
                    QImage shot = test::comparableShot(dialog);
                    // What differs between two openings: the name made from the time, the count of breadcrumbs.
                    QPainter painter(&shot);
                    for (const char* name : {"fileNameEdit", "crashReportPreview"})
                        if (auto* changing = dialog->findChild<QWidget*>(QString::fromLatin1(name)))
                            painter.fillRect(QRect(changing->mapTo(dialog, QPoint()), changing->size()), Qt::black);
                    shots.push_back(shot);
                }
                if (dialog)
                    dialog->reject();
            });
            general->exportReportButton()->click();
        }
        ASSERT_EQ(shots.size(), 2u);
        EXPECT_EQ(test::firstDifference(shots[0], shots[1]), "");
        delete app->openWindow(u"settings"_qs);
    }
}
