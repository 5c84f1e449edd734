// The plain forms of the repair table's pieces the fix window places: one section's block (its
// album header, a line per track with the change before → after and Fix, Fix Section with its
// applying state and the run's Cancel, and the pagination). The editable table replaces it under
// the same name and inputs.
#pragma once

#include <functional>
#include <QHash>
#include <QSet>
#include <QWidget>

#include "KavroApp/MetadataTools/MetadataFixRepairSections.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class LibraryModel;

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
        const QHash<qint64, MetadataPatchItem>* operatorOverlays = nullptr;
        bool scanning = false;
        std::function<void(const AlbumBrowseIdentity&)> onReviewAlbum; // none: no review action offered
        std::function<void(const RepairDisplayRow&)> onPickFix;
        std::function<void()> onFixSection;
        bool showsSequentialFixCancel = false;
        bool sequentialFixCancelPending = false;
        std::function<void()> onCancelSequentialFix;
    };

    MetadataFixRepairSectionTrackBlock(LibraryModel& model, Inputs inputs, QWidget* parent = nullptr);

    // "Artist: Old → New · Title: …" for the shown facets the patch changes; empty for none.
    static QString changeText(const Track& track, const MetadataPatchItem& patch, const QSet<QString>& disabledFacetKeys);

    const RepairFixSectionModel& section() const noexcept { return m_inputs.section; }
    QPushButton* fixSectionButton() const noexcept { return m_fixSection; }
    QPushButton* cancelButton() const noexcept { return m_cancel; }
    QLabel* applyingLabel() const noexcept { return m_applying; }
    QPushButton* rowFixButton(qint64 trackId) const { return m_rowFix.value(trackId); }
    QLabel* rowStatus(qint64 trackId) const { return m_rowStatus.value(trackId); }
    QToolButton* collapseToggle() const noexcept { return m_toggle; }
    QPushButton* showMoreButton() const noexcept { return m_showMore; }

private:
    void refreshApplyState();

    LibraryModel& m_model;
    Inputs m_inputs;
    QToolButton* m_toggle = nullptr;
    QPushButton* m_fixSection = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_applying = nullptr;
    QPushButton* m_showMore = nullptr;
    QHash<qint64, QPushButton*> m_rowFix;
    QHash<qint64, QLabel*> m_rowStatus;
};

} // namespace kavro
