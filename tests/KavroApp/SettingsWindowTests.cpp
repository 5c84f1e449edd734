// The settings window: tabs and focus keys, the pane blocks, the playback and metadata panes, the
// output picker over a fake device list, and the format preferences as another program reads them.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Settings/MetadataSettingsPane.h"
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "KavroApp/Settings/PlaybackSettingsPane.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Settings/KavroLibrarySyncSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "Playback/Engine/PlaybackCrossfadePreferences.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QSlider>

using namespace kavro;

namespace {

class SettingsWindowTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the engine and the format store below are handed the
        // inherited settings.
        TemporaryLibraryTest::SetUp();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        model = std::make_unique<LibraryModel>(scheduler);
        formats = std::make_unique<PlaybackFormatPreferencesStore>(settings);
    }
    void TearDown() override
    {
        // Model and engine go in the reverse of the order they were made in, while the base
        // fixture is still set up.
        model.reset();
        engine.reset();
        TemporaryLibraryTest::TearDown();
    }
    std::unique_ptr<SettingsWindow> window()
    {
        // Each call builds a new window over the same store and engine, so a test can change
        // settings between two windows and see what the second makes of them. The caller owns the
        // window and has to drop it before TearDown resets the model and engine it refers to.
        return std::make_unique<SettingsWindow>(*model, *engine, settings, *formats);
    }
    // The engine takes the new list at its next main-thread turn.
    void plug(QList<AudioDeviceInfo> list)
    {
        devices.setDevices(std::move(list));
        scheduler.runDue();
    }
    // The id stays raw bytes and the name is read as Latin-1, so a literal with characters beyond
    // Latin-1 would come out wrong.
    static AudioDeviceInfo device(const char* id, const char* name) { return {QByteArray(id), QString::fromLatin1(name)}; }

    // Output, scheduler and devices are declared before the pointers: members are destroyed in
    // reverse order, so whatever the engine, model or store still refers to outlives them even
    // when a test ends early.
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackFormatPreferencesStore> formats;
};

TEST_F(SettingsWindowTest, NineTabsAndTheFocusKeysChooseTheFirstOneShown)
{
    {
        // This window has a scope of its own and is gone before the cases below build theirs.
        auto w = window();
        EXPECT_EQ(w->size(), QSize(560, 440));
        EXPECT_EQ(w->minimumSize(), w->maximumSize()) << "fixed size";
        QStringList labels;
        for (QAbstractButton* row : w->view()->sidebarRows())
            labels.append(row->text());
        // The order matters beyond the look: the next test clicks rows by index, where 2 is
        // Playback, 6 Sync, 7 Analysis and 8 Metadata. A tab added in the middle shifts those
        // numbers.
        EXPECT_EQ(labels, (QStringList{u"Appearance"_qs, u"General"_qs, u"Playback"_qs, u"Kavro widget"_qs, u"Services"_qs,
                                       u"Library"_qs, u"Sync"_qs, u"Analysis"_qs, u"Metadata"_qs}));
        EXPECT_TRUE(isSettingsWindow(w.get()));
    }

    struct Case {
        const char* name;
        QStringList keysSet;
        SettingsTab shown;
    };
    // With no key set the window opens on the first tab, Appearance.
    const Case cases[] = {
        {"none", {}, SettingsTab::appearance},
        {"widget", {SettingsFocusKeys::kavroWidget}, SettingsTab::kavroWidget},
        {"analysis", {SettingsFocusKeys::audioAnalysis}, SettingsTab::audioAnalysis},
        {"widget and sync: the last wins", {SettingsFocusKeys::kavroWidget, SettingsFocusKeys::kavroLibrarySync},
         SettingsTab::kavroLibrarySync},
    };
    for (const Case& c : cases) {
        for (const QString& key : c.keysSet)
            settings.setBool(key, true);
        // Made anew for each case, so the tab chosen in one case cannot carry over into the next.
        auto w = window();
        w->show();
        EXPECT_EQ(w->view()->selectedTab(), c.shown) << c.name;
        // All three keys are looked at in every case, not just the ones it set. A removed key and
        // a stored false both count as cleared.
        for (const QString& key : {SettingsFocusKeys::kavroWidget, SettingsFocusKeys::audioAnalysis, SettingsFocusKeys::kavroLibrarySync})
            EXPECT_FALSE(settings.boolValue(key).value_or(false)) << c.name << ": " << key.toStdString() << " cleared";
        // A key set while showing waits for the next showing.
        settings.setBool(SettingsFocusKeys::audioAnalysis, true);
        EXPECT_EQ(w->view()->selectedTab(), c.shown) << c.name;
        // Left in place, the key would still be set when the next case shows its window, and the
        // widget case, say, would run with two keys instead of one.
        settings.remove(SettingsFocusKeys::audioAnalysis);
    }
}

