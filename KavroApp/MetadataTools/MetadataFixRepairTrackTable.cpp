/*
 * Draws one repair section's before/after table with page widgets that paint many rows each,
 * instead of a widget for each cell. The constructor turns the input rows into PreparedRow
 * records; prepareRow lays out their texts and heights, then layoutPages sets each row's top, and
 * painting, hit testing, keyboard movement and accessibility all read those records, so this order
 * must hold. Apply state is a snapshot of the model, taken again on its signals. Edits go out
 * through the operatorOverlays and bulkEditingFacetKey bindings, and the owner hands the results
 * back through operatorOverlaysChanged and setBulkEditing. Line editors are real child widgets,
 * placed over the painted cells and moved at each layout.
 */
#include "KavroApp/MetadataTools/MetadataFixRepairTrackTable.h"

#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/MetadataTools/MetadataFixRepairArtworkColumn.h"
#include "KavroApp/MetadataTools/MetadataToolsText.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/AnswersSpace.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/AudioMetadataWriter.h"

namespace kavro {

namespace MTT = MetadataToolsText;

namespace {

constexpr double kRowPadH = 10;
// A cached row is its tallest cell plus this padding twice, so a content height of 24 gives a row
// of 40. The cell, pen, fix and editor positions take the padding off again, so they all have to
// use this one value.
constexpr double kRowPadV = 8;
// Both the room cellContentHeight reserves for an edited cell and the height placeEditor gives the
// widget. If the two differed, an editor would overlap the next row or leave a gap.
constexpr double kEditorHeight = 26;
constexpr double kLineSpacing = 2;
constexpr double kPenSide = 13;
constexpr double kHeaderPencilSide = 10;
// Lets the field shrink below the minimum a QLineEdit asks for. In the 44 wide "#" column the
// editor's margins (16) and spacing (8) leave 20 for the field and its OK button together.
constexpr int kEditorMinimumFieldWidth = 8;

// The font for measuring values as well as for painting and editing them. Heights are computed
// from its line spacing and widths from its advances, so painting with another font would cut or
// overlap the lines.
QFont cellFont(const QWidget* widget)
{
    QFont font = MTT::roleFont(widget, MTT::Role::footnote);
    font.setFamily(QStringLiteral("Geist Mono"));
    return font;
}

QString rowName(const Track& track)
{
    return track.title.isEmpty() ? QStringLiteral("Untitled track") : track.title;
}

} // namespace

// ---- Columns ----

const QList<MetadataFixCoreColumn>& MetadataFixCoreColumns::all()
{
    // This order is the left to right order of the table, as buildColumns walks it. The art column
    // has to stay first: repaints of a thumb address column 0 and updateFixColumn takes the first
    // column for the artwork.
    static const QList<MetadataFixCoreColumn> columns{MetadataFixCoreColumn::art, MetadataFixCoreColumn::track, MetadataFixCoreColumn::title,
                                                      MetadataFixCoreColumn::album, MetadataFixCoreColumn::genre};
    return columns;
}

QString MetadataFixCoreColumns::rawValue(MetadataFixCoreColumn column)
{
    // Genre leaves the switch for the return at the end, so every path yields a string. A new
    // column without its own case would silently get the name "genre" too.
    switch (column) {
    case MetadataFixCoreColumn::art:
        return QStringLiteral("art");
    case MetadataFixCoreColumn::track:
        return QStringLiteral("track");
    case MetadataFixCoreColumn::title:
        return QStringLiteral("title");
    case MetadataFixCoreColumn::album:
        return QStringLiteral("album");
    case MetadataFixCoreColumn::genre:
        break;
    }
    return QStringLiteral("genre");
}

// The inverse of rawValue, by trying each column. Text that is no raw value gives nullopt, and so
// does the facet key "artworkPath", because the art column's raw value is "art".
std::optional<MetadataFixCoreColumn> MetadataFixCoreColumns::fromRawValue(QStringView raw)
{
    for (MetadataFixCoreColumn column : all())
        if (rawValue(column) == raw)
            return column;
    return std::nullopt;
}

QString MetadataFixCoreColumns::title(MetadataFixCoreColumn column)
{
    // Indexed by the enum's integer value, as the widths below are, so both arrays must keep the
    // enum's order and have an entry for each column.
    static const QString titles[] = {QStringLiteral("Art"), QStringLiteral("#"), QStringLiteral("Title"), QStringLiteral("Album"),
                                     QStringLiteral("Genre")};
    return titles[int(column)];
}

QString MetadataFixCoreColumns::facetKey(MetadataFixCoreColumn column)
{
    // Apart from art, a column's raw value is also the key of the facet it edits. Patches and
    // overlays know the art column's facet as "artworkPath", so passing the raw value there would
    // match nothing.
    return column == MetadataFixCoreColumn::art ? QStringLiteral("artworkPath") : rawValue(column);
}

double MetadataFixCoreColumns::width(MetadataFixCoreColumn column)
{
    // Together 530: counted from the left inset, art starts at 0, track at 64, title at 108, album
    // at 262 and genre at 412, and the first supplemental column follows at 530.
    static constexpr double widths[] = {64, 44, 154, 150, 118};
    return widths[int(column)];
}

bool MetadataFixCoreColumns::headerCentered(MetadataFixCoreColumn column)
{
    return column == MetadataFixCoreColumn::art;
}

// ---- Fix control ----

MetadataFixRowFixControl::ApplyState MetadataFixRowFixControl::ApplyState::of(const LibraryModel& model)
{
    // The values are matched to the members of ApplyState by position. Several of them are sets of
    // track ids, so two swapped lines could still compile and show one state's control for
    // another.
    return {model.metadataPatchApplyFailedTrackIds(),        model.metadataSequentialSuggestedFixRunning(),
            model.metadataSequentialPatchQueuedTrackIds(),   model.applyingMetadataPatchTrackIds(),
            model.metadataPatchEmbeddedWriteFailedTrackIds(), model.metadataPatchApplySucceededTrackIds(),
            model.metadataPatchFileTagsWrittenTrackIds(),    model.metadataPatchApplyLastErrorMessage()};
}

// Chooses a row's control from the apply sets; the first match wins, because an id can be in
// several sets at once. An id in both failed and succeeded, for example, gets Retry, not the check
// mark. The flag empty means that the row's effective patch changes nothing.
MetadataFixRowFixControl MetadataFixRowFixControl::fixRowAffordance(const ApplyState& apply, qint64 id, bool empty, bool scanning)
{
    MetadataFixRowFixControl control;
    if (apply.failed.contains(id)) {
        control = {State::failed, QStringLiteral("Retry"), QStringLiteral("Retry applying fixes"),
                   apply.lastErrorMessage.value_or(QStringLiteral("Apply failed; try again or check the message above.")), true,
                   !scanning && !empty};
    } else if (apply.sequentialRunning && apply.queued.contains(id)) {
        // Being queued counts only while a sequential run is going. Ids left in the queue set
        // after a run fall through to the later cases, so a row cannot stay on "Waiting" with
        // nothing ahead of it.
        control = {State::waiting, QStringLiteral("Waiting\u2026"), QStringLiteral("Waiting for earlier rows in section"),
                   QStringLiteral("This row applies after rows ahead of it finish."), false, false};
    } else if (apply.applying.contains(id)) {
        control = {State::applying, QString(), QStringLiteral("Applying fixes"), QStringLiteral("Applying changes\u2026"), false, false};
    } else if (apply.fileWriteFailed.contains(id) && empty) {
        // Reached only when nothing is left to apply: the library has the values and just the file
        // lacks them. A row with new changes falls on to the idle Fix instead. That is also why
        // enabled does not ask for a patch that changes something, as Retry and Fix do.
        control = {State::fileWriteFailed, QStringLiteral("Retry file tags"), QStringLiteral("Retry writing tags into the audio file"),
                   QStringLiteral("Library index was updated, but embedding tags into this file failed. Retry after checking folder "
                                  "access and format support."),
                   true, !scanning};
    } else if (apply.succeeded.contains(id) && empty) {
        // Only a row whose apply wrote its file says the file changed.
        QString help = QStringLiteral("Library index updated for this row.");
        if (apply.fileTagsWritten.contains(id))
            help += QStringLiteral(" Embedded file tags were updated too.");
        control = {State::applied, QString(), QStringLiteral("Applied fixes for this row"), help, false, false};
    } else {
        // The default, also for a row whose earlier apply succeeded but which has changes again.
        // With nothing to change, or during a scan, the button stays visible but disabled.
        control = {State::idle, QStringLiteral("Fix"), QStringLiteral("Fix"), QString(), true, !scanning && !empty};
    }
    return control;
}

// ---- Accessibility: the page is a table of rows; a row holds its cells and its fix control ----

class MetadataFixRepairTableAccessible;

// One painted row, or one cell of it, as assistive software sees it. It keeps the track id and the
// column, not a row pointer, and looks the row up at each call, so it follows layout changes and
// turns invalid once the page is gone or the track has no row.
class MetadataFixRepairItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // column -1: the row itself.
    MetadataFixRepairItemAccessible(MetadataFixRepairTablePage* page, qint64 trackId, int column)
        : m_page(page), m_trackId(trackId), m_column(column)
    {
    }
    bool isValid() const override { return m_page && table().rowIndex(m_trackId) >= 0; }
    // No QObject stands behind a painted cell, so Qt cannot create or delete this interface along
    // with one. The page's interface registers it by hand in item() and deletes it in its
    // destructor.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_page && m_page->window() ? m_page->window()->windowHandle() : nullptr; }
    // The point is in screen coordinates, as rect() is. The test goes through the children, so a
    // cell, having none, answers null.
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface* item = child(i); item && item->rect().contains(x, y))
                return item;
        return nullptr;
    }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override
    {
        if (m_column >= 0 || !isValid())
            return 0;
        // A cached row has one child for each column, the fix column included. A row whose track
        // is not cached paints a message across the columns and has just its Fix.
        return row().cached ? int(table().columns().size()) : 1;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Comparing pointers works because item() returns the same registered interface each time
        // it is asked for the same track and column.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const auto& prepared = row();
        if (m_column < 0) {
            if (t != QAccessible::Name)
                return {};
            // The empty iterator stands in when there is no track map. It is not dereferenced
            // then, because prepareRow sets cached only after finding the track in that map.
            const auto track = table().inputs().tracksById ? table().inputs().tracksById->constFind(m_trackId) : RepairTracks::const_iterator();
            return prepared.cached ? rowName(*track) : table().missingTrackText(m_trackId);
        }
        const auto& column = table().columns()[m_column];
        // In a row that is not cached, each column index answers as the Fix, since that is the
        // row's single child.
        if (column.fix || !prepared.cached) {
            const MetadataFixRowFixControl control = table().fixControl(m_trackId);
            if (t == QAccessible::Name) {
                if (!prepared.cached)
                    return QStringLiteral("Fix");
                // Each row's Fix says which track it fixes.
                if (control.state == MetadataFixRowFixControl::State::idle)
                    return control.accessibleName + QLatin1Char(' ') + rowName(table().inputs().tracksById->value(m_trackId));
                return control.accessibleName;
            }
            if (t == QAccessible::Help || t == QAccessible::Description)
                return control.help;
            return {};
        }
        if (t != QAccessible::Name)
            return {};
        const MetadataFixFacetComparisonCell& cell = prepared.cells[m_column].cell;
        QStringList values;
        for (const auto& line : cell.valueLines())
            values.append(line.text);
        // The value lines are read in order with an arrow between them: a Genre cell with the
        // lines A and B becomes "Genre: A → B", and one with a single line has no arrow.
        QString name = column.title + QStringLiteral(": ") + values.join(QStringLiteral(" \u2192 "));
        if (column.art)
            name = QStringLiteral("Artwork path: ") + values.join(QStringLiteral(" \u2192 "));
        return name;
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const auto& prepared = row();
        QRectF local = m_column < 0 ? QRectF(0, prepared.top, m_page->width(), prepared.height)
                                    : (isFix() ? table().fixRectInPage(prepared) : table().cellRectInPage(prepared, m_column));
        const QRect r = local.toAlignedRect();
        return QRect(m_page->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        if (m_column < 0)
            return QAccessible::Row;
        // The fix cell changes role with its state: it is a button while it can show one (Fix,
        // Retry, Retry file tags) and a plain cell while waiting, applying or applied.
        return isFix() && fixIsButton() ? QAccessible::Button : QAccessible::Cell;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        if (isFix())
            s.disabled = !row().cached || !table().fixControl(m_trackId).enabled;
        // Takes the columns from keyColumns, so what is announced as focusable is just what the
        // arrow keys can reach in this row at this moment, for instance not the column being
        // edited on every row.
        if (m_column >= 0 && table().keyColumns(row()).contains(m_column)) {
            s.focusable = true;
            s.focused = table().isKeyCell(row(), m_column) && m_page->hasFocus();
        }
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface && isFix() ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        return isFix() && fixIsButton() && !state().disabled ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !isValid() || state().disabled)
            return;
        // Pressing acts as a click in the middle of the control, so it runs through the same hit
        // test and the same enabled check as the mouse, and a later change to clicks applies here
        // too.
        const QRectF fix = table().fixRectInPage(row());
        table().pageMousePress(m_page->page(), fix.center());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    MetadataFixRepairTrackTable& table() const { return m_page->table(); }
    // Needs a live page and a known track id: an index of -1 would read before the list. The
    // callers test isValid first, and new ones have to do the same.
    const MetadataFixRepairTrackTable::PreparedRow& row() const { return table().m_rows[table().rowIndex(m_trackId)]; }
    bool isFix() const
    {
        if (m_column < 0 || !isValid())
            return false;
        return !row().cached || table().columns()[m_column].fix;
    }
    bool fixIsButton() const { return !row().cached || table().fixControl(m_trackId).isButton; }

    QPointer<MetadataFixRepairTablePage> m_page;
    qint64 m_trackId;
    int m_column;
};

