/*
 * Paints the genre lists in three styles and reports what the pointer and the keys do, while the
 * selection and the fold state are set from outside. frameHeight gives a row's bare height,
 * itemHeight adds the sidebar's spacing and rowFrame takes it off again; painting, hit tests and
 * the floating controls share that frame. The hovered row drives the wash, the cursor and the
 * sidebar's two round buttons. Whatever moves or replaces rows therefore has to work out the hover
 * again and then place the controls.
 */
#include "KavroApp/Tags/TagListView.h"
#include "KavroApp/Tags/GenreListRowChrome.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Browse/CircleHoverControlButton.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Theme/KeyboardFocusRing.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace kavro {

namespace {

constexpr int kSidebarRowPaddingH = 12;
constexpr int kSidebarHeaderLeading = 12;
constexpr int kHeaderTop = 12;
constexpr int kHeaderBottom = 6;
constexpr int kSeparatorSpace = 10;
constexpr int kPlainPinningInsetV = 10;
constexpr int kPlainPinningInsetH = 24;
constexpr int kPlainPinningLabelPadding = 6;
constexpr int kPlainRowInsetV = 6;
constexpr int kPlainRowInsetH = 12;
constexpr int kPlainArtworkSide = 36;
constexpr int kPlainRowSpacing = 12;

QFont nameFont() { return ThemeStyles::font(TextStyle::Title3, QFont::DemiBold); }

// Rounded up to a whole pixel, so the int casts in the height sums lose nothing and no line is cut
// short.
double lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

// The constructor measures with this font, the delegate paints with it and placeOverlays centres
// the chevron on it; the three must agree or the header text and its chevron drift apart.
QFont headerFont(TagListView::Style style)
{
    return ThemeStyles::font(style == TagListView::Style::sidebar ? TextStyle::Callout : TextStyle::Subheadline,
                             QFont::DemiBold);
}

void drawElided(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
                Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    painter.setFont(font);
    painter.setPen(color);
    // A row narrower than its paddings gives a negative width, which is taken as 0.
    const QString elided = QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, rect.width()));
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, elided);
}

} // namespace

// ---- The fold chevron ----

TagListFoldToggle::TagListFoldToggle(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // The chevron takes no keyboard focus, so a click on it leaves the focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(side, side);
    // Also gives the button its first accessible name and tool tip.
    setExpanded(true);
}

// Changes the look and the label alone. A click does not lead here by itself: it goes out as
// foldToggled, and the new state comes back through setFavouritesExpanded.
void TagListFoldToggle::setExpanded(bool expanded)
{
    m_expanded = expanded;
    const QString label = expanded ? QStringLiteral("Hide favourite genres") : QStringLiteral("Show favourite genres");
    setAccessibleName(label);
    setToolTip(label);
    update();
}

QString TagListFoldToggle::symbolName() const
{
    return m_expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down");
}

void TagListFoldToggle::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void TagListFoldToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int glyph = ThemeStyles::metrics(TextStyle::Caption).pixelSize + 2;
    const QPixmap pixmap = ThemeAssets::symbolPixmap(symbolName(), glyph, m_tokens.muted, devicePixelRatioF());
    // Pressing dims on top of the enabled state: 0.55 of whatever opacity the button has at rest.
    painter.setOpacity(isDown() ? 0.55 * enabledOpacity(*this) : enabledOpacity(*this));
    painter.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0), pixmap);
}

// ---- The painter of the rows ----

class TagListView::Delegate final : public QStyledItemDelegate {
public:
    // The view is also the parent, so it deletes the delegate and the reference held here stays
    // good.
    explicit Delegate(TagListView& view) : QStyledItemDelegate(&view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // The width is nominal. A QListView in list mode stretches its rows to the viewport, and 1
        // pixel can't make the contents wider than that.
        return {1, m_view.itemHeight(index.row())};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= m_view.entries().rowCount())
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const TagListEntry& entry = m_view.entries().entry(row);
        // Taken from the view and not from the style option, whose rectangle still includes the
        // sidebar's spacing and side padding.
        const QRectF frame = m_view.rowFrame(row);
        switch (entry.kind) {
        case TagListEntry::Kind::header: paintHeader(*painter, frame, entry); break;
        case TagListEntry::Kind::separator: paintSeparator(*painter, frame); break;
        case TagListEntry::Kind::tag: paintTag(*painter, frame, row, entry.tag); break;
        }
        painter->restore();
    }

