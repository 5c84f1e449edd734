// The settings window's Playback tab: output device, the now-playing bar's look, the equaliser
// switch, sound check, the visualizer, crossfade, duplicate formats and album sessions. Every value
// lives in the settings store (or the engine, or the format preferences); the pane keeps none and
// follows changes made elsewhere. Main thread.
#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;

namespace kavro {

class LibraryModel;
class PlaybackEngine;
class PlaybackFormatPreferencesStore;
class PlaybackOutputDevicePicker;
class SettingsStore;

// How the now-playing bar is drawn; stored as its text under "playbackBarStyle".
namespace PlaybackBarStylePreferences {
inline const QString key = QStringLiteral("playbackBarStyle");
inline const QStringList allRawValues{QStringLiteral("bar"), QStringLiteral("compact")};
}

class PlaybackSettingsPane final : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultTranslucentStrength = 0.55;

    PlaybackSettingsPane(LibraryModel& library, PlaybackEngine& playback, SettingsStore& settings,
                         PlaybackFormatPreferencesStore& formatPreferences, QWidget* parent = nullptr);

    // The controls, for tests and the screenshot tool.
    PlaybackOutputDevicePicker* outputPicker() const { return m_output; }
    QButtonGroup* styleGroup() const { return m_style; }
    QCheckBox* translucentToggle() const { return m_translucent; }
    QSlider* translucentDepth() const { return m_depth; }
    QCheckBox* parametricEQToggle() const { return m_eq; }
    QPushButton* openParametricEQButton() const { return m_openEQ; }
    QCheckBox* soundCheckToggle() const { return m_soundCheck; }
    QPushButton* openVisualizerButton() const { return m_openVisualizer; }
    QCheckBox* crossfadeToggle() const { return m_crossfade; }
    QButtonGroup* crossfadeDurationGroup() const { return m_duration; }
    QComboBox* duplicateFormats() const { return m_duplicates; }
    QCheckBox* playNextAlbumToggle() const { return m_playNextAlbum; }

private:
    void refresh();

    LibraryModel& m_library;
    PlaybackEngine& m_playback;
    SettingsStore& m_settings;
    PlaybackFormatPreferencesStore& m_formatPreferences;
    PlaybackOutputDevicePicker* m_output = nullptr;
    QButtonGroup* m_style = nullptr;
    QCheckBox* m_translucent = nullptr;
    QWidget* m_depthRow = nullptr;
    QSlider* m_depth = nullptr;
    QCheckBox* m_eq = nullptr;
    QPushButton* m_openEQ = nullptr;
    QCheckBox* m_soundCheck = nullptr;
    QPushButton* m_openVisualizer = nullptr;
    QCheckBox* m_crossfade = nullptr;
    QWidget* m_durationRow = nullptr;
    QButtonGroup* m_duration = nullptr;
    QComboBox* m_duplicates = nullptr;
    QCheckBox* m_playNextAlbum = nullptr;
};

} // namespace kavro