TEST_F(SettingsWindowTest, ATabClickBuildsOnlyItsPaneAndATallPaneScrolls)
{
    auto w = window();
    w->show();
    w->view()->sidebarRows()[2]->click();
    EXPECT_EQ(w->view()->selectedTab(), SettingsTab::playback);
    EXPECT_TRUE(qobject_cast<PlaybackSettingsPane*>(w->view()->pane()));
    // An object handed to deleteLater() stays among its parent's children until the deferred
    // delete is delivered. Delivering it here keeps a replaced pane from being counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->findChildren<PlaybackSettingsPane*>().size(), 1);
    QScrollArea* area = w->view()->paneArea();
    // The height the pane asks for is compared with the viewport, not with the window, since the
    // viewport is what decides whether there is anything to scroll.
    EXPECT_GT(area->widget()->sizeHint().height(), area->viewport()->height()) << "the playback pane is taller than the window";
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);

    w->view()->sidebarRows()[8]->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Leaving the tab destroys its pane instead of hiding it, so state that must last has to be in
    // the settings or the model.
    EXPECT_TRUE(w->findChildren<PlaybackSettingsPane*>().isEmpty());
    w->view()->sidebarRows()[6]->click();
    EXPECT_TRUE(qobject_cast<KavroLibrarySyncSettingsPane*>(w->view()->pane()));
    w->view()->sidebarRows()[7]->click();
    EXPECT_EQ(w->view()->pane()->findChild<QLabel*>()->text(), u"Analysis"_qs) << "a titled, empty pane";
}

TEST_F(SettingsWindowTest, SettingsWindowIsRecognisedByClassOrTitle)
{
    QWidget plain;
    // A plain QWidget is not of the window's class, so the title alone decides here. The second
    // title shows that case and surrounding white space, the line break included, are ignored; a
    // null title matches nothing.
    const std::pair<QString, bool> titles[] = {{u"Music"_qs, false}, {u"  Kavro SETTINGS \n"_qs, true}, {{}, false}};
    for (const auto& [title, expected] : titles) {
        plain.setWindowTitle(title);
        EXPECT_EQ(isSettingsWindow(&plain), expected) << title.toStdString();
    }
    EXPECT_FALSE(isSettingsWindow(nullptr));
}

TEST_F(SettingsWindowTest, HeadersShowTheHelpIconOnlyWithHelpAndItsPopupFollowsThePointer)
{
    // A missing help text and a null one both leave the header without a button, so callers can
    // pass on an absent help string without testing it first.
    EXPECT_FALSE(SettingsSectionHeader(u"A"_qs).infoButton());
    EXPECT_FALSE(SettingsSectionHeader(u"A"_qs, QString()).infoButton());
    SettingsSectionHeader header(u"A"_qs, u"Help"_qs);
    ASSERT_TRUE(header.infoButton());
    EXPECT_EQ(header.infoButton()->size(), QSize(18, 18));
    EXPECT_EQ(header.infoButton()->accessibleName(), u"More information"_qs);
    EXPECT_EQ(header.infoButton()->accessibleDescription(), u"Help"_qs);

    header.show();
    SettingsInfoButton* info = header.infoButton();
    // The events are sent straight to the button, so the result does not depend on where the real
    // pointer is or on the platform delivering a hover.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(info, &enter);
    ASSERT_TRUE(info->popup());
    EXPECT_TRUE(info->popup()->isVisible());
    EXPECT_GE(info->popup()->width(), 180 + 28) << "a one-word help still gets the minimum width";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(info, &leave);
    EXPECT_FALSE(info->popup()->isVisible());

    // Two hundred times five characters make a text of 1000, far more than fits on a line at the
    // greatest width, so the popup has to wrap.
    SettingsInfoButton longHelp(QString(u"word "_qs).repeated(200));
    // Opens the popup without a header, a shown button or an enter event.
    longHelp.setShowTooltip(true);
    EXPECT_EQ(longHelp.popup()->width(), 360 + 28) << "capped, growing in height instead";
    EXPECT_GT(longHelp.popup()->height(), 100);
}

