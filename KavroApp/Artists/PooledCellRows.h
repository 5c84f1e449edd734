// The live rows of an analytic grid (artists, genres, composers): only the rows that meet the view
// hold cells. A row leaving hides its cells into a pool, never deleting them (a cell may be the sender
// of what dropped it: a click, a menu action, a star); a row coming takes pooled cells before new
// ones. Main thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>
#include <QList>
#include <QtGlobal>

namespace kavro {

// The rows of a block that meet the view [top, bottom): `rows` rows from blockTop, `pitch` apart.
// Empty when first > last.
struct RowSpan {
    qint64 first = 0;
    qint64 last = -1;
};

inline RowSpan rowsMeeting(double top, double bottom, double blockTop, qint64 rows, double pitch)
{
    if (rows <= 0 || bottom <= blockTop)
        return {};
    return {std::max<qint64>(0, qint64(std::floor((top - blockTop) / pitch))),
            std::min<qint64>(rows - 1, qint64(std::floor((bottom - blockTop) / pitch)))};
}

template <typename Cell>
class PooledCellRows {
public:
    using Cells = std::vector<Cell*>;

    // Pools the rows for which keep(index, cells) is false; dropped(index, cells) sees each first.
    template <typename Keep>
    void dropRowsUnless(Keep keep)
    {
        dropRowsUnless(keep, [](qint64, const Cells&) {});
    }
    template <typename Keep, typename Dropped>
    void dropRowsUnless(Keep keep, Dropped dropped)
    {
        for (auto it = m_rows.begin(); it != m_rows.end();) {
            if (keep(it->first, std::as_const(it->second))) {
                ++it;
            } else {
                dropped(it->first, std::as_const(it->second));
                pool(it->second);
                it = m_rows.erase(it);
            }
        }
    }
    // The cells of one live row, or null when it is not live.
    const Cells* cellsOfRow(qint64 index) const
    {
        const auto found = m_rows.find(index);
        return found == m_rows.end() ? nullptr : &found->second;
    }

    void dropAll()
    {
        for (auto& [index, cells] : m_rows)
            pool(cells);
        m_rows.clear();
    }

    // Shows row `index` at y, its cells columnPitch apart from x; makeCells(Cells&) fills a row not
    // live yet.
    template <typename Make>
    void showRow(qint64 index, Make makeCells, double x, double columnPitch, int y)
    {
        auto found = m_rows.find(index);
        if (found == m_rows.end()) {
            Cells cells;
            makeCells(cells);
            found = m_rows.emplace(index, std::move(cells)).first;
        }
        for (size_t c = 0; c < found->second.size(); ++c) {
            Cell* cell = found->second[c];
            cell->move(int(std::lround(x + double(c) * columnPitch)), y);
            if (!cell->isVisible())
                cell->show();
        }
    }

    // Takes the grid's next packing (columnCount, tileSize): another column count puts other items
    // in every row, so every row is pooled; another tile size alone is given to the cells in view
    // (resize(cell)). False when the packing is the one held.
    template <typename Layout, typename Resize>
    bool repack(Layout& layout, const Layout& next, Resize resize)
    {
        if (next == layout)
            return false;
        const bool regroup = next.columnCount != layout.columnCount;
        layout = next;
        if (regroup)
            dropAll();
        else
            for (const auto& [index, cells] : m_rows)
                for (Cell* cell : cells)
                    resize(cell);
        return true;
    }

    // A pooled cell to rebind, or null when the pool is empty.
    Cell* takeSpare()
    {
        if (m_spare.empty())
            return nullptr;
        Cell* cell = m_spare.back();
        m_spare.pop_back();
        return cell;
    }

    // Every cell, live or pooled (a pooled one shows again as it was left).
    template <typename Visit>
    void forEachCell(Visit visit) const
    {
        for (const auto& [index, cells] : m_rows)
            for (Cell* cell : cells)
                visit(cell);
        for (Cell* cell : m_spare)
            visit(cell);
    }

    // The cells of the live rows, in row then column order.
    QList<Cell*> cellsInView() const
    {
        QList<Cell*> out;
        for (const auto& [index, cells] : m_rows)
            for (Cell* cell : cells)
                out.append(cell);
        return out;
    }
    QList<qint64> rowIndices() const
    {
        QList<qint64> out;
        for (const auto& [index, cells] : m_rows)
            out.append(index);
        return out;
    }
    const Cells& spareCells() const noexcept { return m_spare; }

private:
    void pool(Cells& cells)
    {
        for (Cell* cell : cells) {
            cell->hide();
            m_spare.push_back(cell);
        }
        cells.clear();
    }

    std::map<qint64, Cells> m_rows;
    Cells m_spare; // hidden children of the viewport
};

} // namespace kavro
