// The first-run Home: the import options controls, the glass chips' light blobs and their cache,
// the Appearance setup panel, and the empty-library screen's layout and "Choose a folder…" on a
// real library.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Chrome/GlassLightBlobField.h"
#include "KavroApp/Chrome/KavroGlassChrome.h"
#include "KavroApp/Chrome/ThemePresetPicker.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/Home/HomeEmptyGuidePanel.h"
#include "KavroApp/Home/HomeEmptyLibraryScreen.h"
#include "KavroApp/Home/HomeOnboardingFlowMark.h"
#include "KavroApp/Indexing/FirstLibraryFolderImportSheet.h"
#include "KavroApp/Model/LibraryImportPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/PlaybackBarStylePreview.h"
#include "KavroApp/Settings/LibraryImportControls.h"
#include "KavroApp/Support/ImageBlur.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeDerivation.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace kavro;

namespace {

bool homeSpinUntil(const std::function<bool()>& condition, int milliseconds = 10000)
{
    // The condition is tested before the deadline, so one that already holds passes without any
    // event being processed, and one that comes true in the last round still counts.
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The stored encoder settings as an independent JSON reader sees them.
QJsonObject storedEncoderJson(const SettingsStore& store)
{
    // A missing setting becomes empty bytes and then an empty object, so a comparison against it
    // fails normally instead of crashing.
    return QJsonDocument::fromJson(store.bytesValue(u"libraryImportEncoderSettingsJSON"_qs).value_or(QByteArray())).object();
}

void pick(QComboBox* picker, int value)
{
    // A value the picker doesn't offer makes findData return -1, which clears the selection.
    // Setting the index emits currentIndexChanged as a user's choice would, but not activated, so
    // controls must listen to the former for these tests to drive them.
    picker->setCurrentIndex(picker->findData(value));
}

// The standard settings in memory and a theme over them (light unless a test says otherwise).
class HomeSettingsTest : public test::TemporaryLibraryTest {
protected:
    // The theme is constructed from this source, and members are built in declaration order, so
    // the source has to stay above it.
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
};

using ImportControlsTest = HomeSettingsTest;

TEST_F(ImportControlsTest, LosslessDisablesTheBitrateAndKeepsItsValue)
{
    LibraryImportEncoderControls controls;
    // Collects each report in order, so the test can check how many were sent as well as what each
    // one carried.
    QList<LibraryImportEncoderSettings> reported;
    QObject::connect(&controls, &LibraryImportEncoderControls::encoderSettingsChanged,
                     [&](const LibraryImportEncoderSettings& s) { reported.append(s); });
    pick(controls.bitratePicker(), 192);
    pick(controls.formatPicker(), int(LibraryImportEncoderSettings::OutputFormat::alac));
    EXPECT_FALSE(controls.bitratePicker()->isEnabled());
    EXPECT_EQ(controls.bitratePicker()->currentData().toInt(), 192);
    // The settings object must keep 192 as well, not just the disabled picker: going back to a
    // lossy format would otherwise lose the user's choice.
    EXPECT_EQ(controls.encoderSettings().bitrateKbps, 192);
    pick(controls.formatPicker(), int(LibraryImportEncoderSettings::OutputFormat::aac));
    EXPECT_TRUE(controls.bitratePicker()->isEnabled());
    EXPECT_EQ(controls.bitratePicker()->currentData().toInt(), 192);
    // Three picks, three reports: disabling and enabling the bitrate picker must not send one of
    // its own. Index 1 is the switch to Apple Lossless, which still carries the bitrate.
    ASSERT_EQ(reported.size(), 3);
    EXPECT_EQ(reported[1].format, LibraryImportEncoderSettings::OutputFormat::alac);
    EXPECT_EQ(reported[1].bitrateKbps, 192);

    // The rows offered, in order, with their labels.
    auto labels = [](QComboBox* picker) {
        QStringList texts;
        for (int i = 0; i < picker->count(); ++i)
            texts << picker->itemText(i);
        return texts;
    };
    EXPECT_EQ(labels(controls.formatPicker()), (QStringList{u"AAC (.m4a)"_qs, u"Apple Lossless (.m4a)"_qs, u"MP3"_qs}));
    EXPECT_EQ(labels(controls.channelsPicker()), (QStringList{u"Keep source"_qs, u"Mono"_qs, u"Stereo"_qs}));
    EXPECT_EQ(labels(controls.bitratePicker()), (QStringList{u"96 kbps"_qs, u"128 kbps"_qs, u"160 kbps"_qs, u"192 kbps"_qs,
                                                             u"256 kbps"_qs, u"320 kbps"_qs}));
    EXPECT_EQ(labels(controls.sampleRatePicker()),
              (QStringList{u"Keep source"_qs, u"22.05 kHz"_qs, u"44.1 kHz"_qs, u"48 kHz"_qs, u"96 kHz"_qs}));
}

TEST_F(ImportControlsTest, CopySwitchShowsTheSheetButtonAndTheSheetEditsTheStore)
{
    LibraryImportOnboardingControls controls;
    // A child counts as visible only when its window is shown, so without this the button would
    // read as hidden whatever the switch says.
    controls.show();
    EXPECT_FALSE(controls.copyToggle()->isChecked());
    EXPECT_FALSE(controls.importSettingsButton()->isVisible());
    controls.copyToggle()->click();
    EXPECT_EQ(settings.boolValue(u"libraryImportCopyToMediaFolder"_qs), true);
    ASSERT_TRUE(controls.importSettingsButton()->isVisible());

    // Stored elsewhere before the sheet opens: the sheet shows the stored values.
    LibraryImportEncoderSettings elsewhere;
    // Neither value comes from a control, so finding MP3 and 160 in the sheet's pickers later
    // proves that they were read from the store.
    elsewhere.format = LibraryImportEncoderSettings::OutputFormat::mp3;
    elsewhere.bitrateKbps = 160;
    LibraryImportPreferences::saveEncoderSettings(elsewhere, settings);
    controls.importSettingsButton()->click();
    LibraryImportOptionsSheet* sheet = controls.optionsSheet();
    ASSERT_TRUE(sheet);
    // The event loop runs until the sheet is up, since the checks below on visible parts of the
    // form would fail while the sheet itself is hidden.
    ASSERT_TRUE(homeSpinUntil([&] { return sheet->isVisible(); }));
    LibraryImportCopyOptionsForm* form = sheet->form();
    EXPECT_TRUE(form->organizeToggle()->isChecked());
    // The encoder pickers and the note depend on the re-encode switch, which is still off, even
    // though encoder settings are already stored.
    EXPECT_FALSE(form->encoderControls()->isVisible());
    EXPECT_FALSE(form->cappingNote()->isVisible());
    form->reencodeToggle()->click();
    EXPECT_EQ(settings.boolValue(u"libraryImportUseEncoder"_qs), true);
    EXPECT_TRUE(form->encoderControls()->isVisible());
    EXPECT_TRUE(form->cappingNote()->isVisible());
    LibraryImportEncoderControls* encoder = form->encoderControls();
    EXPECT_EQ(encoder->formatPicker()->currentData().toInt(), int(LibraryImportEncoderSettings::OutputFormat::mp3));
    EXPECT_EQ(encoder->bitratePicker()->currentData().toInt(), 160);

    // Apple Lossless while copying: the bitrate picker is disabled and its value stays, stored too.
    pick(encoder->formatPicker(), int(LibraryImportEncoderSettings::OutputFormat::alac));
    EXPECT_FALSE(encoder->bitratePicker()->isEnabled());
    EXPECT_EQ(encoder->bitratePicker()->currentData().toInt(), 160);
    // The whole object is compared, so an extra or renamed key fails as well as a wrong value. The
    // bitrate of 160 is written beside the lossless format, ready for a return to a lossy one.
    EXPECT_EQ(storedEncoderJson(settings), (QJsonObject{{u"format"_qs, u"alac"_qs}, {u"channelMode"_qs, u"source"_qs},
                                                        {u"bitrateKbps"_qs, 160}, {u"sampleRateHz"_qs, 0}}));

    // Re-encoding off hides the pickers but keeps the stored settings; Return closes the sheet.
    form->reencodeToggle()->click();
    EXPECT_FALSE(form->encoderControls()->isVisible());
    // Turning re-encoding off changes only its own switch; the format chosen before must still be
    // in the store when it is turned on again.
    EXPECT_EQ(storedEncoderJson(settings)[u"format"_qs].toString(), u"alac"_qs);
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_FALSE(sheet->isVisible());

    // Copy off (here from another control on the same key): the button goes, the options stay.
    LibraryImportSettingsControls inForm(false);
    // This second control has no link to the first one except the shared settings. It starts
    // checked from the stored value, so one click turns copying off, and the first control must
    // notice the change.
    inForm.copyToggle()->click();
    EXPECT_FALSE(controls.copyToggle()->isChecked());
    EXPECT_FALSE(controls.importSettingsButton()->isVisible());
    // The key may be absent or true, and both count as on; only a stored false would mean that
    // turning copying off had disturbed it.
    EXPECT_EQ(settings.boolValue(u"libraryImportOrganizeFiles"_qs).value_or(true), true);
    EXPECT_EQ(storedEncoderJson(settings)[u"bitrateKbps"_qs].toInt(), 160);
}

TEST_F(ImportControlsTest, FirstFolderSheetCarriesTheCopyChoice)
{
    LibraryModel model;
    FirstLibraryFolderImportSheet sheet(model);
    // The slot must hold exactly one item: the import controls are put in once, not added again.
    ASSERT_EQ(sheet.importControlsSlot()->count(), 1);
    auto* controls = sheet.findChild<LibraryImportOnboardingControls*>();
    ASSERT_TRUE(controls);
    controls->copyToggle()->click();
    EXPECT_EQ(settings.boolValue(u"libraryImportCopyToMediaFolder"_qs), true);
}

TEST(GlassLightBlobs, EllipsesAreOffsetRotatedAndBlurred)
{
    const QSize size(100, 100);
    auto alphaAt = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); };
    // Half the width to the right of centre, no blur: opaque there, empty on the left.
    const QImage right = GlassLightBlobs::render({{0, Qt::red, 0.2, 0.2, 0, 0.25, 0, 0}}, size);
    // Sizes and offsets are fractions of the image. The centre moves from 50 to 50 + 0.25 * 100 =
    // 75 and the circle is 20 across, so it covers 65 to 85 across and 40 to 60 down.
    EXPECT_EQ(alphaAt(right, 75, 50), 255);
    EXPECT_EQ(alphaAt(right, 25, 50), 0);
    EXPECT_EQ(alphaAt(right, 75, 30), 0); // 20 below the ellipse's top edge is outside
    // A wide, low ellipse turned by 90 degrees stands upright.
    const QImage upright = GlassLightBlobs::render({{0, Qt::red, 0.8, 0.1, 90, 0, 0, 0}}, size);
    // Unturned, the ellipse would cover 10 to 90 across and 45 to 55 down. Turned by 90 degrees
    // the two ranges swap, so (50, 15) is inside and (15, 50) is not.
    EXPECT_EQ(alphaAt(upright, 50, 15), 255);
    EXPECT_EQ(alphaAt(upright, 15, 50), 0);
    // Blur spreads light past the edge and softens the inside.
    const QImage soft = GlassLightBlobs::render({{0, Qt::red, 0.2, 0.2, 0, 0, 0, 6}}, size);
    // The unblurred circle would end at 60. Light at 64 has therefore spread outwards, 59 just
    // inside the edge has lost some, and the centre stays the strongest.
    EXPECT_GT(alphaAt(soft, 64, 50), 0);
    EXPECT_LT(alphaAt(soft, 59, 50), 255);
    EXPECT_GT(alphaAt(soft, 50, 50), alphaAt(soft, 59, 50));
    // Later blobs lie on top.
    const QImage stacked = GlassLightBlobs::render({{0, Qt::red, 0.5, 0.5, 0, 0, 0, 0}, {1, Qt::blue, 0.5, 0.5, 0, 0, 0, 0}}, size);
    EXPECT_EQ(QColor(stacked.pixel(50, 50)), QColor(Qt::blue));
}