TEST(PlaybackCrossfadePreferences, StoredSecondsShowAsTheNearestPreset)
{
    // The presets are 3, 5 and 8 seconds. A tie goes to the shorter one: 4 is one away from both 3
    // and 5 and gives 3. 6 is nearer to 5, 7 nearer to 8. Values past either end, such as -4 or
    // 600, land on the end preset.
    const std::pair<int, int> cases[] = {{1, 3}, {2, 3}, {3, 3}, {4, 3},  {5, 5},  {6, 5},  {7, 8},   {8, 8},
                                         {9, 8}, {10, 8}, {11, 8}, {12, 8}, {0, 3},  {-4, 3}, {13, 8}, {600, 8}};
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(PlaybackCrossfadePreferences::clampedCrossfadeSeconds(stored), shown) << stored;
}

TEST_F(SettingsWindowTest, PlaybackPaneShowsTheDefaultsAndWritesItsKeys)
{
    PlaybackSettingsPane pane(*model, *engine, settings, *formats);
    // isVisible() is false for any child of a hidden parent, so without this call the checks for
    // hidden controls would pass whatever the pane did.
    pane.show();
    EXPECT_EQ(pane.outputPicker()->selectedValue(), QString());
    EXPECT_EQ(pane.styleGroup()->checkedId(), 0) << "Bar";
    EXPECT_TRUE(pane.translucentToggle()->isChecked());
    EXPECT_EQ(pane.translucentDepth()->value(), 550);
    EXPECT_FALSE(pane.parametricEQToggle()->isChecked());
    EXPECT_FALSE(pane.openParametricEQButton()->isVisible());
    EXPECT_FALSE(pane.soundCheckToggle()->isChecked());
    EXPECT_FALSE(pane.crossfadeToggle()->isChecked());
    EXPECT_FALSE(pane.crossfadeDurationGroup()->buttons().first()->isVisible());
    EXPECT_EQ(pane.duplicateFormats()->currentText(), u"Highest quality"_qs);
    EXPECT_TRUE(pane.playNextAlbumToggle()->isChecked());
    // The pane must not write its defaults back as it fills its controls; otherwise an untouched
    // setting would be pinned to the default of the day it was first shown.
    EXPECT_TRUE(settings.typeOf(u"playbackBarStyle"_qs) == std::nullopt) << "showing stores nothing";

    // Crossfade: the stored value shows as its preset and is rewritten only by a pick.
    settings.setInt(PlaybackCrossfadePreferences::secondsKey, 7);
    pane.crossfadeToggle()->click();
    EXPECT_EQ(settings.boolValue(PlaybackCrossfadePreferences::enabledKey), true);
    EXPECT_TRUE(pane.crossfadeDurationGroup()->buttons().first()->isVisible());
    // Button ids are the seconds themselves: the stored 7 checks the button with id 8, while the
    // store keeps 7 until button 3 is clicked.
    EXPECT_EQ(pane.crossfadeDurationGroup()->checkedId(), 8);
    EXPECT_EQ(settings.intValue(PlaybackCrossfadePreferences::secondsKey), 7);
    pane.crossfadeDurationGroup()->button(3)->click();
    EXPECT_EQ(settings.intValue(PlaybackCrossfadePreferences::secondsKey), 3);

    // Style: an unknown stored value selects no segment; a click stores the raw value.
    settings.setString(u"playbackBarStyle"_qs, u"floating"_qs);
    // QButtonGroup gives -1 when no button is checked. The pane was built before the value
    // changed, so this also shows that it follows the store while open.
    EXPECT_EQ(pane.styleGroup()->checkedId(), -1);
    pane.styleGroup()->button(1)->click();
    EXPECT_EQ(settings.stringValue(u"playbackBarStyle"_qs), u"compact"_qs);

    // Translucency: out of range shows at the nearer end and stays stored until the slider moves.
    settings.setDouble(u"playbackBarTranslucentStrength"_qs, 1.7);
    // The slider ends at 1000, so 1.7 is shown there. Moving the slider to that position must not
    // count as the user's change, or the stored 1.7 would be overwritten.
    EXPECT_EQ(pane.translucentDepth()->value(), 1000);
    EXPECT_EQ(settings.doubleValue(u"playbackBarTranslucentStrength"_qs), 1.7);
    pane.translucentToggle()->click();
    EXPECT_FALSE(pane.translucentDepth()->isVisible());

    // Duplicate formats: through the store, at once.
    pane.duplicateFormats()->activated(1);
    EXPECT_EQ(formats->variantPolicy(), TrackPlaybackVariantPolicy::preferLossless);
    EXPECT_EQ(settings.stringValue(u"playbackFormatVariantPolicy"_qs), u"preferLossless"_qs);

    // Equaliser: on shows the button, off hides it.
    pane.parametricEQToggle()->click();
    EXPECT_EQ(settings.boolValue(u"playback.parametricEQ.featureAvailable"_qs), true);
    EXPECT_TRUE(pane.openParametricEQButton()->isVisible());

    pane.playNextAlbumToggle()->click();
    EXPECT_EQ(settings.boolValue(u"playbackPlayNextAlbumAfterAlbum"_qs), false);
    pane.soundCheckToggle()->click();
    EXPECT_EQ(settings.boolValue(u"playbackSoundCheckEnabled"_qs), true);
}

