// One album as the metadata findings group it (the indexed artist and album strings): every track
// of it, whether or not a suggested fix touches it, so gaps and odd tags stand beside the tracks
// with suggestions. A row with a suggestion opens the preview over this sheet; "Apply all" applies
// the album's suggested patches as one batch. A window-modal dialog on the main thread.
#pragma once

#include <optional>
#include <QDialog>
#include <QList>
#include <QPointer>

#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Model/Track.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class MetadataFixPreviewSheet;
class SettingsStore;

class MetadataFixAlbumReviewSheet final : public QDialog {
    Q_OBJECT

public:
    using Row = MetadataRepairAggregation::MergedRepairRow;
    static inline const QString auditSource = QStringLiteral("metadata_fix_album_review_batch");

    MetadataFixAlbumReviewSheet(BrowseEnvironment& environment, SettingsStore& settings, QString artist, QString album,
                                QList<Row> repairRowsForAlbum, QWidget* parent = nullptr);

    // Disc (missing = 1), then track number (missing = 0), then title in the file manager's order;
    // ties keep the given order.
    static QList<Track> sortedAlbumTracks(QList<Track> tracks);
    // The rows' merged patches that change something, in row order.
    QList<MetadataPatchItem> batchPatches() const;
    bool hasSuggestion(const Track& track) const;
    const QList<Track>& albumTracks() const noexcept { return m_albumTracks; }
    const std::optional<QString>& loadError() const noexcept { return m_loadError; }
    MetadataFixPreviewSheet* preview() const { return m_preview; }
    QPushButton* applyButton() const noexcept { return m_apply; }
    // Opens the preview on the track's merged suggestion; nothing for a track without one.
    void openPreview(const Track& track);

private:
    void loadTracks();
    void rebuild();
    void refreshFooter();
    void applyAll();
    QWidget* buildTrackRow(const Track& track, QWidget* parent);

    BrowseEnvironment& m_environment;
    SettingsStore& m_settings;
    QString m_artist;
    QString m_album;
    QList<Row> m_rows;
    QList<Track> m_albumTracks;
    std::optional<QString> m_loadError;
    bool m_writePatchesToAudioFiles = false;
    QPointer<MetadataFixPreviewSheet> m_preview;

    QWidget* m_header;
    QLabel* m_error;
    QWidget* m_list;
    QCheckBox* m_writeToFiles;
    QPushButton* m_apply;
};

} // namespace kavro