TEST(GlassLightBlobs, FieldRendersOnceUntilSizeOrColoursChange)
{
    GlassLightBlobField field({{0, Qt::red, 0.5, 0.5, 10, 0, 0, 4}});
    field.resize(60, 60);
    // Each grab paints the whole widget again, so two grabs with a count of one show that the
    // second reused the cached image.
    field.grab();
    field.grab();
    EXPECT_EQ(field.renderCount(), 1);
    field.resize(80, 60);
    field.grab();
    // The light is drawn for one size, so a new width needs a new render rather than a stretched
    // copy.
    EXPECT_EQ(field.renderCount(), 2);
    field.setBlobs({{0, Qt::red, 0.5, 0.5, 10, 0, 0, 4}}); // the same list
    field.grab();
    EXPECT_EQ(field.renderCount(), 2);
    field.setBlobs({{0, Qt::green, 0.5, 0.5, 10, 0, 0, 4}}); // a theme change brings new colours
    field.grab();
    EXPECT_EQ(field.renderCount(), 3);
}

TEST(GlassChrome, BackdropIsClippedToItsCornersAndLitFromTheTopLeading)
{
    const ThemeTokens tokens = ThemeDerivation::derive(ThemePreset::Rose, ColorScheme::Light, ThemeTuning::defaults());
    auto paint = [&](KavroGlassChromeLayout layout) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels. Clearing it first means that alpha found later comes
        // from the painting alone.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        KavroGlassChrome::paintBackground(painter, QRectF(0, 0, 100, 100), 20, 80, layout, tokens, ColorScheme::Light);
        return image;
    };
    const QImage tile = paint(KavroGlassChromeLayout::tile);
    EXPECT_EQ(qAlpha(tile.pixel(1, 1)), 0); // outside the rounded corner
    EXPECT_GT(qAlpha(tile.pixel(50, 50)), 0);
    // The samples sit near opposite corners but inside the shape, so the difference between them
    // comes from the lighting and not from the clipped edge.
    EXPECT_GT(QColor(tile.pixel(12, 12)).lightness(), QColor(tile.pixel(88, 88)).lightness());
    EXPECT_NE(tile, paint(KavroGlassChromeLayout::panel)); // tiles and panels weigh the layers apart
}