private:
    void paintHeader(QPainter& painter, const QRectF& frame, const TagListEntry& entry) const
    {
        const ThemeTokens& theme = m_view.tokens();
        painter.fillRect(frame, theme.background);
        const bool sidebar = m_view.style() == Style::sidebar;
        const double leading = sidebar ? kSidebarHeaderLeading : kPlainPinningInsetH;
        // Room for the chevron and an 8 pixel gap is kept free where the header carries one, so a
        // long title elides before reaching it.
        const double trailing = (sidebar ? 0 : kPlainPinningInsetH) + (entry.foldToggle ? TagListFoldToggle::side + 8 : 0);
        const QFont font = headerFont(m_view.style());
        const QRectF text(frame.left() + leading, frame.top() + kHeaderTop, frame.width() - leading - trailing,
                          lineHeight(font));
        drawElided(painter, text, entry.title, font, theme.muted);
    }

    void paintSeparator(QPainter& painter, const QRectF& frame) const
    {
        // The frame is 21 pixels high: 10 above the line, the line itself, 10 below.
        painter.fillRect(QRectF(frame.left() + 12, frame.top() + kSeparatorSpace, frame.width() - 12, 1),
                         withOpacity(m_view.tokens().border, 0.42));
    }

    void paintTag(QPainter& painter, const QRectF& frame, int row, const BrowseTagSummary& tag) const
    {
        const ThemeTokens& theme = m_view.tokens();
        switch (m_view.style()) {
        case Style::sidebar: {
            const bool selected = m_view.isRowSelected(row);
            const bool hovered = m_view.hoveredRow() == row;
            // Selection wins over hover.
            if (selected)
                GenreListRowChrome::fillRounded(painter, frame, GenreListRowChrome::kCornerRadius, theme.accentSelectionBackground);
            else if (const double wash = m_view.hoverWash(row); wash > 0)
                GenreListRowChrome::fillRounded(painter, frame, GenreListRowChrome::kCornerRadius, withOpacity(theme.border, 0.24 * wash));
            // The name gives way to the two round buttons, which float over the right end of the
            // hovered row. The room goes as soon as the hover does, without waiting for the fade.
            const double trailing = kSidebarRowPaddingH + (hovered ? hoverTrailingRoom : 0);
            drawElided(painter, frame.adjusted(kSidebarRowPaddingH, 10, -trailing, -10), tag.name, nameFont(),
                       theme.foreground);
            if (m_view.ringsRow(row)) {
                // A 2 pixel pen on a rectangle drawn in by 1 keeps the whole ring inside the
                // frame, so repainting the row covers it.
                painter.setPen(QPen(m_view.palette().color(QPalette::Highlight), 2));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), GenreListRowChrome::kCornerRadius,
                                        GenreListRowChrome::kCornerRadius);
            }
            // Drawn last, so the hairline stays visible over the selection, the wash and the ring.
            painter.fillRect(QRectF(frame.left() + 6, frame.bottom() - 1, frame.width() - 12, 1),
                             withOpacity(theme.border, 0.38));
            break;
        }
        case Style::plainPinning:
            painter.fillRect(frame, theme.background);
            // The insets of 10 and 6 add up to the 16 above and below that frameHeight counts for
            // this style, leaving the name one full line.
            drawElided(painter,
                       frame.adjusted(kPlainPinningInsetH, kPlainPinningInsetV + kPlainPinningLabelPadding,
                                      -kPlainPinningInsetH, -(kPlainPinningInsetV + kPlainPinningLabelPadding)),
                       tag.name, nameFont(), theme.foreground);
            break;
        case Style::plainRows: {
            painter.fillRect(frame, theme.background);
            const QRectF content = frame.adjusted(kPlainRowInsetH, kPlainRowInsetV, -kPlainRowInsetH, -kPlainRowInsetV);
            const QRectF artwork(content.left(), content.center().y() - kPlainArtworkSide / 2.0, kPlainArtworkSide,
                                 kPlainArtworkSide);
            // Without a painter the square stays empty and the name keeps its place.
            if (m_view.m_artworkPainter)
                m_view.m_artworkPainter(painter, artwork, tag);
            const QFont countFont = ThemeStyles::font(TextStyle::Caption2);
            const QString count = QLocale().toString(tag.trackCount);
            // The count is measured first and the name gets the rest. In a row 300 wide with a
            // count 20 wide, the content runs from 12 to 288, the count starts at 268, the name at
            // 12 + 36 + 12 = 60, and the name has 268 - 12 - 60 = 196 pixels.
            const double countWidth = std::ceil(QFontMetricsF(countFont).horizontalAdvance(count));
            const QRectF countRect(content.right() - countWidth, content.top(), countWidth, content.height());
            drawElided(painter, countRect, count, countFont, ThemeStyles::color(theme.foreground, HierarchicalStyle::Secondary),
                       Qt::AlignRight | Qt::AlignVCenter);
            const double nameLeft = artwork.right() + kPlainRowSpacing;
            drawElided(painter, QRectF(nameLeft, content.top(), countRect.left() - kPlainRowSpacing - nameLeft, content.height()),
                       tag.name, ThemeStyles::font(TextStyle::Body), theme.foreground);
            break;
        }
        }
    }

    TagListView& m_view;
};

