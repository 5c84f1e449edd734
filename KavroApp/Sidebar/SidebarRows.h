// The sidebar's painted rows and header buttons: `SidebarNavRow` (icon, title, an optional play
// slot revealed on hover), `SidebarStandardRow` (the same look with a reorder handle slot, for
// library folders and playlists) and `SidebarIconButton` (a small round header button). Each row is
// one widget that paints itself and stands for itself to accessibility (a button or list item with
// its title and selected state). Looks switch at once, never animated. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QAbstractButton>
#include <QWidget>

namespace kavro {

class ThemeController;
struct ThemeTokens;

// What a row offers for drag reordering.
struct SidebarReorderPayload {
    enum class Kind { libraryFolder, playlist };
    Kind kind = Kind::libraryFolder;
    qint64 id = 0;
    friend bool operator==(const SidebarReorderPayload&, const SidebarReorderPayload&) = default;
};

namespace SidebarRowMetrics {

inline constexpr int labelLeading = 10;
inline constexpr int labelVertical = 6;
inline constexpr int iconTitleSpacing = 8;
inline constexpr int iconSide = 15;
inline constexpr int cornerRadius = 6;
// The play slot: a 26-point glyph circle centred in 30 points, then 4 of padding.
inline constexpr int playGlyphSide = 26;
inline constexpr int playSlotWidth = 30;
inline constexpr int playSlotTrailing = 4;
// The reorder handle: 16 by 22 points, then 6 of padding.
inline constexpr int handleWidth = 16;
inline constexpr int handleHeight = 22;
inline constexpr int handleTrailing = 6;

enum class Trailing { navWithPlay, navPlain, standardWithPayload, standardReserved, standardPlain };
int labelTrailingPadding(Trailing trailing);
// Width taken after the label: the play slot or the handle with their padding, or nothing.
int trailingSlotWidth(Trailing trailing);

// Behind a row: selected wins over hovered.
QColor rowFill(bool selected, bool hovered, const ThemeTokens& theme);
// Behind an icon button: only while hovered.
QColor iconButtonFill(bool hovered, bool selected, const ThemeTokens& theme);

} // namespace SidebarRowMetrics

// Icon and title over a rounded fill; the trailing slot is the subclass's.
class SidebarRow : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    const QString& title() const noexcept { return m_title; }
    const QString& systemImage() const noexcept { return m_systemImage; }
    bool isSelected() const noexcept { return m_selected; }
    // In place: a selection that moves need not rebuild the rows (a sidebar may list hundreds).
    void setSelected(bool selected);
    bool isHovered() const noexcept { return m_hovered; }
    // The keyboard's current row draws the hover look and the keys' ring, unless the pointer put
    // the keys there (a click: no ring, as anywhere the pointer gives the focus).
    void setKeyboardCurrent(bool current, bool drawn = true);
    bool isKeyboardCurrent() const noexcept { return m_keyboardCurrent; }
    // Runs the row's action, as a click on its body does.
    void activate();

    SidebarRowMetrics::Trailing trailing() const noexcept { return m_trailing; }
    // The label's rectangle: everything before the trailing slot.
    QRect labelRect() const;
    // Where the title text is drawn, and the text as it fits there (elided at the tail).
    QRect titleRect() const;
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    SidebarRow(ThemeController& theme, QString title, QString systemImage, bool isSelected, Action action,
               SidebarRowMetrics::Trailing trailing, QWidget* parent);

    ThemeController& theme() const { return m_theme; }
    bool drawsHovered() const noexcept { return m_hovered || (m_keyboardCurrent && m_keyboardDrawn); }
    QRect trailingSlotRect() const;
    // Subclasses draw their slot and take clicks in it; true when the click was theirs.
    virtual void paintTrailingSlot(QPainter&, const QRect&) {}
    virtual bool clickInTrailingSlot(const QPoint&) { return false; }
    virtual double contentOpacity() const { return 1.0; }
    virtual void hoverMoved(const QPoint&) {}

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    ThemeController& m_theme;
    QString m_title;
    QString m_systemImage;
    bool m_selected;
    Action m_action;
    SidebarRowMetrics::Trailing m_trailing;
    bool m_hovered = false;
    bool m_keyboardCurrent = false;
    bool m_keyboardDrawn = true;
    bool m_pressed = false;
};

class SidebarNavRow final : public SidebarRow {
    Q_OBJECT
public:
    SidebarNavRow(ThemeController& theme, QString title, QString systemImage, bool isSelected, Action action,
                  Action hoverPlayAction = {}, std::optional<QString> hoverPlayHelp = std::nullopt,
                  QWidget* parent = nullptr);

    bool hasPlaySlot() const { return bool(m_hoverPlayAction); }
    // The play slot's accessible label: its help, or "Play".
    QString playSlotLabel() const;
    QRect playSlotRect() const { return trailingSlotRect(); }
    // Runs the play slot's action, as a click on the slot does.
    void activatePlaySlot();

protected:
    void paintTrailingSlot(QPainter& painter, const QRect& slot) override;
    bool clickInTrailingSlot(const QPoint& point) override;
    void hoverMoved(const QPoint& point) override;

private:
    Action m_hoverPlayAction;
    std::optional<QString> m_hoverPlayHelp;
};

class SidebarStandardRow final : public SidebarRow {
    Q_OBJECT
public:
    SidebarStandardRow(ThemeController& theme, QString title, QString systemImage, bool isSelected, Action action,
                       std::optional<SidebarReorderPayload> reorderPayload, bool reservesReorderHandleSlot,
                       bool isReorderSource, QWidget* parent = nullptr);

    const std::optional<SidebarReorderPayload>& reorderPayload() const noexcept { return m_payload; }
    bool isReorderSource() const noexcept { return m_isReorderSource; }
    void setReorderSource(bool source);
    QRect handleRect() const;
    // Told when the pointer drags a row that has a payload (from the row or its handle).
    std::function<void(const SidebarReorderPayload&, const QString& title, const QString& systemImage)> onReorderDragBegan;

protected:
    void paintTrailingSlot(QPainter& painter, const QRect& slot) override;
    double contentOpacity() const override { return m_isReorderSource ? 0.35 : 1.0; }
    void hoverMoved(const QPoint& point) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    std::optional<SidebarReorderPayload> m_payload;
    bool m_isReorderSource;
    std::optional<QPoint> m_dragStart;
};

class SidebarIconButton final : public QAbstractButton {
    Q_OBJECT
public:
    SidebarIconButton(ThemeController& theme, QString systemName, QFont font, bool isSelected, int size,
                      const QString& accessibilityLabel, std::function<void()> action, QWidget* parent = nullptr);

    void setSystemName(const QString& systemName, const QString& accessibilityLabel);
    const QString& systemName() const noexcept { return m_systemName; }
    bool isHovered() const noexcept { return m_hovered; }
    // The header shows its buttons only while hovered; hidden ones still hold their place.
    void setRevealed(bool revealed);
    bool isRevealed() const noexcept { return m_revealed; }

    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ThemeController& m_theme;
    QString m_systemName;
    bool m_selected;
    int m_size;
    bool m_hovered = false;
    bool m_revealed = true;
};

} // namespace kavro