// Accessible face of one page, not of the whole table. Its children are the page's rows followed
// by the real child widgets, the open editors: with 20 rows and one editor, index 19 is the last
// row and index 20 the editor.
class MetadataFixRepairTableAccessible final : public QAccessibleWidget {
public:
    explicit MetadataFixRepairTableAccessible(MetadataFixRepairTablePage* page) : QAccessibleWidget(page, QAccessible::Table) {}
    // The items were registered by hand and have no object whose end would remove them, so they
    // are deleted here with the page's interface.
    ~MetadataFixRepairTableAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }
    MetadataFixRepairTablePage* page() const { return static_cast<MetadataFixRepairTablePage*>(widget()); }
    int rowCount() const { return page()->endRow() - page()->firstRow(); }
    int childCount() const override { return rowCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= rowCount())
            return QAccessibleWidget::child(index - rowCount());
        const int rowIndex = page()->firstRow() + index;
        if (rowIndex >= page()->table().rowCount())
            return nullptr;
        return item(page()->table().m_rows[rowIndex].row.trackId, -1);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        for (int i = 0; i < rowCount(); ++i)
            if (this->child(i) == child)
                return i;
        const int widgetIndex = QAccessibleWidget::indexOfChild(child);
        return widgetIndex < 0 ? -1 : rowCount() + widgetIndex;
    }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Suggested fixes") : QAccessibleWidget::text(t);
    }
    // Makes the interface for a row (column -1) or a cell at the first request and keeps its id,
    // so later requests get the same one. Clients and indexOfChild compare interfaces by identity,
    // which a fresh object on each call would break.
    QAccessibleInterface* item(qint64 trackId, int column) const
    {
        const auto key = std::pair(trackId, column);
        auto found = m_items.constFind(key);
        if (found == m_items.cend())
            found = m_items.insert(key, QAccessible::registerAccessibleInterface(new MetadataFixRepairItemAccessible(page(), trackId, column)));
        return QAccessible::accessibleInterface(*found);
    }

private:
    // Mutable because the const lookups of QAccessibleInterface fill it on demand.
    mutable QHash<std::pair<qint64, int>, QAccessible::Id> m_items;
};

QAccessibleInterface* MetadataFixRepairItemAccessible::parent() const
{
    if (!m_page)
        return nullptr;
    // The cast relies on repairTableAccessibleFactory having made the page's interface. The
    // table's constructor installs that factory before it creates any page.
    auto* table = static_cast<MetadataFixRepairTableAccessible*>(QAccessible::queryAccessibleInterface(m_page.data()));
    return m_column < 0 ? table : table->item(m_trackId, -1);
}

QAccessibleInterface* MetadataFixRepairItemAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    auto* table = static_cast<MetadataFixRepairTableAccessible*>(QAccessible::queryAccessibleInterface(m_page.data()));
    // A row not cached has only its disabled Fix, under the fix column's index.
    return table->item(m_trackId, row().cached ? index : int(this->table().columns().size()) - 1);
}

namespace {

// Qt offers the class name and object to each installed factory; null leaves other widgets to the
// rest. The name is compared as text, namespace included, so renaming the page class without
// changing it here would drop the rows from the accessibility tree with no build error.
QAccessibleInterface* repairTableAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("kavro::MetadataFixRepairTablePage") && object && object->isWidgetType())
        return new MetadataFixRepairTableAccessible(static_cast<MetadataFixRepairTablePage*>(object));
    return nullptr;
}

} // namespace

// ---- Cell editor ----

MetadataFixCellEditor::MetadataFixCellEditor(MetadataFixRepairTrackTable& table, qint64 trackId, QString facetKey, QString facetTitle,
                                             QWidget* parent)
    : QWidget(parent), m_table(table), m_trackId(trackId), m_facetKey(std::move(facetKey)), m_edit(new QLineEdit(this)),
      m_ok(new QToolButton(this))
{
    setObjectName(QStringLiteral("repairCellEditor"));
    setAccessibleName(QStringLiteral("Edit ") + facetTitle);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->setSpacing(8);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(QStringLiteral("Value"));
    m_edit->setFont(cellFont(this));
    m_edit->setAccessibleName(QStringLiteral("Edit ") + facetTitle);
    m_edit->setMinimumWidth(kEditorMinimumFieldWidth);
    m_edit->setContextMenuPolicy(Qt::NoContextMenu);
    m_edit->installEventFilter(this);
    QPalette palette = m_edit->palette();
    // The field's own background is transparent so that the rounded shape painted by the editor
    // shows through it.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(palette);
    layout->addWidget(m_edit, 1);
    m_ok->setText(QStringLiteral("OK"));
    m_ok->setAutoRaise(true);
    m_ok->setFont(MTT::roleFont(this, MTT::Role::caption, QFont::DemiBold));
    // A click on OK must not take the focus from the field: closeSingleEditor returns the keys to
    // the table only if the focus is still inside the editor.
    m_ok->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_ok);
    connect(m_ok, &QToolButton::clicked, this, [this] { m_table.editorCommitted(this); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { m_table.editorCommitted(this); });
    // Emitted for typing but not for setText. In linked mode the shared draft is written into the
    // other editors with setText, and with textChanged here each of those writes would come back
    // as a new edit.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) { m_table.editorTextEdited(this, text); });
    // Unlike textEdited this also fires for text set by the program, so OK follows the shared
    // draft as well. It is enabled just when a patch fragment can be built from the text.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_ok->setEnabled(MetadataFixOperatorPatchFragment::build(m_trackId, m_facetKey, text).has_value());
    });
    m_ok->setEnabled(false);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void MetadataFixCellEditor::setText(const QString& text)
{
    // Equal text is skipped because the shared draft also comes back to the editor being typed in,
    // and setting it again would throw the cursor to the end.
    if (m_edit->text() != text)
        m_edit->setText(text);
    // Repeated here because no textChanged comes when the text was already equal, as with an empty
    // seed in a new editor.
    m_ok->setEnabled(MetadataFixOperatorPatchFragment::build(m_trackId, m_facetKey, text).has_value());
}

void MetadataFixCellEditor::refreshState(bool linked, bool bulkEditingActive)
{
    m_linked = linked;
    setToolTip(MetadataFixFacetComparisonCell::editorToolTip(linked, bulkEditingActive));
    m_edit->setToolTip(toolTip());
}

void MetadataFixCellEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from each side, so that the one pixel outline lies on whole pixels and
    // inside the widget instead of being blurred or cut at its edge.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette().color(QPalette::Base));
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.12);
    painter.setPen(QPen(outline, 1));
    painter.drawRoundedRect(shape, 6, 6);
}

void MetadataFixCellEditor::keyPressEvent(QKeyEvent* event)
{
    // The field's Return, which it commits and passes on: the table under it would open the cell again.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool MetadataFixCellEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Escape is taken before the line edit sees it and goes no further, so it closes the editor
    // without also reaching a window around it. The table may have hidden this editor and marked
    // it for deletion by then, so the handler returns at once.
    if (watched == m_edit && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        m_table.editorEscaped(this);
        return true;
    }
    if (watched == m_edit && event->type() == QEvent::ContextMenu) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Clear manual edits for track"), this, [this] { m_table.editorCleared(this); });
        menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Page ----

MetadataFixRepairTablePage::MetadataFixRepairTablePage(MetadataFixRepairTrackTable& table, int page, int firstRow, int endRow, QWidget* parent)
    : QWidget(parent), m_table(table), m_page(page), m_firstRow(firstRow), m_endRow(endRow)
{
    setObjectName(QStringLiteral("repairTablePage"));
    answersSpace(this);
    // Without tracking, moves arrive only while a button is held, and the pen that appears under
    // the pointer would not show.
    setMouseTracking(true);
    // Tab enters the table on the page of the keys' row (the first, until the keys move); the page
    // rings the keys' cell itself.
    setFocusPolicy(page == 0 && endRow > firstRow ? Qt::TabFocus : Qt::NoFocus);
    setProperty(KeyboardFocusRing::drawsOwnFocusProperty, true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void MetadataFixRepairTablePage::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    m_table.paintPage(*this, painter, event->rect());
}

void MetadataFixRepairTablePage::mouseMoveEvent(QMouseEvent* event)
{
    m_table.pageMouseMove(m_page, event->position());
}

void MetadataFixRepairTablePage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_table.pageMousePress(m_page, event->position());
}

void MetadataFixRepairTablePage::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_table.pageLeave();
}

void MetadataFixRepairTablePage::keyPressEvent(QKeyEvent* event)
{
    m_table.pageKeyPress(*this, event);
    // Key events arrive accepted, so pageKeyPress has to ignore those it does not use; they then
    // go to QWidget and on to the parent. After a Return that rebuilt the section this page may be
    // gone, but the event is accepted then and the page is not touched again.
    if (!event->isAccepted())
        QWidget::keyPressEvent(event);
}

void MetadataFixRepairTablePage::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_table.pageFocusChanged(*this, true, event->reason());
}

void MetadataFixRepairTablePage::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_table.pageFocusChanged(*this, false, event->reason());
}

bool MetadataFixRepairTablePage::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = m_table.pageToolTip(m_page, help->pos());
        // Moving from a spot with help to one without has to take down the old tip, since the
        // whole page is one widget to Qt. The event counts as handled either way.
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

// ---- Table ----

