// One repair section of the "Fix metadata" window: its header (title, counts, "Review album…"), the
// section actions (the bulk column's link, the table toggle, Fix Section, or the progress and
// Cancel of a running section fix), the before/after table and the pagination footer. The block
// keeps only the bulk edit state of its table; everything else comes through its inputs.
#pragma once

#include <functional>
#include <optional>
#include <QHash>
#include <QSet>
#include <QWidget>

#include "KavroApp/MetadataTools/MetadataFixRepairSections.h"
#include "KavroApp/MetadataTools/MetadataFixRepairTrackTable.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class LibraryModel;
class MetadataFixRepairArtworkColumn;

// The header of a section: title and subtitle, "N / M with suggestions", "Review album…" and the accessory.
class MetadataFixRepairSectionHeader final : public QWidget {
    Q_OBJECT

public:
    MetadataFixRepairSectionHeader(const RepairFixSectionModel& section, std::function<void(const AlbumBrowseIdentity&)> onReviewAlbum,
                                   QWidget* accessory, QWidget* parent = nullptr);
    static QString countText(const RepairFixSectionModel& section);
    QLabel* countLabel() const noexcept { return m_count; }
    QPushButton* reviewAlbumButton() const noexcept { return m_review; }

private:
    QLabel* m_count = nullptr;
    QPushButton* m_review = nullptr;
};

class MetadataFixRepairSectionTrackBlock final : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        RepairFixSectionModel section;
        QList<RepairDisplayRow> displayedRepairRows;
        bool sectionTableCollapsed = false;
        std::function<void()> onToggleSectionTableCollapsed;
        bool showsGroupedRepairPagination = false;
        int remainingGroupedRepairRows = 0;
        std::function<void()> increaseGroupedRepairVisibleRows;
        std::function<void()> revealAllGroupedRepairRows;
        const RepairTracks* tracksById = nullptr;
        QStringList supplementalKeys;
        QSet<QString> disabledRepairFacetKeys;
        MetadataFixBinding<MetadataFixOperatorOverlays> operatorOverlays;
        bool scanning = false;
        bool fileWritesAllowed = false;
        std::function<void(const AlbumBrowseIdentity&)> onReviewAlbum; // none: no review action offered
        std::function<void(const RepairDisplayRow&)> onPickFix;
        std::function<void()> onFixSection;
        bool showsSequentialFixCancel = false;
        bool sequentialFixCancelPending = false;
        std::function<void()> onCancelSequentialFix;
        MetadataFixRepairArtworkColumn* artwork = nullptr;
    };

    MetadataFixRepairSectionTrackBlock(LibraryModel& model, Inputs inputs, QWidget* parent = nullptr);

    // The footer's and the collapsed line's texts.
    static QString remainingRowsText(int remaining);
    static QString showNextText(int remaining);
    static QString showAllText(int sectionRows);
    static QString collapsedText(int sectionRows);

    const RepairFixSectionModel& section() const noexcept { return m_inputs.section; }
    MetadataFixRepairSectionHeader* header() const noexcept { return m_header; }
    MetadataFixRepairTrackTable* table() const noexcept { return m_table; }
    QPushButton* fixSectionButton() const noexcept { return m_fixSection; }
    QPushButton* cancelButton() const noexcept { return m_cancel; }
    QProgressBar* progressIndicator() const noexcept { return m_progress; }
    QWidget* progressGroup() const noexcept { return m_progressGroup; }
    QToolButton* linkButton() const noexcept { return m_link; }
    QToolButton* collapseToggle() const noexcept { return m_toggle; }
    QLabel* collapsedLabel() const noexcept { return m_collapsed; }
    QLabel* remainingLabel() const noexcept { return m_remaining; }
    QPushButton* showMoreButton() const noexcept { return m_showMore; }
    QPushButton* showAllButton() const noexcept { return m_showAll; }

    // Bulk edit state of the table.
    const std::optional<QString>& bulkEditingFacetKey() const noexcept { return m_bulkEditingFacetKey; }
    bool bulkColumnLinked() const noexcept { return m_bulkColumnLinked; }
    const QString& bulkLinkedDraft() const noexcept { return m_bulkLinkedDraft; }
    void setBulkEditingFacetKey(const std::optional<QString>& key);
    void setBulkColumnLinked(bool linked);
    void seedBulkLinkedDraft(const QString& facetKey);

    // What the window hands on as it changes, without making the block again.
    void setScanning(bool scanning);
    void setDisabledRepairFacetKeys(const QSet<QString>& keys);
    void setSequentialFixState(bool showsCancel, bool cancelPending);
    void operatorOverlaysChanged(const QSet<qint64>& trackIds);
    bool sectionHasApplicableFixes() const;

private:
    void refreshApplyState();
    void refreshLinkControl();

    LibraryModel& m_model;
    Inputs m_inputs;
    QSet<qint64> m_sectionRowTrackIds;
    std::optional<QString> m_bulkEditingFacetKey;
    bool m_bulkColumnLinked = false;
    QString m_bulkLinkedDraft;
    bool m_wasScanning = false;
    MetadataFixRepairSectionHeader* m_header = nullptr;
    MetadataFixRepairTrackTable* m_table = nullptr;
    QToolButton* m_link = nullptr;
    QToolButton* m_toggle = nullptr;
    QPushButton* m_fixSection = nullptr;
    QWidget* m_progressGroup = nullptr;
    QPushButton* m_cancel = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_collapsed = nullptr;
    QLabel* m_remaining = nullptr;
    QPushButton* m_showMore = nullptr;
    QPushButton* m_showAll = nullptr;
};

} // namespace kavro
