// The pop-up that picks the band the knob panel edits: "Band k", marked " (off)" for a band that is
// off; picking a band that is off asks the owner to switch it on. Main thread.
#pragma once

#include <functional>
#include <QColor>
#include <QList>
#include <QStringList>

#include "KavroApp/Equalizer/ParametricEQPopUpPicker.h"
#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

class ParametricEQBandSelector final : public ParametricEQPickerChrome {
    Q_OBJECT
public:
    explicit ParametricEQBandSelector(QWidget* parent = nullptr);

    std::function<QList<ParametricEQBand>()> bands;
    std::function<qint64()> selectedIndex;
    std::function<void(qint64)> setSelectedIndex;
    // Asked to switch on the band at an index, after the selection was written.
    std::function<void(qint64)> onEnableBand;

    // The chrome's theme and the band's accent for the title.
    void setColors(const QColor& accent, const ThemeTokens& theme);
    // Re-reads the bands and the selection.
    void sync();
    static QStringList titles(const QList<ParametricEQBand>& bands);
    ParametricEQPopUpPicker* picker() const noexcept { return m_picker; }

private:
    ParametricEQPopUpPicker* m_picker;
};

} // namespace kavro
