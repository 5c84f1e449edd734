// The settings window's widget tab: what shows while the widget is off or on, what each control
// stores, when the pane asks the widget to open for a look, and the display list over fixed screens.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Settings/KavroWidgetSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QTest>

using namespace kavro;
namespace Prefs = PlaybackFlowPreferences;

namespace {

// Drives the widget settings pane through its real controls and checks three things: what is
// visible, what lands in the settings store, and how far a stored preview counter has moved. Most
// tests open the pane inside a full settings window built by the fixture; the display test builds
// the pane alone, so that it can hand it a fixed list of screens. Pane and tests share one
// settings object, so a test can store a value before opening to set the pane's starting state and
// read it back after a click. Counter checks compare against a value read just before the action,
// because opening the pane with the widget on also raises it.
QString paneKey(QStringView key) { return key.toString(); }

// A screen list the test controls. A test may fill the list directly before a pane exists; once a
// pane is listening, changes have to go through set(), which is what emits the signal.
class PaneFixedScreens final : public FlowWidgetScreenSource {
public:
    QList<FlowWidgetScreen> list;
    QList<FlowWidgetScreen> screens() const override { return list; }
    void set(QList<FlowWidgetScreen> screens)
    {
        // The list is replaced before the signal goes out, so a listener that calls screens() from
        // its slot reads the new screens.
        list = std::move(screens);
        Q_EMIT changed();
    }
};

// Builds the engine, model and format store that a SettingsWindow needs, and leaves opening the
// window to each test, so that settings can be stored first.
class WidgetPaneTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        model = std::make_unique<LibraryModel>(scheduler);
        formats = std::make_unique<PlaybackFormatPreferencesStore>(settings);
    }
    void TearDown() override
    {
        // The window was built over the model and the engine, so it is destroyed before them.
        window.reset();
        model.reset();
        engine.reset();
        TemporaryLibraryTest::TearDown();
    }
    // The settings window as the widget's settings button opens it: on the widget tab.
    KavroWidgetSettingsPane* openWidgetTab()
    {
        // Stored before the window is constructed, so that it comes up on the widget tab. The cast
        // at the end yields null if another pane is showing.
        settings.setBool(paneKey(Prefs::focusSettingsTabKey), true);
        window = std::make_unique<SettingsWindow>(*model, *engine, settings, *formats);
        window->show();
        // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return qobject_cast<KavroWidgetSettingsPane*>(window->view()->pane());
    }
    // The counter of preview requests. A key that was never written reads as 0, so the first
    // request can be told from none.
    qint64 nonce() const { return settings.intValue(paneKey(Prefs::barWidthPreviewNonceKey)).value_or(0); }
    void pick(QComboBox* box, const QString& text)
    {
        // A missing text gives -1 and stops this helper only; the calling test carries on.
        const int index = box->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
        // emitted by hand to make the pick look like one.
        Q_EMIT box->activated(index);
    }

    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackFormatPreferencesStore> formats;
    std::unique_ptr<SettingsWindow> window;
};

TEST_F(WidgetPaneTest, OffShowsOnlyTheSwitchAndSwitchingOnShowsTheRestInPlace)
{
    KavroWidgetSettingsPane* pane = openWidgetTab();
    ASSERT_TRUE(pane);
    EXPECT_EQ(nonce(), 0) << "opening with the widget off asks for no preview";
    EXPECT_TRUE(pane->enabledToggle()->isVisible());
    EXPECT_FALSE(pane->optionsSections()->isVisible());
    bool footer = false;
    for (QLabel* label : pane->findChildren<QLabel*>())
        footer |= label->isVisible() && label->text() == u"A floating playback control on the screen while a track is loaded."_qs;
    EXPECT_TRUE(footer);

    QTest::mouseClick(pane->enabledToggle(), Qt::LeftButton, {}, pane->enabledToggle()->rect().center());
    EXPECT_EQ(settings.boolValue(paneKey(Prefs::enabledKey)), true);
    EXPECT_TRUE(pane->optionsSections()->isVisible());
    // The labels are gathered in child order and compared as a list, so a missing, repeated or
    // reordered header fails.
    QStringList headers;
    for (QLabel* label : pane->optionsSections()->findChildren<QLabel*>())
        if (label->isVisible() && (label->text() == u"Placement"_qs || label->text() == u"Peek"_qs || label->text() == u"When open"_qs))
            headers.append(label->text());
    EXPECT_EQ(headers, (QStringList{u"Placement"_qs, u"Peek"_qs, u"When open"_qs}));
    EXPECT_EQ(pane->edgePicker()->currentText(), u"Top center"_qs);
    EXPECT_EQ(pane->displayPicker()->itemText(0), u"Main screen"_qs);
    EXPECT_TRUE(pane->barWidthRows()->isVisible());
    EXPECT_FALSE(pane->cardWidthRows()->isVisible());
    // The sliders hold tenths of the stored width: 3600 stands for 360.0, shown here without the
    // test having stored a width.
    EXPECT_EQ(pane->barWidthSlider()->value(), 3600);

    // Off again: the sections go, their values stay.
    settings.setString(paneKey(Prefs::anchorKey), u"bottomLeading"_qs);
    pane->enabledToggle()->click();
    EXPECT_FALSE(pane->optionsSections()->isVisible());
    EXPECT_EQ(settings.stringValue(paneKey(Prefs::anchorKey)), u"bottomLeading"_qs);

    // Reopened with the widget on: one preview request.
    settings.setBool(paneKey(Prefs::enabledKey), true);
    // Read after the switch is stored, so the difference counts only the reopening.
    const qint64 before = nonce();
    // The old window goes first; otherwise openWidgetTab would build the second while the first is
    // still alive. The pane pointer is dangling from here on.
    window.reset();
    openWidgetTab();
    EXPECT_EQ(nonce(), before + 1);
}

