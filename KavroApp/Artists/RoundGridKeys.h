// The keyboard of a round-tile grid (Artists, Genres, Composers): the grid keeps the focus and one
// of its tiles is the one the keys stand on, the first in view when the focus comes. The arrows move
// it (Up and Down a row, keeping the column as far as the row reaches), Home and End to the first and
// last tile, Return opens it and Shift+F10 or the menu key opens its menu; a ring in the accent colour
// is drawn around its artwork and assistive technology hears the tile as focused. The grid says where
// its tiles are and brings a row into view; the tile is kept by its name, so a new list or a scroll
// keeps it where it still stands, and a list that lost it hands the keys on by ListKeys. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAbstractScrollArea;
class QKeyEvent;
class QScrollBar;
class QWidget;

namespace kavro {

class RoundGridKeys final : public QObject {
    Q_OBJECT
public:
    // What the grid answers, its tiles numbered in reading order across its sections.
    struct Tiles {
        std::function<qint64()> count;
        std::function<QString(qint64)> name;
        // The row a tile stands in and the first tile of a row (rows run in reading order too).
        std::function<qint64(qint64)> rowOf;
        std::function<qint64(qint64)> rowStart;
        // Scrolls the row into view, after which its cells are live.
        std::function<void(qint64)> revealRow;
        // The cell showing the tile, or null while its row is not live.
        std::function<QAbstractButton*(qint64)> liveCell;
        // The first tile of the first row in view, or -1.
        std::function<qint64()> firstInView;
    };
    enum class Art { round, rounded };

    RoundGridKeys(QAbstractScrollArea& grid, Tiles tiles, Art art);
    ~RoundGridKeys() override;

    // From the grid's key press: whether the keys moved or used the tile.
    bool keyPress(QKeyEvent* event);
    void focusIn();
    void focusOut();
    // The list, the layout or the scroll changed: the ring follows its tile.
    void sync();
    void setAccent(const QColor& accent);

    // The tile's name while the grid has the focus.
    std::optional<QString> keyTile() const;
    // A cell of a round grid reads to assistive technology as a button, focusable, and focused while
    // the keys stand on it: the grid marks each cell it makes, before anything reads it.
    static void markCell(QAbstractButton* cell);

private:
    class Ring;
    static void installAccessibility();
    qint64 keyIndex() const;
    // The keys' tile left the list: they go to the next tile around it still listed, else the one before.
    void followChange();
    void noteNeighbours(qint64 at);
    void moveTo(qint64 index);
    void announce(QAbstractButton* cell);

    QAbstractScrollArea& m_grid;
    Tiles m_tiles;
    Art m_art;
    std::optional<QString> m_key;
    mutable qint64 m_keyIndexHint = -1;
    QStringList m_keyNeighbours; // the tiles around the keys' own when last seen, in order
    qint64 m_neighboursAt = -1;
    qint64 m_neighboursCount = -1;
    Ring* m_ring;
    QPointer<QAbstractButton> m_marked; // the cell that reads as focused
};

// Scrolls the least that shows a row [top, top + height) of a grid whose view is viewHeight tall,
// margin clear of the view's edges where it fits.
void revealGridRow(QScrollBar& bar, double top, double height, double margin, int viewHeight);

} // namespace kavro
