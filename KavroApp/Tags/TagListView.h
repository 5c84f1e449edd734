// The list behind the genre sidebar and the plain tag list: a QListView over a TagListModel whose
// rows a delegate paints (no widget per row, so 600 genres cost what the visible rows cost). It
// tracks the row under the pointer, turns a click on a tag row into tagClicked and a right click
// into tagContextMenu (in the sidebar, once clicked, Up/Down and Return into tagClicked of the next,
// previous or selected genre, Shift+F10 and Menu into its tagContextMenu), and keeps two overlays on the rows: the favourites' fold chevron on its
// header and, in the sidebar, one play/shuffle pair on the hovered row. Selection is the owner's
// to set; the view changes none by itself. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>
#include <QListView>
#include <QVariantAnimation>

#include "KavroApp/Tags/TagListEntries.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class CircleHoverControlButton;
class MotionPreference;

// The favourites' fold chevron: "chevron.up" while the section shows, "chevron.down" while folded.
class TagListFoldToggle final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int side = 22;

    explicit TagListFoldToggle(QWidget* parent = nullptr);

    void setExpanded(bool expanded);
    bool isExpanded() const noexcept { return m_expanded; }
    QString symbolName() const;
    void setTokens(const ThemeTokens& tokens);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_expanded = true;
    ThemeTokens m_tokens;
};

class TagListView final : public QListView {
    Q_OBJECT
public:
    enum class Style {
        sidebar,      // the genre sidebar: selectable rows, hover play and shuffle
        plainPinning, // the plain list of a surface with pinning: large names
        plainRows,    // the plain list without pinning: artwork, name and count
    };

    // Sidebar geometry (points).
    static constexpr int sidebarHorizontalPadding = 24;
    static constexpr int sidebarVerticalPadding = 28;
    static constexpr int sidebarRowSpacing = 4;
    static constexpr int sidebarRowHeight = 50;   // at least 30, padded 10 above and below
    static constexpr int hoverTrailingRoom = 62;  // the name gives way to the buttons
    static constexpr int hoverButtonDiameter = 26;
    static constexpr int hoverButtonSpacing = 2;

    TagListView(Style style, MotionPreference& motion, QWidget* parent = nullptr);

    Style style() const noexcept { return m_style; }
    TagListModel& entries() const noexcept { return *m_model; }
    // Replaces the rows and lays them out at once.
    void setEntries(const QList<TagListEntry>& entries);
    void setTokens(const ThemeTokens& tokens);
    const ThemeTokens& tokens() const noexcept { return m_tokens; }
    void setFavouritesExpanded(bool expanded);
    // Draws the artwork slot of a plain row; none leaves the slot empty.
    using ArtworkPainter = std::function<void(QPainter&, const QRectF&, const BrowseTagSummary&)>;
    void setArtworkPainter(ArtworkPainter painter);

    // The drawn frame of a row in viewport coordinates (inside the list's paddings).
    QRect rowFrame(int row) const;
    // The height of a row's item, paddings and spacing included.
    int itemHeight(int row) const;
    int frameHeight(const TagListEntry& entry) const;

    int hoveredRow() const noexcept { return m_hoveredRow; }
    // The hover wash's strength on a row now, 0 to 1.
    double hoverWash(int row) const;
    bool isRowSelected(int row) const;
    // Null outside the sidebar.
    CircleHoverControlButton* playButton() const noexcept { return m_play; }
    CircleHoverControlButton* shuffleButton() const noexcept { return m_shuffle; }
    TagListFoldToggle& foldToggle() const noexcept { return *m_foldToggle; }

Q_SIGNALS:
    void tagClicked(const BrowseTagSummary& tag);
    void tagContextMenu(const BrowseTagSummary& tag, const QPoint& globalPos);
    void playClicked(const BrowseTagSummary& tag);
    void shuffleClicked(const BrowseTagSummary& tag);
    void foldToggled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    class Delegate;

    // The tag row whose frame holds the point, else -1.
    int tagRowAt(const QPoint& viewportPos) const;
    // The first selected tag row, else -1.
    int selectedTagRow() const;
    // Whether the row carries the ring of the keys: the chosen genre, else the current row.
    bool ringsRow(int row) const;
    void setHoveredRow(int row);
    void hoverFromCursor();
    void placeOverlays();
    void applyOverlayTokens();

    Style m_style;
    MotionPreference& m_motion;
    int m_headerHeight;
    int m_plainNameHeight;
    TagListModel* m_model;
    ThemeTokens m_tokens;
    ArtworkPainter m_artworkPainter;
    int m_hoveredRow = -1;
    // The sidebar rings its chosen row while it has the keys from the keyboard.
    bool m_focusShown = false;
    // The hover wash eases in on the new row and out on the one left (0.12 s).
    int m_unhoveredRow = -1;
    double m_hoverAmount = 1;
    QVariantAnimation m_hoverFade;
    CircleHoverControlButton* m_play = nullptr;
    CircleHoverControlButton* m_shuffle = nullptr;
    TagListFoldToggle* m_foldToggle;
};

} // namespace kavro