// ---- The view ----

TagListView::TagListView(Style style, MotionPreference& motion, QWidget* parent)
    : QListView(parent),
      m_style(style),
      m_motion(motion),
      // Measured once: a list of 600 genres asks for its row heights on every new list.
      m_headerHeight(kHeaderTop + int(lineHeight(headerFont(style))) + kHeaderBottom),
      m_plainNameHeight(int(lineHeight(nameFont()))),
      m_model(new TagListModel(this)),
      m_foldToggle(new TagListFoldToggle(viewport()))
{
    setModel(m_model);
    setItemDelegate(new Delegate(*this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    // Headers, separators and tags differ in height, and in the sidebar the first and last rows
    // differ from the others too.
    setUniformItemSizes(false);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(style == Style::sidebar ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With this off, a change of the current index does not scroll the list; keyPressEvent scrolls
    // to its target itself.
    setAutoScroll(false);
    // The sidebar is a Tab stop (Up/Down pick the next genre, Return the current one, Shift+F10 or
    // Menu its menu); the plain lists have no row to move from.
    setFocusPolicy(style == Style::sidebar ? Qt::StrongFocus : Qt::NoFocus);
    // Without tracking, moves arrive only while a button is held and the hover would not follow
    // the pointer.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    m_model->setAnnouncesTrackCounts(style == Style::plainRows);

    m_hoverFade.setDuration(120);
    m_hoverFade.setStartValue(0.0);
    m_hoverFade.setEndValue(1.0);
    m_hoverFade.setEasingCurve(QEasingCurve::InOutQuad);
    // Each step repaints both ends of the fade: the row gaining the wash and the row losing it.
    // Either may be -1, meaning none.
    connect(&m_hoverFade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverAmount = value.toDouble();
        for (int row : {m_hoveredRow, m_unhoveredRow})
            if (row >= 0 && row < m_model->rowCount())
                viewport()->update(visualRect(m_model->index(row)));
    });

    m_foldToggle->hide();
    connect(m_foldToggle, &QAbstractButton::clicked, this, &TagListView::foldToggled);

    if (style == Style::sidebar) {
        // Asked at the moment of the click, since one pair of buttons serves all rows and moves
        // from one to the next. The hover is set from tagRowAt, so the entry found here is a tag
        // row and its tag is filled in.
        const auto hovered = [this]() -> std::optional<BrowseTagSummary> {
            if (m_hoveredRow < 0 || m_hoveredRow >= m_model->rowCount())
                return std::nullopt;
            return m_model->entry(m_hoveredRow).tag;
        };
        m_play = new CircleHoverControlButton(
            QStringLiteral("play.fill"), false, hoverButtonDiameter, false, QString(),
            [this, hovered] {
                if (const auto tag = hovered())
                    Q_EMIT playClicked(*tag);
            },
            motion, viewport());
        m_shuffle = new CircleHoverControlButton(
            QStringLiteral("shuffle"), false, hoverButtonDiameter, false, QString(),
            [this, hovered] {
                if (const auto tag = hovered())
                    Q_EMIT shuffleClicked(*tag);
            },
            motion, viewport());
        m_play->hide();
        m_shuffle->hide();
    }
    // The old row numbers mean nothing in the new list. They are cleared directly and not through
    // setHoveredRow, which would start a fade; setEntries works out the hover afterwards.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_hoverFade.stop();
        m_hoveredRow = m_unhoveredRow = -1;
    });
}