TEST_F(SettingsWindowTest, GuardedMetadataSwitchesStoreTrueOnlyAfterEnable)
{
    // The order is used below: the first key goes with the auto-fix switch, the other with the one
    // for file tag writes.
    const QString keys[] = {MetadataPreferences::autoFixLowRiskAfterIndexKey, MetadataPreferences::allowWritingTagsToFilesKey};
    for (const QString& key : keys) {
        MetadataSettingsPane pane(*model, settings);
        pane.show();
        QCheckBox* toggle = key == keys[0] ? pane.autoFixToggle() : pane.fileTagWritesToggle();
        EXPECT_FALSE(toggle->isChecked()) << key.toStdString();

        // The click returns with the dialog still open, so the question does not block in an event
        // loop of its own. The test relies on that to inspect the pane while it asks.
        toggle->click();
        ASSERT_TRUE(pane.confirmation()) << key.toStdString();
        EXPECT_FALSE(toggle->isChecked()) << "stays off while asking";
        // Nothing at all is stored while the question is open, not even false.
        EXPECT_FALSE(settings.contains(key));
        // Asks the pane for its dialog on every call, so the same lambda serves the second dialog
        // after the first has closed. It gives null when no button has that text.
        const auto named = [&](const QString& text) {
            for (QAbstractButton* button : pane.confirmation()->buttons())
                if (button->text() == text)
                    return button;
            return static_cast<QAbstractButton*>(nullptr);
        };
        ASSERT_TRUE(named(u"Cancel"_qs));
        named(u"Cancel"_qs)->click();
        EXPECT_FALSE(settings.boolValue(key).value_or(false)) << "Cancel keeps false";
        EXPECT_FALSE(toggle->isChecked());
        EXPECT_FALSE(pane.confirmingEnableAutoFixLowRisk() || pane.confirmingEnableFileTagWrites());

        // Cancel is not remembered: the next click asks again.
        toggle->click();
        ASSERT_TRUE(pane.confirmation());
        ASSERT_TRUE(named(u"Enable"_qs));
        named(u"Enable"_qs)->click();
        EXPECT_EQ(settings.boolValue(key), true) << "Enable stores true";
        EXPECT_TRUE(toggle->isChecked());

        toggle->click();
        EXPECT_EQ(settings.boolValue(key), false) << "off at once";
        EXPECT_FALSE(pane.confirmation()) << "no dialog for off";
    }

    // The tools open windows only with a library.
    MetadataSettingsPane pane(*model, settings);
    EXPECT_FALSE(pane.openFixMetadataButton()->isEnabled());
    EXPECT_FALSE(pane.recentChangesButton()->isEnabled());
}