bool MetadataFixRepairTrackTable::eventFilter(QObject* watched, QEvent* event)
{
    // Wheel events are filtered on the scroll area's viewport and on its horizontal bar; the bar
    // needs its own filter because it handles the wheel itself before the viewport would see it.
    if (event->type() != QEvent::Wheel || (watched != m_scroll->viewport() && watched != m_scroll->horizontalScrollBar()))
        return QWidget::eventFilter(watched, event);
    auto* wheel = static_cast<QWheelEvent*>(event);
    // The larger axis decides: a delta of (0, 120) goes on to the surrounding page, while (120, 0)
    // scrolls the table sideways. A tie counts as sideways.
    if (std::abs(wheel->angleDelta().y()) <= std::abs(wheel->angleDelta().x()))
        return false; // a sideways wheel scrolls the table
    // A scroll bar takes a vertical wheel as its own: under a fast wheel down the page, the bars the
    // pointer crossed scrolled their tables sideways. The page scrolls instead.
    for (QWidget* ancestor = m_scroll->parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* page = qobject_cast<QAbstractScrollArea*>(ancestor);
        if (!page)
            continue;
        // A new event is built because the local position must be the one inside the other
        // viewport; the global position, the deltas and the scroll phase are passed on unchanged
        // so that touchpad scrolling stays smooth.
        QWheelEvent forwarded(page->viewport()->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(), wheel->pixelDelta(),
                              wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(), wheel->inverted(),
                              wheel->source());
        QCoreApplication::sendEvent(page->viewport(), &forwarded);
        break;
    }
    // Taken even when no scroll area was found around the table, so that a vertical wheel cannot
    // turn into a sideways scroll.
    return true;
}

MetadataFixRepairTrackTable::MetadataFixRepairTrackTable(LibraryModel& model, Inputs inputs, QWidget* parent)
    : QWidget(parent), m_model(model), m_inputs(std::move(inputs))
{
    // A static initialiser, so the factory is installed once for the process however many tables
    // are made. It has to come before a page's interface is first asked for, or Qt would make a
    // plain one for the page and keep it.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(repairTableAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QStringLiteral("repairTrackTable"));
    m_bulkKey = m_inputs.bulkEditingFacetKey.get ? m_inputs.bulkEditingFacetKey.get() : std::nullopt;
    m_linked = m_inputs.bulkColumnLinked;
    m_apply = MetadataFixRowFixControl::ApplyState::of(model);
    // Must be set before prepareAll: the row heights are multiples of it, and painting steps down
    // by the same amount for each line.
    m_lineHeight = QFontMetricsF(cellFont(this)).lineSpacing();
    buildColumns();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("repairTableScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size is fixed by layoutPages, so the scroll area must not stretch it.
    // Vertically the scroll area is made as tall as its content, so just the sideways bar has work
    // to do.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("repairTableContent"));
    auto* pages = new QVBoxLayout(m_content);
    pages->setContentsMargins(0, 0, 0, 0);
    pages->setSpacing(0);
    m_rows.reserve(m_inputs.rows.size());
    for (const RepairDisplayRow& row : std::as_const(m_inputs.rows)) {
        // Maps a track to its row for lookups from editors, hover, keys and accessibility. The
        // rows need distinct track ids: for a repeated one the index would hold just the later
        // row.
        m_rowIndex.insert(row.trackId, int(m_rows.size()));
        PreparedRow prepared;
        prepared.row = row;
        // Integer division: rows 0 to pageRows - 1 go to page 0 and row pageRows starts page 1. It
        // must agree with the first and end row given to each page below, because repaints pick
        // the page from this number.
        prepared.page = int(m_rows.size()) / pageRows;
        m_rows.append(std::move(prepared));
    }
    // Rounded up, so exactly pageRows rows make one page and one more makes two. An empty table
    // still gets one page, which carries the header.
    const int pageCount = std::max(1, int((m_rows.size() + pageRows - 1) / pageRows));
    for (int p = 0; p < pageCount; ++p) {
        auto* page = new MetadataFixRepairTablePage(*this, p, p * pageRows, std::min(int(m_rows.size()), (p + 1) * pageRows), m_content);
        pages->addWidget(page);
        m_pages.append(page);
    }
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);
    // A vertical wheel over the table (its side bar in particular) scrolls the page it sits in.
    m_scroll->viewport()->installEventFilter(this);
    m_scroll->horizontalScrollBar()->installEventFilter(this);
    // Measuring comes first: layoutPages adds up the heights that prepareAll finds.
    prepareAll();
    layoutPages();

    for (auto signal : {&LibraryModel::applyingMetadataPatchTrackIdsChanged, &LibraryModel::metadataSequentialSuggestedFixRunningChanged,
                        &LibraryModel::metadataSequentialPatchQueuedTrackIdsChanged,
                        &LibraryModel::metadataPatchApplySucceededTrackIdsChanged, &LibraryModel::metadataPatchApplyFailedTrackIdsChanged,
                        &LibraryModel::metadataPatchEmbeddedWriteFailedTrackIdsChanged,
                        &LibraryModel::metadataPatchFileTagsWrittenTrackIdsChanged,
                        &LibraryModel::metadataPatchApplyLastErrorMessageChanged})
        connect(&model, signal, this, [this] {
            // The whole snapshot is taken again whichever signal came, so the sets in it belong
            // together. Model changes move just the state of the fix controls, so the values are
            // not laid out again.
            m_apply = MetadataFixRowFixControl::ApplyState::of(m_model);
            updateFixColumn();
        });
    // Row editors of column edit mode appear as rows scroll into view, sideways or down the window.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleColumnEditors(); });
    // Put off to the event loop because the table may not have its final ancestors yet while it is
    // being constructed. The timer is tied to this table, so nothing runs if the table is deleted
    // first.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(ancestor))
                connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleColumnEditors(); });
    });
    // A table can be made with a column already in edit mode, and then no setBulkEditing call
    // follows to create its editors.
    if (m_bulkKey)
        scheduleColumnEditors();
}

MetadataFixRepairTrackTable::~MetadataFixRepairTrackTable() = default;

// Lays the columns side by side from the left inset: the core ones, then the supplemental ones,
// then Fix. Fix has to be last, because prepareRow stops there, cells have the same index as their
// column, and painting and keys take the last column for it. With two supplemental keys it starts
// at inset + 530 + 2 * supplementalWidth.
void MetadataFixRepairTrackTable::buildColumns()
{
    double x = inset;
    for (MetadataFixCoreColumn core : MetadataFixCoreColumns::all()) {
        Column column;
        column.facetKey = MetadataFixCoreColumns::facetKey(core);
        column.title = MetadataFixCoreColumns::title(core);
        column.x = x;
        column.width = MetadataFixCoreColumns::width(core);
        column.centered = MetadataFixCoreColumns::headerCentered(core);
        column.art = core == MetadataFixCoreColumn::art;
        m_columns.append(column);
        x += column.width;
    }
    for (const QString& key : std::as_const(m_inputs.supplementalKeys)) {
        Column column;
        column.facetKey = key;
        column.title = MetadataRepairAggregation::facetTitle(key);
        column.x = x;
        column.width = supplementalWidth;
        m_columns.append(column);
        x += column.width;
    }
    Column fix;
    fix.title = QStringLiteral("Fix");
    fix.x = x;
    fix.width = fixWidth;
    fix.fix = true;
    m_columns.append(fix);
    m_width = x + fixWidth + inset;
}

bool MetadataFixRepairTrackTable::repairFacetColumnVisible(const QString& facetKey) const
{
    return MetadataRepairAggregation::repairTableCoreFacetKeys().contains(facetKey) || m_inputs.supplementalKeys.contains(facetKey);
}

// The Fix column has no facet key and is skipped, so an empty key cannot find it. Callers take -1
// as "not shown" and do nothing.
int MetadataFixRepairTrackTable::columnOf(const QString& facetKey) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (!m_columns[i].fix && m_columns[i].facetKey == facetKey)
            return i;
    return -1;
}

