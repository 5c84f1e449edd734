// The floating widget's small volume pill: a speaker button that mutes, or unmutes to 20 %, and a
// 72-wide slider. It keeps no volume of its own: it shows the engine's and writes every change
// through PlaybackEngine::setVolume. While it is on screen the wheel anywhere in the application
// sets the volume. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class BarSymbolButton;
class BrowseEnvironment;
class PlainLinearTrackBar;

class FlowWidgetVolumePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr float mutedBelow = 0.01f;
    static constexpr float unmuteLevel = 0.2f;
    static constexpr float wheelSensitivity = 0.014f;
    static constexpr int panelWidth = 114;
    static constexpr int panelHeight = 30;

    explicit FlowWidgetVolumePanel(BrowseEnvironment& environment, QWidget* parent = nullptr);
    ~FlowWidgetVolumePanel() override;

    // The level the speaker button sets from volume v: 0.2 when muted, else 0.
    static float toggleTarget(float volume) { return volume < mutedBelow ? unmuteLevel : 0.0f; }
    static QString speakerToolTip(float volume);
    static QString speakerAccessibleName(float volume);

    BarSymbolButton* speakerButton() const { return m_speaker; }
    PlainLinearTrackBar* slider() const { return m_slider; }
    void toggleVolumeViaSpeakerIcon();

    QSize sizeHint() const override { return {panelWidth, panelHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshTheme();

    BrowseEnvironment& m_environment;
    BarSymbolButton* m_speaker = nullptr;
    PlainLinearTrackBar* m_slider = nullptr;
    bool m_watchingWheel = false;
};

} // namespace kavro
