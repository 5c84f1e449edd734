/*
 * Builds the appearance controls and keeps them in step with the settings store, which holds the
 * one true copy of each value. A user's change is written to the store at once; the store's change
 * signal then calls refresh, which copies the stored values back into the controls. Changes made
 * elsewhere reach the pane by the same path. Refresh must therefore not set off the writing
 * handlers, or showing a value would also store it.
 */
#include "KavroApp/Settings/AppearanceSettingsPane.h"

#include "KavroApp/Chrome/ThemePresetPicker.h"
#include "KavroApp/Support/ChosenOptionGroup.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace kavro {

namespace {

// The toggle handler and refresh share this name, and the reset list spells the same text.
const QString kShowRatingsKey = QStringLiteral("showRatingsOnTrackRow");

// Plain text is set because QLabel otherwise guesses the format and may read markup in the text.
QLabel* appearanceText(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Maps a stored fraction to a slider step: 0.25 gives 250, 0.3337 gives 334 and 1.7 gives 1000.
// NaN is caught first and shown as the middle, 500, because clamp would let it through and lround
// has no meaningful result for it.
int appearanceSliderPosition(double value)
{
    // Values stored outside 0...1 by other means show at the nearer end; the theme clamps them too.
    const double shown = std::isnan(value) ? 0.5 : std::clamp(value, 0.0, 1.0);
    return int(std::lround(shown * AppearanceSettingsPane::sliderSteps));
}

} // namespace

AppearanceSettingsPane::AppearanceSettingsPane(SettingsStore& settings, ThemeController* theme, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    // The theme is built on the colour scheme source, so the source comes first. The members are
    // declared in the same order, which destroys the theme before its source.
    if (!theme) {
        m_ownSystem = std::make_unique<FixedColorSchemeSource>();
        m_ownTheme = std::make_unique<ThemeController>(settings, *m_ownSystem);
        theme = m_ownTheme.get();
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(this);
    outer->addWidget(form);

    // 1. Colour theme: the picker stores its preset itself.
    QVBoxLayout* section = form->addSection(tr("Color theme"));
    m_presets = new ThemePresetPicker(*theme, settings);
    section->addWidget(m_presets);

    // 2. Fine-tune: stored on every movement, no commit at the end of a drag.
    section = form->addSection(tr("Fine-tune"), tr("Tint: colored themes only."));
    m_contrast = slider(ThemePreferences::contrastKey);
    m_accent = slider(ThemePreferences::accentIntensityKey);
    m_tint = slider(ThemePreferences::chromeTintStrengthKey);
    section->addWidget(SettingsForm::row(appearanceText(tr("Contrast")), m_contrast));
    section->addWidget(SettingsForm::row(appearanceText(tr("Accent")), m_accent));
    section->addWidget(SettingsForm::row(appearanceText(tr("Background tint")), m_tint));

    // 3. Track rows.
    section = form->addSection(tr("Track rows"), tr("On: show five stars when a track is rated. Off: ratings only on hover."));
    m_ratings = new QCheckBox;
    section->addWidget(SettingsForm::row(appearanceText(tr("Show ratings on track row")), m_ratings));
    connect(m_ratings, &QCheckBox::toggled, this, [this](bool on) { m_settings.setBool(kShowRatingsKey, on); });

    // 4. Light & dark: options only, the group's own title is hidden.
    section = form->addSection(tr("Light & dark"));
    auto* radios = new QWidget;
    radios->setAccessibleName(tr("Light & dark"));
    auto* radioLayout = new QHBoxLayout(radios);
    radioLayout->setContentsMargins(0, 0, 0, 0);
    radioLayout->setSpacing(16);
    // Each radio's id is its index in AppearanceModes::allCases; the click handler and refresh
    // both look the mode up by it.
    m_modes = new QButtonGroup(this);
    for (int i = 0; i < int(AppearanceModes::allCases.size()); ++i) {
        auto* radio = new QRadioButton(AppearanceModes::label(AppearanceModes::allCases[i]));
        m_modes->addButton(radio, i);
        radioLayout->addWidget(radio);
    }
    radioLayout->addStretch(1);
    ChosenOptionGroup::follow(m_modes);
    section->addWidget(radios);
    // idClicked comes from a click and not from setChecked, so refresh can set the radios without
    // blocking the group.
    connect(m_modes, &QButtonGroup::idClicked, this, [this](int id) {
        m_settings.setString(AppearanceModes::storageKey, AppearanceModes::rawValue(AppearanceModes::allCases[id]));
    });

    // Listens to every key without a filter. The first refresh has to wait until all controls
    // exist, since it uses each of them.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this] { refresh(); });
    refresh();
}

// Defined here, where the types behind the two unique_ptr members are complete; the header only
// declares them.
AppearanceSettingsPane::~AppearanceSettingsPane() = default;

// Makes a slider that stores its position as a fraction: step 250 of 1000 becomes 0.25. The cast
// to double matters, as integer division would give 0 for every step below 1000. The handler keeps
// its own copy of the key because it outlives this call.
QSlider* AppearanceSettingsPane::slider(const QString& key)
{
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(0, sliderSteps);
    s->setMinimumWidth(200);
    connect(s, &QSlider::valueChanged, this, [this, key](int value) { m_settings.setDouble(key, double(value) / sliderSteps); });
    return s;
}

void AppearanceSettingsPane::refresh()
{
    const std::pair<QSlider*, const QString*> sliders[] = {{m_contrast, &ThemePreferences::contrastKey},
                                                           {m_accent, &ThemePreferences::accentIntensityKey},
                                                           {m_tint, &ThemePreferences::chromeTintStrengthKey}};
    for (const auto& [s, key] : sliders) {
        // Without the blocker, setValue would write the rounded step back, turning a stored 0.3337
        // into 0.334, and a missing key would be stored as 0.5, so a default would no longer be an
        // absent key.
        const QSignalBlocker blocker(s);
        s->setValue(appearanceSliderPosition(m_settings.doubleValue(*key).value_or(0.5)));
    }
    // Only the neutral preset has no tint; text that names no preset leaves the slider usable.
    const auto preset = ThemePresets::fromRawValue(m_settings.stringValue(ThemePresets::storageKey).value_or(QStringLiteral("rose")));
    m_tint->setEnabled(preset != ThemePreset::Neutral);

    {
        const QSignalBlocker blocker(m_ratings);
        m_ratings->setChecked(m_settings.boolValue(kShowRatingsKey).value_or(false));
    }
    // A stored mode that names no option selects none; the pane does not correct it.
    const QString mode = m_settings.stringValue(AppearanceModes::storageKey).value_or(QStringLiteral("system"));
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while the
    // radios are set; otherwise an unknown stored mode would leave the earlier choice marked.
    m_modes->setExclusive(false);
    for (QAbstractButton* radio : m_modes->buttons())
        radio->setChecked(AppearanceModes::rawValue(AppearanceModes::allCases[m_modes->id(radio)]) == mode);
    m_modes->setExclusive(true);
}

} // namespace kavro
