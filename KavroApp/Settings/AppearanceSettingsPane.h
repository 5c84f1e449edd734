// The settings window's Appearance tab: the colour preset, three fine-tuning sliders of the derived
// colours, stars on rated track rows, and light, dark or system appearance. It stores values only;
// the theme and the track rows read the same keys and redraw at once. Main thread.
#pragma once

#include <memory>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QSlider;

namespace kavro {

class SettingsStore;
class SystemColorSchemeSource;
class ThemeController;
class ThemePresetPicker;

class AppearanceSettingsPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr int sliderSteps = 1000;

    // theme draws the preset swatches; without one the pane derives its own from the store.
    AppearanceSettingsPane(SettingsStore& settings, ThemeController* theme, QWidget* parent = nullptr);
    ~AppearanceSettingsPane() override;

    ThemePresetPicker* presetPicker() const { return m_presets; }
    QSlider* contrastSlider() const { return m_contrast; }
    QSlider* accentSlider() const { return m_accent; }
    QSlider* backgroundTintSlider() const { return m_tint; }
    QCheckBox* showRatingsToggle() const { return m_ratings; }
    // One radio button per appearance mode, ids in the order of the modes.
    QButtonGroup* appearanceModeGroup() const { return m_modes; }

private:
    QSlider* slider(const QString& key);
    void refresh();

    SettingsStore& m_settings;
    std::unique_ptr<SystemColorSchemeSource> m_ownSystem;
    std::unique_ptr<ThemeController> m_ownTheme;
    ThemePresetPicker* m_presets = nullptr;
    QSlider* m_contrast = nullptr;
    QSlider* m_accent = nullptr;
    QSlider* m_tint = nullptr;
    QCheckBox* m_ratings = nullptr;
    QButtonGroup* m_modes = nullptr;
};

} // namespace kavro