using FlowMarkTest = HomeSettingsTest;

TEST_F(FlowMarkTest, ChipBlobsFollowTheTableForEachSchemeAndChipsRenderOnce)
{
    const ThemeTokens tokens = theme.tokens();
    using Step = HomeOnboardingFlowStep;
    // One expected blob: the base colour, its opacity in each scheme, and a geometry whose colour
    // is left empty until the loop fills it in. The id is also the blob's index in the step's
    // list.
    struct Row {
        Step step;
        int count;
        int id;
        QColor color;
        double dark, light;
        GlassLightBlob geometry;
    };
    const Row rows[] = {
        {Step::folder, 4, 0, Qt::white, 0.17, 0.26, {0, {}, 0.82, 0.34, -24, -0.12, -0.26, 7}},
        {Step::folder, 4, 3, Qt::white, 0.05, 0.08, {3, {}, 0.42, 0.16, 18, 0.18, 0.30, 8}},
        {Step::grid, 9, 0, tokens.foreground, 0.075, 0.05, {0, {}, 0.34, 0.24, -14, -0.24, -0.24, 6}},
        {Step::grid, 9, 6, tokens.accent, 0.09, 0.06, {6, {}, 0.52, 0.38, -18, 0.02, 0.04, 14}},
        {Step::grid, 9, 8, Qt::white, 0.05, 0.08, {8, {}, 0.14, 0.90, -31, -0.04, 0.04, 11}},
        {Step::kavro, 5, 2, tokens.border, 0.14, 0.10, {2, {}, 0.34, 0.24, 8, -0.22, -0.14, 8}},
        {Step::kavro, 5, 4, Qt::white, 0.06, 0.10, {4, {}, 0.22, 0.22, 22, -0.26, -0.08, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Both schemes are held to the same count and geometry; only the opacity changes. The
        // first folder row, for example, expects white at 0.17 in the dark scheme and 0.26 in the
        // light one.
        for (const ColorScheme s : {ColorScheme::Dark, ColorScheme::Light}) {
            const QList<GlassLightBlob> blobs = HomeFlowGlassChip::glassBlobs(row.step, tokens, s);
            // Stops the test before row.id is used as an index into a list that is too short. The
            // loop after it confirms that ids match positions, which that lookup relies on.
            ASSERT_EQ(blobs.size(), row.count);
            for (int i = 0; i < blobs.size(); ++i)
                EXPECT_EQ(blobs[i].id, i);
            GlassLightBlob expected = row.geometry;
            expected.color = withOpacity(row.color, s == ColorScheme::Dark ? row.dark : row.light);
            EXPECT_EQ(blobs[row.id], expected);
        }
    }
    EXPECT_EQ(HomeFlowGlassChip::materialOpacity(ColorScheme::Dark), 0.52);
    EXPECT_EQ(HomeFlowGlassChip::materialOpacity(ColorScheme::Light), 0.62);
    EXPECT_EQ(HomeFlowGlassChip::shadowOpacity(ColorScheme::Dark), 0.18);
    EXPECT_EQ(HomeFlowGlassChip::shadowOpacity(ColorScheme::Light), 0.08);

    // Chips scale with their size; repaints reuse the light until the scheme changes.
    HomeOnboardingFlowMark mark(theme, 60, 14);
    mark.grab();
    mark.grab();
    ASSERT_EQ(mark.chips().size(), 3);
    for (HomeFlowGlassChip* chip : mark.chips()) {
        EXPECT_EQ(chip->chipRect().size(), QSizeF(60, 60));
        EXPECT_EQ(chip->cornerRadius(), 12);
        // The mark was grabbed twice, so a count of one means that the second paint drew from the
        // cache.
        EXPECT_EQ(chip->blobRenderCount(), 1);
    }
    // The chips must drop their cached light on a scheme change, because the blob opacities differ
    // between schemes; one grab then adds exactly one render.
    scheme.set(ColorScheme::Dark);
    mark.grab();
    for (HomeFlowGlassChip* chip : mark.chips())
        EXPECT_EQ(chip->blobRenderCount(), 2);
    // The visible gap between a chip and its chevron is the step spacing.
    const QList<HomeFlowGlassChip*> chips = mark.chips();
    // Each chip's rectangle is in its own coordinates, so it is moved by the chip's position to
    // make the two comparable within the mark.
    const QRectF first = chips[0]->chipRect().translated(chips[0]->pos());
    const QRectF second = chips[1]->chipRect().translated(chips[1]->pos());
    // Between two chips lie a gap of 14, the chevron and another gap of 14. Taking both gaps off
    // leaves the chevron's width, which must equal the body text size.
    const double chevron = second.left() - first.right() - 2 * 14;
    EXPECT_EQ(chevron, ThemeStyles::metrics(TextStyle::Body).pixelSize);

    // One element for assistive technologies.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&mark);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), u"Folder, then library grid, then Kavro"_qs);
    // No children are exposed, so a screen reader meets the mark as one name instead of stepping
    // through chips and chevrons.
    EXPECT_EQ(accessible->childCount(), 0);
}

// The pickers and the preview over a model and an engine without a library.
class SetupPanelsTest : public HomeSettingsTest {
protected:
    // The order of these members matters: the engine is built from the output, and the environment
    // from the model and the engine. Destruction runs in reverse, so the environment goes first.
    OfflineOutput output;
    LibraryModel model;
    PlaybackEngine engine{output, Scheduler::main(), settings};
    BrowseEnvironment environment{model, engine, theme};
};

TEST_F(SetupPanelsTest, SwatchesAndSegmentsFadeWhenDisabled)
{
    HomeEmptyInlineSetupPanels panels(environment);
    panels.resize(panels.sizeHint());
    panels.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panels));
    // The list starts with all the preset swatches, and the loop below adds two segments from each
    // picker. On a fresh store System and Bar are selected, so "dark" and "compact" are the
    // unchecked ones.
    QList<QAbstractButton*> controls = panels.presetPicker()->buttons();
    // A checked and an unchecked segment of each picker.
    for (HomeSegmentedPicker* picker : {panels.appearancePicker(), panels.barStylePicker()})
        for (const QString& tag : {picker->selectedTag(), picker == panels.appearancePicker() ? u"dark"_qs : u"compact"_qs})
            controls.append(picker->segment(tag));
    for (QAbstractButton* control : controls) {
        SCOPED_TRACE(qPrintable(control->accessibleName() + control->text()));
        const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*control);
        EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
    }
}

