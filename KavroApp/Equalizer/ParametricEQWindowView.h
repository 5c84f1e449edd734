// The Equalizer window's content: the title, one row of controls (on/off, editing mode, the curve
// switch in band mode, presets, "Save custom") and the panel of the current mode. While shown it
// keeps the engine's audio path in step with the equaliser's on/off switch. Main thread.
#pragma once

#include "KavroApp/Equalizer/ParametricEQRoutingFollower.h"

#include <QWidget>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class BandEQParametricEQPanel;
class GraphEQParametricEQPanel;
class ParametricEQPresetSelector;
class ParametricEQState;
class PlaybackEngine;
class ThemeController;

class ParametricEQWindowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 720;
    static constexpr int minimumHeight = 620;

    ParametricEQWindowView(PlaybackEngine& playback, ThemeController& theme, QWidget* parent = nullptr);
    ~ParametricEQWindowView() override;

    // What choosing a preset in the preset menu does.
    void applyPreset(const QString& presetID);

    QCheckBox* enabledSwitch() const { return m_enabled; }
    ParametricEQPresetSelector* presetSelector() const { return m_presets; }
    QToolButton* modeButton(int mode) const { return mode == 0 ? m_bandMode : m_graphMode; }
    QCheckBox* curveSwitch() const { return m_curve; }
    QPushButton* saveCustomButton() const { return m_saveCustom; }
    GraphEQParametricEQPanel* graphPanel() const { return m_graphPanel; }
    BandEQParametricEQPanel* bandPanel() const { return m_bandPanel; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildModePanel();
    void refreshControls();

    PlaybackEngine& m_playback;
    ParametricEQState& m_state;
    ThemeController& m_theme;
    QVBoxLayout* m_layout = nullptr;
    QCheckBox* m_enabled = nullptr;
    QToolButton* m_bandMode = nullptr;
    QToolButton* m_graphMode = nullptr;
    QCheckBox* m_curve = nullptr;
    QLabel* m_presetCaption = nullptr;
    ParametricEQPresetSelector* m_presets = nullptr;
    QPushButton* m_saveCustom = nullptr;
    QWidget* m_panelHost = nullptr;
    GraphEQParametricEQPanel* m_graphPanel = nullptr;
    BandEQParametricEQPanel* m_bandPanel = nullptr;
    ParametricEQRoutingFollower::ViewFollow m_routingFollow{m_playback};
};

} // namespace kavro
