// The General, Appearance and Services panes as the settings window holds them, and the reset of
// all settings: which keys it removes (read back from the settings file by Python's configparser),
// which survive, and that the window's pane is built again on the defaults.
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Chrome/ThemePresetPicker.h"
#include "KavroApp/Diagnostics/CrashReportExportFlow.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/LibraryIOStressPreferences.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Settings/AppSettingsDefaults.h"
#include "KavroApp/Settings/AppearanceSettingsPane.h"
#include "KavroApp/Settings/GeneralSettingsPane.h"
#include "KavroApp/Settings/LibraryFolderSettingsPane.h"
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "KavroApp/Settings/PlaybackSettingsPane.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Settings/ServicesSettingsPane.h"
#include "KavroApp/Settings/SettingsWindow.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroTheme/ThemeDerivation.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>

using namespace kavro;

namespace {

// Written here from the list as users know it, not from the code's constants.
const QStringList kResetKeys{
    u"appearanceMode"_qs, u"themePreset"_qs, u"themeContrast"_qs, u"themeAccentIntensity"_qs, u"themeChromeTintStrength"_qs,
    u"showRatingsOnTrackRow"_qs, u"genreArtTheme"_qs, u"showSidebarStatusBar"_qs, u"browseStatusShowTrackCounts"_qs,
    u"browseStatusShowDurations"_qs, u"browseStatusDurationFormat"_qs, u"browseStatusShowNowPlayingFormat"_qs,
    u"browseVariousArtistsAbbreviateArtistLabel"_qs, u"browseForceSkeletonsVisible"_qs, u"playbackPlayNextAlbumAfterAlbum"_qs,
    u"playbackCrossfadeEnabled"_qs, u"playbackCrossfadeSeconds"_qs, u"playbackCrossfadeNextFadeInSeconds"_qs,
    u"playbackBarUseBlur"_qs, u"playbackBarTranslucentStrength"_qs, u"playbackBarStyle"_qs,
    u"playback.parametricEQ.featureAvailable"_qs, u"visualizerPresetID"_qs, u"visualizerKavroEnhanced"_qs, u"visualizerMotion"_qs,
    u"visualizerAutoCycleSeconds"_qs, u"visualizerPresetLocked"_qs, u"playbackFlowWidgetEnabled"_qs,
    u"playbackFlowWidgetAlwaysShowInitialBar"_qs, u"playbackFlowWidgetAnchor"_qs, u"playbackFlowCollapsedStyle"_qs,
    u"playbackFlowCollapsedBarWidth"_qs, u"playbackFlowExpandedStyle"_qs, u"playbackFlowExpandedBarWidth"_qs,
    u"playbackFlowCardWidth"_qs, u"playbackFlowWidgetDisplayID"_qs, u"playbackFlowExpandedTrackInfoWidth"_qs,
    u"playbackFlowWidgetAlwaysExpanded"_qs, u"playbackOutputDeviceUniqueID"_qs, u"playbackVideoQuality"_qs,
    u"libraryImportCopyToMediaFolder"_qs, u"libraryImportOrganizeFiles"_qs, u"libraryImportUseEncoder"_qs,
    u"libraryImportEncoderSettingsJSON"_qs, u"kavroLibraryMusicFolderBookmark"_qs, u"libraryMetadataAutoFixLowRiskAfterIndex"_qs,
    u"libraryMetadataAllowWritingTagsToFiles"_qs, u"servicesMusicBrainzLookupEnabled"_qs};

// Settings in an INI file installed as the standard store, so the model and the panes share it and
// another program can read what the reset left.
class SettingsPanesTest : public test::TemporaryLibraryTest {
protected:
    // The base fixture goes first because the settings path is built from `root`. The store
    // becomes the standard one before the model is made: the model is handed just the scheduler,
    // so it can share these settings only by way of the standard store.
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        iniPath = root.filePath(u"kavro.conf"_qs);
        store = std::make_unique<QSettingsStore>(iniPath);
        SettingsStore::setStandard(store.get());
        engine = std::make_unique<PlaybackEngine>(output, scheduler, *store, devices);
        model = std::make_unique<LibraryModel>(scheduler);
        formats = std::make_unique<PlaybackFormatPreferencesStore>(*store);
    }
    // Takes things down against the order of their making. The engine and the format preferences
    // were built on `*store`, so they go before it, and the standard pointer is cleared before the
    // store is deleted so that it does not dangle.
    void TearDown() override
    {
        // The hooks and the application identifier are static state of the whole process. Tests
        // that apply a slow drive preset or switch to the support identifier rely on these two
        // lines to keep their choice out of the next test.
        LibraryIOStressHooks::clear();
        KavroAppStorage::setApplicationIdentifier({});
        model.reset();
        engine.reset();
        formats.reset();
        SettingsStore::setStandard(nullptr);
        store.reset();
        TemporaryLibraryTest::TearDown();
    }
    // Each call builds a new window over the same model, engine, store and format preferences, so
    // what one window stores the next one reads. The window refers to fixture objects; held in a
    // local of the test body, it is gone before TearDown resets them.
    std::unique_ptr<SettingsWindow> window(SettingsTab tab)
    {
        auto w = std::make_unique<SettingsWindow>(*model, *engine, *store, *formats);
        w->view()->selectTab(tab);
        return w;
    }
    // The cast doubles as a check that the tab shows the expected kind of pane. A mismatch records
    // a failure and returns null without ending the test. The pointer is good until the pane is
    // rebuilt, so the tests call this again after a reset.
    template <typename Pane> static Pane* pane(SettingsWindow& w)
    {
        auto* shown = qobject_cast<Pane*>(w.view()->pane());
        EXPECT_NE(shown, nullptr);
        return shown;
    }
    // Every key of every section of the settings file, as configparser reads it.
    QJsonObject iniSections()
    {
        // The file is read by another process, which sees only what has reached the disk; without
        // the sync, recent changes could be absent.
        store->sync();
        QProcess python;
        // configparser turns keys to lower case unless `optionxform` is replaced, and names such
        // as "appearanceMode" would then match nothing. The raw parser leaves percent signs in
        // values alone, and `strict=False` accepts a repeated section or key instead of raising an
        // error.
        python.start(u"/usr/bin/python3"_qs,
                     {u"-c"_qs, u"import configparser, json, sys\n"
                                "p = configparser.RawConfigParser(strict=False)\n"
                                "p.optionxform = str\n"
                                "p.read(sys.argv[1], encoding='utf-8')\n"
                                "print(json.dumps({s: dict(p.items(s)) for s in p.sections()}))"_qs,
                      iniPath});
        // Up to 30 seconds for the interpreter to start and finish. A script that fails shows its
        // error text in the exit code check below, and its empty output parses to an empty object.
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }
    // Finds a button by its exact visible text and returns null when none matches, so a renamed
    // button shows up in the tests that press it.
    static QAbstractButton* buttonTitled(QMessageBox* box, const QString& title)
    {
        for (QAbstractButton* b : box->buttons())
            if (b->text() == title)
                return b;
        return nullptr;
    }

