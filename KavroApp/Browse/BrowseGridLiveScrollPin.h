// Keeps the top visible row of the artist and tag grids at the same place on screen while their
// column count changes live (a window live resize, or a drag of the sidebar divider): the grid on
// screen binds its scroll area, reports where its built tiles' tops lie in its content and declares
// the layout it shows; while a pin runs, the scroll position that keeps the anchor row in place is
// enforced on every scroll, range change and 60 Hz tick. One pin per process (static state), bound
// to one grid at a time; the tick and the delayed end run on the live-resize gate's scheduler and
// only while a pin runs. Main thread.
#pragma once

#include <optional>
#include <QString>

class QAbstractScrollArea;

namespace kavro::BrowseGridLiveScrollPin {

// The layout a grid shows: tiles per row and the tile's side.
struct LayoutKey {
    qint64 columnCount = 0;
    double tileSize = 0;
    friend bool operator==(const LayoutKey&, const LayoutKey&) = default;
};

// Binds the pin to the grid ("artists", "genres", "composers"); binding another grid drops every
// report. Never starts or stops a running pin. The first bind installs the live-resize observers.
void bind(const QString& surface, QAbstractScrollArea* scrollArea);
// Only for the bound scroll area: tears a running pin down and unbinds; the reports stay.
void unbind(QAbstractScrollArea* scrollArea);
// A tile of the bound surface reports the top of its tile at its index for the layout it was placed
// in; a report for another layout first replaces every stored report.
void noteItem(const QString& surface, qint64 index, double contentMinY, const LayoutKey& key, quint64 owner);
// The tile went away: its report goes, unless another tile (owner) took the index since.
void forgetItem(const QString& surface, qint64 index, quint64 owner);
// The grid states the layout it shows now (each time it lays its rows out).
void declareLayout(const QString& surface, const LayoutKey& key);
// The grid's binder: bound while the grid is the active one on screen, released otherwise.
void syncBinding(const QString& surface, QAbstractScrollArea* scrollArea, bool isActive);
// A grid's live row: each cell reports its index (row × columns + its column) at the row's top;
// the cell's address is its owner.
template <typename Cells>
void reportRow(const QString& surface, const LayoutKey& key, qint64 row, const Cells& cells, double rowTop)
{
    for (qint64 c = 0; c < qint64(cells.size()); ++c)
        noteItem(surface, row * key.columnCount + c, rowTop, key, quint64(quintptr(cells[size_t(c)])));
}
template <typename Cells>
void forgetRow(const QString& surface, const LayoutKey& key, qint64 row, const Cells& cells)
{
    for (qint64 c = 0; c < qint64(cells.size()); ++c)
        forgetItem(surface, row * key.columnCount + c, quint64(quintptr(cells[size_t(c)])));
}
// The grid's width changed because the sidebar divider moved: starts or extends a split pin, which
// ends 0.25 s after the last change (and is torn down 0.4 s after that).
void noteSplitColumnChange();

// ---- Read for tests and diagnostics ----
bool isActive();
bool isEnding();
std::optional<QString> boundSurface();
std::optional<qint64> anchorIndex();
double holdY();
qsizetype reportCount();
// The median stride between reported row tops (> 1 pt differences), or none.
std::optional<double> rowStride();
// The scroll position that keeps the anchor row in place now, or none.
std::optional<double> targetY();
int gateObserverInstallCount();
// Ends any pin and forgets every binding, report and learned value.
void resetForTesting();

} // namespace kavro::BrowseGridLiveScrollPin