TEST_F(SetupPanelsTest, PickersEditTheSharedSettingsAndFollowThem)
{
    HomeEmptyInlineSetupPanels panels(environment);
    // Fresh store: rose, System, Bar, and the standard bar in the preview.
    QList<QAbstractButton*> presets = panels.presetPicker()->buttons();
    // Guards the fixed indexes used below: 1 is Rose, the preset a fresh store selects, and 5 is
    // Blue.
    ASSERT_EQ(presets.size(), 8);
    EXPECT_TRUE(presets[1]->isChecked());
    EXPECT_EQ(presets[1]->accessibleName(), u"Rose"_qs);
    EXPECT_EQ(panels.appearancePicker()->selectedTag(), u"system"_qs);
    EXPECT_EQ(panels.barStylePicker()->selectedTag(), u"bar"_qs);
    EXPECT_EQ(panels.barPreview()->style(), PlaybackBarStyle::bar);

    panels.barStylePicker()->segment(u"compact"_qs)->click();
    EXPECT_EQ(settings.stringValue(u"playbackBarStyle"_qs), u"compact"_qs);
    EXPECT_EQ(panels.barPreview()->style(), PlaybackBarStyle::compact);
    panels.barStylePicker()->segment(u"bar"_qs)->click();
    // Going back to the default stores "bar" explicitly instead of removing the key.
    EXPECT_EQ(settings.stringValue(u"playbackBarStyle"_qs), u"bar"_qs);

    // Appearance and preset reach the window's theme at once.
    panels.appearancePicker()->segment(u"dark"_qs)->click();
    EXPECT_EQ(settings.stringValue(u"appearanceMode"_qs), u"dark"_qs);
    // No events are processed between the click and this check, so the theme has to follow the
    // setting synchronously.
    EXPECT_EQ(theme.colorScheme(), ColorScheme::Dark);
    presets[5]->click();
    EXPECT_EQ(settings.stringValue(u"themePreset"_qs), u"blue"_qs);
    EXPECT_EQ(theme.preset(), ThemePreset::Blue);

    // Values no segment carries select none, and the preview shows the standard bar.
    settings.setString(u"playbackBarStyle"_qs, u"floating"_qs);
    settings.setString(u"appearanceMode"_qs, u"sepia"_qs);
    settings.setString(u"themePreset"_qs, u"teal"_qs);
    // The unknown values were written straight to the store, past the pickers. Each picker drops
    // its selection instead of keeping the last valid one, while the preview still needs a style
    // and falls back to the bar.
    EXPECT_EQ(panels.barStylePicker()->selectedTag(), QString());
    EXPECT_EQ(panels.barPreview()->style(), PlaybackBarStyle::bar);
    EXPECT_EQ(panels.appearancePicker()->selectedTag(), QString());
    for (QAbstractButton* preset : presets)
        EXPECT_FALSE(preset->isChecked());
}