    // Path of the settings file inside the test's own directory, handed both to the store and to
    // the Python reader.
    QString iniPath;
    std::unique_ptr<QSettingsStore> store;
    // Output, scheduler and device catalogue are plain members, while the engine built from them
    // is held by pointer and reset in TearDown, so they outlive it. The model uses the same
    // scheduler.
    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackFormatPreferencesStore> formats;
};

TEST_F(SettingsPanesTest, ResetRemovesExactlyTheListedKeysAndKeepsEveryOtherOne)
{
    // List equality covers the order as well as the names. The count below pins the list in this
    // file, so an entry dropped from both lists at once is noticed too.
    EXPECT_EQ(AppSettingsDefaults::settingsKeys(), kResetKeys);
    ASSERT_EQ(kResetKeys.size(), 48);

    // Every listed key stored, in the kinds their owners use.
    for (int i = 0; i < kResetKeys.size(); ++i) {
        // The kind follows from the position: key 0 gets a bool, key 1 the string "v1", key 2 the
        // double 0.25, key 3 the integer 3, and key 4 starts again with a bool. The reset is thus
        // tried on keys of all four kinds.
        switch (i % 4) {
        case 0: store->setBool(kResetKeys[i], false); break;
        case 1: store->setString(kResetKeys[i], u"v%1"_qs.arg(i)); break;
        case 2: store->setDouble(kResetKeys[i], 0.25); break;
        default: store->setInt(kResetKeys[i], i); break;
        }
    }
    // The loop stored this key as the integer 7, since it stands at index 7 and 7 % 4 is 3. Going
    // through the model gives it a real "off", which the toggle must show before the reset and
    // lose after it.
    model->setShowSidebarStatusBar(false);
    // Keys outside the list, among them the format preferences.
    store->setStringList(u"favouriteAlbumKeys"_qs, {u"artist|album"_qs, u"other|record"_qs});
    store->setString(u"albumBrowseSortKey"_qs, u"artist"_qs);
    // These two share the beginning "playback.parametricEQ." with the listed key
    // "playback.parametricEQ.featureAvailable", so a reset that removed keys by prefix would fail
    // here.
    store->setString(u"playback.parametricEQ.bandsJSON"_qs, u"[{\"frequency\":60,\"gain\":3.5}]"_qs);
    store->setString(u"playback.parametricEQ.customPresetJSON"_qs, u"{\"name\":\"Mine\"}"_qs);
    store->setString(u"kavro.support.libraryIOStress.preset"_qs, u"slowHDD"_qs);
    store->setBool(u"kavro.support.libraryIOStress.rescanOnce"_qs, true);
    // The last two survivor names below are the keys these two calls write. They are not stored by
    // name here, so the check that all keys are in the file also proves where the format
    // preferences live.
    formats->setVariantPolicy(TrackPlaybackVariantPolicy::preferLossless);
    formats->setFormatVariantOverride(u"album"_qs, u"1-1"_qs, 42);
    const QStringList survivors{u"favouriteAlbumKeys"_qs,
                                u"albumBrowseSortKey"_qs,
                                u"playback.parametricEQ.bandsJSON"_qs,
                                u"playback.parametricEQ.customPresetJSON"_qs,
                                u"kavro.support.libraryIOStress.preset"_qs,
                                u"kavro.support.libraryIOStress.rescanOnce"_qs,
                                u"playbackFormatVariantPolicy"_qs,
                                u"playbackFormatVariantOverrides"_qs};

    auto w = window(SettingsTab::general);
    auto* general = pane<GeneralSettingsPane>(*w);
    EXPECT_FALSE(general->showBrowseStatusToggle()->isChecked());
    // Keys without a group are written to the INI section "General". The snapshot is taken after
    // the window is built, so keys stored by building it are counted as well.
    const QStringList before = iniSections().value(u"General"_qs).toObject().keys();
    // An absence after the reset proves something only if the key was there before, hence an
    // assertion that stops the test.
    for (const QString& key : kResetKeys + survivors)
        ASSERT_TRUE(before.contains(key)) << key.toStdString();

    // Cancel changes nothing.
    general->resetButton()->click();
    // The click returns while the question is still open, so the test can look at the box and
    // press its buttons without a timer.
    QMessageBox* box = general->resetConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), u"Reset all settings to their defaults?"_qs);
    EXPECT_EQ(box->informativeText(), GeneralSettingsPane::resetConfirmationMessage());
    EXPECT_EQ(box->defaultButton(), buttonTitled(box, u"Cancel"_qs)) << "the destructive button is never the default";
    buttonTitled(box, u"Cancel"_qs)->click();
    // Presence is asked of the live store here, as no reset has run and the file need not be read
    // again.
    for (const QString& key : kResetKeys)
        EXPECT_TRUE(store->contains(key)) << key.toStdString();

    // Taken just before the confirmed reset, so that the comparison further down measures the
    // rebuild it causes and not the building of the window.
    const qint64 generation = w->view()->settingsContentGeneration();
    general->resetButton()->click();
    buttonTitled(general->resetConfirmation(), u"Reset Settings"_qs)->click();

    const QJsonObject sections = iniSections();
    const QJsonObject values = sections.value(u"General"_qs).toObject();
    // The expected keys are the earlier ones minus the listed ones. Both lists come from
    // `QJsonObject::keys()`, which sorts them, so they can be compared directly, and the equality
    // fails on a key left behind, a key lost and a key newly written.
    QStringList expected;
    for (const QString& key : before)
        if (!kResetKeys.contains(key))
            expected.append(key);
    EXPECT_EQ(values.keys(), expected) << "exactly the listed keys are gone";
    for (const QString& key : survivors)
        EXPECT_TRUE(values.contains(key)) << key.toStdString();
    // A key can survive with its value spoilt, so a few values are read back too. The list and the
    // JSON text are searched for a fragment because the file holds them in an encoded form.
    EXPECT_EQ(values.value(u"albumBrowseSortKey"_qs).toString(), u"artist"_qs);
    EXPECT_TRUE(values.value(u"favouriteAlbumKeys"_qs).toString().contains(u"artist|album"_qs));
    EXPECT_TRUE(values.value(u"playback.parametricEQ.bandsJSON"_qs).toString().contains(u"frequency"_qs));
    // The store keeps type markers in a section apart from the values, where the comparison of the
    // "General" keys would not see a leftover. If that section is gone altogether, the lookup
    // gives an empty object and the check holds.
    for (const QString& key : kResetKeys)
        EXPECT_FALSE(sections.value(QString::fromUtf16(QSettingsStore::typeMarkerGroup)).toObject().contains(key))
            << "no type marker left for " << key.toStdString();
    // The format preferences read back unchanged.
    PlaybackFormatPreferencesStore reread(*store);
    // Read through a second object made after the reset, so the answer comes from the store and
    // not from anything `formats` may hold in memory.
    EXPECT_EQ(reread.variantPolicy(), TrackPlaybackVariantPolicy::preferLossless);
    // Scope and item key are joined by a bar: the override set for "album" and "1-1" is found
    // under "album|1-1" with the value 42.
    EXPECT_EQ(reread.overrides().value(u"album|1-1"_qs), 42);

    // The status line shows again without a stored choice, and the window built its pane anew.
    EXPECT_TRUE(model->showSidebarStatusBar());
    // The model answers true although nothing is stored, so the visible status line is a default
    // and was not written back as a choice.
    EXPECT_FALSE(store->contains(u"showSidebarStatusBar"_qs));
    EXPECT_GT(w->view()->settingsContentGeneration(), generation);
    auto* rebuilt = pane<GeneralSettingsPane>(*w);
    // `general` pointed to the pane that has been replaced. It serves here as an address to
    // compare and must not be dereferenced any more.
    EXPECT_NE(rebuilt, general);
    EXPECT_TRUE(rebuilt->showBrowseStatusToggle()->isChecked());
}