void TagListView::setEntries(const QList<TagListEntry>& entries)
{
    // Equal rows return before the relayout, so a repeated list costs one comparison and leaves
    // the hover and any running fade alone.
    if (entries == m_model->entries())
        return;
    m_model->setEntries(entries);
    // The rows are laid out now because the two calls below read their rectangles.
    doItemsLayout();
    // The row under a still pointer may be another one now.
    hoverFromCursor();
    // Needed even after the hover update: with no tag under the pointer the hovered row stays at
    // -1, setHoveredRow returns early, and the chevron would keep its place from the old list.
    placeOverlays();
}

void TagListView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Base, tokens.background);
    palette.setColor(QPalette::Window, tokens.background);
    // The palette goes to the view as well as the viewport, so neither shows another background.
    setPalette(palette);
    viewport()->setPalette(palette);
    applyOverlayTokens();
    viewport()->update();
}

void TagListView::applyOverlayTokens()
{
    m_foldToggle->setTokens(m_tokens);
    // The two buttons are created together in the sidebar style, so testing one covers both.
    if (m_play) {
        m_play->setTokens(m_tokens);
        m_shuffle->setTokens(m_tokens);
    }
}

void TagListView::setFavouritesExpanded(bool expanded) { m_foldToggle->setExpanded(expanded); }

void TagListView::setArtworkPainter(ArtworkPainter painter)
{
    m_artworkPainter = std::move(painter);
    viewport()->update();
}

// The bare height of a row, without the sidebar's spacing. A separator takes 2 * 10 + 1 = 21
// pixels and a plain row with artwork 2 * 6 + 36 = 48.
int TagListView::frameHeight(const TagListEntry& entry) const
{
    switch (entry.kind) {
    case TagListEntry::Kind::header:
        return m_headerHeight;
    case TagListEntry::Kind::separator:
        return 2 * kSeparatorSpace + 1;
    case TagListEntry::Kind::tag:
        switch (m_style) {
        case Style::sidebar: return sidebarRowHeight;
        case Style::plainPinning:
            return 2 * (kPlainPinningInsetV + kPlainPinningLabelPadding) + m_plainNameHeight;
        case Style::plainRows: return 2 * kPlainRowInsetV + kPlainArtworkSide;
        }
    }
    return 0;
}

// The height the layout gives a row. In the sidebar the spacing belongs to the rows: padding above
// the first, a gap below each but the last, and padding below the last. A single row gets the
// padding on both sides. rowFrame has to undo the same sums, so change the two together.
int TagListView::itemHeight(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return 0;
    int height = frameHeight(m_model->entry(row));
    if (m_style == Style::sidebar) {
        if (row == 0)
            height += sidebarVerticalPadding;
        height += row == m_model->rowCount() - 1 ? sidebarVerticalPadding : sidebarRowSpacing;
    }
    return height;
}

