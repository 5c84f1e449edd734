/*
 * Builds the options sheet in the constructor and then keeps it in step with the model. The
 * handlers of the artwork, sort, column and reset controls call an operation on LibraryModel and
 * touch no widget themselves; the model's change signal runs refresh, which rewrites the controls
 * from the normalized profile. They listen to signals Qt emits for a user's action, so refresh's
 * own writes do not come back as edits. Navigation changes run refreshSortAvailability and new
 * tokens run applyTheme, which recolours the labels and lines gathered in lists during
 * construction. These three also run once at the constructor's end, when the widgets they touch
 * exist.
 */
#include "KavroApp/TrackList/TrackListViewOptionsPopover.h"

#include "KavroApp/TrackList/TrackListViewOptionsMenu.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/ChosenOptionGroup.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeAssets.h"

#include <algorithm>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace kavro {

namespace {

using C = TrackListColumnID;

// Sizes move in points from the base font, with a floor of 6: a base of 7 with a delta of -2 gives
// 5 and is raised to 6. The base must carry a point size, since a pixel-sized font reports -1
// here.
QFont scaled(const QFont& base, double delta, QFont::Weight weight)
{
    QFont font = base;
    font.setPointSizeF(std::max(6.0, base.pointSizeF() + delta));
    font.setWeight(weight);
    return font;
}

// A one-point rule; its colour is the theme's border, set with the theme.
QWidget* rule(QWidget* parent)
{
    // The line is nothing but a filled widget background, so its colour is the palette's Window
    // role, which applyTheme sets.
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

} // namespace

// ---- Chrome buttons ----

TrackListOptionsChromeButton::TrackListOptionsChromeButton(ThemeController& theme, Opacities opacities, QWidget* parent)
    : QAbstractButton(parent), m_theme(theme), m_opacities(opacities)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TrackListOptionsChromeButton::setSymbol(const QString& symbol, int pointSize)
{
    m_symbol = symbol;
    m_symbolSize = pointSize;
    updateGeometry();
    update();
}

// Without text the hint is a fixed icon box. With text it adds up what paintEvent lays out: 10 at
// either end, the symbol and a gap of 6. A symbol of 12 beside text 80 wide gives 18 + 80 + 20 =
// 118, so a change of spacing in one method must be made in the other.
QSize TrackListOptionsChromeButton::sizeHint() const
{
    if (text().isEmpty())
        return {28, 24};
    const QFontMetrics metrics(font());
    const int symbol = m_symbol.isEmpty() ? 0 : m_symbolSize + 6;
    return {symbol + metrics.horizontalAdvance(text()) + 20, metrics.height() + 12};
}

void TrackListOptionsChromeButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void TrackListOptionsChromeButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

// Colours are read from the theme at paint time and not stored, so a repaint is enough to follow
// new tokens or a change of hover.
void TrackListOptionsChromeButton::paintEvent(QPaintEvent*)
{
    const ThemeTokens& t = m_theme.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the one-wide border on pixel centres and keeps it from
    // being cut at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    painter.fillPath(shape, withOpacity(t.background, fillOpacity()));
    painter.setPen(QPen(withOpacity(t.border, borderOpacity()), 1));
    painter.drawPath(shape);
    const QColor ink = isEnabled() ? t.foreground : t.muted;
    // A lone symbol is centred; with text, drawing starts 10 from the left. At the hinted width of
    // 118 the symbol starts at 10 and the text at 28, and 118 - 28 - 10 leaves exactly the 80 the
    // text needs.
    int x = text().isEmpty() ? (width() - m_symbolSize) / 2 : 10;
    if (!m_symbol.isEmpty()) {
        const QPixmap glyph = ThemeAssets::symbolPixmap(m_symbol, m_symbolSize, ink);
        painter.drawPixmap(QRect(x, (height() - m_symbolSize) / 2, m_symbolSize, m_symbolSize), glyph);
        x += m_symbolSize + 6;
    }
    if (!text().isEmpty()) {
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
}

// ---- The sheet ----

TrackListViewOptionsPopover::TrackListViewOptionsPopover(LibraryModel& model, ThemeController& theme,
                                                         std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), m_model(model), m_theme(theme), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("TrackListViewOptionsPopover"));
    setAutoFillBackground(true);
    // The theme may size the font in pixels: the steps below are in points.
    QFont base = font();
    // A font sized in pixels reports a point size of -1, and scaled would then flatten the title,
    // headings and captions to its floor of 6. QFontInfo gives the point size of the font in use
    // instead.
    if (base.pointSizeF() <= 0)
        base.setPointSizeF(QFontInfo(font()).pointSizeF());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Track List View Options"), this);
    title->setFont(scaled(base, 2, QFont::Bold));
    auto* subtitle = new QLabel(QStringLiteral("Show, order, size, and sort Track list columns."), this);
    subtitle->setFont(scaled(base, -1.5, QFont::Normal));
    m_mutedLabels.append(subtitle);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    // The button and the Escape shortcut are made only with a callback, so neither handler can
    // call an empty function. Without one m_close stays null, and closeButton returns null.
    if (m_onClose) {
        m_close = new TrackListOptionsChromeButton(theme, {0.55, 0.92, 0.55, 0.85}, this);
        m_close->setObjectName(QStringLiteral("closeButton"));
        m_close->setSymbol(QStringLiteral("xmark"), 11);
        m_close->setFixedSize(28, 24);
        m_close->setAccessibleName(QStringLiteral("Close"));
        m_close->setToolTip(QStringLiteral("Close"));
        connect(m_close, &QAbstractButton::clicked, this, [this] { m_onClose(); });
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // Escape acts while the focus is on the sheet or on a widget inside it, and is left alone
        // elsewhere in the window.
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] { m_onClose(); });
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    outer->addLayout(header);
    m_rules.append(rule(this));
    outer->addWidget(m_rules.last());

    // The scrolled options.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With the bar always shown, the width left for the options does not jump when they outgrow
    // the sheet.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("TrackListViewOptionsContent"));
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 8, 0);
    stack->setSpacing(16);
    const QFont heading = scaled(base, 0, QFont::DemiBold);

    // Artwork.
    {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* label = new QLabel(QStringLiteral("Artwork"), content);
        label->setFont(heading);
        section->addWidget(label);
        auto* segments = new QHBoxLayout;
        segments->setSpacing(0);
        m_artwork = new QButtonGroup(this);
        m_artwork->setExclusive(true);
        // The button ids are positions in allArtworkModes, counted from 0. The click handler
        // indexes that list with the id and artworkChoice works the id out from it, so the three
        // must keep to the same order.
        int id = 0;
        for (const TrackListArtworkMode mode : TrackListColumns::allArtworkModes()) {
            auto* choice = new QPushButton(TrackListViewOptionsMenu::artworkModeTitle(mode), content);
            choice->setCheckable(true);
            choice->setAccessibleName(QStringLiteral("Artwork ") + TrackListViewOptionsMenu::artworkModeTitle(mode));
            m_artwork->addButton(choice, id++);
            segments->addWidget(choice);
        }
        segments->addStretch(1);
        // Read as the one-of-many choice it is (radio buttons, the chosen one checked), not check boxes.
        ChosenOptionGroup::follow(m_artwork);
        // idClicked comes from a click and not from setChecked, so refresh can check a button
        // without writing to the model.
        connect(m_artwork, &QButtonGroup::idClicked, this, [this](int chosen) {
            m_model.setTrackListArtworkMode(TrackListColumns::allArtworkModes()[size_t(chosen)]);
        });
        section->addLayout(segments);
        stack->addLayout(section);
    }

    // Sort.
    {
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* label = new QLabel(QStringLiteral("Sort Options"), content);
        label->setFont(heading);
        section->addWidget(label);
        // One parent for both pickers lets refreshSortAvailability enable or disable them
        // together. The caption stays outside it, so it is not greyed along with the row it
        // explains.
        m_sortRow = new QWidget(content);
        auto* row = new QHBoxLayout(m_sortRow);
        row->setContentsMargins(0, 0, 0, 0);
        m_sortColumn = new QComboBox(m_sortRow);
        m_sortColumn->setAccessibleName(QStringLiteral("Sort by"));
        // Each item carries its column as an integer, so the handler and refresh identify a column
        // by that data and not by its place in the picker.
        for (const C column : TrackListViewOptionsMenu::sortableColumns())
            m_sortColumn->addItem(TrackListColumns::title(column), int(column));
        m_direction = new QComboBox(m_sortRow);
        m_direction->setAccessibleName(QStringLiteral("Direction"));
        // refresh selects these two by position, ascending at 0 and descending at 1, while the
        // handler reads their bool. A new order here needs a change there.
        m_direction->addItem(QStringLiteral("Ascending"), true);
        m_direction->addItem(QStringLiteral("Descending"), false);
        row->addWidget(m_sortColumn);
        row->addWidget(m_direction);
        row->addStretch(1);
        // A new column keeps the direction in force; a new direction keeps the column.
        connect(m_sortColumn, &QComboBox::activated, this, [this](int index) {
            // activated fires for a user's pick and not for setCurrentIndex. The direction comes
            // from the normalized profile and not from the other picker: with descending in force,
            // a new column is passed on with false.
            m_model.setTrackListSort(C(m_sortColumn->itemData(index).toInt()), m_model.trackListViewOptions().normalized().sortAscending);
        });
        connect(m_direction, &QComboBox::activated, this, [this](int index) {
            m_model.setTrackListSort(m_model.trackListViewOptions().normalized().sortColumn, m_direction->itemData(index).toBool());
        });
        section->addWidget(m_sortRow);
        m_sortCaption = new QLabel(
            QStringLiteral("Sorting applies to the Songs browse list. Playlists and drill-in track lists keep their own order."), content);
        m_sortCaption->setWordWrap(true);
        m_sortCaption->setFont(scaled(base, -1.5, QFont::Normal));
        m_mutedLabels.append(m_sortCaption);
        section->addWidget(m_sortCaption);
        stack->addLayout(section);
    }

    // One section per field group, a separator before every group but the first.
    bool first = true;
    for (const TrackListFieldGroup group : TrackListColumns::allGroups()) {
        if (!first) {
            auto* separator = new QWidget(content);
            separator->setFixedHeight(1);
            separator->setAutoFillBackground(true);
            separator->setObjectName(QStringLiteral("groupSeparator"));
            // Kept apart from m_rules because applyTheme gives these a fainter border colour.
            // Three groups make two separators.
            m_separators.append(separator);
            auto* padded = new QVBoxLayout;
            padded->setContentsMargins(0, 2, 0, 2);
            padded->addWidget(separator);
            stack->addLayout(padded);
            ++m_separatorCount;
        }
        first = false;
        auto* section = new QVBoxLayout;
        section->setSpacing(8);
        auto* label = new QLabel(TrackListColumns::rawValue(group), content);
        label->setFont(heading);
        section->addWidget(label);
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(2);
        grid->setVerticalSpacing(6);
        grid->setColumnMinimumWidth(0, 150);
        grid->setColumnMinimumWidth(1, 150);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        // Counts the group's own columns, not the whole column list, because it sets the cell's
        // place: 0 and 1 fill the first grid row, and 2 starts the second at row 1, column 0.
        int index = 0;
        for (const C column : TrackListColumns::allColumns()) {
            if (TrackListColumns::group(column) != group)
                continue;
            // The box and its caption share one cell, so a caption stays under its own box and
            // takes no grid place of its own.
            auto* cell = new QWidget(content);
            auto* cellLayout = new QVBoxLayout(cell);
            cellLayout->setContentsMargins(0, 0, 0, 0);
            cellLayout->setSpacing(4);
            auto* toggle = new QCheckBox(TrackListColumns::title(column), cell);
            // The title column cannot be switched off here, and refresh shows its box checked
            // whatever the profile holds.
            toggle->setEnabled(column != C::title);
            // clicked, unlike toggled, is not emitted by setChecked, so refresh does not write
            // back. The column is captured by value because the loop variable is gone by the time
            // of a click.
            connect(toggle, &QCheckBox::clicked, this, [this, column](bool on) { m_model.setTrackListColumn(column, on); });
            m_toggles.insert(column, toggle);
            cellLayout->addWidget(toggle);
            if (TrackListColumns::isAlwaysPlaceholder(column)) {
                auto* caption = new QLabel(QStringLiteral("Shows - until this field is indexed."), cell);
                caption->setFont(scaled(base, -2, QFont::Normal));
                caption->setContentsMargins(24, 0, 0, 0);
                m_mutedLabels.append(caption);
                m_captions.insert(column, caption);
                cellLayout->addWidget(caption);
            }
            grid->addWidget(cell, index / 2, index % 2, Qt::AlignTop | Qt::AlignLeft);
            ++index;
        }
        section->addLayout(grid);
        stack->addLayout(section);
    }
    // Takes up spare height in a tall sheet, so the sections stay together at the top.
    stack->addStretch(1);
    scroll->setWidget(content);
    // The stretch factor gives the leftover height to the options, so the header and footer stay
    // in place while the middle scrolls.
    outer->addWidget(scroll, 1);

    // Footer.
    m_rules.append(rule(this));
    outer->addWidget(m_rules.last());
    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_reset = new TrackListOptionsChromeButton(theme, {0.5, 0.9, 0.55, 0.85}, this);
    m_reset->setObjectName(QStringLiteral("resetButton"));
    m_reset->setText(QStringLiteral("Reset Defaults"));
    m_reset->setSymbol(QStringLiteral("arrow.counterclockwise"), 12);
    m_reset->setFont(scaled(base, -1.5, QFont::DemiBold));
    m_reset->setToolTip(QStringLiteral("Reset Track List View Options to defaults"));
    connect(m_reset, &QAbstractButton::clicked, this, [this] { m_model.resetTrackListViewOptionsToDefault(); });
    footer->addWidget(m_reset);
    outer->addLayout(footer);

    // With the sheet as receiver, Qt ends these connections when it is destroyed, even if the
    // model and the theme live on.
    connect(&model, &LibraryModel::trackListViewOptionsChanged, this, &TrackListViewOptionsPopover::refresh);
    connect(&model.navigation, &MainSurfaceNavigationStore::sectionChanged, this, &TrackListViewOptionsPopover::refreshSortAvailability);
    connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, this, &TrackListViewOptionsPopover::refreshSortAvailability);
    connect(&theme, &ThemeController::tokensChanged, this, &TrackListViewOptionsPopover::applyTheme);
    applyTheme();
    refresh();
    refreshSortAvailability();
}