TEST_F(SettingsWindowTest, PickerListsTheEngineDevicesAndFallsBackWhileThePinnedOneIsGone)
{
    plug({device("usb_dac", "DAC"), device("alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio")});
    PlaybackOutputDevicePicker picker(*engine, PlaybackOutputDevicePicker::Presentation::picker, settings);
    // Picker and tile share nothing but the engine and the settings store, so a choice made in one
    // can reach the other only through those.
    PlaybackOutputDevicePicker tile(*engine, PlaybackOutputDevicePicker::Presentation::barTile, settings);
    const auto values = [&] {
        QStringList v;
        for (const auto& row : picker.rows())
            v.append(row.second);
        return v;
    };
    // The first row's empty id stands for the system default. Built-in Audio comes before DAC
    // although DAC was plugged in first, so the order of the engine's list is not simply passed
    // on.
    EXPECT_EQ(values(), (QStringList{QString(), u"alsa_output.pci-0000_00_1f.3.analog-stereo"_qs, u"usb_dac"_qs}));
    // The combo box has one entry more than rows(), as the divider takes an index there. An index
    // in one is therefore not an index in the other.
    EXPECT_EQ(picker.comboBox()->count(), 4) << "system default, divider, two devices";
    EXPECT_EQ(picker.comboBox()->currentText(), u"System default"_qs);

    picker.choose(u"usb_dac"_qs);
    EXPECT_EQ(settings.stringValue(u"playbackOutputDeviceUniqueID"_qs), u"usb_dac"_qs);
    EXPECT_EQ(picker.comboBox()->currentData().toString(), u"usb_dac"_qs);
    const auto checkedTile = [&] {
        for (QAction* action : tile.tile()->menu()->actions())
            if (action->isChecked())
                return action->text();
        return QString();
    };
    EXPECT_EQ(checkedTile(), u"DAC"_qs) << "a choice made elsewhere shows at once";

    plug({device("alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio")});
    EXPECT_EQ(picker.comboBox()->currentText(), u"System default"_qs);
    EXPECT_EQ(checkedTile(), u"System default"_qs);
    EXPECT_EQ(settings.stringValue(u"playbackOutputDeviceUniqueID"_qs), u"usb_dac"_qs) << "the choice stays stored";
    plug({device("usb_dac", "DAC")});
    EXPECT_EQ(picker.comboBox()->currentData().toString(), u"usb_dac"_qs) << "back without a new choice";

    // Choosing the system default removes the key instead of storing an empty id.
    picker.choose(QString());
    EXPECT_FALSE(settings.contains(u"playbackOutputDeviceUniqueID"_qs));

    plug({});
    EXPECT_EQ(picker.comboBox()->count(), 2) << "only the system default and the divider";
}

TEST(PlaybackOutputDevicePicker, TileGlyphFollowsTheListedChoice)
{
    const QList<PlaybackOutputDevice> listed{{u"a"_qs, u"A"_qs, PlaybackOutputDeviceKind::usb},
                                             {u"b"_qs, u"B"_qs, PlaybackOutputDeviceKind::headphones}};
    // An empty choice and a device no longer listed share the default speaker glyph, matching the
    // fallback the picker shows.
    EXPECT_EQ(PlaybackOutputDevicePicker::currentGlyph(listed, {}), u"speaker.wave.2"_qs);
    EXPECT_EQ(PlaybackOutputDevicePicker::currentGlyph(listed, u"a"_qs), u"hifispeaker"_qs);
    EXPECT_EQ(PlaybackOutputDevicePicker::currentGlyph(listed, u"b"_qs), u"headphones"_qs);
    EXPECT_EQ(PlaybackOutputDevicePicker::currentGlyph(listed, u"gone"_qs), u"speaker.wave.2"_qs);
}

