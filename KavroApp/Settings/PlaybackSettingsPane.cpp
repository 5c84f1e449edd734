/*
 * Builds one form of playback options in which each edit is stored at once, and refresh() carries
 * stored values back into the controls. Most values live in the settings store and the
 * duplicate-format policy in the format preferences; a change in either runs the same refresh(),
 * so edits made elsewhere show up here. The equaliser and Sound Check switches also tell the
 * engine to act. Controls are created once, and rows that depend on a switch are hidden or shown
 * by refresh(), not by the switch's own handler.
 */
#include "KavroApp/Settings/PlaybackSettingsPane.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackCrossfadePreferences.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Engine/PlaybackSoundCheck.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace kavro {

namespace {

// These strings name values already saved; changing one would make the saved setting read as
// unset.
const QString kUseBlurKey = QStringLiteral("playbackBarUseBlur");
const QString kTranslucentStrengthKey = QStringLiteral("playbackBarTranslucentStrength");
// A slider holds whole numbers, so the strength from 0 to 1 is spread over this many steps:
// position 350 is stored as 0.35.
constexpr int kDepthSteps = 1000;

// Plain text keeps a label from being read as markup.
QLabel* plain(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A segmented control; ids are the tags.
QWidget* segmented(QButtonGroup*& group, const QList<std::pair<QString, int>>& segments, QObject* owner)
{
    // The group is handed back through the reference, which sets the caller's member, and belongs
    // to owner.
    group = new QButtonGroup(owner);
    return settingsSegmentedControl(group, segments);
}

// Checks the button with this id, or none (a value no segment carries).
void select(QButtonGroup* group, int id)
{
    // An exclusive group does not let its checked button be unchecked, so with exclusivity left on
    // an id of -1 would leave the old segment lit. Handlers here listen to idClicked, which
    // setChecked() does not emit, so nothing is stored.
    group->setExclusive(false);
    for (QAbstractButton* button : group->buttons())
        button->setChecked(group->id(button) == id);
    group->setExclusive(true);
}

} // namespace

// The library, engine and both stores are held by reference and must outlive the pane.
PlaybackSettingsPane::PlaybackSettingsPane(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                                           PlaybackFormatPreferencesStore& formatPreferences, QWidget* parent)
    : QWidget(parent), m_library(library), m_playback(playback), m_settings(settings), m_formatPreferences(formatPreferences)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);

    // 1. Audio output.
    m_output = PlaybackOutputDevicePicker::addSettingsSection(*form, playback, settings);

    // 2. Playback bar.
    QVBoxLayout* section = form->addSection(tr("Playback bar"));
    // The ids double as indexes into allRawValues, both when storing a click and when refresh()
    // looks the style up, so the segments must stay in that list's order.
    QWidget* styles = segmented(m_style, {{tr("Bar"), 0}, {tr("Compact"), 1}}, this);
    section->addWidget(SettingsForm::row(plain(tr("Style")), styles));
    connect(m_style, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.setString(PlaybackBarStylePreferences::key, PlaybackBarStylePreferences::allRawValues.value(id));
    });
    m_translucent = new QCheckBox;
    section->addWidget(SettingsForm::row(plain(tr("Translucent bar")), m_translucent));
    connect(m_translucent, &QCheckBox::toggled, this, [this](bool on) { m_settings.setBool(kUseBlurKey, on); });
    m_depth = new QSlider(Qt::Horizontal);
    m_depth->setRange(0, kDepthSteps);
    m_depth->setMinimumWidth(200);
    // The whole row is kept so that the label and the slider can be hidden together.
    m_depthRow = SettingsForm::row(plain(tr("Translucent depth")), m_depth);
    section->addWidget(m_depthRow);
    // Fires for each step of a drag, so the stored strength follows the handle and does not wait
    // for its release.
    connect(m_depth, &QSlider::valueChanged, this, [this](int value) {
        m_settings.setDouble(kTranslucentStrengthKey, std::clamp(double(value) / kDepthSteps, 0.0, 1.0));
    });

    // 3. Equaliser.
    section = form->addSection(tr("Equalizer"), tr("Eight-band equalizer for tuning Now Playing. Open the equalizer window to "
                                                   "edit curves and presets."));
    m_eq = new QCheckBox;
    section->addWidget(SettingsForm::row(plain(tr("Enable Parametric EQ")), m_eq));
    connect(m_eq, &QCheckBox::toggled, this, [this](bool on) {
        // Stored before the engine is told, so routing that reads the setting finds the new value.
        m_settings.setBool(ParametricEQPreferences::featureAvailableKey, on);
        // Off takes the equaliser out of the audio path at once; on waits for the next routing.
        if (!on)
            m_playback.refreshParametricEQRouting();
    });
    m_openEQ = new QPushButton(tr("Open Parametric EQ…"));
    section->addWidget(m_openEQ, 0, Qt::AlignLeft);
    connect(m_openEQ, &QPushButton::clicked, this, [this] {
        // Tests the stored setting again at the click and does not rely on the button being hidden
        // while the equaliser is off.
        if (ParametricEQPreferences::isFeatureAvailable(m_settings) && m_library.openParametricEQWindowAction)
            m_library.openParametricEQWindowAction();
    });

    // 4. Sound Check.
    section = form->addSection(tr("Sound Check"), tr("Keeps quieter and louder tracks closer in perceived volume using measured "
                                                     "loudness when analysis has run."));
    m_soundCheck = new QCheckBox;
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(tr("Sound Check"),
                              tr("Levels playback volume across tracks when loudness analysis (LUFS) is available for a song.")),
        m_soundCheck));
    connect(m_soundCheck, &QCheckBox::toggled, this, [this](bool on) {
        // Same order as the equaliser, store first and engine second, but here the engine is told
        // for on and off alike.
        m_settings.setBool(PlaybackSoundCheckPreferences::enabledKey, on);
        m_playback.refreshSoundCheckGain(true);
    });

    // 5. Visualizer.
    section = form->addSection(tr("Visualizer"), tr("Opens a dedicated window with a MilkDrop-compatible visualizer that reacts "
                                                    "to Now Playing."));
    m_openVisualizer = new QPushButton(tr("Open Visualizer…"));
    section->addWidget(m_openVisualizer, 0, Qt::AlignLeft);
    connect(m_openVisualizer, &QPushButton::clicked, this, [this] {
        if (m_library.openVisualizerWindowAction)
            m_library.openVisualizerWindowAction();
    });
    section->addWidget(SettingsForm::caption(tr("Opens the MilkDrop-compatible visualizer (Butterchurn) in its own window, "
                                                "driven by Now Playing. Shortcut: Shift+Ctrl+V.")));

    // 6. Crossfade.
    section = form->addSection(tr("Crossfade"), tr("Smooth overlap when the queue advances at the end of a track. Works with the "
                                                   "equalizer on or off."));
    m_crossfade = new QCheckBox;
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(tr("Crossfade between tracks"),
                              tr("When a track ends naturally, overlaps the next queue track with a smooth volume fade. Next, "
                                 "Skip, and shuffle still change tracks immediately with a short fade-in.")),
        m_crossfade));
    connect(m_crossfade, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(PlaybackCrossfadePreferences::enabledKey, on); });
    QList<std::pair<QString, int>> presets;
    // The number of seconds is also the segment's id, so a click delivers the duration itself: a
    // preset of 5 would read "5 sec" and arrive as 5.
    for (const int seconds : PlaybackCrossfadePreferences::presetSeconds)
        presets.append({QString::number(seconds) + QStringLiteral(" sec"), seconds});
    m_durationRow = SettingsForm::row(plain(tr("Duration")), segmented(m_duration, presets, this));
    section->addWidget(m_durationRow);
    connect(m_duration, &QButtonGroup::idClicked, this, [this](int seconds) {
        // Clamped here and again when read in refresh(), since the stored number can also be
        // written elsewhere.
        m_settings.setInt(PlaybackCrossfadePreferences::secondsKey, PlaybackCrossfadePreferences::clampedCrossfadeSeconds(seconds));
    });

    // 7. Album duplicates.
    section = form->addSection(tr("Album duplicates"), tr("Controls how Kavro picks a file when several formats of the same "
                                                          "track are indexed together."));
    m_duplicates = new QComboBox;
    // Each row carries the policy's text form as data, so the choice depends on neither the row
    // order nor the translated label.
    for (const TrackPlaybackVariantPolicy policy : allTrackPlaybackVariantPolicies())
        m_duplicates->addItem(label(policy), toText(policy));
    section->addWidget(SettingsForm::row(plain(tr("Duplicate formats")), m_duplicates));
    connect(m_duplicates, &QComboBox::activated, this, [this](int index) {
        // Text that does not parse as a policy leaves the stored one alone.
        if (const auto policy = fromText<TrackPlaybackVariantPolicy>(m_duplicates->itemData(index).toString()))
            m_formatPreferences.setVariantPolicy(*policy);
    });
    section->addWidget(SettingsForm::caption(
        tr("When the same song exists as multiple files (for example MP3 and M4A), album views show one row. This chooses "
           "which file plays by default. You can override per song from the format menu on each row.")));

    // 8. Album sessions.
    section = form->addSection(tr("Album sessions"));
    m_playNextAlbum = new QCheckBox;
    section->addWidget(SettingsForm::row(
        new SettingsHelpLabel(tr("Play next album automatically"),
                              tr("When Repeat is off and you finish every track on one album, Kavro starts the next album in "
                                 "library order. Single tracks, partial albums, and mixed queues are unchanged.")),
        m_playNextAlbum));
    connect(m_playNextAlbum, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.setBool(PlaybackEngine::playNextAlbumAfterAlbumKey.toString(), on); });

    // Besides following outside edits, this is what reveals dependent rows: switching crossfade on
    // only stores a value, and the store's signal then leads to refresh(), which shows the
    // duration row.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this] { refresh(); });
    connect(&m_formatPreferences, &PlaybackFormatPreferencesStore::variantPolicyChanged, this, [this] { refresh(); });
    // Needs all the controls above to exist, since refresh() touches them without null checks.
    refresh();
}

