// The equalizer window's body in graph mode: the curve card fills it and a floating knob panel
// over the bottom of the plot edits the selected band. Owns no data. Main thread.
#pragma once

#include <QWidget>
#include <optional>

#include "KavroTheme/ThemeTokens.h"
#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

class ParametricEQBandSelector;
class ParametricEQRotaryKnob;
class ParametricEQShapeSelector;
class ParametricEQSlopeSelector;
class ParametricEQCurveGraphSection;
class ParametricEQState;
class PlaybackEngine;
class ThemeController;

class GraphEQParametricEQPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr double plotBottomInset = 172;

    GraphEQParametricEQPanel(ParametricEQState& state, PlaybackEngine& playback, ThemeController& theme,
                             QWidget* parent = nullptr);

    // "440 Hz", "1K", "1.5K": the frequency knob's readout.
    static QString frequencyLabel(double frequencyHz);

    ParametricEQCurveGraphSection* section() const { return m_section; }
    QWidget* knobPanel() const { return m_knobPanel; }
    ParametricEQRotaryKnob* frequencyKnob() const { return m_frequency; }
    ParametricEQRotaryKnob* gainKnob() const { return m_gain; }

private:
    void refresh();

    ParametricEQState& m_state;
    ThemeController& m_theme;
    ParametricEQCurveGraphSection* m_section = nullptr;
    QWidget* m_knobPanel = nullptr;
    ParametricEQBandSelector* m_bandSelector = nullptr;
    ParametricEQRotaryKnob* m_frequency = nullptr;
    ParametricEQRotaryKnob* m_gain = nullptr;
    ParametricEQRotaryKnob* m_q = nullptr;
    ParametricEQSlopeSelector* m_slope = nullptr;
    ParametricEQShapeSelector* m_shape = nullptr;
    // What the knobs last showed: their faces read the band when painted, so only a change repaints them.
    std::optional<ParametricEQBand> m_shownBand;
    std::optional<ThemeTokens> m_shownTheme;
};

} // namespace kavro