// The stored overrides as Python's json module reads them: "albumKey|slotId" -> id, one per line.
QString readOverridesWithPython(const QByteArray& bytes)
{
    QProcess python;
    // Comparing the exact type rejects strings, floats and also booleans, which isinstance would
    // let through as integers. A failed assert makes the exit code non-zero. Sorting the keys
    // gives a fixed order to compare with.
    python.start(u"/usr/bin/python3"_qs,
                 {u"-c"_qs, u"import json,sys\nd=json.load(sys.stdin)\nfor k in sorted(d):\n  assert type(d[k]) is int\n  print(k+'='+str(d[k]))"_qs});
    python.write(bytes);
    // json.load reads until the end of its input. With the channel left open the script would wait
    // for more until the time limit ran out.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(10000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

TEST_F(SettingsWindowTest, FormatPreferencesStoreOverridesAsJsonAndReadThePolicyStrictly)
{
    const std::pair<QString, TrackPlaybackVariantPolicy> policies[] = {
        {u"preferLossless"_qs, TrackPlaybackVariantPolicy::preferLossless},
        {u"PreferLossless"_qs, TrackPlaybackVariantPolicy::highestQuality},
        {u"junk"_qs, TrackPlaybackVariantPolicy::highestQuality},
    };
    for (const auto& [stored, read] : policies) {
        settings.setString(u"playbackFormatVariantPolicy"_qs, stored);
        // A new store for each value, so it is the stored text that is read and not something an
        // earlier store kept. The match is exact: a capital P is enough to fall back to the
        // highest quality.
        EXPECT_EQ(PlaybackFormatPreferencesStore(settings).variantPolicy(), read) << stored.toStdString();
    }

    // Unreadable data reads as empty; the next write keeps only what was written since.
    settings.setBytes(u"playbackFormatVariantOverrides"_qs, "{not json");
    PlaybackFormatPreferencesStore store(settings);
    EXPECT_TRUE(store.overrides().isEmpty());
    int notified = 0;
    QObject::connect(&store, &PlaybackFormatPreferencesStore::overridesChanged, [&] { ++notified; });
    store.setFormatVariantOverride(u"artist\u001Falbum"_qs, u"1-1-song"_qs, 42);
    store.setFormatVariantOverride(u"other"_qs, u"1-1-song"_qs, 7); // same slot id, another album
    EXPECT_EQ(readOverridesWithPython(*settings.bytesValue(u"playbackFormatVariantOverrides"_qs)),
              u"artist\u001Falbum|1-1-song=42\nother|1-1-song=7"_qs);
    EXPECT_EQ(store.overrides().size(), 2);
    EXPECT_EQ(notified, 2);

    // Album-wide: only slots holding a copy of that format; clearing rewrites per slot.
    Track flac, mp3, onlyMp3;
    // Only the id and the path are set, so the paths' extensions are what tells the copies'
    // formats apart.
    flac.id = 10, flac.path = u"/m/a.flac"_qs;
    mp3.id = 11, mp3.path = u"/m/a.mp3"_qs;
    onlyMp3.id = 12, onlyMp3.path = u"/m/b.mp3"_qs;
    const QList<AlbumTrackSlot> slots{{u"s1"_qs, {flac, mp3}}, {u"s2"_qs, {onlyMp3}}};
    // Slot s1 holds the FLAC with id 10, so that id is stored under "other|s1". Slot s2 has just
    // an MP3 and gets no entry.
    store.setAlbumWideFormat(u"other"_qs, slots, u"flac"_qs);
    EXPECT_EQ(store.overrides().value(u"other|s1"_qs), 10);
    EXPECT_FALSE(store.overrides().contains(u"other|s2"_qs));
    store.setAlbumWideFormat(u"other"_qs, slots, u"OGG"_qs);
    // Three entries: the two single overrides from above and other|s1.
    EXPECT_EQ(store.overrides().size(), 3) << "a label no copy carries writes nothing";
    store.clearAlbumWideFormat(u"other"_qs, slots);
    // The other album has an override under the same slot id, and it must survive: clearing goes
    // by album and slot together.
    store.clearFormatVariantOverride(u"other"_qs, u"1-1-song"_qs);
    EXPECT_EQ(readOverridesWithPython(*settings.bytesValue(u"playbackFormatVariantOverrides"_qs)), u"artist\u001Falbum|1-1-song=42"_qs);

    // Setting the same policy still writes it, but tells no one.
    int policyNotified = 0;
    QObject::connect(&store, &PlaybackFormatPreferencesStore::variantPolicyChanged, [&] { ++policyNotified; });
    // With the key gone the policy reads as its default. Setting that same value then brings the
    // key back, which proves the write, while the counter proves the silence.
    settings.remove(u"playbackFormatVariantPolicy"_qs);
    store.setVariantPolicy(store.variantPolicy());
    EXPECT_TRUE(settings.contains(u"playbackFormatVariantPolicy"_qs));
    EXPECT_EQ(policyNotified, 0);
}

} // namespace