// A real library under a model, an engine and a theme: what the Home host hands the screen.
class EmptyHomeTest : public HomeSettingsTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first, and the model, engine and environment are built on top
        // of it. That is why they are pointers filled in here and not plain members.
        HomeSettingsTest::SetUp();
        model = std::make_unique<LibraryModel>();
        model->bootstrapCore();
        // A fatal failure in SetUp makes GoogleTest skip the test body but still run TearDown,
        // where resetting pointers that are still null does nothing. The model's last error is
        // printed as the reason.
        ASSERT_TRUE(model->isLibraryCoreReady()) << model->lastError().value_or(QString()).toStdString();
        engine = std::make_unique<PlaybackEngine>(output, Scheduler::main(), settings);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
    }
    void TearDown() override
    {
        // Released in the reverse of the order they were built, so nothing outlives what it was
        // constructed from, and all of it before the base fixture is torn down.
        environment.reset();
        engine.reset();
        model.reset();
        HomeSettingsTest::TearDown();
    }
    OfflineOutput output;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<BrowseEnvironment> environment;
};

TEST_F(EmptyHomeTest, ChooseAFolderRecordsTheChoiceBeforeThePickerAndCancelsEarlierWork)
{
    HomeEmptyLibraryScreen screen(*environment);
    screen.resize(1000, 700);
    screen.show();
    // Stays unset until the picker runs, which keeps "never asked" apart from "asked before the
    // choice was recorded".
    std::optional<bool> recordedWhenPicking;
    int picks = 0;
    model->setLibraryFolderPicker([&]() -> std::optional<QString> {
        ++picks;
        // The setting is read from inside the picker, the only moment that can show the choice was
        // recorded before the picker opened and not after it returned.
        recordedWhenPicking = settings.boolValue(HomeEmptyLibraryGuide::choiceRecordedKey);
        return std::nullopt; // the user cancels
    });
    const CancelToken earlier;
    // The model gets a copy of the token, and the test keeps its own; cancelling through the model
    // must show on both.
    model->libraryWorkTask = earlier;

    screen.guide()->chooseFolderButton()->click();
    EXPECT_TRUE(earlier.isCancelled());
    EXPECT_EQ(picks, 0); // the click returns before the picker opens
    ASSERT_TRUE(homeSpinUntil([&] { return picks == 1; }));
    EXPECT_EQ(recordedWhenPicking, true);
    EXPECT_EQ(model->firstLibraryFolderImportPrompt(), std::nullopt);
    // Cancelled: nothing added, the choice stays recorded.
    QCoreApplication::processEvents();
    // Reads the table itself instead of the model's own view; the result comes back as text, hence
    // the quoted zero.
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM library_folders"_qs), u"0"_qs);
    EXPECT_EQ(settings.boolValue(HomeEmptyLibraryGuide::choiceRecordedKey), true);
}

