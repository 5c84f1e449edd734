// The equalizer window's body in band mode: optionally the curve card, then one column of plain
// controls per band (on/off, slope, shape, gain, and typed frequency, gain and Q). Owns no data:
// every control edit is one band update on the state. Main thread.
#pragma once

#include <QList>
#include <QWidget>

#include "Playback/Equalizer/ParametricEQBand.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kavro {

class ParametricEQBandStrip;
class ParametricEQFilterIcon;
class ParametricEQSlopeSelector;
class ParametricEQCurveGraphSection;
class ParametricEQState;
class PlaybackEngine;
class ThemeController;

class BandEQParametricEQPanel final : public QWidget {
    Q_OBJECT
public:
    struct Column {
        QWidget* frame = nullptr;
        ParametricEQFilterIcon* icon = nullptr;
        QLabel* title = nullptr;
        QCheckBox* enabled = nullptr;
        ParametricEQSlopeSelector* slope = nullptr;
        QComboBox* shape = nullptr;
        ParametricEQBandStrip* strip = nullptr;
        QLineEdit* frequency = nullptr;
        QLineEdit* gain = nullptr;
        QLineEdit* q = nullptr;
    };

    BandEQParametricEQPanel(ParametricEQState& state, PlaybackEngine& playback, ThemeController& theme,
                            QWidget* parent = nullptr);

    // "63", "1.0 k", "12.5 k": the gain strip's title.
    static QString frequencyLabel(double frequencyHz);

    const QList<Column>& columns() const { return m_columns; }
    ParametricEQCurveGraphSection* section() const { return m_section; }
    QLabel* countLabel() const { return m_count; }

private:
    Column makeColumn(int index);
    void commitField(int index, QLineEdit* field, double ParametricEQBand::*value);
    void refresh();
    void refreshCurve();
    void fadeWhileOff();

    ParametricEQState& m_state;
    PlaybackEngine& m_playback;
    ThemeController& m_theme;
    QVBoxLayout* m_layout = nullptr;
    ParametricEQCurveGraphSection* m_section = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_count = nullptr;
    QList<Column> m_columns;
};

} // namespace kavro
