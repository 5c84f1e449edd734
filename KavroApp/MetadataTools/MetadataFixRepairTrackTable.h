// The before/after table of one repair section: the art, #, Title, Album and Genre columns, one
// column per supplemental facet, and each row's fix control. Rows are painted, 200 to a page
// widget, from texts prepared when a row's patches change; a hover repaints one cell, and the
// editors are real line edits laid over their cells (in column edit mode one per row on screen,
// made and seeded as rows come into view). Assistive technology sees a table of rows, cells and
// fix buttons. The section block owns it and its bulk edit state; the fix window owns the rows,
// the tracks and the overlay. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include "KavroApp/MetadataTools/MetadataFixFacetComparisonCell.h"
#include "KavroApp/MetadataTools/MetadataFixRepairSections.h"
#include "LibraryCore/Metadata/MetadataFixOperatorPatchFragment.h"

class QKeyEvent;
class QScrollArea;

namespace kavro {

class LibraryModel;
class MetadataFixRepairArtworkColumn;
class MetadataFixRepairTablePage;
class MetadataFixCellEditor;
class TrackArtworkThumb;

// A value the table reads and writes back in one assignment; its owner announces outside changes.
template <class T>
struct MetadataFixBinding {
    std::function<T()> get;
    std::function<void(const T&)> set;
};

enum class MetadataFixCoreColumn { art, track, title, album, genre };

namespace MetadataFixCoreColumns {
const QList<MetadataFixCoreColumn>& all();
QString rawValue(MetadataFixCoreColumn column);
std::optional<MetadataFixCoreColumn> fromRawValue(QStringView raw);
QString title(MetadataFixCoreColumn column);
QString facetKey(MetadataFixCoreColumn column);
double width(MetadataFixCoreColumn column);
bool headerCentered(MetadataFixCoreColumn column);
} // namespace MetadataFixCoreColumns

// Where a row stands in the model's apply pipeline, first match wins.
struct MetadataFixRowFixControl {
    enum class State { failed, waiting, applying, fileWriteFailed, applied, idle };
    struct ApplyState {
        QSet<qint64> failed;
        bool sequentialRunning = false;
        QList<qint64> queued;
        QSet<qint64> applying;
        QSet<qint64> fileWriteFailed;
        QSet<qint64> succeeded;
        QSet<qint64> fileTagsWritten;
        std::optional<QString> lastErrorMessage;
        static ApplyState of(const LibraryModel& model);
    };

    State state = State::idle;
    QString text;           // the button's title, or the visible text; empty for the spinner and the mark
    QString accessibleName;
    QString help;
    bool isButton = false;
    bool enabled = false;

    static MetadataFixRowFixControl fixRowAffordance(const ApplyState& apply, qint64 trackId, bool effectiveEmpty, bool scanning);
    friend bool operator==(const MetadataFixRowFixControl&, const MetadataFixRowFixControl&) = default;
};

class MetadataFixRepairTrackTable final : public QWidget {
    Q_OBJECT

public:
    static constexpr int pageRows = 200;
    static constexpr double supplementalWidth = 110;
    static constexpr double fixWidth = 56;
    static constexpr double inset = 10;

    struct Inputs {
        QList<RepairDisplayRow> rows;
        QList<RepairDisplayRow> bulkApplyTargetRows;
        const RepairTracks* tracksById = nullptr;
        bool scanning = false;
        bool fileWritesAllowed = false; // Settings lets fixes write tags into the files
        QStringList supplementalKeys;
        QSet<QString> disabledRepairFacetKeys;
        MetadataFixBinding<MetadataFixOperatorOverlays> operatorOverlays;
        MetadataFixBinding<std::optional<QString>> bulkEditingFacetKey;
        bool bulkColumnLinked = false;
        MetadataFixBinding<QString> bulkLinkedDraft;
        std::function<void(const RepairDisplayRow&)> onPickFix;
        MetadataFixRepairArtworkColumn* artwork = nullptr; // none: the art column shows placeholders
    };

    struct Column {
        QString facetKey;
        QString title;
        double x = 0;
        double width = 0;
        bool centered = false;
        bool art = false;
        bool fix = false;
    };

    MetadataFixRepairTrackTable(LibraryModel& model, Inputs inputs, QWidget* parent = nullptr);
    ~MetadataFixRepairTrackTable() override;

    const Inputs& inputs() const noexcept { return m_inputs; }
    const QList<Column>& columns() const noexcept { return m_columns; }
    bool repairFacetColumnVisible(const QString& facetKey) const;

    // The block's state moved: the pencils, the editors and the rows follow.
    void setBulkEditing(const std::optional<QString>& facetKey, bool linked);
    void linkedDraftChanged();
    void setScanning(bool scanning);
    void setDisabledRepairFacetKeys(const QSet<QString>& keys);
    // The overlay of these tracks changed outside (none: any track).
    void operatorOverlaysChanged(const QSet<qint64>& trackIds = {});

