// The preset pop-up (104 wide, in a 124 x 22 frame): shows the selected preset's name, lists the
// presets it is given and reports a choice. It keeps nothing: list, selected id and colour come from
// the owner, which applies the chosen preset in onApply. Main thread.
#pragma once

#include <functional>
#include <QColor>
#include <QList>

#include "KavroApp/Equalizer/ParametricEQPopUpPicker.h"
#include "Playback/Equalizer/ParametricEQPreset.h"

namespace kavro {

class ParametricEQPresetSelector final : public ParametricEQPickerChrome {
    Q_OBJECT
public:
    static constexpr int frameWidth = 124;

    explicit ParametricEQPresetSelector(QWidget* parent = nullptr);

    std::function<QList<ParametricEQPreset>()> presets;
    std::function<QString()> selectedPresetID;
    std::function<void(const QString&)> setSelectedPresetID;
    // Run on every choice, after the selected id was set: the owner applies the preset.
    std::function<void(const ParametricEQPreset&)> onApply;

    void setAccent(const QColor& accent);
    // Re-reads the presets and the selected id.
    void sync();
    // The first preset with the selected id; 0 when none has it.
    int selectedIndex() const;
    ParametricEQPopUpPicker* picker() const noexcept { return m_picker; }

private:
    QList<ParametricEQPreset> currentPresets() const;

    ParametricEQPopUpPicker* m_picker;
};

} // namespace kavro
