// The right-hand column of a paired device's shelf: its sync status, the storage card, the storage
// warning, the device's sync settings (the library's files as they are, or copies encoded with the
// import's encoder options) and the playlists whose membership changed on this computer since they
// went on the device. It shows only what the model holds for the selected device and changes
// everything through the model's actions; the one state of its own is the per-device "Sync
// Settings" switch, kept in the settings store under its device's key. Main thread.
#pragma once

#include <QScrollArea>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Sync/DeviceLibraryRecords.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class DeviceLibraryStorageCard;
class LibraryModel;
class SettingsStore;

class DeviceLibraryShelfInfoPanel final : public QScrollArea {
    Q_OBJECT
public:
    static inline const QString syncSettingsEnabledKeyPrefix = QStringLiteral("kavro.deviceLibrary.syncSettingsEnabled.");

    DeviceLibraryShelfInfoPanel(LibraryModel& model, SettingsStore& settings, QWidget* parent = nullptr);

    // The storage card, the sync settings and the playlist review, left out of the constructor so
    // that the owner can build each in an event of its own (once; later calls do nothing). The
    // settings are built hidden and shown by showSyncSettings, again in an event of its own.
    void buildStorageCard();
    void buildSyncSettings();
    void showSyncSettings();

    // "Road · +3 · −1": the playlist's name ("Playlist" when gone), the added and removed counts.
    static QString playlistDiffLabel(const DeviceLibraryPlaylistDiff& diff, const QList<Playlist>& playlists);

    void setTokens(const ThemeTokens& tokens);
    // The content's bottom inset beyond its own 20 points, clear of the playback bar.
    void setBottomPadding(int padding);

    // The "Sync Settings" switch of the selected device: true without a device or a stored value.
    bool syncSettingsEnabled() const noexcept { return m_syncSettingsEnabled; }
    void loadSyncSettingsEnabled();
    // The user set the switch: stored for the selected device (nothing without one); off also
    // stops transcoding, keeping the encoder.
    void setSyncSettingsEnabled(bool enabled);

    // Null until buildStorageCard.
    DeviceLibraryStorageCard* storageCard() const { return m_storage; }
    QLabel* lastSyncLabel() const { return m_lastSync; }
    QLabel* syncDetailLabel() const { return m_syncDetail; }
    QLabel* missingAudioLabel() const { return m_missingAudio; }
    QWidget* storageWarningBanner() const { return m_warning; }
    QLabel* storageWarningText() const { return m_warningText; }
    // Null until buildSyncSettings.
    QCheckBox* syncSettingsSwitch() const { return m_syncSwitch; }
    QCheckBox* importOriginalSwitch() const { return m_importOriginal; }
    QCheckBox* encodedSwitch() const { return m_encoded; }
    QWidget* encoderRows() const { return m_encoderRows; }
    QComboBox* formatPicker() const { return m_format; }
    QComboBox* channelsPicker() const { return m_channels; }
    QComboBox* bitratePicker() const { return m_bitrate; }
    QComboBox* sampleRatePicker() const { return m_sampleRate; }
    QWidget* playlistReviewBanner() const { return m_review; }
    // The review rows' Update and Keep buttons, in the model's order.
    QList<QPushButton*> playlistUpdateButtons() const { return m_updateButtons; }
    QList<QPushButton*> playlistKeepButtons() const { return m_keepButtons; }

private:
    class Card;
    void refresh();
    void refreshSyncSettings();
    void rebuildPlaylistReview();
    void pickEncoderField(QComboBox* picker);

    LibraryModel& m_model;
    SettingsStore& m_settings;
    ThemeTokens m_tokens;
    bool m_hasTokens = false;
    bool m_syncSettingsEnabled = true;
    QVBoxLayout* m_column;
    QLabel* m_syncTitle;
    QLabel* m_syncIcon;
    QLabel* m_lastSync;
    QLabel* m_syncDetail;
    QLabel* m_missingAudio; // in red: the tracks the device cannot get from here
    DeviceLibraryStorageCard* m_storage = nullptr;
    QWidget* m_warning;
    QLabel* m_warningIcon;
    QLabel* m_warningText;
    QWidget* m_syncCard = nullptr;
    QCheckBox* m_syncSwitch = nullptr;
    QWidget* m_syncChoices = nullptr;
    QCheckBox* m_importOriginal = nullptr;
    QCheckBox* m_encoded = nullptr;
    QWidget* m_encoderRows = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_channels = nullptr;
    QComboBox* m_bitrate = nullptr;
    QComboBox* m_sampleRate = nullptr;
    QWidget* m_review = nullptr;
    QVBoxLayout* m_reviewRows = nullptr;
    QList<QPushButton*> m_updateButtons;
    QList<QPushButton*> m_keepButtons;
    QList<QLabel*> m_mutedLabels;
};

} // namespace kavro