// The visible part of a row in viewport coordinates, which move with scrolling. Only the first
// sidebar row starts below its item's top; the spacing of the others lies underneath and falls
// away with the height.
QRect TagListView::rowFrame(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return {};
    const QRect item = visualRect(m_model->index(row));
    if (m_style != Style::sidebar)
        return QRect(item.left(), item.top(), item.width(), frameHeight(m_model->entry(row)));
    const int top = item.top() + (row == 0 ? sidebarVerticalPadding : 0);
    return QRect(item.left() + sidebarHorizontalPadding, top, item.width() - 2 * sidebarHorizontalPadding,
                 frameHeight(m_model->entry(row)));
}

double TagListView::hoverWash(int row) const
{
    // Row -1 must not match m_hoveredRow or m_unhoveredRow, which hold -1 for none.
    if (row < 0)
        return 0;
    if (row == m_hoveredRow)
        return m_hoverAmount;
    if (row == m_unhoveredRow)
        return 1 - m_hoverAmount;
    return 0;
}

bool TagListView::isRowSelected(int row) const
{
    return selectionModel() && selectionModel()->isSelected(m_model->index(row));
}

int TagListView::tagRowAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    if (!index.isValid() || m_model->entry(index.row()).kind != TagListEntry::Kind::tag)
        return -1;
    // The item also covers the gap below the row and the side padding; a pointer there is on no
    // row.
    return rowFrame(index.row()).contains(viewportPos) ? index.row() : -1;
}

void TagListView::setHoveredRow(int row)
{
    if (row == m_hoveredRow)
        return;
    const int previous = m_hoveredRow;
    m_hoveredRow = row;
    m_unhoveredRow = previous;
    m_hoverFade.stop();
    // An amount of 1 is the finished state: full wash on the new row, none on the old one. It
    // stands when motion is reduced or the list is hidden; otherwise the fade starts again from 0.
    m_hoverAmount = 1;
    if (!m_motion.reduceMotion() && isVisible()) {
        m_hoverAmount = 0;
        m_hoverFade.start();
    }
    // Repainted here as well as by the fade, because without a fade nothing else would, and the
    // room kept for the buttons changes at once.
    for (int changed : {previous, row})
        if (changed >= 0 && changed < m_model->rowCount())
            viewport()->update(visualRect(m_model->index(changed)));
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    placeOverlays();
}

// Works out the hover when rows move under a pointer that sends no move event. It asks both
// whether the viewport counts as under the mouse and where the pointer is now, and clears the
// hover if either says no.
void TagListView::hoverFromCursor()
{
    const QPoint local = viewport()->mapFromGlobal(QCursor::pos());
    setHoveredRow(viewport()->underMouse() && viewport()->rect().contains(local) ? tagRowAt(local) : -1);
}