    // Shapes the texts of the first page's rows that start within `height`, so their first paint
    // only draws them; unshaped texts are shaped as they are painted.
    void shapeTexts(double height);
    // How many of the rows' text lines are shaped (tests).
    int shapedLineCount() const;

    // The overlay and bulk operations.
    void mergeOperatorFragment(const RepairDisplayRow& row, const MetadataPatchItem& fragment);
    MetadataPatchItem effectiveMerged(const RepairDisplayRow& row) const;
    void clearOperatorOverlay(const RepairDisplayRow& row);
    void toggleBulkEdit(const QString& facetKey);
    void commitLinkedBulk(const QString& facetKey, const QString& text);

    // What the rows show, for tests and assistive technology.
    int rowCount() const { return int(m_rows.size()); }
    int rowIndex(qint64 trackId) const { return m_rowIndex.value(trackId, -1); }
    const MetadataFixFacetComparisonCell* cell(qint64 trackId, const QString& facetKey) const;
    MetadataFixRowFixControl fixControl(qint64 trackId) const;
    // In the coordinates of this widget (the table scrolls sideways inside it).
    QRect cellRect(qint64 trackId, const QString& facetKey) const;
    QRect penRect(qint64 trackId, const QString& facetKey) const;
    QRect fixRect(qint64 trackId) const;
    QRect headerPencilRect(const QString& facetKey) const;
    std::optional<std::pair<qint64, QString>> hoveredCell() const { return m_hovered; }
    bool bulkEditingActive(const QString& facetKey) const { return m_bulkKey == facetKey; }
    // The open editors: the single cell's, or the column's rows made so far.
    MetadataFixCellEditor* editor(qint64 trackId, const QString& facetKey) const;
    int columnEditorCount() const { return int(m_columnEditors.size()); }
    QScrollArea* scrollArea() const noexcept { return m_scroll; }
    // The keys' cell (-1 and -1 before the keys came): Up and Down walk the rows, Left and Right the
    // cells that act in a row (the values one can edit, then Fix), Return or Space acts on it as a
    // click does. Tab enters the table on it.
    qint64 keyTrackId() const noexcept { return m_keyTrack; }
    int keyColumn() const noexcept { return m_keyColumn; }
    // Gives the keys to that row's cell (the row's Fix where the column is none of its cells), on
    // its page; to the row now at `index` when the track has none. A Fix that does not act gives
    // them to the next row's that does; false when none does.
    bool takeKeys(qint64 trackId, int index, int column);
    QList<MetadataFixRepairTablePage*> pages() const { return m_pages; }
    QString missingTrackText(qint64 trackId) const;

Q_SIGNALS:
    // The overlay was written from this table.
    void operatorOverlaysEdited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class MetadataFixRepairTablePage;
    friend class MetadataFixRepairTableAccessible;
    friend class MetadataFixRepairItemAccessible;
    friend class MetadataFixCellEditor;

    struct TextBlock {
        QStringList lines;
        MetadataFixFacetComparisonCell::Tone tone = MetadataFixFacetComparisonCell::Tone::primary;
        // The shaped lines, made on the first paint and kept until the row's texts change.
        mutable QList<QStaticText> shaped;
    };
    struct PreparedCell {
        MetadataFixFacetComparisonCell cell;
        QList<TextBlock> blocks;      // laid out at the column's value width
        double height = 0;
    };
    struct PreparedRow {
        RepairDisplayRow row;
        bool cached = false;
        int page = 0;
        double top = 0; // in the page
        double height = 0;
        bool empty = true;
        bool participatesPath = false;
        QList<PreparedCell> cells; // one per column but the fix column (art: the path cell)
        QPointer<TrackArtworkThumb> thumb;
    };

    void buildColumns();
    void layoutPages();
    void prepareRow(PreparedRow& prepared) const;
    bool writeEmbedsFolderCover(const Track& track, const MetadataPatchItem& effective) const;
    void prepareAll();
    void refreshRows(const QSet<qint64>& trackIds);
    QList<TextBlock> layoutLines(const MetadataFixFacetComparisonCell& cell, double width) const;
    // The cell laid out at the narrower width the hover's pen leaves, each block kept to the lines
    // the row was measured with (its last line elided), so no line falls out of the row.
    QList<TextBlock> layoutLinesWithin(const MetadataFixFacetComparisonCell& cell, double width,
                                       const QList<TextBlock>& measured) const;
    double cellContentHeight(const PreparedRow& row, int column) const;
    double headerHeight() const;
    int columnAt(double x) const;
    int rowAt(int page, double y) const;
    QRectF cellRectInPage(const PreparedRow& row, int column) const;
    QRectF penRectInPage(const PreparedRow& row, int column) const;
    QRectF fixRectInPage(const PreparedRow& row) const;
    QRectF headerPencilRectInPage(int column) const;
    QRect toTable(int page, const QRectF& rect) const;
    void updateCell(qint64 trackId, int column);
    void updateFixColumn();
    int columnOf(const QString& facetKey) const;
    bool showsArtPathCell(const PreparedRow& row) const;