// "Choose a folder…" draws its own accent look: disabled, it must fade like every prominent button.
TEST_F(EmptyHomeTest, ChooseAFolderFadesWhenDisabledInEitherScheme)
{
    HomeEmptyLibraryScreen screen(*environment);
    screen.resize(1000, 700);
    screen.show();
    QPushButton* choose = screen.guide()->chooseFolderButton();
    for (const char* mode : {"light", "dark"}) {
        settings.setString(u"appearanceMode"_qs, QString::fromLatin1(mode));
        // Lets work queued by the scheme change run before the button's look is measured.
        QCoreApplication::processEvents();
        const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*choose);
        EXPECT_TRUE(look.fades()) << mode << ": " << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
    }
}

TEST_F(EmptyHomeTest, GuideIsCentredAtMost640WideAndScrollsWhenTaller)
{
    HomeEmptyLibraryScreen screen(*environment);
    screen.show();
    // Pending events run first so that the layout has settled after a resize. The rectangle is
    // then mapped from the guide to the screen, so its position includes any scrolling.
    auto panels = [&] {
        QCoreApplication::processEvents();
        const QRect inGuide = screen.guide()->panelsRect();
        return QRect(screen.guide()->mapTo(&screen, inGuide.topLeft()), inGuide.size());
    };
    struct Case {
        QSize window;
        int width;
    };
    // The first window has room to spare, so the guide stops at 640. The second is narrower than
    // that, so the width is 600 less 24 on either side, which is 552.
    for (const Case& c : {Case{{1280, 1400}, 640}, Case{{600, 1400}, 552}}) {
        SCOPED_TRACE(c.window.width());
        screen.resize(c.window);
        const QRect rect = panels();
        EXPECT_EQ(rect.width(), c.width);
        // QRect::right() is left + width - 1, hence the extra 1. At 1280 the guide runs from 320
        // to 959, leaving 1280 - 959 - 1 = 320 on the right. A difference of one pixel is allowed
        // for odd remainders.
        EXPECT_LE(std::abs(rect.left() - (c.window.width() - rect.right() - 1)), 1); // centred across
        EXPECT_LE(std::abs(rect.top() - (c.window.height() - rect.bottom() - 1)), 1); // and down
        EXPECT_EQ(screen.scrollArea()->verticalScrollBar()->maximum(), 0);
    }
    // Lower than the guide: it starts 32 below the top and scrolls.
    screen.resize(1000, 400);
    const QRect low = panels();
    EXPECT_EQ(low.top(), 32);
    // The top margin stays at 32 instead of going negative through centring, so the guide's start
    // remains reachable and the rest is scrolled to.
    EXPECT_GT(screen.scrollArea()->verticalScrollBar()->maximum(), 0);
}