// Breaks each value of a cell into the lines to paint, one TextBlock for each value line so that
// each keeps its own tone. The results are stored in the prepared row, so normal painting does no
// wrapping.
QList<MetadataFixRepairTrackTable::TextBlock> MetadataFixRepairTrackTable::layoutLines(const MetadataFixFacetComparisonCell& cell,
                                                                                       double width) const
{
    const QFont font = cellFont(this);
    const QFontMetricsF metrics(font);
    QList<TextBlock> blocks;
    for (const auto& line : cell.valueLines()) {
        TextBlock block;
        block.tone = line.tone;
        // A line break inside a value would otherwise add height the one-line branch does not
        // count.
        const QString text = QString(line.text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (metrics.horizontalAdvance(text) <= width) {
            block.lines = {text};
        } else {
            // Wrapped to the line limit; what does not fit is elided in the middle of the last line.
            QTextLayout layout(text, font);
            QTextOption option;
            // Breaks at words where it can and anywhere else where it must: a long path without
            // spaces would otherwise run out of the column.
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            QList<std::pair<int, int>> spans;
            while (true) {
                QTextLine textLine = layout.createLine();
                if (!textLine.isValid())
                    break;
                textLine.setLineWidth(width);
                spans.append({textLine.textStart(), textLine.textLength()});
            }
            layout.endLayout();
            const int limit = cell.maxLines();
            for (int i = 0; i < spans.size() && i < limit; ++i) {
                if (i == limit - 1 && spans.size() > limit)
                    block.lines.append(metrics.elidedText(text.mid(spans[i].first), Qt::ElideMiddle, width));
                else
                    block.lines.append(text.mid(spans[i].first, spans[i].second).trimmed());
            }
        }
        blocks.append(block);
    }
    return blocks;
}

// Lays a cell out in the narrower width left beside the pen without using more lines than were
// measured for the row. Otherwise text would run below the cell as soon as the pointer entered it,
// since hovering does not change the row's height.
QList<MetadataFixRepairTrackTable::TextBlock> MetadataFixRepairTrackTable::layoutLinesWithin(
    const MetadataFixFacetComparisonCell& cell, double width, const QList<TextBlock>& measured) const
{
    QList<TextBlock> blocks = layoutLines(cell, width);
    const QFontMetricsF metrics(cellFont(this));
    for (qsizetype b = 0; b < blocks.size() && b < measured.size(); ++b) {
        QStringList& lines = blocks[b].lines;
        // With one measured line and a narrow layout of two, room is 1: both lines are joined and
        // elided to fit one. With three lines and room for two, the first stays and the other two
        // are joined.
        const qsizetype room = std::max<qsizetype>(1, measured[b].lines.size());
        if (lines.size() <= room)
            continue;
        const QString rest = lines.mid(room - 1).join(u' ');
        lines = lines.mid(0, room - 1);
        lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    }
    return blocks;
}

bool MetadataFixRepairTrackTable::showsArtPathCell(const PreparedRow& row) const
{
    return row.participatesPath || m_bulkKey == u"artworkPath";
}

// Height one column needs in this row in its present state, without the padding. It reads the
// stored blocks, the edit state and the apply snapshot, so it can be called again after a state
// change without laying out text.
double MetadataFixRepairTrackTable::cellContentHeight(const PreparedRow& row, int column) const
{
    const Column& c = m_columns[column];
    const auto linesHeight = [this](const QList<TextBlock>& blocks) {
        double height = 0;
        for (const TextBlock& block : blocks)
            height += block.lines.size() * m_lineHeight;
        // The spacing stands between blocks, not after the last: two values of one line each take
        // 2 * m_lineHeight + 2, and no value at all takes 0.
        return height + std::max<qsizetype>(0, blocks.size() - 1) * kLineSpacing;
    };
    // In edit-all-rows mode each cached row reserves the editor's height at once, though the
    // editors are made later as rows come into view. The rows would otherwise move while the user
    // scrolls.
    const bool editing = m_bulkKey == c.facetKey || (m_singleEditor && m_singleEditor->trackId() == row.row.trackId
                                                     && m_singleEditor->facetKey() == c.facetKey);
    if (c.fix) {
        const auto control = MetadataFixRowFixControl::fixRowAffordance(m_apply, row.row.trackId, row.empty, m_inputs.scanning);
        // "Retry file tags" wraps in its button and needs two lines with some padding; the other
        // controls fit in 24. With a line height of 16 this cell goes from 24 to 40, which can
        // make the row taller.
        return control.state == MetadataFixRowFixControl::State::fileWriteFailed ? 2 * m_lineHeight + 8 : 24;
    }
    if (c.art) {
        if (!showsArtPathCell(row))
            return MetadataFixRepairArtworkColumn::thumbSide;
        return MetadataFixRepairArtworkColumn::thumbSide + MetadataFixRepairArtworkColumn::spacing
               + (editing ? kEditorHeight : linesHeight(row.cells[column].blocks));
    }
    return editing ? kEditorHeight : linesHeight(row.cells[column].blocks);
}

// As the file write decides it: a row without its own embed request, its facet switched on, written
// into a file that takes tags, embeds the folder's cover.
bool MetadataFixRepairTrackTable::writeEmbedsFolderCover(const Track& track, const MetadataPatchItem& effective) const
{
    // The conditions run from plain flags to the lookups by path, so a row already ruled out does
    // not have its folder examined.
    if (!m_inputs.fileWritesAllowed || effective.patch.embedSiblingCoverArtIntoFileIfMissing
        || m_inputs.disabledRepairFacetKeys.contains(QStringLiteral("embedSiblingCoverArt"))
        || !AudioMetadataWriter::acceptsTagWrites(track.path))
        return false;
    return m_inputs.artwork ? m_inputs.artwork->folderHasCover(track.path) : ArtworkExtractor::hasSiblingCoverCandidate(track.path);
}

// Rebuilds everything derived for one row: whether its track is cached, whether its patch does
// anything, the cells with their wrapped lines, and the height. It leaves the top alone, so a
// caller has to lay the pages out again if the height changed. New cells also drop the shaped
// texts, which painting makes again.
void MetadataFixRepairTrackTable::prepareRow(PreparedRow& prepared) const
{
    const RepairTracks* tracks = m_inputs.tracksById;
    const auto track = tracks ? tracks->constFind(prepared.row.trackId) : RepairTracks::const_iterator();
    prepared.cached = tracks && track != tracks->cend();
    const MetadataPatchItem effective = effectiveMerged(prepared.row);
    prepared.empty = effective.materiallyEmpty();
    prepared.cells.clear();
    if (!prepared.cached) {
        // A row without its track shows one message line: with a line height of 16 it is 20 + 16 +
        // 4 = 40 tall. It gets no cells, so code that reads cells has to check cached first.
        prepared.height = 2 * 10 + m_lineHeight + 4;
        return;
    }
    // Taken from the suggested patch, not from the effective one, so a value typed by hand does
    // not by itself make a facet count as part of the suggestion.
    const QSet<QString> touched = MetadataRepairAggregation::touchedFacadeKeys(prepared.row.mergedPatch);
    prepared.participatesPath = touched.contains(QStringLiteral("artworkPath"));
    MetadataPatchItem unchanged;
    unchanged.trackId = prepared.row.trackId;
    // The present tags are run through the same simulation with a patch that changes nothing.
    // Before and after then have the same canonical form, and a difference between them comes from
    // the patch.
    const CanonicalTrackTags before = MetadataRepairAggregation::simulatedCanonicalAfterApply(*track, unchanged);
    const CanonicalTrackTags autoAfter = MetadataRepairAggregation::simulatedCanonicalAfterApply(*track, prepared.row.mergedPatch);
    // Without manual edits the effective patch equals the suggested one, and the second simulation
    // is saved.
    const CanonicalTrackTags effectiveAfter =
        effective == prepared.row.mergedPatch ? autoAfter : MetadataRepairAggregation::simulatedCanonicalAfterApply(*track, effective);
    prepared.cells.reserve(m_columns.size() - 1);
    double content = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column& column = m_columns[i];
        if (column.fix)
            break;
        const QString& key = column.facetKey;
        // A suggestion can touch the genre as "genre" or as "genres"; both are shown in the one
        // genre column.
        const bool participates = key == u"genre" ? touched.contains(key) || touched.contains(QStringLiteral("genres")) : touched.contains(key);
        PreparedCell cell;
        cell.cell = MetadataFixFacetComparisonCell::make(key, participates, *track, before, autoAfter, effectiveAfter,
                                                         prepared.row.mergedPatch, effective);
        if (key == u"embedSiblingCoverArt" && writeEmbedsFolderCover(*track, effective))
            cell.cell.showFolderCoverOnWrite();
        // Measured with no room kept for a pen, the usual state of a cell. The narrower layout for
        // a hovered cell is made while painting.
        cell.blocks = layoutLines(cell.cell, MetadataFixFacetComparisonCell::valueWidth(column.width, 0));
        prepared.cells.append(std::move(cell));
    }
    // A second pass, since cellContentHeight reads the finished cells. It runs over the Fix column
    // too, whose control can be the tallest part of a row.
    for (int i = 0; i < m_columns.size(); ++i)
        content = std::max(content, cellContentHeight(prepared, i));
    prepared.height = content + 2 * kRowPadV;
}

void MetadataFixRepairTrackTable::prepareAll()
{
    for (PreparedRow& row : m_rows)
        prepareRow(row);
}

double MetadataFixRepairTrackTable::headerHeight() const
{
    return 2 * 10 + QFontMetricsF(MTT::roleFont(this, MTT::Role::caption, QFont::DemiBold)).height();
}

// Sets each row's top within its own page and then the sizes of pages, content and scroll area.
// With a header of 36 and two rows of 40 on one page, the tops are 37 and 78 and the page is 118
// tall. The tops start over on each page, so they mean nothing without the page number.
void MetadataFixRepairTrackTable::layoutPages()
{
    double total = 0;
    for (MetadataFixRepairTablePage* page : std::as_const(m_pages)) {
        double y = page->page() == 0 ? headerHeight() + 1 : 0;
        for (int i = page->firstRow(); i < page->endRow(); ++i) {
            if (i > page->firstRow())
                y += 1; // the divider
            m_rows[i].top = y;
            y += m_rows[i].height;
        }
        // Only a table without rows has such a page; the strip keeps the header from ending flush
        // with the page.
        if (page->endRow() == page->firstRow())
            y += 8;
        // Each page but the last is a pixel taller for the divider after its last row, which
        // paintPage draws because the table goes on. Sizes are rounded up so that fractional
        // heights do not cut the last row.
        const QSize size(int(std::ceil(m_width)), int(std::ceil(y + (page->page() == int(m_pages.size()) - 1 ? 0 : 1))));
        page->setFixedSize(size);
        total += size.height();
    }
    m_content->setFixedSize(int(std::ceil(m_width)), int(std::ceil(total)));
    // As tall as all its rows plus the bar that is always shown, so nothing is left to scroll
    // vertically inside the table.
    m_scroll->setFixedHeight(int(std::ceil(total)) + m_scroll->horizontalScrollBar()->sizeHint().height());
    // Editors are child widgets and do not move with the painted rows. Each layout has to put them
    // back over their cells, after the new tops are known.
    if (m_singleEditor)
        placeEditor(m_singleEditor, m_singleEditor->trackId(), columnOf(m_singleEditor->facetKey()));
    for (auto it = m_columnEditors.cbegin(); it != m_columnEditors.cend(); ++it)
        placeEditor(it.value(), it.key(), columnOf(it.value()->facetKey()));
}

void MetadataFixRepairTrackTable::relayoutAfterHeightChange()
{
    layoutPages();
    for (MetadataFixRepairTablePage* page : std::as_const(m_pages))
        page->update();
}

void MetadataFixRepairTrackTable::refreshRows(const QSet<qint64>& trackIds)
{
    bool heightChanged = false;
    for (PreparedRow& row : m_rows) {
        // An empty set means all rows, not none.
        if (!trackIds.isEmpty() && !trackIds.contains(row.row.trackId))
            continue;
        const double height = row.height;
        prepareRow(row);
        heightChanged = heightChanged || row.height != height;
        // Once one height has changed, repainting single rows is pointless, because every page is
        // laid out and repainted below. Until then the row still has its old top and height, so
        // the rectangle is right.
        if (!heightChanged)
            m_pages[row.page]->update(QRectF(0, row.top, m_width, row.height).toAlignedRect());
    }
    if (heightChanged)
        relayoutAfterHeightChange();
}

QRectF MetadataFixRepairTrackTable::cellRectInPage(const PreparedRow& row, int column) const
{
    const Column& c = m_columns[column];
    return QRectF(c.x, row.top + kRowPadV, c.width, row.height - 2 * kRowPadV);
}

// Where the pen is painted and where a click on it counts, so the two cannot drift apart. It
// stands 6 to the right of the narrowed value, 13 + 4 = 17 square unless the reserve is narrower;
// in the art column it sits beside the path, below the thumb.
QRectF MetadataFixRepairTrackTable::penRectInPage(const PreparedRow& row, int column) const
{
    const Column& c = m_columns[column];
    const double reserve = MetadataFixFacetComparisonCell::penReserve;
    const double valueWidth = MetadataFixFacetComparisonCell::valueWidth(c.width, reserve);
    double top = row.top + kRowPadV;
    if (c.art)
        top += MetadataFixRepairArtworkColumn::thumbSide + MetadataFixRepairArtworkColumn::spacing;
    return QRectF(c.x + valueWidth + 6, top, std::min(kPenSide + 4, reserve), kPenSide + 4);
}

QRectF MetadataFixRepairTrackTable::fixRectInPage(const PreparedRow& row) const
{
    const Column& c = m_columns.last();
    // As tall as the control, not as the row: in a tall row the space under the button is not part
    // of the fix area and takes no click.
    return QRectF(c.x, row.top + kRowPadV, c.width, cellContentHeight(row, int(m_columns.size()) - 1));
}

// The clickable area of a header pencil, 3 larger than the drawing on each side; paintHeader takes
// the 3 off again. For a left-aligned title 30 wide the pencil is drawn from c.x + 33 and
// clickable from c.x + 30 to c.x + 46. A long title is limited so that the pencil stays inside its
// column.
QRectF MetadataFixRepairTrackTable::headerPencilRectInPage(int column) const
{
    const Column& c = m_columns[column];
    const QFontMetricsF metrics(MTT::roleFont(this, MTT::Role::caption, QFont::DemiBold));
    const double titleWidth = std::min(metrics.horizontalAdvance(c.title), c.width - kHeaderPencilSide - 3);
    const double used = titleWidth + 3 + kHeaderPencilSide;
    const double left = c.centered ? c.x + (c.width - used) / 2 : c.x;
    const double top = (headerHeight() - kHeaderPencilSide) / 2;
    return QRectF(left + titleWidth + 3, top, kHeaderPencilSide, kHeaderPencilSide).adjusted(-3, -3, 3, 3);
}

QRect MetadataFixRepairTrackTable::toTable(int page, const QRectF& rect) const
{
    const QRect r = rect.toAlignedRect();
    // Mapping through the widgets takes the present sideways scroll into account, so the result is
    // right only until the table is scrolled or laid out again.
    return QRect(m_pages[page]->mapTo(this, r.topLeft()), r.size());
}

// Null for an unknown track, a facet without a column or a row that is not cached. The pointer
// lies inside the prepared row and must not be kept past the next refresh, which replaces the
// cells.
const MetadataFixFacetComparisonCell* MetadataFixRepairTrackTable::cell(qint64 trackId, const QString& facetKey) const
{
    const int index = rowIndex(trackId);
    const int column = columnOf(facetKey);
    if (index < 0 || column < 0 || !m_rows[index].cached)
        return nullptr;
    return &m_rows[index].cells[column].cell;
}

