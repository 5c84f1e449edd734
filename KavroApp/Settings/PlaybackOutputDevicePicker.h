// The one control that chooses where the player's sound goes: "System default" or one listed
// output device, which the engine pins for its own playback only. Shows the engine's list and
// choice and forwards a new choice; keeps no state of its own. Two looks: a menu row for the
// settings panes and a tile with a drop-down for the playback extras strip. Main thread.
#pragma once

#include <QList>
#include <QWidget>

#include "Playback/Engine/PlaybackOutputDevice.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace kavro {

class PlaybackEngine;
class SettingsStore;

class SettingsForm;

class PlaybackOutputDevicePicker final : public QWidget {
    Q_OBJECT
public:
    enum class Presentation { picker, barTile };

    // The settings are the engine's (where it stores the choice), watched for choices made elsewhere.
    PlaybackOutputDevicePicker(PlaybackEngine& engine, Presentation presentation, QWidget* parent = nullptr);
    PlaybackOutputDevicePicker(PlaybackEngine& engine, Presentation presentation, SettingsStore& settings,
                               QWidget* parent = nullptr);

    // The "Audio output" section the Playback and Services panes both open with; returns its picker.
    static PlaybackOutputDevicePicker* addSettingsSection(SettingsForm& form, PlaybackEngine& engine, SettingsStore& settings);

    static QString systemDefaultTitle();
    // The tile's symbol: the listed chosen device's kind, else the system default's.
    static QString currentGlyph(const QList<PlaybackOutputDevice>& devices, const QString& selection);

    // The rows as shown: (title, selection value) in order, "" for the system default; no divider.
    QList<std::pair<QString, QString>> rows() const;
    // The selection value of the row shown as chosen.
    QString selectedValue() const;
    // What a click on a row does.
    void choose(const QString& value);

    QComboBox* comboBox() const { return m_combo; }
    QToolButton* tile() const { return m_tile; }

private:
    void rebuild();

    PlaybackEngine& m_engine;
    Presentation m_presentation;
    QComboBox* m_combo = nullptr;
    QToolButton* m_tile = nullptr;
    bool m_rebuilding = false;
};

} // namespace kavro