// A rounded rectangle drawn whole and then blurred.
QImage wholeBlurredRoundedRect(QSize deviceSize, const QRectF& rect, double cornerRadius, const QColor& colour,
                               double radius, qreal ratio)
{
    QImage layer(deviceSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // blur works on the pixels.
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        QPainterPath path;
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
        painter.fillPath(path, colour);
    }
    // The shape was scaled by the ratio but the radius is used as given, so callers pass it in
    // device pixels: 7 at 1x becomes 14 at 2x and 10.5 at 1.5x.
    blurImage(layer, radius);
    return layer;
}

// Walks the first image's size and reads both, so the two must be equally large; the caller
// asserts that first. Returning the worst channel of the worst pixel keeps a small local error
// from being averaged away.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST_F(EmptyHomeTest, PanelShadowsMatchABlurOfTheWholeShape)
{
    HomeEmptyLibraryScreen screen(*environment);
    screen.resize(1280, 800);
    screen.show();
    QCoreApplication::processEvents();
    const QList<KavroSidebarSurfacePanel*> panels = screen.findChildren<KavroSidebarSurfacePanel*>();
    // Taking the first element of an empty list is not allowed, so a screen without panels has to
    // stop the test here.
    ASSERT_FALSE(panels.isEmpty());
    const KavroSidebarSurfacePanel& live = *panels.first();
    struct Case {
        const char* name;
        QSize size;
        QRectF shape;
        double corner;
        double radius;
        qreal ratio;
    };
    // Shapes are in logical units and radii in device pixels. The small case is 36 high, less than
    // two corners of 20, so it has no straight side to shorten. The last shape runs from -30 to
    // 430 in an image 400 wide, so its blur is cut off at the edges.
    const Case cases[] = {
        {"the window's add-music panel, its fall-off", live.size(), live.panelRect().translated(0, 6), live.cornerRadius(), 7, 1},
        {"its contact shadow", live.size(), live.panelRect().translated(0, 1), live.cornerRadius(), 1, 1},
        {"on a 2x screen", live.size(), live.panelRect().translated(0, 6), live.cornerRadius(), 14, 2},
        {"fractional edges at 1.5x", {300, 120}, {12.25, 8.5, 275.5, 96.75}, 20, 10.5, 1.5},
        {"too small to cut", {80, 60}, {12, 8, 56, 36}, 20, 7, 1},
        {"past the image's edges", {400, 200}, {-30, 8, 460, 230}, 10, 7, 1},
    };
    // The channels all differ and the alpha is below 255, so swapped channels or a wrongly applied
    // opacity would show in the comparison.
    const QColor colour(200, 40, 90, 230);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image size is the logical size times the ratio, rounded to whole pixels: 300 by 120
        // at 1.5 gives 450 by 180.
        const QSize device = (QSizeF(c.size) * c.ratio).toSize();
        const QImage fast = KavroGlassChrome::blurredRoundedRect(device, c.shape, c.corner, colour, c.radius, c.ratio);
        const QImage whole = wholeBlurredRoundedRect(device, c.shape, c.corner, colour, c.radius, c.ratio);
        ASSERT_EQ(fast.size(), whole.size());
        EXPECT_LE(largestChannelDifference(fast, whole), 1); // the blur's float sums run in another order
    }
}

} // namespace
