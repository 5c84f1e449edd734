// The small pieces of a paired device's shelf: the rules of its album tiles and track rows (play
// button size, durations, row fill), the round remove button both paint on hover, the selection
// model of the shelf (click, Ctrl-click and Shift-click over list positions) and the floating bulk
// selection bar. Rules are pure; widgets and painting are main thread.
#pragma once

#include <functional>
#include <optional>
#include <QSet>
#include <QString>
#include <QWidget>

#include "KavroApp/Chrome/FloatingSelectionBar.h"
#include "KavroTheme/ThemeTokens.h"

class QGraphicsOpacityEffect;
class QLabel;
class QPainter;
class QPushButton;
class QVariantAnimation;

namespace kavro {

class BrowseToolbarDestructiveButton;

namespace DeviceLibraryAlbumTile {
// The artwork's play button: tileSize × 0.21 kept within 28 and 40 points.
double playButtonDiameter(double tileSize);
// The badge and the remove button sit this far in from the artwork's top-trailing corner.
inline constexpr double kAccessoryInset = 6;
inline constexpr double kRingWidth = 4;
} // namespace DeviceLibraryAlbumTile

namespace DeviceLibraryTrackRow {
// "%d:%02d" of the whole minutes and the seconds left, rounded half away from zero, negative as 0;
// "–:––" for a duration that is not a finite number of seconds a row can show.
QString formatDuration(double seconds);
// The accent at 12 % when selected, else the border at 25 % when hovered, else clear.
QColor rowBackground(bool isSelected, bool isHovered, const ThemeTokens& theme);
// The artist and the album joined by " · " (the artist may be empty).
QString secondLine(const QString& artist, const QString& album);
} // namespace DeviceLibraryTrackRow

// A 28-point circle, black at 62 % with a white 18 % inner line, and a white trash symbol.
namespace DeviceLibraryRemoveButton {
inline constexpr double kDiameter = 28;
inline const QString toolTip = QStringLiteral("Remove from device");
void paint(QPainter& painter, const QRectF& rect, double opacity = 1.0);
bool hitTest(const QRectF& rect, const QPointF& point);
} // namespace DeviceLibraryRemoveButton

// The selection badge of a tile in selection mode: "circle" (white over a dark wash) or
// "checkmark.circle.fill" (white on the accent), with a small shadow.
void paintDeviceLibrarySelectionBadge(QPainter& painter, const QRectF& rect, bool isSelected, const ThemeTokens& theme);

// Selection over one list of keys (album keys or track ids) by position. The shelf holds one of
// each kind; every way out of selection mode clears both.
template <typename Key>
struct DeviceLibraryShelfSelectionSet {
    QSet<Key> keys;
    std::optional<int> anchor;

    void toggle(const Key& key, int position)
    {
        if (!keys.remove(key))
            keys.insert(key);
        anchor = position;
    }
    void selectSingle(const Key& key, int position)
    {
        keys = {key};
        anchor = position;
    }
    // Adds every position from the anchor (or position) to position that the list holds.
    void extend(const QList<Key>& list, int position)
    {
        if (list.isEmpty())
            return;
        const int from = anchor.value_or(position);
        for (int i = std::min(from, position); i <= std::max(from, position); ++i)
            if (i >= 0 && i < list.size())
                keys.insert(list[i]);
    }
    // A click with its modifiers: Ctrl (the Command key's place), or no Shift, toggles; Shift
    // alone extends from the anchor, selecting the item first when nothing is selected.
    void click(const QList<Key>& list, int position, Qt::KeyboardModifiers modifiers)
    {
        if (position < 0 || position >= list.size())
            return;
        const bool command = modifiers & Qt::ControlModifier;
        const bool shift = modifiers & Qt::ShiftModifier;
        if (command || !shift) {
            toggle(list[position], position);
            return;
        }
        if (keys.isEmpty())
            selectSingle(list[position], position);
        extend(list, position);
    }
};

namespace DeviceLibraryShelfSelection {
// "Click items to select", "1 selected", "N selected".
QString hint(qsizetype count);
} // namespace DeviceLibraryShelfSelection

// The floating bar over the bottom of the music column: "N albums selected", Remove and Done. It
// holds no state: the shelf sets the count and noun on every change. Done answers Escape.
class DeviceLibraryBulkSelectionBar final : public FloatingSelectionBar {
    Q_OBJECT
public:
    DeviceLibraryBulkSelectionBar(std::function<void()> onRemove, std::function<void()> onDone, QWidget* parent = nullptr);

    // "1 album selected", "No albums selected", "12 albums selected": the noun plus "s" otherwise.
    static QString selectionLabel(qsizetype count, const QString& itemNoun);

    void setSelection(qsizetype count, const QString& itemNoun);
    void setTokens(const ThemeTokens& tokens);
    QLabel* label() const { return m_label; }
    BrowseToolbarDestructiveButton* removeButton() const { return m_remove; }
    QPushButton* doneButton() const { return m_done; }

private:
    std::function<void()> m_onRemove;
    std::function<void()> m_onDone;
    QLabel* m_label;
    BrowseToolbarDestructiveButton* m_remove;
    QPushButton* m_done;
};

} // namespace kavro