TEST_F(SettingsPanesTest, GeneralPaneBindsItsKeysAndShowsTheDefaultsAfterAReset)
{
    // No application identifier is set in this test, and TearDown clears the one set by another,
    // so the pane is built as the regular build shows it.
    auto w = window(SettingsTab::general);
    auto* general = pane<GeneralSettingsPane>(*w);
    // Regular build: none of the support tools.
    EXPECT_EQ(general->forceSkeletonsToggle(), nullptr);
    // An accessor returns null for a tool that was not built, as opposed to one that is hidden or
    // disabled. Code using these accessors has to allow for null outside the support build.
    EXPECT_EQ(general->healthCheck(), nullptr);
    EXPECT_EQ(general->slowDrivePicker(), nullptr);

    // The ids of the group are the order of the options: 1 stores "icons", and 0 is the pattern
    // option expected after the reset.
    general->genreArtGroup()->button(1)->click();
    EXPECT_EQ(store->stringValue(u"genreArtTheme"_qs), u"icons"_qs);
    general->abbreviateVariousArtistsToggle()->click();
    EXPECT_EQ(store->boolValue(u"browseVariousArtistsAbbreviateArtistLabel"_qs), true);
    // This switch has two readers. The click must reach the model, which the rest of the window
    // asks, as well as the stored key.
    general->showBrowseStatusToggle()->click();
    EXPECT_FALSE(model->showSidebarStatusBar());
    EXPECT_EQ(store->boolValue(u"showSidebarStatusBar"_qs), false);
    // Changes made elsewhere show at once.
    store->setBool(u"browseStatusShowDurations"_qs, false);
    store->setString(u"browseStatusDurationFormat"_qs, u"clock"_qs);
    // Nothing touched the pane between the two stores and these checks, and no events were
    // processed, so it has to follow a change of the store in the same call.
    EXPECT_FALSE(general->durationsToggle()->isChecked());
    EXPECT_EQ(general->durationFormatPicker()->currentData().toString(), u"clock"_qs);
    // The status line lists what they choose; the format only while durations show.
    for (QWidget* control : std::initializer_list<QWidget*>{general->trackCountsToggle(), general->durationsToggle(),
                                                            general->nowPlayingFormatToggle()})
        EXPECT_TRUE(control->isEnabled());
    // Durations were switched off through the store just above, so the picker has nothing to
    // format. Storing true again must enable it without a rebuild.
    EXPECT_FALSE(general->durationFormatPicker()->isEnabled());
    store->setBool(u"browseStatusShowDurations"_qs, true);
    EXPECT_TRUE(general->durationFormatPicker()->isEnabled());

    // Calls the reset directly, without the question. The callback is what rebuilds the pane, so
    // the pointer is fetched again on the next line before it is used.
    AppSettingsDefaults::resetAllSettings(*store, *model, [&] { w->view()->rebuildPane(); });
    general = pane<GeneralSettingsPane>(*w);
    EXPECT_TRUE(general->genreArtGroup()->button(0)->isChecked()) << "Pattern";
    EXPECT_TRUE(general->showBrowseStatusToggle()->isChecked());
    EXPECT_TRUE(general->trackCountsToggle()->isChecked());
    EXPECT_TRUE(general->durationsToggle()->isChecked());
    EXPECT_EQ(general->durationFormatPicker()->currentText(), u"Human (e.g. 83 min)"_qs);
    EXPECT_FALSE(general->nowPlayingFormatToggle()->isChecked());
    EXPECT_FALSE(general->abbreviateVariousArtistsToggle()->isChecked());
}

