/*
 * Makes the titled pop-up a preset chooser by translating between its row numbers and preset ids.
 * The picker asks for the row of the selected id; a choice goes out as an id and then as the whole
 * preset for onApply. Both directions read the owner's list anew, so sync() must follow a change
 * of that list to keep the menu's rows matched to it.
 */
#include "KavroApp/Equalizer/ParametricEQPresetSelector.h"

namespace kavro {

namespace {

ParametricEQPopUpPicker* makePresetPicker()
{
    auto* picker = new ParametricEQPopUpPicker;
    picker->setAccessibleName(QStringLiteral("Preset"));
    picker->setPickerWidth(104);
    return picker;
}

} // namespace

ParametricEQPresetSelector::ParametricEQPresetSelector(QWidget* parent)
    : ParametricEQPickerChrome(makePresetPicker(), parent, frameWidth)
{
    m_picker = static_cast<ParametricEQPopUpPicker*>(content());
    m_picker->selection = [this] { return selectedIndex(); };
    m_picker->setSelection = [this](int index) {
        const QList<ParametricEQPreset> list = currentPresets();
        if (index >= 0 && index < list.size() && setSelectedPresetID)
            setSelectedPresetID(list[index].id);
    };
    m_picker->onSelect = [this](int index) {
        // The id has been written by now, which may have changed the owner's list, so it is read
        // and checked again.
        const QList<ParametricEQPreset> list = currentPresets();
        if (index < 0 || index >= list.size())
            return;
        if (setSelectedPresetID)
            setSelectedPresetID(list[index].id);
        if (onApply)
            onApply(list[index]);
    };
}

QList<ParametricEQPreset> ParametricEQPresetSelector::currentPresets() const
{
    return presets ? presets() : QList<ParametricEQPreset>{};
}

int ParametricEQPresetSelector::selectedIndex() const
{
    const QList<ParametricEQPreset> list = currentPresets();
    const QString id = selectedPresetID ? selectedPresetID() : QString();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return int(i);
    return 0;
}

void ParametricEQPresetSelector::setAccent(const QColor& accent) { m_picker->setTextColor(accent); }

void ParametricEQPresetSelector::sync()
{
    QStringList titles;
    for (const ParametricEQPreset& preset : currentPresets())
        titles.append(preset.name);
    // Also refreshes the shown name when only the selected id changed.
    m_picker->setTitles(titles);
}

} // namespace kavro
