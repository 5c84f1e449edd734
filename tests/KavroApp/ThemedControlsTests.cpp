// The application style draws the controls in the theme: the running app's Settings window, its
// playlist name prompt, its error alert and its folder picker, read from their pixels in the light
// and the dark scheme. Edges read against what they sit on, labels reach 4.5:1, the main action is
// the accent, and a disabled control is drawn apart from the enabled one.
#include "KavroApp/Indexing/LibraryFolderPicker.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"
#include "KavroApp/MetadataTools/MetadataFixNavigatorWindow.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingDetailPanel.h"
#include "KavroApp/MetadataTools/MetadataReviewFindingsList.h"
#include "KavroApp/MetadataTools/MetadataReviewView.h"
#include "KavroApp/Settings/AppearanceSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "tests/KavroApp/PixelReads.h"
#include "tests/KavroApp/RunningAppTest.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <tuple>
#include <vector>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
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

        bool prompted = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog && dialog->objectName() == u"PlaylistNamePrompt"_qs);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            prompted = true;
            expectProminent(buttonNamed(dialog, u"OK"_qs));
            QPushButton* cancel = buttonNamed(dialog, u"Cancel"_qs);
            ASSERT_TRUE(cancel);
            EXPECT_GE(test::labelContrast(cancel), 4.5);
            QLineEdit* field = dialog->findChild<QLineEdit*>(u"PlaylistNamePromptField"_qs);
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
        picker->reject();
    }
}

// A window left open across a light/dark switch paints as the same window opened in the new scheme,
// pixel for pixel, both ways: nothing in it keeps a colour, picture or style sheet of the old one.
TEST_F(ThemedControlsTest, AnOpenWindowSwitchedPaintsAsOneOpenedInTheNewScheme)
{
    // Padded titles: Metadata Review opens on a list of findings, not on its empty state.
    QProcess sqlite;
    sqlite.start(u"sqlite3"_qs, {u"-batch"_qs, KavroAppStorage::applicationSupportDirectory(false) + u"/library.sqlite"_qs,
                                 u"INSERT INTO tracks (path, title, artist, album, duration_seconds) VALUES "
                                 "('/m/1.mp3', '  Harbour Lights ', 'The Velvet Engines', 'Coastline', 200), "
                                 "('/m/2.mp3', 'Tidewater  ', 'The Velvet Engines', 'Coastline', 210)"_qs});
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();

    // Each window as it opens; Settings on each of its panes.
    struct Case {
        QString identifier;
        std::optional<SettingsTab> pane;
    };
    std::vector<Case> cases;
    for (const SettingsTab pane : {SettingsTab::appearance, SettingsTab::general, SettingsTab::playback, SettingsTab::kavroWidget,
                                   SettingsTab::services, SettingsTab::library, SettingsTab::kavroLibrarySync, SettingsTab::audioAnalysis,
                                   SettingsTab::metadata})
        cases.push_back({u"settings"_qs, pane});
    for (const QString& identifier : {u"parametricEQ"_qs, u"metadataPatchHistory"_qs, u"fixMetadata"_qs, u"metadataReview"_qs})
        cases.push_back({identifier, std::nullopt});
    const auto shotOfWindow = [this](const Case& c) {
        QWidget* opened = app->openWindow(c.identifier);
        if (!opened || !QTest::qWaitForWindowExposed(opened))
            return QImage();
        if (auto* settingsWindow = qobject_cast<SettingsWindow*>(opened); settingsWindow && c.pane)
            settingsWindow->view()->selectTab(*c.pane);
        // Fix Metadata scans and reads its repairs as it opens, the change history reads its batches
        // (its Refresh is disabled meanwhile): shot with their results laid out.
        auto* fix = qobject_cast<MetadataFixNavigatorWindow*>(opened);
        if (!QTest::qWaitFor([&] {
                scheduler.runDue();
                return !app->library().metadataScanning() && !app->library().metadataPatchHistoryLoading()
                    && !(fix && fix->state().repairPrefetchInFlight());
            }, 5000))
            return QImage();
        QCoreApplication::processEvents();
        // Metadata Review with a finding clicked: the list, its selected row and the finding's detail.
        if (c.identifier == u"metadataReview") {
            auto* review = opened->findChild<MetadataReviewView*>();
            if (!review)
                review = qobject_cast<MetadataReviewView*>(opened);
            MetadataReviewFindingsList* list = review ? review->findingsList() : nullptr;
            if (!list || list->findings().size() < 2)
                return QImage();
            const qsizetype row = list->findings().size() - 1;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(int(row)).center());
            if (review->selection() != list->findings()[row].id || !review->detailArea()->isVisible())
                return QImage();
            QCoreApplication::processEvents();
        }
        return test::comparableShot(opened);
    };
    for (const Case& c : cases)
        for (const auto& [from, to] : {std::pair(kSchemes[0], kSchemes[1]), std::pair(kSchemes[1], kSchemes[0])}) {
            SCOPED_TRACE(c.identifier.toStdString() + (c.pane ? " pane " + std::to_string(int(*c.pane)) : std::string()) + ", "
                         + from.name + " to " + to.name);
            useScheme(from);
            const QImage before = shotOfWindow(c);
            ASSERT_FALSE(before.isNull());
            useScheme(to);
            const QImage switched = shotOfWindow(c);
            EXPECT_NE(test::firstDifference(switched, before), "") << "the switch changed nothing";
            // The same window made afresh in the new scheme.
            delete app->openWindow(c.identifier);
            const QImage fresh = shotOfWindow(c);
            EXPECT_EQ(test::firstDifference(switched, fresh), "");
            delete app->openWindow(c.identifier);
        }
}