MetadataFixRowFixControl MetadataFixRepairTrackTable::fixControl(qint64 trackId) const
{
    const int index = rowIndex(trackId);
    // A track without a row counts as having nothing to apply, so it cannot get an enabled Fix.
    return MetadataFixRowFixControl::fixRowAffordance(m_apply, trackId, index < 0 || m_rows[index].empty, m_inputs.scanning);
}

QRect MetadataFixRepairTrackTable::cellRect(qint64 trackId, const QString& facetKey) const
{
    const int index = rowIndex(trackId);
    const int column = columnOf(facetKey);
    return index < 0 || column < 0 ? QRect() : toTable(m_rows[index].page, cellRectInPage(m_rows[index], column));
}

QRect MetadataFixRepairTrackTable::penRect(qint64 trackId, const QString& facetKey) const
{
    const int index = rowIndex(trackId);
    const int column = columnOf(facetKey);
    return index < 0 || column < 0 ? QRect() : toTable(m_rows[index].page, penRectInPage(m_rows[index], column));
}

QRect MetadataFixRepairTrackTable::fixRect(qint64 trackId) const
{
    const int index = rowIndex(trackId);
    return index < 0 ? QRect() : toTable(m_rows[index].page, fixRectInPage(m_rows[index]));
}

QRect MetadataFixRepairTrackTable::headerPencilRect(const QString& facetKey) const
{
    const int column = columnOf(facetKey);
    return column < 0 ? QRect() : toTable(0, headerPencilRectInPage(column));
}

MetadataFixCellEditor* MetadataFixRepairTrackTable::editor(qint64 trackId, const QString& facetKey) const
{
    if (m_singleEditor && m_singleEditor->trackId() == trackId && m_singleEditor->facetKey() == facetKey)
        return m_singleEditor;
    MetadataFixCellEditor* column = m_columnEditors.value(trackId);
    return column && column->facetKey() == facetKey ? column : nullptr;
}

QString MetadataFixRepairTrackTable::missingTrackText(qint64 trackId) const
{
    return QStringLiteral("Track %1 is not cached in memory \u2014 run Analyze again or reopen the library.").arg(trackId);
}

int MetadataFixRepairTrackTable::columnAt(double x) const
{
    // Left edge included, right edge excluded, so the shared border of two columns belongs to the
    // right one. The insets at both sides belong to none and give -1.
    for (int i = 0; i < m_columns.size(); ++i)
        if (x >= m_columns[i].x && x < m_columns[i].x + m_columns[i].width)
            return i;
    return -1;
}

// Finds the row under y by binary search for the last one starting at or above it, which needs the
// tops of the page in rising order. With tops 37 and 78 and heights of 40, y = 78 is the second
// row, y = 77.5 falls on the divider and gives -1, and y = 30 is above the rows and gives -1 too.
int MetadataFixRepairTrackTable::rowAt(int page, double y) const
{
    const MetadataFixRepairTablePage* p = m_pages[page];
    const auto begin = m_rows.cbegin() + p->firstRow();
    const auto end = m_rows.cbegin() + p->endRow();
    auto it = std::upper_bound(begin, end, y, [](double value, const PreparedRow& row) { return value < row.top; });
    if (it == begin)
        return -1;
    --it;
    return y < it->top + it->height ? int(it - m_rows.cbegin()) : -1;
}

// ---- Overlay and bulk operations ----

void MetadataFixRepairTrackTable::mergeOperatorFragment(const RepairDisplayRow& row, const MetadataPatchItem& fragment)
{
    // Changes a copy and hands it back whole through the binding, before the signal, so that a
    // listener already reads the new overlays. It refreshes no row itself; operatorOverlaysChanged
    // does that.
    MetadataFixOperatorOverlays overlays = m_inputs.operatorOverlays.get();
    MetadataFixOperatorOverlay::mergeOperatorFragment(overlays, row, fragment);
    m_inputs.operatorOverlays.set(overlays);
    Q_EMIT operatorOverlaysEdited();
}

MetadataPatchItem MetadataFixRepairTrackTable::effectiveMerged(const RepairDisplayRow& row) const
{
    // Without an overlay source the suggestion is taken as it stands. prepareRow relies on this to
    // work in a table that offers no editing.
    if (!m_inputs.operatorOverlays.get)
        return row.mergedPatch;
    return MetadataFixOperatorOverlay::effectiveMerged(m_inputs.operatorOverlays.get(), row);
}

void MetadataFixRepairTrackTable::clearOperatorOverlay(const RepairDisplayRow& row)
{
    MetadataFixOperatorOverlays overlays = m_inputs.operatorOverlays.get();
    MetadataFixOperatorOverlay::clearOperatorOverlay(overlays, row);
    m_inputs.operatorOverlays.set(overlays);
    Q_EMIT operatorOverlaysEdited();
}

void MetadataFixRepairTrackTable::toggleBulkEdit(const QString& facetKey)
{
    // Changes just the binding. The table's own m_bulkKey follows when setBulkEditing is called,
    // so the two can differ until then.
    m_inputs.bulkEditingFacetKey.set(MetadataFixOperatorOverlay::toggledBulkEdit(m_inputs.bulkEditingFacetKey.get(), facetKey));
}

void MetadataFixRepairTrackTable::commitLinkedBulk(const QString& facetKey, const QString& text)
{
    MetadataFixOperatorOverlays overlays = m_inputs.operatorOverlays.get();
    // Gives the conditional below something to refer to when there is no track map. Both sides are
    // const objects of one type, so the map is passed on by reference and not copied.
    const RepairTracks empty;
    MetadataFixOperatorOverlay::commitLinkedBulk(overlays, m_inputs.bulkApplyTargetRows, m_inputs.rows,
                                                 m_inputs.tracksById ? *m_inputs.tracksById : empty, facetKey, text);
    // A commit that changes no overlay is dropped here, so listeners are not made to refresh rows
    // for nothing.
    if (overlays == m_inputs.operatorOverlays.get())
        return;
    m_inputs.operatorOverlays.set(overlays);
    Q_EMIT operatorOverlaysEdited();
}

void MetadataFixRepairTrackTable::setBulkEditing(const std::optional<QString>& facetKey, bool linked)
{
    const bool keyChanged = facetKey != m_bulkKey;
    m_bulkKey = facetKey;
    // Linked has no meaning without a column being edited, so it goes off together with the key.
    m_linked = linked && facetKey.has_value();
    if (keyChanged) {
        // The old editors have to go first: ensureColumnEditorsInView skips rows that already have
        // one, so editors of the previous column would stay. Then every row is measured again for
        // the new column before new editors are placed.
        dropColumnEditors();
        closeSingleEditor();
        prepareAll();
        relayoutAfterHeightChange();
        scheduleColumnEditors();
    } else {
        // The same column with its link switched: the editors stay, and with them what was typed.
        // When the link goes on they all take the shared draft; when it goes off each keeps its
        // present text.
        for (MetadataFixCellEditor* editor : std::as_const(m_columnEditors)) {
            editor->refreshState(m_linked, true);
            if (m_linked)
                editor->setText(m_inputs.bulkLinkedDraft.get());
        }
    }
    // The pencil of the edited column is drawn in stronger ink, so the header strip is repainted.
    if (!m_pages.isEmpty())
        m_pages.first()->update(QRect(0, 0, int(std::ceil(m_width)), int(std::ceil(headerHeight()))));
}

void MetadataFixRepairTrackTable::linkedDraftChanged()
{
    if (!m_linked)
        return;
    // The draft goes to each column editor, the one being typed in included; setText leaves that
    // one alone because its text is already equal.
    const QString draft = m_inputs.bulkLinkedDraft.get();
    for (MetadataFixCellEditor* editor : std::as_const(m_columnEditors))
        editor->setText(draft);
}

void MetadataFixRepairTrackTable::setScanning(bool scanning)
{
    if (m_inputs.scanning == scanning)
        return;
    m_inputs.scanning = scanning;
    updateFixColumn();
}

void MetadataFixRepairTrackTable::setDisabledRepairFacetKeys(const QSet<QString>& keys)
{
    if (keys == m_inputs.disabledRepairFacetKeys)
        return;
    m_inputs.disabledRepairFacetKeys = keys;
    // The edit mode ends through the binding if its column is not among those shown, so the
    // block's state and the table's stay the same.
    if (m_bulkKey && !repairFacetColumnVisible(*m_bulkKey))
        m_inputs.bulkEditingFacetKey.set(std::nullopt);
}

void MetadataFixRepairTrackTable::operatorOverlaysChanged(const QSet<qint64>& trackIds)
{
    refreshRows(trackIds);
}

// Brings the controls up to date after a change of apply state or scanning. The stored lines are
// measured again but not wrapped again, which keeps it cheap during a run that signals often.
void MetadataFixRepairTrackTable::updateFixColumn()
{
    bool heightChanged = false;
    for (PreparedRow& row : m_rows) {
        if (!row.cached)
            continue;
        const double content = [&] {
            double height = 0;
            for (int i = 0; i < m_columns.size(); ++i)
                height = std::max(height, cellContentHeight(row, i));
            return height;
        }();
        // Has to be the same formula as in prepareRow, since the comparison is exact: any
        // difference would count as a new height and lay out all the pages on every signal.
        if (content + 2 * kRowPadV != row.height) {
            row.height = content + 2 * kRowPadV;
            heightChanged = true;
        }
    }
    if (heightChanged) {
        relayoutAfterHeightChange();
        return;
    }
    // The fix controls, and the artwork whose border turns green with a successful apply.
    const Column& fix = m_columns.last();
    const Column& art = m_columns.first();
    for (MetadataFixRepairTablePage* page : std::as_const(m_pages)) {
        page->update(QRectF(fix.x, 0, fix.width, page->height()).toAlignedRect());
        page->update(QRectF(art.x, 0, art.width, page->height()).toAlignedRect());
    }
}

void MetadataFixRepairTrackTable::updateCell(qint64 trackId, int column)
{
    const int index = rowIndex(trackId);
    if (index < 0 || column < 0)
        return;
    const PreparedRow& row = m_rows[index];
    m_pages[row.page]->update(QRectF(m_columns[column].x, row.top, m_columns[column].width, row.height).toAlignedRect());
}

// ---- Painting ----

void MetadataFixRepairTrackTable::paintPage(MetadataFixRepairTablePage& page, QPainter& painter, const QRect& clip)
{
    // Paints the background, the header if it is in the clip, the rows that meet the clip with
    // their dividers, and last the key ring, so that no row covers it.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(page.size()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(MTT::quaternaryFill(this, 0.25));
    painter.drawRoundedRect(area, 10, 10);
    if (page.page() == 0 && clip.top() < headerHeight() + 1)
        paintHeader(painter);
    const QColor divider = [this] {
        QColor color = palette().color(QPalette::WindowText);
        color.setAlphaF(0.12);
        return color;
    }();
    for (int i = page.firstRow(); i < page.endRow(); ++i) {
        PreparedRow& row = m_rows[i];
        // Tops rise within a page, so nothing after the first row below the clip can be visible.
        // The extra pixel here and in the next test belongs to the divider.
        if (row.top > clip.bottom() + 1)
            break;
        if (row.top + row.height + 1 < clip.top())
            continue;
        paintRow(painter, row, clip);
        // Asks about the whole table, not the page, so the divider between two pages is drawn by
        // the upper one.
        if (i + 1 < int(m_rows.size())) {
            painter.fillRect(QRectF(8, row.top + row.height, m_width - 8, 1), divider);
        }
    }
    if (page.hasFocus() && m_keyFocusShown) {
        const int index = rowIndex(m_keyTrack);
        if (index >= page.firstRow() && index < page.endRow() && m_keyColumn >= 0) {
            const QColor accent = palette().color(QPalette::Highlight);
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(cellRectInPage(m_rows[index], m_keyColumn).adjusted(1, 1, -1, -1), 6, 6);
        }
    }
    // A row being painted may have just come into view without its editor. Widgets are not created
    // inside a paint event, so this only schedules it. The repaint that a new editor causes
    // schedules once more, finds nothing to add, and it ends there.
    if (m_bulkKey && !m_columnEditorsScheduled)
        scheduleColumnEditors();
}