// Puts the chevron and the two round buttons where their rows are now. It can be called at any
// time and repeats without harm, so each path that changes rows, scroll, size, hover or selection
// ends with it.
void TagListView::placeOverlays()
{
    // The chevron rides on the header that carries it.
    int toggleRow = -1;
    // The first entry with the fold flag wins, as there is one chevron.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->entry(row).foldToggle) {
            toggleRow = row;
            break;
        }
    }
    if (toggleRow >= 0) {
        const QRect frame = rowFrame(toggleRow);
        const int trailing = m_style == Style::sidebar ? 0 : kPlainPinningInsetH;
        const int lineTop = frame.top() + kHeaderTop;
        const int line = int(lineHeight(headerFont(m_style)));
        // QRect::right() is left + width - 1, hence the + 1: a frame 200 wide from 0 has right()
        // 199 and its edge at 200.
        m_foldToggle->move(frame.right() + 1 - trailing - TagListFoldToggle::side,
                           lineTop + (line - TagListFoldToggle::side) / 2);
        m_foldToggle->show();
    } else {
        m_foldToggle->hide();
    }

    // The plain styles have no round buttons and are done here.
    if (!m_play)
        return;
    if (m_hoveredRow < 0 || m_hoveredRow >= m_model->rowCount()) {
        m_play->hide();
        m_shuffle->hide();
        return;
    }
    const QRect frame = rowFrame(m_hoveredRow);
    const QString name = m_model->entry(m_hoveredRow).tag.name;
    const bool selected = isRowSelected(m_hoveredRow);
    const int top = frame.center().y() - hoverButtonDiameter / 2;
    // Laid out from the right edge inwards: the row's padding, Shuffle, the spacing, then Play.
    const int shuffleLeft = frame.right() + 1 - kSidebarRowPaddingH - hoverButtonDiameter;
    m_shuffle->setGeometry(shuffleLeft, top, hoverButtonDiameter, hoverButtonDiameter);
    m_play->setGeometry(shuffleLeft - hoverButtonSpacing - hoverButtonDiameter, top, hoverButtonDiameter,
                        hoverButtonDiameter);
    // The names carry the genre, because the same two buttons stand for another row after each
    // move.
    m_play->setAccessibleName(QStringLiteral("Play first visible album, ") + name);
    m_play->setToolTip(m_play->accessibleName());
    m_shuffle->setAccessibleName(QStringLiteral("Shuffle all, ") + name);
    m_shuffle->setToolTip(m_shuffle->accessibleName());
    // Tells the buttons whether they lie on the selection's background; selectionChanged brings
    // this up to date.
    m_play->setSelected(selected);
    m_shuffle->setSelected(selected);
    m_play->show();
    m_shuffle->show();
}

// The ring goes to the selected genre, or to the current row while no genre is selected. Without a
// current index that row is -1, which matches no painted row.
bool TagListView::ringsRow(int row) const
{
    if (!m_focusShown || !hasFocus() || m_style != Style::sidebar)
        return false;
    const int chosen = selectedTagRow();
    if (chosen >= 0)
        return row == chosen;
    return row == currentIndex().row();
}

void TagListView::focusInEvent(QFocusEvent* event)
{
    // The keys stand on the chosen genre, which a reader hears, not on the list's first row.
    if (const int chosen = m_style == Style::sidebar ? selectedTagRow() : -1; chosen >= 0)
        selectionModel()->setCurrentIndex(m_model->index(chosen), QItemSelectionModel::NoUpdate);
    // Comes after the current index is set: the base class picks a row of its own when it finds
    // none.
    QListView::focusInEvent(event);
    // Remembered from the focus reason, so a focus that came by mouse need not draw a ring.
    m_focusShown = KeyboardFocusRing::isVisibleFocus(event->reason());
    viewport()->update();
}

void TagListView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // A current row reads as focused to a reader: only while the list has the keys (or its menu).
    if (m_style == Style::sidebar && event->reason() != Qt::PopupFocusReason)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    viewport()->update();
}

void TagListView::mousePressEvent(QMouseEvent* event)
{
    // Using the mouse puts the keyboard ring away until the next key.
    m_focusShown = false;
    viewport()->update();
    // Selection is the owner's: a click only reports the tag.
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // A press on a header, a separator or a gap gives -1 and reports nothing.
    const int row = tagRowAt(event->position().toPoint());
    if (row >= 0)
        Q_EMIT tagClicked(m_model->entry(row).tag);
}

// The base class never saw the press, so it is not given the release either.
void TagListView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void TagListView::mouseMoveEvent(QMouseEvent* event)
{
    // Kept from the base class, which could otherwise select rows as the pointer drags over them.
    event->accept();
    setHoveredRow(tagRowAt(event->position().toPoint()));
}

void TagListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click already came as a press; there is no double-click action.
    event->accept();
}