TEST_F(WidgetPaneTest, CollapsedStylesStoreTheirStartingWidthAndSpanTheirRange)
{
    settings.setBool(paneKey(Prefs::enabledKey), true);
    KavroWidgetSettingsPane* pane = openWidgetTab();
    // Taken after opening, which makes a request of its own.
    const qint64 opened = nonce();
    struct Case {
        QString title;
        double stored;
        int minimum, maximum;
    };
    // Each pick stores the low end of its own range: 160 against 1600 to 4000, then 40 against 400
    // to 1200. The second pick starts from a stored 160, so getting 40 shows the width is reset,
    // not clamped to 120.
    for (const Case& c : {Case{u"Artwork & scrolling track"_qs, 160, 1600, 4000}, Case{u"Minimal bar"_qs, 40, 400, 1200}}) {
        pick(pane->collapsedStylePicker(), c.title);
        EXPECT_EQ(settings.doubleValue(paneKey(Prefs::collapsedBarWidthKey)), c.stored) << c.title.toStdString();
        EXPECT_EQ(pane->collapsedWidthSlider()->minimum(), c.minimum) << c.title.toStdString();
        EXPECT_EQ(pane->collapsedWidthSlider()->maximum(), c.maximum) << c.title.toStdString();
    }
    // Relies on the minimal bar, the loop's last case, still being selected: 1005 lies inside 400
    // to 1200 and is stored as 100.5, not rounded to a whole width.
    pane->collapsedWidthSlider()->setValue(1005);
    EXPECT_DOUBLE_EQ(settings.doubleValue(paneKey(Prefs::collapsedBarWidthKey)).value_or(0), 100.5) << "continuous";
    EXPECT_EQ(nonce(), opened) << "the collapsed controls never ask for a preview";

    pane->alwaysExpandedToggle()->click();
    EXPECT_EQ(settings.boolValue(paneKey(Prefs::alwaysExpandedKey)), true);
    EXPECT_FALSE(pane->collapsedRows()->isVisible());
    EXPECT_TRUE(pane->alwaysExpandedToggle()->isVisible());
}

