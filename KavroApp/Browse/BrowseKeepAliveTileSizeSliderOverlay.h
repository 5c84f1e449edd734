// The small tile-size slider that floats in the bottom trailing corner of the browse content over
// the grid surfaces (Albums, Artists, and Genres unless it shows its list): a continuous slider in
// the compact bar's capsule look, raised above the grid, writing the preferred tile size of the grid
// on screen through the settings store as it moves (the grids follow the key). Its distance from
// the bottom follows whether a track is loaded, the playback bar's style and the compact bar's
// height. Hidden, and not taking clicks, while a drill page is open or another section shows. The
// main surface router owns and places it. Main thread.
#pragma once

#include <optional>
#include <QString>
#include <QWidget>

#include "LibraryCore/Browse/LibraryNavigation.h"

class QSlider;

namespace kavro {

class BrowseEnvironment;
class SettingsStore;

class BrowseKeepAliveTileSizeSliderOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr double trailingPadding = 28;
    static constexpr int sliderWidth = 88;
    static constexpr int sliderHeight = 22;
    static constexpr int capsuleWidth = sliderWidth + 2 * 10;
    static constexpr int capsuleHeight = sliderHeight + 2 * 4;

    // The tile-size setting a section's slider edits, with its range and default.
    struct Binding {
        QString key;
        double minimum = 0;
        double maximum = 0;
        double defaultValue = 0;
        friend bool operator==(const Binding&, const Binding&) = default;
    };
    // Albums and Artists; Genres unless its stored view mode is "list"; nothing elsewhere.
    static std::optional<Binding> binding(LibraryNavigation::Section section, const QString& genresViewModeRaw);
    // The distance from the content's bottom edge.
    static double bottomPadding(bool trackLoaded, const QString& playbackBarStyleRaw, double browseDetailContentWidth);
    // What the slider takes of the content's foot, with a gap above it: the grids it floats over end
    // at least this far below their last row, so no caption stays under it.
    static constexpr double clearanceAbove = 8;
    static double reservedHeight(bool trackLoaded, const QString& playbackBarStyleRaw, double browseDetailContentWidth);

    BrowseKeepAliveTileSizeSliderOverlay(BrowseEnvironment& environment, SettingsStore& settings, QWidget* parent);

    // Shown with the binding of the section on screen (no drill open), and placed in the parent.
    void refresh();
    const std::optional<Binding>& activeBinding() const noexcept { return m_binding; }
    QSlider* slider() const noexcept { return m_slider; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    SettingsStore& m_settings;
    QSlider* m_slider;
    std::optional<Binding> m_binding;
};

} // namespace kavro
