// The sheet that walks one finding's suggested patches a track at a time before they are applied:
// each page shows the track's artwork and names and a box per value the suggestion changes, which
// the user may edit; "Approve changes" applies the edited items as one audit batch. A window-modal
// dialog on the main thread; tracks are read from the repository per id.
#pragma once

#include <optional>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Model/Track.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class SettingsStore;

class MetadataFixPreviewSheet final : public QDialog {
    Q_OBJECT

public:
    static inline const QString auditSourcePrefix = QStringLiteral("metadata_fix_carousel|");

    MetadataFixPreviewSheet(BrowseEnvironment& environment, SettingsStore& settings, MetadataFinding finding,
                            bool initialWriteToAudioFiles, QWidget* parent = nullptr);

    int carouselIndex() const noexcept { return m_carouselIndex; }
    void setCarouselIndex(int index);
    const QList<MetadataPatchItem>& draftPatches() const noexcept { return m_draftPatches; }
    // What "Approve changes" hands the model: the drafts that change something, of tracks still in
    // the library, in page order.
    QList<MetadataPatchItem> itemsToApply() const;
    bool hasNothingToApply() const { return itemsToApply().isEmpty(); }
    std::optional<QString> canonicalEmbeddedDisclaimerText() const;
    bool writesToAudioFiles() const;

    static QString riskText(MetadataAutoFixRisk risk);
    // A number box's value: an optional sign and digits, at least 1 (tracks, discs and years start
    // there); nothing for any other text.
    static std::optional<qint64> positiveNumber(const QString& text);

    QPushButton* approveButton() const noexcept { return m_approve; }

private:
    struct Row;
    void loadTracks();
    void rebuildPage();
    void refreshFooter();
    void approve();
    QWidget* buildRow(QWidget* parent, const QString& label, const QString& before, const QString& after,
                      const QString& placeholder, std::function<bool(const QString&)> write);
    void addIndexedRows(QVBoxLayout* layout, QWidget* parent, const Track& track, int page);
    void addCanonicalRows(QVBoxLayout* layout, QWidget* parent, const Track& track, int page);

    BrowseEnvironment& m_environment;
    SettingsStore& m_settings;
    MetadataFinding m_finding;
    QList<MetadataPatchItem> m_baselinePatches;
    QList<MetadataPatchItem> m_draftPatches;
    int m_carouselIndex = 0;
    QHash<qint64, Track> m_tracksById;
    QSet<qint64> m_missingTrackIds;
    bool m_writePatchesToAudioFiles = false;
    // Number boxes of the page holding a text that is no number of at least 1.
    QSet<QLineEdit*> m_invalidBoxes;

    QWidget* m_pageRow = nullptr;
    QPushButton* m_prior = nullptr;
    QPushButton* m_next = nullptr;
    QLabel* m_counter = nullptr;
    QWidget* m_pageHost = nullptr;
    QLabel* m_disclaimer = nullptr;
    QPushButton* m_approve = nullptr;
    QCheckBox* m_writeToFiles = nullptr;
    QLabel* m_writesDisabledNote = nullptr;
};

} // namespace kavro
