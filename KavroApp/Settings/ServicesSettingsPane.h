// The settings window's Services tab: the outside services Kavro talks to, one section each: the
// audio output device, AirPlay (which this system cannot offer), MusicBrainz lookups and DLNA (planned).
// Only the output picker and the MusicBrainz switch are controls. Main thread.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace kavro {

class PlaybackEngine;
class PlaybackOutputDevicePicker;
class SettingsStore;

class ServicesSettingsPane final : public QWidget {
    Q_OBJECT
public:
    static QString airPlayDetail();

    ServicesSettingsPane(PlaybackEngine& playback, SettingsStore& settings, QWidget* parent = nullptr);

    PlaybackOutputDevicePicker* outputPicker() const { return m_output; }
    QCheckBox* musicBrainzToggle() const { return m_musicBrainz; }
    // A described service: symbol, title over detail, optional status, optional trailing view.
    static QWidget* serviceRow(const QString& title, const QString& systemImage, const QString& detail,
                               const QString& status = {}, QWidget* trailing = nullptr);

private:
    void refresh();

    SettingsStore& m_settings;
    PlaybackOutputDevicePicker* m_output = nullptr;
    QCheckBox* m_musicBrainz = nullptr;
};

} // namespace kavro