// Both conditions count: in the Songs section with a drill open the answer is false, since the
// drilled list keeps its own order.
bool TrackListViewOptionsPopover::songsSortApplies(const LibraryModel& model)
{
    return model.navigation.section() == LibraryNavigation::Section::songs && !model.navigation.drill();
}

// A mode missing from the list gives the position one past its end. The group has no button with
// that id and returns null, which refresh tests for.
QAbstractButton* TrackListViewOptionsPopover::artworkChoice(TrackListArtworkMode mode) const
{
    const auto modes = TrackListColumns::allArtworkModes();
    const auto at = std::find(modes.begin(), modes.end(), mode);
    return m_artwork->button(int(at - modes.begin()));
}

void TrackListViewOptionsPopover::refresh()
{
    const TrackListViewOptionsProfile profile = m_model.trackListViewOptions().normalized();
    if (QAbstractButton* choice = artworkChoice(profile.artworkMode))
        choice->setChecked(true);
    // The blockers hold until the method returns, so nobody listening to the pickers sees the new
    // column paired with the old direction.
    const QSignalBlocker blockColumn(m_sortColumn);
    const QSignalBlocker blockDirection(m_direction);
    // findData gives -1 for a column that is not among the sortable ones, and the picker then
    // shows no selection.
    m_sortColumn->setCurrentIndex(m_sortColumn->findData(int(profile.sortColumn)));
    m_direction->setCurrentIndex(profile.sortAscending ? 0 : 1);
    for (auto it = m_toggles.cbegin(); it != m_toggles.cend(); ++it)
        it.value()->setChecked(it.key() == C::title || profile.visibleColumns.contains(it.key()));
}