// Scans from the top and gives -1 when no tag is selected, as after a model reset until a
// selection is set again.
int TagListView::selectedTagRow() const
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (isRowSelected(row) && m_model->entry(row).kind == TagListEntry::Kind::tag)
            return row;
    return -1;
}

// The sidebar's keys. Up, Down and Return report a tag through tagClicked just as a mouse click
// does; the selection doesn't move here, so the next step again starts from whatever row is
// selected then.
void TagListView::keyPressEvent(QKeyEvent* event)
{
    if (m_style != Style::sidebar)
        return QListView::keyPressEvent(event);
    if (!m_focusShown) {
        m_focusShown = true;
        viewport()->update();
    }
    const int current = selectedTagRow();
    // Walks from a row in one direction past headers and separators to the next tag, or gives -1
    // at the end. With header 0, tags 1 and 2, separator 3, header 4 and tag 5, Down from 2 lands
    // on 5. The start itself is never tested, so it may lie just outside the list.
    const auto tagRowFrom = [this](int row, int step) {
        for (row += step; row >= 0 && row < m_model->rowCount(); row += step)
            if (m_model->entry(row).kind == TagListEntry::Kind::tag)
                return row;
        return -1;
    };
    int target = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        // With nothing selected, Up starts one past the last row and finds the last tag.
        target = current < 0 ? tagRowFrom(m_model->rowCount(), -1) : tagRowFrom(current, -1);
        break;
    case Qt::Key_Down:
        // With nothing selected, current is -1 and the walk begins at row 0.
        target = tagRowFrom(current, 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        target = current;
        break;
    case Qt::Key_F10:
        // Shift must be the one modifier held; F10 in other combinations goes to the base class.
        if (event->modifiers() != Qt::ShiftModifier)
            return QListView::keyPressEvent(event);
        [[fallthrough]];
    case Qt::Key_Menu:
        event->accept();
        if (current >= 0)
            Q_EMIT tagContextMenu(m_model->entry(current).tag, viewport()->mapToGlobal(rowFrame(current).center()));
        return;
    default:
        return QListView::keyPressEvent(event);
    }
    // Taken even when there is no tag to go to, so Up on the first genre does not turn into some
    // other action.
    event->accept();
    if (target < 0)
        return;
    // Scrolls before the signal, while target still names this row; a receiver may replace the
    // list.
    scrollTo(m_model->index(target));
    Q_EMIT tagClicked(m_model->entry(target).tag);
}

void TagListView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() == QContextMenuEvent::Keyboard) {
        // The Menu key: the selected genre's menu, at its row.
        event->accept();
        if (const int row = selectedTagRow(); row >= 0)
            Q_EMIT tagContextMenu(m_model->entry(row).tag, viewport()->mapToGlobal(rowFrame(row).center()));
        return;
    }
    // The right button opens the menu of the row under the pointer, which need not be the selected
    // one.
    const int row = tagRowAt(event->pos());
    if (row < 0)
        return;
    event->accept();
    Q_EMIT tagContextMenu(m_model->entry(row).tag, event->globalPos());
}

bool TagListView::viewportEvent(QEvent* event)
{
    // No move event follows once the pointer has left, so the hover is cleared here. The round
    // buttons are children of the viewport, and moving onto one sends the viewport no Leave, so
    // they stay up under the pointer.
    if (event->type() == QEvent::Leave)
        setHoveredRow(-1);
    return QListView::viewportEvent(event);
}

void TagListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The row under a still pointer changes as the list moves.
    hoverFromCursor();
    // Needed on its own: when the pointer is still on the same row, setHoveredRow returns early
    // although the row's frame has moved.
    placeOverlays();
}

// A resize moves the right edge that the controls hang from, so they are placed again once the
// base class has settled the geometry.
void TagListView::updateGeometries()
{
    QListView::updateGeometries();
    placeOverlays();
}

void TagListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QListView::selectionChanged(selected, deselected);
    // The buttons on the hovered row take a different look when that row gains or loses the
    // selection.
    placeOverlays();
}

} // namespace kavro