// The button is live and opens the export's save dialog over the settings window; cancelling it
// exports nothing and leaves the cancel breadcrumb.
TEST_F(SettingsPanesTest, GeneralPaneExportButtonOpensTheDiagnosticReportExport)
{
    // The export sources hold a pointer to this object, so it has to stay alive for as long as
    // they are installed.
    CrashDiagnostics diagnostics(root.filePath(u"Diagnostics"_qs), Clock::system());
    diagnostics.startSession(u"1.0 (7)"_qs);
    CrashReportSources sources;
    sources.diagnostics = &diagnostics;
    sources.crashReportsDirectory = root.filePath(u"Diagnostics/crash-reports"_qs);
    sources.temporaryDirectory = root.filePath(u"tmp"_qs);
    sources.clock = &Clock::system();
    // Both directories are made beforehand, so the emptiness check at the end looks at a directory
    // that exists.
    QDir().mkpath(sources.crashReportsDirectory);
    QDir().mkpath(sources.temporaryDirectory);
    CrashReportExportFlow::setSourcesForTesting(sources);
    // Runs at every way out of the test, a failed assertion included. Being declared after
    // `diagnostics` it is destroyed before it, so the installed sources do not outlive what they
    // point to.
    struct Restore {
        ~Restore() { CrashReportExportFlow::setSourcesForTesting(std::nullopt); }
    } restore;

    auto w = window(SettingsTab::general);
    auto* general = pane<GeneralSettingsPane>(*w);
    ASSERT_TRUE(general->exportReportButton()->isEnabled());
    QWidget* dialogWindow = nullptr;
    // The click does not return until the save dialog closes, so something inside the dialog's own
    // event loop must close it. The timer looks every 20 ms and does nothing until a file dialog
    // is the active modal widget.
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // The parent is noted before the rejection, while the dialog surely exists, and is
            // compared once the click has returned.
            dialogWindow = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
            dialog->reject();
        }
    });
    driver.start();
    general->exportReportButton()->click();
    driver.stop();

    EXPECT_EQ(dialogWindow, general->window()) << "the save dialog belongs to the settings window";
    // The session may have left breadcrumbs of its own, so only the last two are compared, in
    // order: the request first, then the cancellation. With three names, for instance, `mid(1)` is
    // what is checked.
    QStringList names;
    for (const CrashBreadcrumb& crumb : diagnostics.snapshot().breadcrumbs)
        names.append(crumb.name);
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{u"crashReport.exportRequested"_qs, u"crashReport.exportCancelled"_qs}));
    // A cancelled export must not leave a half-made report in its working directory.
    EXPECT_TRUE(QDir(sources.temporaryDirectory).isEmpty());
}

// The selected segment stands apart from the others in both schemes, on the General and the
// Playback panes' segmented controls as the window paints them (the neutral preset: the least accent).
TEST_F(SettingsPanesTest, SelectedSegmentHasVisibleContrastInBothSchemes)
{
    // Weighted brightness from 0 to 255. The weights add up to 1, so two greys that differ by 12
    // in each channel differ by 12 here, which is the least difference accepted below.
    const auto luma = [](QRgb c) { return 0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c); };
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark}) {
        for (const SettingsTab tab : {SettingsTab::general, SettingsTab::playback}) {
            SCOPED_TRACE(::testing::Message() << (scheme == ColorScheme::Dark ? "dark " : "light ") << int(tab));
            auto w = window(tab);
            // The theme is applied before the window is shown and the buttons are grabbed, so the
            // pixels belong to the scheme under test.
            ThemeApplication::apply(w.get(), ThemeDerivation::derive(ThemePreset::Neutral, scheme, ThemeTuning::defaults()), scheme);
            QButtonGroup* group = tab == SettingsTab::general ? pane<GeneralSettingsPane>(*w)->genreArtGroup()
                                                              : pane<PlaybackSettingsPane>(*w)->styleGroup();
            // Selects the first segment whatever was stored, so button 0 is the selected sample
            // and button 1 the unselected one.
            group->button(0)->click();
            w->resize(760, 560);
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
            // A point of the fill clear of the centred title and of the outline.
            const auto fill = [](QAbstractButton* b) { return b->grab().toImage().pixel(5, b->height() / 2); };
            // Each button is rendered by itself and sampled at half its height, 5 pixels from the
            // left. Both are read at the same place, so the difference comes from the selection
            // and not from the position.
            const QRgb selected = fill(group->button(0));
            const QRgb other = fill(group->button(1));
            EXPECT_GE(std::abs(luma(selected) - luma(other)), 12.0)
                << std::hex << "selected " << selected << " other " << other;
        }
    }
}