void MetadataFixRepairTrackTable::paintHeader(QPainter& painter)
{
    const double height = headerHeight();
    QPainterPath top;
    // Taller than the header by the corner radius and then cut at the header's height, so just the
    // top corners are round and the lower edge is straight.
    top.addRoundedRect(QRectF(0, 0, m_width, height + 10), 10, 10);
    QPainterPath band;
    band.addRect(QRectF(0, 0, m_width, height));
    painter.fillPath(top.intersected(band), MTT::quaternaryFill(this, 0.55));
    QColor divider = palette().color(QPalette::WindowText);
    divider.setAlphaF(0.12);
    painter.fillRect(QRectF(0, height, m_width, 1), divider);
    const QFont font = MTT::roleFont(this, MTT::Role::caption, QFont::DemiBold);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QColor secondary = MTT::toneColor(this, MTT::Tone::secondary);
    const QColor primary = palette().color(QPalette::WindowText);
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        if (c.fix) {
            painter.setPen(secondary);
            painter.drawText(QRectF(c.x, 0, c.width, height), Qt::AlignRight | Qt::AlignVCenter, c.title);
            continue;
        }
        // Takes off the 3 that headerPencilRectInPage added for clicking. The title is placed from
        // the pencil's left edge, so the two stay together in the centred column as well.
        const QRectF pencil = headerPencilRectInPage(i).adjusted(3, 3, -3, -3);
        const double titleRight = pencil.left() - 3;
        const double titleLeft = c.centered ? titleRight - std::min(metrics.horizontalAdvance(c.title), c.width - kHeaderPencilSide - 3) : c.x;
        painter.setPen(secondary);
        painter.drawText(QRectF(titleLeft, 0, titleRight - titleLeft + 1, height), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(c.title, Qt::ElideRight, titleRight - titleLeft + 1));
        QColor ink = m_bulkKey == c.facetKey ? primary : secondary;
        if (m_bulkKey != c.facetKey)
            ink.setAlphaF(ink.alphaF() * 0.88);
        painter.drawPixmap(pencil.topLeft(), ThemeAssets::symbolPixmap(QStringLiteral("pencil"), int(kHeaderPencilSide), ink,
                                                                       painter.device()->devicePixelRatioF()));
    }
}

void MetadataFixRepairTrackTable::paintCellLines(QPainter& painter, const QRectF& rect, const QList<TextBlock>& blocks) const
{
    const QColor primary = palette().color(QPalette::WindowText);
    double y = rect.top();
    for (const TextBlock& block : blocks) {
        painter.setPen(MetadataFixFacetComparisonCell::toneColor(block.tone, primary));
        // A stored block is shaped at its first paint and reused after that. prepareRow makes new
        // blocks, whose shaped list is empty, so changed values are shaped again.
        if (block.shaped.size() != block.lines.size())
            shape(block, painter.transform(), painter.font());
        for (const QStaticText& line : std::as_const(block.shaped)) {
            painter.drawStaticText(QPointF(rect.left(), y), line);
            y += m_lineHeight;
        }
        y += kLineSpacing;
    }
}

void MetadataFixRepairTrackTable::shape(const TextBlock& block, const QTransform& transform, const QFont& font)
{
    block.shaped.clear();
    for (const QString& line : block.lines) {
        QStaticText text(line);
        // QStaticText guesses the format by default, and a title that looks like markup would be
        // drawn as rich text.
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        // Does the text layout now instead of in the first draw. It holds for this transform and
        // font; drawing with others makes Qt prepare the text again.
        text.prepare(transform, font);
        block.shaped.append(text);
    }
}

// Shapes ahead of time what the first paint will need, down to the given height and on the first
// page only. Art cells without a visible path are left out, as paintRow does not draw their lines.
// Calling it again costs little, since shaped blocks are skipped.
void MetadataFixRepairTrackTable::shapeTexts(double height)
{
    const QFont font = cellFont(this);
    for (const PreparedRow& row : std::as_const(m_rows)) {
        if (row.page > 0 || row.top > height)
            break;
        if (!row.cached)
            continue;
        for (int i = 0; i < m_columns.size() && i < row.cells.size(); ++i) {
            const Column& c = m_columns[i];
            if (c.fix || (c.art && !showsArtPathCell(row)))
                continue;
            for (const TextBlock& block : row.cells[i].blocks)
                if (block.shaped.size() != block.lines.size())
                    shape(block, QTransform(), font);
        }
    }
}

int MetadataFixRepairTrackTable::shapedLineCount() const
{
    int count = 0;
    for (const PreparedRow& row : m_rows)
        for (const PreparedCell& cell : row.cells)
            for (const TextBlock& block : cell.blocks)
                count += int(block.shaped.size());
    return count;
}

void MetadataFixRepairTrackTable::paintRow(QPainter& painter, PreparedRow& row, const QRect& clip)
{
    const QRectF box(0, row.top, m_width, row.height);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(box, 8, 8);
    if (!row.cached) {
        const QFont footnote = MTT::roleFont(this, MTT::Role::footnote);
        painter.setFont(footnote);
        const double x = kRowPadH;
        const QPixmap symbol = ThemeAssets::symbolPixmap(QStringLiteral("exclamationmark.music.note"), 14,
                                                         MTT::toneColor(this, MTT::Tone::tertiary), painter.device()->devicePixelRatioF());
        double textX = x;
        if (!symbol.isNull()) {
            painter.drawPixmap(QPointF(x, row.top + (row.height - 14) / 2), symbol);
            textX += 14 + 10;
        }
        painter.setPen(MTT::toneColor(this, MTT::Tone::secondary));
        painter.drawText(QRectF(textX, row.top, m_columns.last().x - textX - 8, row.height), Qt::AlignLeft | Qt::AlignVCenter,
                         missingTrackText(row.row.trackId));
        paintFixControl(painter, row);
        return;
    }
    const QFont font = cellFont(this);
    painter.setFont(font);
    const bool hoveredRow = m_hovered && m_hovered->first == row.row.trackId;
    for (int i = 0; i < m_columns.size(); ++i) {
        const Column& c = m_columns[i];
        const QRectF cellBox = cellRectInPage(row, i);
        // Columns outside the clip are skipped, which also means that the thumb of a row is not
        // made until its art cell is really painted.
        if (cellBox.right() < clip.left() || cellBox.left() > clip.right())
            continue;
        if (c.fix) {
            paintFixControl(painter, row);
            continue;
        }
        // The keys' cell shows its pen as the pointer's does: Return opens its editor.
        const bool hovered = (hoveredRow && m_hovered->second == c.facetKey) || (isKeyCell(row, i) && m_keyFocusShown
                                                                                 && m_pages[row.page]->hasFocus());
        const bool editing = editor(row.row.trackId, c.facetKey) != nullptr || m_bulkKey == c.facetKey;
        // Zero for a cell without a pen. The value is then painted from the stored blocks, and
        // just the cell with a pen is laid out again for its smaller width.
        const double reserve = MetadataFixFacetComparisonCell::editAffordanceReserve(hovered, editing, m_bulkKey == c.facetKey);
        QRectF lines = cellBox;
        if (c.art) {
            const QRectF thumb(c.x + (c.width - MetadataFixRepairArtworkColumn::thumbSide) / 2, cellBox.top(),
                               MetadataFixRepairArtworkColumn::thumbSide, MetadataFixRepairArtworkColumn::thumbSide);
            // Made at the first paint and kept in the row, so artwork is not asked for in rows the
            // user does not reach.
            if (!row.thumb && m_inputs.artwork) {
                const auto track = m_inputs.tracksById->constFind(row.row.trackId);
                row.thumb = m_inputs.artwork->makeThumb(*track, this);
                const qint64 id = row.row.trackId;
                // Catches the track id rather than the row, and repaints column 0, the artwork. It
                // is connected before appear(), so a change reported during that call is not
                // missed.
                connect(row.thumb, &TrackArtworkThumb::changed, this, [this, id] { updateCell(id, 0); });
                row.thumb->appear();
            }
            if (row.thumb) {
                row.thumb->paint(painter, thumb, m_inputs.artwork->theme().tokens());
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(MTT::quaternaryFill(this, 0.5));
                painter.drawRoundedRect(thumb, 8, 8);
            }
            if (row.participatesPath) {
                const QRectF marker(thumb.right() - MetadataFixRepairArtworkColumn::markerSide + 3, thumb.top() - 3,
                                    MetadataFixRepairArtworkColumn::markerSide, MetadataFixRepairArtworkColumn::markerSide);
                painter.setBrush(MTT::green);
                painter.setPen(QPen(QColor(0, 0, 0, 36), 0.5));
                painter.drawRoundedRect(marker.adjusted(0.25, 0.25, -0.25, -0.25), 2, 2);
            }
            // The thumb was painted with the same painter and may have left another font in it;
            // the path lines below are measured for the cell font.
            painter.setFont(font);
            if (!showsArtPathCell(row))
                continue;
            lines.setTop(thumb.bottom() + MetadataFixRepairArtworkColumn::spacing);
        }
        // The editor covers this place. In edit-all-rows mode the value is left out even before
        // its editor exists, so it does not flash up while rows scroll into view.
        if (editing)
            continue;
        const double width = MetadataFixFacetComparisonCell::valueWidth(c.width, reserve);
        painter.save();
        // Glyphs may reach past their measured width; the clip keeps them off the pen and the next
        // column, and restore() lifts it again for the next cell.
        painter.setClipRect(QRectF(lines.left(), lines.top(), width, lines.height()), Qt::IntersectClip);
        paintCellLines(painter, lines,
                       reserve > 0 ? layoutLinesWithin(row.cells[i].cell, width, row.cells[i].blocks) : row.cells[i].blocks);
        painter.restore();
        if (reserve > 0) {
            const QRectF pen = penRectInPage(row, i);
            painter.drawPixmap(QPointF(pen.left() + 2, pen.top() + 1),
                               ThemeAssets::symbolPixmap(QStringLiteral("pencil"), int(kPenSide), MTT::toneColor(this, MTT::Tone::secondary),
                                                         painter.device()->devicePixelRatioF()));
        }
    }
}