TEST_F(WidgetPaneTest, OpenLookChangesAskForAPreviewOnEveryChange)
{
    settings.setBool(paneKey(Prefs::enabledKey), true);
    settings.setDouble(paneKey(Prefs::cardWidthKey), 900); // out of range: shown clamped
    KavroWidgetSettingsPane* pane = openWidgetTab();
    qint64 before = nonce();
    pick(pane->expandedStylePicker(), u"Card"_qs);
    EXPECT_EQ(settings.stringValue(paneKey(Prefs::expandedStyleKey)), u"card"_qs);
    EXPECT_EQ(nonce(), before + 1);
    EXPECT_TRUE(pane->cardWidthRows()->isVisible());
    EXPECT_FALSE(pane->barWidthRows()->isVisible());
    EXPECT_EQ(pane->cardWidthCaption()->text(),
              u"Artwork, title, artist, and controls stay centered. Width changes the card and cover size. "
              "The widget opens while you adjust this slider."_qs);
    // 900 would be 9000 on the slider, so it sits at its maximum, 2800. Showing the clamped value
    // must not write it back.
    EXPECT_EQ(pane->cardWidthSlider()->value(), 2800);
    EXPECT_EQ(settings.doubleValue(paneKey(Prefs::cardWidthKey)), 900.0) << "stored clamped only once moved";

    // Dragged down and back to the end: every change stores and asks again.
    QSlider* slider = pane->cardWidthSlider();
    slider->setFocus();
    before = nonce();
    // The slider starts at its maximum, where End alone would change nothing and leave 900 stored.
    // Three steps down and the jump back make four changes, hence four requests.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(slider, Qt::Key_PageDown);
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(settings.doubleValue(paneKey(Prefs::cardWidthKey)), 280.0);
    EXPECT_EQ(nonce(), before + 4);

    pick(pane->expandedStylePicker(), u"Playback bar"_qs);
    EXPECT_TRUE(pane->barWidthRows()->isVisible());
    EXPECT_EQ(pane->barWidthCaption()->text(),
              u"Controls and artwork stay the same size; only the title and artist space changes. "
              "The minibar opens while you adjust this slider."_qs);
    // Read again because the style pick above makes a request too.
    before = nonce();
    pane->barWidthSlider()->setValue(2400);
    EXPECT_EQ(settings.doubleValue(paneKey(Prefs::expandedBarWidthKey)), 240.0);
    EXPECT_EQ(nonce(), before + 1);
}

TEST_F(WidgetPaneTest, StoredTextsThatNameNoCaseSelectNothing)
{
    settings.setBool(paneKey(Prefs::enabledKey), true);
    settings.setString(paneKey(Prefs::anchorKey), u"middle"_qs);
    settings.setString(paneKey(Prefs::collapsedStyleKey), u"ticker"_qs);
    settings.setDouble(paneKey(Prefs::collapsedBarWidthKey), 300);
    KavroWidgetSettingsPane* pane = openWidgetTab();
    EXPECT_EQ(pane->edgePicker()->currentIndex(), -1);
    EXPECT_EQ(pane->collapsedStylePicker()->currentIndex(), -1);
    // 300 would be 3000, which fits the artwork style's 1600 to 4000. Ending at 1200 shows that an
    // unknown style gets the minimal bar's range.
    EXPECT_EQ(pane->collapsedWidthSlider()->value(), 1200) << "a minimal bar's range";
    pick(pane->edgePicker(), u"Bottom right"_qs);
    EXPECT_EQ(settings.stringValue(paneKey(Prefs::anchorKey)), u"bottomTrailing"_qs);
}

TEST_F(WidgetPaneTest, DisplayListFollowsTheScreensAndFallsBackToTheMainScreen)
{
    settings.setBool(paneKey(Prefs::enabledKey), true);
    // Declared before the pane, so it outlives it.
    PaneFixedScreens screens;
    // Both screens share a name, so only the size tells their labels apart. The label takes it
    // from the first rectangle: 1920×1080, not the 1040 high second one.
    const FlowWidgetScreen left{11, u"Dell U2720Q"_qs, QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true};
    const FlowWidgetScreen right{22, u"Dell U2720Q"_qs, QRect(1920, 0, 2560, 1440), QRect(1920, 0, 2560, 1440), false};
    screens.list = {left, right};
    settings.setInt(paneKey(Prefs::displayIDKey), 99); // a screen unplugged since
    KavroWidgetSettingsPane pane(settings, screens);
    pane.show();
    QStringList labels;
    for (int i = 0; i < pane.displayPicker()->count(); ++i)
        labels.append(pane.displayPicker()->itemText(i));
    EXPECT_EQ(labels, (QStringList{u"Main screen"_qs, u"Dell U2720Q · 1920×1080 (main)"_qs, u"Dell U2720Q · 2560×1440"_qs}));
    // 99 matches neither 11 nor 22, so the stored id becomes 0, the value that goes with the "Main
    // screen" entry.
    EXPECT_EQ(settings.intValue(paneKey(Prefs::displayIDKey)), 0) << "a gone display resets on the refresh";

    pick(pane.displayPicker(), u"Dell U2720Q · 2560×1440"_qs);
    EXPECT_EQ(settings.intValue(paneKey(Prefs::displayIDKey)), 22);

    // Drops the screen just picked. The checks follow with no event loop in between, so the pane
    // has to rebuild its list and reset the stored id within the signal itself.
    screens.set({left});
    EXPECT_EQ(pane.displayPicker()->count(), 2);
    EXPECT_EQ(pane.displayPicker()->currentText(), u"Main screen"_qs);
    EXPECT_EQ(settings.intValue(paneKey(Prefs::displayIDKey)), 0);
}

} // namespace