TEST_F(SettingsPanesTest, SupportGeneralPaneCarriesTheToolsAndTheStressSeamsAreDisabled)
{
    // Must come before the window is built, because the pane decides while it is being made
    // whether to carry the tools.
    KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
    auto w = window(SettingsTab::general);
    auto* general = pane<GeneralSettingsPane>(*w);
    ASSERT_NE(general->forceSkeletonsToggle(), nullptr);
    EXPECT_NE(general->healthCheck(), nullptr);
    general->forceSkeletonsToggle()->click();
    EXPECT_EQ(store->boolValue(u"browseForceSkeletonsVisible"_qs), true);
    // The seed buttons and the two stress buttons are collected in one list; with a total of 5,
    // three of them are seed buttons. The count is asserted so that a shorter list cannot pass the
    // loop unnoticed.
    QList<QPushButton*> seams = general->seedButtons();
    seams << general->fullBrowseStressButton() << general->playbackStressButton();
    ASSERT_EQ(seams.size(), 5);
    for (QPushButton* b : seams)
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();

    // Off: no delays and no re-scan; a preset is chosen from the keyboard like a user would.
    QComboBox* drive = general->slowDrivePicker();
    EXPECT_EQ(general->slowDriveNote()->text(), u"Normal I/O — no artificial delay."_qs);
    EXPECT_FALSE(general->rescanNowButton()->isEnabled());
    EXPECT_FALSE(general->rescanNextLaunchButton()->isEnabled());
    // The picker starts at off, and two presses of Down reach "slowHDD", so this also depends on
    // the order of its entries.
    drive->setFocus();
    QTest::keyClick(drive, Qt::Key_Down);
    QTest::keyClick(drive, Qt::Key_Down);
    EXPECT_EQ(store->stringValue(LibraryIOStressPreferences::presetKey), u"slowHDD"_qs);
    // The hook counts in nanoseconds: 150'000'000 is 150 ms, the `metaMs=150` of the "slowHDD"
    // line in the next test. Choosing the preset therefore sets the hooks at once, besides storing
    // its name.
    EXPECT_EQ(LibraryIOStressHooks::metadataReadExtraNanoseconds(), 150'000'000u);
    EXPECT_EQ(LibraryIOStressHooks::metadataConcurrencyOverride(), 1);
    EXPECT_TRUE(general->slowDriveNote()->text().startsWith(u"Scan +80ms/file"_qs));
    // The two re-scan buttons have different conditions: scanning now needs a library folder,
    // which this fixture has not added, while scanning at the next launch needs just a preset that
    // is on.
    EXPECT_FALSE(general->rescanNowButton()->isEnabled()) << "no library folders";
    ASSERT_TRUE(general->rescanNextLaunchButton()->isEnabled());
    general->rescanNextLaunchButton()->click();
    EXPECT_EQ(store->boolValue(LibraryIOStressPreferences::rescanOnceKey), true);

    // A stored value that names no preset counts as off.
    store->setString(LibraryIOStressPreferences::presetKey, u"turbo"_qs);
    // The unknown name reaches the open pane through the store. The note returns to its off text
    // and the next launch button is disabled, though the stored text itself is kept.
    EXPECT_EQ(general->slowDriveNote()->text(), u"Normal I/O — no artificial delay."_qs);
    EXPECT_FALSE(general->rescanNextLaunchButton()->isEnabled());

    // A reset leaves the support switches alone and clears forced skeletons.
    general->resetButton()->click();
    buttonTitled(general->resetConfirmation(), u"Reset Settings"_qs)->click();
    // The application identifier is still set, so the rebuilt pane has the toggle again and it can
    // be read without a null check.
    general = pane<GeneralSettingsPane>(*w);
    EXPECT_FALSE(general->forceSkeletonsToggle()->isChecked());
    // The text is still "turbo": the reset neither removes the preset nor tidies an unknown one
    // into "off".
    EXPECT_EQ(store->stringValue(LibraryIOStressPreferences::presetKey), u"turbo"_qs);
    EXPECT_EQ(store->boolValue(LibraryIOStressPreferences::rescanOnceKey), true);
}

TEST_F(SettingsPanesTest, SlowDrivePresetLinesDescribeTheHooksAfterward)
{
    // Each case pairs a stored name with the line `apply` returns. The order matters: "off"
    // follows "mildUSB", and the unknown name follows "extreme", so delays carried over from the
    // case before would show in the numbers. "Extreme" is echoed as written but gets no delay,
    // because names are matched with their case.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"mildUSB", u"preset=mildUSB scanMs=40 metaMs=40 artMs=30 playOpenMs=25 concurrency=2"},
        {u"off", u"preset=off scanMs=0 metaMs=0 artMs=0 playOpenMs=0 concurrency=default"},
        {u"slowHDD", u"preset=slowHDD scanMs=80 metaMs=150 artMs=100 playOpenMs=80 concurrency=1"},
        {u"extreme", u"preset=extreme scanMs=150 metaMs=400 artMs=250 playOpenMs=200 concurrency=1"},
        {u"Extreme", u"preset=Extreme scanMs=0 metaMs=0 artMs=0 playOpenMs=0 concurrency=default"},
    };
    for (const auto& [raw, line] : cases)
        EXPECT_EQ(LibraryIOStressPreferences::apply(QString::fromUtf16(raw)), QString::fromUtf16(line));
}

TEST_F(SettingsPanesTest, AppearancePaneBindsPresetTuningRowsAndMode)
{
    auto w = window(SettingsTab::appearance);
    auto* appearance = pane<AppearanceSettingsPane>(*w);
    // Nothing stored: rose, sliders in the middle, switch off, System.
    const QList<QAbstractButton*> presets = appearance->presetPicker()->buttons();
    // The tests address presets by position: 0 is neutral, 1 is rose. A change in the number of
    // presets stops the test here, before an index could mean another one.
    ASSERT_EQ(presets.size(), 8);
    EXPECT_TRUE(presets[1]->isChecked()) << "rose";
    // The sliders are compared in steps and the store in fractions from 0 to 1, so the middle,
    // half of `sliderSteps`, stands for 0.5.
    for (QSlider* s : {appearance->contrastSlider(), appearance->accentSlider(), appearance->backgroundTintSlider()})
        EXPECT_EQ(s->value(), AppearanceSettingsPane::sliderSteps / 2);
    EXPECT_FALSE(appearance->showRatingsToggle()->isChecked());
    EXPECT_TRUE(appearance->appearanceModeGroup()->button(0)->isChecked());

    // Every slider step is stored at once.
    appearance->accentSlider()->setFocus();
    // One press moves the slider one step from the middle, 0.5 to 0.501, so a step is worth 0.001.
    // The fallback of -1 lies outside the range, which makes a missing key fail the comparison.
    QTest::keyClick(appearance->accentSlider(), Qt::Key_Right);
    EXPECT_DOUBLE_EQ(store->doubleValue(u"themeAccentIntensity"_qs).value_or(-1), 0.501);
    QTest::keyClick(appearance->backgroundTintSlider(), Qt::Key_End);
    EXPECT_DOUBLE_EQ(store->doubleValue(u"themeChromeTintStrength"_qs).value_or(-1), 1.0);

    // Background tint: off only for the neutral preset, and its value is kept.
    presets[0]->click();
    EXPECT_EQ(store->stringValue(u"themePreset"_qs), u"neutral"_qs);
    EXPECT_FALSE(appearance->backgroundTintSlider()->isEnabled());
    EXPECT_DOUBLE_EQ(store->doubleValue(u"themeChromeTintStrength"_qs).value_or(-1), 1.0);
    // Any preset other than neutral would do. The slider must come back enabled and still at its
    // far end, since choosing neutral disabled it without changing the stored 1.0.
    presets[5]->click();
    EXPECT_TRUE(appearance->backgroundTintSlider()->isEnabled());
    EXPECT_EQ(appearance->backgroundTintSlider()->value(), AppearanceSettingsPane::sliderSteps);
    // With a capital letter this is not the neutral preset's name, so the tint slider stays
    // enabled and no preset button may remain checked, the earlier choice included.
    store->setString(u"themePreset"_qs, u"Neutral"_qs);
    EXPECT_TRUE(appearance->backgroundTintSlider()->isEnabled()) << "text that names no preset";
    for (QAbstractButton* b : presets)
        EXPECT_FALSE(b->isChecked());

    appearance->showRatingsToggle()->click();
    EXPECT_EQ(store->boolValue(u"showRatingsOnTrackRow"_qs), true);
    // Button 2 is the dark mode and button 0 follows the system, the state expected when nothing
    // is stored.
    appearance->appearanceModeGroup()->button(2)->click();
    EXPECT_EQ(store->stringValue(u"appearanceMode"_qs), u"dark"_qs);
    EXPECT_EQ(appearance->appearanceModeGroup()->button(2)->text(), u"Dark"_qs);
    store->setString(u"appearanceMode"_qs, u"sepia"_qs);
    EXPECT_EQ(appearance->appearanceModeGroup()->checkedButton(), nullptr) << "an unknown mode selects no option";

    // A reset brings every control back to its default through the rebuilt pane.
    AppSettingsDefaults::resetAllSettings(*store, *model, [&] { w->view()->rebuildPane(); });
    // The old pane was replaced by the callback, so its controls, and the buttons in `presets`,
    // are not used from here on.
    appearance = pane<AppearanceSettingsPane>(*w);
    EXPECT_TRUE(appearance->presetPicker()->buttons()[1]->isChecked());
    EXPECT_EQ(appearance->backgroundTintSlider()->value(), AppearanceSettingsPane::sliderSteps / 2);
    EXPECT_FALSE(appearance->showRatingsToggle()->isChecked());
    EXPECT_TRUE(appearance->appearanceModeGroup()->button(0)->isChecked());
}