void MetadataFixRepairTrackTable::paintFixControl(QPainter& painter, const PreparedRow& row)
{
    const QRectF area = row.cached ? fixRectInPage(row) : QRectF(m_columns.last().x, row.top + 10, fixWidth, row.height - 20);
    painter.save();
    // A row without its track gets a fixed, disabled Fix whatever the apply sets say about its id,
    // which matches pressFix refusing it.
    const MetadataFixRowFixControl control = row.cached ? fixControl(row.row.trackId)
                                                        : MetadataFixRowFixControl{MetadataFixRowFixControl::State::idle, QStringLiteral("Fix"),
                                                                                   QStringLiteral("Fix"), QString(), true, false};
    using State = MetadataFixRowFixControl::State;
    if (control.isButton) {
        const bool prominent = control.state == State::failed || control.state == State::fileWriteFailed;
        const QFont font = MTT::roleFont(this, prominent ? MTT::Role::caption2 : MTT::Role::caption, QFont::Medium);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        // A short title gets a button as wide as its text plus 16, set against the right edge: 20
        // of text makes 36. "Retry file tags" takes the full width, since width - 8 + 16 is cut
        // back to the area, and its text wraps inside.
        const double textWidth = std::min(area.width() - 8, control.state == State::fileWriteFailed ? area.width() - 8
                                                                                                     : metrics.horizontalAdvance(control.text));
        const double buttonWidth = std::min(area.width(), textWidth + 16);
        const QRectF button(area.right() - buttonWidth, area.top(), buttonWidth, control.state == State::fileWriteFailed ? area.height() : 22);
        QColor fill = prominent ? MTT::orange : palette().color(QPalette::Button);
        QColor ink = prominent ? QColor(Qt::white) : palette().color(QPalette::ButtonText);
        if (!control.enabled) {
            // Dimmed, with the title still readable on the tint.
            fill.setAlphaF(fill.alphaF() * (prominent ? 0.6 : 0.45));
            ink.setAlphaF(prominent ? 0.95 : 0.45);
        }
        painter.setBrush(fill);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(prominent ? 0 : 0.18);
        painter.setPen(QPen(border, 1));
        painter.drawRoundedRect(button.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.setPen(ink);
        painter.drawText(button.adjusted(4, 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, control.text);
    } else if (control.state == State::waiting) {
        painter.setFont(MTT::roleFont(this, MTT::Role::caption, QFont::Medium));
        painter.setPen(MTT::toneColor(this, MTT::Tone::tertiary));
        painter.drawText(area, Qt::AlignRight | Qt::AlignTop, control.text);
    } else if (control.state == State::applying) {
        const QRectF ring(area.right() - 16, area.top() + 3, 14, 14);
        QColor ink = MTT::toneColor(this, MTT::Tone::secondary);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree: from the top, three quarters of a circle
        // clockwise. It is a still picture, repainted only with the column.
        painter.drawArc(ring, 90 * 16, -270 * 16);
    } else if (control.state == State::applied) {
        const QPixmap mark = ThemeAssets::symbolPixmap(QStringLiteral("checkmark.circle.fill"), 17, MTT::green,
                                                       painter.device()->devicePixelRatioF());
        painter.drawPixmap(QPointF(area.right() - 17, area.top() + 2), mark);
    }
    painter.restore();
}

// ---- Input ----

void MetadataFixRepairTrackTable::pageMouseMove(int page, const QPointF& position)
{
    // Hover is kept by track and facet. The Fix column and rows without a track do not count, as
    // they have no pen to show.
    std::optional<std::pair<qint64, QString>> hovered;
    const int row = rowAt(page, position.y());
    const int column = columnAt(position.x());
    if (row >= 0 && column >= 0 && m_rows[row].cached && !m_columns[column].fix)
        hovered = std::pair(m_rows[row].row.trackId, m_columns[column].facetKey);
    if (hovered == m_hovered)
        return;
    // The cell just left is repainted as well, or its pen would stay on screen. Moves within one
    // cell return above and repaint nothing.
    if (m_hovered)
        updateCell(m_hovered->first, columnOf(m_hovered->second));
    m_hovered = hovered;
    if (m_hovered)
        updateCell(m_hovered->first, column);
}

void MetadataFixRepairTrackTable::pageLeave()
{
    if (!m_hovered)
        return;
    const auto old = *m_hovered;
    m_hovered.reset();
    updateCell(old.first, columnOf(old.second));
}

void MetadataFixRepairTrackTable::pageMousePress(int page, const QPointF& position)
{
    // The header belongs to page 0 alone. A click there that misses the pencils ends here and does
    // not go on to a row.
    if (page == 0 && position.y() < headerHeight()) {
        for (int i = 0; i < m_columns.size(); ++i)
            if (!m_columns[i].fix && headerPencilRectInPage(i).contains(position)) {
                toggleBulkEdit(m_columns[i].facetKey);
                return;
            }
        return;
    }
    const int index = rowAt(page, position.y());
    if (index < 0)
        return;
    const PreparedRow& row = m_rows[index];
    if (!row.cached)
        return; // its Fix is always disabled
    if (fixRectInPage(row).contains(position)) {
        pressFix(row);
        return;
    }
    const int column = columnAt(position.x());
    if (column < 0 || m_columns[column].fix || m_bulkKey == m_columns[column].facetKey)
        return;
    if (m_columns[column].art && !showsArtPathCell(row))
        return;
    // The pen answers only in the cell that shows it for the pointer. A press at that spot in
    // another cell does nothing, so no editor opens from a place that looks empty.
    if (m_hovered && m_hovered->first == row.row.trackId && m_hovered->second == m_columns[column].facetKey
        && penRectInPage(row, column).contains(position))
        openSingleEditor(row.row.trackId, column);
}

void MetadataFixRepairTrackTable::pressFix(const PreparedRow& row)
{
    if (!row.cached)
        return; // its Fix is always disabled
    // Worked out again at the moment of the press, since the apply state may have moved on since
    // the control was painted.
    const MetadataFixRowFixControl control = fixControl(row.row.trackId);
    if (!control.isButton || !control.enabled)
        return;
    // The library already has the values here, so the model is asked to write the file again. The
    // other enabled states go through onPickFix with the row as suggested.
    if (control.state == MetadataFixRowFixControl::State::fileWriteFailed) {
        m_model.retryEmbeddedMetadataWriteAwaitable(row.row.trackId);
    } else if (m_inputs.onPickFix) {
        m_inputs.onPickFix(row.row);
    }
}

// ---- Keys ----

QList<int> MetadataFixRepairTrackTable::keyColumns(const PreparedRow& row) const
{
    QList<int> columns;
    if (row.cached)
        for (int i = 0; i < m_columns.size(); ++i) {
            const Column& c = m_columns[i];
            // What a click can open: not the column being edited on every row, nor art with no path.
            if (!c.fix && m_bulkKey != c.facetKey && (!c.art || showsArtPathCell(row)))
                columns.append(i);
        }
    columns.append(int(m_columns.size()) - 1);
    return columns;
}

bool MetadataFixRepairTrackTable::isKeyCell(const PreparedRow& row, int column) const
{
    return row.row.trackId == m_keyTrack && column == m_keyColumn;
}

void MetadataFixRepairTrackTable::setKeyCell(int index, int column)
{
    if (index < 0 || index >= m_rows.size())
        return;
    const int was = rowIndex(m_keyTrack);
    const int wasColumn = m_keyColumn;
    const PreparedRow& row = m_rows[index];
    const QList<int> columns = keyColumns(row);
    m_keyTrack = row.row.trackId;
    // A column this row does not offer gives way to Fix: going down the art column from a row with
    // a path to one without lands on Fix.
    m_keyColumn = columns.contains(column) ? column : columns.last();
    if (was >= 0)
        updateCell(m_rows[was].row.trackId, wasColumn);
    updateCell(m_keyTrack, m_keyColumn);
    // Tab comes back to the page of the keys' row; the others are no stop.
    for (MetadataFixRepairTablePage* page : std::as_const(m_pages))
        page->setFocusPolicy(page->page() == row.page ? Qt::TabFocus : Qt::NoFocus);
    // The focus changes page only if the old page had it. The key cell is already set at this
    // point: pageFocusChanged would otherwise find the keys outside the new page and move them to
    // its first row.
    if (was >= 0 && m_rows[was].page != row.page && m_pages[m_rows[was].page]->hasFocus())
        m_pages[row.page]->setFocus(Qt::OtherFocusReason);
    showKeyCell();
    announceKeyCell();
}

// Gives the keys to a row, for example after the section was made again. The track is looked for
// first; if it has no row, the index is used, limited to the table, so the row now standing in
// that place gets them. False means that no row could take the keys and the focus has not moved.
bool MetadataFixRepairTrackTable::takeKeys(qint64 trackId, int index, int column)
{
    if (m_rows.isEmpty())
        return false;
    if (rowIndex(trackId) >= 0)
        index = rowIndex(trackId);
    index = std::clamp(index, 0, int(m_rows.size()) - 1);
    const int fix = int(m_columns.size()) - 1;
    if (column < 0 || !keyColumns(m_rows[index]).contains(column))
        column = fix;
    // A Fix that no longer acts (the row is applied, or applying): the next row's that does. One held
    // only while the window is busy (a sheet or a run) acts again once it is over.
    const auto acts = [this](const PreparedRow& row) {
        const auto control = MetadataFixRowFixControl::fixRowAffordance(m_apply, row.row.trackId, row.empty, false);
        return row.cached && control.isButton && control.enabled;
    };
    if (column == fix) {
        // Looks downward only: from row 3, with rows 3 and 4 applied and row 5 still open, the
        // keys go to row 5. With nothing left below, the caller has to find another place for the
        // focus.
        while (index < m_rows.size() && !acts(m_rows[index]))
            ++index;
        if (index == m_rows.size())
            return false;
    }
    setKeyCell(index, column);
    m_pages[m_rows[index].page]->setFocus(Qt::OtherFocusReason);
    return true;
}

void MetadataFixRepairTrackTable::showKeyCell()
{
    const int index = rowIndex(m_keyTrack);
    if (index < 0 || m_keyColumn < 0)
        return;
    const PreparedRow& row = m_rows[index];
    MetadataFixRepairTablePage* page = m_pages[row.page];
    const QRect cell = cellRectInPage(row, m_keyColumn).toAlignedRect();
    // Sideways in the table's own scroll, then down the page the table stands in.
    const QPoint inContent = page->mapTo(m_content, cell.center());
    // Half the cell's width plus 8 around its centre shows the whole cell: one 154 wide gets a
    // margin of 85. No vertical margin is needed, as this scroll area is as tall as its content.
    m_scroll->ensureVisible(inContent.x(), inContent.y(), cell.width() / 2 + 8, 0);
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(ancestor);
        // The nearest scroll area that really holds the page is scrolled, and the search ends
        // there. Its margin is half the row and 12 more, so the full row is shown with a little
        // space around it.
        if (!area || !area->widget() || !area->widget()->isAncestorOf(page))
            continue;
        const QPoint centre = page->mapTo(area->widget(), QPoint(cell.center().x(), int(row.top + row.height / 2)));
        area->ensureVisible(centre.x(), centre.y(), 0, int(row.height / 2) + 12);
        break;
    }
}

void MetadataFixRepairTrackTable::announceKeyCell()
{
    const int index = rowIndex(m_keyTrack);
    if (!QAccessible::isActive() || index < 0 || m_keyColumn < 0)
        return;
    MetadataFixRepairTablePage* page = m_pages[m_rows[index].page];
    // To Qt the whole page has the focus and moving between cells changes nothing, so screen
    // readers hear of it just through the event sent here. Without the focus an announcement would
    // be wrong.
    if (!page->hasFocus())
        return;
    auto* table = static_cast<MetadataFixRepairTableAccessible*>(QAccessible::queryAccessibleInterface(page));
    const int column = m_rows[index].cached ? m_keyColumn : int(m_columns.size()) - 1;
    if (QAccessibleInterface* item = table ? table->item(m_keyTrack, column) : nullptr) {
        QAccessibleEvent event(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void MetadataFixRepairTrackTable::pageFocusChanged(MetadataFixRepairTablePage& page, bool in, Qt::FocusReason reason)
{
    if (in) {
        m_keyFocusShown = KeyboardFocusRing::isVisibleFocus(reason);
        const int index = rowIndex(m_keyTrack);
        // Also true for a key track without a row, whose index is -1. Keys already inside this
        // page stay where they were, so Tab returns to the same cell.
        if ((index < page.firstRow() || index >= page.endRow()) && page.endRow() > page.firstRow()) {
            m_keyTrack = m_rows[page.firstRow()].row.trackId;
            m_keyColumn = int(m_columns.size()) - 1; // a row's Fix first: what the table is for
        }
        if (rowIndex(m_keyTrack) >= 0)
            updateCell(m_keyTrack, m_keyColumn);
        // After the scroll area has shown the page it gave the focus to: the keys' row is what to show.
        QTimer::singleShot(0, &page, [this] {
            showKeyCell();
            announceKeyCell();
        });
        return;
    }
    if (rowIndex(m_keyTrack) >= 0)
        updateCell(m_keyTrack, m_keyColumn);
}

void MetadataFixRepairTrackTable::pageKeyPress(MetadataFixRepairTablePage&, QKeyEvent* event)
{
    const int index = rowIndex(m_keyTrack);
    // Other modifiers are left to shortcuts. The keypad flag is let through, because keys on the
    // number pad carry it, Enter among them.
    if (index < 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        event->ignore();
        return;
    }
    const QList<int> columns = keyColumns(m_rows[index]);
    if (!columns.contains(m_keyColumn))
        m_keyColumn = columns.last(); // its column went into edit-all-rows mode
    const int at = int(columns.indexOf(m_keyColumn));
    // After a mouse click the ring may be hidden; the first key used here brings it up. A key the
    // table does not use puts the old state back.
    const bool shownBefore = m_keyFocusShown;
    m_keyFocusShown = true;
    switch (event->key()) {
    case Qt::Key_Up:
        // At the first row the key does nothing but is still accepted below, so it does not scroll
        // the window by surprise. The other three edges work the same way.
        if (index > 0)
            setKeyCell(index - 1, m_keyColumn);
        break;
    case Qt::Key_Down:
        if (index + 1 < m_rows.size())
            setKeyCell(index + 1, m_keyColumn);
        break;
    case Qt::Key_Left:
        if (at > 0)
            setKeyCell(index, columns[at - 1]);
        break;
    case Qt::Key_Right:
        if (at + 1 < columns.size())
            setKeyCell(index, columns[at + 1]);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Accepted before acting, because the page reads this flag afterwards and must not touch
        // itself if the action removed it. A held key repeats, and the test below keeps it from
        // applying a fix several times.
        event->accept();
        if (event->isAutoRepeat())
            return;
        if (m_columns[m_keyColumn].fix)
            pressFix(m_rows[index]); // may rebuild the section: nothing of this table is touched after
        else
            openSingleEditor(m_keyTrack, m_keyColumn);
        return;
    default:
        m_keyFocusShown = shownBefore;
        event->ignore();
        return;
    }
    // A move has already repainted both cells; this is for a key at an edge that just made the
    // ring appear.
    if (!shownBefore)
        updateCell(m_keyTrack, m_keyColumn);
    event->accept();
}

QString MetadataFixRepairTrackTable::pageToolTip(int page, const QPointF& position) const
{
    // Tests the same rectangles in the same order as pageMousePress, so the tip tells what a click
    // at that place would do. The two should be changed together.
    if (page == 0 && position.y() < headerHeight()) {
        for (int i = 0; i < m_columns.size(); ++i)
            if (!m_columns[i].fix && headerPencilRectInPage(i).contains(position))
                return m_bulkKey == m_columns[i].facetKey ? QStringLiteral("Exit edit-all-rows mode for this column")
                                                           : QStringLiteral("Edit this column on every row");
        return {};
    }
    const int index = rowAt(page, position.y());
    if (index < 0 || !m_rows[index].cached)
        return {};
    const PreparedRow& row = m_rows[index];
    if (fixRectInPage(row).contains(position))
        return fixControl(row.row.trackId).help;
    const int column = columnAt(position.x());
    if (column >= 0 && m_hovered && m_hovered->first == row.row.trackId && penRectInPage(row, column).contains(position))
        return QStringLiteral("Edit value");
    return {};
}

// ---- Editors ----

void MetadataFixRepairTrackTable::placeEditor(MetadataFixCellEditor* editor, qint64 trackId, int column)
{
    const int index = rowIndex(trackId);
    if (index < 0 || column < 0)
        return;
    const PreparedRow& row = m_rows[index];
    const Column& c = m_columns[column];
    // The same start as the value's first line: below the thumb in the art column, under the row's
    // padding elsewhere. The editor is a child of the row's page, so page coordinates are enough.
    double top = row.top + kRowPadV;
    if (c.art)
        top += MetadataFixRepairArtworkColumn::thumbSide + MetadataFixRepairArtworkColumn::spacing;
    editor->setGeometry(QRectF(c.x, top, c.width, kEditorHeight).toAlignedRect());
}

void MetadataFixRepairTrackTable::openSingleEditor(qint64 trackId, int column)
{
    // One single editor at a time: opening another cell closes the first without committing its
    // text.
    closeSingleEditor();
    const int index = rowIndex(trackId);
    // The keys come back to the cell the editor was opened on.
    m_keyTrack = trackId;
    m_keyColumn = column;
    const Column& c = m_columns[column];
    m_singleEditor = new MetadataFixCellEditor(*this, trackId, c.facetKey, MetadataRepairAggregation::facetTitle(c.facetKey),
                                               m_pages[m_rows[index].page]);
    m_singleEditor->refreshState(false, false);
    m_singleEditor->setText(m_rows[index].cells[column].cell.seededDraft());
    // After m_singleEditor is set, since cellContentHeight looks at it to reserve the editor's
    // height. The layout that follows puts the editor in place, and only then is it shown and
    // given the focus.
    prepareRow(m_rows[index]);
    relayoutAfterHeightChange();
    m_singleEditor->show();
    m_singleEditor->lineEdit()->setFocus();
    m_singleEditor->lineEdit()->selectAll();
}

void MetadataFixRepairTrackTable::closeSingleEditor()
{
    if (!m_singleEditor)
        return;
    const qint64 trackId = m_singleEditor->trackId();
    // The keys go back to the cell before the editor hides: hidden with them, it would hand them on
    // down the window.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && m_singleEditor->isAncestorOf(focus) && rowIndex(trackId) >= 0)
        m_pages[m_rows[rowIndex(trackId)].page]->setFocus(Qt::OtherFocusReason);
    // Later: this may run inside the editor's own Return or Escape.
    m_singleEditor->hide();
    m_singleEditor->deleteLater();
    // Cleared before the row is measured again; otherwise the row would keep the editor's height,
    // and the layout would place an editor that is going away.
    m_singleEditor = nullptr;
    if (const int index = rowIndex(trackId); index >= 0) {
        prepareRow(m_rows[index]);
        relayoutAfterHeightChange();
    }
}

void MetadataFixRepairTrackTable::dropColumnEditors()
{
    for (MetadataFixCellEditor* editor : std::as_const(m_columnEditors)) {
        // Hidden at once but deleted later, because leaving the mode can start from a key press
        // inside one of these editors.
        editor->hide();
        editor->deleteLater();
    }
    m_columnEditors.clear();
}

void MetadataFixRepairTrackTable::scheduleColumnEditors()
{
    if (!m_bulkKey || m_columnEditorsScheduled)
        return;
    // Scrolling and painting can ask many times in one turn of the event loop; the flag turns that
    // into a single pass.
    m_columnEditorsScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_columnEditorsScheduled = false;
        ensureColumnEditorsInView();
    });
}

void MetadataFixRepairTrackTable::ensureColumnEditorsInView()
{
    // A table not on screen makes no editors. When it is shown, its first paint schedules this
    // again.
    if (!m_bulkKey || !isVisible())
        return;
    const int column = columnOf(*m_bulkKey);
    if (column < 0)
        return;
    const Column& c = m_columns[column];
    const QString title = MetadataRepairAggregation::facetTitle(c.facetKey);
    for (MetadataFixRepairTablePage* page : std::as_const(m_pages)) {
        // What the surrounding scroll areas leave visible of the page. Editors are made just for
        // rows that meet it, so a section with many rows does not create a widget for each of them
        // at once.
        const QRect visible = page->visibleRegion().boundingRect();
        if (visible.isEmpty() || visible.right() < c.x || visible.left() > c.x + c.width)
            continue;
        for (int i = page->firstRow(); i < page->endRow(); ++i) {
            PreparedRow& row = m_rows[i];
            // A row keeps the editor it has, with the text typed in it, also after it has scrolled
            // out of view. The editors go together when the mode ends or changes column.
            if (!row.cached || m_columnEditors.contains(row.row.trackId))
                continue;
            if (row.top > visible.bottom() || row.top + row.height < visible.top())
                continue;
            auto* editor = new MetadataFixCellEditor(*this, row.row.trackId, c.facetKey, title, page);
            editor->refreshState(m_linked, true);
            // Seeded as it comes into view, from the row's effective value (or the shared draft).
            editor->setText(m_linked ? m_inputs.bulkLinkedDraft.get() : row.cells[column].cell.seededDraft());
            m_columnEditors.insert(row.row.trackId, editor);
            placeEditor(editor, row.row.trackId, column);
            editor->show();
        }
    }
}

void MetadataFixRepairTrackTable::editorTextEdited(MetadataFixCellEditor* editor, const QString& text)
{
    if (!m_linked || !m_columnEditors.contains(editor->trackId()))
        return;
    // Stored in the binding only. The other editors take the new text when linkedDraftChanged is
    // called.
    m_inputs.bulkLinkedDraft.set(text);
}

void MetadataFixRepairTrackTable::editorCommitted(MetadataFixCellEditor* editor)
{
    const int index = rowIndex(editor->trackId());
    if (index < 0)
        return;
    // Compared by pointer: a single editor open in another column of the same row must commit its
    // own value, not the shared draft.
    const bool linked = m_linked && m_columnEditors.value(editor->trackId()) == editor;
    const auto step = MetadataFixFacetComparisonCell::commitStep(linked, editor->trackId(), editor->facetKey(), editor->lineEdit()->text());
    // A copy, because the overlay change below runs code outside the table, which may refresh the
    // rows while this one is still in use.
    const RepairDisplayRow row = m_rows[index].row;
    switch (step.action) {
    case MetadataFixFacetComparisonCell::Commit::linkedCommit:
        // Commits the shared draft for the whole column, and the editors stay open. The step holds
        // no fragment to use in this case.
        commitLinkedBulk(editor->facetKey(), m_inputs.bulkLinkedDraft.get());
        return;
    case MetadataFixFacetComparisonCell::Commit::rejected:
        // The text makes no valid fragment for this facet, so nothing is stored and the editor
        // stays open with it.
        return;
    case MetadataFixFacetComparisonCell::Commit::applyFragment:
        break;
    }
    // Decided before the merge, whose listeners could already have closed the editor. Closing one
    // that is gone does nothing, and a column editor stays open after its commit.
    const bool single = editor == m_singleEditor;
    mergeOperatorFragment(row, *step.fragment);
    if (single)
        closeSingleEditor();
}

void MetadataFixRepairTrackTable::editorEscaped(MetadataFixCellEditor* editor)
{
    // Escape in a column editor ends the mode for every row, through the binding, and text not
    // committed is dropped. In a single editor it closes just that one.
    if (m_bulkKey == editor->facetKey() && editor != m_singleEditor) {
        m_inputs.bulkEditingFacetKey.set(std::nullopt);
        return;
    }
    closeSingleEditor();
}

void MetadataFixRepairTrackTable::editorCleared(MetadataFixCellEditor* editor)
{
    const int index = rowIndex(editor->trackId());
    if (index < 0)
        return;
    const bool single = editor == m_singleEditor;
    // Drops all manual edits of the track, not just those of the facet being edited, and the row
    // goes back to its suggestion. A single editor is closed because its text no longer matches
    // the row.
    clearOperatorOverlay(m_rows[index].row);
    if (single)
        closeSingleEditor();
}

} // namespace kavro
