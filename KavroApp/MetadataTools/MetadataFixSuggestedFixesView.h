// The suggested-fixes block of the "Fix metadata" window: its header with the merged row count,
// the large-set and capped banners, one section block per album (built only while its slot is in
// view, so a library-wide Analyze lays out a screenful), and the last action's status line. Reads
// and drives MetadataFixNavigatorState; main thread.
#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kavro {

class MetadataFixNavigatorState;
class MetadataFixRepairArtworkColumn;
class ThemeController;
class MetadataFixRepairSectionTrackBlock;
class MetadataPatchActionBanner;
struct RepairFixSectionModel;

class MetadataFixSuggestedFixesView final : public QWidget {
    Q_OBJECT

public:
    static inline const QString infoHelp = QStringLiteral(
        "Per-track patches from the analyzer (red \u2192 green), grouped by album with every track on affected albums. Hover cells "
        "to override; use Fix on each row or Fix Section for the whole album table. Missing genre is issues-only \u2014 not "
        "bulk-filled here.");

    MetadataFixSuggestedFixesView(MetadataFixNavigatorState& state, ThemeController& theme, QWidget* parent = nullptr);

    QLabel* emptyLabel() const noexcept { return m_empty; }
    QWidget* largeWorkloadBanner() const noexcept { return m_largeBanner; }
    QLabel* largeWorkloadExplanation() const noexcept { return m_largeExplanation; }
    QWidget* cappedBanner() const noexcept { return m_cappedBanner; }
    QLabel* cappedBannerText() const noexcept { return m_cappedText; }
    MetadataPatchActionBanner* actionBanner() const noexcept { return m_actionBanner; }
    MetadataFixRepairArtworkColumn* artworkColumn() const noexcept { return m_artwork; }
    QWidget* headerWidget() const noexcept { return m_header; }
    // The built block of a section, or null while its slot is out of view.
    MetadataFixRepairSectionTrackBlock* sectionBlock(const QString& sectionId) const;
    int sectionSlotCount() const { return int(m_slots.size()); }
    int builtSectionCount() const;
    // Builds the blocks whose slots the scroll area shows now.
    void materializeVisible();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        QString sectionId;
        QWidget* frame = nullptr;
        MetadataFixRepairSectionTrackBlock* block = nullptr;
    };
    void rebuildHeader();
    void rebuildSlots();
    void unbuild(Slot& slot);
    void unbuildAll();
    void resizeSlot(Slot& slot, const RepairFixSectionModel& section);
    void build(Slot& slot, const RepairFixSectionModel& section);
    void scheduleMaterialize();
    const RepairFixSectionModel* sectionById(const QString& id) const;

    MetadataFixNavigatorState& m_state;
    MetadataFixRepairArtworkColumn* m_artwork;
    bool m_fileWritesAllowed = false;
    QWidget* m_header = nullptr;
    QLabel* m_headerCount = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_largeBanner = nullptr;
    QLabel* m_largeExplanation = nullptr;
    QWidget* m_cappedBanner = nullptr;
    QLabel* m_cappedText = nullptr;
    QWidget* m_sections = nullptr;
    QVBoxLayout* m_sectionsLayout = nullptr;
    MetadataPatchActionBanner* m_actionBanner = nullptr;
    QList<Slot> m_slots;
    QHash<QString, int> m_slotIndex;
    QPointer<QScrollArea> m_scrollArea;
    bool m_materializeScheduled = false;
};

} // namespace kavro