// The output picker's symbols are drawn in the window's ink: a light/dark switch while Settings is
// open draws them again (each was drawn once, in the scheme of the moment).
TEST_F(SettingsPanesTest, OutputPickerSymbolsFollowASchemeSwitch)
{
    auto w = window(SettingsTab::playback);
    QComboBox* combo = pane<PlaybackSettingsPane>(*w)->outputPicker()->comboBox();
    ASSERT_TRUE(combo);
    // An empty picker would let the loop below pass without comparing a single symbol.
    ASSERT_GT(combo->count(), 0);
    // Light comes twice so that the switch is tried in both directions, with the same window and
    // picker kept open throughout.
    for (const ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark, ColorScheme::Light}) {
        ThemeApplication::apply(w.get(), ThemeDerivation::derive(ThemePreset::Neutral, scheme, ThemeTuning::defaults()), scheme);
        // The expected ink is read from the picker's palette after the theme is applied, so no
        // colour is written down here that a change of theme would make wrong.
        const QColor ink = combo->palette().color(QPalette::Active, QPalette::WindowText);
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemIcon(i).isNull())
                continue; // the separator
            // Reduces the 16 by 16 symbol to one colour. The comparison allows a small difference,
            // as smoothed edges need not give the ink exactly.
            const QColor drawn = test::symbolInk(combo->itemIcon(i).pixmap(QSize(16, 16)).toImage());
            EXPECT_TRUE(test::nearlyEqualInk(drawn, ink))
                << (scheme == ColorScheme::Dark ? "dark " : "light ") << combo->itemText(i).toStdString() << ": "
                << drawn.name().toStdString() << ", ink " << ink.name().toStdString();
        }
    }
}

TEST_F(SettingsPanesTest, ServicesPaneShowsWhatThisSystemOffers)
{
    auto w = window(SettingsTab::services);
    auto* services = pane<ServicesSettingsPane>(*w);
    EXPECT_NE(services->outputPicker(), nullptr);

    // Rows are looked up by object name, so these names are part of what the pane has to keep, as
    // are "serviceDetail" and "serviceStatus" inside them.
    auto* airPlay = services->findChild<QWidget*>(u"airPlayRow"_qs);
    ASSERT_NE(airPlay, nullptr);
    EXPECT_EQ(airPlay->findChild<QLabel*>(u"serviceDetail"_qs)->text(), u"Not available on this system"_qs);
    EXPECT_TRUE(airPlay->findChildren<QAbstractButton*>().isEmpty()) << "no route button";
    auto* dlna = services->findChild<QWidget*>(u"dlnaRow"_qs);
    ASSERT_NE(dlna, nullptr);
    EXPECT_EQ(dlna->findChild<QLabel*>(u"serviceStatus"_qs)->text(), u"Planned"_qs);
    EXPECT_TRUE(dlna->findChildren<QAbstractButton*>().isEmpty());
    // No text names another platform's products.
    for (QLabel* label : services->findChildren<QLabel*>())
        for (const char16_t* word : {u"Mac", u"Apple", u"HomePod", u"Control Center", u"slice"})
            EXPECT_FALSE(label->text().contains(QString::fromUtf16(word))) << label->text().toStdString();

    // The lookup switch: missing = off, a click stores it, and it follows the stored choice.
    QCheckBox* musicBrainz = services->musicBrainzToggle();
    EXPECT_FALSE(musicBrainz->isChecked());
    EXPECT_TRUE(musicBrainz->isEnabled());
    // A check box reacts to clicks on its box and its text, not on the empty space to their right.
    // In a wide row the centre could miss, so the click goes 4 pixels from the left edge.
    QTest::mouseClick(musicBrainz, Qt::LeftButton, {}, QPoint(4, musicBrainz->height() / 2));
    EXPECT_EQ(store->boolValue(u"servicesMusicBrainzLookupEnabled"_qs), true);
    store->setBool(u"servicesMusicBrainzLookupEnabled"_qs, false);
    EXPECT_FALSE(musicBrainz->isChecked());
    store->setBool(u"servicesMusicBrainzLookupEnabled"_qs, true);
    EXPECT_TRUE(musicBrainz->isChecked());
    // The callback is empty, so no pane is rebuilt and `musicBrainz` stays valid. The switch has
    // to turn off by itself when its key is removed.
    AppSettingsDefaults::resetAllSettings(*store, *model, {});
    EXPECT_FALSE(musicBrainz->isChecked());
}

