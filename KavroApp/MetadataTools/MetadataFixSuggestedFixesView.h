// The suggested-fixes block of the "Fix metadata" window: its header with the merged row count,
// the large-set and capped banners, one section block per album (built only while its slot is in
// view, so a library-wide Analyze lays out a screenful), and the last action's status line. Reads
// and drives MetadataFixNavigatorState; main thread.
// A slot is a span of the sections column, not a widget: a library-wide Analyze lands a thousand
// of them, and laying out a widget per slot held the main thread for several frames.
#pragma once

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTimer>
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
    // The shown block of a section, or null while its slot is out of view or its block not shown yet.
    MetadataFixRepairSectionTrackBlock* sectionBlock(const QString& sectionId) const;
    int sectionSlotCount() const { return int(m_slots.size()); }
    int builtSectionCount() const;
    // Builds the blocks whose slots the scroll area shows now.
    void materializeVisible();
    // The window's control the keys go to when the findings they stood in are gone.
    void setKeysFallback(std::function<QWidget*()> fallback) { m_keysFallback = std::move(fallback); }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        QString sectionId;
        int top = 0;
        int estimatedHeight = 0; // while no block is built
        // Made hidden, stacked at its own height a turn later, and its texts shaped and shown in
        // the turn after: each step fits a frame, together they did not.
        MetadataFixRepairSectionTrackBlock* block = nullptr;
        bool placed = false;
    };
    class SectionColumn;
    void refreshHeader();
    void rebuildSlots();
    void unbuild(Slot& slot);
    // Hidden or rebuilt with the keys in them (a Fix lands and the sections are fetched again, the
    // file-writes switch remakes them), the findings would hand the keys to the window's first
    // control, "Deselect all", out of sight. They are held on the scroll area instead and given back
    // once the findings have settled: to the row's Fix, else the next row's that acts, else the next
    // section's first control, else the fallback; in view.
    void holdKeys();
    void settleKeys();
    bool giveKeysToSlot(int index, bool sameSection);
    void showKeys(QWidget* target);
    void unbuildAll();
    void resizeSlot(Slot& slot, const RepairFixSectionModel& section);
    void build(Slot& slot, const RepairFixSectionModel& section);
    // Stacks a block made and not placed yet, or else shapes the texts of one placed and not
    // shown yet and shows it; false when there is none.
    bool finishPendingBlock();
    void scheduleMaterialize();
    // Stacks the slots down the column: built blocks at their own height, the rest at their estimate.
    // A new column height is settled in the layouts above at once unless they are laying it out.
    void layOutSlots(bool settleAbove = true);
    void settleLayoutsAbove();
    QScrollArea* scrollArea();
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
    SectionColumn* m_sections = nullptr;
    MetadataPatchActionBanner* m_actionBanner = nullptr;
    QList<Slot> m_slots;
    QHash<QString, int> m_slotIndex;
    QPointer<QScrollArea> m_scrollArea;
    bool m_settling = false;
    struct KeysHome {
        QPointer<QWidget> widget; // a control of the view's own, which may still stand
        QString sectionId;        // else its section's block, at slot `slotIndex`
        int slotIndex = -1;
        int stopIndex = -1; // its place among the block's stops, for a control of the block
        qint64 trackId = -1;
        int rowIndex = -1; // where its row stood, for the row now in its place
        int column = -1;
    };
    std::optional<KeysHome> m_keysHome;
    QPointer<QWidget> m_keysHolder; // a move of the keys off it (the user's) ends the return
    std::function<QWidget*()> m_keysFallback;
    QTimer m_keysTimer;
    // A timer, not a queued call: each block is built in its own turn of the event loop, with
    // paints and input between them.
    QTimer m_materializeTimer;
};

} // namespace kavro