void TrackListViewOptionsPopover::refreshSortAvailability()
{
    // The row and the caption are opposites: where the sort does not apply the row is greyed and
    // the caption says why.
    const bool applies = songsSortApplies(m_model);
    m_sortRow->setEnabled(applies);
    m_sortCaption->setVisible(!applies);
}

void TrackListViewOptionsPopover::applyTheme()
{
    const ThemeTokens& t = m_theme.tokens();
    // The sheet's palette goes first because child widgets inherit from it. The loops below then
    // take each child's current palette and change a single role in it.
    QPalette p = palette();
    p.setColor(QPalette::Window, t.surface);
    setPalette(p);
    for (QLabel* label : std::as_const(m_mutedLabels)) {
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, t.muted);
        label->setPalette(lp);
    }
    // Lines are filled backgrounds, so their colour goes into Window, where the labels above take
    // theirs from WindowText.
    for (QWidget* line : std::as_const(m_rules)) {
        QPalette lp = line->palette();
        lp.setColor(QPalette::Window, withOpacity(t.border, 0.85));
        line->setPalette(lp);
    }
    for (QWidget* separator : std::as_const(m_separators)) {
        QPalette sp = separator->palette();
        sp.setColor(QPalette::Window, withOpacity(t.border, 0.55));
        separator->setPalette(sp);
    }
    update();
}

} // namespace kavro