TEST_F(SettingsPanesTest, EveryPanesGroupsKeepTheSameInsetFromTheSidebarAndTheWindowsEdge)
{
    // A pane built without the form's inset ran its groups into the sidebar's edge and the window's.
    for (const SettingsTabInfo& info : SettingsView::allTabs()) {
        const std::unique_ptr<SettingsWindow> w = window(info.tab);
        w->show();
        // Lets the layout requests posted by showing the window run, since the positions below are
        // wrong until they have.
        QCoreApplication::processEvents();
        QWidget* viewport = w->view()->paneArea()->viewport();
        // Both edges are worked out in window coordinates from the pane's viewport. If it began at
        // x = 200, were 560 wide and the inset were 20, groups would have to start at 220 and end
        // at 740.
        const int left = viewport->mapTo(w.get(), QPoint(0, 0)).x() + SettingsForm::kSideInset;
        const int right = viewport->mapTo(w.get(), QPoint(viewport->width(), 0)).x() - SettingsForm::kSideInset;
        int groups = 0;
        for (SettingsFormGroup* group : w->view()->pane()->findChildren<SettingsFormGroup*>()) {
            // A group hidden by its pane is not laid out for show, so its position says nothing.
            if (!group->isVisibleTo(w.get()))
                continue;
            bool nested = false; // a group inside another is inset by it
            for (QWidget* p = group->parentWidget(); p && !nested; p = p->parentWidget())
                nested = qobject_cast<SettingsFormGroup*>(p) != nullptr;
            if (nested)
                continue;
            ++groups;
            // The end is taken as left plus width, because `QRect::right()` is one less than that
            // and would be a pixel off the expected edge.
            const QRect at(group->mapTo(w.get(), QPoint(0, 0)), group->size());
            EXPECT_EQ(at.left(), left) << info.label.toStdString() << ": a group starts at " << at.left();
            EXPECT_EQ(at.left() + at.width(), right) << info.label.toStdString() << ": a group ends at " << at.left() + at.width();
        }
        // A pane whose groups were all skipped, or that has none, would otherwise pass without
        // being measured.
        EXPECT_GT(groups, 0) << info.label.toStdString();
    }
}

TEST_F(SettingsPanesTest, AFolderRowWithAnIssueBadgeKeepsItsActionsInsideTheListAndCutsItsNameAndPath)
{
    // Fixed eliding widths made a row with a badge wider than the inset list: its actions went out of reach.
    const QString longLabel = u"The Complete Recorded Works Of The Northern Provinces Orchestra And Choir"_qs;
    const QString longPath = u"/srv/media/shared/collections/orchestral/northern-provinces/complete-recorded-works"_qs;
    LibraryFolderRoot archive;
    archive.id = 7;
    archive.label = longLabel;
    archive.pathPrefix = longPath; // not on disk: the row carries the "Not found" mark too
    LibraryFolderRoot jazz;
    jazz.id = 8;
    jazz.label = u"Jazz"_qs;
    jazz.pathPrefix = root.path();
    model->setLibraryFolders({archive, jazz});
    // Pairs of folder id and number of failures: 3 for the long folder, 12 for the short one. Both
    // rows get a badge, so the short name must stay whole beside one as well.
    model->setIndexingFailureCountsByFolder({{7, 3}, {8, 12}});

    const std::unique_ptr<SettingsWindow> w = window(SettingsTab::library);
    w->show();
    // Qualified because the local variable is itself called `pane` and hides the fixture's
    // function from its own initialiser.
    auto* pane = SettingsPanesTest::pane<LibraryFolderSettingsPane>(*w);
    ASSERT_NE(pane, nullptr);
    // The rows may come some time after the window, so their arrival is awaited for up to 5
    // seconds. The posted events are then run so that the widths measured below are final.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->folderRow(7) && pane->folderRow(7)->isVisible(); }, 5000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    auto* list = qobject_cast<QScrollArea*>(pane->findChild<QScrollArea*>(u"LibraryFolderList"_qs));
    ASSERT_NE(list, nullptr);
    const QRect viewport = list->viewport()->rect();

    // `cut` says whether the name and path have to be shortened: yes for folder 7, while folder 8
    // has to show its name whole.
    const struct {
        qint64 id;
        QString name;
        QString path;
        bool cut;
    } rows[] = {{7, longLabel, longPath, true}, {8, u"Jazz"_qs, root.path(), false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name.toStdString());
        QWidget* row = pane->folderRow(r.id);
        ASSERT_NE(row, nullptr);
        for (const char* part : {"FolderIssueBadge", "FolderActions"}) {
            auto* widget = row->findChild<QWidget*>(QString::fromLatin1(part));
            ASSERT_NE(widget, nullptr) << part;
            // Measured in the viewport's coordinates, so lying inside its rectangle means the part
            // can be reached without scrolling sideways.
            const QRect at(widget->mapTo(list->viewport(), QPoint(0, 0)), widget->size());
            EXPECT_TRUE(viewport.contains(at)) << part << " at " << at.x() << "+" << at.width() << " in " << viewport.width();
        }
        auto* name = row->findChild<QLabel*>(u"FolderName"_qs);
        auto* path = row->findChild<QLabel*>(u"FolderPath"_qs);
        ASSERT_TRUE(name && path);
        // Whatever the labels show must fit their own width. A text that was merely clipped by the
        // label would fail here, one that was shortened passes.
        for (QLabel* label : {name, path})
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << label->text().toStdString();
        // Shortening is for the eye alone: the row's accessible name and the path's tooltip keep
        // the full text.
        EXPECT_EQ(row->accessibleName(), r.name);
        EXPECT_EQ(path->toolTip(), r.path);
        if (r.cut) {
            EXPECT_TRUE(name->text().endsWith(u'\u2026')) << name->text().toStdString();
            // A name is cut at its end, so without the ellipsis it must be a beginning of the full
            // name. The size check rules out a lone ellipsis, whose empty remainder would count as
            // a beginning of anything.
            EXPECT_TRUE(name->text().size() > 1 && r.name.startsWith(name->text().chopped(1))) << name->text().toStdString();
            // A path is cut in its middle, to keep both the root and the last folder. A text such
            // as "/srv/media…recorded-works" splits into two parts, one that must begin the full
            // path and one that must end it; neither may be empty.
            const QStringList ends = path->text().split(u'\u2026');
            ASSERT_EQ(ends.size(), 2) << path->text().toStdString() << ": cut in its middle";
            EXPECT_TRUE(r.path.startsWith(ends[0]) && r.path.endsWith(ends[1]) && !ends[0].isEmpty() && !ends[1].isEmpty())
                << path->text().toStdString();
        } else {
            // Just the name is compared with the full text. This row's path is the test's own
            // directory, whose length depends on the machine.
            EXPECT_EQ(name->text(), r.name);
        }
    }

    // The details sheet's title follows the sheet's width too: cut when narrow, whole when there is room.
    pane->openFolderDetailsSheet(archive);
    FolderDetailsIssuesSheet* sheet = pane->detailsSheet();
    ASSERT_NE(sheet, nullptr);
    // The title is found by its accessible name, which holds the whole label, as the visible text
    // may already be shortened.
    QLabel* title = nullptr;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->accessibleName() == longLabel)
            title = label;
    ASSERT_NE(title, nullptr);
    // One sheet is resized from narrow to wide, so the title must be worked out again from the
    // full label and not from the text it was cut to before.
    for (const int width : {560, 1400}) {
        SCOPED_TRACE(width);
        sheet->resize(width, sheet->height());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
        // Whether the label fits is measured with the title's own font and width. The last check
        // then ties the outcome to the two widths, cut at 560 and whole at 1400, so both cases are
        // truly met.
        const bool fits = title->fontMetrics().horizontalAdvance(longLabel) <= title->contentsRect().width();
        EXPECT_EQ(title->text(), fits ? longLabel : title->fontMetrics().elidedText(longLabel, Qt::ElideRight, title->contentsRect().width()));
        EXPECT_EQ(fits, width == 1400) << title->text().toStdString();
    }
    sheet->close();
}

} // namespace

