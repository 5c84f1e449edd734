// The row of colour-preset buttons, bound to the stored preset's raw text ("themePreset"): a click
// writes it at once and the row follows changes made elsewhere. Main thread.
#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;

namespace kavro {

class SettingsStore;
class ThemeController;

class ThemePresetPicker final : public QWidget {
    Q_OBJECT
public:
    static constexpr int swatchSide = 26;

    ThemePresetPicker(ThemeController& theme, SettingsStore& settings, QWidget* parent = nullptr);

    // One button per preset, in the presets' order; the checked one is the stored preset (none for
    // text that names no preset).
    QList<QAbstractButton*> buttons() const;

private:
    void refresh();

    SettingsStore& m_settings;
    QButtonGroup* m_group;
};

} // namespace kavro