void PlaybackSettingsPane::refresh()
{
    // A control whose toggled or valueChanged handler writes to the store has to be in this list
    // if refresh() sets it. Without the slider here, a stored 0.3456 would be shown as step 346
    // and written back as 0.346. The two segmented groups need no entry, as they react to clicks
    // only.
    const QList<QObject*> controls{m_translucent, m_depth, m_eq, m_soundCheck, m_crossfade, m_duplicates, m_playNextAlbum};
    // QSignalBlocker cannot be copied, so the list holds shared pointers; signals resume when the
    // list goes out of scope at the end.
    QList<std::shared_ptr<QSignalBlocker>> blockers;
    for (QObject* control : controls)
        blockers.append(std::make_shared<QSignalBlocker>(control));

    // An unset style reads as "bar". Text that is not in the list gives index -1, which leaves
    // both segments unchecked.
    const QString style = m_settings.stringValue(PlaybackBarStylePreferences::key).value_or(QStringLiteral("bar"));
    select(m_style, PlaybackBarStylePreferences::allRawValues.indexOf(style));
    // Unset means on here, unlike the equaliser, Sound Check and crossfade, which start off.
    const bool translucent = m_settings.boolValue(kUseBlurKey).value_or(true);
    m_translucent->setChecked(translucent);
    m_depthRow->setVisible(translucent);
    const double strength = m_settings.doubleValue(kTranslucentStrengthKey).value_or(defaultTranslucentStrength);
    // NaN is replaced first because clamp() would let it through and it has no whole-number value.
    // Then 1.7 is held to 1.0 and gives step 1000, and 0.3456 gives 345.6, which rounds to 346
    // where a plain cast would give 345.
    m_depth->setValue(int(std::lround(std::clamp(std::isnan(strength) ? 0.0 : strength, 0.0, 1.0) * kDepthSteps)));

    const bool eq = m_settings.boolValue(ParametricEQPreferences::featureAvailableKey).value_or(false);
    m_eq->setChecked(eq);
    // The button to the equaliser window is present only while the feature is on.
    m_openEQ->setVisible(eq);
    m_soundCheck->setChecked(m_settings.boolValue(PlaybackSoundCheckPreferences::enabledKey).value_or(false));

    const bool crossfade = m_settings.boolValue(PlaybackCrossfadePreferences::enabledKey).value_or(false);
    m_crossfade->setChecked(crossfade);
    m_durationRow->setVisible(crossfade);
    // A clamped duration that matches no preset is kept in the store and simply lights no segment.
    select(m_duration, PlaybackCrossfadePreferences::clampedCrossfadeSeconds(
                           m_settings.intValue(PlaybackCrossfadePreferences::secondsKey).value_or(PlaybackCrossfadePreferences::defaultSeconds)));

    // Looked up by the policy's text, the same form the rows were given as data.
    m_duplicates->setCurrentIndex(m_duplicates->findData(toText(m_formatPreferences.variantPolicy())));
    // Unset means on, so albums run on until the user turns this off.
    m_playNextAlbum->setChecked(m_settings.boolValue(PlaybackEngine::playNextAlbumAfterAlbumKey.toString()).value_or(true));
}

} // namespace kavro