TEST_F(SettingsPanesTest, EveryPanesControlsAreNamedForAScreenReaderByTheLabelBesideThem)
{
    // A switch read as "switch" could not be told from the next: each takes its row's title.
    for (const SettingsTabInfo& info : SettingsView::allTabs()) {
        const std::unique_ptr<SettingsWindow> w = window(info.tab);
        w->show();
        QCoreApplication::processEvents();
        const std::string pane = info.label.toStdString();
        int buddies = 0;
        for (QLabel* label : w->view()->pane()->findChildren<QLabel*>()) {
            // Qt ties a label to its control as a buddy, and a screen reader gets the name by this
            // tie. Labels without one, such as notes, have no control to name.
            QWidget* control = label->buddy();
            if (!control || !control->isVisibleTo(w.get()))
                continue;
            ++buddies;
            // This kind of label can show less than its whole text, so the control's name is
            // compared with the full text and not with what is drawn.
            const auto* clamped = dynamic_cast<const ClampedTextLabel*>(label);
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(read, nullptr);
            if (qobject_cast<QComboBox*>(control)) {
                // A combo box reads its choice as its name here; its label comes by the relation.
                bool labelled = false;
                // Each relation pairs an interface with the kind of tie. One that leads back to
                // this very label is enough, since a combo box may be related to other objects
                // too.
                for (const auto& [other, relation] : read->relations(QAccessible::Label))
                    labelled = labelled || other->object() == label;
                EXPECT_TRUE(labelled) << pane << ": the combo box beside " << label->text().toStdString();
            } else if (qobject_cast<QAbstractButton*>(control) || qobject_cast<QAbstractSlider*>(control)) {
                EXPECT_EQ(read->text(QAccessible::Name), clamped ? clamped->fullText() : label->text())
                    << pane << ": " << control->metaObject()->className();
            }
        }
        // The second pass starts from the controls, so it also finds those that no label is tied
        // to. It skips what the Tab key does not reach, what is hidden, and what hands its focus
        // to another widget, which is checked in its own turn.
        for (QWidget* control : w->view()->pane()->findChildren<QWidget*>()) {
            if (!(control->focusPolicy() & Qt::TabFocus) || control->focusProxy() || !control->isVisibleTo(w.get()))
                continue;
            QAccessibleInterface* read = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(read, nullptr);
            EXPECT_FALSE(read->text(QAccessible::Name).trimmed().isEmpty())
                << pane << ": a focusable " << control->metaObject()->className() << " has no name";
        }
        // Guards the first pass against finding hardly any ties: these two panes must have at
        // least four labelled controls on view.
        if (info.tab == SettingsTab::general || info.tab == SettingsTab::playback)
            EXPECT_GT(buddies, 3) << pane;
    }
}

TEST_F(SettingsPanesTest, ALongPanesScrollBarStaysDrawnSoItsEndIsNotLostBelowTheWindow)
{
    // Installing the overlay style replaces the style of the whole application, so its name is
    // kept to create it anew afterwards.
    const QString previous = QApplication::style()->name();
    OverlayScrollbarStyle::install();
    // Runs even when an assertion leaves the test early. The windows live inside the loop, so they
    // are gone before the style is changed back.
    const auto restore = qScopeGuard([&] { QApplication::setStyle(QStyleFactory::create(previous)); });
    for (const SettingsTab tab : {SettingsTab::general, SettingsTab::playback}) {
        const std::unique_ptr<SettingsWindow> w = window(tab);
        w->resize(760, 500);
        w->show();
        QCoreApplication::processEvents();
        QScrollArea* area = w->view()->paneArea();
        QScrollBar* bar = area->verticalScrollBar();
        // A range above 0 means that part of the pane lies below the window's edge; without it the
        // checks on the bar would prove nothing.
        ASSERT_GT(bar->maximum(), 0) << "the pane is longer than the window";
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar), 0) << "no bar that fades away";
        // If the bar lay over the content, the viewport would keep the full width and the sum
        // would exceed the area by the width of the bar.
        EXPECT_LE(area->viewport()->width() + bar->width(), area->width()) << "beside the content, not over it";
        // Drawn while idle: the handle differs from the groove.
        const QImage drawn = bar->grab().toImage();
        // Collects the colours of every second pixel down the middle of the bar. A bar that is not
        // drawn while idle gives one colour; a handle on a groove gives at least two.
        QSet<QRgb> colours;
        for (int y = 0; y < drawn.height(); y += 2)
            colours.insert(drawn.pixel(drawn.width() / 2, y));
        EXPECT_GT(colours.size(), 1);
    }
}