    // Painting and input, per page.
    void paintPage(MetadataFixRepairTablePage& page, QPainter& painter, const QRect& clip);
    void paintHeader(QPainter& painter);
    void paintRow(QPainter& painter, PreparedRow& row, const QRect& clip);
    void paintCellLines(QPainter& painter, const QRectF& rect, const QList<TextBlock>& blocks) const;
    static void shape(const TextBlock& block, const QTransform& transform, const QFont& font);
    void paintFixControl(QPainter& painter, const PreparedRow& row);
    void pageMouseMove(int page, const QPointF& position);
    void pageMousePress(int page, const QPointF& position);
    void pageLeave();
    QString pageToolTip(int page, const QPointF& position) const;
    void pageKeyPress(MetadataFixRepairTablePage& page, QKeyEvent* event);
    void pageFocusChanged(MetadataFixRepairTablePage& page, bool in, Qt::FocusReason reason);
    void pressFix(const PreparedRow& row);
    // The columns the keys stop on in a row, Fix last.
    QList<int> keyColumns(const PreparedRow& row) const;
    bool isKeyCell(const PreparedRow& row, int column) const;
    void setKeyCell(int rowIndex, int column);
    void showKeyCell();
    void announceKeyCell();

    // Editors.
    void openSingleEditor(qint64 trackId, int column);
    void closeSingleEditor();
    void ensureColumnEditorsInView();
    void scheduleColumnEditors();
    void dropColumnEditors();
    void placeEditor(MetadataFixCellEditor* editor, qint64 trackId, int column);
    void editorCommitted(MetadataFixCellEditor* editor);
    void editorEscaped(MetadataFixCellEditor* editor);
    void editorCleared(MetadataFixCellEditor* editor);
    void editorTextEdited(MetadataFixCellEditor* editor, const QString& text);
    void relayoutAfterHeightChange();

    LibraryModel& m_model;
    Inputs m_inputs;
    QList<Column> m_columns;
    QList<PreparedRow> m_rows;
    QHash<qint64, int> m_rowIndex;
    QList<MetadataFixRepairTablePage*> m_pages;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    std::optional<QString> m_bulkKey;
    bool m_linked = false;
    MetadataFixRowFixControl::ApplyState m_apply;
    std::optional<std::pair<qint64, QString>> m_hovered;
    bool m_hoverOnPen = false;
    MetadataFixCellEditor* m_singleEditor = nullptr;
    QHash<qint64, MetadataFixCellEditor*> m_columnEditors;
    bool m_columnEditorsScheduled = false;
    double m_lineHeight = 14;
    double m_width = 0;
    qint64 m_keyTrack = -1;
    int m_keyColumn = -1;
    bool m_keyFocusShown = false;
};

// One page of up to 200 rows (the first also draws the header); it paints and forwards input.
class MetadataFixRepairTablePage final : public QWidget {
    Q_OBJECT

public:
    MetadataFixRepairTablePage(MetadataFixRepairTrackTable& table, int page, int firstRow, int endRow, QWidget* parent);
    int page() const noexcept { return m_page; }
    int firstRow() const noexcept { return m_firstRow; }
    int endRow() const noexcept { return m_endRow; }
    MetadataFixRepairTrackTable& table() const noexcept { return m_table; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;

private:
    MetadataFixRepairTrackTable& m_table;
    int m_page;
    int m_firstRow;
    int m_endRow;
};

// The inline editor over one cell: a line edit and "OK" on the text background.
class MetadataFixCellEditor final : public QWidget {
    Q_OBJECT

public:
    MetadataFixCellEditor(MetadataFixRepairTrackTable& table, qint64 trackId, QString facetKey, QString facetTitle, QWidget* parent);
    qint64 trackId() const noexcept { return m_trackId; }
    const QString& facetKey() const noexcept { return m_facetKey; }
    class QLineEdit* lineEdit() const noexcept { return m_edit; }
    class QToolButton* okButton() const noexcept { return m_ok; }
    void setText(const QString& text);
    void refreshState(bool linked, bool bulkEditingActive);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MetadataFixRepairTrackTable& m_table;
    qint64 m_trackId;
    QString m_facetKey;
    class QLineEdit* m_edit;
    class QToolButton* m_ok;
    bool m_linked = false;
};

} // namespace kavro
